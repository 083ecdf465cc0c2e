# cmake -DPROGRAM=... [-DRUNNER=...] [-DARGS="..."] -DEXIT=n -DSTDOUT=regex [-DSTDERR=regex] -P check_run.cmake
#
# Runs PROGRAM (through the emulator named by RUNNER, if any) and checks its
# exit code and its output streams: both must hold, since a crashed program
# may still exit 0, and a program that exits early may have printed nothing
# wrong. Line ends read as "<nl>" in the patterns, which match the whole
# stream; without STDERR, stderr may hold anything.
include(${CMAKE_CURRENT_LIST_DIR}/emulator_notices.cmake)
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${RUNNER} ${PROGRAM} ${args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
drop_emulator_notices(err)
string(REPLACE "\n" "<nl>" out_lines "${out}")
string(REPLACE "\n" "<nl>" err_lines "${err}")
set(failures "")
if(NOT status STREQUAL EXIT)
    string(APPEND failures "\n  exit code: expected ${EXIT}, got ${status}")
endif()
if(NOT out_lines MATCHES "${STDOUT}")
    string(APPEND failures "\n  stdout does not match [${STDOUT}]")
endif()
if(DEFINED STDERR AND NOT err_lines MATCHES "${STDERR}")
    string(APPEND failures "\n  stderr does not match [${STDERR}]")
endif()
if(failures)
    message(FATAL_ERROR "${PROGRAM} ${ARGS}:${failures}\nstdout:\n${out}\nstderr:\n${err}")
endif()
