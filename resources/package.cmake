# lumivo_package: lumivo-win32.zip with lumivo.exe, jedata.dll beside it (so that a user
# who may not write to C:\Windows still starts the program), lumivo-cli.exe and the
# user guide.   cmake --build build/windows --target lumivo_package
set(LUMIVO_GUI_TARGET lumivo CACHE STRING "The target that builds lumivo.exe")
set(LUMIVO_CLI_TARGET lumivo-cli CACHE STRING "The target that builds lumivo-cli.exe")

if(NOT TARGET ${LUMIVO_GUI_TARGET} OR NOT TARGET ${LUMIVO_CLI_TARGET})
  message(STATUS "lumivo_package: needs targets ${LUMIVO_GUI_TARGET} and ${LUMIVO_CLI_TARGET}; not defined")
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LUMIVO_PACKAGE ${CMAKE_BINARY_DIR}/lumivo-win32.zip)
# The guide names the configured site in its examples.
set(LUMIVO_GUIDE "${CMAKE_CURRENT_BINARY_DIR}/使用说明.txt")
configure_file("${PROJECT_SOURCE_DIR}/resources/guide/使用说明.txt" "${LUMIVO_GUIDE}" @ONLY)
set(LUMIVO_PACKAGE_ENTRIES
    lumivo.exe=$<TARGET_FILE:${LUMIVO_GUI_TARGET}>
    jedata.dll=$<TARGET_FILE:jedata>
    lumivo-cli.exe=$<TARGET_FILE:${LUMIVO_CLI_TARGET}>
    "使用说明.txt=${LUMIVO_GUIDE}")
add_custom_command(
  OUTPUT ${LUMIVO_PACKAGE}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_package.py ${LUMIVO_PACKAGE}
          ${LUMIVO_PACKAGE_ENTRIES}
  DEPENDS ${LUMIVO_GUI_TARGET} ${LUMIVO_CLI_TARGET} jedata "${LUMIVO_GUIDE}"
          ${PROJECT_SOURCE_DIR}/tools/make_package.py
  COMMENT "Packing lumivo-win32.zip"
  VERBATIM)
# Part of every build: packing takes a moment, and the test below checks the result.
add_custom_target(lumivo_package ALL DEPENDS ${LUMIVO_PACKAGE})

if(BUILD_TESTING)
  add_test(NAME package_contents
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_package.py --check
                   ${LUMIVO_PACKAGE} ${LUMIVO_PACKAGE_ENTRIES})
  set_tests_properties(package_contents PROPERTIES LABELS "skin;package")
endif()
