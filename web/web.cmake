# The browser build (emcmake cmake; see scripts/web). The platform, the game
# and the shell are the same sources as on the desktop; the libraries come
# from the prefix that scripts/web builds from Debian's source packages, and
# the data folder is the one the native build generated.
set(MV_WEB_PREFIX "" CACHE PATH "Prefix of the emscripten builds of SDL2, its libraries, freetype and pugixml")
set(MV_WEB_DATA "" CACHE PATH "The generated data folder of a native build (build/bin/data)")
if(NOT EXISTS "${MV_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "MV_WEB_PREFIX (${MV_WEB_PREFIX}) holds no libSDL2.a: run scripts/web")
endif()
if(NOT EXISTS "${MV_WEB_DATA}/assets")
  message(FATAL_ERROR "MV_WEB_DATA (${MV_WEB_DATA}) holds no assets: run scripts/web")
endif()

# Plain static code: nothing is loaded at run time.
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/charconv_double.h")
# The blitter's SSE2 path, as wasm SIMD.
add_compile_options(-msimd128 -msse2)

set(MV_WEB_OUT "${CMAKE_BINARY_DIR}" CACHE PATH "Folder of the finished page")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${MV_WEB_OUT})

# The same target names the desktop build gets from pkg-config and pugixml's
# package, so the platform's own CMake file is used unchanged.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${MV_WEB_PREFIX}/include/SDL2 ${MV_WEB_PREFIX}/include)
target_link_libraries(PkgConfig::SDL2 INTERFACE
  ${MV_WEB_PREFIX}/lib/libSDL2_mixer.a
  ${MV_WEB_PREFIX}/lib/libSDL2_ttf.a
  ${MV_WEB_PREFIX}/lib/libSDL2_image.a
  ${MV_WEB_PREFIX}/lib/libfreetype.a
  ${MV_WEB_PREFIX}/lib/libSDL2.a)
add_library(pugixml::pugixml INTERFACE IMPORTED)
target_include_directories(pugixml::pugixml INTERFACE ${MV_WEB_PREFIX}/include)
target_link_libraries(pugixml::pugixml INTERFACE ${MV_WEB_PREFIX}/lib/libpugixml.a)

# Without dynamic libraries the platform and the module become static
# libraries, linked into the one page program below.
add_subdirectory(${CMAKE_SOURCE_DIR}/platform ${CMAKE_BINARY_DIR}/platform)
mv_game_library()
# The data is generated natively; the module's dependency on it is satisfied here.
add_custom_target(mvassets)
foreach(dir events core utils level balls ui play menu app bot shell)
  add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
endforeach()

set_target_properties(marble-vortex PROPERTIES SUFFIX ".js")
target_link_libraries(marble-vortex PRIVATE mvmodule mvbot mvgame)
file(GLOB_RECURSE MV_WEB_DATA_FILES CONFIGURE_DEPENDS ${MV_WEB_DATA}/*)
set(MV_WEB_LINK
  -sALLOW_MEMORY_GROWTH=1
  # A small start, grown as needed: with the music streamed the heap in play stays far below 128 MB.
  -sINITIAL_MEMORY=64MB
  -sFORCE_FILESYSTEM=1
  -sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,addRunDependency,removeRunDependency,HEAP8]
  -sMIN_WEBGL_VERSION=1
  -sMAX_WEBGL_VERSION=2
  -sENVIRONMENT=web
  # SDL's audio asks for these from the page: the sound starts on the first tap, click or key.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library-funcs.json
  -lidbfs.js
  --preload-file ${MV_WEB_DATA}@/data
  --exclude-file *.generated
  --pre-js ${CMAKE_SOURCE_DIR}/web/pre.js)
target_link_options(marble-vortex PRIVATE ${MV_WEB_LINK})
set_property(TARGET marble-vortex APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/pre.js ${MV_WEB_DATA_FILES})

# The page itself.
add_custom_command(OUTPUT ${MV_WEB_OUT}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/index.html ${MV_WEB_OUT}/index.html
  DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html
  VERBATIM)
add_custom_target(mvpage ALL DEPENDS ${MV_WEB_OUT}/index.html)
