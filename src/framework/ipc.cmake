# The page-to-shell IPC reads and writes JSON.
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(ostravine_framework PRIVATE nlohmann_json::nlohmann_json)
