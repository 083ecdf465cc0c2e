# CPack's External generator runs this on the staged install tree (see
# Packaging.cmake). It makes a zip whose bytes depend on the files alone:
# entries sorted by name, one time stamp, fixed modes, no directory entries
# and no extra fields, so that no time, user, umask or time zone of the build
# machine gets in. The time is SOURCE_DATE_EPOCH, which release.sh sets; when
# it is unset, the time of the commit checked out, as release.sh takes it,
# and in a tree without git history (an unpacked source archive) a fixed
# time, 1980-01-01 00:00:00 UTC, the earliest that a zip can hold.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
get_filename_component(top ${staged} DIRECTORY)
set(zip ${top}/${CPACK_PACKAGE_FILE_NAME}.zip)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git -C ${CPACK_VRAMTAP_SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
        set(epoch 315532800)
        message(STATUS "No git commit in ${CPACK_VRAMTAP_SOURCE_DIR} to take the time from: the zip's time stamps are 1980-01-01 00:00:00 UTC")
    endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${epoch}'")
endif()

# file(GLOB) sorts by the names' bytes, whatever the locale.
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${top} ${staged}/*)
list(TRANSFORM entries PREPEND ${top}/ OUTPUT_VARIABLE files)
file(CHMOD ${files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND touch -d @${epoch} ${files} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "touch could not set the time stamps in ${staged}")
endif()

# zip keeps the order it is given. It writes local time, hence UTC; -X leaves
# out the extra fields (Unix times, uid and gid); ZIPOPT and ZIP would add
# options of their own.
file(REMOVE ${zip}) # zip adds to an archive that exists
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ZIPOPT --unset=ZIP TZ=UTC
        zip -X -D -q ${zip} ${entries}
    WORKING_DIRECTORY ${top} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "zip could not make ${zip}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})
