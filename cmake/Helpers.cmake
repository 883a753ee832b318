# Helpers shared by the desktop build (CMakeLists.txt) and the browser build
# (web/web.cmake).

# Warnings per target; MV_WERROR makes them errors.
function(mv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(EMSCRIPTEN)
    # EM_ASM's JavaScript names its arguments $0, $1, ...
    target_compile_options(${target} PRIVATE -Wno-dollar-in-identifier-extension)
  endif()
  if(MV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# mv_own_headers(TARGET SCOPE FOLDER): TARGET includes "FOLDER/x.h" from an
# include folder that holds FOLDER alone, so the platform and the shell
# cannot reach into the game's headers: the layering runs one way.
function(mv_own_headers target scope folder)
  set(dir ${CMAKE_BINARY_DIR}/include/${folder}-only)
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# mv_game_library(): the game's static library, mvgame, over the platform
# layer; each game folder adds its sources to it.
function(mv_game_library)
  add_library(mvgame STATIC)
  target_include_directories(mvgame PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(mvgame PUBLIC mvplatform)
  target_compile_definitions(mvgame PUBLIC
    MV_MODULE_NAME="${MV_MODULE_NAME}"
    MV_MORE_GAMES_LINK="${MV_MORE_GAMES_LINK}"
    MV_PREGAME_AD_ID="${MV_PREGAME_AD_ID}")
  mv_warnings(mvgame)
endfunction()
