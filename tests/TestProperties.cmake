# Run by ctest once the cases of halvane_tests or halvane_host_tests are listed.
#
# Every case has a time limit of its own, so one that hangs shows as one named
# failure instead of a stalled run: 120 s, where an ordinary case takes a few
# seconds under the sanitizers. Cases that would hang rather than fail when
# their fault comes back (a lock never released, threads racing, a FIFO
# opened) get 60 s. Cases that do a lot of work by design (whole-chain audio
# with the shipped models, fuzzing, sweeps over every float) took up to
# 4 minutes on a loaded machine and get 15.
set(halvane_blocking_tests
    "StateLock\\."
    "^PresetFileConcurrency\\."
    "^EditorSettingsSwap\\."
)
set(halvane_long_running_tests
    "^BlockProcessingAlignment\\."
    "^ChainResponse\\."
    "/ChainUnderAutomation\\."
    "^ModelStepPath\\.EightWideEstimate"
    "^ModelLoaderFuzz\\."
    "^ReaderFuzz\\."
    "/ModelAccuracy\\."
    "^ModelAgainstCircuit\\."
    "/TwinToneAgainstCircuit\\."
)

set(halvane_sanitizer_environment
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

foreach(test IN LISTS halvane_tests_TESTS halvane_host_tests_TESTS)
    set(timeout 120)

    foreach(pattern IN LISTS halvane_blocking_tests)
        if(test MATCHES "${pattern}")
            set(timeout 60)
        endif()
    endforeach()

    foreach(pattern IN LISTS halvane_long_running_tests)
        if(test MATCHES "${pattern}")
            set(timeout 900)
        endif()
    endforeach()

    set_tests_properties("${test}" PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${halvane_sanitizer_environment}")
endforeach()

# Both folders' lists are in scope in the host folder too: set each case once.
unset(halvane_tests_TESTS)
unset(halvane_host_tests_TESTS)
