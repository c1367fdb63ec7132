# Runs the harness on a scenario that must fail: exit code 1 and a failure
# message matching PATTERN.
execute_process(
  COMMAND ${EMULATOR} ${HOST} --dll ${DLL} --out ${OUT} --script ${SCRIPT}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out
  TIMEOUT 240)
message("${out}")
if(NOT rc STREQUAL "1")
  message(FATAL_ERROR "expected exit code 1, got '${rc}'")
endif()
if(NOT out MATCHES "FAILED [^\n]*${PATTERN}")
  message(FATAL_ERROR "no failure message matching: ${PATTERN}")
endif()
