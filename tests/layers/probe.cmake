# One edge of the layers: a source of the layer FROM (its include roots
# INCLUDES, '|'-separated, its own folder SOURCE_DIR) compiles with the
# header ALLOWED and must fail to find the header FORBIDDEN.
#   cmake -DCXX=... -DFROM=... -DSOURCE_DIR=... -DINCLUDES=... -DALLOWED=... -DFORBIDDEN=... -DWORK=... -P probe.cmake
string(REPLACE "|" ";" dirs "${INCLUDES}")
set(flags -std=c++17 -fsyntax-only -iquote ${SOURCE_DIR})
foreach(d ${dirs})
  list(APPEND flags -I${d})
endforeach()
file(MAKE_DIRECTORY ${WORK})

file(WRITE ${WORK}/allowed.cpp "#include \"${ALLOWED}\"\n")
execute_process(COMMAND ${CXX} ${flags} ${WORK}/allowed.cpp RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FROM}: the allowed \"${ALLOWED}\" does not compile, so the probe shows nothing:\n${err}")
endif()

file(WRITE ${WORK}/forbidden.cpp "#include \"${ALLOWED}\"\n#include \"${FORBIDDEN}\"\n")
execute_process(COMMAND ${CXX} ${flags} ${WORK}/forbidden.cpp RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "${FROM} reaches \"${FORBIDDEN}\": its include roots let a forbidden header in")
endif()
string(FIND "${err}" "${FORBIDDEN}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${FROM}: \"${FORBIDDEN}\" was refused for another reason:\n${err}")
endif()
message(STATUS "${FROM} cannot include \"${FORBIDDEN}\"")
