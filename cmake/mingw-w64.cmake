# Cross build for Windows with Debian's mingw-w64:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# VELLUMI_WINDOWS_ARCH is i686 (the 32-bit program, the default) or x86_64.
set(VELLUMI_WINDOWS_ARCH "i686" CACHE STRING "i686 or x86_64")
set_property(CACHE VELLUMI_WINDOWS_ARCH PROPERTY STRINGS i686 x86_64)
if(NOT VELLUMI_WINDOWS_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "VELLUMI_WINDOWS_ARCH must be i686 or x86_64")
endif()
set(triple "${VELLUMI_WINDOWS_ARCH}-w64-mingw32")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VELLUMI_WINDOWS_ARCH})
# The win32 thread model: the program has one thread and needs no winpthread DLL.
set(CMAKE_C_COMPILER ${triple}-gcc-win32)
set(CMAKE_CXX_COMPILER ${triple}-g++-win32)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
