set(download_test_sources download_names_test.cpp download_transfer_test.cpp)
if(NOT WIN32)
  list(APPEND download_test_sources download_links_test_posix.cpp)
endif()
lumivo_add_test(download_test
  SOURCES ${download_test_sources}
  LIBS lumivo_download lumivo_test_servers GTest::gtest_main
  LABELS download)

# lumivo-cli download as a child process against a loopback music site.
set(cli_download_sources cli_download_test.cpp download_site.cpp
                         analysis_process_${LUMIVO_PLATFORM}.cpp)
if(NOT WIN32)
  list(APPEND cli_download_sources cli_interrupt_test_posix.cpp cli_links_test_posix.cpp)
endif()
lumivo_add_test(cli_download_test SOURCES ${cli_download_sources}
                LIBS lumivo_cli lumivo_test_servers GTest::gtest_main
                LABELS download cli)
add_dependencies(cli_download_test lumivo-cli)
target_compile_definitions(cli_download_test PRIVATE LUMIVO_CLI="$<TARGET_FILE:lumivo-cli>")
