# The framework's page global (page/host.js), embedded into the framework as a C++ constant.
include(${PROJECT_SOURCE_DIR}/app-context/generator.cmake)
ostravine_embed_text(ostravine_framework "${CMAKE_CURRENT_SOURCE_DIR}/page/host.js" kPageHostScript)
