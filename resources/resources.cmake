# lumivo_resources: an object library holding the compiled embedded.rc (banner, the
# built jedata.dll, win8.she, the manifest). A program links it and includes
# "resource_ids.h":
#   target_link_libraries(lumivo PRIVATE lumivo_resources)
enable_language(RC)

set(LUMIVO_RESOURCES_DIR ${PROJECT_SOURCE_DIR}/resources)
add_library(lumivo_resources OBJECT ${LUMIVO_RESOURCES_DIR}/embedded.rc)
target_include_directories(lumivo_resources
  PRIVATE ${LUMIVO_RESOURCES_DIR}/skin $<TARGET_FILE_DIR:jedata>
  PUBLIC ${LUMIVO_RESOURCES_DIR})
add_dependencies(lumivo_resources jedata)
# Rebuild the resources whenever an embedded file changes, the library above all.
set_source_files_properties(${LUMIVO_RESOURCES_DIR}/embedded.rc PROPERTIES OBJECT_DEPENDS
  "${LUMIVO_RESOURCES_DIR}/banner.jpg;${LUMIVO_RESOURCES_DIR}/skin/win8.she;${LUMIVO_RESOURCES_DIR}/lumivo.manifest;${CMAKE_BINARY_DIR}/skin/jedata.dll")

# lumivo.exe takes these resources either by compiling embedded.rc among its own sources
# or by linking lumivo_resources; either way the resource compiler has to find the built
# library and the skin file, and must run again when they change.
if(TARGET lumivo)
  get_target_property(lumivo_sources lumivo SOURCES)
  list(FILTER lumivo_sources INCLUDE REGEX "embedded\\.rc$")
  if(lumivo_sources)
    get_target_property(lumivo_source_dir lumivo SOURCE_DIR)
    set_property(TARGET lumivo APPEND PROPERTY INCLUDE_DIRECTORIES
                 ${LUMIVO_RESOURCES_DIR} ${LUMIVO_RESOURCES_DIR}/skin $<TARGET_FILE_DIR:jedata>)
    add_dependencies(lumivo jedata)
    get_source_file_property(lumivo_rc_depends ${LUMIVO_RESOURCES_DIR}/embedded.rc OBJECT_DEPENDS)
    set_source_files_properties(${LUMIVO_RESOURCES_DIR}/embedded.rc DIRECTORY ${lumivo_source_dir}
                                PROPERTIES OBJECT_DEPENDS "${lumivo_rc_depends}")
  else()
    target_link_libraries(lumivo PRIVATE lumivo_resources)
  endif()
endif()
