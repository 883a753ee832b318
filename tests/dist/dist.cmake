# Tests of the install layout and the files a desktop reads: the installed
# game runs, the manual page lists what --help says, and the desktop entry and
# metainfo pass their validators. The Debian package itself is checked by
# scripts/package-check (lintian).
set(mv_dist_tests ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME e2e_installed_run
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
          -DOUT=${CMAKE_BINARY_DIR}/e2e-out/installed -DAPP_ID=${MV_APP_ID} -DMODULE_NAME=${MV_MODULE_NAME}
          -P ${mv_dist_tests}/installed_run.cmake)
set_tests_properties(e2e_installed_run PROPERTIES LABELS e2e TIMEOUT 300)

add_test(NAME dist_man_page_matches_help
  COMMAND ${CMAKE_COMMAND} -DSHELL=$<TARGET_FILE:marble-vortex> -DPAGE=${MV_DIST_OUT}/marble-vortex.6
          -P ${mv_dist_tests}/man_page.cmake)
set_tests_properties(dist_man_page_matches_help PROPERTIES LABELS unit)

# The validators come from scripts/deps; without them these tests are skipped.
add_test(NAME dist_desktop_entry_valid
  COMMAND ${mv_dist_tests}/validate.sh desktop-file-validate ${MV_DIST_OUT}/${MV_APP_ID}.desktop)
add_test(NAME dist_metainfo_valid
  COMMAND ${mv_dist_tests}/validate.sh appstreamcli validate --no-net --strict --explain
          ${MV_DIST_OUT}/${MV_APP_ID}.metainfo.xml)
set_tests_properties(dist_desktop_entry_valid dist_metainfo_valid PROPERTIES LABELS unit SKIP_RETURN_CODE 77)
