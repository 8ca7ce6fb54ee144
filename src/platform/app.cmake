# The app's platform layer: interfaces, the view model and the headless loop.
find_package(nlohmann_json REQUIRED)
file(GLOB letterpad_ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
add_library(letterpad_platform
  runloop.cpp headless_run_loop.cpp http.cpp attestation.cpp defaults.cpp paths.cpp services.cpp
  ${letterpad_ui_sources})
target_link_libraries(letterpad_platform PUBLIC letterpad_base nlohmann_json::nlohmann_json)
letterpad_warnings(letterpad_platform)

# In-memory doubles for tests.
file(GLOB letterpad_testing_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)
# The shell's store and reachability doubles belong to their own target.
list(FILTER letterpad_testing_sources EXCLUDE REGEX "(sqlite|reachab|persist)")
add_library(letterpad_platform_testing ${letterpad_testing_sources})
target_link_libraries(letterpad_platform_testing PUBLIC letterpad_platform)
letterpad_warnings(letterpad_platform_testing)

# Linux implementations. Only these files see curl, SQLite or OpenSSL.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
# The attestation token format, shared with the reference letter service.
add_library(letterpad_attestation_token host/attestation_token.cpp)
target_link_libraries(letterpad_attestation_token PUBLIC letterpad_base
  PRIVATE OpenSSL::Crypto nlohmann_json::nlohmann_json)
letterpad_warnings(letterpad_attestation_token)

file(GLOB letterpad_host_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/host/*.cpp)
list(FILTER letterpad_host_sources EXCLUDE REGEX "(sqlite|reachab|persist|attestation_token)")
if(letterpad_host_sources)
  add_library(letterpad_platform_host ${letterpad_host_sources})
  target_link_libraries(letterpad_platform_host PUBLIC letterpad_platform
    letterpad_attestation_token PRIVATE CURL::libcurl OpenSSL::Crypto)
  letterpad_warnings(letterpad_platform_host)
endif()
