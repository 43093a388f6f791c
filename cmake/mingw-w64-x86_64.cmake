# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread needs). Programs link statically, so the .exe files
# run without DLLs beside them, and run through Wine when cross-built, which
# lets ctest and GoogleTest's test discovery start them.
#
# DEMOKIT_WINDOWS_DEPS names a prefix with the libraries that Debian ships for
# Linux only, cross-built by scripts/windows-deps.sh.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# try_compile projects read this file again; the prefix has to reach them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEMOKIT_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DEMOKIT_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${DEMOKIT_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(DEMOKIT_WINE NAMES wine wine64)
if(DEMOKIT_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${DEMOKIT_WINE})
endif()
