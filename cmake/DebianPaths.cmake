# What the build takes from Debian 12's packages outside CMake's own package search, in
# one place; tools/setup.sh installs all of it. A missing piece stops the configuration
# with the path and the package that provides it.

# Where the build machine's packages keep their CMake configuration files: CLI11 and
# nlohmann-json (libcli11-dev, nlohmann-json3-dev), header-only, found there by the
# Windows build as well.
set(LUMIVO_SYSTEM_PACKAGE_CONFIGS /usr/share/cmake)
# GoogleTest's sources, compiled by the cross compiler for the Windows build (googletest).
set(LUMIVO_GTEST_SOURCES /usr/src/googletest)
# cpp-httplib whole in its header for the Windows build, unpacked by tools/setup.sh from
# Debian's source package of the installed libcpp-httplib-dev.
set(LUMIVO_WINDOWS_HTTPLIB_ROOT /usr/local/share/lumivo)
# TagLib for the Windows build, built static there by tools/setup.sh from Debian's source
# package of the installed libtag1-dev, one folder per MinGW-w64 triplet.
set(LUMIVO_WINDOWS_TAGLIB_ROOT /usr/local/share/lumivo)
# The MinGW-w64 cross compiler's own headers and libraries (mingw-w64-i686-dev or
# mingw-w64-x86-64-dev, after the toolchain file's triplet).
if(LUMIVO_MINGW_TRIPLET)
  set(LUMIVO_MINGW_ROOT /usr/${LUMIVO_MINGW_TRIPLET})
endif()
# Debian's own Python, with python3-mutagen, which the tests read tags back with.
set(LUMIVO_SYSTEM_PYTHON /usr/bin/python3)
# libFuzzer for Clang 14 (libclang-rt-14-dev).
set(LUMIVO_FUZZER_PACKAGE libclang-rt-14-dev)

# Stops the configuration unless `path` exists; `package` is what provides it.
function(lumivo_require_path path package)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is missing; it comes from ${package} (run tools/setup.sh)")
  endif()
endfunction()

# Stops the configuration unless the C++ compiler can build and link a libFuzzer target.
function(lumivo_require_libfuzzer)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMIVO_FUZZ needs Clang (libFuzzer); use the fuzz preset")
  endif()
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles(
    "#include <cstddef>
     #include <cstdint>
     extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }"
    LUMIVO_LIBFUZZER_LINKS)
  if(NOT LUMIVO_LIBFUZZER_LINKS)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot link libFuzzer targets; libFuzzer comes "
                        "from ${LUMIVO_FUZZER_PACKAGE} (run tools/setup.sh)")
  endif()
endfunction()
