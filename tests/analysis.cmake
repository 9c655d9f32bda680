lumivo_add_test(analysis_test SOURCES recipes_test.cpp analysis_test.cpp
                LIBS lumivo_analysis GTest::gtest_main LABELS analysis)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 warns falsely on "literal" + std::string (its bug 105329).
  target_compile_options(analysis_test PRIVATE -Wno-restrict)
endif()

# Through the real transport against the demo site, which the test program starts.
lumivo_add_test(analysis_site_test SOURCES analysis_site_test.cpp analysis_concurrency_test.cpp
                                  analysis_demo_site.cpp
                                  analysis_process_${LUMIVO_PLATFORM}.cpp
                LIBS lumivo_analysis lumivo_third_party lumivo_test_servers GTest::gtest_main
                LABELS analysis)
add_dependencies(analysis_site_test lumivo-demo-site)
target_compile_definitions(analysis_site_test PRIVATE
                           LUMIVO_DEMO_SITE="$<TARGET_FILE:lumivo-demo-site>")
add_dependencies(analysis_site_test lumivo-cli)
target_compile_definitions(analysis_site_test PRIVATE LUMIVO_CLI="$<TARGET_FILE:lumivo-cli>")
