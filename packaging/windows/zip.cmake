# What the Windows build installs besides the programs and catalogues, and
# `cpack -G ZIP` of it. The ZIP and the setup (make-setup) hold the same
# files. The fake ftd2xx.dll of the tests has no install rule and so never
# gets in; the real one comes with FTDI's driver.

# The station of the tour in the READMEs: its recipe names its settings and
# HEX file beside it. The scenarios themselves come from sim/.
file(GLOB vorlo_station_files CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/sim/scenarios/*.ini ${CMAKE_SOURCE_DIR}/sim/scenarios/*.hex)
install(FILES ${vorlo_station_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorlo/scenarios)

# Short READMEs for Notepad: CRLF line ends.
foreach(readme LIESMICH.txt README.txt)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${readme} ${CMAKE_CURRENT_BINARY_DIR}/${readme}
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${readme} DESTINATION .)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vorlo)
set(CPACK_PACKAGE_VENDOR Halvenor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vorlo-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
