# The manual pages as installed: each page of man/ with the release's version
# written where the page has @PROJECT_VERSION@ (its heading's footer, the
# names of packaged files), in BUILD_DIR/man. Whatever installs, renders or
# tests a page reads it there. HOXEN_MAN_DIR is that folder, HOXEN_MAN_PAGES
# the pages in it.
# Included by the top-level CMakeLists.txt before anything that reads a page.
set(HOXEN_MAN_DIR ${PROJECT_BINARY_DIR}/man)
file(GLOB source_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
set(HOXEN_MAN_PAGES)
foreach(source_page IN LISTS source_pages)
  get_filename_component(page ${source_page} NAME)
  configure_file(${source_page} ${HOXEN_MAN_DIR}/${page} @ONLY)
  list(APPEND HOXEN_MAN_PAGES ${HOXEN_MAN_DIR}/${page})
endforeach()
