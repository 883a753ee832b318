# e2e tests: play
set(_pev "\"event\": ?")

# One headless run, its trace checked.
function(mv_play_test name)
  mv_trace_test(${name} WORK e2e-play ${ARGN})
endfunction()

# The bot plays level 1 from a fresh store to the stage-complete window; the
# completion stores the progress and the best score in one flush.
mv_play_test(e2e_play_autoplay_wins_level_one
  ARGS --seed 1 --level 1 --autoplay --frames 6000
  EXPECT "${_pev}\"level\", ?\"level\": ?1,"
         "${_pev}\"starsEnded\""
         "${_pev}\"rollInEnded\""
         "${_pev}\"shot\""
         "${_pev}\"inserted\""
         "${_pev}\"callout\", ?\"text\": ?\"CHAIN"
         "${_pev}\"callout\", ?\"text\": ?\"COMBO"
         "${_pev}\"clearBombs\""
         "${_pev}\"unlock\", ?\"level\": ?2"
         "${_pev}\"best\", ?\"level\": ?1"
         "${_pev}\"won\", ?\"level\": ?1,"
         "${_pev}\"window\", ?\"mode\": ?\"stageComplete\""
         "${_pev}\"flush\"[^\n]*\"levelClearedNum\": ?1,[^\n]*\"soScore\": ?.-1, ?[1-9]"
  REJECT "${_pev}\"lost\"" "${_pev}\"unlock\"[^\n]*\n[^\n]*\"flush\"")

# A pause through the pause button freezes the level during its star roll:
# the roll never ends.
mv_play_test(e2e_play_pause_button_freezes
  ARGS --seed 1 --level 1 --frames 600 --script @WORK@/input.script
  SCRIPT "60 press 1120 16" "61 release 1120 16"
  EXPECT "${_pev}\"level\"" "${_pev}\"pause\"" "${_pev}\"window\", ?\"mode\": ?\"paused\""
  REJECT "${_pev}\"starsEnded\"")

# So does the application losing focus, also after it comes back, until the
# player resumes.
mv_play_test(e2e_play_deactivate_freezes
  ARGS --seed 1 --level 1 --frames 600 --script @WORK@/input.script
  SCRIPT "60 deactivate" "200 activate"
  EXPECT "${_pev}\"level\"" "${_pev}\"pause\"" "${_pev}\"window\", ?\"mode\": ?\"paused\""
  REJECT "${_pev}\"starsEnded\"")

# The small screen plays the same level at half size: the bot still wins
# (its shots fly across the whole half-size field).
mv_play_test(e2e_play_small_screen_autoplay_wins
  ARGS --seed 1 --screen 480x320 --level 1 --autoplay --frames 6000
  EXPECT "${_pev}\"hud\"" "${_pev}\"level\", ?\"level\": ?1," "${_pev}\"won\", ?\"level\": ?1,"
  REJECT "${_pev}\"lost\"")
