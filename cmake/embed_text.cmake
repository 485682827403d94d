# Writes a C++ source that holds a text file as one string constant, so that
# a program carries the text built in from the same source as its data file:
#   cmake -DIN=<text> -DOUT=<source.cpp> -DNAME=<constant> -DHEADER=<include> -P embed_text.cmake
file(READ ${IN} text)
string(FIND "${text}" ")qxtext\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${IN} holds the raw string's end mark")
endif()
file(WRITE ${OUT}.new "// Made by the build from ${IN}; do not edit.\n#include \"${HEADER}\"\n\nextern const char ${NAME}[] = R\"qxtext(${text})qxtext\";\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.new ${OUT})
file(REMOVE ${OUT}.new)
