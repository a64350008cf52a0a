// tests/support/pki_de_teste.hpp
// The test PKI, made with the openssl command once per build folder and shared by every test
// process of that build, side by side under ctest -j: the security PKI of
// tests/fiscal/security/gerar_pki.sh (the test CA, PFX files with password 1234, an expired
// certificate, two that expire in 15 and 16 days, a softhsm2 token with PIN 1234) and the HTTPS
// server certificates of tests/support/gerar_pki_servidor.sh.
//   PkiTeste() / "a1.pfx"        // the shared folder: read it, never write into it
//   TokenDoProcesso();           // this process's own copy of the token; SOFTHSM2_CONF set
// The generic part, PastaGeradaEmCache, keeps a folder made by scripts under a root folder
// (<build>/pki-testes for the PKI):
//   - one process makes it while holding <root>/trava (flock); the others wait and reuse it;
//   - its name carries a hash of the scripts' contents and the local date, so an edited script
//     or a new day makes a new one: certificates made for "16 days from now" stay exactly that,
//     as the tests count days by calendar date;
//   - a process holds a shared flock on the em-uso file of the folder it uses, so an old folder
//     goes only once no running test reads it any longer;
//   - a folder whose generation died half-way has no "completa" mark and is made again.
// A script that fails raises std::runtime_error carrying what it printed.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "arquivos_temporarios.hpp"

namespace zelt::teste {

namespace pki_detalhe {

inline std::string Conteudo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("não foi possível ler " + p.string());
  std::ostringstream texto;
  texto << f.rdbuf();
  return std::move(texto).str();
}

// The path as one single-quoted shell word.
inline std::string Palavra(const std::filesystem::path& p) {
  std::string r = "'";
  for (char c : p.string()) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// FNV-1a: stable across runs and compilers, enough to tell one script text from another.
inline std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t h = 14695981039346656037ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

inline std::string DataLocal() {
  const std::time_t agora = std::time(nullptr);
  std::tm t{};
  localtime_r(&agora, &t);
  char texto[16];
  std::strftime(texto, sizeof texto, "%Y%m%d", &t);
  return texto;
}

// An open file descriptor with a flock on it; both go with the object.
class Trava {
 public:
  Trava(const std::filesystem::path& arquivo, int modo)
      : FFd(::open(arquivo.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
    if (FFd < 0 || ::flock(FFd, modo) != 0) {
      Soltar();
      if (!(modo & LOCK_NB)) throw std::runtime_error("não foi possível travar " + arquivo.string());
    }
  }
  ~Trava() { Soltar(); }
  Trava(Trava&& t) noexcept : FFd(std::exchange(t.FFd, -1)) {}
  Trava& operator=(Trava&&) = delete;
  bool Obtida() const { return FFd >= 0; }

 private:
  void Soltar() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }
  int FFd;
};

// The folder that holds the test programs: the build folder.
inline std::filesystem::path PastaDaCompilacao() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace pki_detalhe

// A folder made by scripts and kept under raiz, with a shared lock on it for as long as the
// object lives (so no other process removes it meanwhile).
class TPastaEmCache {
 public:
  TPastaEmCache(std::filesystem::path caminho, pki_detalhe::Trava uso)
      : FCaminho(std::move(caminho)), FUso(std::move(uso)) {}
  const std::filesystem::path& Caminho() const { return FCaminho; }

 private:
  std::filesystem::path FCaminho;
  pki_detalhe::Trava FUso;
};

// The folder under raiz made by running each script as `bash script folder`, in order, reused
// as long as the scripts are unchanged and it was made today (local date). Others of raiz that
// no process holds any longer are removed.
inline TPastaEmCache PastaGeradaEmCache(const std::filesystem::path& raiz,
                                        const std::vector<std::filesystem::path>& roteiros) {
  namespace fs = std::filesystem;
  using namespace pki_detalhe;
  fs::create_directories(raiz);
  Trava geral(raiz / "trava", LOCK_EX);

  std::uint64_t h = Fnv1a({});
  for (const fs::path& r : roteiros) h = Fnv1a(Conteudo(r) + '\0', h);
  char hexa[17];
  std::snprintf(hexa, sizeof hexa, "%016llx", static_cast<unsigned long long>(h));
  const fs::path pasta = raiz / (std::string(hexa) + "-" + DataLocal());

  std::error_code ec;
  if (!fs::exists(pasta / "completa", ec)) {
    fs::remove_all(pasta, ec);
    fs::create_directories(pasta);
    fs::permissions(pasta, fs::perms::owner_all, ec);
    for (const fs::path& r : roteiros) {
      const std::string comando = "bash " + Palavra(r) + " " + Palavra(pasta) + " >> " +
                                  Palavra(pasta / "gerar.log") + " 2>&1";
      if (std::system(comando.c_str()) != 0) {
        std::string log;
        try {
          log = Conteudo(pasta / "gerar.log");
        } catch (const std::exception&) {
        }
        throw std::runtime_error("falha ao gerar " + pasta.string() + " com " + r.string() + ":\n" + log);
      }
    }
    std::ofstream(pasta / "completa") << "ok\n";
  }

  // Taken while the general lock is held: nobody can remove the folder in between.
  Trava uso(pasta / "em-uso", LOCK_SH);

  // Folders of other days or other scripts, once no process uses them.
  for (const fs::directory_entry& e : fs::directory_iterator(raiz, ec)) {
    if (e.path() == pasta || !e.is_directory(ec)) continue;
    Trava livre(e.path() / "em-uso", LOCK_EX | LOCK_NB);
    if (livre.Obtida()) fs::remove_all(e.path(), ec);
  }
  return TPastaEmCache(pasta, std::move(uso));
}

// The test PKI folder: ca.pem/ca.key (the test CA), a1.pfx/.pem/.key/.der and the other
// certificates of gerar_pki.sh, tokens/ and modulo.txt (softhsm2), and servidor*.pem/.key and
// alheia.pem of gerar_pki_servidor.sh. Shared: tests read it and write elsewhere.
inline const std::filesystem::path& PkiTeste() {
  // Held until the process ends: the kernel drops the lock then, even after a crash.
  static const TPastaEmCache pasta = [] {
    const std::filesystem::path fonte = ZELT_SOURCE_DIR;
    return PastaGeradaEmCache(pki_detalhe::PastaDaCompilacao() / "pki-testes",
                              {fonte / "tests/fiscal/security/gerar_pki.sh",
                               fonte / "tests/support/gerar_pki_servidor.sh"});
  }();
  return pasta.Caminho();
}

// A copy of the PKI's softhsm2 token in a scratch folder of this process's own (removed at the
// end, or swept by a later process when this one dies first), with SOFTHSM2_CONF pointing at
// it: softhsm2 writes to its object store, a wrong PIN included, so two processes never share
// one. Call it before the PKCS#11 module is first loaded. The folder holding softhsm2.conf and
// tokens/.
inline const std::filesystem::path& TokenDoProcesso() {
  struct Copia {
    PastaDescartavel Pasta{"zelt-token"};
    Copia() {
      namespace fs = std::filesystem;
      fs::copy(PkiTeste() / "tokens", Pasta / "tokens", fs::copy_options::recursive);
      std::ofstream(Pasta / "softhsm2.conf") << "directories.tokendir = " << (Pasta / "tokens").string()
                                             << "\nobjectstore.backend = file\nlog.level = ERROR\n";
      ::setenv("SOFTHSM2_CONF", (Pasta / "softhsm2.conf").c_str(), 1);
    }
  };
  static const Copia copia;
  return *copia.Pasta;
}

// softhsm2's PKCS#11 module, as the PKI script found it.
inline std::string ModuloSoftHsm() {
  std::string m = pki_detalhe::Conteudo(PkiTeste() / "modulo.txt");
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
  return m;
}

}  // namespace zelt::teste
