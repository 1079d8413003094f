# `cpack -G ZIP` in the Windows build tree: vorlo.exe, the catalogues and the
# example scenarios in one folder. The fake ftd2xx.dll of the tests has no
# install rule and so never gets in; the real one comes with FTDI's driver.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vorlo)
set(CPACK_PACKAGE_VENDOR Halvenor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vorlo-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
