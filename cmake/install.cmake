# Install rules and packages: the two programs, their manual pages, the editor
# support for .hasm files and the bash completion, in the places that
# GNUInstallDirs gives. `cpack` in the build directory then makes a .deb and a
# .tar.gz of the same tree.
include(GNUInstallDirs)

set(HOXEN_PACKAGE_NAME hoxen-toolchain)
set(HOXEN_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/${HOXEN_PACKAGE_NAME})

install(TARGETS assembler disassembler RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES man/assembler.1 man/disassembler.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/hasm.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# Vim looks in share/vim/vimfiles for site-wide additions.
install(FILES editors/vim/syntax/hasm.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/syntax)
install(FILES editors/vim/ftdetect/hasm.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/ftdetect)

# The VS Code extension folder, ready to copy or link into ~/.vscode/extensions.
install(DIRECTORY editors/vscode/ DESTINATION ${HOXEN_SHARE_DIR}/editors/vscode
        PATTERN node_modules EXCLUDE PATTERN dist EXCLUDE PATTERN "*.vsix" EXCLUDE)

# bash-completion loads completions/<command> when <command> is first completed.
install(FILES completion/assembler.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME assembler)
install(FILES completion/disassembler.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME disassembler)

install(FILES examples/demo.hasm examples/loop.hasm examples/forward.hasm examples/families.hasm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${HOXEN_PACKAGE_NAME}/examples)

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME ${HOXEN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "HoxenOS")
set(CPACK_PACKAGE_CONTACT "HoxenOS toolchain team <toolchain@hoxenos.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Assembler and disassembler for the HoxenOS instruction set")
set(CPACK_PACKAGE_DESCRIPTION
    "The assembler translates HoxenOS assembly source (.hasm) into object files\n\
(.hobj); the disassembler prints a numbered listing of an object file.\n\
Includes manual pages, editor support for Vim and VS Code, and bash\n\
completion.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
