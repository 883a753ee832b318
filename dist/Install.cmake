# Installing and packaging. `cmake --install build --prefix P` lays the game
# out as a desktop expects:
#   P/lib/marble-vortex/   the shell, the platform library and the game module
#                          together, so the shell finds the module beside itself
#   P/bin/marble-vortex    a link to the shell
#   P/share/marble-vortex/ the data (found from the shell's real location)
#   P/share/applications, icons/hicolor, metainfo, man/man6, doc/marble-vortex
# `cpack -G DEB` in the build folder packs the same tree under /usr.

set(MV_APP_ID "org.marblevortex.MarbleVortex" CACHE STRING "Reverse-domain id of the desktop entry, icon and metainfo")
set(MV_PACKAGE_CONTACT "Marble Vortex developers <team@marblevortex.org>" CACHE STRING "Maintainer of the Debian package")
# The day of the current release, for the manual page and the metainfo.
set(MV_RELEASE_DATE "2026-12-23")

set(MV_INSTALL_PROGRAM_DIR lib/marble-vortex)
set(MV_INSTALL_DATA_DIR share/marble-vortex)
set(MV_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
set(MV_DIST_SRC ${CMAKE_CURRENT_LIST_DIR})

# Both sides of a relative path live under the prefix, so one relative path
# works for every prefix and for the package.
file(RELATIVE_PATH mv_data_from_program /prefix/${MV_INSTALL_PROGRAM_DIR} /prefix/${MV_INSTALL_DATA_DIR})
target_compile_definitions(mvplatform PRIVATE MV_DATA_FROM_PROGRAM="${mv_data_from_program}/")
file(RELATIVE_PATH mv_link_to_shell /prefix/bin /prefix/${MV_INSTALL_PROGRAM_DIR}/marble-vortex)

# Folders made on the way get the usual modes whatever the umask. The links
# made below go into install_manifest.txt like every other file.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# ---- Generated files ----

# The icon in every theme size, drawn by the asset generator.
set(mv_icon_files)
foreach(size 64 128 256 512)
  list(APPEND mv_icon_files ${MV_DIST_OUT}/icons/hicolor/${size}x${size}/apps/${MV_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${mv_icon_files}
  COMMAND $<TARGET_FILE:mv-assetgen> --icons ${MV_DIST_OUT}/icons --icon-name ${MV_APP_ID}
  DEPENDS mv-assetgen
  COMMENT "Drawing the application icon"
  VERBATIM)

# The manual page, its option list taken from the program's --help.
add_executable(mv-manpage ${MV_DIST_SRC}/ManPage.cpp)
target_link_libraries(mv-manpage PRIVATE mvplatform)
mv_warnings(mv-manpage)
add_custom_command(
  OUTPUT ${MV_DIST_OUT}/marble-vortex.6
  COMMAND $<TARGET_FILE:mv-manpage> ${MV_DIST_SRC}/marble-vortex.6.in ${MV_DIST_OUT}/marble-vortex.6
          ${MV_RELEASE_DATE}
  DEPENDS mv-manpage ${MV_DIST_SRC}/marble-vortex.6.in
  COMMENT "Writing the manual page"
  VERBATIM)

# The changelog, compressed without a time stamp so builds repeat exactly.
find_program(MV_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${MV_DIST_OUT}/changelog.gz
  COMMAND ${MV_GZIP} -9 -n -c ${MV_DIST_SRC}/changelog > ${MV_DIST_OUT}/changelog.gz
  DEPENDS ${MV_DIST_SRC}/changelog)

add_custom_target(mvdist ALL DEPENDS ${mv_icon_files} ${MV_DIST_OUT}/marble-vortex.6 ${MV_DIST_OUT}/changelog.gz)

configure_file(${MV_DIST_SRC}/marble-vortex.desktop.in ${MV_DIST_OUT}/${MV_APP_ID}.desktop @ONLY)
configure_file(${MV_DIST_SRC}/marble-vortex.metainfo.xml.in ${MV_DIST_OUT}/${MV_APP_ID}.metainfo.xml @ONLY)

# ---- Install rules ----

install(TARGETS marble-vortex mvplatform mvmodule
        RUNTIME DESTINATION ${MV_INSTALL_PROGRAM_DIR}
        LIBRARY DESTINATION ${MV_INSTALL_PROGRAM_DIR})
# The module's digest, made from the installed copy: an install or a package
# that strips the module changes its bytes, so the build's digest would not do.
install(CODE "
  set(mv_module \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MV_INSTALL_PROGRAM_DIR}/${MV_MODULE_NAME}.so\")
  message(STATUS \"Installing: \${mv_module}.sha256\")
  file(SHA256 \"\${mv_module}\" mv_sum)
  file(WRITE \"\${mv_module}.sha256\" \"\${mv_sum}  ${MV_MODULE_NAME}.so\\n\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${mv_module}.sha256\")
")
install(CODE "
  set(mv_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${mv_bin}\")
  message(STATUS \"Installing: \${mv_bin}/marble-vortex -> ${mv_link_to_shell}\")
  file(CREATE_LINK \"${mv_link_to_shell}\" \"\${mv_bin}/marble-vortex\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${mv_bin}/marble-vortex\")
")

# The data, but the font as a link to the system's copy it was taken from,
# which the package depends on.
get_directory_property(mv_font_source DIRECTORY ${CMAKE_SOURCE_DIR}/assets DEFINITION MV_FONT_SOURCE)
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/data/ DESTINATION ${MV_INSTALL_DATA_DIR}
        PATTERN .generated EXCLUDE
        PATTERN Ovrelda.ttf EXCLUDE
        PATTERN Ovrelda-LICENSE.txt EXCLUDE)
install(CODE "
  set(mv_fonts \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MV_INSTALL_DATA_DIR}/assets/fonts\")
  file(MAKE_DIRECTORY \"\${mv_fonts}\")
  message(STATUS \"Installing: \${mv_fonts}/Ovrelda.ttf -> ${mv_font_source}\")
  file(CREATE_LINK \"${mv_font_source}\" \"\${mv_fonts}/Ovrelda.ttf\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${mv_fonts}/Ovrelda.ttf\")
")

install(FILES ${MV_DIST_OUT}/${MV_APP_ID}.desktop DESTINATION share/applications)
install(DIRECTORY ${MV_DIST_OUT}/icons/hicolor DESTINATION share/icons)
install(FILES ${MV_DIST_OUT}/${MV_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${MV_DIST_OUT}/marble-vortex.6 DESTINATION share/man/man6)
install(FILES ${MV_DIST_SRC}/copyright ${MV_DIST_OUT}/changelog.gz DESTINATION share/doc/marble-vortex)

# ---- The Debian package ----

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marble-vortex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "marble-chain shooter with 25 levels")
# CPack puts the summary first and indents these lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A chain of coloured marbles rolls along a carved temple track toward a
vortex. Fire marbles into it: three or more of one colour vanish, and
closing gaps roll the chain back for combos. Special marbles push the
chain back, slow it down or blow up their neighbours.

Play with the mouse, the keyboard or a gamepad, in a window or fullscreen.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from what the programs link; the private
# platform library is found beside them. The font is linked, not shipped.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${MV_INSTALL_PROGRAM_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Debian's layout and compression inside the package; no ldconfig scripts.
set(CPACK_PRE_BUILD_SCRIPTS ${MV_DIST_SRC}/PackageFixups.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${MV_DIST_SRC}/PackageRepack.cmake)
set(CPACK_MV_FONT ${mv_font_source})
set(CPACK_MV_DATA_DIR ${MV_INSTALL_DATA_DIR})
include(CPack)

if(MV_BUILD_TESTS)
  include(${CMAKE_SOURCE_DIR}/tests/dist/dist.cmake)
endif()
