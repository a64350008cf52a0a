# Included by the Embed*.cmake scripts: writes OUT, a C++ source defining
# `const std::string_view zelt::embedded::<NAME>` = the text given (already in raw-literal form),
# touching the file only when its text changes so that nothing rebuilds for nothing.
function(zelt_gravar_embutido origem conteudo)
  set(_src "// Generated from ${origem}; do not edit.\n")
  string(APPEND _src "#include <string_view>\n")
  string(APPEND _src "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n")
  string(APPEND _src "namespace zelt::embedded {\n")
  string(APPEND _src "extern const std::string_view ${NAME};\n")
  string(APPEND _src "const std::string_view ${NAME} = R\"zelt_embed(${conteudo})zelt_embed\";\n")
  string(APPEND _src "}  // namespace zelt::embedded\n")
  file(WRITE "${OUT}.tmp" "${_src}")
  file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.tmp")
endfunction()
