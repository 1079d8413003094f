# Extracts every text marked with Tr() or TrNoop() from the sources into a
# PO template. Used by the `pot` target and by the catalogue check.
#   cmake -DSOURCE_DIR=<repo> -DXGETTEXT=<xgettext> -DOUTPUT=<file.pot> -P make_pot.cmake

set(dirs app cli common frontend link protocol service settings sim update history station report)
set(sources)
foreach(dir ${dirs})
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)

execute_process(
  COMMAND ${XGETTEXT}
          --language=C++ --from-code=UTF-8
          -kTr -kTrNoop
          --add-comments=TRANSLATORS:
          --add-location=file
          --package-name=vorlo --package-version=5.32
          --msgid-bugs-address=Halvenor
          --copyright-holder=Halvenor
          -o ${OUTPUT}
          ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "xgettext failed (${rc})")
endif()
