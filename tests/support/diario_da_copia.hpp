// tests/support/diario_da_copia.hpp
// What the tests of a Copy's journal share: a picture of a folder to tell that nothing in it
// changed (every name with its inode and bytes; what is no regular file by its mode, never
// opened: a FIFO's open would wait), a file's identity as a journal names it ("dev<TAB>inode"),
// and a journal of the current layout with its digest over the lines given.
//   const auto antes = RetratoDaPasta(pasta);
//   GravarArquivo(pasta / "X.tmp-copy.JNL", DiarioDeCopia("destino\tX.DBF\tX.tmp-copy.DBF\n"));
//   EXPECT_EQ(RetratoDaPasta(pasta), antes);
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/core/hash.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt::teste {

inline std::map<std::string, std::string> RetratoDaPasta(const std::filesystem::path& pasta) {
  std::map<std::string, std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    r[e.path().filename().string()] =
        std::to_string(st.st_ino) + ":" +
        (S_ISREG(st.st_mode) ? LerArquivo(e.path()) : "modo " + std::to_string(st.st_mode));
  }
  return r;
}

inline std::string IdentidadeNoDiario(const std::filesystem::path& arquivo) {
  struct stat st {};
  ::lstat(arquivo.c_str(), &st);
  return std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino);
}

inline std::string DiarioDeCopia(const std::string& linhas) {
  const std::string t = "ZELT-COPIA\t2\n" + linhas;
  return t + "fim\t" + ParaHex(SHA256(t)) + "\n";
}

}  // namespace zelt::teste
