# Runs marble-vortex once or twice against one store folder and checks the
# trace of each run. Called with -P and these variables:
#   EXE        the program
#   WORK       a scratch folder (emptied first); the store lives in WORK/store
#   SETUP      "" or "garbage": an unreadable store file before the first run
#   SCRIPT     optional input script lines (a |-list), written to WORK/input.script
#   ARGS1      arguments of run 1 (a ,-list); ARGS2 likewise for an optional run 2
#   EXPECT1    regexes that the trace of run 1 must contain in this order (a |-list)
#   EXPECT2    the same for run 2
#   REJECT1 / REJECT2  regexes that must not occur
#   AFTER      "bad-kept": a file named *.bad* must be in the store folder at the end
#   ADS        "default": run without --no-ads (the desktop's own advertisement service)
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/store")
set(store_file "${WORK}/store/tovari_783djkz9cjkkhfjnczxjddsx7sx.store")
if(SETUP STREQUAL "garbage")
  file(WRITE "${store_file}" "}}} this is not a store {{{ levelClearedNum=\"seven\"\n")
endif()

if(DEFINED SCRIPT AND NOT SCRIPT STREQUAL "")
  string(REPLACE "|" "\n" lines "${SCRIPT}")
  file(WRITE "${WORK}/input.script" "${lines}\n")
endif()

set(noads --no-ads)
if(ADS STREQUAL "default")
  set(noads "")
endif()

function(check_run n)
  set(trace "${WORK}/trace${n}.jsonl")
  string(REPLACE "@WORK@" "${WORK}" args "${ARGS${n}}")
  string(REPLACE "," ";" args "${args}")
  execute_process(
    COMMAND "${EXE}" --headless --fast ${noads} --store "${WORK}/store" --trace "${trace}" --log "${WORK}/log${n}.txt" ${args}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "run ${n} exited with ${rc}\n${out}\n${err}")
  endif()
  if(NOT EXISTS "${trace}")
    message(FATAL_ERROR "run ${n} wrote no trace")
  endif()
  file(READ "${trace}" text)
  string(REPLACE "|" ";" expects "${EXPECT${n}}")
  set(rest "${text}")
  foreach(re IN LISTS expects)
    string(REGEX MATCH "${re}" hit "${rest}")
    if(hit STREQUAL "")
      message(FATAL_ERROR "run ${n}: no trace line matching\n  ${re}\n(in order) in\n${text}")
    endif()
    string(FIND "${rest}" "${hit}" at)
    string(LENGTH "${hit}" len)
    math(EXPR from "${at} + ${len}")
    string(SUBSTRING "${rest}" ${from} -1 rest)
  endforeach()
  string(REPLACE "|" ";" rejects "${REJECT${n}}")
  foreach(re IN LISTS rejects)
    string(REGEX MATCH "${re}" hit "${text}")
    if(NOT hit STREQUAL "")
      message(FATAL_ERROR "run ${n}: unexpected trace line matching\n  ${re}\nin\n${text}")
    endif()
  endforeach()
endfunction()

check_run(1)
if(DEFINED ARGS2 AND NOT ARGS2 STREQUAL "")
  check_run(2)
endif()

if(AFTER STREQUAL "bad-kept")
  file(GLOB kept "${WORK}/store/*.bad*")
  if(NOT kept)
    file(GLOB all "${WORK}/store/*")
    message(FATAL_ERROR "the unreadable store file was not kept aside: ${all}")
  endif()
endif()
