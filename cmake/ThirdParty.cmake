# Header-only libraries from Debian's packages, found through the CMake configuration
# files the packages install (libcli11-dev, nlohmann-json3-dev).
if(CMAKE_CROSSCOMPILING)
  # The packages are the build machine's; the cross compiler's search root would hide
  # them.
  set(LUMIVO_HOST_PACKAGE_SEARCH NO_CMAKE_FIND_ROOT_PATH PATHS ${LUMIVO_SYSTEM_PACKAGE_CONFIGS})
endif()
find_package(CLI11 CONFIG REQUIRED ${LUMIVO_HOST_PACKAGE_SEARCH})
find_package(nlohmann_json 3 CONFIG REQUIRED ${LUMIVO_HOST_PACKAGE_SEARCH})
add_library(lumivo_third_party INTERFACE)
if(CMAKE_CROSSCOMPILING)
  # Their include directory is the host's /usr/include: searched after the cross
  # compiler's own directories, so that the host's C library never stands in for
  # MinGW's.
  foreach(package CLI11::CLI11 nlohmann_json::nlohmann_json)
    get_target_property(directories ${package} INTERFACE_INCLUDE_DIRECTORIES)
    list(REMOVE_DUPLICATES directories)
    foreach(directory ${directories})
      target_compile_options(lumivo_third_party INTERFACE "SHELL:-idirafter ${directory}")
    endforeach()
  endforeach()
else()
  target_link_libraries(lumivo_third_party INTERFACE CLI11::CLI11 nlohmann_json::nlohmann_json)
endif()

# cpp-httplib: Debian's library on Linux, compiled with the flags it was built with (they
# change the layout of its classes). For Windows, the same version whole in its header,
# unpacked from Debian's source package by tools/setup.sh into a directory named after
# the version that the Linux package's pkg-config file gives.
find_package(PkgConfig REQUIRED)
add_library(lumivo_httplib INTERFACE)
if(WIN32)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --modversion cpp-httplib
                  OUTPUT_VARIABLE LUMIVO_HTTPLIB_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  lumivo_require_path(${LUMIVO_WINDOWS_HTTPLIB_ROOT}/cpp-httplib-${LUMIVO_HTTPLIB_VERSION}/httplib.h
                      "libcpp-httplib-dev and its Debian source package")
  target_include_directories(lumivo_httplib SYSTEM INTERFACE
                             ${LUMIVO_WINDOWS_HTTPLIB_ROOT}/cpp-httplib-${LUMIVO_HTTPLIB_VERSION})
  target_link_libraries(lumivo_httplib INTERFACE ws2_32)
else()
  pkg_check_modules(LUMIVO_CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(lumivo_httplib INTERFACE PkgConfig::LUMIVO_CPP_HTTPLIB)
endif()

# TagLib: Debian's libtag1-dev on Linux. For Windows, the same version built static from
# Debian's source package by each MinGW-w64 compiler (tools/setup.sh), so that the
# programs stay self-contained.
add_library(lumivo_taglib INTERFACE)
if(WIN32)
  execute_process(COMMAND dpkg-query -W -f=\${Version} libtag1-dev
                  OUTPUT_VARIABLE LUMIVO_TAGLIB_VERSION ERROR_QUIET)
  set(LUMIVO_TAGLIB_DIR
      ${LUMIVO_WINDOWS_TAGLIB_ROOT}/taglib-${LUMIVO_TAGLIB_VERSION}/${LUMIVO_MINGW_TRIPLET})
  lumivo_require_path(${LUMIVO_TAGLIB_DIR}/lib/libtag.a
                      "Debian's source package of libtag1-dev, built by tools/setup.sh")
  target_include_directories(lumivo_taglib SYSTEM INTERFACE ${LUMIVO_TAGLIB_DIR}/include)
  target_link_libraries(lumivo_taglib INTERFACE ${LUMIVO_TAGLIB_DIR}/lib/libtag.a)
  target_compile_definitions(lumivo_taglib INTERFACE TAGLIB_STATIC)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMIVO_TAGLIB_PC REQUIRED IMPORTED_TARGET taglib)
  target_link_libraries(lumivo_taglib INTERFACE PkgConfig::LUMIVO_TAGLIB_PC)
endif()
