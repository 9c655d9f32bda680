# The window-independent actions, on both systems.
lumivo_add_test(ui_actions_test SOURCES ui_actions_test.cpp
                LIBS lumivo_ui GTest::gtest_main LABELS ui)
