# Runs marble-vortex once from a fresh store and checks its trace. Called
# with -P and these variables:
#   EXE      the program
#   WORK     a scratch folder (emptied first); the store lives in WORK/store
#   ARGS     arguments (a ,-list); @WORK@ stands for WORK
#   SCRIPT   optional input script lines (a |-list), written to WORK/input.script
#   EXPECT   regexes that the trace must contain in this order (a |-list)
#   REJECT   regexes that must not occur (a |-list)
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/store")
if(DEFINED SCRIPT AND NOT SCRIPT STREQUAL "")
  string(REPLACE "|" "\n" lines "${SCRIPT}")
  file(WRITE "${WORK}/input.script" "${lines}\n")
endif()

set(trace "${WORK}/trace.jsonl")
string(REPLACE "@WORK@" "${WORK}" args "${ARGS}")
string(REPLACE "," ";" args "${args}")
execute_process(
  COMMAND "${EXE}" --headless --fast --no-ads --store "${WORK}/store" --trace "${trace}" --log "${WORK}/log.txt" ${args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 280)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exited with ${rc}\n${out}\n${err}")
endif()
if(NOT EXISTS "${trace}")
  message(FATAL_ERROR "no trace written")
endif()
file(READ "${trace}" text)

string(REPLACE "|" ";" expects "${EXPECT}")
set(rest "${text}")
foreach(re IN LISTS expects)
  string(REGEX MATCH "${re}" hit "${rest}")
  if(hit STREQUAL "")
    message(FATAL_ERROR "no trace line matching\n  ${re}\n(in order) in\n${text}")
  endif()
  string(FIND "${rest}" "${hit}" at)
  string(LENGTH "${hit}" len)
  math(EXPR from "${at} + ${len}")
  string(SUBSTRING "${rest}" ${from} -1 rest)
endforeach()

string(REPLACE "|" ";" rejects "${REJECT}")
foreach(re IN LISTS rejects)
  string(REGEX MATCH "${re}" hit "${text}")
  if(NOT hit STREQUAL "")
    message(FATAL_ERROR "unexpected trace line matching\n  ${re}\nin\n${text}")
  endif()
endforeach()
