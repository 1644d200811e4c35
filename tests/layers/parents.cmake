# No source includes a file of another folder by a relative "../" path:
# what a folder may use comes through its include roots.
#   cmake -DSOURCE_DIR=... -P parents.cmake
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/dos/*.cpp ${SOURCE_DIR}/dos/*.h ${SOURCE_DIR}/kelp/*.cpp ${SOURCE_DIR}/kelp/*.h
  ${SOURCE_DIR}/wve/*.cpp ${SOURCE_DIR}/wve/*.h ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
  ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.c
  ${SOURCE_DIR}/wavgen/*.h)
set(found "")
foreach(f ${sources})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\./")
  foreach(l ${lines})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    string(APPEND found "\n  ${rel}: ${l}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes through \"../\":${found}")
endif()
