# Runs the harness on a scenario that must fail: exit code EXIT_CODE and a
# failure message matching PATTERN. EXTRA: more harness options, separated
# by blanks.
separate_arguments(extra UNIX_COMMAND "${EXTRA}")
execute_process(
  COMMAND ${EMULATOR} ${HOST} --dll ${DLL} --out ${OUT} ${extra} --script ${SCRIPT}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out
  TIMEOUT 240)
message("${out}")
if(NOT rc STREQUAL "${EXIT_CODE}")
  message(FATAL_ERROR "expected exit code ${EXIT_CODE}, got '${rc}'")
endif()
if(NOT out MATCHES "FAILED [^\n]*${PATTERN}")
  message(FATAL_ERROR "no failure message matching: ${PATTERN}")
endif()
