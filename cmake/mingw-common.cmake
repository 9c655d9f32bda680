# Shared by the two Windows toolchain files, which set LUMIVO_MINGW_TRIPLET first:
# Debian's MinGW-w64 cross compilers in their POSIX thread model, so that std::thread
# works in the test servers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${LUMIVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMIVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMIVO_MINGW_TRIPLET}-windres)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPaths.cmake)
set(CMAKE_FIND_ROOT_PATH ${LUMIVO_MINGW_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
