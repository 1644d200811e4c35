# The shipped programs hold no entry that only the tests or the fuzz
# targets call: the symbols of each program as built (unstripped),
# looked through for the names of the table below.
#   cmake -DNM=... -DPROGRAMS=path|path|... -P shipped.cmake

# One row a name: a regular expression over nm's demangled names, and
# what it is.
set(rows
  "dos_test_[a-z_]+|the host layer's test controls (kelpdos_testctl)"
  "dos_version_major|a test control of the host layer's version"
  "LLVMFuzzer[A-Za-z]+|a fuzz target's entry"
  "__afl_[a-z_]+|the AFL++ build's instrumentation"
  "openVirtual|the tool's input over libsndfile's virtual I/O, for the fuzz targets")

string(REPLACE "|" ";" programs "${PROGRAMS}")
set(found "")
foreach(p ${programs})
  execute_process(COMMAND ${NM} -C --defined-only ${p}
    OUTPUT_VARIABLE symbols ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} ${p}: ${err}")
  endif()
  # A stripped program would pass whatever it holds.
  if(NOT symbols MATCHES "[Tt] main\n")
    message(FATAL_ERROR "${p}: no symbols (stripped?)")
  endif()
  get_filename_component(name ${p} NAME)
  foreach(row ${rows})
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 re)
    list(GET row 1 what)
    string(REGEX MATCH "[^\n]*${re}[^\n]*" hit "${symbols}")
    if(hit)
      string(APPEND found "\n  ${name}: ${what}: ${hit}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "entries of the tests or fuzz targets in a shipped program:${found}")
endif()
