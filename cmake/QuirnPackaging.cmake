# SPDX-License-Identifier: MIT
# The Debian packages, made by CPack from one build (scripts/package): quirn, the programs with their
# manual pages, completion, desktop entry and icon; libquirn-dev, the libraries, headers, CMake
# package and pkg-config file. Included by the top-level project only.
set(QUIRN_PACKAGE_MAINTAINER "Quirn maintainers <maintainers@quirn.example>" CACHE STRING
  "Maintainer of the Debian packages, as Name <address>")

# Every Debian package carries its copyright and changelog in /usr/share/doc/PACKAGE; the changelog
# is compressed without names or times, so that packages build the same every time. These files and
# the lintian overrides go into the packages only (EXCLUDE_FROM_ALL: installed when CPack asks for
# their component, not by a plain cmake --install).
configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
set(QUIRN_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${QUIRN_CHANGELOG_GZ}
  COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(quirn_changelog ALL DEPENDS ${QUIRN_CHANGELOG_GZ})
set(QUIRN_PACKAGED_COMPONENTS programs development)
set(QUIRN_PACKAGE_OF_programs quirn)
set(QUIRN_PACKAGE_OF_development libquirn-dev)
if(QUIRN_BUILD_PYTHON)
  list(APPEND QUIRN_PACKAGED_COMPONENTS python)
  set(QUIRN_PACKAGE_OF_python python3-quirn)
endif()
foreach(component IN LISTS QUIRN_PACKAGED_COMPONENTS)
  set(component_package "${component};${QUIRN_PACKAGE_OF_${component}}")
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES packaging/debian/copyright ${QUIRN_CHANGELOG_GZ}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
install(FILES packaging/debian/quirn.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME quirn COMPONENT programs EXCLUDE_FROM_ALL)
install(DIRECTORY samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quirn/examples COMPONENT programs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quirn)
set(CPACK_PACKAGE_VENDOR "Quirn contributors")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${QUIRN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/strip_for_debian.cmake)
# Directories that the install creates get the usual modes, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUIRN_PACKAGED_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUIRN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The dependencies of the programs come from the shared libraries they link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME quirn)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
# Qt finds its platform plug-in and the SVG reader of the icon at run time, so no library names them.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "text scanner: tokens, wildcard matches and counts
quirn reads a text file line by line, splits each line into tokens at
separator characters, optionally keeps quoted runs together, strips quotes,
converts case and tests the tokens against a wildcard pattern. It prints the
tokens of each line, JSON Lines or the totals, or writes an output file.
.
quirn-demo is a desktop application around the same scanner: pick a text
file, count its tokens, and watch or step through the scan in a visualiser.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquirn-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The libraries are static: what they link must be there when a program links them.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libutf8proc-dev")
if(QUIRN_HAVE_QT)
  string(APPEND CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS ", qt6-base-dev")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "text-scanning component for C++20 programs
Quirn's TQuirn reads a text file line by line, or one line in memory, splits
each line into tokens, matches them against a wildcard pattern, writes an
output file and reports everything through events. This package holds its
static libraries, headers, CMake package (find_package(Quirn)) and
pkg-config file (quirn), and the Qt visualiser that steps through a run.")

# The Python package, for Debian's Python 3 of this build (the extension's name says which); the cluster's
# engine is recommended, since only quirn.dask needs it.
if(QUIRN_BUILD_PYTHON)
  math(EXPR QUIRN_NEXT_PYTHON_MINOR "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quirn)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${QUIRN_NEXT_PYTHON_MINOR})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-distributed")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "text scanner for Python: tokens, wildcard matches and counts
The Python module quirn scans text files as the quirn command does: it
splits each line into tokens at separator characters, optionally keeps
quoted runs together, converts case, matches a wildcard pattern, and gives
the counts or the lines and tokens. quirn.dask runs the same scans of many
files, or of one huge file in parts, exactly, on a Dask cluster.")
endif()

include(CPack)
