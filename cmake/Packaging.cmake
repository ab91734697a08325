# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made from the installation under /usr:
#   ./build.sh package        -> build-package/purgewell_<version>_<arch>.deb
# which is, with the flags of dpkg-buildflags,
#   cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-package && (cd build-package && cpack -G DEB)
set(CPACK_PACKAGE_NAME "purgewell")
set(CPACK_PACKAGE_VENDOR "Blue Lantern")
set(CPACK_PACKAGE_CONTACT "Blue Lantern <${PURGEWELL_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and remove known adware")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The man pages name the installed Resources folder, so a package comes from a build for /usr.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake")
file(WRITE "${CPACK_PROJECT_CONFIG_FILE}" "
if(NOT \"${CMAKE_INSTALL_PREFIX}\" STREQUAL \"\${CPACK_PACKAGING_INSTALL_PREFIX}\")
    message(FATAL_ERROR \"This build installs into ${CMAKE_INSTALL_PREFIX}: configure it with \"
                        \"-DCMAKE_INSTALL_PREFIX=\${CPACK_PACKAGING_INSTALL_PREFIX} to package it\")
endif()
")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${PURGEWELL_MAKER_HOST}/")
# CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Purgewell finds and removes known adware for the person who runs it. It
keeps its adware signatures current and verifies each download against the
key built into the application; it scans the home folder, the login items
and the Safari, Chrome and Firefox extensions, and moves what the user ticks
into a folder in the Trash, so that nothing is deleted outright.
.
The package holds the desktop application and purgewell-cli, the same scan
and removal from a terminal.")
# Libraries come from dpkg-shlibdeps (libarchive reads packed extensions, vectorscan searches
# them); these are what the programs run: openssl verifies the signatures, ps finds running
# browsers (grep, which confirms patterns with back-references, is essential), and Qt's window
# system plugins, which Qt only recommends, let the application open its windows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "openssl, procps, qt6-qpa-plugins")
# xdg-utils opens the documentation and the support mail; pkexec moves files that need an
# administrator's rights.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pkexec")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
