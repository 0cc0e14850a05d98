# The asset table and the capability table need no GTK: they belong to the framework's core, which
# the unit tests link without a display.
pkg_check_modules(FW_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
get_target_property(_fw_sources ostravine_framework SOURCES)
list(FILTER _fw_sources EXCLUDE REGEX "/(assets|capability)\\.cpp$")
set_property(TARGET ostravine_framework PROPERTY SOURCES ${_fw_sources})
target_sources(ostravine_framework_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/assets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/capability.cpp)
target_link_libraries(ostravine_framework_core PRIVATE PkgConfig::FW_BROTLIDEC)
