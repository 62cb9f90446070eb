# The VS Code extension, packaged to a .vsix by its own tooling (esbuild
# bundles the client, vsce packs it) from the lock file of editors/vscode,
# so the package ships what VS Code installs, not the sources. Its version is
# the release's, given to vsce, which writes it into the .vsix's manifest and
# leaves package.json with its development version (0.0.0, which npm ci
# compares with the lock file and nothing ships). Needs node and npm, and
# npm's registry the first time; off by default.
option(HOXEN_VSCODE_EXTENSION "Package the VS Code extension to a .vsix (needs node and npm) and install it" OFF)
if(NOT HOXEN_VSCODE_EXTENSION)
  return()
endif()
find_program(HOXEN_NPM npm REQUIRED)
# vsce gives each member the mode of its file, which the umask of the
# checkout set; strip-nondeterminism makes them 0644 (0755 for programs),
# sorts the members and gives them the time SOURCE_DATE_EPOCH.
find_program(HOXEN_STRIP_NONDETERMINISM strip-nondeterminism REQUIRED)
set(extension_dir ${PROJECT_SOURCE_DIR}/editors/vscode)
file(READ ${extension_dir}/package.json extension_manifest)
string(JSON extension_name GET "${extension_manifest}" name)
set(HOXEN_VSIX ${PROJECT_BINARY_DIR}/editors/${extension_name}-${PROJECT_VERSION}.vsix)
file(GLOB_RECURSE extension_sources CONFIGURE_DEPENDS ${extension_dir}/src/* ${extension_dir}/syntaxes/*)
add_custom_command(
  OUTPUT ${HOXEN_VSIX}
  COMMAND ${HOXEN_NPM} ci --no-audit --no-fund --loglevel=error
  # vsce writes the .vsix where it is told, but makes no folder for it.
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/editors
  # vsce lists every file it packs; only its errors are shown.
  COMMAND sh -c "\"$1\" run --silent package -- \"$2\" --no-update-package-json --no-git-tag-version --out \"$3\" >/dev/null"
          sh ${HOXEN_NPM} ${PROJECT_VERSION} ${HOXEN_VSIX}
  COMMAND ${HOXEN_STRIP_NONDETERMINISM} --type zip --timestamp ${HOXEN_SOURCE_DATE_EPOCH} ${HOXEN_VSIX}
  WORKING_DIRECTORY ${extension_dir}
  DEPENDS ${extension_sources} ${extension_dir}/package.json ${extension_dir}/package-lock.json
          ${extension_dir}/language-configuration.json ${extension_dir}/README.md ${extension_dir}/LICENSE
          ${extension_dir}/.vscodeignore
  COMMENT "Packaging the VS Code extension to ${extension_name}-${PROJECT_VERSION}.vsix"
  VERBATIM)
add_custom_target(vsix ALL DEPENDS ${HOXEN_VSIX})
