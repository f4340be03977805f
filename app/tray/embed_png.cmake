# Writes a C++ source holding the bytes of INPUT as tray::embedded_png().
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}.part
     "#include \"app/tray/icons.hpp\"\n"
     "namespace rurored::tray {\n"
     "namespace {\nconst unsigned char bytes[] = {${bytes}};\n}  // namespace\n"
     "std::span<const unsigned char> embedded_png() { return bytes; }\n"
     "}  // namespace rurored::tray\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
