lumivo_add_test(http_test
  SOURCES http_url_test.cpp http_cookies_test.cpp http_connect_to_test.cpp http_request_test.cpp
          http_transport_test.cpp http_fault_test.cpp
  LIBS lumivo_http lumivo_test_servers GTest::gtest_main
  LABELS http)
