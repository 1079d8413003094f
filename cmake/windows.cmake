# What the Windows build needs in place of Debian's native packages.
# Included by the top CMakeLists.txt when building for Windows. A native
# build on Windows finds nlohmann-json and GoogleTest as packages instead.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 REQUIRED)
  find_package(CLI11 2 REQUIRED)
  return()
endif()

# nlohmann-json and CLI11 are header-only; their package configs would add /usr/include,
# which must never reach the MinGW compiler (glibc headers would shadow the
# MinGW ones). A directory of its own with just that header tree does.
set(vorlo_shim ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${vorlo_shim})
file(CREATE_LINK /usr/include/nlohmann ${vorlo_shim}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${vorlo_shim})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
set(nlohmann_json_FOUND TRUE)
file(CREATE_LINK /usr/include/CLI ${vorlo_shim}/CLI SYMBOLIC)
add_library(CLI11 INTERFACE)
target_include_directories(CLI11 SYSTEM INTERFACE ${vorlo_shim})
add_library(CLI11::CLI11 ALIAS CLI11)

# GoogleTest compiled from Debian's sources (googletest package).
if(VORLO_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  # tests/ asks for find_package(GTest): answer it with the targets above.
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake "set(GTest_FOUND TRUE)\n")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config-version.cmake
       "set(PACKAGE_VERSION_COMPATIBLE TRUE)\nset(PACKAGE_VERSION_EXACT FALSE)\n")

  # Every test program runs under Wine, in a prefix of this build tree that
  # scripts/test creates once per run.
  find_program(VORLO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  set(VORLO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()
