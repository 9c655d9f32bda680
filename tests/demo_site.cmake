# lumivo-demo-site, the real process, against a client on a plain socket.
lumivo_add_test(demo_site_test SOURCES demo_site_test.cpp analysis_demo_site.cpp
                               analysis_process_${LUMIVO_PLATFORM}.cpp
                LIBS lumivo_text lumivo_test_servers GTest::gtest_main LABELS tools)
add_dependencies(demo_site_test lumivo-demo-site)
if(WIN32)
  set(LUMIVO_HOST_ROOT "Z:")  # the host's file system under Wine
endif()
target_include_directories(demo_site_test PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(demo_site_test PRIVATE
                           LUMIVO_DEMO_SITE="$<TARGET_FILE:lumivo-demo-site>"
                           LUMIVO_DEMO_SONG_FILE="${LUMIVO_HOST_ROOT}${LUMIVO_DEMO_SONG_FILE}")
