# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX-threads
# variant, for std::thread and std::mutex) against the static libraries that
# scripts/windows/build.sh builds into a prefix of their own:
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVARDELLE_BUILD_GUI=OFF
#
# The prefix is VARDELLE_WINDOWS_PREFIX (a cache variable or an environment variable), by default
# the one the script built last.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARDELLE_WINDOWS_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VARDELLE_WINDOWS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARDELLE_WINDOWS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VARDELLE_WINDOWS_TRIPLET}-windres)
set(CMAKE_AR ${VARDELLE_WINDOWS_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VARDELLE_WINDOWS_TRIPLET}-ranlib CACHE FILEPATH "")

if(NOT VARDELLE_WINDOWS_PREFIX)
  if(DEFINED ENV{VARDELLE_WINDOWS_PREFIX})
    set(VARDELLE_WINDOWS_PREFIX "$ENV{VARDELLE_WINDOWS_PREFIX}")
  else()
    set(VARDELLE_WINDOWS_PREFIX /var/cache/vardelle-windows/current/prefix)
  endif()
endif()
set(VARDELLE_WINDOWS_PREFIX "${VARDELLE_WINDOWS_PREFIX}"
    CACHE PATH "Static libraries built for Windows by scripts/windows/build.sh")
# The checks CMake compiles in projects of their own see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARDELLE_WINDOWS_PREFIX)

# Libraries, headers and packages come from the prefix and the MinGW-w64 runtime only, never from
# the build machine; programs (pkg-config, nasm, python3) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${VARDELLE_WINDOWS_PREFIX} /usr/${VARDELLE_WINDOWS_TRIPLET})
set(CMAKE_PREFIX_PATH ${VARDELLE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's own .pc files and always answers with the static link line: every
# library there is a static archive.
set(PKG_CONFIG_EXECUTABLE ${VARDELLE_WINDOWS_PREFIX}/bin/${VARDELLE_WINDOWS_TRIPLET}-pkg-config
    CACHE FILEPATH "pkg-config for the Windows prefix" FORCE)

# No interprocedural register allocation in C++: with it, GCC lets a caller rely on the registers
# its own copy of an inline or template function leaves untouched, but on Windows the linker keeps
# one copy of such a function, maybe another library's, compiled otherwise. Qt's random generator
# lost a register to the project's copy of std::mt19937 that way and crashed.
set(CMAKE_CXX_FLAGS_INIT -fno-ipa-ra)

# One self-contained .exe: the C and C++ runtimes and winpthreads linked in, no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Tests run under Wine; GoogleTest's cases are listed when ctest runs, not while building.
find_program(VARDELLE_WINE NAMES wine wine64)
if(VARDELLE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VARDELLE_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
