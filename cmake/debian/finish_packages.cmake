# Run by CPack once it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# Every .deb is rebuilt by dpkg-deb, from the tree CPack packed, so that the
# same tree gives the same bytes: dpkg-deb sorts the members, gives them
# root's owner and the time SOURCE_DATE_EPOCH, and writes the ar container
# with fixed modes, where CPack's container takes the umask of the build.
# The tree's modes are made 0755 for folders and programs and 0644 for the
# rest, whatever the umask they were extracted under.
#
# On the way, a .deb that installs a shared library, known by its shlibs
# file, gets libc's ldconfig trigger in place of the postinst and postrm
# scripts that run ldconfig, which CPack gives it and lintian refuses.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS ${tree}/DEBIAN/shlibs)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
  endif()
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK ${entry})
      continue()
    endif()
    execute_process(COMMAND test -x ${entry} RESULT_VARIABLE not_executable)
    if(IS_DIRECTORY ${entry} OR NOT not_executable)
      file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                      WORLD_EXECUTE)
    else()
      file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  file(CHMOD ${tree} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                 WORLD_EXECUTE)
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
