# lumivo-cli run as a child process (this build's own, Linux or Windows) against loopback
# servers inside the test program.
lumivo_add_test(cli_test SOURCES cli_fetch_test.cpp cli_bad_input_test.cpp
                                 analysis_process_${LUMIVO_PLATFORM}.cpp
                LIBS lumivo_http lumivo_test_servers GTest::gtest_main LABELS cli)
add_dependencies(cli_test lumivo-cli)
target_compile_definitions(cli_test PRIVATE LUMIVO_CLI="$<TARGET_FILE:lumivo-cli>")
