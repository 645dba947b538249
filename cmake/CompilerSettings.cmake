# Compiler settings shared by every target of the project.

# The model runtime's results are specified bit for bit: no compiler may fuse
# a multiply and an add, on any CPU or -march.
add_compile_options(-ffp-contract=off)

if(HALVANE_SANITIZE)
    # GCC leaves float-to-integer overflow out of "undefined": a NaN cast to int
    # is as undefined as any other case there, so it is asked for by name.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Warnings for our own code only (JUCE's sources get the framework's defaults).
function(halvane_apply_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra
        # GCC 12 reports many false positives from inside JUCE's headers.
        -Wno-dangling-pointer
        # JUCE's headers shadow and convert freely; keep our warnings readable.
        -Wno-deprecated-declarations)
endfunction()

# Test builds: optimise a little so the sanitized model runtime stays quick,
# keep JUCE's debug checks (DEBUG=1 comes with the Debug configuration).
# Added after CMAKE_<LANG>_FLAGS_DEBUG on the command line, so the cache keeps
# whatever the user set there.
add_compile_options("$<$<CONFIG:Debug>:-O1>")
