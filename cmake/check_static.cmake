# cmake -DPROGRAM=<file> -DREADELF=<readelf> -P check_static.cmake
# Fails, and removes PROGRAM, unless it is fully static: no program interpreter (readelf -l) and
# no shared library it needs (readelf -d).
execute_process(COMMAND ${READELF} -l -d -W ${PROGRAM}
  OUTPUT_VARIABLE elf ERROR_VARIABLE elf_errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${PROGRAM})
  message(FATAL_ERROR "cannot read ${PROGRAM} with ${READELF}: ${elf_errors}")
endif()
string(REGEX MATCHALL "Requesting program interpreter: [^\n]*|\\(NEEDED\\)[^\n]*" dynamic "${elf}")
if(dynamic)
  file(REMOVE ${PROGRAM})
  string(REPLACE ";" "\n  " lines "${dynamic}")
  message(FATAL_ERROR "${PROGRAM} is not fully static (removed):\n  ${lines}")
endif()
