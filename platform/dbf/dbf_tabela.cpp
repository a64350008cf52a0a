// platform/dbf/dbf_tabela.cpp
// The table file: header validation, the record buffer and its read-ahead window, field
// conversions, appends under the header lock, record and file locks, navigation.
//
// Header (32 bytes, little-endian): 0 version; 1-3 date of last update (year - 1900, month,
// day); 4-7 record count; 8-9 header length; 10-11 record length; 28 flags (bit 0: a structural
// index of the same name goes with the table); 29 language driver. Then one 32-byte
// descriptor per field (name, 11 bytes NUL-padded; type; 16 width; 17 decimals, for C the high
// byte of the width) and 0x0D. Records follow the header: a deletion byte (' ' or '*') and the
// fields; 0x1A closes the file.
#include "platform/dbf/dbf_tabela.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/core/arquivos.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_chave.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_memo.hpp"
#include "platform/dbf/pagina_codigo.hpp"
#include "platform/dbf/travas_ofd.hpp"

namespace zelt {

namespace {

constexpr std::size_t kDescritor = 32;
constexpr std::size_t kJanelaBytes = 256 * 1024;
constexpr std::size_t kAcrescimosBytes = 1024 * 1024;
// A command's record changes held back behind their memos' one sync (TDbfTabela::Adiar): at
// most this many records, bytes, or time, so that another program's append never waits long
// for the count (it gives up after 2 seconds).
constexpr std::size_t kAdiadosMaximo = 1024;
constexpr std::size_t kAdiadosBytes = 4 * 1024 * 1024;
constexpr auto kAdiadosTempo = std::chrono::milliseconds(100);
constexpr std::size_t kSaltoBytes = 4096;
constexpr char kFimDeArquivo = '\x1A';

// Header versions of the dBASE and FoxPro families; anything else is no table.
bool VersaoConhecida(std::uint8_t v) {
  switch (v) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32: case 0x43:
    case 0x63: case 0x83: case 0x8B: case 0x8E: case 0xB3: case 0xCB: case 0xE5: case 0xF5: case 0xFB:
      return true;
    default:
      return false;
  }
}

std::uint32_t LerLE32(const unsigned char* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// The block a memo field of a record's bytes points to (10 digits, or 4 binary bytes); 0 none.
std::uint32_t BlocoDoMemo(const TDbfCampo& c, std::string_view registro) {
  const std::string_view b = registro.substr(c.Deslocamento, c.Tamanho);
  if (c.Tamanho == 4) return LerLE32(reinterpret_cast<const unsigned char*>(b.data()));
  const std::string_view t = TrimView(b);
  std::uint32_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : 0;
}

// A memo field that holds neither blanks nor a block number (garbage, a number out of range):
// no memo for us, an error for readers that take the digits as they are.
bool MemoIlegivel(const TDbfCampo& c, std::string_view registro) {
  return c.Tamanho != 4 && BlocoDoMemo(c, registro) == 0 &&
         TrimView(registro.substr(c.Deslocamento, c.Tamanho)).find_first_not_of('0') != std::string_view::npos;
}

std::uint16_t LerLE16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void PorLE32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

std::uint64_t TamanhoDoArquivo(int fd, const std::filesystem::path& arquivo) {
  return zelt::TamanhoDoArquivo(fd, arquivo, kTextosTabela);
}

void LerExato(int fd, std::uint64_t pos, char* destino, std::size_t n, const std::filesystem::path& arquivo) {
  zelt::LerExato(fd, pos, destino, n, arquivo, kTextosTabela);
}

void GravarExato(int fd, std::uint64_t pos, std::string_view dados, const std::filesystem::path& arquivo) {
  zelt::GravarExato(fd, pos, dados, arquivo, kTextosTabela);
}

struct TCabecalho {
  std::uint8_t Versao = 0;
  std::uint8_t Data[3] = {};
  std::uint32_t Quantidade = 0;
  std::uint16_t TamanhoCabecalho = 0;
  std::uint16_t TamanhoRegistro = 0;
  std::uint8_t Indicadores = 0;
  std::uint8_t DriverIdioma = 0;
  std::vector<TDbfCampo> Campos;
};

// The header of an open table file, checked against itself and the file size: a file that
// fails here is refused whole, never read short.
TCabecalho LerCabecalho(int fd, const std::filesystem::path& arquivo) {
  if (const std::uint64_t inicial = TamanhoDoArquivo(fd, arquivo); inicial < kDescritor)
    throw EZeltDbfException("Tabela truncada", arquivo, "o arquivo tem " + std::to_string(inicial) + " bytes");
  unsigned char base[kDescritor];
  LerExato(fd, 0, reinterpret_cast<char*>(base), sizeof base, arquivo);
  // The size is taken after the count: a program appending in shared mode writes the record
  // before the new count, so a count read first never exceeds what the file holds a moment
  // later, while a size taken first can trail a count that grew in between.
  const std::uint64_t tamanho = TamanhoDoArquivo(fd, arquivo);
  TCabecalho c;
  c.Versao = base[0];
  std::memcpy(c.Data, base + 1, 3);
  c.Quantidade = LerLE32(base + 4);
  c.TamanhoCabecalho = LerLE16(base + 8);
  c.TamanhoRegistro = LerLE16(base + 10);
  c.Indicadores = base[28];
  c.DriverIdioma = base[29];
  const auto invalido = [&](const std::string& detalhe) {
    return EZeltDbfException("Cabeçalho de tabela dBASE inválido", arquivo, detalhe);
  };
  if (!VersaoConhecida(c.Versao)) throw invalido("versão " + std::to_string(c.Versao));
  if (c.TamanhoCabecalho < 2 * kDescritor + 1)
    throw invalido("cabeçalho de " + std::to_string(c.TamanhoCabecalho) + " bytes");
  if (c.TamanhoCabecalho > tamanho)
    throw EZeltDbfException("Tabela truncada", arquivo,
                            "o cabeçalho tem " + std::to_string(c.TamanhoCabecalho) + " bytes e o arquivo " +
                                std::to_string(tamanho));
  if (c.TamanhoRegistro < 2) throw invalido("registro de " + std::to_string(c.TamanhoRegistro) + " bytes");

  std::string cab(c.TamanhoCabecalho, '\0');
  LerExato(fd, 0, cab.data(), cab.size(), arquivo);
  const auto* b = reinterpret_cast<const unsigned char*>(cab.data());
  std::size_t pos = kDescritor;
  std::uint32_t deslocamento = 1;
  for (;; pos += kDescritor) {
    if (pos >= cab.size()) throw invalido("descrição dos campos sem o marcador de fim");
    if (b[pos] == 0x0D) break;
    if (pos + kDescritor > cab.size()) throw invalido("descrição dos campos sem o marcador de fim");
    TDbfCampo f;
    const auto* d = b + pos;
    const auto fimNome = std::find(d, d + 11, 0);
    f.Nome.assign(reinterpret_cast<const char*>(d), static_cast<std::size_t>(fimNome - d));
    f.Tipo = static_cast<char>(d[11]);
    f.Tamanho = d[16];
    f.Decimais = d[17];
    if (f.Tipo == 'C') {  // widths past 255 borrow the decimals byte
      f.Tamanho = static_cast<std::uint16_t>(f.Tamanho + 256 * f.Decimais);
      f.Decimais = 0;
    }
    if (f.Nome.empty()) throw invalido("campo " + std::to_string(c.Campos.size() + 1) + " sem nome");
    if (f.Tamanho == 0) throw invalido("campo " + f.Nome + " de tamanho zero");
    f.Deslocamento = deslocamento;
    deslocamento += f.Tamanho;
    c.Campos.push_back(std::move(f));
  }
  if (c.Campos.empty()) throw invalido("nenhum campo");
  if (deslocamento > c.TamanhoRegistro)
    throw invalido("os campos somam " + std::to_string(deslocamento) + " bytes e o registro tem " +
                   std::to_string(c.TamanhoRegistro));
  const std::uint64_t necessario =
      c.TamanhoCabecalho + std::uint64_t{c.Quantidade} * c.TamanhoRegistro;
  if (necessario > tamanho)
    throw EZeltDbfException("Tabela truncada", arquivo,
                            "o cabeçalho indica " + std::to_string(c.Quantidade) + " registros de " +
                                std::to_string(c.TamanhoRegistro) + " bytes (" + std::to_string(necessario) +
                                " bytes) e o arquivo tem " + std::to_string(tamanho));
  return c;
}

// Whether a header names a memo file: the memo versions, or any memo field.
bool TemMemo(const TCabecalho& c) {
  if (c.Versao == 0x83 || c.Versao == 0x8B || c.Versao == 0x8E || c.Versao == 0xCB || c.Versao == 0xF5)
    return true;
  return std::any_of(c.Campos.begin(), c.Campos.end(), [](const TDbfCampo& f) { return f.Tipo == 'M'; });
}

// The header of a file that may be a table; nothing when it is none (or cannot be read).
std::optional<TCabecalho> CabecalhoSeTabela(const std::filesystem::path& arquivo) {
  const int fd = AbrirArquivoRegular(arquivo, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::optional<TCabecalho> c;
  try {
    c = LerCabecalho(fd, arquivo);
  } catch (const EZeltDbfException&) {
    // not a table: it owns nothing
  }
  ::close(fd);
  return c;
}

TDateTime DataDoCabecalho(const std::uint8_t d[3]) {
  try {
    if (d[1] >= 1 && d[1] <= 12 && d[2] >= 1 && d[2] <= 31) return TDateTime::EncodeDate(1900 + d[0], d[1], d[2]);
  } catch (const EConvertError&) {
    // 31 February and the like: the header date is informative only
  }
  return TDateTime();
}

bool EhBranco(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// A blank record as the table's own format writes one: blanks, but binary zeros where the
// field holds a binary value (Visual FoxPro's 4-byte memo pointers, integers, currency,
// date-times, the null flags), since blanks there read as a huge block number or a value.
std::string RegistroVazio(const std::vector<TDbfCampo>& campos, std::uint16_t tamanhoRegistro) {
  std::string r(tamanhoRegistro, ' ');
  for (const TDbfCampo& c : campos) {
    bool binario = false;
    switch (c.Tipo) {
      case 'M': case 'G': case 'P': binario = c.Tamanho == 4; break;
      case 'I': case 'Y': case 'T': case '0': case '+': case '@': case 'O': binario = true; break;
      case 'B': binario = c.Tamanho == 8; break;
      default: break;
    }
    if (binario && c.Deslocamento + std::size_t{c.Tamanho} <= r.size()) r.replace(c.Deslocamento, c.Tamanho, c.Tamanho, '\0');
  }
  return r;
}

bool LetraAscii(char c) { return c >= 'A' && c <= 'Z'; }
bool DigitoAscii(char c) { return c >= '0' && c <= '9'; }

// Field rules of new tables; the field comes back with its name upper-cased and the fixed
// widths of D, L and M set.
void ValidarCampoNovo(TDbfCampo& f, const std::filesystem::path& arquivo, bool visualFoxPro) {
  f.Nome = MaiusculasAscii(f.Nome);
  const auto recusar = [&](const std::string& porque) {
    return EZeltDbfException("Definição de campo inválida", arquivo, "campo " + f.Nome + ": " + porque);
  };
  if (f.Nome.empty() || f.Nome.size() > 10) throw recusar("o nome deve ter de 1 a 10 caracteres");
  if (!LetraAscii(f.Nome[0])) throw recusar("o nome deve começar por uma letra");
  for (char c : f.Nome)
    if (!LetraAscii(c) && !DigitoAscii(c) && c != '_') throw recusar("o nome só pode ter letras, dígitos e _");
  switch (f.Tipo) {
    case 'C':
      if (f.Tamanho < 1 || f.Tamanho > 1024) throw recusar("tamanho de 1 a 1024");
      f.Decimais = 0;
      break;
    case 'N':
    case 'F':
      if (f.Tamanho < 1 || f.Tamanho > 19) throw recusar("tamanho de 1 a 19");
      if (f.Decimais > 0 && (f.Tamanho < 3 || f.Decimais > f.Tamanho - 2 || f.Decimais > 15))
        throw recusar("decimais demais para o tamanho");
      break;
    case 'D': f.Tamanho = 8; f.Decimais = 0; break;
    case 'L': f.Tamanho = 1; f.Decimais = 0; break;
    case 'M': f.Tamanho = visualFoxPro ? 4 : 10; f.Decimais = 0; break;
    case 'I':
    case 'T':
    case 'Y':
    case 'B':
      if (!visualFoxPro) throw recusar(std::string("tipo '") + f.Tipo + "' só em tabelas Visual FoxPro");
      f.Tamanho = f.Tipo == 'I' ? 4 : 8;
      if (f.Tipo == 'Y') f.Decimais = 4;
      else if (f.Tipo != 'B') f.Decimais = 0;
      else if (f.Decimais > 15) throw recusar("decimais demais para o tamanho");
      break;
    default: throw recusar(std::string("tipo '") + f.Tipo + "' não pode ser criado");
  }
}

}  // namespace

namespace {

// The tables open in this program, for the check of files about to be overwritten.
struct TRegistroDeAbertas {
  std::mutex Trava;
  std::set<const TDbfTabela*> Tabelas;
};

TRegistroDeAbertas& Abertas() {
  static TRegistroDeAbertas r;
  return r;
}

void Registrar(const TDbfTabela* t) {
  std::lock_guard<std::mutex> g(Abertas().Trava);
  Abertas().Tabelas.insert(t);
}

void Desregistrar(const TDbfTabela* t) {
  std::lock_guard<std::mutex> g(Abertas().Trava);
  Abertas().Tabelas.erase(t);
}

bool MesmoArquivo(const struct stat& a, const std::filesystem::path& b) {
  struct stat sb {};
  return ::stat(b.c_str(), &sb) == 0 && sb.st_dev == a.st_dev && sb.st_ino == a.st_ino;
}

}  // namespace

std::vector<std::filesystem::path> TDbfTabela::ArquivosEmUso() const {
  std::vector<std::filesystem::path> r{FArquivo};
  if (FMemo) r.push_back(FMemo->Arquivo());
  for (const auto& b : FBags) r.push_back(b->Arquivo());
  for (const auto& i : FIndices)
    if (std::filesystem::path a = i->ArquivoDoIndice(); !a.empty()) r.push_back(std::move(a));
  return r;
}

void ExigirArquivoLivre(const std::filesystem::path& arquivo, const TDbfTabela* dona,
                        const std::vector<std::filesystem::path>& tambem) {
  struct stat alvo {};
  if (::stat(arquivo.c_str(), &alvo) != 0) return;
  const auto recusar = [&](const std::filesystem::path& outro, const std::filesystem::path& tabela) {
    throw EZeltDbfArquivoEmUso(arquivo, outro, tabela);
  };
  for (const auto& p : tambem)
    if (MesmoArquivo(alvo, p)) recusar(p, {});
  struct stat dadosDaDona {};
  const bool temDona = dona != nullptr && ::stat(dona->Arquivo().c_str(), &dadosDaDona) == 0;
  std::lock_guard<std::mutex> g(Abertas().Trava);
  for (const TDbfTabela* t : Abertas().Tabelas) {
    const std::vector<std::filesystem::path> arquivos = t->ArquivosEmUso();
    // The indexes of the table being indexed (open here once or more) may be rebuilt; data and
    // memo files never.
    const bool daDona = t == dona || (temDona && MesmoArquivo(dadosDaDona, t->Arquivo()));
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
      const bool indice = i >= (t->ArquivoMemo().empty() ? 1u : 2u);
      if (indice && daDona) continue;
      if (MesmoArquivo(alvo, arquivos[i])) recusar(arquivos[i], t->Arquivo());
    }
  }
}

namespace {

bool ArquivoLivre(const std::filesystem::path& arquivo) {
  try {
    ExigirArquivoLivre(arquivo);
    return true;
  } catch (const EZeltDbfException&) {
    return false;
  }
}

}  // namespace

// --- opening and creating ------------------------------------------------------------------

namespace {

// Whether this user may not write the file (its permissions, or a read-only file system); a
// file that is not there is no obstacle.
bool SoPodeLer(const std::filesystem::path& arquivo) {
  if (::faccessat(AT_FDCWD, arquivo.c_str(), W_OK, AT_EACCESS) == 0) return false;
  return errno == EACCES || errno == EROFS || errno == EPERM;
}

// The same for the table and the files that go with it (a name that cannot be told apart from
// another table's is left to the open, which says so).
bool TabelaSoPodeSerLida(const std::filesystem::path& arquivo) {
  if (SoPodeLer(arquivo)) return true;
  try {
    for (const char* ext : {".FPT", ".DBT", ".cdx"})
      if (SoPodeLer(ArquivoIrmao(arquivo, ext))) return true;
  } catch (const EZeltDbfException&) {
  }
  return false;
}

}  // namespace

std::unique_ptr<TDbfTabela> TDbfTabela::Abrir(const std::filesystem::path& nome, const TDbfOpcoes& opcoes) {
  std::unique_ptr<TDbfTabela> t(new TDbfTabela());
  const std::filesystem::path arquivo = LocalizarArquivo(nome, ".DBF");
  if (opcoes.LeituraSeNaoPodeGravar && !opcoes.SomenteLeitura && opcoes.Modo == TDbfModo::Compartilhado &&
      TabelaSoPodeSerLida(arquivo)) {
    TDbfOpcoes leitura = opcoes;
    leitura.SomenteLeitura = true;
    t->AbrirArquivo(arquivo, leitura);
    return t;
  }
  t->AbrirArquivo(arquivo, opcoes);
  return t;
}

void TDbfTabela::AbrirArquivo(const std::filesystem::path& arquivo, const TDbfOpcoes& opcoes) {
  FArquivo = arquivo;
  FModo = opcoes.Modo;
  FSomenteLeitura = opcoes.SomenteLeitura;
  FFsync = opcoes.FsyncNoCommit;
  FAmbiente = opcoes.Ambiente;
  FRelogio = opcoes.Relogio;
  // An exclusive open needs write access for its write lock, even when it only reads.
  const bool leituraSo = FSomenteLeitura && FModo == TDbfModo::Compartilhado;
  FFd = AbrirArquivoDaPasta(arquivo, leituraSo ? O_RDONLY : O_RDWR,
                            "Não foi possível abrir a tabela", "Tabela não encontrada");
  Registrar(this);
  const bool exclusivo = FModo == TDbfModo::Exclusivo;
  // A shared open that mends the table alone holds it exclusively for a moment, with the
  // mending byte: the open waits for the mend, as for any short lock, and tries again; a mend
  // that takes long (an index built again on a large table) is refused after a while, as any
  // table held exclusively, so that no program hangs on it. Held so with the byte free, the
  // table is another program's: refused, once a second try after a mend that just ended fails.
  constexpr auto kEsperaPorReparo = std::chrono::seconds(10);
  const auto desde = std::chrono::steady_clock::now();
  for (int vez = 0;; ++vez) {
    if (TravarFaixa(FFd, exclusivo ? TTipoTrava::Escrita : TTipoTrava::Leitura, kTravaAbertura, 1, false, arquivo))
      break;
    const bool emReparo = !TravarFaixa(FFd, TTipoTrava::Leitura, kTravaReparo, 1, false, arquivo);
    if (!emReparo) TravarFaixa(FFd, TTipoTrava::Liberar, kTravaReparo, 1, false, arquivo);
    if ((!emReparo && vez > 0) || std::chrono::steady_clock::now() - desde > kEsperaPorReparo)
      throw EZeltDbfCompartilhamento(
          exclusivo ? "Tabela em uso por outra estação" : "Tabela em uso exclusivo por outra estação", arquivo);
    if (emReparo) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  TCabecalho c = LerCabecalho(FFd, arquivo);
  FVersao = c.Versao;
  FUltimaAtualizacao = DataDoCabecalho(c.Data);
  FQuantidade = c.Quantidade;
  FTamanhoCabecalho = c.TamanhoCabecalho;
  FTamanhoRegistro = c.TamanhoRegistro;
  FIndicadores = c.Indicadores;
  FDriverIdioma = c.DriverIdioma;
  FCampos = std::move(c.Campos);
  FPaginaCodigo = opcoes.PaginaCodigo != 0 ? opcoes.PaginaCodigo : PaginaDoDriverIdioma(FDriverIdioma);
  if (FPaginaCodigo == 0) FPaginaCodigo = 850;

  const bool temMemo = std::any_of(FCampos.begin(), FCampos.end(), [](const TDbfCampo& f) { return f.Tipo == 'M'; });
  if (temMemo) {
    const std::filesystem::path fpt = ArquivoIrmao(arquivo, ".FPT");
    const std::filesystem::path dbt = ArquivoIrmao(arquivo, ".DBT");
    switch (FVersao) {
      case 0x83: FMemo = std::make_unique<TDbfMemo>(dbt, TFormatoMemo::Dbt3, FSomenteLeitura, !exclusivo); break;
      case 0x8B: case 0x8E: case 0xCB:
        FMemo = std::make_unique<TDbfMemo>(dbt, TFormatoMemo::Dbt4, FSomenteLeitura, !exclusivo);
        break;
      default: {
        std::error_code ec;
        const bool soDbt = !std::filesystem::exists(fpt, ec) && std::filesystem::exists(dbt, ec) &&
                           FVersao != 0xF5 && FVersao != 0x30;
        FMemo = soDbt ? std::make_unique<TDbfMemo>(dbt, TFormatoMemo::Dbt3, FSomenteLeitura, !exclusivo)
                      : std::make_unique<TDbfMemo>(fpt, TFormatoMemo::Fpt, FSomenteLeitura, !exclusivo);
      }
    }
  }
  FRegistroVazio = RegistroVazio(FCampos, FTamanhoRegistro);
  FBuffer = FRegistroVazio;
  FRelogioGrosso = RelogioDaPasta({FFd, FMemo ? FMemo->Descritor() : -1}, arquivo) == TRelogioDaPasta::Segundos;
  if (!FSomenteLeitura) {
    AparaCauda();
    RemoverSobraDePack();
    AcolherMemosSoltos();
  }
  if (IndiceEstrutural()) AbrirIndiceEstrutural();
  IrPrimeiro();
}

// A pack puts its work file in the table's place only once it is whole, and holds the table
// exclusively until then: one found by an open is what a dead pack left, never the table.
void TDbfTabela::RemoverSobraDePack() {
  const std::filesystem::path obra = ArquivoDeObra(FArquivo, "pack");
  struct stat st {};
  if (::lstat(obra.c_str(), &st) != 0) return;
  RemoverNome(obra, "Falha ao gravar a tabela");
  AnotarAviso(TDbfAviso::TTipo::SobraDePackRemovida, obra);
}

// What an append that died left past the count (a record's bytes that were never counted) is
// no record; readers that go by the end mark instead of the count would take it for one. Cut
// off when nobody else has the table open: another program's append in progress looks the same.
void TDbfTabela::AparaCauda() {
  const std::uint64_t tamanho = TamanhoDoArquivo(FFd, FArquivo);
  const std::uint64_t fim = FTamanhoCabecalho + std::uint64_t{FQuantidade} * FTamanhoRegistro;
  if (tamanho <= fim + 1) return;
  const bool sozinha = SozinhaNaTabela([&] {
    FQuantidade = LerQuantidadeDoCabecalho();
    const std::uint64_t contado = FTamanhoCabecalho + std::uint64_t{FQuantidade} * FTamanhoRegistro;
    if (TamanhoDoArquivo(FFd, FArquivo) <= contado + 1) return;
    GravarArquivo(contado, std::string_view(&kFimDeArquivo, 1));
    Truncar(FFd, contado + 1, FArquivo, "Falha ao gravar a tabela");
    AnotarAviso(TDbfAviso::TTipo::AcrescimoDescartado, FArquivo);
  });
  if (!sozinha) AnotarAviso(TDbfAviso::TTipo::CaudaMantida, FArquivo);
}

// What the memo file's seal vouches for: when the table file (inode, size, time of last write)
// and its count, and the memo file (inode, size) and its next free block were these, no record
// pointed at or past that block. The seal keeps them with the file system's time at which the
// check began (marco), and matches only when every fact is as kept and the table's time of last
// write comes before that moment: a write after the check began then moved a fact or the time.
// A time step coarser than the writes cannot hide one: a table last written in the step the
// check began in is never vouched for.
struct TDbfTabela::TFatosDoSelo {
  TEstadoDeArquivo Tabela;
  std::uint64_t MemoInode = 0;
  std::uint64_t MemoTamanho = 0;
  std::uint32_t Quantidade = 0;
  std::uint32_t Livre = 0;
  bool operator==(const TFatosDoSelo&) const = default;
};

namespace {

struct TSeloGravado {
  std::uint64_t Valores[10];
};

// Whether every write to a file whose state is `t` happened before `marco`, as far as the
// file system's times can tell. On a folder whose times go by whole seconds (grosso), or a time
// of whole seconds, the moment must lie two seconds past (FAT keeps two), so that no write in
// the same step of the clock went unseen.
bool AntesDoMarco(const TEstadoDeArquivo& t, const struct timespec& marco, bool grosso) {
  if (grosso || t.Nanos == 0) return marco.tv_sec >= t.Segundos + 2;
  return t.Segundos < marco.tv_sec || (t.Segundos == marco.tv_sec && t.Nanos < marco.tv_nsec);
}

}  // namespace

// A record that points at or past the memo file's next free block points at a text the memo
// file lost (the record reached the disk first) or never had; the next new memo would be
// written there, and the two records would share it. The memo file takes those blocks back
// (TDbfMemo::AcolherBlocosSoltos), so outside readers read the table and no new memo goes
// over them. A block past the end of the memo file is not taken (that would grow the file to
// wherever a damaged pointer says): the record's pointer is cleared instead, when the open has
// the table alone, so that it reads empty everywhere and no memo written later lands under it;
// so is a memo field holding no block number at all (garbage), which outside readers choke on.
// Reading every record costs about a second a million records, paid by every writable open:
// the memo file's seal spares it while nothing moved since a program of ours found the state
// clean (TFatosDoSelo below). An open whose seal does not match reads the records and seals
// what it read, beside other programs too; its writes keep the state clean and seal it again
// at each commit and at the close, unless another program wrote either file meanwhile
// (AntesDeEscrever): then the next open reads the records, and this open's next memo write
// first takes back what that program left past the next free block (AcolherMemosAlheios).
void TDbfTabela::AcolherMemosSoltos() {
  FSelado = false;
  FVisto.reset();
  FMemoAlheio = false;
  if (!FMemo || FMemo->Formato() != TFormatoMemo::Fpt) return;
  if (SeloConfere()) {
    FSelado = true;
    FVisto = Ver();
    return;
  }
  // What was read is sealed at once, a first seal too (a table only the sales system wrote
  // would else be read whole at every writable open for ever), when the memo file has no other
  // name: one linked under a structure change's work names is known to that change's journal
  // by its bytes and time, which an open that only looks must leave as they are. Then the file
  // system's clock is read before the facts and the records: a write after this moment either
  // moves a fact or carries a later time (see AntesDoMarco); a table written in the clock's
  // last seconds is left to the next open. Reading the clock writes the header's bytes at the
  // seal's place again as they are, which moves the file's time.
  const bool renovar = FMemo->SoComEsteNome();
  const struct timespec marco = renovar ? FMemo->LerRelogio() : timespec{};
  const TFatosDoSelo antes = FatosDoSelo();
  std::vector<const TDbfCampo*> memos;
  for (const TDbfCampo& c : FCampos)
    if (c.Tipo == 'M') memos.push_back(&c);
  const std::uint32_t livre = antes.Livre;
  std::vector<std::uint32_t> soltos;
  struct TAlemDoFim {
    std::uint32_t Registro;
    const TDbfCampo* Campo;
    std::uint32_t Bloco;
  };
  std::vector<TAlemDoFim> alemDoFim;
  PercorrerRegistros([&](std::uint32_t registro, std::string_view bytes) {
    for (const TDbfCampo* c : memos) {
      const std::uint32_t b = BlocoDoMemo(*c, bytes);
      if (b == 0 && MemoIlegivel(*c, bytes)) alemDoFim.push_back({registro, c, 0});
      if (b < livre) continue;
      if (FMemo->AlemDoFim(b)) alemDoFim.push_back({registro, c, b});
      else soltos.push_back(b);
    }
  });
  std::size_t vazios = 0;
  bool acertado = !soltos.empty() && FMemo->AcolherBlocosSoltos(std::move(soltos), &vazios) > 0;
  bool limpo = alemDoFim.empty();
  if (!limpo) {
    limpo = SozinhaNaTabela([&] {
      bool escreveu = false;
      std::string bytes(FTamanhoRegistro, '\0');
      for (const TAlemDoFim& a : alemDoFim) {
        const TDbfCampo* c = a.Campo;
        // Read again: alone only now, the record may have changed since the scan.
        const std::uint64_t pos = FTamanhoCabecalho + std::uint64_t{a.Registro - 1} * FTamanhoRegistro;
        LerExato(FFd, pos, bytes.data(), bytes.size(), FArquivo);
        const std::uint32_t b = BlocoDoMemo(*c, bytes);
        if (b == 0 ? !MemoIlegivel(*c, bytes) : !FMemo->AlemDoFim(b)) continue;
        GravarArquivo(pos + c->Deslocamento, std::string(c->Tamanho, c->Tamanho == 4 ? '\0' : ' '));
        escreveu = true;
        if (b != 0) ++vazios;
      }
      if (escreveu && FFsync) Sincronizar(FFd, FArquivo, "Falha ao gravar a tabela");
      acertado = acertado || escreveu;
    });
  }
  if (acertado) AnotarAviso(TDbfAviso::TTipo::MemosSoltos, FMemo->Arquivo(), vazios);
  // Pointers left past the end (another program holds the table) keep the seal off: the next
  // writable open looks again. Meanwhile no memo of this open is written over them.
  FSelado = limpo;
  FVisto = Ver();
  if (!limpo) {
    std::vector<std::uint32_t> blocos;
    for (const TAlemDoFim& a : alemDoFim)
      if (a.Bloco != 0) blocos.push_back(a.Bloco);
    FMemo->ProibirBlocos(std::move(blocos));
    return;
  }
  // What was read is sealed now, whoever else holds the table, when nothing moved while it was
  // read and the seal is this open's to renew (above); a state this open mended is sealed by
  // the next open's look.
  if (!acertado && renovar) Selar(antes, marco);
}

bool TDbfTabela::TemposPodemCoincidir() const {
  return FRelogioGrosso || !FMemo || !FMemo->TemposDistintosVistos();
}

TDbfTabela::TVisto TDbfTabela::Ver() {
  return {EstadoDoArquivo(FFd, FArquivo, kTextosTabela), FMemo ? FMemo->Estado() : TEstadoDeArquivo{}};
}

TDbfTabela::TFatosDoSelo TDbfTabela::FatosDoSelo() {
  TFatosDoSelo f;
  f.Tabela = EstadoDoArquivo(FFd, FArquivo, kTextosTabela);
  unsigned char quantidade[4];
  LerExato(FFd, 4, reinterpret_cast<char*>(quantidade), sizeof quantidade, FArquivo);
  f.Quantidade = LerLE32(quantidade);
  f.Livre = FMemo->ProximoBlocoLivre();
  const TEstadoDeArquivo memo = FMemo->Estado();
  f.MemoInode = memo.Inode;
  f.MemoTamanho = memo.Tamanho;
  return f;
}

bool TDbfTabela::SeloConfere() {
  const std::string selo = FMemo->LerSelo();
  if (selo.size() != sizeof(TSeloGravado)) return false;
  TSeloGravado g;
  std::memcpy(&g, selo.data(), sizeof g);
  const std::uint64_t* v = g.Valores;
  TFatosDoSelo f;
  f.Tabela = {v[0], v[1], static_cast<std::int64_t>(v[2]), static_cast<std::int64_t>(v[3])};
  f.MemoInode = v[4];
  f.MemoTamanho = v[5];
  f.Quantidade = static_cast<std::uint32_t>(v[8] >> 32);
  f.Livre = static_cast<std::uint32_t>(v[8]);
  struct timespec marco {};
  marco.tv_sec = static_cast<time_t>(v[6]);
  marco.tv_nsec = static_cast<long>(v[7]);
  return v[9] == 0 && AntesDoMarco(f.Tabela, marco, FRelogioGrosso) && f == FatosDoSelo();
}

// Seals the state `visto`, checked from `marco` on, when it is still the files' state.
bool TDbfTabela::Selar(const TFatosDoSelo& visto, const struct timespec& marco) {
  if (!AntesDoMarco(visto.Tabela, marco, FRelogioGrosso) || !(FatosDoSelo() == visto)) return false;
  TSeloGravado g{{visto.Tabela.Inode, visto.Tabela.Tamanho, static_cast<std::uint64_t>(visto.Tabela.Segundos),
                  static_cast<std::uint64_t>(visto.Tabela.Nanos), visto.MemoInode, visto.MemoTamanho,
                  static_cast<std::uint64_t>(marco.tv_sec), static_cast<std::uint64_t>(marco.tv_nsec),
                  (std::uint64_t{visto.Quantidade} << 32) | visto.Livre, 0}};
  const bool selado =
      FMemo->GravarSelo(std::string_view(reinterpret_cast<const char*>(&g), sizeof g), visto.Livre, visto.MemoTamanho);
  if (FVisto) FVisto = Ver();
  return selado;
}

// Another program's write seen before one of ours: this open no longer vouches for the files,
// and its next memo write first takes back what that program may have left past the next free
// block (AcolherMemosAlheios).
//
// A write to the table alone looks at the table alone: another program's memo write matters
// only to this open's next memo write and seal, which look at the memo file too (memo).
void TDbfTabela::AntesDeEscrever(bool memo) {
  if (FVisto && (memo ? Ver() != *FVisto : EstadoDaTabela() != FVisto->Tabela)) {
    FSelado = false;
    FMemoAlheio = true;
  }
}

// Another program wrote the table or the memo file while this open had them: a memo of its
// own may lie at the next free block with its record pointing there, the memo header not yet
// moved (it died in between, as AcolherMemosSoltos finds at an open). Before this open writes
// a new memo, which would go to that block, the records on the disk are read again: blocks
// they point to at or past the next free block are taken back, and those past the memo file's
// end kept out of the way of new memos. The pending record and those waiting for their memos'
// sync point below the next free block: this open wrote their memos first.
void TDbfTabela::AcolherMemosAlheios() {
  FMemoAlheio = false;
  if (!FMemo || FMemo->Formato() != TFormatoMemo::Fpt || FSomenteLeitura) return;
  std::vector<const TDbfCampo*> memos;
  for (const TDbfCampo& c : FCampos)
    if (c.Tipo == 'M') memos.push_back(&c);
  const std::uint32_t livre = FMemo->ProximoBlocoLivre();
  const std::uint64_t tamanho = TamanhoDoArquivo(FFd, FArquivo);
  const std::uint64_t cabem =
      tamanho > FTamanhoCabecalho ? (tamanho - FTamanhoCabecalho) / FTamanhoRegistro : std::uint64_t{0};
  const std::uint32_t total = static_cast<std::uint32_t>(std::min<std::uint64_t>(LerQuantidadeDoCabecalho(), cabem));
  const std::uint32_t porVez = std::max<std::uint32_t>(1, kJanelaBytes / FTamanhoRegistro);
  std::vector<std::uint32_t> soltos, alemDoFim;
  std::string bloco;
  for (std::uint32_t r = 1; r <= total; r += porVez) {
    const std::uint32_t n = std::min(porVez, total - r + 1);
    bloco.resize(std::size_t{n} * FTamanhoRegistro);
    LerExato(FFd, FTamanhoCabecalho + std::uint64_t{r - 1} * FTamanhoRegistro, bloco.data(), bloco.size(), FArquivo);
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::string_view bytes = std::string_view(bloco).substr(std::size_t{k} * FTamanhoRegistro, FTamanhoRegistro);
      for (const TDbfCampo* c : memos) {
        const std::uint32_t b = BlocoDoMemo(*c, bytes);
        if (b < livre) continue;
        (FMemo->AlemDoFim(b) ? alemDoFim : soltos).push_back(b);
      }
    }
  }
  if (!alemDoFim.empty()) FMemo->ProibirBlocos(std::move(alemDoFim));
  std::size_t vazios = 0;
  if (!soltos.empty() && FMemo->AcolherBlocosSoltos(std::move(soltos), &vazios) > 0)
    AnotarAviso(TDbfAviso::TTipo::MemosSoltos, FMemo->Arquivo(), vazios);
  if (FVisto) FVisto = Ver();
}

// The file this open wrote looked at again (memo: the memo file, else the table); the other
// stays as the look before the write saw it, so another program's write to it since still shows.
void TDbfTabela::DepoisDeEscrever(bool memo) {
  if (!FVisto) return;
  if (memo) FVisto->Memo = FMemo->Estado();
  else FVisto->Tabela = EstadoDaTabela();
}

// Sealed again once this open's writes are in the files: they kept every record pointing below
// the next free block (the memo written first), so the table is as clean as it was found, when
// no other program wrote either file since this open looked. Beside other programs too: their
// writes move what Ver() sees. The file system's clock must have passed the table's last write
// (a few milliseconds at most where times are fine; where they go by whole seconds a write of
// ours is never vouched for at once, and the next open reads the records).
void TDbfTabela::SelarMemo() {
  // An open that wrote nothing leaves the memo file untouched, as it found it.
  if (!FSelado || FSomenteLeitura || !FMemo || !FEscreveu) return;
  if (!FVisto || Ver() != *FVisto) {
    FSelado = false;
    FMemoAlheio = true;
    return;
  }
  const TFatosDoSelo visto = FatosDoSelo();
  // Another program's write in the time step of this open's last look would not show in Ver():
  // beside other programs, a clock that has not shown it tells writes apart vouches for nothing
  // written since the look (an exclusive open has had no one beside it).
  if (FRelogioGrosso || visto.Tabela.Nanos == 0 || (Compartilhado() && !FMemo->TemposDistintos())) return;
  struct timespec marco {};
  for (int tentativa = 0;; ++tentativa) {
    marco = FMemo->LerRelogio();
    if (AntesDoMarco(visto.Tabela, marco, FRelogioGrosso) || tentativa == 20) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!(FatosDoSelo() == visto)) {
    FSelado = false;
    FMemoAlheio = true;
    return;
  }
  FVisto = Ver();
  if (Selar(visto, marco)) FEscreveu = false;
}

std::unique_ptr<TDbfTabela> TDbfTabela::Criar(const std::filesystem::path& nome, std::vector<TDbfCampo> campos,
                                              const TDbfOpcoesCriacao& opcoes) {
  const std::filesystem::path arquivo = LocalizarArquivo(nome, ".DBF");
  if (campos.empty()) throw EZeltDbfException("Definição de campo inválida", arquivo, "nenhum campo");
  const bool vfp = opcoes.Versao == 0x30;
  if (opcoes.Versao != 0 && !vfp)
    throw EZeltDbfException("Definição de campo inválida", arquivo, "versão " + std::to_string(opcoes.Versao));
  std::uint32_t tamanhoRegistro = 1;
  bool temMemo = false;
  for (std::size_t i = 0; i < campos.size(); ++i) {
    ValidarCampoNovo(campos[i], arquivo, vfp);
    for (std::size_t j = 0; j < i; ++j)
      if (campos[j].Nome == campos[i].Nome)
        throw EZeltDbfException("Definição de campo inválida", arquivo, "campo " + campos[i].Nome + " repetido");
    campos[i].Deslocamento = tamanhoRegistro;
    tamanhoRegistro += campos[i].Tamanho;
    temMemo = temMemo || campos[i].Tipo == 'M';
  }
  constexpr std::size_t kVinculoVfp = 263;  // Visual FoxPro's database backlink, empty
  const std::size_t tamanhoCabecalho = kDescritor * (campos.size() + 1) + 1 + (vfp ? kVinculoVfp : 0);
  if (tamanhoRegistro > 0xFFFF || tamanhoCabecalho > 0xFFFF)
    throw EZeltDbfException("Definição de campo inválida", arquivo, "registro grande demais");

  std::string cab(tamanhoCabecalho, '\0');
  cab[0] = static_cast<char>(vfp ? 0x30 : temMemo ? 0xF5 : 0x03);
  if (vfp && temMemo) cab[28] = 0x02;  // Visual FoxPro: the table has a memo file
  cab[8] = static_cast<char>(tamanhoCabecalho & 0xFF);
  cab[9] = static_cast<char>(tamanhoCabecalho >> 8);
  cab[10] = static_cast<char>(tamanhoRegistro & 0xFF);
  cab[11] = static_cast<char>(tamanhoRegistro >> 8);
  cab[29] = static_cast<char>(opcoes.DriverIdioma);
  for (std::size_t i = 0; i < campos.size(); ++i) {
    char* d = cab.data() + kDescritor * (i + 1);
    std::memcpy(d, campos[i].Nome.data(), campos[i].Nome.size());
    d[11] = campos[i].Tipo;
    d[16] = static_cast<char>(campos[i].Tamanho & 0xFF);
    d[17] = static_cast<char>(campos[i].Tipo == 'C' ? campos[i].Tamanho >> 8 : campos[i].Decimais);
    if (vfp) PorLE32(d + 12, campos[i].Deslocamento);  // Visual FoxPro keeps each field's offset
  }
  cab[kDescritor * (campos.size() + 1)] = '\x0D';
  cab += kFimDeArquivo;

  // The memo file goes by the table's name without extension, in the table's own letter case:
  // another table of that name may own it.
  const std::filesystem::path fpt = ArquivoIrmaoProprio(arquivo, ".FPT");
  // Nothing of a table this program has open may lose its name or be written over, whatever
  // name or link leads to it.
  ExigirArquivoLivre(arquivo);
  if (temMemo) ExigirArquivoLivre(fpt);
  if (temMemo)
    if (const std::filesystem::path dona = TabelaDona(fpt, arquivo); !dona.empty())
      throw EZeltDbfException("Arquivo de memo de outra tabela", fpt, dona.filename().string());

  // A table replaced is first held under the exclusive open lock, so a program that has it
  // open keeps it and this call fails instead. Then its names go (a link: only the link, never
  // the file it leads to, which may be another table's) and every file is created new.
  bool memoDaSubstituida = false;
  struct stat antes {};
  if (opcoes.Substituir && ::lstat(arquivo.c_str(), &antes) == 0) {
    const int velho =
        S_ISREG(antes.st_mode) ? AbrirArquivoRegular(arquivo, O_RDWR | O_NOFOLLOW) : -1;
    struct Fechar {
      int fd;
      ~Fechar() {
        if (fd >= 0) ::close(fd);
      }
    } fechar{velho};
    if (velho >= 0) {
      if (!TravarFaixa(velho, TTipoTrava::Escrita, kTravaAbertura, 1, false, arquivo))
        throw EZeltDbfCompartilhamento("Tabela em uso por outra estação", arquivo);
      try {
        memoDaSubstituida = TemMemo(LerCabecalho(velho, arquivo));
      } catch (const EZeltDbfException&) {
        // a file that was no table had no memo file
      }
    }
    RemoverNome(arquivo, "Não foi possível criar a tabela");
  }
  const int fd = CriarArquivoNovo(arquivo, "Não foi possível criar a tabela", false);
  std::unique_ptr<TDbfTabela> t(new TDbfTabela());
  t->FFd = fd;
  t->FArquivo = arquivo;
  if (!TravarFaixa(fd, TTipoTrava::Escrita, kTravaAbertura, 1, false, arquivo))
    throw EZeltDbfCompartilhamento("Tabela em uso por outra estação", arquivo);
  GravarExato(fd, 0, cab, arquivo);
  if (opcoes.Substituir) {
    // An index file of the table's name that is a link (symbolic, or a second name of a file)
    // leads to another table's index, which the first index made on the new table would be
    // written into: the link goes. A bag of the table's own stays for whoever opens it.
    const std::filesystem::path cdx = ArquivoIrmaoProprio(arquivo, ".cdx");
    struct stat ligado {};
    if (::lstat(cdx.c_str(), &ligado) == 0 && (S_ISLNK(ligado.st_mode) || ligado.st_nlink > 1) &&
        TabelaDona(cdx, arquivo).empty() && ArquivoLivre(cdx))
      RemoverNome(cdx, "Não foi possível criar a tabela");
  }
  if (temMemo) TDbfMemo::CriarFpt(fpt);
  else if (memoDaSubstituida && TabelaDona(fpt, arquivo).empty() && ArquivoLivre(fpt))
    RemoverNome(fpt, "Não foi possível criar a tabela");  // the replaced table's memos go with it
  t->FRelogio = opcoes.Abertura.Relogio;
  t->FSomenteLeitura = false;
  t->GravarCabecalho(0);
  // Open it as asked, on a descriptor of its own; the creating one goes with its lock.
  ::close(fd);
  t->FFd = -1;
  t->AbrirArquivo(arquivo, opcoes.Abertura);
  return t;
}

TDbfTabela::~TDbfTabela() {
  try {
    Fechar();
  } catch (...) {
    // Fechar reports write failures to callers that ask; a destructor cannot.
  }
  Desregistrar(this);
  if (FFd >= 0) ::close(FFd);
}

void TDbfTabela::Fechar() {
  if (FFd < 0) return;
  if (!FSomenteLeitura) {
    GravarPendente();
    // Indexes whose marks come off now: their records on the disk first.
    const bool marcados =
        std::any_of(FBags.begin(), FBags.end(), [](const auto& b) { return b->Pendente(); });
    if (marcados) SincronizarDados();
    for (auto& i : FIndices) i->Gravar();
    for (auto& b : FBags) b->Fechar();
    // Only the date: the count belongs to whoever holds the header lock (another program may
    // be appending right now).
    if (FAlterouTabela) {
      GravarCabecalho(std::nullopt);
      FAlterouTabela = false;
    }
    SelarMemo();
  }
  Desregistrar(this);
  FMemo.reset();
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) throw EZeltDbfException("Falha ao fechar a tabela", FArquivo, std::strerror(errno));
}

const std::filesystem::path& TDbfTabela::ArquivoMemo() const {
  static const std::filesystem::path kNenhum;
  return FMemo ? FMemo->Arquivo() : kNenhum;
}

// --- fields ------------------------------------------------------------------------------

int TDbfTabela::IndiceCampo(std::string_view nome) const {
  // Called for every field read by name: compare in place, without copies.
  const auto maiuscula = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (std::size_t i = 0; i < FCampos.size(); ++i) {
    const std::string& n = FCampos[i].Nome;
    if (n.size() == nome.size() &&
        std::equal(n.begin(), n.end(), nome.begin(), [&](char a, char b) { return maiuscula(a) == maiuscula(b); }))
      return static_cast<int>(i);
  }
  return -1;
}

std::size_t TDbfTabela::Posicao(TDbfRefCampo campo) const {
  if (campo.FPorNome) {
    const int i = IndiceCampo(campo.FNome);
    if (i < 0) throw EZeltDbfException("Campo " + std::string(campo.FNome) + " não existe", FArquivo);
    return static_cast<std::size_t>(i);
  }
  if (campo.FIndice >= FCampos.size())
    throw EZeltDbfException("Campo " + std::to_string(campo.FIndice + 1) + " não existe", FArquivo);
  return campo.FIndice;
}

const TDbfCampo& TDbfTabela::Campo(TDbfRefCampo campo) const { return FCampos[Posicao(campo)]; }

const TDbfCampo& TDbfTabela::CampoDoTipo(TDbfRefCampo campo, std::string_view tipos) const {
  const TDbfCampo& c = Campo(campo);
  if (tipos.find(c.Tipo) == std::string_view::npos)
    throw EZeltDbfException("Campo " + c.Nome + " é do tipo " + std::string(1, c.Tipo) + ", não " + std::string(tipos),
                            FArquivo);
  return c;
}

std::string_view TDbfTabela::Bytes(TDbfRefCampo campo) const {
  const TDbfCampo& c = Campo(campo);
  return std::string_view(FBuffer).substr(c.Deslocamento, c.Tamanho);
}

bool TDbfTabela::Vazio(TDbfRefCampo campo) const {
  const TDbfCampo& c = Campo(campo);
  if (c.Tipo == 'M') return BlocoMemo(c) == 0;
  return EhBranco(Bytes(campo));
}

std::string TDbfTabela::Texto(TDbfRefCampo campo) const { return std::string(Bytes(campo)); }

std::string TDbfTabela::TextoUtf8(TDbfRefCampo campo) const { return ParaUtf8(Bytes(campo)); }

double TDbfTabela::Numero(TDbfRefCampo campo) const {
  const TDbfCampo& c = CampoDoTipo(campo, "NFIBY");
  const std::string_view b = Bytes(campo);
  const auto* u = reinterpret_cast<const unsigned char*>(b.data());
  if (c.Tipo == 'I' && c.Tamanho == 4) return static_cast<std::int32_t>(LerLE32(u));
  if ((c.Tipo == 'B' || c.Tipo == 'Y') && c.Tamanho == 8) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | u[i];
    if (c.Tipo == 'Y') return static_cast<double>(static_cast<std::int64_t>(v)) / 10000.0;
    double d = 0;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  if (c.Tipo != 'N' && c.Tipo != 'F') return 0;
  std::string_view t = TrimView(b);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : 0.0;
}

Currency TDbfTabela::ComoCurrency(TDbfRefCampo campo) const {
  const TDbfCampo& c = CampoDoTipo(campo, "NF");
  const std::string_view t = TrimView(Bytes(campo));
  if (t.empty()) return Currency();
  try {
    return Currency::FromString(t);
  } catch (const EConvertError&) {
    throw EZeltDbfException("Valor numérico inválido no campo " + c.Nome + " do registro " + std::to_string(FRegistro),
                            FArquivo, std::string(t));
  }
}

TDateTime TDbfTabela::Data(TDbfRefCampo campo) const {
  CampoDoTipo(campo, "D");
  const std::string_view t = Bytes(campo);
  if (t.size() != 8 || !std::all_of(t.begin(), t.end(), DigitoAscii)) return TDateTime();
  const auto num = [&](std::size_t i, std::size_t n) {
    int v = 0;
    for (std::size_t k = i; k < i + n; ++k) v = v * 10 + (t[k] - '0');
    return v;
  };
  try {
    return TDateTime::EncodeDate(num(0, 4), num(4, 2), num(6, 2));
  } catch (const EConvertError&) {
    return TDateTime();
  }
}

bool TDbfTabela::Logico(TDbfRefCampo campo) const {
  CampoDoTipo(campo, "L");
  const char c = Bytes(campo)[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

std::uint32_t TDbfTabela::BlocoMemo(const TDbfCampo& c) const { return BlocoDoMemo(c, FBuffer); }

std::string TDbfTabela::Memo(TDbfRefCampo campo) {
  const TDbfCampo& c = CampoDoTipo(campo, "M");
  const std::uint32_t bloco = BlocoMemo(c);
  if (bloco == 0) return {};
  if (!FMemo) throw EZeltDbfException("Tabela sem arquivo de memo", FArquivo);
  return FMemo->Ler(bloco);
}

std::string TDbfTabela::MemoUtf8(TDbfRefCampo campo) { return ParaUtf8(Memo(campo)); }

std::string TDbfTabela::ParaUtf8(std::string_view bytes) const { return BytesParaUtf8(bytes, FPaginaCodigo); }
std::string TDbfTabela::DoUtf8(std::string_view texto) const { return Utf8ParaBytes(texto, FPaginaCodigo); }

std::string TDbfAviso::Texto() const {
  const std::string nome = Arquivo.filename().string();
  switch (Tipo) {
    case TTipo::IndiceReconstruido:
      return "Índice " + nome + " reconstruído: um programa interrompido o deixou incompleto";
    case TTipo::AcrescimoDescartado:
      return "Tabela " + nome +
             ": descartado o registro que um programa interrompido deixou por acrescentar";
    case TTipo::SobraDePackRemovida:
      return "Removida a cópia " + nome + " que uma compactação interrompida deixou";
    case TTipo::IndiceNaoConferia:
      return "Índice " + nome + " reconstruído: não conferia com os registros de " +
             Tabela.filename().string();
    case TTipo::MemosSoltos:
      return "Arquivo de memo " + nome + " acertado: registros de " + Tabela.filename().string() +
             " apontavam além do seu fim" +
             (MemosVazios == 0 ? std::string(" (todos os memos mantidos inteiros)")
                               : " (" + std::to_string(MemosVazios) +
                                     (MemosVazios == 1 ? " memo perdido" : " memos perdidos") +
                                     " numa interrupção " + (MemosVazios == 1 ? "fica vazio)" : "ficam vazios)"));
    case TTipo::IndiceNaoUsado:
      return "Índice " + nome + " pode não conferir com " + Tabela.filename().string() +
             " (um programa foi interrompido enquanto a alterava) e não pôde ser reconstruído porque outra "
             "estação ou programa está com a tabela aberta: as buscas leem a tabela sem ele (mais devagar) e a "
             "tabela não aceita alterações. Feche " + Tabela.filename().string() +
             " nas outras estações e abra-a de novo para reconstruí-lo";
    case TTipo::IndiceDivergente:
      return "Índice " + nome + " não confere com os registros de " + Tabela.filename().string() +
             " (uma busca chegou a um registro de outra chave): as buscas passam a ler a tabela sem ele e a "
             "tabela não aceita alterações. Feche " + Tabela.filename().string() +
             " nas outras estações e reconstrua o índice";
    case TTipo::CaudaMantida:
      return "Tabela " + nome + ": há no fim do arquivo os dados de um registro não contado, que um programa "
             "interrompido pode ter deixado; não foram descartados porque outra estação ou programa está com a "
             "tabela aberta (pode estar acrescentando). Feche a tabela nas outras estações e abra-a de novo para "
             "descartá-los";
  }
  return nome;
}

// --- changes -----------------------------------------------------------------------------

void TDbfTabela::RecusarSeIndiceImpede() const {
  for (const auto& i : FIndices)
    if (std::string porque = i->ImpedeAlteracao(); !porque.empty()) throw EZeltDbfException(porque, FArquivo);
}

void TDbfTabela::PrepararAlteracao() {
  if (FSomenteLeitura) throw EZeltDbfException("Tabela aberta somente para leitura", FArquivo);
  RecusarSeIndiceImpede();
  ExigirIndicesMantidos();
  if (FEof) throw EZeltDbfException("Nenhum registro corrente para alterar", FArquivo);
  if (Compartilhado() && !FTravaArquivo && FTravas.count(FRegistro) == 0)
    throw EZeltDbfException("Registro não travado", FArquivo, "registro " + std::to_string(FRegistro));
  if (!FPendente) {
    FOriginal = FBuffer;
    FPendente = true;
  }
}

void TDbfTabela::EscreverNoBuffer(const TDbfCampo& c, std::string_view bytes) {
  PrepararAlteracao();
  char* d = FBuffer.data() + c.Deslocamento;
  const std::size_t n = std::min<std::size_t>(bytes.size(), c.Tamanho);
  std::memcpy(d, bytes.data(), n);
  std::memset(d + n, ' ', c.Tamanho - n);
}

void TDbfTabela::GravarBytes(TDbfRefCampo campo, std::string_view bytes) { EscreverNoBuffer(Campo(campo), bytes); }

void TDbfTabela::GravarTexto(TDbfRefCampo campo, std::string_view bytes) {
  const TDbfCampo& c = CampoDoTipo(campo, "CM");
  if (c.Tipo == 'M') GravarMemo(campo, bytes);
  else EscreverNoBuffer(c, bytes);
}

void TDbfTabela::GravarTextoUtf8(TDbfRefCampo campo, std::string_view texto) { GravarTexto(campo, DoUtf8(texto)); }

namespace {

std::string Alinhado(const TDbfCampo& c, std::string texto, const std::filesystem::path& arquivo) {
  if (texto.size() > c.Tamanho)
    throw EZeltDbfException("Valor não cabe no campo " + c.Nome + " (" + c.Tipo + " " + std::to_string(c.Tamanho) + "," +
                                std::to_string(c.Decimais) + ")",
                            arquivo, texto);
  return std::string(c.Tamanho - texto.size(), ' ') + texto;
}

}  // namespace

void TDbfTabela::GravarNumero(TDbfRefCampo campo, double valor) {
  const TDbfCampo& c = CampoDoTipo(campo, "NF");
  if (!std::isfinite(valor))
    throw EZeltDbfException("Valor não numérico para o campo " + c.Nome, FArquivo);
  EscreverNoBuffer(c, Alinhado(c, FormatarDecimal(valor, c.Decimais), FArquivo));
}

void TDbfTabela::GravarCurrency(TDbfRefCampo campo, Currency valor) {
  const TDbfCampo& c = CampoDoTipo(campo, "NF");
  std::string texto = valor.Format(std::min<int>(c.Decimais, 4));
  if (c.Decimais > 4) texto.append(c.Decimais - 4u, '0');
  EscreverNoBuffer(c, Alinhado(c, texto, FArquivo));
}

void TDbfTabela::GravarData(TDbfRefCampo campo, TDateTime data) {
  const TDbfCampo& c = CampoDoTipo(campo, "D");
  EscreverNoBuffer(c, data.IsUnset() ? std::string() : data.Format("yyyymmdd"));
}

void TDbfTabela::GravarLogico(TDbfRefCampo campo, bool valor) {
  EscreverNoBuffer(CampoDoTipo(campo, "L"), valor ? "T" : "F");
}

void TDbfTabela::GravarMemo(TDbfRefCampo campo, std::string_view bytes) {
  const TDbfCampo& c = CampoDoTipo(campo, "M");
  PrepararAlteracao();
  if (!FMemo) throw EZeltDbfException("Tabela sem arquivo de memo", FArquivo);
  // The text goes to blocks no record on disk points to: the record's old text stays whole
  // until the record itself points elsewhere, so a death in between leaves the record as it
  // was. Only blocks this pending change wrote itself are written over.
  const bool doDisco =
      Bytes(campo) == std::string_view(FOriginal).substr(c.Deslocamento, c.Tamanho);
  AntesDeEscrever(true);
  if (FMemoAlheio) AcolherMemosAlheios();
  // Where another program's write may share a time with this open's last look (whole seconds,
  // or a kernel that stamps writes with its last clock tick, whatever digits the times carry),
  // it may have written unseen since: a record pointing at the next free block (it died before
  // its memo or the header), or a memo in the blocks past it. The new text goes past them all.
  // A clock that showed it gives every later write a time of its own keeps one block a memo.
  const bool longe = Compartilhado() && (FRelogioGrosso || !FMemo->TemposDistintos());
  const std::uint32_t bloco = FMemo->Gravar(doDisco ? 0 : BlocoMemo(c), bytes, longe);
  DepoisDeEscrever(true);
  FMemoPorSincronizar = FMemoPorSincronizar || bloco != 0;
  if (c.Tamanho == 4) {
    char b[4];
    PorLE32(b, bloco);
    EscreverNoBuffer(c, std::string_view(b, 4));
  } else {
    EscreverNoBuffer(c, bloco == 0 ? std::string() : Alinhado(c, std::to_string(bloco), FArquivo));
  }
}

void TDbfTabela::GravarMemoUtf8(TDbfRefCampo campo, std::string_view texto) { GravarMemo(campo, DoUtf8(texto)); }

void TDbfTabela::Excluir() {
  PrepararAlteracao();
  FBuffer[0] = '*';
}

void TDbfTabela::Recuperar() {
  PrepararAlteracao();
  FBuffer[0] = ' ';
}

void TDbfTabela::GravarArquivo(std::uint64_t pos, std::string_view dados) {
  FEscreveu = true;
  AntesDeEscrever();
  GravarExato(FFd, pos, dados, FArquivo);
  DepoisDeEscrever();
}

// One change of one record as its indexes see it, in the order of writes stated at the head of
// dbf_tabela.hpp: every open index marked before the change's first write and unmarked after
// its last.
class TDbfTabela::TAlteracao {
 public:
  explicit TAlteracao(TDbfTabela& t) : FT(t) {
    try {
      for (auto& b : FT.FBags) {
        b->IniciarAlteracao();
        ++FBags;
      }
      for (auto& i : FT.FIndices) {
        i->IniciarAlteracao();
        ++FIndices;
      }
    } catch (...) {
      // Nothing written yet: the indexes begun end their change untouched.
      for (std::size_t k = 0; k < FIndices; ++k) FT.FIndices[k]->AbandonarAlteracao(false);
      for (std::size_t k = 0; k < FBags; ++k) FT.FBags[k]->AbandonarAlteracao(false);
      FT.AtualizarImpedimento();
      throw;
    }
  }
  ~TAlteracao() {
    if (FConcluida) return;
    // Died halfway: what the indexes already took stays marked on disk, and this open takes
    // no more changes (the next open builds them again).
    for (std::size_t k = 0; k < FIndices; ++k) FT.FIndices[k]->AbandonarAlteracao(FChavesTocadas);
    for (std::size_t k = 0; k < FBags; ++k) FT.FBags[k]->AbandonarAlteracao(FChavesTocadas);
    if (FChavesTocadas) FT.AtualizarImpedimento();
  }
  TAlteracao(const TAlteracao&) = delete;
  TAlteracao& operator=(const TAlteracao&) = delete;
  void TocarChaves() { FChavesTocadas = true; }
  void Concluir() {
    FConcluida = true;
    try {
      for (auto& i : FT.FIndices) i->ConcluirAlteracao();
      for (auto& b : FT.FBags) b->ConcluirAlteracao();
    } catch (...) {
      // An index that failed to take the change refuses the next ones; the others end theirs.
      for (auto& i : FT.FIndices) i->AbandonarAlteracao(false);
      for (auto& b : FT.FBags) b->AbandonarAlteracao(false);
      FT.AtualizarImpedimento();
      throw;
    }
  }

 private:
  TDbfTabela& FT;
  std::size_t FBags = 0;
  std::size_t FIndices = 0;
  bool FChavesTocadas = false;
  bool FConcluida = false;
};

void TDbfTabela::GravarPendente(bool manterAcrescimos, bool adiar) {
  if (FPendente && adiar && PodeAdiar()) {
    Adiar();
    return;
  }
  DescarregarAdiados();
  if (FPendente && FNovo) {
    SincronizarMemoAntesDoRegistro();
    EscreverRegistro(FRegistro, FOriginal, FBuffer, true);
    FNovo = false;
    AoGravarPendente();
  } else if (FPendente) {
    if (FAcrescimosQtd != 0 && FRegistro >= FAcrescimosInicio && FRegistro - FAcrescimosInicio < FAcrescimosQtd) {
      // Kept in memory: its memos are synced once, before the appends kept reach the file.
      std::memcpy(FAcrescimos.data() + std::size_t{FRegistro - FAcrescimosInicio} * FTamanhoRegistro, FBuffer.data(),
                  FTamanhoRegistro);
      FPendente = false;
      FAlterouTabela = true;
    } else {
      SincronizarMemoAntesDoRegistro();
      EscreverRegistro(FRegistro, FOriginal, FBuffer, false);
      AoGravarPendente();
    }
  }
  if (!manterAcrescimos) DescarregarAcrescimos();
}

// One record's change in the order of writes: an append's bytes (and the end mark), the count,
// its keys; a changed record's keys, then its bytes.
void TDbfTabela::EscreverRegistro(std::uint32_t registro, std::string_view original, std::string_view bytes,
                                  bool novo) {
  TAlteracao alteracao(*this);
  const std::uint64_t pos = FTamanhoCabecalho + std::uint64_t{registro - 1} * FTamanhoRegistro;
  if (novo) {
    std::string bloco(bytes);
    bloco += kFimDeArquivo;
    GravarArquivo(pos, bloco);
    GravarCabecalho(registro);
    alteracao.TocarChaves();
    for (auto& i : FIndices) i->Acrescentado(registro, bytes);
  } else {
    alteracao.TocarChaves();
    for (auto& i : FIndices) i->Alterado(registro, original, bytes);
    GravarArquivo(pos, bytes);
  }
  alteracao.Concluir();
}

// A command (shared or exclusive use) whose records point at memos it wrote: instead of one memo sync per
// record, the records' changes wait (in this order) until one sync takes the memos of them all
// to the disk, and are then written as each would have been. Only while moving on by record
// number (the next record, Ir, an append): anything that reads the table another way, or a
// queued record, or releases a lock, writes them out first (DescarregarAdiados).
bool TDbfTabela::PodeAdiar() const {
  return FLotes > 0 && FMemo && FFsync && !FSomenteLeitura &&
         (FMemoPorSincronizar || !FAdiados.empty());
}

void TDbfTabela::Adiar() {
  if (FAdiados.empty()) FAdiadosDesde = std::chrono::steady_clock::now();
  FAdiados.push_back({FRegistro, FOriginal, FBuffer, FNovo});
  FAdiadosBytes += 2 * FTamanhoRegistro;
  if (FNovo) FAdiadoUltimoNovo = FRegistro;
  FNovo = false;
  AoGravarPendente();
  if (FAdiados.size() >= kAdiadosMaximo || FAdiadosBytes >= kAdiadosBytes ||
      std::chrono::steady_clock::now() - FAdiadosDesde >= kAdiadosTempo)
    DescarregarAdiados();
}

void TDbfTabela::DescarregarAdiados() {
  if (FAdiados.empty()) return;
  SincronizarMemoAntesDoRegistro();
  std::vector<TAdiado> adiados = std::move(FAdiados);
  FAdiados.clear();
  FAdiadosBytes = 0;
  FAdiadoUltimoNovo = 0;
  std::size_t i = 0;
  try {
    for (; i < adiados.size(); ++i)
      EscreverRegistro(adiados[i].Registro, adiados[i].Original, adiados[i].Bytes, adiados[i].Novo);
  } catch (...) {
    // What was not written waits for the next try, as a pending record does.
    adiados.erase(adiados.begin(), adiados.begin() + static_cast<std::ptrdiff_t>(i));
    FAdiados = std::move(adiados);
    for (const TAdiado& a : FAdiados)
      if (a.Novo) FAdiadoUltimoNovo = a.Registro;
    throw;
  }
}

bool TDbfTabela::Adiado(std::uint32_t primeiro, std::uint32_t quantos) const {
  return std::any_of(FAdiados.begin(), FAdiados.end(), [&](const TAdiado& a) {
    return a.Registro >= primeiro && a.Registro - primeiro < quantos;
  });
}

void TDbfTabela::DescarregarAcrescimos() {
  if (FAcrescimosQtd == 0) return;
  SincronizarMemoAntesDoRegistro();
  FAcrescimos += kFimDeArquivo;
  const std::uint64_t pos = FTamanhoCabecalho + std::uint64_t{FAcrescimosInicio - 1} * FTamanhoRegistro;
  FAcrescimosQtd = 0;
  try {
    GravarArquivo(pos, FAcrescimos);
  } catch (...) {
    FAcrescimos.clear();
    throw;
  }
  FAcrescimos.clear();  // the capacity stays for the next run of appends
  GravarCabecalho(FQuantidade);
}

void TDbfTabela::AoGravarPendente() {
  if (FRegistro >= FJanelaInicio && FRegistro < FJanelaInicio + FJanelaQtd)
    std::memcpy(FJanela.data() + std::size_t{FRegistro - FJanelaInicio} * FTamanhoRegistro, FBuffer.data(),
                FTamanhoRegistro);
  FPendente = false;
  FAlterouTabela = true;
}

std::uint32_t TDbfTabela::LerQuantidadeDoCabecalho() {
  DescarregarAcrescimos();
  unsigned char b[4];
  LerExato(FFd, 4, reinterpret_cast<char*>(b), sizeof b, FArquivo);
  // The append being filled here counts, though the file does not count it yet; so do those
  // waiting for their memos' sync.
  const std::uint32_t contados = std::max(LerLE32(b), FAdiadoUltimoNovo);
  return FNovo ? std::max(contados, FRegistro) : contados;
}

void TDbfTabela::GravarCabecalho(std::optional<std::uint32_t> quantidade) {
  // The day of the machine's clock is looked up at most once a minute and never past the
  // coming midnight: reading the local time consults the zone file each time (appends write
  // the header once each).
  const auto agora = std::chrono::steady_clock::now();
  if (FRelogio != nullptr || agora >= FDiaValidoAte) {
    const TDateTime hoje = (FRelogio != nullptr ? *FRelogio : RelogioDoSistema()).Agora();
    FUltimaAtualizacao = hoje.DateOf();
    const double restoDoDia = 86400.0 * (1.0 - (hoje.Value() - std::floor(hoje.Value())));
    FDiaValidoAte = agora + std::chrono::seconds(static_cast<long>(std::clamp(restoDoDia - 1, 0.0, 60.0)));
  }
  int a = 0, m = 0, d = 0;
  FUltimaAtualizacao.DecodeDate(a, m, d);
  char b[7];
  b[0] = static_cast<char>(std::clamp(a - 1900, 0, 255));
  b[1] = static_cast<char>(m);
  b[2] = static_cast<char>(d);
  if (quantidade) PorLE32(b + 3, *quantidade);
  GravarArquivo(1, std::string_view(b, quantidade ? 7 : 3));
}

bool TDbfTabela::Acrescentar() {
  if (FSomenteLeitura) throw EZeltDbfException("Tabela aberta somente para leitura", FArquivo);
  RecusarSeIndiceImpede();
  ExigirIndicesMantidos();
  const auto tornarAtual = [this](std::uint32_t novo) {
    FQuantidade = novo;
    FRegistro = novo;
    FBuffer = FRegistroVazio;
    FPendente = false;
    FNovo = false;
    FAlterouTabela = true;
    FBof = FEof = false;
  };
  if (!Compartilhado() && FIndices.empty() && FBags.empty()) {
    // Alone on the table: the new record joins the appends kept in memory.
    GravarPendente(true);
    if (FQuantidade + 1 >= static_cast<std::uint32_t>(kTravaRegistros)) throw EZeltDbfException("Tabela cheia", FArquivo);
    // What is kept goes out before the new record joins, never with it still blank.
    if (FAcrescimos.size() + FTamanhoRegistro > kAcrescimosBytes) DescarregarAcrescimos();
    const std::uint32_t novo = FQuantidade + 1;
    if (FAcrescimosQtd == 0) FAcrescimosInicio = novo;
    FAcrescimos += FRegistroVazio;
    ++FAcrescimosQtd;
    tornarAtual(novo);
    return true;
  }
  // The change pending on the current record goes out first; the new record itself goes out
  // only once it is filled (GravarPendente), so that no program ever sees it blank.
  GravarPendente(true, true);
  std::uint32_t quantidade = 0;
  if (!ReservarNovoRegistro(quantidade)) return false;
  tornarAtual(quantidade + 1);
  FOriginal = FBuffer;
  FPendente = true;
  FNovo = true;
  return true;
}

// Which record an append takes, and its lock. Shared, the lock of the record after the last
// one is what makes an append one step among programs: whoever holds it writes the record and
// then the count, and only then can another program take the next one. The count is read only
// once that lock is held: a count read before it may be stale by the time the lock is taken (the
// program that took that record may have published its count and let the record go meanwhile,
// and taking it again would write over its record). The count this program last knew is the
// first guess, so an append alone on the table costs one lock and one read. A lock held by
// another there is an append about to publish its count (tried again), a record of the table
// when the guess was behind, or a file lock (no append now; false, as for any record lock
// refused).
bool TDbfTabela::ReservarNovoRegistro(std::uint32_t& quantidade) {
  using relogio = std::chrono::steady_clock;
  if (!Compartilhado() || FTravaArquivo) {
    quantidade = LerQuantidadeDoCabecalho();
    if (quantidade + 1 >= static_cast<std::uint32_t>(kTravaRegistros)) throw EZeltDbfException("Tabela cheia", FArquivo);
    return true;
  }
  const auto limite = relogio::now() + std::chrono::seconds(2);
  std::uint32_t palpite = FQuantidade;
  for (int tentativa = 0;; ++tentativa) {
    if (palpite + 1 >= static_cast<std::uint32_t>(kTravaRegistros)) throw EZeltDbfException("Tabela cheia", FArquivo);
    const std::uint32_t novo = palpite + 1;
    const bool jaTravado = FTravas.count(novo) != 0;
    if (TravarFaixa(FFd, TTipoTrava::Escrita, kTravaBase + novo, 1, false, FArquivo)) {
      const std::uint32_t atual = LerQuantidadeDoCabecalho();
      if (atual == palpite) {
        FTravas.insert(novo);
        quantidade = palpite;
        return true;
      }
      if (!jaTravado) TravarFaixa(FFd, TTipoTrava::Liberar, kTravaBase + novo, 1, false, FArquivo);
      palpite = atual;
      continue;
    }
    const std::uint32_t atual = LerQuantidadeDoCabecalho();
    if (atual != palpite) {
      palpite = atual;
      continue;
    }
    if (TravaMaiorQueUmRegistro(FFd, kTravaBase + novo, FArquivo) || relogio::now() >= limite) return false;
    if (tentativa > 10) std::this_thread::sleep_for(std::chrono::microseconds(200));
    else std::this_thread::yield();
  }
}

void TDbfTabela::Commit() {
  GravarPendente();
  // The records and memos reach the disk before the indexes that point to them lose their
  // marks (exclusive use; TArquivo syncs its pages and its mark in that order).
  SincronizarDados();
  SelarMemo();
  for (auto& i : FIndices) i->Gravar();
  for (auto& b : FBags) b->Gravar();
  if (!FFsync || FSomenteLeitura) return;
  for (auto& b : FBags) b->Sincronizar();
}

void TDbfTabela::SincronizarDados() {
  if (!FFsync || FSomenteLeitura) return;
  // The memo file first: a record on the disk never points to blocks the disk lacks.
  if (FMemo) FMemo->Sincronizar();
  FMemoPorSincronizar = false;
  if (::fdatasync(FFd) != 0)
    throw EZeltDbfException("Falha ao gravar a tabela", FArquivo, std::strerror(errno));
  AposSincronizar(FFd);
}

// The memo blocks a record's bytes point to, and the memo file's next free block past them,
// reach the disk before those bytes are written: a power cut in between leaves the record
// pointing to its old text (still whole), never to blocks the memo file lost, which the next
// memo written would take for free. One sync per record change that wrote a memo.
void TDbfTabela::SincronizarMemoAntesDoRegistro() {
  if (!FMemoPorSincronizar) return;
  FMemoPorSincronizar = false;
  if (FFsync && FMemo) FMemo->Sincronizar();
}

void TDbfTabela::Zap() {
  if (FModo != TDbfModo::Exclusivo || FSomenteLeitura)
    throw EZeltDbfException("Esvaziar a tabela exige uso exclusivo", FArquivo);
  ExigirIndicesMantidos();
  for (auto& b : FBags) b->AntesDeAlterar();
  for (auto& i : FIndices) i->AntesDeSubstituirTabela();
  FPendente = false;
  FNovo = false;
  FAcrescimos.clear();
  FAcrescimosQtd = 0;
  // The count first: a program killed before the file is cut leaves an empty table with bytes
  // past its count, never a count the file is too short for (a table that no longer opens).
  GravarCabecalho(0);
  Truncar(FFd, FTamanhoCabecalho, FArquivo, "Falha ao gravar a tabela");
  GravarArquivo(FTamanhoCabecalho, std::string_view(&kFimDeArquivo, 1));
  if (FMemo) FMemo->Zerar();
  // No record points into the emptied memo file: clean, as this open sees it now.
  if (FMemo && FMemo->Formato() == TFormatoMemo::Fpt) {
    FSelado = true;
    FVisto = Ver();
  }
  FQuantidade = 0;
  FAlterouTabela = true;
  DescartarJanela();
  for (auto& i : FIndices) i->Reconstruir(*this);
  IrPrimeiro();
}

void TDbfTabela::Pack() {
  if (FModo != TDbfModo::Exclusivo || FSomenteLeitura)
    throw EZeltDbfException("Compactar a tabela exige uso exclusivo", FArquivo);
  ExigirIndicesMantidos();
  GravarPendente();
  DescartarJanela();
  AntesDeEscrever(true);
  // The packed table is written beside the table and put in its place by one rename once it
  // is whole: a kill leaves the old table or the packed one, never records twice. The memo
  // file stays as it is (the packed records keep their block numbers, so it serves either
  // table); the indexes are marked unfinished before the switch, so that a kill before they
  // are rebuilt leaves them rebuilt at the next open.
  const std::filesystem::path obra = ArquivoDeObra(FArquivo, "pack");
  const int novo = CriarArquivoNovo(obra, "Falha ao gravar a tabela");  // a dead run's leftover goes
  bool trocado = false;
  struct TObra {
    const std::filesystem::path& Nome;
    const int Fd;
    const bool& Trocado;
    ~TObra() {
      if (Trocado) return;
      ::close(Fd);
      ::unlink(Nome.c_str());
    }
  } limpeza{obra, novo, trocado};
  std::string cabecalho(FTamanhoCabecalho, '\0');
  LerExato(FFd, 0, cabecalho.data(), cabecalho.size(), FArquivo);
  std::uint32_t mantidos = 0;
  std::string bloco;
  const std::uint32_t porVez = std::max<std::uint32_t>(1, kJanelaBytes / FTamanhoRegistro);
  for (std::uint32_t r = 1; r <= FQuantidade; r += porVez) {
    const std::uint32_t n = std::min(porVez, FQuantidade - r + 1);
    bloco.resize(std::size_t{n} * FTamanhoRegistro);
    LerRegistros(r, n, bloco.data());
    std::size_t guardados = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      const char* reg = bloco.data() + std::size_t{k} * FTamanhoRegistro;
      if (reg[0] == '*') continue;
      if (k != guardados) std::memmove(bloco.data() + guardados * FTamanhoRegistro, reg, FTamanhoRegistro);
      ++guardados;
    }
    GravarExato(novo, FTamanhoCabecalho + std::uint64_t{mantidos} * FTamanhoRegistro,
                std::string_view(bloco).substr(0, guardados * FTamanhoRegistro), obra);
    mantidos += static_cast<std::uint32_t>(guardados);
  }
  const std::uint64_t fim = FTamanhoCabecalho + std::uint64_t{mantidos} * FTamanhoRegistro;
  GravarExato(novo, fim, std::string_view(&kFimDeArquivo, 1), obra);
  PorLE32(cabecalho.data() + 4, mantidos);
  GravarExato(novo, 0, cabecalho, obra);
  Sincronizar(novo, obra, "Falha ao gravar a tabela");
  // Held as this open holds the table before its name leads to it.
  if (!TravarFaixa(novo, TTipoTrava::Escrita, kTravaAbertura, 1, false, obra))
    throw EZeltDbfCompartilhamento("Tabela em uso por outra estação", obra);
  for (auto& b : FBags) b->AntesDeAlterar();
  for (auto& i : FIndices) i->AntesDeSubstituirTabela();
  RenomearDuravel(obra, FArquivo, "Falha ao gravar a tabela");
  trocado = true;
  ::close(FFd);
  FFd = novo;
  DepoisDeEscrever();  // the packed records point where they pointed
  FQuantidade = mantidos;
  GravarCabecalho(mantidos);
  FAlterouTabela = true;
  for (auto& i : FIndices) i->Reconstruir(*this);
  IrPrimeiro();
}

// --- locks -------------------------------------------------------------------------------

bool TDbfTabela::RegistroTravado(std::uint32_t registro) const {
  return !Compartilhado() || FTravaArquivo || FTravas.count(registro) != 0;
}

bool TDbfTabela::TravarRegistro(std::uint32_t registro) {
  if (!Compartilhado() || FTravaArquivo || FTravas.count(registro) != 0) return true;
  if (registro < 1 || registro > QuantidadeRegistros()) return false;
  if (!TravarFaixa(FFd, TTipoTrava::Escrita, kTravaBase + registro, 1, false, FArquivo)) return false;
  FTravas.insert(registro);
  // Another program may have changed the record before the lock: read it again.
  DescartarJanela();
  if (registro == FRegistro && !FEof && !FPendente) LerRegistroNoBuffer(registro);
  return true;
}

bool TDbfTabela::TravarArquivo() {
  if (!Compartilhado() || FTravaArquivo) return true;
  if (!TravarFaixa(FFd, TTipoTrava::Escrita, kTravaBase + 1, kTravaRegistros, false, FArquivo)) return false;
  FTravaArquivo = true;
  ++FTravasDeArquivo;
  FQuantidade = LerQuantidadeDoCabecalho();
  DescartarJanela();
  if (!FEof && !FPendente) LerRegistroNoBuffer(FRegistro);
  return true;
}

void TDbfTabela::DestravarRegistro(std::uint32_t registro) {
  if (registro == FRegistro) GravarPendente();
  if (Adiado(registro, 1)) DescarregarAdiados();
  if (FTravas.erase(registro) != 0 && !FTravaArquivo)
    TravarFaixa(FFd, TTipoTrava::Liberar, kTravaBase + registro, 1, false, FArquivo);
}

void TDbfTabela::Destravar() {
  GravarPendente();
  // What the file lock let the indexes hold back goes out before the lock does.
  if (FTravaArquivo)
    for (auto& i : FIndices) i->Gravar();
  if (FTravas.empty() && !FTravaArquivo) return;
  // One range covers every record lock and the file lock.
  TravarFaixa(FFd, TTipoTrava::Liberar, kTravaBase + 1, kTravaRegistros, false, FArquivo);
  FTravas.clear();
  FTravaArquivo = false;
}

// --- reading and navigation --------------------------------------------------------------

std::uint32_t TDbfTabela::QuantidadeRegistros() {
  if (Compartilhado() && !FTravaArquivo) FQuantidade = LerQuantidadeDoCabecalho();
  return FQuantidade;
}

void TDbfTabela::LerRegistros(std::uint32_t primeiro, std::uint32_t quantos, char* destino) {
  DescarregarAcrescimos();
  if (Adiado(primeiro, quantos)) DescarregarAdiados();
  const std::uint64_t pos = FTamanhoCabecalho + std::uint64_t{primeiro - 1} * FTamanhoRegistro;
  const std::size_t n = std::size_t{quantos} * FTamanhoRegistro;
  const std::uint64_t tamanho = TamanhoDoArquivo(FFd, FArquivo);
  if (pos + n > tamanho)
    throw EZeltDbfException("Tabela truncada", FArquivo,
                            "o registro " + std::to_string(primeiro + quantos - 1) + " passa do fim do arquivo (" +
                                std::to_string(tamanho) + " bytes)");
  LerExato(FFd, pos, destino, n, FArquivo);
}

void TDbfTabela::LerRegistroNoBuffer(std::uint32_t registro) {
  if (registro < FJanelaInicio || registro >= FJanelaInicio + FJanelaQtd) {
    // Read ahead in the direction of travel (backwards when stepping just before the window),
    // in full only for a scan that runs on from the window: a jump (a seek, a step in index
    // order) reads about one disk page.
    const bool atras = FJanelaQtd != 0 && registro + 1 == FJanelaInicio;
    const bool segue = atras || (FJanelaQtd != 0 && registro == FJanelaInicio + FJanelaQtd);
    const std::uint32_t cabe = std::max<std::uint32_t>(1, (segue ? kJanelaBytes : kSaltoBytes) / FTamanhoRegistro);
    std::uint32_t inicio = registro;
    if (atras) inicio = registro >= cabe ? registro - cabe + 1 : 1;
    const std::uint32_t ultimo = std::max(registro, FQuantidade);
    const std::uint32_t quantos = std::min(cabe, ultimo - inicio + 1);
    FJanela.resize(std::size_t{quantos} * FTamanhoRegistro);
    FJanelaQtd = 0;
    LerRegistros(inicio, quantos, FJanela.data());
    FJanelaInicio = inicio;
    FJanelaQtd = quantos;
  }
  std::memcpy(FBuffer.data(), FJanela.data() + std::size_t{registro - FJanelaInicio} * FTamanhoRegistro,
              FTamanhoRegistro);
}

void TDbfTabela::PosicionarFantasma() {
  FPendente = false;
  FNovo = false;
  FRegistro = FQuantidade + 1;
  FBuffer = FRegistroVazio;
  FEof = true;
  FBof = false;
}

bool TDbfTabela::LerDaOrdem(std::uint32_t registro) {
  // Past the count: another program may have appended since the count was read; else an
  // append that died after writing its keys (Acrescentar), not a record.
  if (registro > FQuantidade && Compartilhado()) QuantidadeRegistros();
  if (registro > FQuantidade) return false;
  FRegistro = registro;
  FEof = false;
  LerRegistroNoBuffer(registro);
  return Visivel();
}

bool TDbfTabela::Visivel() {
  if (FAmbiente != nullptr && FAmbiente->Deleted && FBuffer[0] == '*') return false;
  return !FFiltro || FFiltro(*this);
}

std::uint32_t TDbfTabela::PrimeiroNaOrdem() {
  if (FOrdem != 0) return FIndices[FOrdem - 1]->Primeiro();
  return FQuantidade >= 1 ? 1 : 0;
}

std::uint32_t TDbfTabela::UltimoNaOrdem() {
  if (FOrdem != 0) return FIndices[FOrdem - 1]->Ultimo();
  return FQuantidade;
}

std::uint32_t TDbfTabela::SeguinteNaOrdem(std::uint32_t registro) {
  if (FOrdem != 0) return FIndices[FOrdem - 1]->Seguinte(registro, FBuffer);
  if (registro < FQuantidade) return registro + 1;
  // At the end, a shared table may have grown: look at the header once more.
  if (Compartilhado()) FQuantidade = QuantidadeRegistros();
  return registro < FQuantidade ? registro + 1 : 0;
}

std::uint32_t TDbfTabela::AnteriorNaOrdem(std::uint32_t registro) {
  if (FOrdem != 0) return FIndices[FOrdem - 1]->Anterior(registro, FBuffer);
  return registro > 1 ? registro - 1 : 0;
}

void TDbfTabela::IrPrimeiro() { IrAoExtremo(true); }
void TDbfTabela::IrUltimo() { IrAoExtremo(false); }

// GO TOP and GO BOTTOM: the first visible record from that end; none leaves the table on the
// phantom record with both BOF and EOF set.
void TDbfTabela::IrAoExtremo(bool inicio) {
  GravarPendente();
  if (Compartilhado()) {
    QuantidadeRegistros();
    DescartarJanela();
  }
  for (std::uint32_t r = inicio ? PrimeiroNaOrdem() : UltimoNaOrdem(); r != 0;
       r = inicio ? SeguinteNaOrdem(r) : AnteriorNaOrdem(r)) {
    if (LerDaOrdem(r)) {
      FBof = false;
      return;
    }
  }
  PosicionarFantasma();
  FBof = true;
}

void TDbfTabela::Ir(std::uint32_t registro) {
  GravarPendente(false, true);
  if (Compartilhado()) {
    QuantidadeRegistros();
    DescartarJanela();
  }
  if (registro < 1 || registro > FQuantidade) {
    PosicionarFantasma();
    return;
  }
  FRegistro = registro;
  FEof = FBof = false;
  LerRegistroNoBuffer(registro);
}

void TDbfTabela::Pular(std::int64_t quantos) {
  GravarPendente(false, FOrdem == 0 && quantos > 0);
  if (quantos == 0) {
    Atualizar();
    return;
  }
  if (quantos > 0) {
    FBof = false;
    for (std::int64_t i = 0; i < quantos && !FEof; ++i) {
      std::uint32_t r = FRegistro;
      for (;;) {
        r = SeguinteNaOrdem(r);
        if (r == 0 || LerDaOrdem(r)) break;
      }
      if (r == 0) PosicionarFantasma();
    }
    return;
  }
  for (std::int64_t i = 0; i < -quantos; ++i) {
    std::uint32_t r = FEof ? UltimoNaOrdem() : AnteriorNaOrdem(FRegistro);
    bool achou = false;
    while (r != 0) {
      if (LerDaOrdem(r)) {
        achou = true;
        break;
      }
      r = AnteriorNaOrdem(r);
    }
    if (!achou) {
      // Past the top: the first record, with BOF set.
      IrPrimeiro();
      FBof = true;
      return;
    }
    FBof = false;
  }
}

void TDbfTabela::Atualizar() {
  GravarPendente();
  FQuantidade = LerQuantidadeDoCabecalho();
  DescartarJanela();
  if (FEof || FRegistro > FQuantidade) {
    const bool bof = FBof;
    PosicionarFantasma();
    FBof = bof;
  } else {
    LerRegistroNoBuffer(FRegistro);
  }
}

void TDbfTabela::PercorrerRegistros(const std::function<void(std::uint32_t, std::string_view)>& f) {
  GravarPendente();
  const std::uint32_t total = QuantidadeRegistros();
  const std::uint32_t porVez = std::max<std::uint32_t>(1, kJanelaBytes / FTamanhoRegistro);
  std::string bloco;
  for (std::uint32_t r = 1; r <= total; r += porVez) {
    const std::uint32_t n = std::min(porVez, total - r + 1);
    bloco.resize(std::size_t{n} * FTamanhoRegistro);
    LerRegistros(r, n, bloco.data());
    for (std::uint32_t k = 0; k < n; ++k)
      f(r + k, std::string_view(bloco).substr(std::size_t{k} * FTamanhoRegistro, FTamanhoRegistro));
  }
}

void TDbfTabela::DefinirFiltro(std::function<bool(TDbfTabela&)> filtro) { FFiltro = std::move(filtro); }

std::size_t TDbfTabela::AnexarIndice(std::unique_ptr<TDbfIndice> indice) {
  GravarPendente();
  FIndices.push_back(std::move(indice));
  FTagDaOrdem.push_back(nullptr);
  return FIndices.size();
}

TDbfIndice* TDbfTabela::Indice(std::size_t ordem) {
  return ordem >= 1 && ordem <= FIndices.size() ? FIndices[ordem - 1].get() : nullptr;
}

bool TDbfTabela::Buscar(const TDbfValor& valor) {
  GravarPendente();
  if (FOrdem == 0) throw EZeltDbfException("Busca sem índice controlador", FArquivo);
  if (Compartilhado()) {
    QuantidadeRegistros();
    DescartarJanela();
  }
  const bool parcial = valor.Tipo == 'C' && (FAmbiente == nullptr || !FAmbiente->Exact);
  if (FTagDaOrdem[FOrdem - 1] != nullptr) {
    // A CDX tag seeks by key bytes: texts as they are, numbers and dates in the 8-byte form.
    if (valor.Tipo == 'L') throw EZeltDbfException("Busca por valor lógico", FArquivo);
    return Buscar(valor.Tipo == 'C' ? valor.Texto : ChaveNumerica(valor.Numero), parcial);
  }
  const std::uint32_t r = FIndices[FOrdem - 1]->Buscar(valor, parcial, [this](std::uint32_t registro) {
    if (registro < 1 || registro > FQuantidade) return false;
    FRegistro = registro;
    FEof = FBof = false;
    // A seek lands anywhere: read the one record, not a window around it.
    if (registro >= FJanelaInicio && registro < FJanelaInicio + FJanelaQtd) LerRegistroNoBuffer(registro);
    else LerRegistros(registro, 1, FBuffer.data());
    return Visivel();
  });
  FAchou = r != 0;
  if (!FAchou) PosicionarFantasma();
  return FAchou;
}

bool TDbfTabela::Buscar(std::string_view texto) { return Buscar(TDbfValor::DeTexto(texto)); }
bool TDbfTabela::Buscar(double numero) { return Buscar(TDbfValor::DeNumero(numero)); }
bool TDbfTabela::BuscarData(TDateTime data) { return Buscar(TDbfValor::DeData(data)); }

std::uint32_t TDbfIndice::Buscar(const TDbfValor&, bool, const std::function<bool(std::uint32_t)>&) {
  throw EZeltDbfException("Índice sem busca", std::filesystem::path());
}

void TDbfTabela::DefinirOrdem(std::size_t ordem) {
  if (ordem > FIndices.size()) throw EZeltDbfException("Ordem " + std::to_string(ordem) + " não existe", FArquivo);
  FOrdem = ordem;
}

// --- files named after a table ------------------------------------------------------------

std::filesystem::path TabelaDona(const std::filesystem::path& arquivo, const std::filesystem::path& exceto) {
  const std::string ext = MaiusculasAscii(arquivo.extension().string());
  const bool memo = ext == ".FPT" || ext == ".DBT";
  if (!memo && ext != ".CDX") return {};
  const std::filesystem::path pasta = arquivo.has_parent_path() ? arquivo.parent_path() : std::filesystem::path(".");
  const std::string nome = MaiusculasAscii(arquivo.stem().string());
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::filesystem::path p = it->path();
    if (MaiusculasAscii(p.stem().string()) != nome || MaiusculasAscii(p.extension().string()) == ext) continue;
    std::error_code ec2;
    if (!it->is_regular_file(ec2) || std::filesystem::equivalent(p, exceto, ec2)) continue;
    const std::optional<TCabecalho> c = CabecalhoSeTabela(p);
    if (c && (memo ? TemMemo(*c) : (c->Indicadores & 1) != 0)) return p;
  }
  return {};
}

// --- header patch -------------------------------------------------------------------------

bool LimparIndicadorDeIndice(const std::filesystem::path& arquivo) {
  const int fd = AbrirArquivoDaPasta(arquivo, O_RDWR, "Não foi possível abrir a tabela");
  if (fd < 0) return false;
  struct Fechar {
    int fd;
    ~Fechar() { ::close(fd); }
  } fechar{fd};
  const TCabecalho c = LerCabecalho(fd, arquivo);  // a file that is no table is never patched
  if (c.Indicadores != 0) GravarExato(fd, 28, std::string_view("\0", 1), arquivo);
  return true;
}

}  // namespace zelt
