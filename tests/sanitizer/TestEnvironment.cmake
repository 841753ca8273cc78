# The environment every test program runs in, included by tests/CMakeLists.txt
# before it makes the test programs.
#
# In the sanitizer build: LeakSanitizer with the suppressions of lsan.supp,
# UndefinedBehaviorSanitizer stopping at its first finding, and
# keep_csound_libraries.so preloaded so that Csound's opcode libraries stay
# mapped (see that file for why). The preloaded library is not instrumented and
# comes before the sanitizer runtime in the load order, which is fine for a
# library that only forwards dlclose(); hence verify_asan_link_order=0.
#
# The variables reach the programs through a launcher, "cmake -E env ...", set
# as each program's CROSSCOMPILING_EMULATOR: test discovery runs both the
# listing and every test through it. (A test's ENVIRONMENT property would keep
# only its first variable here: discovery hands properties on as a flat list of
# names and values.) Processes the tests start, such as the tools, inherit it.
if(OSTREL_SANITIZE)
  set(OSTREL_SANITIZER_DIR ${CMAKE_BINARY_DIR}/tests/sanitizer)
  add_library(keep_csound_libraries MODULE ${CMAKE_CURRENT_LIST_DIR}/keep_csound_libraries.c)
  set_target_properties(keep_csound_libraries PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${OSTREL_SANITIZER_DIR})
  target_compile_options(keep_csound_libraries PRIVATE -fno-sanitize=all)
  target_link_options(keep_csound_libraries PRIVATE -fno-sanitize=all)
  target_link_libraries(keep_csound_libraries PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(ostrel_test_support keep_csound_libraries)

  set(OSTREL_SANITIZER_VARIABLES
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:verify_asan_link_order=0:detect_stack_use_after_return=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LD_PRELOAD=${OSTREL_SANITIZER_DIR}/keep_csound_libraries.so")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${OSTREL_SANITIZER_VARIABLES})
endif()

# In the ThreadSanitizer build: the first race, or any other report, ends the
# program; tsan.supp names the host's own shared floats, which it reads and
# writes from its threads without a lock on purpose (see that file).
if(OSTREL_TSAN)
  set(OSTREL_SANITIZER_VARIABLES
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${OSTREL_SANITIZER_VARIABLES})
endif()
