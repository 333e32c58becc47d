# qx_dll(NAME DEF file SOURCES ... [RC file] [LIBS ...]) builds NAME.dll, a
# plain DLL that is no plug-in: its exports come from its own .def file, and
# it lands in bin/ beside qxhost.exe and the test programs, where the Windows
# loader looks first for a module's imports. The import library goes to the
# build folder for the targets that link it.
enable_language(RC)

function(qx_dll name)
  cmake_parse_arguments(D "" "DEF;RC" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${D_SOURCES} ${D_DEF} ${D_RC})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(D_RC)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/resources/common)
    target_link_libraries(${name} PRIVATE qx_version)
    set_property(SOURCE ${D_RC} APPEND PROPERTY OBJECT_DEPENDS ${QX_VERSION_HEADER})
  endif()
  target_link_libraries(${name} PRIVATE ${D_LIBS} kernel32)
endfunction()
