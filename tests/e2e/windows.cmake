# The Windows build (scripts/windows) under Wine: headless runs, a real Wine
# window under Xvfb and the installer. Skipped where it has not been built.
set(MV_WINDOWS_BUILD ${CMAKE_SOURCE_DIR}/build-windows CACHE PATH "The Windows build folder that the Wine tests run")
foreach(case menu module level store unicode replay window zip installer)
  add_test(NAME e2e_windows_${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows.sh ${case} ${MV_WINDOWS_BUILD} ${CMAKE_BINARY_DIR}/bin
            ${CMAKE_BINARY_DIR}/e2e-out/windows)
  set_tests_properties(e2e_windows_${case} PROPERTIES LABELS "e2e;windows" TIMEOUT 900 SKIP_RETURN_CODE 77)
endforeach()
# The Wine window plays in real time: starved beside the browser tests it
# presented two frames in two minutes.
mv_real_time_test(e2e_windows_window)
