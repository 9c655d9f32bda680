lumivo_add_test(download_test
  SOURCES download_names_test.cpp download_transfer_test.cpp
  LIBS lumivo_download lumivo_test_servers GTest::gtest_main
  LABELS download)
