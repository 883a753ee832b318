# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread needs). scripts/windows passes MV_WINDOWS_PREFIX,
# the folder of the Windows builds of SDL2, its libraries and pugixml.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MV_MINGW_TRIPLE}-windres)

# Try-compiles see the same prefix as the build.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MV_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${MV_MINGW_TRIPLE})
if(MV_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${MV_WINDOWS_PREFIX})
endif()
# Programs run on the build machine; libraries and headers are Windows ones.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
