# One bot run of marble-vortex from a fresh store (cmake -P with EXE, WORK,
# SEED): level 1 must be won, and the bot must then move on to level 2.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/store")
set(trace "${WORK}/trace.jsonl")
execute_process(
  COMMAND "${EXE}" --headless --fast --no-ads --store "${WORK}/store" --trace "${trace}"
          --seed ${SEED} --level 1 --autoplay --frames 9000
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 280)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "seed ${SEED}: exited with ${rc}\n${err}")
endif()
file(READ "${trace}" text)
if(text MATCHES "\"event\": ?\"lost\"")
  message(FATAL_ERROR "seed ${SEED}: the bot lost level 1")
endif()
string(REGEX MATCH "\"event\": ?\"won\", ?\"level\": ?1,.*\"event\": ?\"level\", ?\"level\": ?2," hit "${text}")
if(hit STREQUAL "")
  message(FATAL_ERROR "seed ${SEED}: no win of level 1 followed by level 2 in\n${text}")
endif()
