# Runs the undefined-behaviour probe of the fuzz build from a seed that hits
# its fault and checks that the run failed and kept the input as a crash.
# -DPROBE=binary -DWORK=directory
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/crashes)
file(WRITE ${WORK}/seeds/overflow "KVOR")
execute_process(COMMAND ${PROBE} -runs=100 -artifact_prefix=${WORK}/crashes/ ${WORK}/seeds
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the probe ran on past undefined behaviour:\n${err}")
endif()
if(NOT err MATCHES "runtime error: signed integer overflow")
  message(FATAL_ERROR "the probe failed for another reason (${status}):\n${err}")
endif()
file(GLOB crashes ${WORK}/crashes/crash-*)
if(NOT crashes)
  message(FATAL_ERROR "no crash input kept:\n${err}")
endif()
file(READ ${WORK}/seeds/overflow wanted HEX)
list(GET crashes 0 crash)
file(READ ${crash} kept HEX)
if(NOT kept STREQUAL wanted)
  message(FATAL_ERROR "the kept input ${kept} is not the seed ${wanted}")
endif()
