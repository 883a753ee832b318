# Run by CPack on the staged package tree before it is packed: what a Debian
# package wants beyond a plain install.
set(mv_root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# Manual pages are compressed, without a time stamp so builds repeat exactly.
file(GLOB mv_pages "${mv_root}/share/man/man*/*.[0-9]")
foreach(page IN LISTS mv_pages)
  execute_process(COMMAND gzip -9 -n -f "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot compress ${page}")
  endif()
endforeach()

# A link to another file of the system is relative (Debian policy 10.5).
set(mv_font_link "${mv_root}/${CPACK_MV_DATA_DIR}/assets/fonts/Ovrelda.ttf")
if(IS_SYMLINK "${mv_font_link}" AND CPACK_MV_FONT MATCHES "^${CPACK_PACKAGING_INSTALL_PREFIX}/")
  file(RELATIVE_PATH mv_rel "${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_MV_DATA_DIR}/assets/fonts" "${CPACK_MV_FONT}")
  file(REMOVE "${mv_font_link}")
  file(CREATE_LINK "${mv_rel}" "${mv_font_link}" SYMBOLIC)
endif()

# Debian keeps games in /usr/games (policy 11.11); the link to the shell is
# one level below /usr either way, so it stays valid. The menu entry names
# the full path, as a desktop session's PATH may lack /usr/games.
if(EXISTS "${mv_root}/bin/marble-vortex" OR IS_SYMLINK "${mv_root}/bin/marble-vortex")
  file(MAKE_DIRECTORY "${mv_root}/games")
  file(RENAME "${mv_root}/bin/marble-vortex" "${mv_root}/games/marble-vortex")
  file(GLOB mv_left "${mv_root}/bin/*")
  if(NOT mv_left)
    file(REMOVE_RECURSE "${mv_root}/bin")
  endif()
endif()
file(GLOB mv_entries "${mv_root}/share/applications/*.desktop")
foreach(entry IN LISTS mv_entries)
  file(READ "${entry}" text)
  string(REGEX REPLACE "\nExec=marble-vortex" "\nExec=${CPACK_PACKAGING_INSTALL_PREFIX}/games/marble-vortex" text "${text}")
  file(WRITE "${entry}" "${text}")
endforeach()
