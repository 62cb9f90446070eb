# What makes two builds of one commit give the same bytes, whatever their
# folder, time or umask:
# - HOXEN_SOURCE_DATE_EPOCH, the one time every archive and package carries:
#   SOURCE_DATE_EPOCH when it is set; else the commit's time in a git
#   checkout; else the time of this file, which in the source archive is the
#   commit's time too (git archive gives every member that time).
# - No build path in compiled code: the source and build folders are mapped
#   to . in what __FILE__ and debugging information record, as Debian
#   builds its packages.
# - Folders that installs and packages create get mode 0755 under any umask.
# Included by the top-level CMakeLists.txt right after project().

# HOXEN_GIT_CHECKOUT: the sources are a git checkout of their own (not a
# folder inside some other repository, as an unpacked source archive may be).
find_package(Git QUIET)
set(HOXEN_GIT_CHECKOUT OFF)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE top_level OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH ${PROJECT_SOURCE_DIR} source_dir)
  if(top_level AND top_level STREQUAL source_dir)
    set(HOXEN_GIT_CHECKOUT ON)
  endif()
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(HOXEN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(HOXEN_GIT_CHECKOUT)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE HOXEN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # A new commit configures again, so the packages take its time.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${head_log}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${head_log})
  endif()
else()
  file(TIMESTAMP ${CMAKE_CURRENT_LIST_FILE} HOXEN_SOURCE_DATE_EPOCH "%s" UTC)
endif()
if(NOT HOXEN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${HOXEN_SOURCE_DATE_EPOCH}', not a number of seconds")
endif()

add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

set(HOXEN_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${HOXEN_DIRECTORY_PERMISSIONS})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${HOXEN_DIRECTORY_PERMISSIONS})
