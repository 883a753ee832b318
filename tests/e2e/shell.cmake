# e2e tests: shell
# The shell runs from a fresh folder holding only the program, the platform
# library and, where a test wants one, a stand-in module.
add_library(mv_shell_test_module MODULE ${CMAKE_CURRENT_LIST_DIR}/shell_test_module.cpp)
target_link_libraries(mv_shell_test_module PRIVATE mvplatform)
set_target_properties(mv_shell_test_module PROPERTIES
  PREFIX "" OUTPUT_NAME "shell_test_module"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-shell)
mv_warnings(mv_shell_test_module)

# mv_shell_test(NAME [MODULE] KEY VALUE...): see shell_run.cmake for the keys.
function(mv_shell_test name)
  cmake_parse_arguments(T "MODULE;MODULE_DAMAGE;NO_DIGEST" "ARGS;ENV;SCRIPT;EXPECT_RC;EXPECT;REJECT;EXPECT_FILES;LOG_EXPECT;MODULE_CUT;MODULE_TEXT" "" ${ARGN})
  set(defs -DSHELL=$<TARGET_FILE:marble-vortex> -DPLATFORM=$<TARGET_FILE:mvplatform>
           -DWORK=${CMAKE_BINARY_DIR}/e2e-shell/${name} -DMODULE_NAME=${MV_MODULE_NAME})
  if(T_MODULE)
    list(APPEND defs -DMODULE=$<TARGET_FILE:mv_shell_test_module>)
  endif()
  foreach(flag MODULE_DAMAGE NO_DIGEST)
    if(T_${flag})
      list(APPEND defs -D${flag}=ON)
    endif()
  endforeach()
  foreach(key ARGS ENV SCRIPT EXPECT_RC EXPECT REJECT EXPECT_FILES LOG_EXPECT MODULE_CUT MODULE_TEXT)
    if(DEFINED T_${key})
      list(APPEND defs "-D${key}=${T_${key}}")
    endif()
  endforeach()
  add_test(NAME e2e_shell_${name} COMMAND ${CMAKE_COMMAND} ${defs} -P ${CMAKE_CURRENT_LIST_DIR}/shell_run.cmake)
  set_tests_properties(e2e_shell_${name} PROPERTIES LABELS e2e TIMEOUT 300)
endfunction()

set(headless "--headless|--fast|--no-ads")

mv_shell_test(help ARGS "--help" EXPECT_RC 0 EXPECT "Usage: marble-vortex|--screen WxH|--screenshot")
mv_shell_test(version ARGS "--version" EXPECT_RC 0 EXPECT "marble-vortex 1.0.0")
# Bad command lines: status 2 and a message naming the culprit.
mv_shell_test(unknown_option ARGS "--bogus" EXPECT_RC 2 EXPECT "unknown option --bogus")
mv_shell_test(missing_value ARGS "--headless|--frames" EXPECT_RC 2 EXPECT "--frames needs a value")
mv_shell_test(bad_value ARGS "--screen|wide" EXPECT_RC 2 EXPECT "'wide' for --screen")
mv_shell_test(bad_script_line ARGS "${headless}|--script|%WORK%/script.txt" SCRIPT "1 press 5 5|2 jump 3 4"
              EXPECT_RC 2 EXPECT "script.txt:2")

# A module that cannot load: one log line naming the file and the reason, and
# the run ends at once with a failure (status 1) instead of an empty window.
mv_shell_test(missing_module ARGS "${headless}|--frames|30|--log|%WORK%/log.txt" EXPECT_RC 1
              EXPECT "Failed to load the game module %WORK%/${MV_MODULE_NAME}.so: " REJECT "Exit after frame"
              LOG_EXPECT "Failed to load the game module %WORK%/${MV_MODULE_NAME}.so: ")

# Damaged module files (a truncated module used to die of SIGBUS in the loader).
set(_damaged_log "Failed to load the game module %WORK%/${MV_MODULE_NAME}.so: ")
mv_shell_test(module_truncated MODULE MODULE_CUT 6000 ARGS "${headless}|--frames|30|--log|%WORK%/log.txt"
              EXPECT_RC 1 EXPECT "${_damaged_log}it is truncated"
              REJECT "Test module started|Exit after frame" LOG_EXPECT "${_damaged_log}it is truncated")
mv_shell_test(module_header_only MODULE MODULE_CUT 40 ARGS "${headless}|--frames|30"
              EXPECT_RC 1 EXPECT "${_damaged_log}it is truncated")
mv_shell_test(module_not_elf MODULE_TEXT "this is not a module" ARGS "${headless}|--frames|30"
              EXPECT_RC 1 EXPECT "${_damaged_log}it is not an ELF file")
# Bytes changed behind intact headers (they used to crash the loader with no
# line at all): the digest beside the module tells, before anything is mapped.
mv_shell_test(module_damaged MODULE MODULE_DAMAGE ARGS "${headless}|--frames|30|--log|%WORK%/log.txt"
              EXPECT_RC 1 EXPECT "${_damaged_log}it does not match its digest"
              REJECT "Test module started|Exit after frame" LOG_EXPECT "${_damaged_log}it does not match its digest")
mv_shell_test(module_without_digest MODULE NO_DIGEST ARGS "${headless}|--frames|30"
              EXPECT_RC 1 EXPECT "${_damaged_log}it has no digest beside it" REJECT "Test module started")

mv_shell_test(module_loads MODULE ARGS "${headless}|--frames|90|--screenshot|10:%WORK%/shot.png"
              EXPECT_RC 0 EXPECT "Test module started|scale at frame 30: showAll|scale at frame 70: showAll"
              REJECT "Failed to load" EXPECT_FILES "%WORK%/shot.png")
mv_shell_test(module_click MODULE ARGS "${headless}|--frames|10|--script|%WORK%/script.txt"
              SCRIPT "3 press 50 50|4 release 50 50|5 press 500 500|6 release 50 50" EXPECT_RC 0
              EXPECT "test module click|Exit after frame 10")

# The back key: the dialog, and what each answer does; the game never hears the key.
mv_shell_test(back_key_no MODULE ARGS "${headless}|--frames|20|--script|%WORK%/script.txt" SCRIPT "5 key back|7 key Return"
              EXPECT_RC 0 EXPECT "Exit Alert|Answer NO!|Exit after frame 20" REJECT "heard the back key")
# In the dialog: NO is highlighted at first, Left moves to YES, Return chooses it.
mv_shell_test(back_key_keyboard_yes MODULE ARGS "${headless}|--frames|20|--script|%WORK%/script.txt"
              SCRIPT "5 key back|6 key Left|7 key Return" EXPECT_RC 0 EXPECT "Exit Alert|Exit after frame 7")
# A click on YES (its centre at 473, 392 of the 1136x640 frame) quits; a click beside the buttons does nothing.
mv_shell_test(back_key_click_yes MODULE ARGS "${headless}|--frames|20|--script|%WORK%/script.txt"
              SCRIPT "5 key back|6 press 300 300|7 release 300 300|8 press 473 392|9 release 473 392" EXPECT_RC 0
              EXPECT "Exit Alert|Exit after frame 9" REJECT "test module click")
mv_shell_test(back_key_escape_is_no MODULE ARGS "${headless}|--frames|20|--script|%WORK%/script.txt"
              SCRIPT "5 key back|6 key Left|7 key Escape" EXPECT_RC 0 EXPECT "Exit Alert|Answer NO!|Exit after frame 20")
mv_shell_test(back_key_yes MODULE ENV "MV_TEST_ALERT_ANSWER=0" ARGS "${headless}|--frames|20|--script|%WORK%/script.txt"
              SCRIPT "5 key back" EXPECT_RC 0 EXPECT "Exit Alert|Exit after frame 5")
mv_shell_test(back_key_closed MODULE ENV "MV_TEST_ALERT_ANSWER=-1"
              ARGS "${headless}|--frames|20|--script|%WORK%/script.txt" SCRIPT "5 key back" EXPECT_RC 0
              EXPECT "Ignore|Exit after frame 20" REJECT "Answer NO!")

mv_shell_test(background MODULE ARGS "${headless}|--frames|12|--script|%WORK%/script.txt"
              SCRIPT "3 deactivate|4 deactivate|8 activate" EXPECT_RC 0 EXPECT "outside|inside|Exit after frame 12")

# The stand-in interstitial: first asked for at 110 s (frame 6600), shown, closed by a tap.
mv_shell_test(interstitial MODULE ARGS "--headless|--fast|--ads|stand-in|--frames|6700|--script|%WORK%/script.txt"
              SCRIPT "6650 press 300 300|6651 release 300 300" EXPECT_RC 0
              EXPECT "Ready|initialised mv-|outside|inside|Exit after frame 6700" REJECT "cachingFailed")
# The desktop's own service: initialisation fails, logged, and nothing is shown.
mv_shell_test(interstitial_desktop MODULE ARGS "--headless|--fast|--frames|6610"
              EXPECT_RC 0 EXPECT "Ready|initialisationFailed no advertisement network|cachingFailed not initialised"
              REJECT "outside|interstitialShown")
mv_shell_test(interstitial_no_ads MODULE ARGS "${headless}|--frames|6610" EXPECT_RC 0
              EXPECT "Ready|cachingFailed advertisements are off" REJECT "outside")
mv_shell_test(interstitial_background MODULE ARGS "--headless|--fast|--ads|stand-in|--frames|6700|--script|%WORK%/script.txt"
              SCRIPT "6500 deactivate|6690 activate" EXPECT_RC 0 EXPECT "outside|inside" REJECT "Ready")

# In a real window (Xvfb), a module that cannot load is shown in a message
# window of the system's own, not left as a black window.
add_test(NAME e2e_shell_module_message_window
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/module_window_xvfb.sh $<TARGET_FILE:marble-vortex> $<TARGET_FILE:mvplatform>
          ${MV_MODULE_NAME} ${CMAKE_BINARY_DIR}/e2e-out/module-message-window)
set_tests_properties(e2e_shell_module_message_window PROPERTIES LABELS "e2e;window" SKIP_RETURN_CODE 77)
mv_real_time_test(e2e_shell_module_message_window)
