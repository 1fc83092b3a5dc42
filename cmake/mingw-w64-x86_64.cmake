# Cross-builds for 64-bit Windows with Debian's mingw-w64 and runs the
# resulting .exe files through Wine.
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DKESTREL_WINDOWS_PREFIX=<prefix printed by scripts/windows-deps>
#
# The prefix may also come from the environment variable of the same name.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTREL_MINGW_TRIPLET x86_64-w64-mingw32)
# The -posix variants: only they have std::thread and std::mutex.
set(CMAKE_C_COMPILER ${KESTREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTREL_MINGW_TRIPLET}-windres)

# Where the Windows dependencies were installed.  try_compile projects read
# this file again without the cache, so the variable is forwarded to them.
if(NOT KESTREL_WINDOWS_PREFIX AND DEFINED ENV{KESTREL_WINDOWS_PREFIX})
  set(KESTREL_WINDOWS_PREFIX "$ENV{KESTREL_WINDOWS_PREFIX}")
endif()
set(KESTREL_WINDOWS_PREFIX "${KESTREL_WINDOWS_PREFIX}" CACHE PATH
    "Prefix holding the Windows builds of the dependencies (scripts/windows-deps)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTREL_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTREL_MINGW_TRIPLET})
if(KESTREL_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${KESTREL_WINDOWS_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${KESTREL_WINDOWS_PREFIX}")
endif()
# Libraries, headers and CMake packages only from the Windows roots, never the
# host's; programs (the host's tools that run during the build) only from the
# host.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config likewise: only .pc files of the Windows prefix and of mingw-w64.
set(_kestrel_pc_dirs /usr/${KESTREL_MINGW_TRIPLET}/lib/pkgconfig)
if(KESTREL_WINDOWS_PREFIX)
  list(PREPEND _kestrel_pc_dirs
       "${KESTREL_WINDOWS_PREFIX}/lib/pkgconfig" "${KESTREL_WINDOWS_PREFIX}/share/pkgconfig")
endif()
string(REPLACE ";" ":" _kestrel_pc_dirs "${_kestrel_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_kestrel_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

# GCC checks printf formats here against Microsoft's printf, which knows no
# %zu; the C++ runtime of mingw-w64 formats the GNU way instead
# (__USE_MINGW_ANSI_STDIO), as on Linux, whose build checks the same
# formats.
set(CMAKE_CXX_FLAGS_INIT "-Wno-format")

# Static runtime: the .exe then imports only Windows system DLLs, so nothing
# has to be shipped beside it (and Wine needs no DLL path).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# ctest, add_test on targets and gtest_discover_tests run the .exe files
# through Wine.
find_program(KESTREL_WINE wine NO_CMAKE_FIND_ROOT_PATH)
if(KESTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTREL_WINE}")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
