// platform/dbf/dbf_memo.cpp
#include "platform/dbf/dbf_memo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/travas_ofd.hpp"

namespace zelt {

namespace {

std::uint32_t LerBE32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t LerLE32(const unsigned char* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

void PorBE32(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

constexpr std::size_t kCabecalhoFpt = 512;
constexpr std::size_t kCabecalhoBloco = 8;

}  // namespace

TDbfMemo::TDbfMemo(const std::filesystem::path& arquivo, TFormatoMemo formato, bool somenteLeitura,
                   bool compartilhado)
    : FArquivo(arquivo),
      FFormato(formato),
      FSomenteLeitura(somenteLeitura || formato != TFormatoMemo::Fpt),
      FGravavel(!somenteLeitura),
      FCompartilhado(compartilhado) {
  FFd = AbrirArquivoDaPasta(arquivo, somenteLeitura ? O_RDONLY : O_RDWR,
                            "Não foi possível abrir o arquivo de memo",
                            "Arquivo de memo não encontrado");
  try {
    unsigned char cab[32] = {};
    if (Tamanho() < (formato == TFormatoMemo::Fpt ? kCabecalhoFpt : 24))
      Corrompido("cabeçalho incompleto");
    LerExato(0, reinterpret_cast<char*>(cab), sizeof cab);
    if (formato == TFormatoMemo::Fpt) {
      FTamanhoBloco = (std::uint32_t{cab[6]} << 8) | cab[7];
      if (FTamanhoBloco == 0) Corrompido("tamanho de bloco zero");
    } else if (formato == TFormatoMemo::Dbt4) {
      FTamanhoBloco = cab[20] | (std::uint32_t{cab[21]} << 8);
      if (FTamanhoBloco == 0) FTamanhoBloco = 512;
    }
  } catch (...) {
    ::close(FFd);
    throw;
  }
}

TDbfMemo::~TDbfMemo() {
  if (FFd >= 0) ::close(FFd);
}

void TDbfMemo::CriarFpt(const std::filesystem::path& arquivo, std::uint16_t tamanhoBloco) {
  std::string cab(kCabecalhoFpt, '\0');
  PorBE32(cab.data(), static_cast<std::uint32_t>((kCabecalhoFpt + tamanhoBloco - 1) / tamanhoBloco));
  cab[6] = static_cast<char>(tamanhoBloco >> 8);
  cab[7] = static_cast<char>(tamanhoBloco & 0xFF);
  // A new file, never the one an old name leads to: that may be another table's memo file.
  const int fd = CriarArquivoNovo(arquivo, "Não foi possível criar o arquivo de memo");
  try {
    zelt::GravarExato(fd, 0, cab, arquivo, kTextosMemo);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void TDbfMemo::Corrompido(const std::string& detalhe) const {
  throw EZeltDbfException("Arquivo de memo inválido", FArquivo, detalhe);
}

std::uint64_t TDbfMemo::Tamanho() { return TamanhoDoArquivo(FFd, FArquivo, kTextosMemo); }

void TDbfMemo::LerExato(std::uint64_t pos, char* destino, std::size_t n) {
  zelt::LerExato(FFd, pos, destino, n, FArquivo, kTextosMemo);
}

void TDbfMemo::GravarExato(std::uint64_t pos, std::string_view dados) {
  zelt::GravarExato(FFd, pos, dados, FArquivo, kTextosMemo);
}

std::string TDbfMemo::Ler(std::uint32_t bloco) {
  if (bloco == 0) return {};
  const std::uint64_t pos = std::uint64_t{bloco} * FTamanhoBloco;
  const std::uint64_t tamanho = Tamanho();
  const std::string onde = "bloco " + std::to_string(bloco);
  if (FFormato == TFormatoMemo::Fpt) {
    if (pos < kCabecalhoFpt) Corrompido(onde + " dentro do cabeçalho");
    // A block past the end of the file, or not yet handed out, holds no memo: its text was
    // lost (or never written). Read empty, as no text at all.
    if (pos + kCabecalhoBloco > tamanho) return {};
    if (bloco >= FLivreVisto && (FLivreVisto = LivreSeCoerente()) <= bloco) return {};
    unsigned char cab[kCabecalhoBloco];
    LerExato(pos, reinterpret_cast<char*>(cab), sizeof cab);
    const std::uint32_t n = LerBE32(cab + 4);
    if (pos + kCabecalhoBloco + n > tamanho) Corrompido(onde + " com " + std::to_string(n) + " bytes além do fim do arquivo");
    std::string dados(n, '\0');
    LerExato(pos + kCabecalhoBloco, dados.data(), n);
    return dados;
  }
  if (pos >= tamanho) return {};
  if (FFormato == TFormatoMemo::Dbt4 && pos + kCabecalhoBloco <= tamanho) {
    unsigned char cab[kCabecalhoBloco];
    LerExato(pos, reinterpret_cast<char*>(cab), sizeof cab);
    if (cab[0] == 0xFF && cab[1] == 0xFF && cab[2] == 0x08 && cab[3] == 0x00) {
      const std::uint32_t n = LerLE32(cab + 4);
      if (n < kCabecalhoBloco || pos + n > tamanho) Corrompido(onde + " com tamanho além do fim do arquivo");
      std::string dados(n - kCabecalhoBloco, '\0');
      LerExato(pos + kCabecalhoBloco, dados.data(), dados.size());
      return dados;
    }
  }
  return LerDbt(pos);
}

// dBASE III text: up to the first 0x1A (or the end of the file, which some writers leave
// without the mark).
std::string TDbfMemo::LerDbt(std::uint64_t pos) {
  std::string dados;
  std::vector<char> bloco(512);
  for (;;) {
    const ssize_t r = ::pread(FFd, bloco.data(), bloco.size(), static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw EZeltDbfException("Falha ao ler o arquivo de memo", FArquivo, std::strerror(errno));
    if (r == 0) return dados;
    const auto fim = std::find(bloco.begin(), bloco.begin() + r, '\x1A');
    dados.append(bloco.begin(), fim);
    if (fim != bloco.begin() + r) return dados;
    pos += static_cast<std::uint64_t>(r);
  }
}

// The header's next free block, checked against the file: new memos go there, so a block
// inside the header would overwrite it. One past the end of the file is what a writer cut
// between the header and its memo leaves (python-dbf moves the header first), or garbage, and
// would make every memo write fail until that program wrote another memo: it is mended as a
// record's pointer past the end is, the next free block taken from the file's end, so that the
// file never grows by whatever the header holds.
std::uint32_t TDbfMemo::ProximoLivre() {
  unsigned char cab[4];
  LerExato(0, reinterpret_cast<char*>(cab), sizeof cab);
  const std::uint32_t proximo = LerBE32(cab);
  const std::uint64_t inicio = std::uint64_t{proximo} * FTamanhoBloco;
  if (inicio < kCabecalhoFpt) Corrompido("próximo bloco livre " + std::to_string(proximo) + " dentro do cabeçalho");
  // The last memo may end short of its last block: the end of the file rounded up to a block.
  const std::uint64_t fim = (Tamanho() + FTamanhoBloco - 1) / FTamanhoBloco;
  return proximo > fim ? static_cast<std::uint32_t>(fim) : proximo;
}

std::uint32_t TDbfMemo::Gravar(std::uint32_t blocoAtual, std::string_view dados, bool longeDoLivre) {
  if (FSomenteLeitura) {
    if (FFormato != TFormatoMemo::Fpt) throw EZeltDbfException("Gravação de memo não suportada neste formato", FArquivo);
    throw EZeltDbfException("Arquivo de memo aberto somente para leitura", FArquivo);
  }
  if (dados.empty()) return 0;
  if (dados.size() > 0xFFFFFFFFu - kCabecalhoBloco) throw EZeltDbfException("Memo grande demais", FArquivo);
  const auto blocos = [&](std::uint64_t n) { return (kCabecalhoBloco + n + FTamanhoBloco - 1) / FTamanhoBloco; };

  std::string bloco(blocos(dados.size()) * FTamanhoBloco, '\0');
  PorBE32(bloco.data(), 1);  // text
  PorBE32(bloco.data() + 4, static_cast<std::uint32_t>(dados.size()));
  std::memcpy(bloco.data() + kCabecalhoBloco, dados.data(), dados.size());

  // The old text's blocks belong to this record, which the caller holds: reuse them when the
  // new text fits.
  if (blocoAtual != 0) {
    const std::uint64_t pos = std::uint64_t{blocoAtual} * FTamanhoBloco;
    const std::uint64_t tamanho = Tamanho();
    if (pos >= kCabecalhoFpt && pos + kCabecalhoBloco <= tamanho) {
      unsigned char cab[kCabecalhoBloco];
      LerExato(pos, reinterpret_cast<char*>(cab), sizeof cab);
      // A length that runs past the file is damage, not room to write into.
      const std::uint32_t antigo = LerBE32(cab + 4);
      if (pos + kCabecalhoBloco + antigo <= tamanho && blocos(antigo) >= blocos(dados.size())) {
        GravarExato(pos, std::string_view(bloco).substr(0, kCabecalhoBloco + dados.size()));
        return blocoAtual;
      }
    }
  }

  std::optional<TTravaTemporaria> trava;
  if (FCompartilhado) trava.emplace(FFd, kTravaBase, FArquivo);
  std::uint64_t novo = ProximoLivre();
  if (longeDoLivre) {
    const std::uint64_t fim = (Tamanho() + FTamanhoBloco - 1) / FTamanhoBloco;
    novo = novo < fim ? fim : novo + 1;
  }
  // Past a block a record still points to (its text lost past the end of the file): the new
  // text never becomes that record's. The blocks skipped read empty.
  for (auto b = std::lower_bound(FProibidos.begin(), FProibidos.end(), novo);
       b != FProibidos.end() && *b < novo + blocos(dados.size());
       b = std::lower_bound(FProibidos.begin(), FProibidos.end(), novo))
    novo = std::uint64_t{*b} + 1;
  const std::uint64_t seguinte = novo + blocos(dados.size());
  if (seguinte > 0xFFFFFFFFu) throw EZeltDbfException("Arquivo de memo cheio", FArquivo);
  GravarExato(novo * FTamanhoBloco, bloco);
  char cab[4];
  PorBE32(cab, static_cast<std::uint32_t>(seguinte));
  GravarExato(0, std::string_view(cab, 4));
  FLivreVisto = static_cast<std::uint32_t>(seguinte);
  return static_cast<std::uint32_t>(novo);
}

void TDbfMemo::ProibirBlocos(std::vector<std::uint32_t> blocos) {
  blocos.insert(blocos.end(), FProibidos.begin(), FProibidos.end());
  std::sort(blocos.begin(), blocos.end());
  blocos.erase(std::unique(blocos.begin(), blocos.end()), blocos.end());
  FProibidos = std::move(blocos);
}

bool TDbfMemo::AlemDoFim(std::uint32_t bloco) {
  const std::uint64_t pos = std::uint64_t{bloco} * FTamanhoBloco;
  return pos + (FFormato == TFormatoMemo::Fpt ? kCabecalhoBloco : 1) > Tamanho();
}

namespace {

// Where the seal lies in the FPT header: past the next free block and block size, clear of
// what other memo formats keep in the header's tail; those bytes are unused by the format, and
// readers that do not know them ignore them. The mark names the layout: a seal of an earlier
// layout (one that vouched for states its writer had not checked) is not trusted.
constexpr std::size_t kPosicaoSelo = 256;
constexpr std::string_view kMarcaSelo = "ZMSELO02";
constexpr std::size_t kMaiorSelo = 128;

}  // namespace

std::string TDbfMemo::LerSelo() {
  if (FFormato != TFormatoMemo::Fpt) return {};
  char selo[kMarcaSelo.size() + 1 + kMaiorSelo];
  LerExato(kPosicaoSelo, selo, sizeof selo);
  const auto tamanho = static_cast<unsigned char>(selo[kMarcaSelo.size()]);
  if (std::string_view(selo, kMarcaSelo.size()) != kMarcaSelo || tamanho > kMaiorSelo) return {};
  return std::string(selo + kMarcaSelo.size() + 1, tamanho);
}

namespace {

// Writes into the header outside a change's writes (the layer's change hook does not count
// them): lost at any point, the next open only reads the records.
template <typename F>
void ForaDasAlteracoes(F&& f) {
  const auto gancho = GAntesDeAlterarArquivo;
  GAntesDeAlterarArquivo = nullptr;
  try {
    f();
  } catch (...) {
    GAntesDeAlterarArquivo = gancho;
    throw;
  }
  GAntesDeAlterarArquivo = gancho;
}

}  // namespace

bool TDbfMemo::GravarSelo(std::string_view conteudo, std::uint32_t livre, std::uint64_t tamanho) {
  if (FSomenteLeitura || FFormato != TFormatoMemo::Fpt || conteudo.size() > kMaiorSelo) return false;
  // Under the header lock, against the header read again: a memo another program adds moves
  // the next free block or the size, and the seal would vouch for a state nobody checked.
  std::optional<TTravaTemporaria> trava;
  if (FCompartilhado) trava.emplace(FFd, kTravaBase, FArquivo);
  if (ProximoBlocoLivre() != livre || Tamanho() != tamanho) return false;
  if (LivreSeCoerente() == 0xFFFFFFFFu) return false;  // a damaged header is left as it is
  std::string selo(kMarcaSelo);
  selo += static_cast<char>(conteudo.size());
  selo.append(conteudo);
  ForaDasAlteracoes([&] { GravarExato(kPosicaoSelo, selo); });
  return true;
}

bool TDbfMemo::TemSelo() {
  if (FFormato != TFormatoMemo::Fpt) return false;
  char marca[kMarcaSelo.size()];
  LerExato(kPosicaoSelo, marca, sizeof marca);
  return std::string_view(marca, sizeof marca).starts_with(kMarcaSelo.substr(0, kMarcaSelo.size() - 2));
}

bool TDbfMemo::SoComEsteNome() {
  struct stat st {};
  if (::fstat(FFd, &st) != 0) throw EZeltDbfException("Falha ao ler o arquivo de memo", FArquivo, std::strerror(errno));
  return st.st_nlink == 1;
}

struct timespec TDbfMemo::LerRelogio() {
  // The file's mode set again as it is: no byte and no time of last write changes, and the time
  // of the last change of the file's state becomes the file system's clock now. A time that
  // lies seconds behind this machine's clock is a share that kept the old one (or a server's
  // clock behind ours): then, as for a user who may write the file but not set its mode, the
  // seal's mark is written again as it is (the bytes stay, the time of last write moves).
  struct stat st {};
  if (::fstat(FFd, &st) == 0 && ::fchmod(FFd, st.st_mode & 07777) == 0 && ::fstat(FFd, &st) == 0) {
    struct timespec agora {};
    ::clock_gettime(CLOCK_REALTIME, &agora);
    if (st.st_ctim.tv_sec + 10 >= agora.tv_sec) return TempoDeMudanca(st);
  }
  std::string marca(kMarcaSelo.size(), '\0');
  LerExato(kPosicaoSelo, marca.data(), marca.size());
  ForaDasAlteracoes([&] { GravarExato(kPosicaoSelo, marca); });
  if (::fstat(FFd, &st) != 0) throw EZeltDbfException("Falha ao ler o arquivo de memo", FArquivo, std::strerror(errno));
  return TempoDeEscrita(st);
}

bool TDbfMemo::TemposDistintos() {
  if (FTemposDistintos || FSomenteLeitura) return FTemposDistintos;
  // A change right after a look at the time of the one before: the clock shows here whether it
  // gives a later change a later time, which no digit of a time can tell. A few tries, so that
  // a program put to sleep between the two (a busy machine) does not take a fine clock for a
  // coarse one.
  for (int tentativa = 0; tentativa < 3 && !FTemposDistintos; ++tentativa) {
    const struct timespec antes = LerRelogio();
    FTemposDistintos = TemposDistinguemEscritas(antes, LerRelogio());
  }
  return FTemposDistintos;
}

TEstadoDeArquivo TDbfMemo::Estado() { return EstadoDoArquivo(FFd, FArquivo, kTextosMemo); }

// The next free block when the header's is one a writer could have left (past the header, not
// past the end of the file); else no bound (a damaged header says nothing of where memos end).
std::uint32_t TDbfMemo::LivreSeCoerente() {
  const std::uint32_t proximo = ProximoBlocoLivre();
  const std::uint64_t inicio = std::uint64_t{proximo} * FTamanhoBloco;
  const std::uint64_t tamanho = Tamanho();
  const bool coerente = inicio >= kCabecalhoFpt && inicio <= (tamanho + FTamanhoBloco - 1) / FTamanhoBloco * FTamanhoBloco;
  return coerente ? proximo : 0xFFFFFFFFu;
}

std::uint32_t TDbfMemo::ProximoBlocoLivre() {
  unsigned char cab[4];
  LerExato(0, reinterpret_cast<char*>(cab), sizeof cab);
  return LerBE32(cab);
}

std::size_t TDbfMemo::AcolherBlocosSoltos(std::vector<std::uint32_t> blocos, std::size_t* vazios) {
  if (FSomenteLeitura || FFormato != TFormatoMemo::Fpt) return 0;
  std::optional<TTravaTemporaria> trava;
  if (FCompartilhado) trava.emplace(FFd, kTravaBase, FArquivo);
  const std::uint32_t livre = ProximoBlocoLivre();
  std::sort(blocos.begin(), blocos.end());
  blocos.erase(std::unique(blocos.begin(), blocos.end()), blocos.end());
  const std::uint64_t primeiro = (kCabecalhoFpt + FTamanhoBloco - 1) / FTamanhoBloco;
  if (livre < primeiro)
    return 0;  // a header this damaged refuses every write (ProximoLivre) anyway
  std::uint64_t seguinte = livre;
  std::size_t acolhidos = 0;
  const std::uint64_t tamanho = Tamanho();
  for (const std::uint32_t b : blocos) {
    if (b < livre) continue;  // taken meanwhile by a memo written since
    const std::uint64_t pos = std::uint64_t{b} * FTamanhoBloco;
    // Only blocks inside the file: one past its end holds nothing to keep, and taking it
    // would grow the file to wherever a damaged pointer says (terabytes, for garbage).
    if (pos + kCabecalhoBloco > tamanho) continue;
    unsigned char cab[kCabecalhoBloco];
    LerExato(pos, reinterpret_cast<char*>(cab), sizeof cab);
    const std::uint32_t n = LerBE32(cab + 4);
    const bool inteiro = LerBE32(cab) == 1 && pos + kCabecalhoBloco + n <= tamanho;
    // Either way the memo ends inside the file (rounded up to its last block), so the next
    // free block past it never lies past the end.
    const std::uint64_t fim = inteiro ? b + (kCabecalhoBloco + n + FTamanhoBloco - 1) / FTamanhoBloco : b + 1;
    // A block inside a memo kept just before (a record pointing into its text) is covered.
    if (b < seguinte || fim > 0xFFFFFFFFu) continue;
    if (!inteiro) {
      GravarExato(pos, std::string(kCabecalhoBloco, '\0'));  // type 0, no bytes: an empty memo
      if (vazios != nullptr) ++*vazios;
    }
    seguinte = std::max(seguinte, fim);
    ++acolhidos;
  }
  if (acolhidos == 0) return 0;
  char cab[4];
  PorBE32(cab, static_cast<std::uint32_t>(seguinte));
  GravarExato(0, std::string_view(cab, 4));
  Sincronizar();
  return acolhidos;
}

void TDbfMemo::Zerar() {
  if (!FGravavel) throw EZeltDbfException("Arquivo de memo aberto somente para leitura", FArquivo);
  if (FFormato != TFormatoMemo::Fpt) {
    // dBASE keeps its next free block little-endian at 0, the header filling the first block.
    // Texts are never written to these files here, but an emptied table empties its memo file
    // too, as the format's own programs do.
    const std::uint64_t bloco =
        FFormato == TFormatoMemo::Dbt4 ? std::max<std::uint32_t>(FTamanhoBloco, 512) : 512;
    GravarExato(0, std::string_view("\x01\0\0\0", 4));
    Truncar(FFd, bloco, FArquivo, "Falha ao gravar o arquivo de memo");
    return;
  }
  char cab[4];
  PorBE32(cab, static_cast<std::uint32_t>((kCabecalhoFpt + FTamanhoBloco - 1) / FTamanhoBloco));
  GravarExato(0, std::string_view(cab, 4));
  FLivreVisto = 0;
  const std::uint64_t fim = std::max<std::uint64_t>(kCabecalhoFpt, FTamanhoBloco);
  Truncar(FFd, fim, FArquivo, "Falha ao gravar o arquivo de memo");
}

void TDbfMemo::Sincronizar() {
  if (FSomenteLeitura) return;
  if (::fdatasync(FFd) != 0)
    throw EZeltDbfException("Falha ao gravar o arquivo de memo", FArquivo, std::strerror(errno));
  AposSincronizar(FFd);
}

}  // namespace zelt
