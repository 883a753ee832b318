# The manual page's option list says what `marble-vortex --help` says: every
# option line with its text, in the same order, and groff finds no fault.
#   SHELL  the program
#   PAGE   the built manual page
execute_process(COMMAND "${SHELL}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "--help exited with ${rc}")
endif()
# A line length that never breaks a line, so nothing is hyphenated.
execute_process(COMMAND groff -man -Tutf8 -ww -rLL=20000n -P-cbou "${PAGE}"
                OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff: status ${rc}\n${warnings}")
endif()

function(flatten text out)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REGEX REPLACE "^Usage:[^\n]*\n" "" options "${help}")
flatten("${options}" options)
flatten("${page}" page)
string(FIND "${page}" "OPTIONS ${options}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "The manual page's OPTIONS do not read as --help.\n--help:\n${options}\nmanual page:\n${page}")
endif()
string(REGEX MATCHALL "\n  --[a-z-]+" names "${help}")
list(LENGTH names count)
message(STATUS "${count} options match")
