# The balance command's report on a quick run.
add_test(NAME e2e_balance_command
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/balance_run.sh ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/e2e-out/balance)
set_tests_properties(e2e_balance_command PROPERTIES LABELS e2e TIMEOUT 300)
