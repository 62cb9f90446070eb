# The version check of cmake/version.cmake, run on the source tree as it is:
# it passes with the project's version, and with any other it fails naming
# each file that writes the version, so that a bump cannot leave one behind.
# Usage: cmake -DPROJECT_SOURCE_DIR=... -DPROJECT_VERSION=... -P places_test.cmake
set(check ${PROJECT_SOURCE_DIR}/cmake/version.cmake)
function(run_check version)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROJECT_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DPROJECT_VERSION=${version}
                  -P ${check} RESULT_VARIABLE failed ERROR_VARIABLE errors)
  set(failed "${failed}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

run_check(${PROJECT_VERSION})
if(failed)
  message(FATAL_ERROR "the check fails on the tree as it is: ${errors}")
endif()

run_check(${PROJECT_VERSION}.1)
if(NOT failed)
  message(FATAL_ERROR "the check passes with version ${PROJECT_VERSION}.1")
endif()
foreach(place library/include/hoxen/hoxen.h python/pyproject.toml editors/vscode/package.json
              editors/vscode/package-lock.json playground/package.json playground/package-lock.json README.md
              editors/vscode/README.md man/assembler.1 man/hoxen-lsp.1 man/hoxen.3)
  string(FIND "${errors}" "${place} writes ${PROJECT_VERSION}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "a bump to ${PROJECT_VERSION}.1 does not name ${place}: ${errors}")
  endif()
endforeach()
