# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix-thread compiler), tests run
# under Wine:
#
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64.cmake
#
# Every program and library links the compiler's runtime statically, so nothing but the system's
# own DLLs and the project's is needed beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A DLL exports what it marks, or else all of its own functions: never those of the runtime
# linked into it.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")

# Programs built here (the tests, and the generators of the mesh and waves) run under Wine.
find_program(KESTREX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KESTREX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTREX_WINE})
endif()
