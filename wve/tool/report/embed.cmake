# Writes OUTPUT, a C++ header that holds the bytes of INPUT as the
# character array NAME, closed by a 0. With JOIN_LINES the line ends are
# left out, so a style written one rule a line reaches the page as one
# line. Run at build time: cmake -DINPUT=... -DOUTPUT=... -DNAME=...
# [-DJOIN_LINES=1] -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
if(JOIN_LINES)
  string(REPLACE "0x0d," "" bytes "${bytes}")
  string(REPLACE "0x0a," "" bytes "${bytes}")
endif()
# Sixteen bytes a line.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
get_filename_component(from "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "/* Made at build time from ${from}; not to be edited. */\n"
  "static const char ${NAME}[] = {\n${bytes}0};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
