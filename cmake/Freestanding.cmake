# vramtap_freestanding(TARGET ENTRY)
# TARGET runs without a C runtime: it links KERNEL32 alone, starts at the
# function ENTRY, and uses neither exceptions nor RTTI, which need the C++
# runtime. A DLL's entry has DllMain's stdcall signature and a program's
# takes nothing, so on x86 their symbols are _ENTRY@12 and _ENTRY.
function(vramtap_freestanding target entry)
    get_target_property(type ${target} TYPE)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        if(type STREQUAL "SHARED_LIBRARY")
            set(entry _${entry}@12)
        else()
            set(entry _${entry})
        endif()
    endif()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
    target_link_options(${target} PRIVATE -nostdlib -Wl,--entry,${entry})
    if(type STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE -Wl,--subsystem,console)
    endif()
    target_link_libraries(${target} PRIVATE kernel32)
endfunction()
