# Runs PROGRAM with ARG and passes only when it fails with output matching EXPECT.
execute_process(COMMAND ${PROGRAM} ${ARG} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARG} succeeded; the sanitizers did not stop it:\n${out}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "${PROGRAM} ${ARG} failed without the expected report /${EXPECT}/:\n${out}")
endif()
