# SPDX-License-Identifier: MIT
# run_step(DESCRIPTION COMMAND...): runs the command and stops the script with its output when it fails;
# its output is left in step_output.
function(run_step description)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${description} failed (${result}):\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()
