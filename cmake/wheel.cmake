# Builds the wheel dist/hoxen-VERSION-py3-none-manylinux_2_X_ARCH.whl: the
# Python package's files with libhoxen.so.1 beside them, where the package
# looks first. Plain Python for any CPython 3 (py3, no ABI); its platform is
# manylinux_2_X for the newest glibc symbol version the library uses
# (GLIBC_2.X), which is what a system's glibc must provide (PEP 600).
#
# The same inputs give the same bytes: the staged files get modes 0644 (the
# library 0755) and bdist_wheel runs under umask 022, whatever the build's
# umask; the members take the time SOURCE_DATE_EPOCH and come in sorted order.
# The version is VERSION, project()'s, written into the staged pyproject.toml.
# The wheel's name is known once the library is built, so the file STAMP
# names it for the tests.
# Usage: cmake -DSTAGE=... -DPYTHON_SOURCE_DIR=... -DPACKAGE_FILES=a,b,c -DLIBRARY=... -DSTRIP=...
#              -DOBJDUMP=... -DPYTHON=... -DDIST=... -DVERSION=... -DARCH=... -DSOURCE_DATE_EPOCH=...
#              -DSTAMP=... -P wheel.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

set(read_only OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE ${STAGE})
string(REPLACE "," ";" package_files "${PACKAGE_FILES}")
list(TRANSFORM package_files PREPEND ${PYTHON_SOURCE_DIR}/)
file(COPY ${package_files} DESTINATION ${STAGE}/hoxen FILE_PERMISSIONS ${read_only})
file(COPY ${PYTHON_SOURCE_DIR}/pyproject.toml ${PYTHON_SOURCE_DIR}/README.md DESTINATION ${STAGE}
     FILE_PERMISSIONS ${read_only})
# The release's version in place of the sources' development version.
file(READ ${STAGE}/pyproject.toml manifest)
string(REGEX REPLACE "\nversion = \"[^\"]*\"\n" "\nversion = \"${VERSION}\"\n" stamped "${manifest}")
if(stamped STREQUAL manifest AND NOT manifest MATCHES "\nversion = \"${VERSION}\"\n")
  message(FATAL_ERROR "pyproject.toml has no line version = \"...\" for the release's version")
endif()
file(WRITE ${STAGE}/pyproject.toml "${stamped}")
file(COPY_FILE ${LIBRARY} ${STAGE}/hoxen/libhoxen.so.1)
file(CHMOD ${STAGE}/hoxen/libhoxen.so.1 PERMISSIONS ${read_only} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
if(STRIP)
  run(${STRIP} --strip-unneeded ${STAGE}/hoxen/libhoxen.so.1)
endif()

run(${OBJDUMP} -T ${STAGE}/hoxen/libhoxen.so.1)
string(REGEX MATCHALL "GLIBC_2\\.[0-9]+" glibc_versions "${output}")
if(NOT glibc_versions)
  message(FATAL_ERROR "libhoxen.so.1 names no GLIBC_2.X symbol version: no manylinux tag fits it")
endif()
list(TRANSFORM glibc_versions REPLACE "GLIBC_2\\." "")
list(SORT glibc_versions COMPARE NATURAL ORDER DESCENDING)
list(GET glibc_versions 0 glibc_minor)
set(platform manylinux_2_${glibc_minor}_${ARCH})

file(GLOB old_wheels ${DIST}/hoxen-${VERSION}-*.whl)
if(old_wheels)
  file(REMOVE ${old_wheels})
endif()
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
run(sh -c "umask 022 && cd \"$1\" && shift && exec \"$@\"" sh ${STAGE} ${PYTHON} -W ignore
    -c "__import__('setuptools').setup()" --quiet bdist_wheel --plat-name ${platform} --dist-dir ${DIST})
file(WRITE ${STAMP} "${DIST}/hoxen-${VERSION}-py3-none-${platform}.whl\n")
