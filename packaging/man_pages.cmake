# Manual pages of both programs, made by help2man from their --help at build
# time: English in man1, German in de/man1. Without help2man (a build that
# did not run scripts/bootstrap) they are left out with a note; the package
# check then says what is missing.
find_program(HELP2MAN_EXECUTABLE help2man)
find_program(GZIP_EXECUTABLE gzip)
if(NOT HELP2MAN_EXECUTABLE OR NOT GZIP_EXECUTABLE)
  message(STATUS "help2man or gzip not found: no manual pages")
  return()
endif()

set(man_programs vorlo)
set(man_summary_vorlo_en "set up, check and flash Vorlo push-button switches from the command line")
set(man_summary_vorlo_de "Vorlo-Taster auf der Kommandozeile einrichten, prüfen und flashen")
if(TARGET vorlo-manager)
  list(APPEND man_programs vorlo-manager)
  set(man_summary_vorlo-manager_en "set up Vorlo push-button switches through an FTDI USB adapter")
  set(man_summary_vorlo-manager_de "Vorlo-Taster über einen FTDI-USB-Adapter einrichten")
endif()

set(man_pages)
foreach(program ${man_programs})
  foreach(lang en de)
    if(lang STREQUAL en)
      set(dir ${CMAKE_BINARY_DIR}/share/man/man1)
    else()
      set(dir ${CMAKE_BINARY_DIR}/share/man/${lang}/man1)
    endif()
    set(page ${dir}/${program}.1)
    # help2man runs the program in the page's locale (it clears LANGUAGE),
    # and the programs take their language from it; the catalogues lie
    # beside them in the build tree.
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/man_page.sh ${HELP2MAN_EXECUTABLE} ${GZIP_EXECUTABLE}
              $<TARGET_FILE:${program}> ${lang} ${man_summary_${program}_${lang}} ${PROJECT_VERSION}
              ${page}.gz
      DEPENDS ${program} vorlo_catalogues ${CMAKE_CURRENT_SOURCE_DIR}/man_page.sh
      COMMENT "Manual page of ${program} (${lang})"
      VERBATIM)
    list(APPEND man_pages ${page}.gz)
    if(lang STREQUAL en)
      install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${lang}/man1)
    endif()
  endforeach()
endforeach()
add_custom_target(vorlo_man_pages ALL DEPENDS ${man_pages})
