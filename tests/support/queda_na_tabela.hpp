// tests/support/queda_na_tabela.hpp
// A power cut in the table layer's work run in a forked child (MortoNaAlteracao), for tests
// that do not start a program of their own (support/queda_de_energia.hpp does that, with a
// preloaded library). The layer tells each sync of a file it makes (GAposSincronizar); the
// child then copies the file's whole content beside it, "<file>.sincronizado", as that
// library's shadows. After the child is killed, Cortar gives a folder as the disk holds it
// after the cut: each file of the list back to its shadow, except those the kernel is taken to
// have written back whole on its own (by extension).
//   QuedaNaTabela queda({pasta / "CADPRO.DBF", pasta / "CADPRO.FPT", pasta / "CADPRO.cdx"});
//   MortoNaAlteracao(n, [&] { queda.Acompanhar(); ...work... });
//   queda.Cortar(pasta, pasta2, {".DBF", ".FPT"});   // table and memo written back, index not
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/dbf/dbf_io.hpp"

namespace zelt::teste {

class QuedaNaTabela {
 public:
  // The files (in one folder) whose content a cut puts back; their current content counts as
  // synced from now on.
  explicit QuedaNaTabela(std::vector<std::filesystem::path> arquivos) : FArquivos(std::move(arquivos)) {
    namespace fs = std::filesystem;
    for (const fs::path& a : FArquivos)
      if (fs::exists(a)) fs::copy_file(a, Sombra(a), fs::copy_options::overwrite_existing);
  }

  static std::filesystem::path Sombra(const std::filesystem::path& arquivo) {
    return arquivo.string() + ".sincronizado";
  }

  // In the child, before the work: each sync the layer makes of a file with a shadow renews it.
  static void Acompanhar() { GAposSincronizar = Guardar; }

  // The folder `de` after the cut, made at `para`: every file of the list (by name) from its
  // shadow, but those whose extension is in `escritos`, kept as the work left them; no shadow
  // goes along.
  void Cortar(const std::filesystem::path& de, const std::filesystem::path& para,
              const std::set<std::string>& escritos) const {
    namespace fs = std::filesystem;
    fs::copy(de, para);
    for (const fs::path& a : FArquivos) {
      const fs::path aqui = para / a.filename();
      if (!escritos.count(a.extension().string()) && fs::exists(Sombra(aqui)))
        fs::copy_file(Sombra(aqui), aqui, fs::copy_options::overwrite_existing);
      fs::remove(Sombra(aqui));
    }
  }

 private:
  static void Guardar(int fd) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path arquivo = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec || !fs::exists(Sombra(arquivo))) return;
    std::string dados(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (::pread(fd, dados.data(), dados.size(), 0) != static_cast<ssize_t>(dados.size())) std::abort();
    const fs::path temporario = Sombra(arquivo).string() + ".tmp";
    std::ofstream(temporario, std::ios::binary).write(dados.data(), static_cast<std::streamsize>(dados.size()));
    fs::rename(temporario, Sombra(arquivo));
  }

  std::vector<std::filesystem::path> FArquivos;
};

}  // namespace zelt::teste
