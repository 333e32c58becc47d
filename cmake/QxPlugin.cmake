# qx_plugin(NAME SOURCES ... [LIBS ...]) builds NAME.kzp: the module's own
# command sources over the shared contract (the qx_contract object library:
# entry points, records, about box, module entry, warning boxes) and
# resources/NAME/NAME.rc. The .def file gives the undecorated stdcall exports
# and makes the export directory's module name the file name.
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/QxAboutDialog.cmake)

set(QX_CONTRACT_DIR ${CMAKE_SOURCE_DIR}/contract)
set(QX_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/resources)
set(QX_LINK_MAP_DIR ${CMAKE_BINARY_DIR}/link-maps)
file(MAKE_DIRECTORY ${QX_LINK_MAP_DIR})

function(qx_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  if(P_UNPARSED_ARGUMENTS OR P_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "qx_plugin(${name}): unknown arguments: ${P_UNPARSED_ARGUMENTS}"
      " ${P_KEYWORDS_MISSING_VALUES} (it takes SOURCES and LIBS)")
  endif()
  set(QX_MODULE_FILE ${name}.kzp)
  set(QX_MODULE_NAME ${name})
  # The about box's title and icon come from the module's own resource header.
  file(STRINGS ${QX_RESOURCES_DIR}/${name}/module_resources.h _title REGEX "QX_ABOUT_TITLE")
  file(STRINGS ${QX_RESOURCES_DIR}/${name}/module_resources.h _icon REGEX "QX_IDI_MODULE")
  string(REGEX REPLACE ".*\"(.*)\".*" "\\1" _title "${_title}")
  string(REGEX REPLACE ".*QX_IDI_MODULE +([0-9]+).*" "\\1" _icon "${_icon}")
  set(_generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources)
  qx_write_about_dialog(${_generated}/about_dialog.rc "${_title}" ${_icon})
  configure_file(${QX_CONTRACT_DIR}/exports.def.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.def @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/module_identity.cpp.in
    ${_generated}/module_identity.cpp @ONLY)
  add_library(${name} MODULE
    ${P_SOURCES}
    ${_generated}/module_identity.cpp
    ${QX_RESOURCES_DIR}/${name}/${name}.rc
    ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".kzp" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${QX_PLUGIN_OUTPUT_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${QX_PLUGIN_OUTPUT_DIR})
  target_include_directories(${name} PRIVATE
    ${_generated} ${QX_RESOURCES_DIR}/${name} ${QX_RESOURCES_DIR}/common)
  target_link_libraries(${name} PRIVATE qx_contract qx_version ${P_LIBS} user32 kernel32)
  # The linker's map says which archive members went into the module: a
  # release's notices are checked against it (tools/package).
  target_link_options(${name} PRIVATE "LINKER:-Map=${QX_LINK_MAP_DIR}/${name}.map")
  # windres reports no included files: the version record's header is named here.
  set_property(SOURCE ${QX_RESOURCES_DIR}/${name}/${name}.rc APPEND PROPERTY OBJECT_DEPENDS
    ${QX_VERSION_HEADER})
  set_property(GLOBAL APPEND PROPERTY QX_PLUGINS ${name})
endfunction()
