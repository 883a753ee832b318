# The game in a real X11 window under Xvfb, driven by xdotool.
add_test(NAME e2e_real_window
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_xvfb.sh ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/e2e-out/real-window)
set_tests_properties(e2e_real_window PROPERTIES LABELS "e2e;window" SKIP_RETURN_CODE 77)
mv_real_time_test(e2e_real_window)
