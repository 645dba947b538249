# Run after JUCE's binary-data generator: its getNamedResourceOriginalFilename
# hands the name straight to strcmp, so a null name would crash. A null name
# must simply find nothing.
file(READ "${GENERATED_SOURCE}" source)
set(unguarded "if (strcmp (namedResourceList[i], resourceNameUTF8) == 0)")
set(guarded "if (resourceNameUTF8 != nullptr && strcmp (namedResourceList[i], resourceNameUTF8) == 0)")
string(FIND "${source}" "${guarded}" already_guarded)
if(already_guarded EQUAL -1)
    string(FIND "${source}" "${unguarded}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "getNamedResourceOriginalFilename not found in ${GENERATED_SOURCE}: the generator's output changed")
    endif()
    string(REPLACE "${unguarded}" "${guarded}" source "${source}")
    file(WRITE "${GENERATED_SOURCE}" "${source}")
endif()
