set(download_test_sources download_folder_test.cpp download_names_test.cpp
                          download_template_test.cpp download_transfer_test.cpp)
if(NOT WIN32)
  list(APPEND download_test_sources download_links_test_posix.cpp)
endif()
lumivo_add_test(download_test
  SOURCES ${download_test_sources}
  LIBS lumivo_download lumivo_test_servers GTest::gtest_main
  LABELS download)
if(WIN32)
  set(LUMIVO_HOST_ROOT "Z:")  # the host's file system under Wine
endif()
add_dependencies(download_test lumivo_demo_song)
target_compile_definitions(download_test PRIVATE
                           LUMIVO_DEMO_SONG_FILE="${LUMIVO_HOST_ROOT}${LUMIVO_DEMO_SONG_FILE}")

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

# Tags read back by mutagen (Debian's python3-mutagen, under Debian's own Python) from
# songs that lumivo-cli saves from the demo site.
if(NOT WIN32)
  lumivo_add_test(cli_tags_test SOURCES cli_tags_test_posix.cpp analysis_demo_site.cpp
                                        analysis_process_${LUMIVO_PLATFORM}.cpp
                  LIBS lumivo_download lumivo_test_servers lumivo_third_party GTest::gtest_main
                  LABELS download cli)
  add_dependencies(cli_tags_test lumivo-cli lumivo-demo-site)
  target_compile_definitions(cli_tags_test PRIVATE
                             LUMIVO_CLI="$<TARGET_FILE:lumivo-cli>"
                             LUMIVO_DEMO_SITE="$<TARGET_FILE:lumivo-demo-site>"
                             LUMIVO_DEMO_SONG_FILE="${LUMIVO_DEMO_SONG_FILE}"
                             LUMIVO_SYSTEM_PYTHON="${LUMIVO_SYSTEM_PYTHON}"
                             LUMIVO_READ_TAGS="${CMAKE_CURRENT_SOURCE_DIR}/read_tags.py"
                             LUMIVO_WINDOWS64_BUILD="${PROJECT_SOURCE_DIR}/build/windows64")
endif()

# The song queue against the loopback music site, and the song addresses found in text.
lumivo_add_test(download_queue_test SOURCES download_queue_test.cpp download_site.cpp
                LIBS lumivo_download lumivo_test_servers GTest::gtest_main
                LABELS download)
