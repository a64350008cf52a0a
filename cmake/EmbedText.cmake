# cmake -DIN=<file> -DOUT=<file.cpp> -DNAME=<identifier> -P EmbedText.cmake
# Writes a C++ source defining `const std::string_view zelt::embedded::<NAME>` with the
# bytes of IN, so data files ship inside the library instead of beside the program.
# A raw string literal keeps the file readable and fast to compile; the data must not
# contain the delimiter `)zelt_embed"`.
file(READ "${IN}" _conteudo)
string(FIND "${_conteudo}" ")zelt_embed\"" _pos)
if(NOT _pos EQUAL -1)
  message(FATAL_ERROR "EmbedText: ${IN} holds the raw-string delimiter")
endif()
set(_src "// Generated from ${IN} by cmake/EmbedText.cmake; do not edit.\n")
string(APPEND _src "#include <string_view>\n")
string(APPEND _src "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n")
string(APPEND _src "namespace zelt::embedded {\n")
string(APPEND _src "extern const std::string_view ${NAME};\n")
string(APPEND _src "const std::string_view ${NAME} = R\"zelt_embed(${_conteudo})zelt_embed\";\n")
string(APPEND _src "}  // namespace zelt::embedded\n")
file(WRITE "${OUT}.tmp" "${_src}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
