lumivo_add_test(text_test SOURCES text_test.cpp encoding_test.cpp
                LIBS lumivo_text GTest::gtest_main LABELS text)
