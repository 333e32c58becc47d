# Adds the named folders in order. A folder without a CMakeLists.txt stops the
# configure: a part of the tree that went missing must not vanish from the
# build, and its tests from ctest, without a word.
macro(qx_add_subdirectories)
  foreach(_dir ${ARGN})
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt")
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${_dir} has no CMakeLists.txt")
    endif()
    add_subdirectory(${_dir})
  endforeach()
endmacro()
