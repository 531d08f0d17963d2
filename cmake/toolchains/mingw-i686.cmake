# Cross-compiling the Windows side of the 32-bit product: MinGW-w64, i686, posix threads.
# Used by the setuphook DLL, by the Windows test programs of the platform layer and, with
# CORVO_QT_MINGW_DIR naming an unpacked Qt SDK for this compiler, by the client's Windows build
# (scripts/build-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
if(CORVO_QT_MINGW_DIR)
    # Qt's packages, libraries and headers come from the SDK; its host tools (moc, rcc, repc,
    # qmlcachegen) are Linux programs the SDK's package files name directly.
    list(APPEND CMAKE_FIND_ROOT_PATH "${CORVO_QT_MINGW_DIR}")
    list(APPEND CMAKE_PREFIX_PATH "${CORVO_QT_MINGW_DIR}")
endif()
# try_compile projects see the SDK too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVO_QT_MINGW_DIR)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
