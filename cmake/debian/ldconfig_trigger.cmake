# Run by CPack once it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack gives a .deb that installs a shared library postinst and postrm
# scripts that run ldconfig; Debian's library packages activate libc's
# ldconfig trigger instead, as lintian requires. Each such .deb, known by its
# shlibs file, is rebuilt with the trigger and without the two scripts.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND dpkg-deb --info ${package} shlibs OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE no_shlibs)
  if(no_shlibs)
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
