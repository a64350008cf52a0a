// apps/tableutil/malvik_sobras.cpp
#include "apps/tableutil/malvik_sobras.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <system_error>
#include <vector>

#include "apps/tableutil/malvik_comum.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/diario.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/dbf/travas_ofd.hpp"

namespace zelt::malvik {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFalhaAoMover = "Cannot rename the file";
constexpr const char* kFalhaAoCopiar = "Cannot copy the file";
// The journal's first line. The seal line was added under the same header: a program of the
// previous version, which skips lines it does not know, still settles a sealed journal, and
// this one reads that version's unsealed journals only where they check out (LerDiario).
constexpr const char* kCabecalhoDiario = "MMLLVVKK\t2";
constexpr std::string_view kSeloDoDiario = "fim\t";
// A swap's journal has a line per file of the two tables (seven at most): anything far longer
// is no journal, and is not read.
constexpr std::size_t kMaiorDiario = 64 * 1024;
constexpr TTextosArquivo kTextosCopia{"Falha ao ler o arquivo", "Falha ao gravar o arquivo",
                                      "File is truncated"};

bool Existe(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(fs::symlink_status(p, ec));
}

// The file of that name in any letter case; empty when there is none.
fs::path Achado(const fs::path& nome) {
  const fs::path p = LocalizarArquivo(nome);
  return Existe(p) ? p : fs::path();
}

void Mover(const fs::path& de, const fs::path& para) { RenomearDuravel(de, para, kFalhaAoMover); }

}  // namespace

TIdentidade Identidade(const fs::path& p) {
  struct stat st {};
  TIdentidade id;
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return id;
  id.Dispositivo = st.st_dev;
  id.Inode = st.st_ino;
  id.Tamanho = static_cast<std::uint64_t>(st.st_size);
  id.Tempo = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.Valida = true;
  return id;
}

namespace {

bool MesmoArquivo(const TIdentidade& a, const TIdentidade& b) {
  return a.Valida && b.Valida && a.Dispositivo == b.Dispositivo && a.Inode == b.Inode;
}

}  // namespace

bool Intocado(const TIdentidade& a, const TIdentidade& b) {
  return MesmoArquivo(a, b) && a.Tamanho == b.Tamanho && a.Tempo == b.Tempo;
}

namespace {

struct TEntrada {
  fs::path Nome, Espera;
  TIdentidade Id;
};

struct TDiario {
  bool Nova = false;
  std::vector<TEntrada> Velhos, Novos;  // the data file first in each
  fs::path Arquivo;                     // the journal as found (read back)
};

void SincronizarPasta(const fs::path& pasta) {
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // a folder this user cannot open keeps its names as durable as it can
  ::fsync(fd);
  ::close(fd);
}

// A second name for a file: a hard link (no byte copied, and the file stays whole whatever
// happens to the first name), or, on a file system without links, a synced copy.
void Duplicar(const fs::path& de, const fs::path& para) {
  RemoverNome(para, kFalhaAoCopiar);
  AntesDeAlterarArquivo();
  if (::link(de.c_str(), para.c_str()) == 0) return;
  const int erro = errno;
  if (erro != EPERM && erro != EXDEV && erro != ENOTSUP && erro != EMLINK && erro != ENOSYS &&
      erro != EOPNOTSUPP)
    throw EZeltDbfException(kFalhaAoCopiar, de, std::strerror(erro));
  const int origem = AbrirArquivoDaPasta(de, O_RDONLY, kFalhaAoCopiar, kFalhaAoCopiar);
  struct TFechar {
    int Fd;
    ~TFechar() {
      if (Fd >= 0) ::close(Fd);
    }
  } fecharOrigem{origem};
  const int destino = CriarArquivoNovo(para, kFalhaAoCopiar);
  TFechar fecharDestino{destino};
  const std::uint64_t tamanho = TamanhoDoArquivo(origem, de, kTextosCopia);
  std::string bloco;
  for (std::uint64_t pos = 0; pos < tamanho; pos += bloco.size()) {
    bloco.resize(static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, tamanho - pos)));
    LerExato(origem, pos, bloco.data(), bloco.size(), de, kTextosCopia);
    GravarExato(destino, pos, bloco, para, kTextosCopia);
  }
  Sincronizar(destino, para, kFalhaAoCopiar);
}

// Keeps a copy of every file under the table's names as it is now, all with one number
// ("BIG.DBF.kept-1", "BIG.FPT.kept-1"), before any of those names is given another file: a
// table written meanwhile by another program went with the memo file and index it found.
std::vector<fs::path> GuardarComoEstao(const std::vector<fs::path>& nomes) {
  std::vector<fs::path> existentes;
  for (const fs::path& n : nomes)
    if (Existe(n) && std::find(existentes.begin(), existentes.end(), n) == existentes.end())
      existentes.push_back(n);
  const auto copia = [](const fs::path& n, int i) {
    fs::path c = n;
    c += ".kept-" + std::to_string(i);
    return c;
  };
  int i = 1;
  while (std::any_of(existentes.begin(), existentes.end(),
                     [&](const fs::path& n) { return Existe(copia(n, i)); }))
    ++i;
  std::vector<fs::path> r;
  for (const fs::path& n : existentes) {
    Duplicar(n, copia(n, i));
    r.push_back(copia(n, i));
  }
  return r;
}

std::string TextoDoDiario(const TDiario& d) {
  std::string t =
      std::string(kCabecalhoDiario) + "\n" + (d.Nova ? "vivo\tnovo\n" : "vivo\tvelho\n");
  const auto linha = [&](const char* tipo, const TEntrada& e) {
    t += std::string(tipo) + "\t" + e.Nome.filename().string() + "\t" +
         e.Espera.filename().string() + "\t" + std::to_string(e.Id.Dispositivo) + "\t" +
         std::to_string(e.Id.Inode) + "\t" + std::to_string(e.Id.Tamanho) + "\t" +
         std::to_string(e.Id.Tempo) + "\n";
  };
  for (const TEntrada& e : d.Velhos) linha("velho", e);
  for (const TEntrada& e : d.Novos) linha("novo", e);
  return SelarDiario(t, kSeloDoDiario);
}

// Written whole under another name, synced, then renamed over the journal: a kill leaves the
// journal as it was or as it is now, never half of it.
void GravarDiario(const fs::path& pasta, const TDiario& d) {
  const fs::path rascunho = pasta / "MMLLVVKK.JNW";
  const std::string texto = TextoDoDiario(d);
  {
    const int fd = CriarArquivoNovo(rascunho, kFalhaAoMover);
    struct TFechar {
      int Fd;
      ~TFechar() { ::close(Fd); }
    } fechar{fd};
    GravarExato(fd, 0, texto, rascunho, kTextosCopia);
    Sincronizar(fd, rascunho, kFalhaAoMover);
  }
  Mover(rascunho, pasta / "MMLLVVKK.JNL");
}

std::vector<std::string> Campos(const std::string& linha) {
  std::vector<std::string> r;
  std::size_t i = 0;
  for (;;) {
    const std::size_t f = linha.find('\t', i);
    r.push_back(linha.substr(i, f == std::string::npos ? std::string::npos : f - i));
    if (f == std::string::npos) return r;
    i = f + 1;
  }
}

template <typename T>
bool Numero(const std::string& s, T& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// --- the journal's check ---------------------------------------------------------------------
//
// The journal is the folder's (one name, whatever table the change was of), and the folder is
// shared: it is obeyed only where every name in it is one of its own change's files, so that a
// journal written by hand, by another program or damaged on the disk never renames, removes or
// moves another table's file. The table is a plain name of the folder (no folder part, no TAB
// or other control character, none of the change's work names); every other name is one of
// that table's companions (its stem in any letter case, with ".FPT", ".DBT" or ".cdx"), or the
// work name the swap gives a file of its kind ("MMLLVVKK.TMP" for the old data file,
// "MMLLVVKK.<ext>" for its companions, "MMLLVVKN.DBF" and "MMLLVVKN.<ext>" for the new ones).
// A work file that takes a name is a regular file, never a link. Read as every journal is
// (platform/core/diario.hpp): sealed, a regular file, at most 64 KiB. The previous version's
// journals have no seal: one is read only when, besides its names, it accounts for every work
// file of a swap in the folder (a journal that lost its last lines leaves one out); the
// oldest layout (three lines: the table, its memo file, its index) only when it is exactly
// that. Anything else is refused, and every file stays as it is for the shop to look at.

struct TDiarioAntigo {
  fs::path Tabela, Memo, Indice;
  fs::path Arquivo;  // the journal itself
};

struct TLeituraDoDiario {
  enum class TLayout { Nenhum, Atual, Antigo } Layout = TLayout::Nenhum;
  TDiario Diario;        // Atual
  TDiarioAntigo Antigo;  // Antigo
  fs::path Arquivo;      // the journal as found; empty when there is none
  std::string Recusa;    // why it is not applied ("" when it is); every file stays as it is
};

bool NomeDeControle(std::string_view n) {
  return std::any_of(n.begin(), n.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

bool DeObraDaTroca(const fs::path& p) {
  const std::string tronco = MaiusculasAscii(p.stem().string());
  return tronco == "MMLLVVKK" || tronco == "MMLLVVKN";
}

// The table's name as the journal gives it: a plain name of the folder, or empty.
fs::path NomeDaPasta(const fs::path& pasta, const std::string& n) {
  if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos || NomeDeControle(n))
    return {};
  return pasta / n;
}

bool NomeDeTabela(const fs::path& p) {
  const std::string ext = MaiusculasAscii(p.extension().string());
  return !p.empty() && !DeObraDaTroca(p) && ext != ".JNL" && ext != ".JNW";
}

// One of the table's companions: its stem in any letter case, with one of the extensions.
bool Companheiro(const fs::path& nome, const fs::path& tabela,
                 std::initializer_list<std::string_view> extensoes) {
  if (MaiusculasAscii(nome.stem().string()) != MaiusculasAscii(tabela.stem().string()))
    return false;
  const std::string ext = MaiusculasAscii(nome.extension().string());
  return std::any_of(extensoes.begin(), extensoes.end(),
                     [&](std::string_view e) { return ext == MaiusculasAscii(e); });
}

std::string Comum(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  const std::string o = NaturezaDoArquivo(p);
  return p.filename().string() + " is " + (o.empty() ? std::string("a link, not a file") : o);
}

// The names of the current layout checked; "" when every one is its change's own.
std::string ConferirNomes(const fs::path& pasta, const TDiario& d) {
  if (d.Velhos.empty() || d.Novos.empty()) return "it is cut short";
  const fs::path& tabela = d.Velhos[0].Nome;
  if (!NomeDeTabela(tabela)) return "it names " + tabela.filename().string() + ", no table's name";
  const auto alheio = [&](const fs::path& n) {
    return "it names " + n.filename().string() + ", no file of a change to " +
           tabela.filename().string();
  };
  for (const auto* lista : {&d.Velhos, &d.Novos}) {
    const bool velho = lista == &d.Velhos;
    for (std::size_t i = 0; i < lista->size(); ++i) {
      const TEntrada& e = (*lista)[i];
      for (std::size_t j = 0; j < i; ++j)
        if ((*lista)[j].Nome == e.Nome || (*lista)[j].Espera == e.Espera) return alheio(e.Nome);
      if (i == 0 ? e.Nome != tabela : !Companheiro(e.Nome, tabela, {".FPT", ".DBT", ".cdx"}))
        return alheio(e.Nome);
      const std::string espera =
          velho ? (i == 0 ? std::string("MMLLVVKK.TMP") : "MMLLVVKK" + e.Nome.extension().string())
                : (i == 0 ? std::string("MMLLVVKN.DBF") : "MMLLVVKN" + e.Nome.extension().string());
      if (i == 0 || velho ? e.Espera != pasta / espera
                          : MaiusculasAscii(e.Espera.filename().string()) != MaiusculasAscii(espera))
        return alheio(e.Espera);
    }
  }
  // Each file that takes a name is a file, not a link, a FIFO or a folder under the work name.
  for (const auto* lista : {&d.Velhos, &d.Novos})
    for (const TEntrada& e : *lista)
      if (std::string o = Comum(e.Espera); !o.empty()) return o;
  return {};
}

// The work files of a swap in the folder that the journal does not name: one its lost lines
// named.
std::string SemNome(const fs::path& pasta, const TDiario& d) {
  std::error_code ec;
  for (fs::directory_iterator it(pasta.empty() ? fs::path(".") : pasta, ec), fim; !ec && it != fim;
       it.increment(ec)) {
    const fs::path p = it->path().filename();
    const std::string ext = MaiusculasAscii(p.extension().string());
    const std::string tronco = MaiusculasAscii(p.stem().string());
    const bool daTroca = tronco == "MMLLVVKN" || (tronco == "MMLLVVKK" && (ext == ".TMP" || ext == ".FPT" ||
                                                                          ext == ".DBT" || ext == ".CDX"));
    if (!daTroca) continue;
    const auto nomeado = [&](const std::vector<TEntrada>& l) {
      return std::any_of(l.begin(), l.end(), [&](const TEntrada& e) { return e.Espera.filename() == p; });
    };
    if (!nomeado(d.Velhos) && !nomeado(d.Novos))
      return "it is of the older layout and does not name " + p.filename().string() +
             ": it may have lost lines";
  }
  return {};
}

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < texto.size()) {
    const std::size_t f = texto.find('\n', i);
    r.push_back(texto.substr(i, f - i));
    i = f + 1;
  }
  return r;
}

std::string LerAtual(const fs::path& pasta, const std::string& texto, TDiario& d) {
  const std::vector<std::string> linhas = Linhas(texto);
  bool vivo = false;
  for (std::size_t i = 1; i < linhas.size(); ++i) {
    const std::vector<std::string> c = Campos(linhas[i]);
    if (c.size() == 2 && c[0] == "vivo" && !vivo && (c[1] == "novo" || c[1] == "velho")) {
      d.Nova = c[1] == "novo";
      vivo = true;
    } else if (c.size() == 7 && (c[0] == "velho" || c[0] == "novo")) {
      TEntrada e{NomeDaPasta(pasta, c[1]), NomeDaPasta(pasta, c[2]), {}};
      if (e.Nome.empty() || e.Espera.empty() || !Numero(c[3], e.Id.Dispositivo) ||
          !Numero(c[4], e.Id.Inode) || !Numero(c[5], e.Id.Tamanho) || !Numero(c[6], e.Id.Tempo))
        return "it is damaged";
      e.Id.Valida = true;
      (c[0] == "velho" ? d.Velhos : d.Novos).push_back(std::move(e));
    } else {
      return "it is damaged";
    }
  }
  if (!vivo) return "it is cut short";
  return ConferirNomes(pasta, d);
}

std::string LerAntigo(const fs::path& pasta, const std::string& texto, TDiarioAntigo& t) {
  const std::vector<std::string> linhas = Linhas(texto);
  if (linhas.size() != 3) return "it is damaged";
  t.Tabela = NomeDaPasta(pasta, linhas[0]);
  if (!NomeDeTabela(t.Tabela))
    return linhas[0].empty() || NomeDeControle(linhas[0]) ? std::string("it is damaged")
                                                           : "it names " + linhas[0] + ", no table's name";
  const auto companheiro = [&](const std::string& linha, fs::path& destino,
                               std::initializer_list<std::string_view> extensoes) {
    if (linha.empty()) return std::string();
    destino = NomeDaPasta(pasta, linha);
    if (!destino.empty() && Companheiro(destino, t.Tabela, extensoes)) return std::string();
    return "it names " + (destino.empty() ? std::string("a name outside the folder") : linha) +
           ", no file of a change to " + t.Tabela.filename().string();
  };
  if (std::string r = companheiro(linhas[1], t.Memo, {".FPT", ".DBT"}); !r.empty()) return r;
  if (std::string r = companheiro(linhas[2], t.Indice, {".cdx"}); !r.empty()) return r;
  // That layout named the memo file and the index it moved to the temporary names: one waiting
  // there that it does not name (or names of another kind) is another change's.
  for (const char* ext : {".FPT", ".DBT", ".cdx"}) {
    const fs::path temporario = Achado(pasta / (std::string("MMLLVVKK") + ext));
    const fs::path& nomeado = std::string_view(ext) == ".cdx" ? t.Indice : t.Memo;
    if (!temporario.empty() &&
        MaiusculasAscii(nomeado.extension().string()) != MaiusculasAscii(ext))
      return "it does not name the file " + temporario.filename().string() + " holds";
  }
  // The old files it puts back are files, not links.
  for (const char* n : {"MMLLVVKK.TMP", "MMLLVVKK.FPT", "MMLLVVKK.DBT", "MMLLVVKK.cdx"})
    if (const fs::path p = Achado(pasta / n); !p.empty())
      if (std::string o = Comum(p); !o.empty()) return o;
  return {};
}

// The folder's journal, read and checked.
TLeituraDoDiario LerDiario(const fs::path& pasta) {
  using E = TEstadoDoDiario;
  using L = TLeituraDoDiario::TLayout;
  TLeituraDoDiario r;
  r.Arquivo = Achado(pasta / "MMLLVVKK.JNL");
  if (r.Arquivo.empty()) return r;
  TDiarioSelado lido = LerDiarioSelado(r.Arquivo, kMaiorDiario, kSeloDoDiario);
  const std::string cabecalho = std::string(kCabecalhoDiario) + "\n";
  switch (lido.Estado) {
    case E::Ausente:
      r.Arquivo.clear();  // gone meanwhile: its swap settled it
      return r;
    case E::Ligacao:
      r.Recusa = "it is a link, not a file";
      return r;
    case E::NaoComum: {
      const std::string o = NaturezaDoArquivo(r.Arquivo);
      r.Recusa = "it is " + (o.empty() ? std::string("not a regular file") : o);
      return r;
    }
    case E::Grande:
      r.Recusa = "it is " + std::to_string(lido.Tamanho) + " bytes, far larger than a journal";
      return r;
    case E::Ilegivel:
      r.Recusa = "it cannot be read (" + lido.Detalhe + ")";
      return r;
    case E::Cortado:
      r.Recusa = "it is cut short";
      return r;
    case E::SeloErrado:
      r.Recusa = "it is damaged: its checksum does not match";
      return r;
    case E::Inteiro:
      if (!lido.Texto.starts_with(cabecalho)) {
        r.Recusa = "it is damaged";
        return r;
      }
      r.Recusa = LerAtual(pasta, lido.Texto, r.Diario);
      r.Diario.Arquivo = r.Arquivo;
      r.Layout = L::Atual;
      return r;
    case E::SemSelo:
      break;
  }
  // Without a seal: the previous version's journal, the oldest layout, or one cut short.
  if (lido.Texto.starts_with(cabecalho)) {
    r.Recusa = LerAtual(pasta, lido.Texto, r.Diario);
    if (r.Recusa.empty()) r.Recusa = SemNome(pasta, r.Diario);
    r.Diario.Arquivo = r.Arquivo;
    r.Layout = L::Atual;
  } else if (lido.Texto.starts_with("MMLLVVKK\t")) {
    r.Recusa = "it is cut short";
  } else {
    r.Recusa = LerAntigo(pasta, lido.Texto, r.Antigo);
    r.Layout = L::Antigo;
  }
  return r;
}

bool Entre(const fs::path& nome, const std::vector<TEntrada>& lista) {
  return std::any_of(lista.begin(), lista.end(), [&](const TEntrada& e) { return e.Nome == nome; });
}

// Each file of a set, its companions first and the data file last.
template <typename F>
void DadosPorUltimo(const std::vector<TEntrada>& lista, F f) {
  for (std::size_t i = 1; i < lista.size(); ++i) f(lista[i]);
  if (!lista.empty()) f(lista[0]);
}

// The files under the table's names that the settling would replace and the journal does not
// know: for the new set, anything but the old file untouched since the journal; for the old
// set, anything but the old file itself.
std::vector<fs::path> Estranhos(const TDiario& d) {
  std::vector<fs::path> r;
  if (d.Nova) {
    for (const TEntrada& n : d.Novos) {
      if (!Existe(n.Espera) || !Existe(n.Nome)) continue;
      const TIdentidade agora = Identidade(n.Nome);
      const auto velho = std::find_if(d.Velhos.begin(), d.Velhos.end(),
                                      [&](const TEntrada& v) { return v.Nome == n.Nome; });
      if (velho == d.Velhos.end() || !Intocado(agora, velho->Id)) r.push_back(n.Nome);
    }
  } else {
    for (const TEntrada& v : d.Velhos)
      if (Existe(v.Espera) && Existe(v.Nome) && !MesmoArquivo(Identidade(v.Nome), v.Id))
        r.push_back(v.Nome);
  }
  return r;
}

std::vector<fs::path> NomesDaTabela(const TDiario& d) {
  std::vector<fs::path> r;
  for (const auto* lista : {&d.Velhos, &d.Novos})
    for (const TEntrada& e : *lista) r.push_back(e.Nome);
  return r;
}

std::vector<fs::path> Concluir(const fs::path& pasta, const TDiario& d, bool guardar) {
  const std::vector<fs::path> guardados =
      guardar ? GuardarComoEstao(NomesDaTabela(d)) : std::vector<fs::path>{};
  DadosPorUltimo(d.Novos, [&](const TEntrada& n) {
    if (Existe(n.Espera)) Mover(n.Espera, n.Nome);  // else in place already
  });
  // An old file the new table has no counterpart for (a ".DBT" memo beside a new ".FPT", an
  // index whose keys are all gone) goes, only when no other program wrote it since.
  for (const TEntrada& v : d.Velhos)
    if (!Entre(v.Nome, d.Novos) && Intocado(Identidade(v.Nome), v.Id))
      RemoverNome(v.Nome, kFalhaAoMover);
  for (const TEntrada& v : d.Velhos)
    if (Existe(v.Espera)) RemoverNome(v.Espera, kFalhaAoMover);
  if (Existe(pasta / "MMLLVVKK.JNW")) RemoverNome(pasta / "MMLLVVKK.JNW", kFalhaAoMover);
  RemoverNome(d.Arquivo.empty() ? pasta / "MMLLVVKK.JNL" : d.Arquivo, kFalhaAoMover);
  return guardados;
}

std::vector<fs::path> Restaurar(const fs::path& pasta, const TDiario& d, bool guardar) {
  const std::vector<fs::path> guardados =
      guardar ? GuardarComoEstao(NomesDaTabela(d)) : std::vector<fs::path>{};
  DadosPorUltimo(d.Velhos, [&](const TEntrada& v) {
    // still the old file, or nothing to put back
    if (!MesmoArquivo(Identidade(v.Nome), v.Id) && Existe(v.Espera)) Mover(v.Espera, v.Nome);
  });
  for (const TEntrada& n : d.Novos) {
    if (Existe(n.Espera)) RemoverNome(n.Espera, kFalhaAoMover);
    if (!Entre(n.Nome, d.Velhos) && MesmoArquivo(Identidade(n.Nome), n.Id))
      RemoverNome(n.Nome, kFalhaAoMover);
  }
  for (const TEntrada& v : d.Velhos)
    if (Existe(v.Espera)) RemoverNome(v.Espera, kFalhaAoMover);
  if (Existe(pasta / "MMLLVVKK.JNW")) RemoverNome(pasta / "MMLLVVKK.JNW", kFalhaAoMover);
  RemoverNome(d.Arquivo.empty() ? pasta / "MMLLVVKK.JNL" : d.Arquivo, kFalhaAoMover);
  return guardados;
}

// A table's open lock taken as an exclusive open takes it, held until the end of the block.
class TTravaExclusiva {
 public:
  explicit TTravaExclusiva(const fs::path& arquivo) {
    FFd = AbrirArquivoDaPasta(arquivo, O_RDWR | O_NOFOLLOW, "Não foi possível abrir a tabela",
                              "Não foi possível abrir a tabela");
    if (!TravarFaixa(FFd, TTipoTrava::Escrita, kTravaAbertura, 1, false, arquivo)) {
      ::close(FFd);
      throw EZeltDbfCompartilhamento("Tabela em uso por outra estação", arquivo);
    }
  }
  ~TTravaExclusiva() { ::close(FFd); }
  TTravaExclusiva(const TTravaExclusiva&) = delete;
  TTravaExclusiva& operator=(const TTravaExclusiva&) = delete;

 private:
  int FFd = -1;
};

// The old table's memo file and structural index under the temporary names of the older
// layout, as found.
fs::path MemoTemporario(const fs::path& pasta) {
  for (const char* ext : {".FPT", ".DBT"})
    if (fs::path p = Achado(pasta / (std::string("MMLLVVKK") + ext)); !p.empty()) return p;
  return {};
}

}  // namespace

fs::path ArquivoTemporario(const fs::path& tabela) { return tabela.parent_path() / "MMLLVVKK.TMP"; }
fs::path ArquivoDeObraDaEstrutura(const fs::path& tabela) { return tabela.parent_path() / "MMLLVVKN.DBF"; }
fs::path DiarioDaEstrutura(const fs::path& tabela) { return tabela.parent_path() / "MMLLVVKK.JNL"; }

void TrocarTabela(const std::vector<TArquivoDaTroca>& velhos,
                  const std::vector<TArquivoDaTroca>& novos, const std::vector<TIdentidade>& lidos) {
  const fs::path pasta = velhos.at(0).Nome.parent_path();
  TTravaExclusiva travaVelha(velhos[0].Nome);
  // Another program that opened the table after the change read it, wrote, and closed it: the
  // new table lacks that write, and in its place the write would be lost.
  for (std::size_t i = 0; i < lidos.size() && i < velhos.size(); ++i)
    if (lidos[i].Valida && !Intocado(Identidade(velhos[i].Nome), lidos[i]))
      throw EZeltDbfException("Table changed at another workstation during the structure change",
                              velhos[i].Nome,
                              "nothing was replaced; repeat the change with the table closed at "
                              "the other workstations");
  TTravaExclusiva travaNova(novos.at(0).Espera);
  TDiario d;
  const auto velho = [&](const fs::path& nome, bool dados) {
    const std::string ext = dados ? ".TMP" : nome.extension().string();
    d.Velhos.push_back({nome, pasta / ("MMLLVVKK" + ext), Identidade(nome)});
  };
  for (std::size_t i = 0; i < velhos.size(); ++i) velho(velhos[i].Nome, i == 0);
  // A file already under a name the new table takes (a memo file left by some earlier table)
  // is kept like the old table's own until the swap is done.
  for (const TArquivoDaTroca& n : novos)
    if (!Entre(n.Nome, d.Velhos) && Identidade(n.Nome).Valida) velho(n.Nome, false);
  for (const TArquivoDaTroca& n : novos)
    d.Novos.push_back({n.Nome, n.Espera, Identidade(n.Espera)});
  GravarDiario(pasta, d);
  try {
    for (const TEntrada& v : d.Velhos) Duplicar(v.Nome, v.Espera);
    SincronizarPasta(pasta);
    d.Nova = true;
    GravarDiario(pasta, d);
  } catch (...) {
    try {
      Restaurar(pasta, d, false);
    } catch (const EZeltDbfException&) {
      // the journal stays, and the next open puts the old table back
    }
    throw;
  }
  Concluir(pasta, d, false);
}

TSobraDeEstrutura SobraDeEstrutura(const fs::path& pasta) {
  using L = TLeituraDoDiario::TLayout;
  TSobraDeEstrutura s;
  s.Temporaria = Achado(pasta / "MMLLVVKK.TMP");
  const TLeituraDoDiario lido = LerDiario(pasta);
  s.Diario = lido.Arquivo;
  if (!lido.Recusa.empty()) {
    s.Recusa = lido.Recusa;  // nothing is settled, nothing removed
    return s;
  }
  if (lido.Layout == L::Atual) {
    s.Restauravel = true;
    s.Nova = lido.Diario.Nova;
    s.Tabela = lido.Diario.Velhos[0].Nome;
    return s;
  }
  if (lido.Layout == L::Antigo) {
    s.Antiga = true;
    s.Tabela = lido.Antigo.Tabela;
    // The data file took the table's name last: with it there and the work table gone, the
    // new table was whole.
    s.Concluida = Existe(s.Tabela) && !Existe(pasta / "MMLLVVKN.DBF");
    s.Restauravel = !s.Concluida;
  } else {
    s.Restauravel = s.Antiga = !s.Temporaria.empty() || !MemoTemporario(pasta).empty();
  }
  return s;
}

std::string TextoDaRecusaDeEstrutura(const TSobraDeEstrutura& s) {
  if (s.Recusa.empty()) return {};
  const std::string diario = s.Diario.filename().string();
  return diario + ", the journal of an interrupted structure change, not applied: " + s.Recusa +
         ";Nothing was changed: check the tables of the folder and its MMLLVVKK.* and "
         "MMLLVVKN.* files, then remove " + diario;
}

TDesfechoDaTroca ResolverTroca(const fs::path& pasta, const TConfirmarTroca& confirmar) {
  TDesfechoDaTroca r;
  const TLeituraDoDiario lido = LerDiario(pasta);
  if (lido.Layout != TLeituraDoDiario::TLayout::Atual || !lido.Recusa.empty()) {
    // A journal's draft that never became the journal, when no change is running now.
    if (lido.Arquivo.empty() && Existe(pasta / "MMLLVVKK.JNW") && RemoverObraAbandonada(pasta))
      RemoverNome(pasta / "MMLLVVKK.JNW", kFalhaAoMover);
    return r;
  }
  const TDiario& d = lido.Diario;
  // Held as the swap holds them: a swap running now (or a table in use) is left to its owner.
  std::vector<std::unique_ptr<TTravaExclusiva>> travas;
  try {
    for (const fs::path& p : {d.Velhos[0].Nome, d.Novos[0].Espera})
      if (Identidade(p).Valida) travas.push_back(std::make_unique<TTravaExclusiva>(p));
  } catch (const EZeltDbfCompartilhamento&) {
    return r;
  }
  r.Havia = true;
  r.Concluida = d.Nova;
  r.Tabela = d.Velhos[0].Nome;
  const std::vector<fs::path> estranhos = Estranhos(d);
  if (!estranhos.empty() && (!confirmar || !confirmar({r.Tabela, d.Nova, estranhos}))) {
    r.Deixada = true;
    return r;
  }
  r.Guardados =
      d.Nova ? Concluir(pasta, d, !estranhos.empty()) : Restaurar(pasta, d, !estranhos.empty());
  return r;
}

namespace {

// The oldest layout's journal, when one is there, checked; raises when it is refused.
TDiarioAntigo DiarioAntigo(const fs::path& pasta) {
  const TLeituraDoDiario lido = LerDiario(pasta);
  if (lido.Arquivo.empty()) return {};
  if (lido.Layout != TLeituraDoDiario::TLayout::Antigo || !lido.Recusa.empty())
    throw EZeltDbfException("Structure change journal not applied", lido.Arquivo,
                            lido.Recusa.empty() ? "not of the older layout" : lido.Recusa);
  TDiarioAntigo t = lido.Antigo;
  t.Arquivo = lido.Arquivo;
  return t;
}

}  // namespace

std::vector<fs::path> RestaurarEstrutura(const fs::path& pasta, const fs::path& tabelaDada) {
  const TDiarioAntigo diario = DiarioAntigo(pasta);
  const fs::path tabela = diario.Tabela.empty() ? tabelaDada : diario.Tabela;
  if (tabela.empty()) throw EZeltDbfException("Tabela não encontrada", pasta / "MMLLVVKK.TMP");
  const fs::path temporaria = Achado(pasta / "MMLLVVKK.TMP");
  std::vector<fs::path> guardados;
  const fs::path memo = MemoTemporario(pasta), indice = Achado(pasta / "MMLLVVKK.cdx");
  const fs::path nomeMemo = memo.empty() ? fs::path()
                            : diario.Memo.empty()
                                ? ArquivoIrmaoProprio(tabela, memo.extension().string())
                                : diario.Memo;
  const fs::path nomeIndice = indice.empty() ? fs::path()
                              : diario.Indice.empty()
                                  ? ArquivoIrmaoProprio(tabela, indice.extension().string())
                                  : diario.Indice;
  // While the old table waits, whatever has the table's name is the new one (whole or not) or
  // a table another program wrote since: a copy of it stays, and the old table takes the name.
  if (!temporaria.empty() && Existe(tabela))
    guardados = GuardarComoEstao({tabela, nomeMemo, nomeIndice});
  if (!memo.empty()) Mover(memo, nomeMemo);
  if (!indice.empty()) Mover(indice, nomeIndice);
  if (!temporaria.empty()) Mover(temporaria, tabela);
  RemoverObraDaEstrutura(pasta);
  if (!diario.Arquivo.empty()) RemoverNome(diario.Arquivo, kFalhaAoMover);
  return guardados;
}

void ConcluirEstrutura(const fs::path& pasta) {
  const TDiarioAntigo diario = DiarioAntigo(pasta);
  for (const fs::path& p : {Achado(pasta / "MMLLVVKK.TMP"), MemoTemporario(pasta), Achado(pasta / "MMLLVVKK.cdx")})
    if (!p.empty()) RemoverNome(p, kFalhaAoMover);
  if (!diario.Arquivo.empty()) RemoverNome(diario.Arquivo, kFalhaAoMover);
}

bool RemoverObraAbandonada(const fs::path& pasta) {
  const fs::path obra = Achado(pasta / "MMLLVVKN.DBF");
  if (obra.empty()) return true;
  // Beside a journal the work table is the journal's to settle, or, the journal refused, the
  // shop's to look at.
  if (!Achado(pasta / "MMLLVVKK.JNL").empty()) return false;
  try {
    TDbfTabela::Abrir(obra, {.Modo = TDbfModo::Exclusivo, .SomenteLeitura = true})->Fechar();
  } catch (const EZeltDbfCompartilhamento&) {
    return false;  // a change is building it right now
  } catch (const EZeltDbfException&) {
    // cut short while it was written: abandoned all the same
  }
  RemoverObraDaEstrutura(pasta);
  return true;
}

std::vector<TDbfCopiaInterrompida> RemoverObrasAbandonadas(const fs::path& pasta) {
  return ResolverCopiasInterrompidas(pasta);
}

std::string TextoDasCopiasInterrompidas(const std::vector<TDbfCopiaInterrompida>& copias) {
  std::string r;
  using R = TDbfCopiaInterrompida::TRecusa;
  for (const TDbfCopiaInterrompida& c : copias) {
    if (!r.empty()) r += ";";
    if (c.Recusa != R::Nenhuma) {
      // Left as it is: the user, not the program, tells a stray or damaged journal from a
      // copy's, and which of the files under the names is the table.
      const std::string diario = c.Diario.filename().string();
      const std::string alvo = c.Tabela.filename().string();
      const std::string nome = c.Nome.filename().string();
      r += "Copy journal " + diario + " not applied: ";
      if (c.Recusa == R::Danificado)
        r += "it is damaged";
      else if (c.Recusa == R::Grande)
        r += "it is far larger than a journal";
      else if (c.Recusa == R::Incompleto)
        r += "it is of the older layout and would leave " + nome + " beside the copy";
      else if (c.Recusa == R::NomeAlheio)
        r += "it names " + nome + ", no file of a Copy to " + alvo;
      else if (const std::string o = NaturezaDoArquivo(c.Nome); !o.empty())
        r += (c.Nome == c.Diario ? std::string("it") : nome) + " is " + o;
      else
        r += nome + " is a link, not a file";
      r += ";Nothing was changed: check " + alvo + " and " + alvo +
           std::string(kSufixoObraDaCopia) + ".*, then remove " + diario;
      continue;
    }
    if (c.Concluida) {
      r += c.Tabela.filename().string() + ": an interrupted Copy was finished";
      continue;
    }
    r += "Removed what an interrupted Copy to " + c.Tabela.filename().string() + " left:";
    for (const fs::path& p : c.Removidos) r += " " + p.filename().string();
  }
  return r;
}

void RemoverObraDaEstrutura(const fs::path& pasta) {
  const fs::path obra = pasta / "MMLLVVKN.DBF";
  for (const char* ext : {".FPT", ".DBT", ".cdx"})
    if (fs::path p = Achado(ArquivoIrmaoProprio(obra, ext)); !p.empty()) RemoverNome(p, kFalhaAoMover);
  RemoverNome(obra, kFalhaAoMover);
}

}  // namespace zelt::malvik
