// platform/dbf/dbf_arquivos.hpp
// File names of tables as the shop's programs give them: written in any letter case
// ("VENDA8.dbf" for the file venda8.DBF, as on the Windows machines the tables come from) and
// often without extension.
//   LocalizarArquivo("/dados/venda8", ".DBF")      // "/dados/VENDA8.DBF" when that file exists
//   LocalizarArquivo("/dados/FORPAG.dbf", ".DBF")  // "/dados/forpag.dbf"
//   LocalizarArquivo("/dados/nada", ".DBF")        // "/dados/nada.DBF" (does not exist)
#pragma once

#include <filesystem>
#include <string_view>

namespace zelt {

// The name with extPadrao added when it has no extension, then, when no file has exactly that
// name, the folder's entry whose name matches it ignoring ASCII letter case. When none matches,
// the name with the default extension (which does not exist). The folder is taken as given
// when it exists; else each of its steps is matched in any letter case ("SUB/COPYC" for a
// folder sub, as a name typed into an upper-casing entry arrives).
std::filesystem::path LocalizarArquivo(const std::filesystem::path& nome, std::string_view extPadrao = {});

// The file beside tabela with the same stem and the extension ext, any letter case ("X.DBF",
// ".fpt" -> "x.FPT" when that is the file there).
std::filesystem::path ArquivoIrmao(const std::filesystem::path& tabela, std::string_view ext);

}  // namespace zelt
