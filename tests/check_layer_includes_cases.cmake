# The include check of the build on planted sources: each case puts one
# source with one include into a small tree of layers and runs the check;
# an include that runs upwards must fail it however it is spelled, one that
# stays in its layer or goes down must pass.
#
#   cmake -DCHECK=<check_layer_includes.cmake> -DWORK=<dir> -P check_layer_includes_cases.cmake

# source | include line | pass or fail
set(CASES
  "platform/a.cpp|#include \"platform/base.h\"|pass"
  "runtime/a.cpp|#include \"platform/base.h\"|pass"
  "runtime/a.cpp|#include \"../platform/base.h\"|pass"
  "parts/a.cpp|#include \"symbols/base.h\"|pass"
  "platform/a.cpp|#include <vector>|pass"
  "platform/a.cpp|#include \"runtime/base.h\"|fail"
  "platform/a.cpp|#include \"../runtime/base.h\"|fail"
  "platform/a.cpp|#include \"./../runtime/base.h\"|fail"
  "platform/a.cpp|#include \"platform/../runtime/base.h\"|fail"
  "platform/a.cpp|#include <platform/../runtime/base.h>|fail"
  "platform/a.cpp|  #  include   \"../runtime/base.h\"|fail"
  "platform/a.cpp|#include \"@TREE@/src/runtime/base.h\"|fail"
  "platform/posix/a.cpp|#include \"../../runtime/base.h\"|fail"
  "library/a.h|#include \"../parts/base.h\"|fail"
  "symbols/a.cpp|#include \"parts/base.h\"|fail"
  "symbols/a.cpp|#include \"../parts/base.h\"|fail"
  "parts/a.cpp|#include \"../module/base.h\"|fail"
  "runtime/a.cpp|#include \"../../outside.h\"|fail")

set(index 0)
set(failures "")
foreach(case ${CASES})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 source)
  list(GET fields 1 line)
  list(GET fields 2 expected)
  math(EXPR index "${index} + 1")
  set(tree "${WORK}/case${index}")
  file(REMOVE_RECURSE "${tree}")
  foreach(layer platform runtime library symbols parts module)
    file(WRITE "${tree}/src/${layer}/base.h" "#pragma once\n")
  endforeach()
  file(WRITE "${tree}/outside.h" "#pragma once\n")
  string(REPLACE "@TREE@" "${tree}" line "${line}")
  file(WRITE "${tree}/src/${source}" "${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "pass" AND NOT rc EQUAL 0)
    string(APPEND failures "  ${source}: [${line}] fails the check:\n${err}\n")
  elseif(expected STREQUAL "fail")
    if(rc EQUAL 0)
      string(APPEND failures "  ${source}: [${line}] passes the check\n")
    elseif(NOT err MATCHES "src/${source}: #include")
      string(APPEND failures "  ${source}: [${line}] fails without naming the source:\n${err}\n")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "The include check got these wrong:\n${failures}")
endif()
