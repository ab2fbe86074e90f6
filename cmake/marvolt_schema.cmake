# The stand-in Marvolt schema (the demo's schema.sql) compiled into the tests and the benchmarks as
# `kMarvoltSchema`, so that each of them starts from the same tables as the demo.
set(MARVOLT_SCHEMA_SQL ${CMAKE_SOURCE_DIR}/src/tools/demo/schema.sql)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${MARVOLT_SCHEMA_SQL})
file(READ ${MARVOLT_SCHEMA_SQL} MARVOLT_SCHEMA)
configure_file(${CMAKE_CURRENT_LIST_DIR}/marvolt_schema.h.in
  ${CMAKE_BINARY_DIR}/generated/marvolt_schema.h @ONLY)
add_library(marvolt_schema INTERFACE)
target_include_directories(marvolt_schema INTERFACE ${CMAKE_BINARY_DIR}/generated)
