# Installing kestrex-sim as a tool (cmake --install BUILD --prefix P), and its packages (cpack):
#
#   P/bin/kestrex-sim              the program
#   P/bin/modules/, P/bin/assets/  what `init` lays out in a root and `new` writes, beside it
#   P/lib/                         the host library (on Windows its DLL is in bin/, beside the
#                                  program, and lib/ has its import library)
#   P/include/kestrex/host/        the declarations a vessel module is written against
#   P/lib/cmake/Kestrex/           find_package(Kestrex): Kestrex::host_api, Kestrex::host, the
#                                  imported program Kestrex::kestrex-sim, kestrex_add_module()
#                                  and kestrex_add_tests()
if(NOT TARGET kestrex-sim)
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTREX_INSTALL_CMAKEDIR lib/cmake/Kestrex)
file(STRINGS host/version.h KESTREX_HOST_INTERFACE_VERSION
     REGEX "^#define KESTREX_HOST_INTERFACE_VERSION [0-9]+$")
string(REGEX REPLACE ".* " "" KESTREX_HOST_INTERFACE_VERSION "${KESTREX_HOST_INTERFACE_VERSION}")

# The program finds the host library from bin/ once installed.
if(NOT WIN32)
  set_target_properties(kestrex-sim PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
endif()
set_target_properties(kestrex_host_api PROPERTIES EXPORT_NAME host_api)
set_target_properties(kestrexhost PROPERTIES EXPORT_NAME host)
target_include_directories(kestrex_host_api INTERFACE $<INSTALL_INTERFACE:include/kestrex>)
install(TARGETS kestrex-sim kestrexhost kestrex_host_api EXPORT KestrexTargets
        RUNTIME DESTINATION bin
        LIBRARY DESTINATION lib
        ARCHIVE DESTINATION lib)
install(DIRECTORY host/ DESTINATION include/kestrex/host FILES_MATCHING PATTERN "*.h")
install(TARGETS KESTREX1 kestrex_sound_standin kestrex_ummu_standin
        LIBRARY DESTINATION bin/modules
        RUNTIME DESTINATION bin/modules)
install(DIRECTORY ${KESTREX_ASSET_DIR}/ DESTINATION bin/assets)
install(FILES README.md DESTINATION share/doc/kestrex)
install(DIRECTORY docs/ DESTINATION share/doc/kestrex/docs FILES_MATCHING PATTERN "*.md")
# The examples are the tour's files, and a suite of scenario tests to try the install with.
install(DIRECTORY examples/ DESTINATION share/kestrex/examples)

install(EXPORT KestrexTargets NAMESPACE Kestrex:: DESTINATION ${KESTREX_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/KestrexConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KestrexConfig.cmake
                              INSTALL_DESTINATION ${KESTREX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestrexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestrexConfig.cmake
              ${PROJECT_BINARY_DIR}/KestrexConfigVersion.cmake
        DESTINATION ${KESTREX_INSTALL_CMAKEDIR})

# Everything installed, and nothing else: what the demo builds.
add_custom_target(kestrex_tool)
add_dependencies(kestrex_tool kestrex-sim KESTREX1 kestrex_sound_standin kestrex_ummu_standin
                 kestrex_mesh kestrex_waves)
if(TARGET kestrex_viewer)
  add_dependencies(kestrex_tool kestrex_viewer)
endif()

# A Debian package on Linux (under /opt/kestrex), a zip on Windows.
set(CPACK_PACKAGE_NAME kestrex)
set(CPACK_PACKAGE_VENDOR "Kestrex")
set(CPACK_PACKAGE_CONTACT "Kestrex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Headless host and test bench for vessel modules, with the KESTREX1 tracked vehicle")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kestrex-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /opt/kestrex)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrex developers")
endif()
include(CPack)
