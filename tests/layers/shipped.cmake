# The shipped programs hold no entry that only the tests or the fuzz
# targets call: the symbols of each program as built (unstripped),
# looked through for the names of the table below.
#   cmake -DNM=... -DPROGRAMS=path|path|... -P shipped.cmake

# One row a name: a regular expression over nm's demangled names, what it
# is, and whether it is held to now ("yes") or still waits for its move
# out of the program ("pending": reported, not failed; turn it to "yes"
# once the program no longer holds it).
set(rows
  "dos_test_[a-z_]+|the host layer's test controls (kelpdos_testctl)|yes"
  "dos_version_major|a test control of the host layer's version|yes"
  "LLVMFuzzer[A-Za-z]+|a fuzz target's entry|yes"
  "__afl_[a-z_]+|the AFL++ build's instrumentation|yes"
  "openVirtual|the tool's input over libsndfile's virtual I/O, for the fuzz targets|pending")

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
    list(GET row 2 held)
    string(REGEX MATCH "[^\n]*${re}[^\n]*" hit "${symbols}")
    if(hit AND held STREQUAL "yes")
      string(APPEND found "\n  ${name}: ${what}: ${hit}")
    elseif(hit)
      message(STATUS "${name} still holds ${what} (pending)")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "entries of the tests or fuzz targets in a shipped program:${found}")
endif()
