# The release's version is PROJECT_VERSION, set by project() in the top-level
# CMakeLists.txt. The build writes it into everything that carries it: the
# header's macros (library/version.h.in), the manual pages (@PROJECT_VERSION@,
# cmake/manual_pages.cmake), the wheel's metadata (cmake/wheel.cmake), the
# .vsix's manifest (cmake/vscode_extension.cmake); the documents name a
# release's files as hoxen-VERSION.tar.gz. So a new version is project()'s
# line and the entry it needs in the Debian changelog, which records each
# release. Checked here, and a configure stops naming each place at fault:
# - cmake/debian/changelog begins with an entry of this version; the
#   revision it gives is HOXEN_DEBIAN_RELEASE, the packages';
# - no other file writes a version of its own, which the next one would
#   leave behind: no HOXEN_VERSION_ macro in the header, no release's file or
#   heading with a number in the documents and the manual pages.
# Included by the top-level CMakeLists.txt right after project(); also run as
# a script, by the test version.places, where no configure depends on files.
set(version_faults "")
set(configure_depends CONFIGURE_DEPENDS)
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  set(configure_depends "")
endif()

set(changelog cmake/debian/changelog)
file(STRINGS ${PROJECT_SOURCE_DIR}/${changelog} changelog_head LIMIT_COUNT 1)
if(changelog_head MATCHES "^hoxen-toolchain \\(([^)-]*)-([0-9]+)\\) " AND CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  set(HOXEN_DEBIAN_RELEASE ${CMAKE_MATCH_2})
else()
  list(APPEND version_faults "${changelog} begins with '${changelog_head}', not an entry of ${PROJECT_VERSION}-N")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${changelog})

# The header's macros, which programs compare, come from library/version.h.in;
# the documents name hoxen-toolchain_VERSION-1_amd64.deb, hasm-VERSION.vsix
# (hasm\-VERSION.vsix in roff) and "hoxen-toolchain @PROJECT_VERSION@" in a
# page's heading.
set(places library/include/hoxen/hoxen.h README.md python/README.md editors/vscode/README.md
           editors/vscode/package.json)
file(GLOB manual_pages RELATIVE ${PROJECT_SOURCE_DIR} ${configure_depends} ${PROJECT_SOURCE_DIR}/man/*.[1-9])
foreach(place IN LISTS places manual_pages)
  file(READ ${PROJECT_SOURCE_DIR}/${place} text)
  string(REGEX MATCHALL "(hoxen-toolchain|hoxen|hasm)[-_ (\\]+[0-9]+\\.[0-9]+\\.[0-9]+|#define HOXEN_VERSION_[A-Z]+"
         mentions "${text}")
  if(mentions)
    list(REMOVE_DUPLICATES mentions)
    list(JOIN mentions "', '" mentions)
    list(APPEND version_faults "${place} writes a version of its own: '${mentions}'")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${place})
endforeach()

if(version_faults)
  list(JOIN version_faults "\n  " version_faults)
  message(FATAL_ERROR "The version is ${PROJECT_VERSION} (project() in CMakeLists.txt), and only "
                      "the build writes it elsewhere:\n  ${version_faults}")
endif()
