# Header-only libraries from Debian's packages. For the Windows build they are exposed
# through a directory of their own, so that the cross compiler never sees the rest of
# the host's /usr/include.
set(LUMIVO_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${LUMIVO_THIRD_PARTY_INCLUDE})
foreach(entry CLI nlohmann httplib.h)
  if(EXISTS /usr/include/${entry} AND NOT EXISTS ${LUMIVO_THIRD_PARTY_INCLUDE}/${entry})
    file(CREATE_LINK /usr/include/${entry} ${LUMIVO_THIRD_PARTY_INCLUDE}/${entry} SYMBOLIC)
  endif()
endforeach()
add_library(lumivo_third_party INTERFACE)
target_include_directories(lumivo_third_party SYSTEM INTERFACE ${LUMIVO_THIRD_PARTY_INCLUDE})
