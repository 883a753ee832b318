# Installs the build into a fresh prefix, moves the prefix somewhere else and
# runs the installed game from / with a bare environment: it must find its
# module and data from its own location and reach the main menu.
#   BUILD, SOURCE       the build and source folders (which must not be used)
#   OUT                 where the menu screenshot is kept
#   APP_ID, MODULE_NAME the desktop id and the module's file name
# The install goes outside the build folder, so that any path into it that the
# run uses shows in its output. Kept after a failure, for a look.
set(tmp /tmp)
if(DEFINED ENV{TMPDIR})
  set(tmp "$ENV{TMPDIR}")
endif()
string(RANDOM LENGTH 8 tag)
set(WORK "${tmp}/marble-vortex-installed-${tag}")
file(MAKE_DIRECTORY "${WORK}/home" "${OUT}")
set(failed "")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${WORK}/staged"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}${err}")
endif()
file(RENAME "${WORK}/staged" "${WORK}/moved")
set(p "${WORK}/moved")

foreach(f lib/marble-vortex/marble-vortex lib/marble-vortex/libmvplatform.so lib/marble-vortex/${MODULE_NAME}.so
          share/marble-vortex/assets/maps/level-1.xml share/marble-vortex/assets/fonts/Ovrelda.ttf
          share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml
          share/man/man6/marble-vortex.6 share/doc/marble-vortex/copyright)
  if(NOT EXISTS "${p}/${f}")
    string(APPEND failed "not installed: ${f}\n")
  endif()
endforeach()
if(NOT IS_SYMLINK "${p}/bin/marble-vortex")
  string(APPEND failed "bin/marble-vortex is not a link to the shell\n")
endif()
# Each icon is the size its folder says (PNG: width and height at byte 16).
foreach(size 64 128 256 512)
  set(icon "${p}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
  if(NOT EXISTS "${icon}")
    string(APPEND failed "no ${size}px icon\n")
    continue()
  endif()
  file(READ "${icon}" dims OFFSET 16 LIMIT 8 HEX)
  math(EXPR want "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" want "${want}")
  string(LENGTH "${want}" len)
  math(EXPR pad "8 - ${len}")
  string(REPEAT "0" ${pad} zeros)
  if(NOT dims STREQUAL "${zeros}${want}${zeros}${want}")
    string(APPEND failed "the ${size}px icon measures ${dims}\n")
  endif()
endforeach()

# Through the link, from /, with no library path or display.
set(shot "${WORK}/menu.png")
set(trace "${WORK}/trace.jsonl")
execute_process(
  COMMAND env -i "HOME=${WORK}/home" PATH=/usr/bin:/bin "${p}/bin/marble-vortex" --headless --fast --no-ads
          --frames 120 --screenshot "100:${shot}" --trace "${trace}" --log "${WORK}/log.txt"
  WORKING_DIRECTORY / RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
if(NOT rc EQUAL 0)
  string(APPEND failed "the installed game exited with ${rc}\n")
endif()
if(NOT EXISTS "${shot}")
  string(APPEND failed "no screenshot\n")
endif()
file(READ "${trace}" events)
file(READ "${WORK}/log.txt" log)
if(NOT events MATCHES "\"event\":\"moduleLoaded\",\"path\":\"${p}/lib/marble-vortex/${MODULE_NAME}.so\"")
  string(APPEND failed "the module did not load from beside the installed shell\n")
endif()
if(NOT events MATCHES "\"event\":\"screen\",\"name\":\"menu\",\"visible\":true")
  string(APPEND failed "the main menu was not shown\n")
endif()
foreach(bad "Assets: no " "No data folder" "Failed to load" "${BUILD}/" "${SOURCE}/")
  string(FIND "${log}${out}${err}" "${bad}" at)
  if(NOT at EQUAL -1)
    string(APPEND failed "the run says or uses: ${bad}\n")
  endif()
endforeach()
# Where the installed game found its store: the home given, not the build.
if(NOT EXISTS "${WORK}/home/.local/share/MarbleVortex/marble-vortex")
  string(APPEND failed "no store folder in the user's data folder\n")
endif()

# Without its data the installed game says where it looked, and still runs.
file(RENAME "${p}/share/marble-vortex" "${p}/share/marble-vortex.away")
execute_process(
  COMMAND env -i "HOME=${WORK}/home" PATH=/usr/bin:/bin "${p}/bin/marble-vortex" --headless --fast --no-ads
          --frames 30
  WORKING_DIRECTORY / RESULT_VARIABLE rc OUTPUT_VARIABLE bare ERROR_VARIABLE bareErr TIMEOUT 240)
string(FIND "${bare}${bareErr}" "No data folder: neither ${p}/lib/marble-vortex/data/ nor ${p}/share/marble-vortex/ exists" at)
if(NOT rc EQUAL 0 OR at EQUAL -1)
  string(APPEND failed "without its data the game exited with ${rc} and did not say where it looked\n")
endif()

if(failed)
  message(FATAL_ERROR "${failed}--- output:\n${out}${err}\n--- log:\n${log}\n--- kept: ${WORK}")
endif()
file(COPY_FILE "${shot}" "${OUT}/menu.png")
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the installed game reached the menu: ${OUT}/menu.png")
