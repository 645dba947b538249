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

# Warnings of our own targets. JUCE's module sources that juce_add_plugin and
# the hosting target compile into them print theirs too, but only our own
# sources fail the build on a warning.
function(halvane_apply_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra
        # GCC 12 reports many false positives from inside JUCE's headers.
        -Wno-dangling-pointer
        # Deprecations inside the framework's headers are not ours to act on.
        -Wno-deprecated-declarations)

    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "^\\$<")
    set_property(SOURCE ${sources} APPEND PROPERTY COMPILE_OPTIONS -Werror)
endfunction()

# Test builds: optimise a little so the sanitized model runtime stays quick,
# keep JUCE's debug checks (DEBUG=1 comes with the Debug configuration).
# Added after CMAKE_<LANG>_FLAGS_DEBUG on the command line, so the cache keeps
# whatever the user set there.
add_compile_options("$<$<CONFIG:Debug>:-O1>")
