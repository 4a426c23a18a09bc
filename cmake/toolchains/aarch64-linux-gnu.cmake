# Cross-building for 64-bit ARM Linux with Debian's cross compilers
# (crossbuild-essential-arm64) against the arm64 multiarch -dev packages.
# What the build runs of its own making (the LV2's data writer, the preset
# maker, the tests) runs under user-mode emulation, qemu-aarch64-static, no
# binfmt registration needed. It runs with the loader and C library of
# Debian's arm64 packages (libc6:arm64, which every arm64 library package
# brings), as on an arm64 machine, and not with the cross compiler's copy in
# /usr/aarch64-linux-gnu (`-L`): the programs' other libraries come from the
# arm64 packages and load that C library whatever the prefix, and a loader of
# one glibc build beside the C library of another hangs when a thread starts.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

find_program(TARNWICK_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TARNWICK_QEMU_AARCH64}")

# Libraries and headers from the arm64 packages; programs (the framework's
# juceaide, patch) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config answers for arm64.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Debian's JUCE package is the build machine's: its helper, juceaide, runs
# here, and its modules are sources for any target.
file(GLOB _tarnwick_juce_package "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*")
if(_tarnwick_juce_package AND NOT JUCE_DIR)
    list(GET _tarnwick_juce_package 0 _tarnwick_juce_package)
    set(JUCE_DIR "${_tarnwick_juce_package}" CACHE PATH "The JUCE package's CMake folder")
endif()
