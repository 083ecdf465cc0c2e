# cmake -DPROGRAM=... [-DARGS="..."] -DEXIT=n -DSTDOUT=regex -DSTDERR=regex -P check_run.cmake
#
# Runs PROGRAM (through the emulator named by RUNNER, if any) and checks its
# exit code and both output streams. Line ends read as "<nl>" in the
# patterns, which match the whole stream.
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${RUNNER} ${PROGRAM} ${args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\n" "<nl>" out "${out}")
string(REPLACE "\n" "<nl>" err "${err}")
set(failures "")
if(NOT status STREQUAL EXIT)
    string(APPEND failures "\n  exit code: expected ${EXIT}, got ${status}")
endif()
if(NOT out MATCHES "${STDOUT}")
    string(APPEND failures "\n  stdout [${out}] does not match [${STDOUT}]")
endif()
if(NOT err MATCHES "${STDERR}")
    string(APPEND failures "\n  stderr [${err}] does not match [${STDERR}]")
endif()
if(failures)
    message(FATAL_ERROR "${PROGRAM} ${ARGS}:${failures}")
endif()
