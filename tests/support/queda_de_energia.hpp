// tests/support/queda_de_energia.hpp
// QuedaDeEnergia: a power cut for a program run as a child process. After a cut, a file holds
// what it held at its last successful fsync (or fdatasync, syncfs, sync); whatever was written
// after it is lost, and a file made during the run and never synced is gone. The program runs
// with the library support/queda_de_energia.c preloaded, which, at each sync of a tracked file,
// copies the file's content into "<file>.sincronizado" (its shadow); Cortar, once the program
// has been killed, puts each shadow in the place of its file.
//
//   QuedaDeEnergia queda(QuedaDeEnergia::BaseSqlite(pasta / "Base" / "NFCe.sqlite"), true);
//   {
//     AmbienteAplicado a(queda.Ambiente());   // for the spawn only
//     processo = std::make_unique<ProcessoFilho>(argumentos, pasta / "saida.txt");
//   }
//   ... wait until it stops at its mark (ZELT_NFCE_PARAR_EM), then processo->Matar();
//   queda.Cortar();   // the store as the disk holds it after the cut
//
// The state when Preparar is called counts as on disk: each existing file's content is its
// shadow from the start. comSincronia false plays a program that syncs nothing (an earlier
// build whose commits were never synced): the library is still preloaded but told of no file,
// so after the cut every file is as it was before the run.
//
// An SQLite database is its file and its WAL (BaseSqlite); its shared-memory index (-shm) is
// removed by the cut, as SQLite rebuilds it from the WAL. The model is a clean one: a file is
// never left with part of its unsynced writes, which a real disk may do.
//
// Failures (a folder that does not exist, a file that cannot be copied, a path the library
// cannot take) raise std::filesystem::filesystem_error or std::invalid_argument. Cortar while
// the program still runs gives no meaningful state: kill it first. The library's path comes from
// the build (ZELT_QUEDA_LIB, defined for the end-to-end test program; Biblioteca and Ambiente
// exist only with it). A test program that links the library in cuts its own forked children
// (support/cortado_na_alteracao.hpp).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace zelt::teste {

// Environment variables set while the object lives (for the spawn of a child), each put back as
// it was, or unset, when it goes.
class AmbienteAplicado {
 public:
  explicit AmbienteAplicado(const std::vector<std::pair<std::string, std::string>>& variaveis) {
    for (const auto& [nome, valor] : variaveis) {
      const char* antes = ::getenv(nome.c_str());
      FAntes.emplace_back(nome, antes != nullptr ? std::optional<std::string>(antes) : std::nullopt);
      ::setenv(nome.c_str(), valor.c_str(), 1);
    }
  }
  ~AmbienteAplicado() {
    for (auto it = FAntes.rbegin(); it != FAntes.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }
  AmbienteAplicado(const AmbienteAplicado&) = delete;
  AmbienteAplicado& operator=(const AmbienteAplicado&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FAntes;
};

class QuedaDeEnergia {
 public:
  QuedaDeEnergia() = default;
  QuedaDeEnergia(const std::vector<std::filesystem::path>& arquivos, bool comSincronia) {
    Preparar(arquivos, comSincronia);
  }

  // An SQLite database in WAL mode: the file and its WAL.
  static std::vector<std::filesystem::path> BaseSqlite(const std::filesystem::path& base) {
    return {base, base.string() + "-wal"};
  }
  // Where the library keeps the content of a file as of its last sync.
  static std::filesystem::path Sombra(const std::filesystem::path& arquivo) {
    return arquivo.string() + ".sincronizado";
  }
#ifdef ZELT_QUEDA_LIB
  static std::filesystem::path Biblioteca() { return ZELT_QUEDA_LIB; }
#endif

  // Tracks these files (their folders must exist; the files need not) from now on: the shadows
  // of an earlier run go, and each existing file's current content becomes its shadow.
  void Preparar(const std::vector<std::filesystem::path>& arquivos, bool comSincronia) {
    namespace fs = std::filesystem;
    std::vector<fs::path> canonicos;
    for (const fs::path& a : arquivos) {
      // The file itself may not exist yet; the library compares what the kernel reports for a
      // descriptor, a path without links.
      const fs::path absoluto = fs::absolute(a);
      const fs::path c = fs::canonical(absoluto.parent_path()) / absoluto.filename();
      if (c.string().find(':') != std::string::npos)
        throw std::invalid_argument("QuedaDeEnergia: caminho com ':' não pode ser acompanhado: " + c.string());
      canonicos.push_back(c);
    }
    for (const fs::path& c : canonicos) {
      RemoverSombras(c);
      if (fs::exists(c)) fs::copy_file(c, Sombra(c), fs::copy_options::overwrite_existing);
    }
    FArquivos = std::move(canonicos);
    FComSincronia = comSincronia;
  }

#ifdef ZELT_QUEDA_LIB
  // The variables for the program's process: the library preloaded, the files it tracks (none
  // without sincronia), and, for a program built with AddressSanitizer, the sanitizer told not
  // to refuse a library loaded before its own (ASAN_OPTIONS as it is, plus that).
  std::vector<std::pair<std::string, std::string>> Ambiente() const {
    std::string arquivos;
    if (FComSincronia) {
      for (const auto& a : FArquivos) arquivos += (arquivos.empty() ? "" : ":") + a.string();
    }
    const char* preload = ::getenv("LD_PRELOAD");
    const char* asan = ::getenv("ASAN_OPTIONS");
    const std::string asanAntes = asan != nullptr ? asan : "";
    return {{"LD_PRELOAD", Biblioteca().string() +
                               (preload != nullptr && *preload != '\0' ? std::string(":") + preload : "")},
            {"ZELT_QUEDA_ARQUIVOS", arquivos},
            {"ASAN_OPTIONS", asanAntes + (asanAntes.empty() ? "" : ":") + "verify_asan_link_order=0"}};
  }
#endif

  // After the program was killed: each file becomes its shadow, or goes when it has none (made
  // during the run, never synced); no shadow is left; an SQLite database loses its -shm.
  void Cortar() {
    namespace fs = std::filesystem;
    for (const fs::path& a : FArquivos) {
      const fs::path sombra = Sombra(a);
      if (fs::exists(sombra)) {
        // Into the file the name holds, as a disk keeps it: a file a cut puts back keeps its
        // inode (a journal that knows it by device and inode still finds it).
        if (fs::is_regular_file(fs::symlink_status(a))) fs::copy_file(sombra, a, fs::copy_options::overwrite_existing);
        else fs::rename(sombra, a);
      } else {
        fs::remove(a);
      }
      RemoverSombras(a);
      fs::remove(a.string() + "-shm");
      const std::string nome = a.string();
      if (nome.ends_with("-wal")) fs::remove(nome.substr(0, nome.size() - 4) + "-shm");
    }
  }

  const std::vector<std::filesystem::path>& Arquivos() const { return FArquivos; }

 private:
  // The shadow and the temporary files a process killed in the middle of a copy left
  // ("<file>.sincronizado.<pid>.tmp").
  static void RemoverSombras(const std::filesystem::path& arquivo) {
    namespace fs = std::filesystem;
    fs::remove(Sombra(arquivo));
    const std::string prefixo = Sombra(arquivo).filename().string() + ".";
    for (const auto& e : fs::directory_iterator(arquivo.parent_path())) {
      const std::string nome = e.path().filename().string();
      if (nome.starts_with(prefixo) && nome.ends_with(".tmp")) fs::remove(e.path());
    }
  }

  std::vector<std::filesystem::path> FArquivos;
  bool FComSincronia = true;
};

}  // namespace zelt::teste
