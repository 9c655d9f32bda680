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
  "${LUMIVO_RESOURCES_DIR}/banner.jpg;${LUMIVO_RESOURCES_DIR}/skin/win8.she;${LUMIVO_RESOURCES_DIR}/lumivo.manifest;${LUMIVO_RESOURCES_DIR}/resource_ids.h;${CMAKE_BINARY_DIR}/skin/jedata.dll")
