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

// The file beside tabela with the same stem and the extension ext (its memo file, its
// structural index). Taken in the table's own letter case first: the stem exactly as the
// table's, the extension in any case, the table's extension case preferred
// ("produtos.dbf", ".FPT" -> "produtos.fpt" even when PRODUTOS.FPT is there too). Else a file of
// another case ("X.DBF", ".fpt" -> "x.FPT", tables copied from Windows), but only when that file
// can be no other table's: when the folder holds a second table whose name differs from this
// one's only in letter case, or two such files, raises EZeltDbfException ("Arquivo ambíguo")
// naming them. When there is none, the stem as the table's with ext as given (a new file).
std::filesystem::path ArquivoIrmao(const std::filesystem::path& tabela, std::string_view ext);
// The work file of an operation on a file, beside it: "<name>.tmp-<operacao>" ("VENDAS.DBF" ->
// "VENDAS.DBF.tmp-pack"). Its stem is no table's, so it is never taken for a companion file's
// owner; a leftover of a killed run is replaced by the next run of the operation.
std::filesystem::path ArquivoDeObra(const std::filesystem::path& arquivo, std::string_view operacao);
// The same in the table's own case only: the name a new companion file is created under.
std::filesystem::path ArquivoIrmaoProprio(const std::filesystem::path& tabela, std::string_view ext);

}  // namespace zelt
