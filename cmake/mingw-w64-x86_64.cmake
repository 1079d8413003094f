# Cross build for 64-bit Windows with Debian's MinGW-w64. Used by
# scripts/build-windows.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compilers.cmake)

# The programs run on machines without the MinGW runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Released programs without their symbols: the window with Qt linked in drops
# from about 35 MB to about 14 MB.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# The ZIP unpacks into one folder: vorlo.exe with locale\<lang>\LC_MESSAGES\
# and vorlo\scenarios\ beside it, where the program looks for them.
set(CMAKE_INSTALL_BINDIR "." CACHE PATH "")
set(CMAKE_INSTALL_DATADIR "." CACHE PATH "")
set(CMAKE_INSTALL_LOCALEDIR "locale" CACHE PATH "")

# The static Qt of scripts/build-qt-mingw: its packages are found inside it,
# its tools (moc, uic) come from the host Qt of the same version.
if(VORLO_QT_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VORLO_QT_MINGW_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${VORLO_QT_MINGW_PREFIX})
endif()
