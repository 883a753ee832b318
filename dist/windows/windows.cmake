# The Windows build (scripts/windows: Debian's mingw-w64 with
# cmake/mingw-w64-x86_64.cmake). The platform, the game and the shell are the
# same sources as on Linux; SDL2, its libraries and pugixml are the DLLs that
# scripts/windows builds from Debian's source packages into MV_WINDOWS_PREFIX,
# and the data folder and the icon come from the native build's generator.
# No tests, tools or benchmarks: those run natively.
set(MV_WINDOWS_PREFIX "" CACHE PATH "Prefix of the mingw-w64 builds of SDL2, its libraries and pugixml")
set(MV_WINDOWS_DATA "" CACHE PATH "The generated data folder of a native build (build/bin/data)")
set(MV_WINDOWS_ICO "" CACHE FILEPATH "The program's icon, from the native generator (mv-assetgen --ico)")
if(NOT EXISTS "${MV_WINDOWS_PREFIX}/lib/libSDL2.dll.a")
  message(FATAL_ERROR "MV_WINDOWS_PREFIX (${MV_WINDOWS_PREFIX}) holds no libSDL2.dll.a: run scripts/windows")
endif()
if(NOT EXISTS "${MV_WINDOWS_DATA}/assets")
  message(FATAL_ERROR "MV_WINDOWS_DATA (${MV_WINDOWS_DATA}) holds no assets: run scripts/windows")
endif()
if(NOT EXISTS "${MV_WINDOWS_ICO}")
  message(FATAL_ERROR "MV_WINDOWS_ICO (${MV_WINDOWS_ICO}) does not exist: run scripts/windows")
endif()

# -O2 as the Linux build (RelWithDebInfo) without its debug information:
# GCC 12 at -O3 sees false overlaps in string concatenations (-Wrestrict).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# Windows headers without the min/max macros and the rarely used parts; M_PI
# and the other constants of <cmath>, which glibc gives without asking.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601 _USE_MATH_DEFINES)

# The same target names the Linux build gets from pkg-config and pugixml's
# package, so the platform's own CMake file is used unchanged.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${MV_WINDOWS_PREFIX}/include/SDL2 ${MV_WINDOWS_PREFIX}/include)
target_link_libraries(PkgConfig::SDL2 INTERFACE
  ${MV_WINDOWS_PREFIX}/lib/libSDL2_mixer.dll.a
  ${MV_WINDOWS_PREFIX}/lib/libSDL2_ttf.dll.a
  ${MV_WINDOWS_PREFIX}/lib/libSDL2_image.dll.a
  ${MV_WINDOWS_PREFIX}/lib/libSDL2.dll.a)
add_library(pugixml::pugixml INTERFACE IMPORTED)
target_include_directories(pugixml::pugixml INTERFACE ${MV_WINDOWS_PREFIX}/include)
target_link_libraries(pugixml::pugixml INTERFACE ${MV_WINDOWS_PREFIX}/lib/libpugixml.dll.a)

add_subdirectory(${CMAKE_SOURCE_DIR}/platform ${CMAKE_BINARY_DIR}/platform)
mv_game_library()

# The data folder beside the program, copied from the native build.
set(MV_DATA_STAMP ${CMAKE_BINARY_DIR}/bin/data/.generated)
file(GLOB_RECURSE MV_WINDOWS_DATA_FILES CONFIGURE_DEPENDS ${MV_WINDOWS_DATA}/*)
add_custom_command(OUTPUT ${MV_DATA_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/bin/data
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${MV_WINDOWS_DATA} ${CMAKE_BINARY_DIR}/bin/data
  COMMAND ${CMAKE_COMMAND} -E touch ${MV_DATA_STAMP}
  DEPENDS ${MV_WINDOWS_DATA_FILES}
  COMMENT "Copying the native build's data folder"
  VERBATIM)
add_custom_target(mvassets ALL DEPENDS ${MV_DATA_STAMP})

foreach(dir events core utils level balls ui play menu bot app shell)
  add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
endforeach()

# The module exports its one entry point and nothing else.
target_sources(mvmodule PRIVATE ${CMAKE_CURRENT_LIST_DIR}/module.def)

# The program: a GUI program (no console window), its icon, version and
# manifest from the resource file, SDL's WinMain.
configure_file(${CMAKE_CURRENT_LIST_DIR}/marble-vortex.rc.in ${CMAKE_BINARY_DIR}/marble-vortex.rc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/marble-vortex.manifest ${CMAKE_BINARY_DIR}/marble-vortex.manifest COPYONLY)
target_sources(marble-vortex PRIVATE ${CMAKE_BINARY_DIR}/marble-vortex.rc)
set_property(SOURCE ${CMAKE_BINARY_DIR}/marble-vortex.rc APPEND PROPERTY OBJECT_DEPENDS
  ${MV_WINDOWS_ICO} ${CMAKE_BINARY_DIR}/marble-vortex.manifest)
set_target_properties(marble-vortex PROPERTIES WIN32_EXECUTABLE ON)
# The C runtime start-up, which calls WinMain, must come before SDL2main.
target_link_libraries(marble-vortex PRIVATE mingw32 ${MV_WINDOWS_PREFIX}/lib/libSDL2main.a)

# The DLLs the programs need beside them: SDL's family, pugixml and the
# compiler's C++ runtime (shared, as on Linux, so the program, the platform
# and the module share one C++ library).
file(GLOB MV_WINDOWS_LIB_DLLS ${MV_WINDOWS_PREFIX}/bin/*.dll)
set(MV_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The compiler has no ${dll}")
  endif()
  list(APPEND MV_RUNTIME_DLLS ${found})
endforeach()
set(MV_WINDOWS_DLLS ${MV_WINDOWS_LIB_DLLS} ${MV_RUNTIME_DLLS})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/.dlls
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MV_WINDOWS_DLLS} ${CMAKE_BINARY_DIR}/bin/
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/bin/.dlls
  DEPENDS ${MV_WINDOWS_DLLS}
  COMMENT "Copying the DLLs beside the program"
  VERBATIM)
add_custom_target(mvdlls ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/.dlls)
