# run(COMMAND...) for the build's -P scripts: runs the command, stops the
# script with its standard error when it fails, and leaves its standard
# output in ${output}.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${ARGN}: ${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()
