# Header-only libraries from Debian's packages. For the Windows build they are exposed
# through a directory of their own, so that the cross compiler never sees the rest of
# the host's /usr/include.
set(LUMIVO_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${LUMIVO_THIRD_PARTY_INCLUDE})
foreach(entry CLI nlohmann)
  lumivo_require_path(${LUMIVO_SYSTEM_INCLUDE}/${entry} "libcli11-dev and nlohmann-json3-dev")
  file(CREATE_LINK ${LUMIVO_SYSTEM_INCLUDE}/${entry} ${LUMIVO_THIRD_PARTY_INCLUDE}/${entry}
       SYMBOLIC)
endforeach()
# httplib.h now comes from lumivo_httplib; a link left by an older configuration would
# hide it.
file(REMOVE ${LUMIVO_THIRD_PARTY_INCLUDE}/httplib.h)
add_library(lumivo_third_party INTERFACE)
target_include_directories(lumivo_third_party SYSTEM INTERFACE ${LUMIVO_THIRD_PARTY_INCLUDE})

# cpp-httplib: Debian's library on Linux, compiled with the flags it was built with (they
# change the layout of its classes). For Windows, the same version whole in its header,
# unpacked from Debian's source package by tools/setup.sh.
add_library(lumivo_httplib INTERFACE)
if(WIN32)
  execute_process(COMMAND dpkg-query -W -f=\${Version} libcpp-httplib-dev
                  OUTPUT_VARIABLE LUMIVO_HTTPLIB_VERSION ERROR_QUIET)
  set(LUMIVO_HTTPLIB_DIR ${LUMIVO_WINDOWS_HTTPLIB_ROOT}/cpp-httplib-${LUMIVO_HTTPLIB_VERSION})
  lumivo_require_path(${LUMIVO_HTTPLIB_DIR}/httplib.h
                      "Debian's source package of libcpp-httplib-dev")
  set(LUMIVO_HTTPLIB_INCLUDE ${CMAKE_BINARY_DIR}/third_party/httplib)
  file(MAKE_DIRECTORY ${LUMIVO_HTTPLIB_INCLUDE})
  file(CREATE_LINK ${LUMIVO_HTTPLIB_DIR}/httplib.h ${LUMIVO_HTTPLIB_INCLUDE}/httplib.h SYMBOLIC)
  target_include_directories(lumivo_httplib SYSTEM INTERFACE ${LUMIVO_HTTPLIB_INCLUDE})
  target_link_libraries(lumivo_httplib INTERFACE ws2_32)
else()
  find_package(PkgConfig REQUIRED)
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
