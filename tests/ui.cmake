# The window-independent actions, on both systems.
lumivo_add_test(ui_actions_test SOURCES ui_actions_test.cpp
                LIBS lumivo_ui GTest::gtest_main LABELS ui)

# The real windows under Wine, driven through their messages; they need a display
# (LUMIVO_WINE_DISPLAY) and skip without one. Those that activate windows take turns
# (RESOURCE_LOCK wine_display): a window another test opens meanwhile takes the
# activation, and with it the keyboard focus they check.
if(WIN32)
  lumivo_add_test(ui_window_test SOURCES ui_window_test.cpp ui_gui_support.cpp ui_gui_test_main.cpp
                  LIBS lumivo_win32_ui LABELS "ui;gui")
  target_compile_definitions(ui_window_test PRIVATE
                             LUMIVO_DEMO_SITE_EXE="$<TARGET_FILE:lumivo-demo-site>")
  add_dependencies(ui_window_test lumivo-demo-site)
  set_tests_properties(ui_window_test PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK wine_display)
  # The banner, as lumivo.exe embeds it.
  target_link_libraries(ui_window_test PRIVATE lumivo_resources)
endif()

# The main window at the keyboard and the end of a press: focus, Tab, Enter, Esc, the
# inputs that wait, and the reason of a failed analysis over the real request.
if(WIN32)
  lumivo_add_test(ui_window_input_test SOURCES ui_window_input_test.cpp ui_gui_support.cpp
                  ui_gui_test_main.cpp LIBS lumivo_win32_ui LABELS "ui;gui")
  target_compile_definitions(ui_window_input_test PRIVATE
                             LUMIVO_DEMO_SITE_EXE="$<TARGET_FILE:lumivo-demo-site>")
  add_dependencies(ui_window_input_test lumivo-demo-site)
  set_tests_properties(ui_window_input_test PROPERTIES SKIP_RETURN_CODE 77
                       RESOURCE_LOCK wine_display)
  target_link_libraries(ui_window_input_test PRIVATE lumivo_resources)
endif()

# jedata.dll (skin/): its exports, the embedded images, the skin file reader, and
# skinned controls that behave as plain ones, under Wine.
if(WIN32)
  lumivo_add_test(skin_test SOURCES skin_test.cpp ${PROJECT_SOURCE_DIR}/skin/skin_file.cpp
                  LIBS lumivo_resources lumivo_skin_api GTest::gtest_main LABELS skin)
  target_compile_definitions(skin_test PRIVATE
                             LUMIVO_SKIN_LIBRARY="$<TARGET_FILE:jedata>"
                             LUMIVO_SKIN_FILE="${PROJECT_SOURCE_DIR}/resources/skin/win8.she")
  add_dependencies(skin_test jedata)
endif()
# The checked-in skin file is exactly what tools/make_skin_file.py writes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME skin_file_generated
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_skin_file.py
                 --check ${PROJECT_SOURCE_DIR}/resources/skin/win8.she)
set_tests_properties(skin_file_generated PROPERTIES LABELS skin)

# The real lumivo.exe started and closed under Wine: skin deployment, the fatal report.
if(WIN32)
  lumivo_add_test(ui_startup_test SOURCES ui_startup_test.cpp ui_gui_support.cpp
                  LIBS lumivo_win32_ui psapi LABELS "ui;gui")
  target_compile_definitions(ui_startup_test PRIVATE LUMIVO_EXE="$<TARGET_FILE:lumivo>")
  add_dependencies(ui_startup_test lumivo)
  set_tests_properties(ui_startup_test PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()

# Not a test: puts the windows into the states that tools/screenshots.sh photographs.
if(WIN32)
  add_executable(ui_screenshot_driver ui_screenshot_driver.cpp ui_gui_support.cpp)
  target_include_directories(ui_screenshot_driver PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(ui_screenshot_driver PRIVATE lumivo_win32_ui)
  target_link_libraries(ui_screenshot_driver PRIVATE lumivo_resources)
  target_compile_definitions(ui_screenshot_driver PRIVATE
                             LUMIVO_DEMO_SITE_EXE="$<TARGET_FILE:lumivo-demo-site>")
  add_dependencies(ui_screenshot_driver lumivo-demo-site)
endif()

# The Linux Qt window, offscreen, against the demo site.
if(NOT WIN32 AND LUMIVO_QT)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(ui_qt_window_test ui_qt_window_test.cpp analysis_demo_site.cpp
                                   analysis_process_${LUMIVO_PLATFORM}.cpp)
  set_target_properties(ui_qt_window_test PROPERTIES AUTOMOC ON)
  target_include_directories(ui_qt_window_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(ui_qt_window_test PRIVATE lumivo_qt_ui Qt6::Test)
  target_compile_definitions(ui_qt_window_test PRIVATE
                             LUMIVO_DEMO_SITE="$<TARGET_FILE:lumivo-demo-site>"
                             LUMIVO_CLI="$<TARGET_FILE:lumivo-cli>")
  add_dependencies(ui_qt_window_test lumivo-demo-site lumivo-cli)
  add_test(NAME ui_qt_window_test COMMAND ui_qt_window_test -platform offscreen)
  set_tests_properties(ui_qt_window_test PROPERTIES LABELS "ui;qt" TIMEOUT 300)

  # The player on a private PulseAudio server with a null sink, which the test starts.
  add_executable(ui_qt_player_test ui_qt_player_test.cpp analysis_demo_site.cpp
                                   analysis_process_${LUMIVO_PLATFORM}.cpp)
  set_target_properties(ui_qt_player_test PROPERTIES AUTOMOC ON)
  target_include_directories(ui_qt_player_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(ui_qt_player_test PRIVATE lumivo_qt_ui lumivo_test_servers Qt6::Test)
  target_compile_definitions(ui_qt_player_test PRIVATE
                             LUMIVO_DEMO_SITE="$<TARGET_FILE:lumivo-demo-site>")
  add_dependencies(ui_qt_player_test lumivo-demo-site)

  # The preview's download row against the demo site.
  add_executable(ui_qt_download_test ui_qt_download_test.cpp analysis_demo_site.cpp
                                     analysis_process_${LUMIVO_PLATFORM}.cpp)
  set_target_properties(ui_qt_download_test PROPERTIES AUTOMOC ON)
  target_include_directories(ui_qt_download_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(ui_qt_download_test PRIVATE lumivo_qt_ui Qt6::Test)
  target_compile_definitions(ui_qt_download_test PRIVATE
                             LUMIVO_DEMO_SITE="$<TARGET_FILE:lumivo-demo-site>"
                             LUMIVO_DEMO_SONG="${LUMIVO_DEMO_SONG_FILE}")
  add_dependencies(ui_qt_download_test lumivo-demo-site)
  add_test(NAME ui_qt_download_test COMMAND ui_qt_download_test -platform offscreen)
  set_tests_properties(ui_qt_download_test PROPERTIES LABELS "ui;qt" TIMEOUT 300)

  # Not a test: the Linux windows for tools/screenshots.sh.
  add_executable(ui_qt_screenshot_driver ui_qt_screenshot_driver.cpp analysis_demo_site.cpp
                                         analysis_process_${LUMIVO_PLATFORM}.cpp)
  target_include_directories(ui_qt_screenshot_driver PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(ui_qt_screenshot_driver PRIVATE lumivo_qt_ui Qt6::Test)
  target_compile_definitions(ui_qt_screenshot_driver PRIVATE
                             LUMIVO_DEMO_SITE="$<TARGET_FILE:lumivo-demo-site>")
  add_dependencies(ui_qt_screenshot_driver lumivo-demo-site)
  add_test(NAME ui_qt_player_test COMMAND ui_qt_player_test -platform offscreen)
  set_tests_properties(ui_qt_player_test PROPERTIES LABELS "ui;qt" TIMEOUT 300)
endif()

# The preview's player strip: real playback through Wine's MCI, on a null sound device
# of its own (ALSA's null plug-in) so that nothing depends on the machine's sound set-up
# and no PulseAudio configuration of the host is read.
if(WIN32)
  lumivo_add_test(ui_player_test SOURCES ui_player_test.cpp ui_gui_support.cpp ui_gui_test_main.cpp
                  LIBS lumivo_win32_ui LABELS "ui;gui;player")
  target_compile_definitions(ui_player_test PRIVATE
                             LUMIVO_DEMO_SITE_EXE="$<TARGET_FILE:lumivo-demo-site>")
  add_dependencies(ui_player_test lumivo-demo-site)
  file(WRITE ${CMAKE_BINARY_DIR}/alsa-null.conf
       "pcm.!default { type null }\nctl.!default { type null }\n")
  set_tests_properties(ui_player_test PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK wine_display
    ENVIRONMENT "ALSA_CONFIG_PATH=${CMAKE_BINARY_DIR}/alsa-null.conf;WINEDLLOVERRIDES=mscoree,mshtml=\\;winepulse.drv=d")
endif()

# The Windows queue window against the demo site: addresses pasted into the main
# window, retries, cancel, close and resume, the remembered choices, bad input.
if(WIN32)
  lumivo_add_test(ui_queue_window_test SOURCES ui_queue_window_test.cpp ui_gui_support.cpp
                  ui_gui_test_main.cpp LIBS lumivo_win32_ui LABELS "ui;gui")
  target_compile_definitions(ui_queue_window_test PRIVATE
                             LUMIVO_DEMO_SITE_EXE="$<TARGET_FILE:lumivo-demo-site>")
  add_dependencies(ui_queue_window_test lumivo-demo-site)
  set_tests_properties(ui_queue_window_test PROPERTIES SKIP_RETURN_CODE 77
                       RESOURCE_LOCK wine_display TIMEOUT 600)
  target_link_libraries(ui_queue_window_test PRIVATE lumivo_resources)
endif()

# Not a test: the queue window's message-loop delay while 1,000 songs run, and its
# memory with 10,000 addresses (README's numbers).
if(WIN32)
  add_executable(ui_queue_window_measure ui_queue_window_measure.cpp ui_gui_support.cpp)
  target_include_directories(ui_queue_window_measure PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(ui_queue_window_measure PRIVATE lumivo_win32_ui psapi)
  target_compile_definitions(ui_queue_window_measure PRIVATE
                             LUMIVO_DEMO_SITE_EXE="$<TARGET_FILE:lumivo-demo-site>")
  add_dependencies(ui_queue_window_measure lumivo-demo-site)
endif()

# The queue window against the demo site: pasted lists, retries, cancel, close and resume.
if(NOT WIN32 AND LUMIVO_QT)
  add_executable(ui_qt_queue_test ui_qt_queue_test.cpp analysis_demo_site.cpp
                                  analysis_process_${LUMIVO_PLATFORM}.cpp)
  set_target_properties(ui_qt_queue_test PROPERTIES AUTOMOC ON)
  target_include_directories(ui_qt_queue_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(ui_qt_queue_test PRIVATE lumivo_qt_ui Qt6::Test)
  target_compile_definitions(ui_qt_queue_test PRIVATE
                             LUMIVO_DEMO_SITE="$<TARGET_FILE:lumivo-demo-site>")
  add_dependencies(ui_qt_queue_test lumivo-demo-site)
  add_test(NAME ui_qt_queue_test COMMAND ui_qt_queue_test -platform offscreen)
  set_tests_properties(ui_qt_queue_test PROPERTIES LABELS "ui;qt" TIMEOUT 300)
endif()
