# Damaged or missing files in a copy of the asset folder, and a damaged store.
add_test(NAME e2e_bad_data
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bad_data.sh ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/e2e-out/bad-data)
set_tests_properties(e2e_bad_data PROPERTIES LABELS e2e TIMEOUT 300)

# No data folder: the game plays without saving and writes nothing where it started.
add_test(NAME e2e_no_data_folder
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/no_data_folder.sh ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/e2e-out/no-data-folder)
set_tests_properties(e2e_no_data_folder PROPERTIES LABELS e2e TIMEOUT 300)

# FIFOs, links to /dev/zero, sparse giants and folders in the place of every
# kind of file the game reads: refused at once, with bounded memory.
add_test(NAME e2e_bad_files
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bad_files.sh ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/e2e-out/bad-files)
set_tests_properties(e2e_bad_files PROPERTIES LABELS e2e TIMEOUT 300)
