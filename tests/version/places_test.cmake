# The version check of cmake/version.cmake, run as a script:
# - on the source tree as it is, it passes;
# - for another version, it names the Debian changelog alone, the one file
#   besides project() that a new version changes;
# - on a copy of the tree where the header, a document and a manual page
#   each write a version of their own, it names each of them.
# Usage: cmake -DPROJECT_SOURCE_DIR=... -DPROJECT_VERSION=... -DWORK_DIR=... -P places_test.cmake
cmake_minimum_required(VERSION 3.25)
set(check ${PROJECT_SOURCE_DIR}/cmake/version.cmake)
function(run_check tree version)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROJECT_SOURCE_DIR=${tree} -DPROJECT_VERSION=${version} -P ${check}
                  RESULT_VARIABLE failed ERROR_VARIABLE errors)
  set(failed "${failed}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()
function(expect_named place)
  string(FIND "${errors}" "${place}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check does not name ${place}: ${errors}")
  endif()
endfunction()

run_check(${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
if(failed)
  message(FATAL_ERROR "the check fails on the tree as it is: ${errors}")
endif()

run_check(${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}.1)
if(NOT failed)
  message(FATAL_ERROR "the check passes with version ${PROJECT_VERSION}.1, which the Debian changelog lacks")
endif()
expect_named("cmake/debian/changelog begins with")
string(FIND "${errors}" "writes a version of its own" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "a new version needs more than the Debian changelog's entry: ${errors}")
endif()

# The places the check reads, copied, and a version of their own written in three.
set(tree ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${tree})
foreach(place cmake/debian/changelog library/include/hoxen/hoxen.h README.md python/README.md
              editors/vscode/README.md editors/vscode/package.json)
  get_filename_component(folder ${place} DIRECTORY)
  file(COPY ${PROJECT_SOURCE_DIR}/${place} DESTINATION ${tree}/${folder})
endforeach()
file(COPY ${PROJECT_SOURCE_DIR}/man DESTINATION ${tree})
file(APPEND ${tree}/library/include/hoxen/hoxen.h "#define HOXEN_VERSION_PATCH 7\n")
file(APPEND ${tree}/editors/vscode/README.md "    code --install-extension hasm-1.2.3.vsix\n")
file(READ ${tree}/man/hoxen.3 page)
string(REPLACE "@PROJECT_VERSION@" "1.2.3" page "${page}")
file(WRITE ${tree}/man/hoxen.3 "${page}")
run_check(${tree} ${PROJECT_VERSION})
if(NOT failed)
  message(FATAL_ERROR "the check passes on a tree whose files write versions of their own")
endif()
foreach(fault "library/include/hoxen/hoxen.h writes a version of its own: '#define HOXEN_VERSION_PATCH'"
              "editors/vscode/README.md writes a version of its own: 'hasm-1.2.3'"
              "man/hoxen.3 writes a version of its own: 'hoxen-toolchain 1.2.3'")
  expect_named("${fault}")
endforeach()
file(REMOVE_RECURSE ${tree})
