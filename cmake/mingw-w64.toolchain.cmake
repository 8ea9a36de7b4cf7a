# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads) against a
# sysroot of the libraries built from Debian 12's source packages (scripts/windows/build.sh
# unpacks a ready one). The sysroot's folder comes from -DQEVRA_WIN64_SYSROOT=... or the
# environment variable of that name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(qevra_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${qevra_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${qevra_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${qevra_triple}-windres)

if(NOT QEVRA_WIN64_SYSROOT)
  set(QEVRA_WIN64_SYSROOT "$ENV{QEVRA_WIN64_SYSROOT}")
endif()
if(NOT QEVRA_WIN64_SYSROOT OR NOT IS_DIRECTORY "${QEVRA_WIN64_SYSROOT}")
  message(FATAL_ERROR "Set QEVRA_WIN64_SYSROOT to the unpacked Windows sysroot")
endif()
# try_compile projects read the toolchain file again: hand the folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QEVRA_WIN64_SYSROOT)
set(ENV{QEVRA_WIN64_SYSROOT} "${QEVRA_WIN64_SYSROOT}")

set(CMAKE_FIND_ROOT_PATH "${QEVRA_WIN64_SYSROOT}" /usr/${qevra_triple})
set(CMAKE_PREFIX_PATH "${QEVRA_WIN64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_LIBDIR}
    "${QEVRA_WIN64_SYSROOT}/lib/pkgconfig:${QEVRA_WIN64_SYSROOT}/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Qt's code generators (moc, rcc, uic) are the build machine's own.
set(QT_HOST_PATH /usr CACHE PATH "Qt host tools")

find_program(QEVRA_WINE NAMES wine64 wine)
if(QEVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEVRA_WINE})
endif()
