# 64-bit Windows (g++-mingw-w64-x86-64, mingw-w64-x86-64-dev).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUMIVO_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
