# The environment every test program runs in, included by tests/CMakeLists.txt
# before it makes the test programs.
#
# In the sanitizer build: LeakSanitizer with the suppressions of lsan.supp,
# and UndefinedBehaviorSanitizer stopping at its first finding.
#
# The variables reach the programs through a launcher, "cmake -E env ...", set
# as each program's CROSSCOMPILING_EMULATOR: test discovery runs both the
# listing and every test through it. (A test's ENVIRONMENT property would keep
# only its first variable here: discovery hands properties on as a flat list of
# names and values.) Processes the tests start, such as the tools, inherit it.
if(OSTREL_SANITIZE)
  set(OSTREL_SANITIZER_VARIABLES
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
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
