# The release's version is PROJECT_VERSION, set by project() in the top-level
# CMakeLists.txt and nowhere else. The files that must write it too, because
# their own tools read it there (the C header, pyproject.toml, the npm
# manifests and their lock files, the manual pages' headings, the names of
# the files the README tells of), are checked here, and a configure with any
# of them differing stops, naming each place to change. What the build makes
# takes the version from CMake or from the library's hoxen_version().
# Included by the top-level CMakeLists.txt right after project().
set(version_mismatches "")

# expect_version(FILE FOUND): FOUND, what FILE writes, is PROJECT_VERSION.
function(expect_version file found)
  if(NOT found STREQUAL PROJECT_VERSION)
    list(APPEND version_mismatches "${file} writes ${found}")
    list(REMOVE_DUPLICATES version_mismatches)
    set(version_mismatches "${version_mismatches}" PARENT_SCOPE)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${file})
endfunction()

# The header's macros, which programs that include it compare.
set(header library/include/hoxen/hoxen.h)
file(STRINGS ${PROJECT_SOURCE_DIR}/${header} header_lines REGEX "^#define HOXEN_VERSION_")
set(header_version "")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "HOXEN_VERSION_${part} ([0-9]+)" found "${header_lines}")
  list(APPEND header_version "${CMAKE_MATCH_1}")
endforeach()
list(JOIN header_version "." header_version)
expect_version(${header} "${header_version}")
string(REGEX MATCH "HOXEN_VERSION_STRING \"([^\"]*)\"" found "${header_lines}")
expect_version(${header} "${CMAKE_MATCH_1}")

# The Python package's, which `pip install ./python` reads.
file(STRINGS ${PROJECT_SOURCE_DIR}/python/pyproject.toml found REGEX "^version = ")
string(REGEX REPLACE "^version = \"(.*)\"$" "\\1" found "${found}")
expect_version(python/pyproject.toml "${found}")

# The npm manifests of the VS Code extension and the playground, and their
# lock files, which `npm ci` compares with them.
foreach(folder editors/vscode playground)
  file(READ ${PROJECT_SOURCE_DIR}/${folder}/package.json manifest)
  string(JSON found GET "${manifest}" version)
  expect_version(${folder}/package.json "${found}")
  file(READ ${PROJECT_SOURCE_DIR}/${folder}/package-lock.json lock)
  string(JSON found GET "${lock}" version)
  expect_version(${folder}/package-lock.json "${found}")
  string(JSON found GET "${lock}" packages "" version)
  expect_version(${folder}/package-lock.json "${found}")
endforeach()

# Every mention of a release's file or package in the documents and the
# extension's packaging: hoxen-toolchain 0.1.0 in a manual page's heading,
# hoxen-toolchain_0.1.0-1_amd64.deb, hasm-0.1.0.vsix (hasm\-0.1.0.vsix in
# roff), hoxen-0.1.0-py3-...
set(documents README.md python/README.md editors/vscode/README.md editors/vscode/package.json)
# (Also run as a script, by the test version.places, where no configure
# depends on anything.)
set(configure_depends CONFIGURE_DEPENDS)
if(CMAKE_SCRIPT_MODE_FILE)
  set(configure_depends "")
endif()
file(GLOB manual_pages RELATIVE ${PROJECT_SOURCE_DIR} ${configure_depends} ${PROJECT_SOURCE_DIR}/man/*.[1-9])
foreach(document IN LISTS documents manual_pages)
  file(READ ${PROJECT_SOURCE_DIR}/${document} text)
  string(REGEX MATCHALL "(hoxen-toolchain|hoxen|hasm)[-_ (\\]+[0-9]+\\.[0-9]+\\.[0-9]+" mentions "${text}")
  foreach(mention IN LISTS mentions)
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+$" found "${mention}")
    expect_version(${document} "${found}")
  endforeach()
endforeach()

if(version_mismatches)
  list(JOIN version_mismatches "\n  " version_mismatches)
  message(FATAL_ERROR "The version is ${PROJECT_VERSION} (project() in CMakeLists.txt), "
                      "but these places write another:\n  ${version_mismatches}")
endif()
