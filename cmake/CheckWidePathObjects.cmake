# Run as a test: the object files compiled for AVX2 and AVX-512 must define no
# symbol the linker could share with the rest of the program (an inline or
# template function compiled for the wider unit could otherwise replace the
# baseline copy everywhere, and fail on a processor without the unit), and
# must contain no fused multiply-add and no 14-bit reciprocal square root
# estimate, either of which would change the output bits.
#   cmake -DOBJECTS="a.o;b.o;..." -DNM=nm -DOBJDUMP=objdump -P CheckWidePathObjects.cmake

set(checked 0)

foreach(object IN LISTS OBJECTS)
    if(NOT object MATCHES "Avx(2|512)StepPath")
        continue()
    endif()

    math(EXPR checked "${checked} + 1")
    execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)

    if(failed)
        message(FATAL_ERROR "${NM} failed on ${object}")
    endif()

    string(REGEX MATCHALL "[^\n]* [WVu] [^\n]*" shared "${symbols}")
    list(FILTER shared EXCLUDE REGEX "DW\\.ref\\.__gxx_personality_v0")

    if(shared)
        message(FATAL_ERROR "${object} defines symbols shared with other files:\n${shared}")
    endif()

    execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object} OUTPUT_VARIABLE code RESULT_VARIABLE failed)

    if(failed)
        message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
    endif()

    string(REGEX MATCHALL "vf(n)?m(add|sub)[a-z0-9]*|vrsqrt(14|28)[a-z]*" forbidden "${code}")

    if(forbidden)
        list(REMOVE_DUPLICATES forbidden)
        message(FATAL_ERROR "${object} uses instructions that change the output bits: ${forbidden}")
    endif()

    message(STATUS "${object}: no shared symbols, no fused multiply-add, no 14-bit estimate")
endforeach()

if(NOT checked EQUAL 2)
    message(FATAL_ERROR "expected the AVX2 and AVX-512 objects, found ${checked} among: ${OBJECTS}")
endif()
