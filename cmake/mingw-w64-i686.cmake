# The 32-bit Windows console program:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(REZIROD_MINGW_TRIPLE i686-w64-mingw32)
set(REZIROD_MINGW_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
