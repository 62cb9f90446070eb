# Install rules and packages: the two programs, their manual pages, the editor
# support for .hasm files, the bash completion and the examples, in the places
# that GNUInstallDirs gives, all in the install component hoxen-toolchain.
# `cpack` in the build directory then makes one .deb for each package below
# that has files, split as Debian splits a toolchain with its library, and
# one .tar.gz of the whole tree.
#
# Included last by the top-level CMakeLists.txt: the packages are settled from
# the install components that every earlier install() rule named.
include(GNUInstallDirs)

set(HOXEN_PACKAGE_NAME hoxen-toolchain)
set(HOXEN_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/${HOXEN_PACKAGE_NAME})
set(HOXEN_PACKAGE_FILES ${PROJECT_BINARY_DIR}/package-files)

install(TARGETS assembler disassembler RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT hoxen-toolchain)

# Manual pages go in gzipped, as Debian installs them: best compression, and
# no name or time stamp in the header, so that a rebuild gives the same bytes.
find_program(HOXEN_GZIP gzip REQUIRED)
set(HOXEN_COMPRESSED_FILES)
function(hoxen_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "\"$1\" -9n <\"$2\" >\"$3\"" sh ${HOXEN_GZIP} ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  set(HOXEN_COMPRESSED_FILES ${HOXEN_COMPRESSED_FILES} ${output} PARENT_SCOPE)
endfunction()
# Every page of man/ is installed here, as cmake/manual_pages.cmake writes
# it: those of section 3 document the library's C API and go with its
# development files, the others with the programs.
foreach(page_path IN LISTS HOXEN_MAN_PAGES)
  get_filename_component(page ${page_path} NAME)
  string(REGEX REPLACE ".*\\." "" section ${page})
  set(component hoxen-toolchain)
  if(section STREQUAL 3)
    set(component libhoxen-dev)
  endif()
  hoxen_gzip(${page_path} ${HOXEN_PACKAGE_FILES}/${page}.gz)
  install(FILES ${HOXEN_PACKAGE_FILES}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()

# Vim and Neovim look in share/vim/vimfiles for site-wide additions.
install(FILES editors/vim/syntax/hasm.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/syntax
        COMPONENT hoxen-toolchain)
install(FILES editors/vim/ftdetect/hasm.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/ftdetect
        COMPONENT hoxen-toolchain)

# The VS Code extension as VS Code installs it: the packaged .vsix.
if(HOXEN_VSIX)
  install(FILES ${HOXEN_VSIX} DESTINATION ${HOXEN_SHARE_DIR}/editors/vscode COMPONENT hoxen-toolchain)
else()
  message(STATUS "HOXEN_VSCODE_EXTENSION is off: the packages hold no VS Code extension")
endif()

# bash-completion loads completions/<command> when <command> is first completed.
install(FILES completion/assembler.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME assembler COMPONENT hoxen-toolchain)
install(FILES completion/disassembler.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME disassembler COMPONENT hoxen-toolchain)

# Each example program with the listing the disassembler prints of it.
foreach(example demo loop forward families)
  install(FILES examples/${example}.hasm examples/${example}.lst
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${HOXEN_PACKAGE_NAME}/examples COMPONENT hoxen-toolchain)
endforeach()

# ---- The packages, by install component: the Debian name is the component's.
# A package whose component no install() rule names yet is left out.
set(HOXEN_PACKAGES hoxen-toolchain libhoxen1 libhoxen-dev python3-hoxen)
get_cmake_property(HOXEN_INSTALL_COMPONENTS COMPONENTS)
set(unknown_components ${HOXEN_INSTALL_COMPONENTS})
list(REMOVE_ITEM unknown_components ${HOXEN_PACKAGES})
if(unknown_components)
  message(FATAL_ERROR "install() rules with no package: components ${unknown_components}; "
                      "each rule names one of ${HOXEN_PACKAGES} as its COMPONENT")
endif()

set(CPACK_DEBIAN_HOXEN-TOOLCHAIN_PACKAGE_SECTION devel)
set(vscode_extension "")
if(HOXEN_VSIX)
  set(vscode_extension "\n\
The VS Code extension, which starts hoxen-lsp too, comes packaged as a .vsix.")
endif()
set(CPACK_COMPONENT_HOXEN-TOOLCHAIN_DESCRIPTION
    "assembler, disassembler, checker, formatter and language server for HoxenOS\n\
The programs of the HoxenOS toolchain:\n\
 - assembler: translates HoxenOS assembly source (.hasm) into object\n\
   files (.hobj);\n\
 - disassembler: prints a numbered listing of an object file;\n\
 - hoxen-check: finds what the assembler accepts in silence and reports\n\
   it, with the assembler's errors, as text, gcc-style lines or JSON;\n\
 - hoxen-format: lays sources out in one way, changing nothing the\n\
   assembler reads;\n\
 - hoxen-lsp: the language server that gives editors diagnostics, hover,\n\
   navigation, rename, completion and quick fixes.\n\
Includes manual pages, example programs with their listings, bash\n\
completion, syntax highlighting for Vim, and the configurations that\n\
start hoxen-lsp from Neovim and Vim.${vscode_extension}")

set(CPACK_DEBIAN_LIBHOXEN1_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBHOXEN1_DESCRIPTION
    "HoxenOS assembly library\n\
The shared library behind the HoxenOS toolchain: it assembles HoxenOS\n\
assembly source and lists object files in memory, through a C API, and\n\
reports each problem as a record with its position.\n\
This package holds the run-time library.")

set(CPACK_DEBIAN_LIBHOXEN-DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_LIBHOXEN-DEV_DEPENDS libhoxen1)
set(CPACK_COMPONENT_LIBHOXEN-DEV_DESCRIPTION
    "HoxenOS assembly library - development files\n\
The shared library behind the HoxenOS toolchain: it assembles HoxenOS\n\
assembly source and lists object files in memory, through a C API.\n\
This package holds the headers, the static library, the pkg-config and\n\
CMake package files and the manual page hoxen(3).")

set(CPACK_DEBIAN_PYTHON3-HOXEN_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON3-HOXEN_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON3-HOXEN_PACKAGE_DEPENDS python3)
set(CPACK_COMPONENT_PYTHON3-HOXEN_DEPENDS libhoxen1)
set(CPACK_COMPONENT_PYTHON3-HOXEN_DESCRIPTION
    "Python 3 binding of the HoxenOS assembly library\n\
A thin layer of ctypes calls over the HoxenOS assembly library: assemble\n\
HoxenOS assembly source and list object files from Python 3.")

# A tool that links the shared library makes the programs' package need
# libhoxen1; dpkg-shlibdeps then finds the library of this build where it is
# built. (hoxen-check links the static library and stands alone.)
if(TARGET hoxen AND IS_DIRECTORY ${PROJECT_SOURCE_DIR}/tools)
  get_property(tool_targets DIRECTORY tools PROPERTY BUILDSYSTEM_TARGETS)
  foreach(tool IN LISTS tool_targets)
    get_target_property(tool_libraries ${tool} LINK_LIBRARIES)
    if(hoxen IN_LIST tool_libraries)
      set(CPACK_COMPONENT_HOXEN-TOOLCHAIN_DEPENDS libhoxen1)
      get_target_property(library_dir hoxen LIBRARY_OUTPUT_DIRECTORY)
      set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${library_dir})
    endif()
  endforeach()
endif()

# Every package carries the licence in Debian's machine-readable copyright
# format and the Debian changelog, in /usr/share/doc/<package>.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "^.*\nCopyright \\(c\\) ([^\n]*)\n\n" "" license_terms "${license_text}")
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" copyright_line "${license_text}")
string(REPLACE "Copyright (c) " "" copyright_holder "${copyright_line}")
string(STRIP "${license_terms}" license_terms)
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " license_terms "${license_terms}")
file(WRITE ${HOXEN_PACKAGE_FILES}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${HOXEN_PACKAGE_NAME}\n"
     "Upstream-Contact: HoxenOS toolchain team <toolchain@hoxenos.invalid>\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holder}\n"
     "License: Expat\n"
     " ${license_terms}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# The changelog's latest entry names the version of the packages, and their
# Debian revision, HOXEN_DEBIAN_RELEASE (cmake/version.cmake checks it).
hoxen_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${HOXEN_PACKAGE_FILES}/changelog.Debian.gz)
foreach(package IN LISTS HOXEN_PACKAGES)
  if(package IN_LIST HOXEN_INSTALL_COMPONENTS)
    install(FILES ${HOXEN_PACKAGE_FILES}/copyright ${HOXEN_PACKAGE_FILES}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package})
    # lintian asks a first upload to close the bug that asked for the
    # package in Debian; these packages are not uploaded there.
    file(WRITE ${HOXEN_PACKAGE_FILES}/lintian-overrides/${package}
         "# Not uploaded to Debian: no bug there asked for the package.\n"
         "${package}: initial-upload-closes-no-bugs\n")
    install(FILES ${HOXEN_PACKAGE_FILES}/lintian-overrides/${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${package})
    string(TOUPPER ${package} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
    list(APPEND CPACK_COMPONENTS_ALL ${package})
  endif()
endforeach()
add_custom_target(hoxen_package_files ALL DEPENDS ${HOXEN_COMPRESSED_FILES})

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME ${HOXEN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "HoxenOS")
set(CPACK_PACKAGE_CONTACT "HoxenOS toolchain team <toolchain@hoxenos.invalid>")
# Each package's description begins with its own synopsis; an empty summary
# keeps CPack from putting the project's in front of every one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_STRIP_FILES ON)

# One .deb for each package; the .tar.gz holds the whole tree.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${HOXEN_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/finish_packages.cmake)
# CPack and dpkg-deb give every member the time SOURCE_DATE_EPOCH; when the
# caller of cpack sets none, the build's is set for them.
file(WRITE ${HOXEN_PACKAGE_FILES}/cpack_options.cmake
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${HOXEN_SOURCE_DATE_EPOCH})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${HOXEN_PACKAGE_FILES}/cpack_options.cmake)

include(CPack)
