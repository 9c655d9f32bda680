# The window-independent actions, on both systems.
lumivo_add_test(ui_actions_test SOURCES ui_actions_test.cpp
                LIBS lumivo_ui GTest::gtest_main LABELS ui)

# jedata.dll (skin/): its exports, the embedded images, the skin file reader, and
# skinned controls that behave as plain ones, under Wine.
if(WIN32 AND TARGET jedata)
  lumivo_add_test(skin_test SOURCES skin_test.cpp ${PROJECT_SOURCE_DIR}/skin/skin_file.cpp
                  LIBS lumivo_resources lumivo_skin_api GTest::gtest_main LABELS skin)
  target_compile_definitions(skin_test PRIVATE
                             LUMIVO_SKIN_LIBRARY="$<TARGET_FILE:jedata>"
                             LUMIVO_SKIN_FILE="${PROJECT_SOURCE_DIR}/resources/skin/win8.she")
  add_dependencies(skin_test jedata)
endif()
# The checked-in skin file is exactly what tools/make_skin_file.py writes.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME skin_file_generated
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_skin_file.py
                   --check ${PROJECT_SOURCE_DIR}/resources/skin/win8.she)
  set_tests_properties(skin_file_generated PROPERTIES LABELS skin)
endif()
