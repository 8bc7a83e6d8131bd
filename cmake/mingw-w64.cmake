# Shared part of the cross builds of the Windows program with Debian's
# MinGW-w64 compilers; cmake/mingw-w64-i686.cmake (the 32-bit program) and
# cmake/mingw-w64-x86_64.cmake (the 64-bit one) set the target and include it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${REZIROD_MINGW_PROCESSOR})

# The -posix variants: their C++ runtime has std::thread (on winpthreads,
# linked in like the rest), which the extraction's threads use.
set(CMAKE_C_COMPILER ${REZIROD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${REZIROD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${REZIROD_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${REZIROD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in, so the .exe needs no DLL beside it:
# it imports only what every Windows system has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The tests are programs of the build machine that drive the .exe (through
# Wine), so the cross build makes the program alone unless asked otherwise.
set(REZIROD_TESTS OFF CACHE BOOL "Build the tests")
