lumivo_add_test(analysis_test SOURCES recipes_test.cpp analysis_test.cpp
                LIBS lumivo_analysis GTest::gtest_main LABELS analysis)
