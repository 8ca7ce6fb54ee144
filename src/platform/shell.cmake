# The app shell's platform pieces: the data store and network reachability,
# with their Linux implementations.
find_package(SQLite3 REQUIRED)
add_library(letterpad_platform_shell
  persistence.cpp
  host/sqlite_store.cpp
  host/reachability_linux.cpp)
target_link_libraries(letterpad_platform_shell PUBLIC letterpad_base PRIVATE SQLite::SQLite3)
letterpad_warnings(letterpad_platform_shell)
