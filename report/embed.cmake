# Writes a file's text as a C++ constant, so the report carries it whatever
# machine it runs on (the Windows build too).
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<constant> -P embed.cmake
file(READ ${INPUT} text)
string(FIND "${text}" ")vorlo_embed\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's end marker")
endif()
# A raw string literal in pieces: compilers limit the length of one literal.
string(LENGTH "${text}" length)
set(body "")
set(at 0)
while(at LESS length)
  string(SUBSTRING "${text}" ${at} 16000 piece)
  string(APPEND body "R\"vorlo_embed(${piece})vorlo_embed\"\n")
  math(EXPR at "${at} + 16000")
endwhile()
file(WRITE ${OUTPUT}.tmp "// Made from ${INPUT} by report/embed.cmake.\nnamespace vorlo::report {\nextern const char* const ${NAME};\nconst char* const ${NAME} =\n${body};\n} // namespace vorlo::report\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
