# Without a display the window program ends with exit status 1 and one line
# saying so, in the language asked for, instead of Qt's abort.
#   cmake -DEXE=<vorlo-manager> -P no_display_check.cmake
foreach(lang de en)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          ${EXE} --sim --lang ${lang}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(lang STREQUAL "de")
    set(expected "^vorlo-manager: keine grafische Anzeige erreichbar [^\n]*\n$")
  else()
    set(expected "^vorlo-manager: unable to reach a graphical display [^\n]*\n$")
  endif()
  if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "${expected}")
    message(FATAL_ERROR "--lang ${lang}: exit ${rc}, stdout \"${out}\", stderr \"${err}\"")
  endif()
endforeach()
