# qx_version: the project's version (VERSION, read by the top CMakeLists) as
# the header qx_version.h, for the version records and the tests that read
# them back. Written at configure time, so a changed VERSION reaches every
# resource on the next build.
if(NOT PROJECT_VERSION_TWEAK MATCHES "^[0-9]+$")
  message(FATAL_ERROR "VERSION must hold four numbers (3.9.0.0), not '${PROJECT_VERSION}'")
endif()
set(QX_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/version/qx_version.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qx_version.h.in ${QX_VERSION_HEADER} @ONLY)
# file(STRINGS) alone would not configure again when VERSION changes.
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/VERSION)
add_library(qx_version INTERFACE)
target_include_directories(qx_version INTERFACE ${CMAKE_BINARY_DIR}/generated/version)
