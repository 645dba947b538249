# Run by ctest once the cases of halvane_tests are listed (halvane_tests_TESTS).
# Every case has a time limit of its own, short enough that one that hangs (a
# FIFO opened, a dialog never answered, a lock or a thread waited on) shows as
# one named failure instead of a stalled run: 120 s, where an ordinary case
# takes a few seconds under the sanitizers. The cases below do a lot of work by
# design (whole-chain audio with the shipped models, fuzzing, sweeps over every
# float); on a loaded machine they took up to 4 minutes, so they get 15.
set(halvane_long_running_tests
    "^BlockProcessingAlignment\\."
    "^ChainResponse\\."
    "/ChainUnderAutomation\\."
    "^ModelStepPath\\.EightWideEstimate"
    "^ModelLoaderFuzz\\."
    "^ReaderFuzz\\."
    "/ModelAccuracyTest\\."
)

foreach(test IN LISTS halvane_tests_TESTS)
    foreach(pattern IN LISTS halvane_long_running_tests)
        if(test MATCHES "${pattern}")
            set_tests_properties("${test}" PROPERTIES TIMEOUT 900)
        endif()
    endforeach()
endforeach()
