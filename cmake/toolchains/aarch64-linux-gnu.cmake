# Cross build for 64-bit ARM with Debian's cross toolchain (g++-aarch64-linux-gnu,
# libc6-dev-arm64-cross). The target's libraries come from Debian's multiarch packages
# (libspng-dev:arm64, ...), which live in /usr/lib/aarch64-linux-gnu beside the build
# machine's own; headers are shared in /usr/include. Programs built here run through
# qemu-user, so CTest, the test discovery and the build steps that run a built program
# go through the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The compilers and tools are the build machine's; libraries, packages and headers are
# looked up in the multiarch folders that CMAKE_LIBRARY_ARCHITECTURE names.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# With the multiarch C library (libc6:arm64, which the target libraries above bring) the
# programs run on its own loader and libraries in /lib/aarch64-linux-gnu. The cross
# toolchain's copy in /usr/aarch64-linux-gnu is older: its loader beside the newer multiarch
# libc.so.6, which it finds first, hangs at the first thread. The multiarch folders come
# first on the library path, so the C library always matches its loader; the cross
# toolchain's folder after them still serves the C++ run-time (libstdc++.so.6,
# libgcc_s.so.1) where its multiarch packages are missing. Without multiarch the cross
# toolchain's copy is the only one, and qemu is pointed at it.
find_program(PIX32_QEMU_AARCH64 qemu-aarch64 REQUIRED)
if(EXISTS /lib/aarch64-linux-gnu/libc.so.6 AND EXISTS /lib/ld-linux-aarch64.so.1)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${PIX32_QEMU_AARCH64};-E;LD_LIBRARY_PATH=/lib/aarch64-linux-gnu:/usr/lib/aarch64-linux-gnu:/usr/aarch64-linux-gnu/lib")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PIX32_QEMU_AARCH64};-L;/usr/aarch64-linux-gnu")
endif()
