# Makes a static archive's globals local but for the hoxen_ names, so that a
# program linking it may have functions of any other name: the archive's
# objects become one relocatable object in which the engines' functions keep
# their references to one another, and only the C API stays global. Weak
# definitions (inline functions, templates) stay as they are: a program's
# own copy of one is the same code.
# Usage: cmake -DARCHIVE=... -DLINKER=... -DNM=... -DOBJCOPY=... -DAR=... -P local_archive.cmake
set(merged ${ARCHIVE}.o)
include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

run(${LINKER} -r -o ${merged} --whole-archive ${ARCHIVE})
run(${NM} --defined-only --extern-only --format=posix ${merged})
string(REPLACE "\n" ";" lines "${output}")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) [TDBR] ")
    set(name ${CMAKE_MATCH_1})
    if(NOT name MATCHES "^hoxen_")
      string(APPEND names "${name}\n")
    endif()
  endif()
endforeach()
file(WRITE ${merged}.names "${names}")
run(${OBJCOPY} --localize-symbols=${merged}.names ${merged})
file(REMOVE ${ARCHIVE})
run(${AR} rcs ${ARCHIVE} ${merged})
file(REMOVE ${merged} ${merged}.names)
