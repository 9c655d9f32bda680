# Loopback servers for the tests of every module that speaks HTTP.
if(NOT TARGET lumivo_test_servers)
  add_library(lumivo_test_servers STATIC servers/raw_server.cpp servers/tls_server.cpp
                                         servers/sockets_${LUMIVO_PLATFORM}.cpp)
  target_include_directories(lumivo_test_servers PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(lumivo_test_servers
                             PRIVATE LUMIVO_TEST_SERVERS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/servers")
  find_package(Threads REQUIRED)
  target_link_libraries(lumivo_test_servers PUBLIC Threads::Threads)
  if(WIN32)
    target_link_libraries(lumivo_test_servers PUBLIC ws2_32)
  endif()
endif()

lumivo_add_test(http_test
  SOURCES http_url_test.cpp http_cookies_test.cpp http_connect_to_test.cpp http_request_test.cpp
  LIBS lumivo_http lumivo_test_servers GTest::gtest_main
  LABELS http)
