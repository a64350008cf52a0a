// apps/nfce/vendas_do_caixa.cpp
#include "apps/nfce/vendas_do_caixa.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <sstream>
#include <system_error>
#include <utility>

#include "apps/nfce/arquivos_nfce.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

namespace {

// A record is a few keys: anything larger was not written by the till.
constexpr std::size_t kTamanhoMaximoDoRegistro = 64 * 1024;

bool SoDigitos44(std::string_view t) {
  return t.size() == 44 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text of a file of the home, "" when it is missing, unreadable, or no regular file reached
// without a link: the home is opened without following its own name and the file by name inside
// it without following one either, so that a link put in the shared folder (to a file saying
// "completos", to another till's record) is never read as the till's.
// A mark the till writes (Documentos, Registros, Refazendo) is written by a rename and has one
// name: one with more names (a hard link to a file elsewhere) is not the till's writing
// (soUmNome); read as missing, it costs a rebuild, never a check.
std::string LerSeHouver(const fs::path& arquivo, std::size_t maximo = kTamanhoMaximoDoRegistro,
                        bool soUmNome = false) {
  if (arquivo.empty() || !arquivo.has_parent_path()) return {};
  const int pasta = ::open(arquivo.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (pasta < 0) return {};
  const int fd = ::openat(pasta, arquivo.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ::close(pasta);
  if (fd < 0) return {};
  std::string texto;
  struct stat st = {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!soUmNome || st.st_nlink == 1)) {
    // Never more than maximo + 1 bytes: a larger file comes back longer than maximo, for the
    // caller's bound, without being read whole.
    char bloco[8192];
    while (texto.size() <= maximo) {
      const ssize_t n = ::read(fd, bloco, std::min(sizeof bloco, maximo + 1 - texto.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        texto.clear();
        break;
      }
      if (n == 0) break;
      texto.append(bloco, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return texto;
}

std::string NomeDaPastaDoCaixa(std::string_view caixa) {
  return std::string(kPrefixoPastaDoCaixa) + std::string(caixa);
}

}  // namespace

bool PastaPropriaExiste(const fs::path& pastaSalvar, const std::string& nome) {
  struct stat st = {};
  return ::lstat((pastaSalvar / nome).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

fs::path PastaPropriaNaPastaSalvar(const fs::path& pastaSalvar, const std::string& nome) {
  const fs::path pasta = pastaSalvar / nome;
  const auto recusar = [&](const std::string& oQue) {
    throw EZeltException("A pasta " + pasta.string() + " do caixa, na pasta dos XML, " + oQue +
                         ": o caixa só grava os seus registros numa pasta de verdade dentro da "
                         "pasta dos XML, e nada foi gravado. Apague esse nome (o caixa cria a "
                         "pasta de novo) ou ponha no lugar dele a pasta verdadeira, com o que "
                         "ela tinha.");
  };
  struct stat st = {};
  if (::lstat(pasta.c_str(), &st) != 0) {
    CriarPastas(pasta);
    if (::lstat(pasta.c_str(), &st) != 0) recusar("não pôde ser criada");
  }
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path alvo = fs::read_symlink(pasta, ec);
    recusar("é um atalho (link simbólico)" +
            (alvo.empty() ? std::string() : " para " + alvo.string()));
  }
  if (!S_ISDIR(st.st_mode)) recusar("não é uma pasta");
  return pasta;
}

namespace {

// Read only through a real folder of the save folder (see the header).
bool PastaDoCaixaReal(const fs::path& pastaSalvar, std::string_view caixa) {
  return PastaPropriaExiste(pastaSalvar, NomeDaPastaDoCaixa(caixa));
}

fs::path PastaDoCaixaParaGravar(const fs::path& pastaSalvar, std::string_view caixa) {
  return PastaPropriaNaPastaSalvar(pastaSalvar, NomeDaPastaDoCaixa(caixa));
}

}  // namespace

fs::path PastaDasVendas(const fs::path& pastaSalvar, std::string_view caixa) {
  return pastaSalvar / (std::string(kPrefixoPastaDoCaixa) + std::string(caixa));
}

fs::path ArquivoDaVenda(const fs::path& pastaSalvar, std::string_view caixa, std::string_view venda) {
  const std::string numero = Trim(venda);
  if (numero.empty() || numero.size() > kTamanhoMaximoDaVenda || caixa.empty()) return {};
  static const char* const kHex = "0123456789abcdef";
  std::string nome;
  nome.reserve(numero.size() * 2 + 8);
  for (const unsigned char c : numero) {
    nome += kHex[c >> 4];
    nome += kHex[c & 15];
  }
  return PastaDasVendas(pastaSalvar, caixa) / (nome + kExtensaoDaVenda);
}

namespace {

// Adds the keys the sale's record lacks, in their order; false when it had them all. Synced
// only when asked (each sale's own write), otherwise the caller syncs.
bool AcrescentarChavesDaVenda(const fs::path& pastaSalvar, std::string_view caixa, std::string_view venda,
                              const std::vector<std::string>& novas, bool sincronizar) {
  const fs::path arquivo = ArquivoDaVenda(pastaSalvar, caixa, venda);
  if (arquivo.empty())
    throw EZeltException("o número da venda \"" + Trim(venda) + "\" não cabe no registro das vendas do caixa (até " +
                         std::to_string(kTamanhoMaximoDaVenda) + " caracteres)");
  std::vector<std::string> chaves = ChavesDaVenda(pastaSalvar, caixa, venda);
  const std::size_t antes = chaves.size();
  for (const std::string& chave : novas)
    if (std::find(chaves.begin(), chaves.end(), chave) == chaves.end()) chaves.push_back(chave);
  if (chaves.size() == antes) return false;
  std::string texto;
  for (const std::string& c : chaves) texto += c + "\n";
  PastaDoCaixaParaGravar(pastaSalvar, caixa);
  GravarArquivo(arquivo, texto, true, sincronizar);
  return true;
}

}  // namespace

void GravarChaveDaVenda(const fs::path& pastaSalvar, std::string_view caixa, std::string_view venda,
                        const std::string& chave) {
  AcrescentarChavesDaVenda(pastaSalvar, caixa, venda, {chave}, true);
}

int GravarChavesDasVendas(const fs::path& pastaSalvar, std::string_view caixa,
                          const std::vector<std::pair<std::string, std::string>>& vendasEChaves) {
  int gravados = 0;
  for (std::size_t i = 0; i < vendasEChaves.size();) {
    const std::string venda = Trim(vendasEChaves[i].first);
    std::vector<std::string> chaves;
    for (; i < vendasEChaves.size() && Trim(vendasEChaves[i].first) == venda; ++i)
      if (SoDigitos44(vendasEChaves[i].second)) chaves.push_back(vendasEChaves[i].second);
    if (chaves.empty() || ArquivoDaVenda(pastaSalvar, caixa, venda).empty()) continue;
    gravados += AcrescentarChavesDaVenda(pastaSalvar, caixa, venda, chaves, false) ? 1 : 0;
  }
  if (gravados == 0) return 0;
  // One sync for every record written: the file system's, through the till's folder.
  const fs::path pasta = PastaDasVendas(pastaSalvar, caixa);
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int erro = fd < 0 || ::syncfs(fd) != 0 ? errno : 0;
  if (fd >= 0) ::close(fd);
  if (erro != 0)
    throw EZeltException("Não foi possível gravar no disco os registros das vendas em " + pasta.string() +
                         " (" + DescricaoDoErro(erro) + ")");
  return gravados;
}

std::vector<std::string> ChavesDaVenda(const fs::path& pastaSalvar, std::string_view caixa,
                                       std::string_view venda) {
  std::vector<std::string> chaves;
  if (!PastaDoCaixaReal(pastaSalvar, caixa)) return chaves;
  std::istringstream linhas(LerSeHouver(ArquivoDaVenda(pastaSalvar, caixa, venda)));
  for (std::string linha; std::getline(linhas, linha);) {
    const std::string chave = Trim(linha);
    if (SoDigitos44(chave) && std::find(chaves.begin(), chaves.end(), chave) == chaves.end())
      chaves.push_back(chave);
  }
  return chaves;
}

long long DocumentosNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa) {
  if (caixa.empty() || !PastaDoCaixaReal(pastaSalvar, caixa)) return -1;
  const std::string texto = Trim(LerSeHouver(PastaDasVendas(pastaSalvar, caixa) / kArquivoDocumentosDoCaixa,
                                             kTamanhoMaximoDoRegistro, true));
  std::int64_t n = -1;
  if (texto.empty() || !LerInteiro(texto, n) || n < 0 || n > kMaiorContagemDeDocumentos) return -1;
  return n;
}

void GravarDocumentosNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa,
                                    long long documentos) {
  if (caixa.empty()) return;
  const fs::path pasta = PastaDoCaixaParaGravar(pastaSalvar, caixa);
  // Counted to its top and kept there: a count past it would read as none, and every later
  // sale would look at the save folder again.
  GravarArquivo(pasta / kArquivoDocumentosDoCaixa,
                std::to_string(std::min(documentos, kMaiorContagemDeDocumentos)) + "\n");
}

bool VendasNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa) {
  if (caixa.empty() || pastaSalvar.empty()) return false;
  const int fd = ::open(PastaDasVendas(pastaSalvar, caixa).c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return false;
  }
  bool ha = false;
  while (const dirent* e = ::readdir(d))
    if (std::string_view(e->d_name).ends_with(kExtensaoDaVenda)) {
      ha = true;
      break;
    }
  ::closedir(d);
  return ha;
}

bool RegistrosCompletosNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa) {
  if (caixa.empty() || pastaSalvar.empty() || !PastaDoCaixaReal(pastaSalvar, caixa)) return false;
  return Trim(LerSeHouver(PastaDasVendas(pastaSalvar, caixa) / kArquivoRegistrosDoCaixa,
                          kTamanhoMaximoDoRegistro, true)) == "completos";
}

void GravarRegistrosCompletosNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa) {
  if (caixa.empty()) return;
  GravarArquivo(PastaDoCaixaParaGravar(pastaSalvar, caixa) / kArquivoRegistrosDoCaixa, "completos\n");
}

std::optional<TLugarDaRefacao> LugarDaRefacaoNaPastaDoCaixa(const fs::path& pastaSalvar,
                                                            std::string_view caixa) {
  if (caixa.empty() || pastaSalvar.empty() || !PastaDoCaixaReal(pastaSalvar, caixa)) return std::nullopt;
  std::istringstream campos(
      LerSeHouver(PastaDasVendas(pastaSalvar, caixa) / kArquivoRefazendoDoCaixa, 4096, true));
  TLugarDaRefacao l;
  if (!(campos >> l.Chave) || (l.Chave != kNadaRefeito && !SoDigitos44(l.Chave))) return std::nullopt;
  // A place of the previous version (the key alone) has no count and no seal: read as written,
  // it is not taken.
  std::string depois;
  if (campos >> depois >> l.Selo) {
    std::int64_t n = 0;
    if (!LerInteiro(depois, n) || n < 0) return std::nullopt;
    l.Depois = n;
  }
  return l;
}

std::string ChaveRefeitaNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa) {
  const auto l = LugarDaRefacaoNaPastaDoCaixa(pastaSalvar, caixa);
  return l ? l->Chave : std::string();
}

void GravarLugarDaRefacaoNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa,
                                        const TLugarDaRefacao& lugar) {
  if (caixa.empty()) return;
  GravarArquivo(PastaDoCaixaParaGravar(pastaSalvar, caixa) / kArquivoRefazendoDoCaixa,
                lugar.Chave + " " + std::to_string(lugar.Depois) + " " + lugar.Selo + "\n");
}

void ApagarChaveRefeitaNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa) {
  if (caixa.empty() || !PastaDoCaixaReal(pastaSalvar, caixa)) return;
  std::error_code ec;
  fs::remove(PastaDasVendas(pastaSalvar, caixa) / kArquivoRefazendoDoCaixa, ec);
}

namespace {
constexpr std::size_t kTamanhoMaximoDaIdentidade = 4096;
}  // namespace

std::string IdentidadeNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa) {
  if (caixa.empty() || pastaSalvar.empty() || !PastaDoCaixaReal(pastaSalvar, caixa)) return {};
  try {
    return LerSeHouver(PastaDasVendas(pastaSalvar, caixa) / kArquivoIdentidadeDoCaixa,
                       kTamanhoMaximoDaIdentidade);
  } catch (const std::exception&) {
    return {};
  }
}

void GravarIdentidadeNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa,
                                    const std::string& texto) {
  const fs::path pasta = PastaDoCaixaParaGravar(pastaSalvar, caixa);
  GravarArquivo(pasta / kArquivoIdentidadeDoCaixa, texto);
}

namespace {
// Every document a till ever issued under an identity, with room to spare; a larger file is no
// list the till wrote.
constexpr std::size_t kTamanhoMaximoDasLevadas = 256 * 1024 * 1024;

bool IdentidadeHex16(std::string_view id) {
  return id.size() == 16 &&
         std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}
}  // namespace

std::map<std::string, std::string> LevadasDaPastaDoCaixa(const fs::path& pastaSalvar,
                                                         std::string_view caixa) {
  std::map<std::string, std::string> levadas;
  if (caixa.empty() || pastaSalvar.empty() || !PastaDoCaixaReal(pastaSalvar, caixa)) return levadas;
  const std::string texto =
      LerSeHouver(PastaDasVendas(pastaSalvar, caixa) / kArquivoLevadasDoCaixa, kTamanhoMaximoDasLevadas);
  if (texto.size() > kTamanhoMaximoDasLevadas) return levadas;
  std::istringstream linhas(texto);
  for (std::string linha; std::getline(linhas, linha);) {
    std::istringstream campos(linha);
    std::string chave, novo;
    if (campos >> chave >> novo && SoDigitos44(chave) && IdentidadeHex16(novo) && novo != caixa)
      levadas.emplace(chave, novo);
  }
  return levadas;
}

void GravarLevadasNaPastaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa,
                                 const std::string& novo, const std::vector<std::string>& chaves) {
  std::map<std::string, std::string> levadas = LevadasDaPastaDoCaixa(pastaSalvar, caixa);
  const std::size_t antes = levadas.size();
  for (const std::string& chave : chaves)
    if (SoDigitos44(chave)) levadas.emplace(chave, novo);
  if (levadas.size() == antes) return;
  std::string texto;
  texto.reserve(levadas.size() * 62);
  for (const auto& [chave, quem] : levadas) texto += chave + " " + quem + "\n";
  const fs::path pasta = PastaDoCaixaParaGravar(pastaSalvar, caixa);
  GravarArquivo(pasta / kArquivoLevadasDoCaixa, texto);
}

std::vector<std::string> CaixasComPastaNaPastaSalvar(const fs::path& pastaSalvar, int limite) {
  std::vector<std::string> ids;
  if (pastaSalvar.empty()) return ids;
  const std::string prefixo = kPrefixoPastaDoCaixa;
  std::error_code ec;
  fs::directory_iterator i(pastaSalvar, ec), fim;
  for (; !ec && i != fim && static_cast<int>(ids.size()) < limite; i.increment(ec)) {
    const std::string nome = i->path().filename().string();
    if (nome.size() != prefixo.size() + 16 || !nome.starts_with(prefixo)) continue;
    const std::string id = nome.substr(prefixo.size());
    if (!std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
      continue;
    if (PastaPropriaExiste(pastaSalvar, nome)) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string LugarNumaLinha(std::string_view lugar) {
  std::string r(lugar);
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return r;
}

namespace {

constexpr const char* kReservaAberta = "aberta";
constexpr const char* kReservaComDocumento = "documento";

// The record's line read back, with its state; none when it is not whole.
std::optional<std::pair<TReservaDoCaixa, std::string>> ReservaDaLinha(const std::string& linha) {
  std::istringstream campos(linha);
  std::string numero, ambiente, estado;
  TReservaDoCaixa r;
  if (!(campos >> numero >> r.Prova >> r.Chave >> ambiente >> estado)) return std::nullopt;
  // The place: the rest of the line (a previous version wrote none).
  std::string resto;
  std::getline(campos, resto);
  r.Lugar = Trim(resto);
  std::int64_t n = 0, a = 0;
  if (!LerInteiro(numero, n) || n <= 0 || n > 999999999 || !LerInteiro(ambiente, a) ||
      !SoDigitos44(r.Chave) || r.Prova.empty())
    return std::nullopt;
  r.Numero = static_cast<int>(n);
  r.Ambiente = static_cast<int>(a);
  // The previous version wrote the proof itself (16 digits) where this one writes its digest
  // (32): read as it was written, it is compared as a digest.
  if (r.Prova.size() == 16) r.Prova = ResumoDaProva(r.Prova);
  return std::make_pair(r, estado);
}

// r.Prova as it goes into the file (the digest). A state the till does not write (a record
// rewritten by anything else, a NUL in it) is written as "documento", which every reader took
// it for (no open reservation); and a record the reader would refuse is never written.
void GravarReserva(const fs::path& pastaSalvar, std::string_view caixa, const TReservaDoCaixa& r,
                   std::string_view estado) {
  const std::string_view escrito =
      estado == kReservaAberta ? kReservaAberta : kReservaComDocumento;
  const std::string linha = std::to_string(r.Numero) + " " + r.Prova + " " + r.Chave + " " +
                            std::to_string(r.Ambiente) + " " + std::string(escrito) +
                            (r.Lugar.empty() ? std::string() : " " + LugarNumaLinha(r.Lugar)) + "\n";
  const auto relida = ReservaDaLinha(linha);
  // The previous version's form (the proof itself) is read back as its digest.
  const std::string prova = r.Prova.size() == 16 ? ResumoDaProva(r.Prova) : r.Prova;
  if (!relida || relida->first.Numero != r.Numero || relida->first.Prova != prova ||
      relida->first.Chave != r.Chave)
    throw EZeltException("A reserva do número " + std::to_string(r.Numero) + " do caixa " +
                         std::string(caixa) + " não foi gravada ao lado dos XML: a prova ou a "
                         "chave dela não cabem no registro.");
  const fs::path pasta = PastaDoCaixaParaGravar(pastaSalvar, caixa);
  GravarArquivo(pasta / kArquivoReservaDoCaixa, linha);
}

// The record as written, with its state; none when it is not whole.
std::optional<std::pair<TReservaDoCaixa, std::string>> LerReserva(const fs::path& pastaSalvar,
                                                                  std::string_view caixa) {
  if (caixa.empty() || pastaSalvar.empty() || !PastaDoCaixaReal(pastaSalvar, caixa))
    return std::nullopt;
  return ReservaDaLinha(LerSeHouver(PastaDasVendas(pastaSalvar, caixa) / kArquivoReservaDoCaixa));
}

}  // namespace

std::string ResumoDaProva(std::string_view prova) {
  static const char* const kHex = "0123456789abcdef";
  const std::string d = SHA256(std::string("reserva\n") + std::string(prova));
  std::string r;
  for (std::size_t i = 0; i < 16 && i < d.size(); ++i) {
    r += kHex[static_cast<unsigned char>(d[i]) >> 4];
    r += kHex[static_cast<unsigned char>(d[i]) & 15];
  }
  return r;
}

void GravarReservaDoCaixa(const fs::path& pastaSalvar, std::string_view caixa,
                          const TReservaDoCaixa& reserva) {
  TReservaDoCaixa r = reserva;
  r.Prova = ResumoDaProva(reserva.Prova);
  GravarReserva(pastaSalvar, caixa, r, kReservaAberta);
}

void ReservaComDocumento(const fs::path& pastaSalvar, std::string_view caixa, int numero) {
  const auto lida = LerReserva(pastaSalvar, caixa);
  if (!lida || lida->first.Numero != numero || lida->second != kReservaAberta) return;
  GravarReserva(pastaSalvar, caixa, lida->first, kReservaComDocumento);
}

bool ReservaComAProva(const fs::path& pastaSalvar, std::string_view caixa, int numero,
                      const std::string& prova) {
  auto lida = LerReserva(pastaSalvar, caixa);
  if (!lida || lida->first.Numero != numero || lida->second != kReservaAberta || prova.size() != 16 ||
      lida->first.Prova != ResumoDaProva(prova))
    return false;
  lida->first.Prova = prova;
  GravarReserva(pastaSalvar, caixa, lida->first, kReservaAberta);
  return true;
}

std::optional<TReservaDoCaixa> ReservaAbertaDoCaixa(const fs::path& pastaSalvar,
                                                    std::string_view caixa) {
  const auto lida = LerReserva(pastaSalvar, caixa);
  if (!lida || lida->second != kReservaAberta) return std::nullopt;
  return lida->first;
}

std::optional<TReservaDoCaixa> UltimaReservaDoCaixa(const fs::path& pastaSalvar,
                                                    std::string_view caixa) {
  const auto lida = LerReserva(pastaSalvar, caixa);
  if (!lida) return std::nullopt;
  return lida->first;
}

bool SoltarLugarDaReserva(const fs::path& pastaSalvar, std::string_view caixa,
                          const std::string& lugar) {
  auto lida = LerReserva(pastaSalvar, caixa);
  if (!lida || lida->first.Lugar.empty() || lida->first.Lugar != LugarNumaLinha(lugar)) return false;
  lida->first.Lugar.clear();
  GravarReserva(pastaSalvar, caixa, lida->first, lida->second);
  return true;
}

}  // namespace zelt::nfce
