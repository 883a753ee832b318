# e2e tests: desktop controls (keys, right button, wheel, pad, window size)
# through script lines, read back from the trace.
set(_cev "\"event\": ?")

# One headless run with these controls, its trace read back.
function(mv_controls_test name)
  mv_trace_test(${name} WORK e2e-controls ${ARGN})
endfunction()

set(_shot "${_cev}\"shot\"")
set(_swap "${_cev}\"swap\"")
set(_pause "${_cev}\"pause\"")
set(_resume "${_cev}\"resume\"")
set(_paused_window "${_cev}\"window\", ?\"mode\": ?\"paused\"")

# The play screen's keys and the right button, once the chain has rolled in
# (level 1, seed 1: by frame 300). Space and the right button swap, Escape and
# P pause and resume, Return and Up fire.
mv_controls_test(e2e_controls_play_keys
  ARGS --seed 1 --level 1 --frames 420 --script @WORK@/input.script
  SCRIPT "310 key Space" "320 key Escape" "330 key Escape" "340 key P" "350 key P"
         "360 key Return" "390 key Up" "405 rpress 500 300" "406 rrelease 500 300"
  EXPECT ${_swap} ${_pause} ${_paused_window} ${_resume} ${_pause} ${_resume} ${_shot} ${_shot} ${_swap}
  REJECT "${_cev}\"alertOpen\"")

# Held Left and Right turn the shooter by 3 degrees a frame, a tenth of that
# with Shift: from the stick's 0 degrees, Right held for 30 frames aims at 90
# degrees; Left held with Shift for 30 frames turns back 9 of them.
mv_controls_test(e2e_controls_turn_keys
  ARGS --seed 1 --level 1 --frames 460 --script @WORK@/input.script
  SCRIPT "310 padaxis leftx 1" "312 padaxis leftx 0" "320 key Right" "350 keyup Right" "360 key Return"
         "380 key Left Shift" "381 key Left" "411 keyup Left" "412 keyup Left Shift" "420 key Return"
  EXPECT "${_cev}\"shot\", ?\"colorID\": ?[0-9]+, ?\"angle\": ?90[,}]"
         "${_cev}\"shot\", ?\"colorID\": ?[0-9]+, ?\"angle\": ?81(\\.0*[0-9]*)?[,}]")

# The pad (SDL's virtual joystick): the stick aims, A fires, B swaps, Start
# pauses, Back is Escape (back to play), and on the window the d-pad moves the
# highlight (back, then the level list) and A presses it.
mv_controls_test(e2e_controls_pad
  ARGS --seed 1 --level 1 --frames 420 --script @WORK@/input.script
  SCRIPT "300 padaxis leftx -1" "310 pad a" "320 pad b" "330 pad start" "340 pad back"
         "350 pad x" "360 pad start" "370 pad dpright" "375 pad dpright" "380 pad a"
  EXPECT "${_cev}\"shot\", ?\"colorID\": ?[0-9]+, ?\"angle\": ?180[,}]" ${_swap} ${_pause} ${_resume} ${_swap}
         ${_pause} "${_cev}\"screen\", ?\"name\": ?\"menu\", ?\"visible\": ?true"
         "${_cev}\"screen\", ?\"name\": ?\"stageSelector\", ?\"visible\": ?true")

# Escape on each screen of the menus (the difficulty given, so the first play
# does not ask for it): the main menu's Return opens the stage
# selector (the play button), Escape there goes back to the menu; the arrows
# reach the best-score button, Escape closes its panel; Escape on the menu
# asks before quitting, and Return answers NO (highlighted at first).
mv_controls_test(e2e_controls_escape_menus
  ARGS --seed 1 --difficulty normal --frames 120 --script @WORK@/input.script
  SCRIPT "10 key Return" "20 key Escape" "30 key Down" "31 key Down" "32 key Return" "40 key Escape"
         "50 key Escape" "60 key Return" "70 key Return"
  EXPECT "${_cev}\"screen\", ?\"name\": ?\"stageSelector\", ?\"visible\": ?true"
         "${_cev}\"screen\", ?\"name\": ?\"stageSelector\", ?\"visible\": ?false"
         "${_cev}\"highScores\", ?\"visible\": ?true" "${_cev}\"highScores\", ?\"visible\": ?false"
         "${_cev}\"alertOpen\", ?\"title\": ?\"Exit Alert\", ?\"highlight\": ?1"
         "${_cev}\"alert\", ?\"title\": ?\"Exit Alert\", ?\"answer\": ?1"
         "${_cev}\"screen\", ?\"name\": ?\"stageSelector\", ?\"visible\": ?true")

# The device's back key still asks on the play screen; NO (Escape in the
# dialog) leaves the level running, unpaused: it goes on to fire.
mv_controls_test(e2e_controls_back_key_in_play
  ARGS --seed 1 --level 1 --frames 360 --script @WORK@/input.script
  SCRIPT "310 key back" "315 key Escape" "320 key Return"
  EXPECT "${_cev}\"alertOpen\"" "${_cev}\"alert\", ?\"title\": ?\"Exit Alert\", ?\"answer\": ?1" ${_shot}
  REJECT ${_pause})

# The stage selector: the wheel, Page Down/Up and Left/Right turn pages; the
# arrows bring in the highlight over the open thumbnails and Return starts
# the highlighted level.
mv_controls_test(e2e_controls_stage_selector
  ARGS --seed 1 --difficulty normal --frames 120 --script @WORK@/input.script
  SCRIPT "10 key Return" "20 wheel -1" "25 key PageDown" "30 wheel 1" "35 key Right" "40 key Left"
         "45 key PageUp" "50 key Down" "60 key Return"
  EXPECT "${_cev}\"stagePage\", ?\"page\": ?1," "${_cev}\"stagePage\", ?\"page\": ?2,"
         "${_cev}\"stagePage\", ?\"page\": ?1," "${_cev}\"stagePage\", ?\"page\": ?2,"
         "${_cev}\"stagePage\", ?\"page\": ?1," "${_cev}\"stagePage\", ?\"page\": ?0,"
         "${_cev}\"changescreen\", ?\"id\": ?\"play\", ?\"level\": ?1[,}]")

# Window sizes: the first from --screen, then resized and toggled by script
# lines; every change is reported with one scale for both axes.
mv_controls_test(e2e_controls_resize_and_fullscreen
  ARGS --seed 1 --screen 1280x720 --frames 60 --script @WORK@/input.script --screenshot 30:@WORK@/resized.png
  SCRIPT "20 resize 600 1000" "40 key F11" "50 key F11"
  EXPECT "${_cev}\"display\", ?\"width\": ?1280, ?\"height\": ?720, ?\"gameWidth\": ?1136, ?\"gameHeight\": ?640, ?\"scaleX\": ?1.125, ?\"scaleY\": ?1.125, ?\"offsetX\": ?1, ?\"offsetY\": ?0"
         "${_cev}\"display\", ?\"width\": ?600, ?\"height\": ?1000, ?\"gameWidth\": ?1136, ?\"gameHeight\": ?640, ?\"scaleX\": ?0.528169[0-9]*, ?\"scaleY\": ?0.528169[0-9]*, ?\"offsetX\": ?0, ?\"offsetY\": ?330"
         "${_cev}\"display\"[^\n]*\"fullscreen\": ?true" "${_cev}\"display\"[^\n]*\"fullscreen\": ?false")

# A default run (no --no-ads): the desktop has no advertisement network, so
# the pre-game card and the interstitials (asked for at 110 s and 220 s)
# never show; the failed initialisation is reported instead.
mv_controls_test(e2e_controls_no_ad_cards_by_default ADS default
  ARGS --seed 1 --level 1 --frames 15000
  EXPECT "${_cev}\"preGameAdDone\"" "${_cev}\"interstitial\", ?\"type\": ?\"initialisationFailed\""
         "${_cev}\"interstitial\", ?\"type\": ?\"initialisationFailed\""
  REJECT "${_cev}\"preGameAd\"," "${_cev}\"interstitial\", ?\"type\": ?\"interstitialShown\"" "${_cev}\"deactivate\"")

# A resize changes only the picture: the same seed and input play the same
# game at any window size.
add_test(NAME e2e_controls_resize_keeps_the_game
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/resize_same_game.sh $<TARGET_FILE:marble-vortex>
          ${CMAKE_BINARY_DIR}/e2e-controls/resize_same_game)
set_tests_properties(e2e_controls_resize_keeps_the_game PROPERTIES LABELS e2e TIMEOUT 300)

# --fullscreen starts in fullscreen; F11 leaves it.
mv_controls_test(e2e_controls_fullscreen_option
  ARGS --seed 1 --fullscreen --frames 30 --script @WORK@/input.script
  SCRIPT "10 key F11"
  EXPECT "${_cev}\"display\"[^\n]*\"fullscreen\": ?true" "${_cev}\"key\", ?\"key\": ?\"F11\""
         "${_cev}\"display\"[^\n]*\"fullscreen\": ?false")

# After a level, Escape on the game-over window goes to the level list.
mv_controls_test(e2e_controls_escape_after_a_lost_level
  ARGS --seed 1 --level 1 --frames 3300 --script @WORK@/input.script
  SCRIPT "3250 key Escape"
  EXPECT "${_cev}\"window\", ?\"mode\": ?\"gameOver\"" "${_cev}\"key\", ?\"key\": ?\"Escape\""
         "${_cev}\"screen\", ?\"name\": ?\"stageSelector\", ?\"visible\": ?true")
