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
set(LUMIVO_GUIDE "${PROJECT_SOURCE_DIR}/resources/guide/使用说明.txt")
add_custom_command(
  OUTPUT ${LUMIVO_PACKAGE}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_package.py ${LUMIVO_PACKAGE}
          lumivo.exe=$<TARGET_FILE:${LUMIVO_GUI_TARGET}>
          jedata.dll=$<TARGET_FILE:jedata>
          lumivo-cli.exe=$<TARGET_FILE:${LUMIVO_CLI_TARGET}>
          "使用说明.txt=${LUMIVO_GUIDE}"
  DEPENDS ${LUMIVO_GUI_TARGET} ${LUMIVO_CLI_TARGET} jedata "${LUMIVO_GUIDE}"
          ${PROJECT_SOURCE_DIR}/tools/make_package.py
  COMMENT "Packing lumivo-win32.zip"
  VERBATIM)
add_custom_target(lumivo_package DEPENDS ${LUMIVO_PACKAGE})
