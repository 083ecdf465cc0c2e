# wine/emulator.sh says on stderr, in a line of its own, when it starts a
# program again because Wine did not start it at all (which happens under
# load). That line is the emulator's, not the program's: a check of what the
# program wrote to stderr drops it first.
function(drop_emulator_notices var)
    string(REGEX REPLACE "emulator\\.sh: Wine did not start [^\n]*; starting it again\n" "" text "${${var}}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()
