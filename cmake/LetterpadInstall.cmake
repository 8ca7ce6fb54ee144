# Installs the utility library (letterpad::base, ::graphics, ::drawing,
# ::multiarray, ::imaging) for use from other projects: headers under
# include/letterpad/ with the paths they have under src/letterpad/, the libraries, a CMake
# package config and a pkg-config file. Nothing of the app is installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Dependency order: a library comes before the ones it uses (pkg-config's Libs).
set(LETTERPAD_LIBRARY_TARGETS letterpad_imaging letterpad_drawing letterpad_multiarray
    letterpad_graphics letterpad_base)
set(LETTERPAD_INCLUDE_SUBDIR letterpad)

get_target_property(letterpad_base_type letterpad_base TYPE)
if(letterpad_base_type STREQUAL "STATIC_LIBRARY")
  set(LETTERPAD_STATIC ON)
else()
  set(LETTERPAD_STATIC OFF)
endif()

# Consumers include <letterpad/imaging/...>, <letterpad/multiarray/...>, as we do.
target_include_directories(letterpad_base PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The public headers use std::expected and concepts.
target_compile_features(letterpad_base PUBLIC cxx_std_23)

# Pre-1.0: any minor release may change the ABI, so the soname carries it.
foreach(target IN LISTS LETTERPAD_LIBRARY_TARGETS)
  string(REPLACE "letterpad_" "" export_name ${target})
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${export_name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    # The libraries find each other next to themselves wherever they are installed.
    INSTALL_RPATH "$ORIGIN")
endforeach()

# Hiding what is not public API in the shared libraries. A linker version script
# rather than -fvisibility=hidden plus an export macro: the public surface is
# some hundred functions and classes across thirty headers, while the line
# between public and internal already is the namespace (detail), so one list
# of namespaces says it once and new public functions need no annotation.
if(NOT LETTERPAD_STATIC)
  set(LETTERPAD_EXTRA_EXPORTS "")
  if(LETTERPAD_BUILD_TESTS)
    # The tests reach the streaming rotation kernels on small images through
    # this seam; a shared build made for tests keeps it visible to them.
    set(LETTERPAD_EXTRA_EXPORTS "letterpad::v1::detail::setStreamingMinBytes*;")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/letterpad_exports.map.in
                 ${PROJECT_BINARY_DIR}/letterpad_exports.map @ONLY)
  foreach(target IN LISTS LETTERPAD_LIBRARY_TARGETS)
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${PROJECT_BINARY_DIR}/letterpad_exports.map")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                 ${PROJECT_BINARY_DIR}/letterpad_exports.map)
  endforeach()
endif()

# Public headers: every header of the library's areas but the few that only
# its own sources include.
set(letterpad_internal_headers
  graphics/vector_clones.h
  graphics/vector_exp.h
  drawing/vimage_internal.h
  imaging/stable_order.h)
set(letterpad_public_headers letterpad.h)
foreach(area base graphics drawing multiarray imaging)
  file(GLOB area_headers RELATIVE ${PROJECT_SOURCE_DIR}/src/letterpad
       ${PROJECT_SOURCE_DIR}/src/letterpad/${area}/*.h)
  list(APPEND letterpad_public_headers ${area_headers})
endforeach()
list(REMOVE_ITEM letterpad_public_headers ${letterpad_internal_headers})
list(SORT letterpad_public_headers)
foreach(header IN LISTS letterpad_public_headers)
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/letterpad/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${LETTERPAD_INCLUDE_SUBDIR}/${dir}
          COMPONENT letterpad_development)
endforeach()

install(TARGETS ${LETTERPAD_LIBRARY_TARGETS}
  EXPORT letterpadTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT letterpad_runtime
          NAMELINK_COMPONENT letterpad_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT letterpad_development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT letterpad_runtime)

set(LETTERPAD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/letterpad)
install(EXPORT letterpadTargets
  NAMESPACE letterpad::
  FILE letterpadTargets.cmake
  DESTINATION ${LETTERPAD_CMAKE_DIR}
  COMPONENT letterpad_development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/letterpadConfig.cmake.in
  ${PROJECT_BINARY_DIR}/letterpadConfig.cmake
  INSTALL_DESTINATION ${LETTERPAD_CMAKE_DIR})
# Before 1.0 a minor release may break the API, so only the same minor matches.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/letterpadConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/letterpadConfig.cmake
              ${PROJECT_BINARY_DIR}/letterpadConfigVersion.cmake
        DESTINATION ${LETTERPAD_CMAKE_DIR}
        COMPONENT letterpad_development)

# pkg-config: the prefix is found from the .pc file's own place, so an
# installed tree can be moved.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH LETTERPAD_PC_TO_PREFIX /prefix/${pc_dir} /prefix)
string(REGEX REPLACE "/$" "" LETTERPAD_PC_TO_PREFIX "${LETTERPAD_PC_TO_PREFIX}")
set(LETTERPAD_PC_LIBS "")
foreach(target IN LISTS LETTERPAD_LIBRARY_TARGETS)
  string(APPEND LETTERPAD_PC_LIBS " -l${target}")
endforeach()
# Static libraries leave the image codecs to the final link.
set(LETTERPAD_PC_REQUIRES_PRIVATE "")
if(LETTERPAD_STATIC)
  set(LETTERPAD_PC_REQUIRES_PRIVATE "Requires.private: libpng libjpeg\n")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/letterpad.pc.in ${PROJECT_BINARY_DIR}/letterpad.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/letterpad.pc DESTINATION ${pc_dir}
        COMPONENT letterpad_development)
