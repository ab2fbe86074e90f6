# Cross-builds for 64-bit Windows with Debian's mingw-w64 (POSIX threads, so std::thread works)
# against the libraries scripts/windows-toolchain installs into its cache.
#
# The cache folder is $MARVOLT_WIN64_CACHE, else ${XDG_CACHE_HOME:-$HOME/.cache}/marvolt-win64;
# the libraries are in its prefix/ folder. `cmake -P` on this file prints the cache folder, so the
# script and every build agree on it.

if(DEFINED ENV{MARVOLT_WIN64_CACHE} AND NOT "$ENV{MARVOLT_WIN64_CACHE}" STREQUAL "")
  set(MARVOLT_WIN64_CACHE "$ENV{MARVOLT_WIN64_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(MARVOLT_WIN64_CACHE "$ENV{XDG_CACHE_HOME}/marvolt-win64")
else()
  set(MARVOLT_WIN64_CACHE "$ENV{HOME}/.cache/marvolt-win64")
endif()
set(MARVOLT_WIN64_PREFIX "${MARVOLT_WIN64_CACHE}/prefix")

if(CMAKE_SCRIPT_MODE_FILE)
  message(NOTICE "${MARVOLT_WIN64_CACHE}")
  return()
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

# Host programs (moc, uic, rcc, wine) come from Debian; libraries, headers and CMake packages only
# from the cross prefix and the mingw-w64 runtime, never from the host's /usr.
set(CMAKE_FIND_ROOT_PATH "${MARVOLT_WIN64_PREFIX}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_PREFIX_PATH "${MARVOLT_WIN64_PREFIX}")

# Debian's qt6-base-dev is the same Qt 6.4.2: its moc, rcc and uic serve the Windows build.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
