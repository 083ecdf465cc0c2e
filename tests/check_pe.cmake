# cmake -DOBJDUMP=... -DDLL=... -DFORMAT=pei-i386|pei-x86-64 -DVERSION=x.y.z -P check_pe.cmake
#
# The shipped vramtap.dll: the expected machine type, KERNEL32.dll as its only
# import and just the four functions that binding dxgi.dll needs (so nothing
# that allocates), exactly the three exports with their ordinals, and a
# version resource with the project's version.
cmake_policy(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

set(failures "")
macro(expect what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        string(APPEND failures "\n  ${what}: expected [${expected}], found [${actual}]")
    endif()
endmacro()

string(REGEX MATCH "file format ([^\n]+)" _ "${dump}")
expect("file format" "${CMAKE_MATCH_1}" "${FORMAT}")

string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${dump}")
expect("imported modules" "${dlls}" "DLL Name: KERNEL32.dll")

# Import rows look like "\t5050\t  433  FreeLibrary".
string(REGEX MATCH "DLL Name: KERNEL32.dll\n[^\n]*\n(([ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z0-9_]+\n)+)" _ "${dump}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\n" functions "${CMAKE_MATCH_1}")
string(REPLACE "\n" "" functions "${functions}")
list(SORT functions)
expect("imported functions" "${functions}" "FreeLibrary;GetProcAddress;GetSystemDirectoryA;LoadLibraryA")

# The export address table lists every ordinal ("[   0] +base[   1] ..."); the
# name table pairs each name with its ordinal less the base ("[   0] FreeDXGI").
string(REGEX MATCH "Ordinal Base ([0-9]+)" _ "${dump}")
set(base ${CMAKE_MATCH_1})
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\]" ordinals "${dump}")
string(REGEX REPLACE "\\+base\\[ *([0-9]+)\\]" "\\1" ordinals "${ordinals}")
expect("export ordinals" "${ordinals}" "1;2;3")
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)+)" _ "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
set(names "")
foreach(row IN LISTS rows)
    string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${row}")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND names "${CMAKE_MATCH_2}@${ordinal}")
endforeach()
expect("exports" "${names}" "FreeDXGI@1;GetMemoryFromDXGI@2;SetupDXGI@3")

# The resource's strings are UTF-16: each key is followed by its value.
file(STRINGS ${DLL} strings ENCODING UTF-16LE)
macro(expect_resource key expected)
    list(FIND strings ${key} at)
    set(value "(missing)")
    if(at GREATER_EQUAL 0)
        math(EXPR at "${at} + 1")
        list(GET strings ${at} value)
    endif()
    expect("${key}" "${value}" "${expected}")
endmacro()
expect_resource(FileVersion "${VERSION}")
expect_resource(ProductName vramtap)

if(failures)
    message(FATAL_ERROR "${DLL}:${failures}")
endif()
file(SIZE ${DLL} size)
message(STATUS "${DLL}: ${FORMAT}, imports ${functions} from KERNEL32.dll, exports ${names}; ${size} bytes")
