# e2e tests: menus
# Trace fragments (the trace writes compact JSON; spaces are allowed anyway).
set(_ev "\"event\": ?")
set(_screen_menu_on "${_ev}\"screen\", ?\"name\": ?\"menu\", ?\"visible\": ?true")
set(_screen_menu_off "${_ev}\"screen\", ?\"name\": ?\"menu\", ?\"visible\": ?false")
set(_screen_ss_on "${_ev}\"screen\", ?\"name\": ?\"stageSelector\", ?\"visible\": ?true")
set(_screen_ss_off "${_ev}\"screen\", ?\"name\": ?\"stageSelector\", ?\"visible\": ?false")
set(_screen_play_on "${_ev}\"screen\", ?\"name\": ?\"play\", ?\"visible\": ?true")
set(_change_1 "${_ev}\"changescreen\", ?\"id\": ?\"play\", ?\"level\": ?1[,}]")
set(_fresh "${_ev}\"store\", ?\"levelClearedNum\": ?0, ?\"sfxIsOn\": ?true, ?\"bgmIsOn\": ?true")
set(_music_on "${_ev}\"sound\", ?\"id\": ?\"bgm\", ?\"action\": ?\"play\"")
# The menus have their own piece; the play music starts with a level.
set(_menu_music_on "${_ev}\"sound\", ?\"id\": ?\"menu\", ?\"action\": ?\"play\"")

# One headless run, or two against the same store, each trace checked.
function(mv_menus_test name)
  mv_trace_test(${name} WORK e2e-menus ${ARGN})
endfunction()

# Menu -> stage selector -> a page and back -> level 1.
mv_menus_test(e2e_menus_swipe_to_level_one
  ARGS --seed 1 --difficulty normal --frames 160 --script ${CMAKE_CURRENT_SOURCE_DIR}/menus_swipe.script
       --screenshot 15:@WORK@/menu.png --screenshot 60:@WORK@/selector.png --screenshot 150:@WORK@/play.png
  EXPECT ${_fresh} ${_menu_music_on} ${_screen_menu_on} ${_screen_ss_off} ${_screen_ss_on}
         "${_ev}\"stagePage\", ?\"page\": ?1, ?\"dragged\": ?true"
         "${_ev}\"stagePage\", ?\"page\": ?0, ?\"dragged\": ?true"
         ${_change_1} ${_screen_menu_off} ${_music_on} ${_screen_play_on} ${_screen_ss_off})

# Progress and switches written by one run are read by the next: the first
# run plays level 1 to its end with the bot, which flushes the store.
mv_menus_test(e2e_menus_store_carries_over
  ARGS --seed 1 --level 1 --autoplay --frames 9000
  EXPECT ${_fresh} "${_ev}\"flush\"[^\n]*\"levelClearedNum\": ?1"
  ARGS2 --seed 1 --frames 30
  EXPECT2 "${_ev}\"store\", ?\"levelClearedNum\": ?1, ?\"sfxIsOn\": ?true, ?\"bgmIsOn\": ?true")

# An unreadable store file: defaults, and the old file kept aside.
mv_menus_test(e2e_menus_unreadable_store
  SETUP garbage AFTER bad-kept
  ARGS --seed 1 --frames 30
  EXPECT ${_fresh} ${_menu_music_on} ${_screen_menu_on})
