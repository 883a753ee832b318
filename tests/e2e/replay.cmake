# Replays: recorded and played again headless, refused files, and watching
# from the best-scores panel, and in a real window.
foreach(case same-run refused panel window)
  add_test(NAME e2e_replay_${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/replay.sh ${case} ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/e2e-out/replay)
  set_tests_properties(e2e_replay_${case} PROPERTIES LABELS e2e TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
set_property(TEST e2e_replay_window APPEND PROPERTY LABELS window)
mv_real_time_test(e2e_replay_window)
