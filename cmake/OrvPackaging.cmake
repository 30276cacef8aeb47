# Two layouts from one build.
#
# `cmake --install` lays out the conventional way (GNUInstallDirs): the tool
# in bin/, the plug-in in the library folder (on Windows beside the tool in
# bin/, where a DLL belongs), the user documentation in share/doc/OrvSerpent/.
# The tool finds the plug-in there by itself (cli/plugin_locator.h).
#
# The release archive has a folder per platform instead, tool and plug-in
# side by side, and is made from component "release" only, which a plain
# install leaves out. CPack in the Linux build installs the Linux build and,
# when it has been built, the 32-bit Windows build beside it
# (ORV_PACKAGE_WINDOWS_BUILD), then zips the lot:
#   OrvSerpent-<version>/{README.md,LICENSE,docs/interoperability.md,docs/orvserpent.md}
#   OrvSerpent-<version>/linux-x86_64/{orvserpent,OrvSerpent.so}
#   OrvSerpent-<version>/windows-x86/{orvserpent.exe,OrvSerpent.dll}
# `./dev.sh package` builds both and checks the archive
# (tests/cli/check_package.cmake).
#
# Both carry docs/release-README.md as their README.md: the repository's
# README is for developers, with commands that need the source tree.
include(GNUInstallDirs)
if(WIN32)
  set(ORV_PACKAGE_PLATFORM windows-x86)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" ORV_PACKAGE_PLATFORM)
endif()
set(orv_user_readme ${PROJECT_SOURCE_DIR}/docs/release-README.md)

install(TARGETS orvserpent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(TARGETS OrvSerpent
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tool
  # A host loads the DLL by name; the import library serves no user.
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development EXCLUDE_FROM_ALL)
install(FILES ${orv_user_readme} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md
  COMPONENT tool)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
install(FILES docs/interoperability.md docs/orvserpent.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  COMPONENT tool)

# The archive's layout: the tool finds the plug-in beside itself.
install(TARGETS orvserpent RUNTIME DESTINATION ${ORV_PACKAGE_PLATFORM} COMPONENT release
  EXCLUDE_FROM_ALL)
install(TARGETS OrvSerpent
  RUNTIME DESTINATION ${ORV_PACKAGE_PLATFORM} COMPONENT release EXCLUDE_FROM_ALL
  LIBRARY DESTINATION ${ORV_PACKAGE_PLATFORM} COMPONENT release EXCLUDE_FROM_ALL)
install(FILES ${orv_user_readme} DESTINATION . RENAME README.md COMPONENT release
  EXCLUDE_FROM_ALL)
install(FILES LICENSE DESTINATION . COMPONENT release EXCLUDE_FROM_ALL)
install(FILES docs/interoperability.md docs/orvserpent.md DESTINATION docs COMPONENT release
  EXCLUDE_FROM_ALL)

# Installing, and so packaging, takes the build as it is instead of first
# building everything: the package test must not start a build of the whole
# tree while other tests run. `./dev.sh package` builds before it packages.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(ORV_PACKAGE_WINDOWS_BUILD "${PROJECT_SOURCE_DIR}/build/mingw-i686" CACHE PATH
    "Build tree of the 32-bit Windows build whose half joins the release archive")

set(CPACK_PACKAGE_NAME OrvSerpent)
set(CPACK_PACKAGE_VENDOR "the OrvSerpent developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME OrvSerpent-${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};OrvSerpent;release;/")
# Read by cpack when it runs, not at configure time: the Windows build is
# usually made after this one is configured.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/OrvPackagingRun.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
  "# Written by cmake/OrvPackaging.cmake.\n"
  "if(NOT DEFINED ORV_PACKAGE_WINDOWS_BUILD)\n"
  "  set(ORV_PACKAGE_WINDOWS_BUILD [[${ORV_PACKAGE_WINDOWS_BUILD}]])\n"
  "endif()\n"
  "if(NOT \"${CMAKE_BINARY_DIR}\" STREQUAL ORV_PACKAGE_WINDOWS_BUILD AND\n"
  "   EXISTS \"\${ORV_PACKAGE_WINDOWS_BUILD}/cmake_install.cmake\")\n"
  "  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS \"\${ORV_PACKAGE_WINDOWS_BUILD};OrvSerpent;release;/\")\n"
  "endif()\n")
include(CPack)

# This build's half, assembled afresh in the build tree and checked; and the
# conventional install of this build, into a folder of the test's own.
if(ORV_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING)
  orv_add_command_test(install_layout FOLDER cli
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DPREFIX=${CMAKE_BINARY_DIR}/tests/cli/work/install
            -DBINDIR=${CMAKE_INSTALL_BINDIR} -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
            -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
            -DCHECK_README=${PROJECT_SOURCE_DIR}/tests/cli/check_readme_links.cmake
            -P ${PROJECT_SOURCE_DIR}/tests/cli/install_test.cmake)
endif()
if(ORV_BUILD_TESTS)
  orv_add_command_test(package_contents FOLDER cli
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DOUT=${CMAKE_BINARY_DIR}/tests/cli/work/package
            -DVERSION=${PROJECT_VERSION} -DPART=${ORV_PACKAGE_PLATFORM}
            -DCPACK=${CMAKE_CPACK_COMMAND}
            -DCHECK=${PROJECT_SOURCE_DIR}/tests/cli/check_package.cmake
            -P ${PROJECT_SOURCE_DIR}/tests/cli/package_test.cmake)
endif()
