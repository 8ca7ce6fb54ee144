# Build-time settings of the app; they land in a generated header.
set(LETTERPAD_ENDPOINT_HOST "127.0.0.1:8443" CACHE STRING "host[:port] of the letter endpoint")
set(LETTERPAD_ANALYTICS_KEY "LETTERPADDEVKEY00000" CACHE STRING
    "Application key of the crash-reporting analytics service (20 characters, A-Z and 0-9)")

string(LENGTH "${LETTERPAD_ANALYTICS_KEY}" _lp_key_length)
if(NOT _lp_key_length EQUAL 20 OR NOT LETTERPAD_ANALYTICS_KEY MATCHES "^[A-Z0-9]+$")
  message(FATAL_ERROR
    "LETTERPAD_ANALYTICS_KEY must be exactly 20 characters of A-Z and 0-9 "
    "(got ${_lp_key_length} characters: \"${LETTERPAD_ANALYTICS_KEY}\").")
endif()
# The same form as letterpad::parseHostPort (src/letterpad/text/host_port.h) accepts.
if(NOT LETTERPAD_ENDPOINT_HOST MATCHES "^([^][/ ?#@:]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?$")
  message(FATAL_ERROR "LETTERPAD_ENDPOINT_HOST must be host[:port], without scheme or path "
                      "(got \"${LETTERPAD_ENDPOINT_HOST}\").")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/letterpad/build_settings.h @ONLY)
