# Difficulties: normal's chain frames of every level, relaxed and hard on
# either side of them, and a hard replay played back on hard.
foreach(case chain replay)
  add_test(NAME e2e_difficulty_${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/difficulty.sh ${case} ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/e2e-out/difficulty)
  set_tests_properties(e2e_difficulty_${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
