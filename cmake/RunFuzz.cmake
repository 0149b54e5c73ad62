# One short, time-capped libFuzzer run for ctest:
#   cmake -DFUZZER=<exe> -DSEEDS=<committed corpus> -DWORK=<scratch folder>
#         -DSECONDS=<n> [-DARGS=<flags;...>] [-DSEED=<n>] -P RunFuzz.cmake
# The run starts from a fresh scratch folder that takes every new input, so
# the committed seeds are only read. A crash, leak, timeout or sanitizer
# report fails the test; the input that caused it is kept in WORK/artifacts.
# Each run takes a fresh random seed and prints it first ("seed=N"), where
# ctest's log keeps it even when the run passes; a red run is repeated with
#   QUINTALINE_FUZZ_SEED=N ctest --preset fuzz -R fuzz.<name>
foreach(var FUZZER SEEDS WORK SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzz.cmake: ${var} not set")
  endif()
endforeach()

if(NOT DEFINED SEED)
  set(SEED "$ENV{QUINTALINE_FUZZ_SEED}")
endif()
if(SEED STREQUAL "")
  # 0 would let libFuzzer pick a seed of its own: start from 1..9.
  string(RANDOM LENGTH 1 ALPHABET 123456789 first)
  string(RANDOM LENGTH 8 ALPHABET 0123456789 rest)
  set(SEED "${first}${rest}")
endif()
message("seed=${SEED}")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)

execute_process(
  COMMAND ${FUZZER} -seed=${SEED} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${ARGS}
          ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR
    "${FUZZER} failed (${result}) with seed=${SEED}; inputs kept in ${WORK}/artifacts")
endif()
