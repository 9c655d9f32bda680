# The configuration header as a packager's values make it: run with cmake -P, given
# SOURCE_DIR, WORK_DIR and CXX. A Chinese value pasted as UTF-8 comes out as GBK, quotes
# and backslashes survive, a character outside code page 936 stops the build, and a line
# break stops the configuration.
include(${SOURCE_DIR}/cmake/ConfigHeader.cmake)

if(DEFINED ONLY_CONFIGURE)  # the child run of the line-break case
  lumivo_configure_header(${SOURCE_DIR}/src/config.h.in ${WORK_DIR}/line_break.h)
  return()
endif()

function(probe name expected_result)
  set(header ${WORK_DIR}/${name}/lumivo_config.h)
  file(MAKE_DIRECTORY ${WORK_DIR}/${name})
  lumivo_configure_header(${SOURCE_DIR}/src/config.h.in ${header})
  file(WRITE ${WORK_DIR}/${name}/probe.cpp "#include <string_view>\n#include \"lumivo_config.h\"\n${ARGN}\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SOURCE_DIR}/src -I${WORK_DIR}/${name}
                          ${WORK_DIR}/${name}/probe.cpp
                  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
  if(expected_result STREQUAL "compiles" AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the header does not compile:\n${errors}")
  endif()
  if(expected_result STREQUAL "fails" AND (result EQUAL 0 OR NOT errors MATCHES "code page 936|beyond the BMP"))
    message(FATAL_ERROR "${name}: a value outside code page 936 was not refused:\n${errors}")
  endif()
endfunction()

set(LUMIVO_SITE_DOMAIN "lumivo.example")
set(LUMIVO_MOBILE_HOST "m.lumivo.example")
set(LUMIVO_HANDLER_HOST "service.lumivo.example")
set(LUMIVO_PUBLISHER_SITE "http://www.korvex.example")

set(LUMIVO_PUBLISHER_SITE_NAME "酷音网")
probe(chinese compiles
  "static_assert(std::string_view(lumivo::config::kPublisherSiteName) == \"\\xBF\\xE1\\xD2\\xF4\\xCD\\xF8\");"
  "static_assert(std::string_view(lumivo::config::kSiteDomain) == \"lumivo.example\");")

set(LUMIVO_PUBLISHER_SITE_NAME "a\"b\\c")
probe(quoted compiles
  "static_assert(std::string_view(lumivo::config::kPublisherSiteName) == \"a\\\"b\\\\c\");")

set(LUMIVO_PUBLISHER_SITE_NAME "한국")
probe(hangul fails "")
set(LUMIVO_PUBLISHER_SITE_NAME "x😀")
probe(emoji fails "")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DWORK_DIR=${WORK_DIR}
                        -DONLY_CONFIGURE=1 "-DLUMIVO_PUBLISHER_SITE_NAME=a\nb"
                        -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
if(result EQUAL 0 OR NOT errors MATCHES "LUMIVO_PUBLISHER_SITE_NAME holds a tab or a line break")
  message(FATAL_ERROR "a line break in a value was not refused:\n${errors}")
endif()
