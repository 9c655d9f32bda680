lumivo_add_test(text_test SOURCES text_test.cpp encoding_test.cpp out_of_memory_test.cpp
                                  address_space_${LUMIVO_PLATFORM}.cpp
                LIBS lumivo_text GTest::gtest_main LABELS text)

if(NOT CMAKE_CROSSCOMPILING)
  # The checked-in code page 936 table is exactly what its generator writes today.
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(regenerated ${CMAKE_CURRENT_BINARY_DIR}/cp936_table.inc)
  add_test(NAME cp936_table_regenerates
           COMMAND sh -c "\"$0\" \"$1\" \"$2\" && \"$3\" -E compare_files \"$2\" \"$4\""
                   ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/gen_cp936_table.py
                   ${regenerated} ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR}/src/text/cp936_table.inc)
  set_tests_properties(cp936_table_regenerates PROPERTIES LABELS text TIMEOUT 120)

  # Configuration values given as UTF-8 reach the program as GBK.
  add_test(NAME config_header_gbk
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/config_header_test
                   -DCXX=${CMAKE_CXX_COMPILER} -P ${CMAKE_CURRENT_SOURCE_DIR}/config_header_test.cmake)
  set_tests_properties(config_header_gbk PROPERTIES LABELS text TIMEOUT 120)
endif()

if(CMAKE_CROSSCOMPILING)
  # The portable converter against Windows' own functions, under Wine.
  lumivo_add_test(codepage_agreement_test SOURCES codepage_agreement_test.cpp
                  LIBS lumivo_text GTest::gtest_main LABELS text)
endif()
if(CMAKE_CROSSCOMPILING)
  # The fatal report's message box blocks on a display; without one Wine returns at once,
  # which lets the death tests see the exit code. A prefix of its own: Wine's desktop
  # process, shared by a prefix's programs, keeps the display of the one that started it,
  # and the window tests need one.
  set_tests_properties(text_test PROPERTIES ENVIRONMENT
    "LUMIVO_WINE_DISPLAY=;LUMIVO_WINEPREFIX_OVERRIDE=${CMAKE_BINARY_DIR}/wineprefix-headless")
endif()

# The fast primitives and converter against the straightforward ones, kept in
# tests/reference.
lumivo_add_test(text_differential_test
                SOURCES text_differential_test.cpp utf8_to_gbk_exhaustive_test.cpp
                        reference/text_reference.cpp
                LIBS lumivo_text GTest::gtest_main LABELS text)
