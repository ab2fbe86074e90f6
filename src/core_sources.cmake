# The core library's files (task, loadfile, import, load), listed once for the program's build and
# for the fuzzing build, which compiles them again with its own sanitizers. Picked up by pattern,
# so adding a file needs no edit here.
file(GLOB MARVOLT_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/task/*.cpp ${CMAKE_CURRENT_LIST_DIR}/task/*.h
  ${CMAKE_CURRENT_LIST_DIR}/loadfile/*.cpp ${CMAKE_CURRENT_LIST_DIR}/loadfile/*.h
  ${CMAKE_CURRENT_LIST_DIR}/import/*.cpp ${CMAKE_CURRENT_LIST_DIR}/import/*.h
  ${CMAKE_CURRENT_LIST_DIR}/load/*.cpp ${CMAKE_CURRENT_LIST_DIR}/load/*.h)
# What only one platform has sits in a file named for it.
if(WIN32)
  list(FILTER MARVOLT_CORE_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
else()
  list(FILTER MARVOLT_CORE_SOURCES EXCLUDE REGEX "_windows\\.cpp$")
endif()
