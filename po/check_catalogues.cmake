# Fails when a text in the sources has no translation in a catalogue, or a
# catalogue has an untranslated or fuzzy entry.
#   cmake -DSOURCE_DIR=<repo> -DXGETTEXT=.. -DMSGCMP=.. -DWORK_DIR=<dir> -P check_catalogues.cmake

set(pot ${WORK_DIR}/vorlo-check.pot)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DXGETTEXT=${XGETTEXT}
                        -DOUTPUT=${pot} -P ${CMAKE_CURRENT_LIST_DIR}/make_pot.cmake
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not extract the texts")
endif()
set(failed FALSE)
foreach(lang de en)
  execute_process(COMMAND ${MSGCMP} ${SOURCE_DIR}/po/${lang}.po ${pot}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "po/${lang}.po lacks translations (run the `pot` target, then translate):\n${err}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "catalogues incomplete")
endif()
message(STATUS "catalogues complete")
