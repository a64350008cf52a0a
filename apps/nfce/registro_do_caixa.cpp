// apps/nfce/registro_do_caixa.cpp
#include "apps/nfce/registro_do_caixa.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/documento_nfce.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/trava_pasta.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

namespace {

// A line of what the pass did, for the log now and then, the window and another run.
class TProgressoDoRegistro {
 public:
  TProgressoDoRegistro(TControladorNFCe& c) : FC(c) {}
  ~TProgressoDoRegistro() {
    FC.Janela().MostrarProgresso({});
    std::error_code ec;
    fs::remove(FC.PastaPrograma() / kArquivoProgressoDoRegistro, ec);
  }
  TProgressoDoRegistro(const TProgressoDoRegistro&) = delete;
  TProgressoDoRegistro& operator=(const TProgressoDoRegistro&) = delete;

  void Dizer(const std::string& linha, bool noLog) {
    if (noLog) FC.GravarLog(linha);
    FC.Janela().MostrarProgresso(linha);
    try {
      // Only news for another run: no proof of anything, not synced.
      GravarArquivo(FC.PastaPrograma() / kArquivoProgressoDoRegistro, linha + "\n", false, false);
    } catch (const std::exception&) {
      // the pass goes on; another run says only that one is under way
    }
  }

 private:
  TControladorNFCe& FC;
};

// The pass's lock, taken without waiting for another pass; a lock file that cannot be opened
// raises. Another run's look at it (TTravaDaPasta::Ocupada) holds it for an instant, which is
// waited out: a look is never taken for a pass under way.
bool ObterTravaDoRegistro(TTravaDaPasta& trava, const fs::path& pastaPrograma) {
  return trava.Obter(pastaPrograma, std::chrono::milliseconds(500), kArquivoTravaDoRegistro);
}

std::string Porcento(std::int64_t feitos, std::int64_t total) {
  return total <= 0 ? std::string("100") : std::to_string(feitos * 100 / total);
}

}  // namespace

std::string RegistroEmAndamento(const fs::path& pastaPrograma) {
  // Only looked at: runs waiting for the folder look at once, and a look that took the lock
  // would tell the other one a pass was under way when none was.
  if (!TTravaDaPasta::Ocupada(pastaPrograma, kArquivoTravaDoRegistro)) return {};
  std::string linha;
  try {
    linha = Trim(LerArquivo(pastaPrograma / kArquivoProgressoDoRegistro, 4096));
  } catch (const std::exception&) {
    linha.clear();
  }
  return linha.empty() ? std::string("o registro das vendas deste caixa está sendo gravado") : linha;
}

std::string PorQueRefazerORegistro(TControladorNFCe& c, TConfiguracaoIniNFCe& conf) {
  TSqlConexao* conexao = c.FDConnection1();
  const fs::path pasta = conf.PastaDosXml();
  std::error_code ec;
  if (conexao == nullptr || pasta.empty() || !fs::is_directory(pasta, ec)) return {};
  const std::string caixa = c.IdCaixa();
  if (caixa.empty()) return {};
  const std::int64_t daLoja = fDocumentosDoCaixa(*conexao, caixa);
  const std::int64_t registrados = std::max<std::int64_t>(daLoja, DocumentosDoCaixa(c.PastaPrograma()));
  const std::string nome = std::string(kPrefixoPastaDoCaixa) + caixa;
  if (!PastaPropriaExiste(pasta, nome))
    // a till whose counts say it issued nothing has no folder yet
    return registrados == 0 ? std::string()
                            : "a pasta " + nome + " do caixa não está na pasta dos XML (posta de "
                              "volta sem ela, ou de uma versão anterior)";
  const std::int64_t daPasta = DocumentosNaPastaDoCaixa(pasta, caixa);
  if (daPasta >= 0 && daPasta < registrados)
    return "a pasta " + nome + " está atrás do caixa (" + std::to_string(daPasta) + " de " +
           std::to_string(registrados) + " documentos; uma cópia posta de volta)";
  // Registros is a mark anything with access to the shared folder can leave: a home that does
  // not say how many documents it holds while the till has any (its counts, or a record of a
  // sale in it) is rebuilt whatever it says.
  if (daPasta < 0 && (registrados > 0 || VendasNaPastaDoCaixa(pasta, caixa)))
    return "a pasta " + nome + " não diz quantos documentos este caixa registrou nela";
  // A rebuild under way goes on whatever the counts say now (its mark is a hint of that alone:
  // forged, it costs a rebuild).
  if (!ChaveRefeitaNaPastaDoCaixa(pasta, caixa).empty())
    return "a refação do registro das vendas deste caixa (" + std::string(kArquivoRefazendoDoCaixa) +
           ") não terminou";
  // A store that is the till's (not behind the home's count) knows every sale, and its own pass
  // writes their records after the answer: the ordinary sale reads nothing more. Otherwise only
  // records marked whole do; a home without a count says nothing of the store.
  if (daPasta >= 0 && daLoja >= daPasta) return {};
  if (RegistrosCompletosNaPastaDoCaixa(pasta, caixa)) return {};
  return daPasta < 0 ? "a pasta " + nome + " não diz quantos documentos este caixa registrou nela"
                     : "a pasta " + nome + " não diz que tem o registro de cada venda (de uma "
                       "versão que não o gravava) e o banco de dados não é o que registrou os "
                       "documentos do caixa (novo ou posto de volta)";
}

namespace {

using TChave = std::array<char, 44>;

// What a listed document turned out to be for the rebuild.
enum class TLido { DoCaixa, Outro, Sumiu };

std::string Texto(const TChave& c) { return std::string(c.data(), c.size()); }

// No NFC-e of the till is anywhere near this: a larger file is read no further.
constexpr std::size_t kMaiorDocumento = 8u * 1024 * 1024;

// The rebuild's listing of the save folder: the keys of the shop's numbering found there,
// newest first (the order they are read in), kept in the program folder so that a run cut
// short does not list the folder again. What it stood for when it was made: the save folder
// (its name, device and node, and its change time when the listing began: a folder changed
// since is listed again at the end, for the names it did not have) and the till; a secret of
// its own seals the place in Refazendo, so that a mark written by anything but this listing's
// rebuild is not taken. A digest of the whole file ends it: a file cut or edited is no listing.
struct TListaDoRegistro {
  std::string Pasta, Caixa, Segredo;
  std::uint64_t Dispositivo = 0, No = 0;
  std::int64_t Segundos = 0, Nanos = 0;
  std::vector<TChave> Chaves;
};

constexpr const char* kCabecalhoDaLista = "zelt-registro-lista 1";

bool EstadoDaPasta(const fs::path& pasta, TListaDoRegistro& l) {
  struct stat st = {};
  if (::stat(pasta.c_str(), &st) != 0) return false;
  l.Dispositivo = static_cast<std::uint64_t>(st.st_dev);
  l.No = static_cast<std::uint64_t>(st.st_ino);
  l.Segundos = st.st_mtim.tv_sec;
  l.Nanos = st.st_mtim.tv_nsec;
  return true;
}

std::string TextoDaLista(const TListaDoRegistro& l) {
  std::string t = std::string(kCabecalhoDaLista) + "\npasta=" + l.Pasta + "\ncaixa=" + l.Caixa +
                  "\nsegredo=" + l.Segredo + "\nno=" + std::to_string(l.Dispositivo) + " " +
                  std::to_string(l.No) + "\nalterada=" + std::to_string(l.Segundos) + " " +
                  std::to_string(l.Nanos) + "\nchaves=" + std::to_string(l.Chaves.size()) + "\n";
  t.reserve(t.size() + l.Chaves.size() * 45 + 80);
  for (const TChave& c : l.Chaves) {
    t.append(c.data(), c.size());
    t += '\n';
  }
  t += "fim=" + ParaHex(SHA256(t)) + "\n";
  return t;
}

std::optional<TListaDoRegistro> LerLista(const fs::path& arquivo) {
  std::string t;
  try {
    t = LerArquivo(arquivo);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::size_t fim = t.rfind("fim=");
  if (fim == std::string::npos ||
      t.compare(fim + 4, std::string::npos, ParaHex(SHA256(std::string_view(t).substr(0, fim))) + "\n") != 0)
    return std::nullopt;
  std::istringstream linhas(t.substr(0, fim));
  TListaDoRegistro l;
  std::string linha;
  const auto campo = [&](const char* nome, std::string& valor) {
    if (!std::getline(linhas, linha) || !linha.starts_with(nome)) return false;
    valor = linha.substr(std::strlen(nome));
    return true;
  };
  std::string no, alterada, chaves;
  if (!std::getline(linhas, linha) || linha != kCabecalhoDaLista || !campo("pasta=", l.Pasta) ||
      !campo("caixa=", l.Caixa) || !campo("segredo=", l.Segredo) || !campo("no=", no) ||
      !campo("alterada=", alterada) || !campo("chaves=", chaves))
    return std::nullopt;
  std::istringstream(no) >> l.Dispositivo >> l.No;
  std::istringstream(alterada) >> l.Segundos >> l.Nanos;
  std::int64_t n = 0;
  if (!LerInteiro(chaves, n) || n < 0 || l.Segredo.size() != 32) return std::nullopt;
  l.Chaves.reserve(static_cast<std::size_t>(n));
  while (std::getline(linhas, linha)) {
    if (linha.size() != 44) return std::nullopt;
    TChave c;
    std::copy(linha.begin(), linha.end(), c.begin());
    l.Chaves.push_back(c);
  }
  if (static_cast<std::int64_t>(l.Chaves.size()) != n ||
      !std::is_sorted(l.Chaves.begin(), l.Chaves.end(), std::greater<>()))
    return std::nullopt;
  return l;
}

std::string NovoSegredo() {
  unsigned char bytes[16];
  std::size_t lidos = 0;
  while (lidos < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + lidos, sizeof bytes - lidos, 0);
    if (n > 0) lidos += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      throw EZeltException(std::string("não foi possível sortear o segredo da lista (getrandom: ") +
                           std::strerror(errno) + ")");
  }
  return ParaHex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string Selo(const TListaDoRegistro& l, const TLugarDaRefacao& lugar) {
  return ParaHex(SHA256("refazendo\n" + l.Segredo + "\n" + l.Caixa + "\n" + lugar.Chave + "\n" +
                        std::to_string(lugar.Depois)))
      .substr(0, 32);
}

// A document's text read by its name in the save folder, no link followed; "" otherwise.
std::string DocumentoSemLink(const fs::path& pasta, const std::string& chave) {
  const int fd = ::open(ArquivoDaNFCe(pasta, chave).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string texto;
  struct stat st = {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uintmax_t>(st.st_size) <= kMaiorDocumento) {
    char bloco[65536];
    while (texto.size() <= kMaiorDocumento) {
      const ssize_t n = ::read(fd, bloco, sizeof bloco);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      texto.append(bloco, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return texto;
}

std::string Duracao(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

class TRefacao {
 public:
  TRefacao(TControladorNFCe& c, TConfiguracaoIniNFCe& conf)
      : FC(c), FPasta(conf.PastaDosXml()), FCaixa(c.IdCaixa()), FProgresso(c) {
    FSerie = SerieDoEmitente(conf.Valores().Emitente.CNPJ, kModeloNFCe, kSerieNFCe,
                             conf.Homologacao() ? 2 : 1);
  }

  void Refazer(const std::string& porque, const TOpcoesDoRegistro& opcoes, TRegistroDoCaixa& r) {
    using relogio = std::chrono::steady_clock;
    const auto inicio = relogio::now();
    // The home first: made now, it does not change the save folder after its listing.
    PastaPropriaNaPastaSalvar(FPasta, std::string(kPrefixoPastaDoCaixa) + FCaixa);
    const fs::path arquivoDaLista = FC.PastaPrograma() / kArquivoListaDoRegistro;
    std::size_t proxima = 0;
    const std::string retomada = Retomar(arquivoDaLista, proxima);
    FProgresso.Dizer("Refazendo o registro das vendas deste caixa a partir da pasta dos XML (" +
                         FPasta.string() + "), antes de tomar qualquer número: " + porque + ". " +
                         retomada,
                     true);
    if (!FLista) {
      FLista = Listar();
      GravarArquivo(arquivoDaLista, TextoDaLista(*FLista));
      Marcar(0);
      FProgresso.Dizer("Registro das vendas: " + std::to_string(FLista->Chaves.size()) +
                           " documento(s) desta numeração na pasta dos XML, lidos do mais novo ao "
                           "mais antigo (listados em " + Duracao(relogio::now() - inicio) + ").",
                       true);
    }
    const std::vector<TChave>& chaves = FLista->Chaves;
    std::vector<std::pair<std::string, std::string>> lote;  // sale -> key
    std::vector<std::size_t> sumidos;  // listed keys whose file is gone, since the last mark
    // The first feitos keys done; returns how many of them are left in the listing.
    const auto gravar = [&](std::size_t feitos) {
      std::stable_sort(lote.begin(), lote.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      r.Vendas += GravarChavesDasVendas(FPasta, FCaixa, lote);
      lote.clear();
      feitos = Esquecer(sumidos, arquivoDaLista, feitos);
      Marcar(feitos);
      return feitos;
    };
    auto marco = relogio::now(), aviso = marco;
    const auto inicioDaLeitura = marco;
    std::size_t i = proxima;
    while (i < chaves.size()) {
      if (opcoes.PararApos >= 0 && r.Lidos >= opcoes.PararApos) {
        r.Pronto = false;
        r.Motivo = "refação do registro das vendas interrompida depois de " + std::to_string(r.Lidos) +
                   " documento(s)";
        return;
      }
      const TLido lido = Ler(Texto(chaves[i]), lote);
      if (lido == TLido::DoCaixa) FUltimaDoCaixa = i;
      if (lido == TLido::Sumiu) sumidos.push_back(i);
      ++r.Lidos;
      ++i;
      const auto agora = relogio::now();
      const bool noPrazo = agora - inicio < opcoes.Prazo;
      // Kept by time, not by count: a run however short keeps what it read.
      if (agora - marco < opcoes.Marco && lote.size() < static_cast<std::size_t>(kLoteDoRegistro) &&
          noPrazo && i < chaves.size())
        continue;
      i = gravar(i);
      marco = relogio::now();
      const std::int64_t feitos = static_cast<std::int64_t>(i);
      const std::int64_t total = static_cast<std::int64_t>(chaves.size());
      const bool noLog = marco - aviso >= kIntervaloDoAvisoDoRegistro;
      if (noLog) aviso = marco;
      FProgresso.Dizer("Registro das vendas: " + std::to_string(feitos) + " de " + std::to_string(total) +
                           " documento(s) lidos (" + Porcento(feitos, total) + "%).",
                       noLog);
      if (!noPrazo && i < chaves.size()) {
        // The run's share is spent: the sale is held and the next send goes on from here.
        const auto gasto =
            std::chrono::duration_cast<std::chrono::milliseconds>(marco - inicioDaLeitura).count();
        const std::int64_t restantes = total - feitos;
        const std::int64_t porEnvio =
            std::max<std::int64_t>(1, r.Lidos * std::max<std::int64_t>(opcoes.Prazo.count(), 1) /
                                          std::max<std::int64_t>(gasto, 1));
        r.Pronto = false;
        r.EmAndamento = true;
        r.Motivo = "O caixa está refazendo o registro das suas vendas ao lado dos XML (" + porque +
                   ") e só toma um número depois dele: " + std::to_string(feitos) + " de " +
                   std::to_string(total) + " documento(s) lidos (" + Porcento(feitos, total) +
                   "%). Nenhum número foi tomado e nada foi enviado. Envie a venda de novo em "
                   "seguida: cada envio continua de onde o anterior parou (a este ritmo, mais uns " +
                   std::to_string((restantes + porEnvio - 1) / porEnvio) + " envio(s)).";
        FC.GravarLog("Registro das vendas: " + std::to_string(feitos) + " de " + std::to_string(total) +
                     " documento(s) lidos; a refação continua no próximo envio (" +
                     std::to_string(r.Lidos) + " lidos nesta execução).");
        return;
      }
    }
    // Names the folder got since its listing began: another till's documents, most often; a
    // copy put back meanwhile, once in a while. Read as the rest, once. A change time without a
    // fraction (a file system of whole seconds) cannot tell a change in the second the listing
    // began from none: listed again too.
    TListaDoRegistro agora;
    if (!EstadoDaPasta(FPasta, agora) || agora.Segundos != FLista->Segundos ||
        agora.Nanos != FLista->Nanos || agora.Nanos == 0) {
      const TListaDoRegistro depois = Listar();
      std::int64_t novos = 0;
      for (const TChave& c : depois.Chaves) {
        if (std::binary_search(chaves.begin(), chaves.end(), c, std::greater<>())) continue;
        (void)Ler(Texto(c), lote);
        ++r.Lidos;
        ++novos;
      }
      r.Vendas += GravarChavesDasVendas(FPasta, FCaixa, lote);
      lote.clear();
      FC.GravarLog("Registro das vendas: a pasta dos XML mudou durante a refação; " +
                   std::to_string(novos) + " documento(s) novo(s) lido(s).");
    }
    // Whole: the home counts what the till counts, and says its records are whole; the place
    // of the rebuild goes first, so that no later rebuild starts from it.
    const std::int64_t documentos = std::max<std::int64_t>(
        {fDocumentosDoCaixa(*FC.FDConnection1(), FCaixa), DocumentosDoCaixa(FC.PastaPrograma()),
         DocumentosNaPastaDoCaixa(FPasta, FCaixa), 0});
    MarcaDoProprioCaixa(kArquivoRefazendoDoCaixa, [&] { ApagarChaveRefeitaNaPastaDoCaixa(FPasta, FCaixa); });
    if (DocumentosNaPastaDoCaixa(FPasta, FCaixa) < documentos)
      MarcaDoProprioCaixa(kArquivoDocumentosDoCaixa,
                          [&] { GravarDocumentosNaPastaDoCaixa(FPasta, FCaixa, documentos); });
    MarcaDoProprioCaixa(kArquivoRegistrosDoCaixa,
                        [&] { GravarRegistrosCompletosNaPastaDoCaixa(FPasta, FCaixa); });
    std::error_code ec;
    fs::remove(arquivoDaLista, ec);
    r.Refeito = true;
    FProgresso.Dizer("Registro das vendas refeito: " + std::to_string(r.Lidos) +
                         " documento(s) lidos nesta execução, " + std::to_string(r.Vendas) +
                         " registro(s) de venda gravado(s), em " + Duracao(relogio::now() - inicio) + ".",
                     true);
  }

 private:
  // The listing and place a rebuild cut short left, when they are this till's and this
  // folder's; what the log says of it.
  std::string Retomar(const fs::path& arquivoDaLista, std::size_t& proxima) {
    const std::optional<TLugarDaRefacao> lugar = LugarDaRefacaoNaPastaDoCaixa(FPasta, FCaixa);
    if (!lugar) return "Começa do início.";
    std::optional<TListaDoRegistro> lista = LerLista(arquivoDaLista);
    TListaDoRegistro pasta;
    const bool daPasta = lista && EstadoDaPasta(FPasta, pasta) && lista->Pasta == FPasta.string() &&
                         lista->Caixa == FCaixa && lista->Dispositivo == pasta.Dispositivo &&
                         lista->No == pasta.No;
    if (daPasta && lugar->Selo == Selo(*lista, *lugar)) {
      const std::size_t n = lista->Chaves.size();
      std::optional<std::size_t> depoisDe;  // the place's key: none before the till's first
      if (lugar->Chave != kNadaRefeito) {
        TChave c;
        std::copy(lugar->Chave.begin(), lugar->Chave.end(), c.begin());
        const auto onde = std::lower_bound(lista->Chaves.begin(), lista->Chaves.end(), c, std::greater<>());
        // The place is a document of this till's folder, as when it was written.
        if (onde != lista->Chaves.end() && *onde == c &&
            ObsContDoDocumento(DocumentoSemLink(FPasta, lugar->Chave), kCampoCaixa) == FCaixa)
          depoisDe = static_cast<std::size_t>(onde - lista->Chaves.begin());
      }
      const std::size_t desde = depoisDe ? *depoisDe + 1 : 0;
      if ((lugar->Chave == kNadaRefeito || depoisDe) && lugar->Depois >= 0 &&
          static_cast<std::uint64_t>(lugar->Depois) <= n - desde) {
        proxima = desde + static_cast<std::size_t>(lugar->Depois);
        FUltimaDoCaixa = depoisDe;
        FLista = std::move(lista);
        return proxima == 0 ? std::string("Continua com a lista de documentos da execução anterior.")
                            : "Continua de onde parou: " + std::to_string(proxima) + " de " +
                                  std::to_string(n) + " documento(s) já lidos.";
      }
    }
    FC.GravarLog("Registro das vendas: a marca " + std::string(kArquivoRefazendoDoCaixa) + " (" +
                 lugar->Chave + ") não é de uma refação deste caixa nesta pasta dos XML (sem a lista "
                 "dela, ou de um documento que não é deste caixa): não vale, e a refação começa do "
                 "início.");
    return "Começa do início.";
  }

  // Every key of the shop's numbering the folder holds, newest first.
  TListaDoRegistro Listar() {
    TListaDoRegistro l;
    l.Pasta = FPasta.string();
    l.Caixa = FCaixa;
    l.Segredo = NovoSegredo();
    if (!EstadoDaPasta(FPasta, l))
      throw EZeltException("a pasta dos XML " + FPasta.string() + " não pôde ser lida (" +
                           std::strerror(errno) + ")");
    DIR* d = ::opendir(FPasta.c_str());
    if (d == nullptr)
      throw EZeltException("a pasta dos XML " + FPasta.string() + " não pôde ser lida (" +
                           std::strerror(errno) + ")");
    std::string chave(44, '0');
    for (errno = 0;; errno = 0) {
      const dirent* e = ::readdir(d);
      if (e == nullptr) break;
      const std::string_view nome(e->d_name);
      if (nome.size() != 44 + 8 || !nome.ends_with("-nfe.xml")) continue;
      chave.assign(nome.substr(0, 44));
      int nNF = 0;
      if (!ChaveDaNumeracao(chave, FSerie, nNF)) continue;
      TChave c;
      std::copy(chave.begin(), chave.end(), c.begin());
      l.Chaves.push_back(c);
    }
    const int erro = errno;
    ::closedir(d);
    if (erro != 0)
      throw EZeltException("a pasta dos XML " + FPasta.string() + " não pôde ser lida (" +
                           std::strerror(erro) + ")");
    std::sort(l.Chaves.begin(), l.Chaves.end(), std::greater<>());
    return l;
  }

  // The document's sale, when it is this till's, into the batch. A file that is there and
  // cannot be read, or not as far as the end of what the document tells (a copy put over it
  // still under way, a share that failed the read), may be this till's: the rebuild stops
  // there, holding the sale, and the next run reads it from the last mark; taken for another's,
  // its sale would have no record and be issued a second NFC-e.
  TLido Ler(const std::string& chave, std::vector<std::pair<std::string, std::string>>& lote) {
    const fs::path arquivo = ArquivoDaNFCe(FPasta, chave);
    std::string texto;
    try {
      texto = LerArquivo(arquivo, kMaiorDocumento);
    } catch (const std::exception& e) {
      struct stat st = {};
      if (::stat(arquivo.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return TLido::Sumiu;
      } else if (!S_ISREG(st.st_mode)) {
        return TLido::Outro;  // no document
      }
      // The till reads what it wrote: a file it may not read is another user's, another till's.
      if (::access(arquivo.c_str(), R_OK) != 0 && (errno == EACCES || errno == EPERM)) return TLido::Outro;
      throw EZeltException(NaoLido(arquivo, e.what()));
    }
    const std::string caixa = ObsContDoDocumento(texto, kCampoCaixa);
    // The till and the sale are told inside infNFe: a text without its end may have lost them.
    if (texto.size() <= kMaiorDocumento && texto.find("infNFe>") == std::string::npos &&
        (caixa.empty() || caixa == FCaixa))
      throw EZeltException(NaoLido(arquivo, "o arquivo termina antes do fim do documento"));
    if (caixa != FCaixa) return TLido::Outro;
    // A document of an earlier version names no sale: no record gives it to one.
    const std::string venda = Trim(DesescaparXml(ObsContDoDocumento(texto, kCampoVenda)));
    if (!venda.empty() && !ArquivoDaVenda(FPasta, FCaixa, venda).empty()) lote.emplace_back(venda, chave);
    return TLido::DoCaixa;
  }

  static std::string NaoLido(const fs::path& arquivo, const std::string& porque) {
    return "o documento " + arquivo.string() + " não pôde ser lido por inteiro (" + porque +
           "): se ele está sendo copiado para a pasta, a venda enviada depois da cópia o lê; se "
           "está danificado, ponha no lugar dele o arquivo inteiro, da cópia de segurança, ou, "
           "sem ela, mova-o para fora da pasta dos XML";
  }

  // The listed keys whose files were gone at their turn leave the listing (synced before the
  // place after them is marked): one put back before the rebuild ends is a name the folder got
  // since its listing, read then. Of the first feitos keys, how many are left.
  std::size_t Esquecer(std::vector<std::size_t>& sumidos, const fs::path& arquivoDaLista,
                       std::size_t feitos) {
    if (sumidos.empty()) return feitos;
    std::vector<TChave>& chaves = FLista->Chaves;
    for (auto s = sumidos.rbegin(); s != sumidos.rend(); ++s)
      chaves.erase(chaves.begin() + static_cast<std::ptrdiff_t>(*s));
    if (FUltimaDoCaixa)
      *FUltimaDoCaixa -= static_cast<std::size_t>(
          std::count_if(sumidos.begin(), sumidos.end(), [&](std::size_t s) { return s < *FUltimaDoCaixa; }));
    feitos -= sumidos.size();
    sumidos.clear();
    GravarArquivo(arquivoDaLista, TextoDaLista(*FLista));
    return feitos;
  }

  // The place after the first feitos keys of the listing, synced after the records it vouches
  // for: the last of them that is this till's, and how many follow it; the step a test may stop
  // at.
  void Marcar(std::size_t feitos) {
    TLugarDaRefacao l;
    l.Chave = FUltimaDoCaixa ? Texto(FLista->Chaves[*FUltimaDoCaixa]) : std::string(kNadaRefeito);
    l.Depois = static_cast<long long>(feitos - (FUltimaDoCaixa ? *FUltimaDoCaixa + 1 : 0));
    l.Selo = Selo(*FLista, l);
    MarcaDoProprioCaixa(kArquivoRefazendoDoCaixa, [&] { GravarLugarDaRefacaoNaPastaDoCaixa(FPasta, FCaixa, l); });
    FC.MarcarFase("marco da refação do registro");
  }

  // A mark of the rebuild's progress (where it stopped, that the records are whole, the count):
  // the records themselves are on the disk by then, so a mark that cannot be written (a folder
  // in its place) costs only a rebuild at the next run, never a sale held. Said in the log,
  // naming the file, so that the shop deletes what stands in its place.
  void MarcaDoProprioCaixa(const char* nome, const std::function<void()>& gravar) {
    try {
      gravar();
    } catch (const std::exception& e) {
      FC.GravarLog("O arquivo " + (PastaDasVendas(FPasta, FCaixa) / nome).string() +
                   ", um controle do próprio caixa, não pôde ser gravado (" + e.what() +
                   "); a venda segue, e o registro das vendas é refeito na próxima execução. "
                   "Apague o que estiver no lugar dele.");
    }
  }

  TControladorNFCe& FC;
  fs::path FPasta;
  std::string FCaixa;
  TSerieNFCe FSerie;
  TProgressoDoRegistro FProgresso;
  std::optional<TListaDoRegistro> FLista;
  std::optional<std::size_t> FUltimaDoCaixa;  // the listing's last key of this till read
};

}  // namespace

TRegistroDoCaixa pRefazRegistroDoCaixa(TControladorNFCe& c, TConfiguracaoIniNFCe& conf,
                                       const TOpcoesDoRegistro& opcoes) {
  TRegistroDoCaixa r;
  std::string porque;
  try {
    porque = PorQueRefazerORegistro(c, conf);
  } catch (const std::exception& e) {
    porque = std::string("os registros do caixa não puderam ser conferidos (") + e.what() + ")";
  }
  if (porque.empty()) return r;
  const auto reter = [&](const std::string& motivo) {
    r.Pronto = false;
    r.Motivo = "O registro das vendas deste caixa ao lado dos XML precisa ser refeito antes de "
               "qualquer número (" + porque + ") e " + motivo +
               ". Nenhum número foi tomado e nada foi enviado; envie a venda de novo.";
    c.GravarLog(r.Motivo);
  };
  TTravaDaPasta trava;
  try {
    if (!ObterTravaDoRegistro(trava, c.PastaPrograma())) {
      reter("outra execução do NFCe o está fazendo agora (" + RegistroEmAndamento(c.PastaPrograma()) + ")");
      return r;
    }
    TRefacao(c, conf).Refazer(porque, opcoes, r);
    if (!r.Pronto && !r.EmAndamento)
      reter("a refação parou: " + r.Motivo + "; a próxima execução continua de onde parou");
  } catch (const std::exception& e) {
    r.EmAndamento = false;
    reter(std::string("a refação falhou (") + e.what() + "); a próxima execução continua de onde parou");
  }
  return r;
}

int pRegistraVendasDaLoja(TControladorNFCe& controlador, const fs::path& pastaDosXml) {
  TSqlConexao* conexao = controlador.FDConnection1();
  std::error_code ec;
  if (conexao == nullptr || pastaDosXml.empty() || !fs::is_directory(pastaDosXml, ec)) return 0;
  try {
    if (!conexao->ColunaExiste("nota", "NUMERO") || !conexao->ColunaExiste("nota", "CHAVE_ACESSO"))
      return 0;
    // The store's mark: one look on every run, nothing written while no note is above it.
    const auto marca = [&] {
      std::int64_t ate = 0;
      if (conexao->ColunaExiste(kTabelaVendasRegistradas, "ATE_NOTA")) {
        TSqlComando q = conexao->Preparar(std::string("SELECT IFNULL(MAX(ATE_NOTA), 0) FROM ") +
                                          kTabelaVendasRegistradas);
        if (q.Proximo()) ate = q.Inteiro(0);
      }
      return ate;
    };
    std::int64_t ate = marca(), ultima = 0;
    {
      TSqlComando q = conexao->Preparar("SELECT IFNULL(MAX(ID), 0) FROM nota");
      if (q.Proximo()) ultima = q.Inteiro(0);
    }
    if (ultima <= ate) return 0;
    // A till that has no identity yet draws it at its first sale, not here: the step waits.
    if (IdentidadeDaLoja(*conexao).empty() &&
        !IdentidadeValida(Trim(TZeltIniFile(controlador.PastaPrograma() / kArquivoCaixa).ReadString("Caixa", "Id", ""))))
      return 0;
    const std::string caixa = controlador.IdCaixa();
    if (caixa.empty()) return 0;
    // One pass at a time: a run that finds one under way leaves it to that run.
    TTravaDaPasta trava;
    if (!ObterTravaDoRegistro(trava, controlador.PastaPrograma())) return 0;
    ate = marca();  // a pass that ended while this run looked
    if (ultima <= ate) return 0;
    const auto inicio = std::chrono::steady_clock::now();
    auto aviso = inicio;
    TProgressoDoRegistro progresso(controlador);
    const bool grande = ultima - ate > kNotasSemAvisoNoRegistro;
    if (grande)
      progresso.Dizer("Atualização: gravando ao lado dos XML (" + PastaDasVendas(pastaDosXml, caixa).string() +
                          ") o registro de cada venda que o banco de dados conhece, de até " +
                          std::to_string(ultima - ate) +
                          " nota(s); uma vez só, em lotes (uma execução interrompida continua de "
                          "onde parou).",
                      true);
    conexao->Executar(std::string("CREATE TABLE IF NOT EXISTS ") + kTabelaVendasRegistradas +
                      " (ID INTEGER PRIMARY KEY CHECK (ID = 1), ATE_NOTA INTEGER NOT NULL)");
    // A note another till's document holds (the ledger says so) is no sale of this till's.
    const bool comCaixa = conexao->ColunaExiste(kTabelaLivro, "CAIXA");
    const std::string sql =
        std::string("SELECT ID, TRIM(NUMERO), CHAVE_ACESSO, CAST(NUMNF AS INTEGER) FROM nota WHERE ID > :ATE AND ID <= :ULTIMA AND "
                    "NUMERO IS NOT NULL AND TRIM(NUMERO) <> '' AND length(CHAVE_ACESSO) = 44") +
        (comCaixa ? " AND NOT EXISTS (SELECT 1 FROM NFCE_LIVRO l WHERE l.CHAVE = nota.CHAVE_ACESSO AND "
                    "IFNULL(TRIM(l.CAIXA), '') NOT IN ('', :CAIXA))"
                  : "") +
        " ORDER BY ID LIMIT :N";
    const std::int64_t total = ultima - ate;
    int gravados = 0;
    std::int64_t notas = 0;
    while (ate < ultima) {
      struct TLinha {
        std::string Venda, Chave;
        std::int64_t NumNF = 0, Id = 0;
      };
      std::vector<TLinha> linhas;
      std::int64_t ateOLote = ultima;
      {
        TSqlComando q = conexao->Preparar(sql);
        q.Bind("ATE", ate).Bind("ULTIMA", ultima).Bind("N", kLoteDoRegistro);
        if (comCaixa) q.Bind("CAIXA", caixa);
        while (q.Proximo()) linhas.push_back({q.Texto(1), q.Texto(2), q.Inteiro(3), q.Inteiro(0)});
      }
      // A full batch ends at its last note; a shorter one is the last.
      if (static_cast<std::int64_t>(linhas.size()) == kLoteDoRegistro) ateOLote = linhas.back().Id;
      notas += static_cast<std::int64_t>(linhas.size());
      // Each sale's keys together, oldest first.
      std::stable_sort(linhas.begin(), linhas.end(), [](const TLinha& a, const TLinha& b) {
        return a.Venda != b.Venda ? a.Venda < b.Venda : a.NumNF < b.NumNF;
      });
      std::vector<std::pair<std::string, std::string>> lote;
      lote.reserve(linhas.size());
      for (TLinha& l : linhas) lote.emplace_back(std::move(l.Venda), std::move(l.Chave));
      const int doLote = GravarChavesDasVendas(pastaDosXml, caixa, lote);
      gravados += doLote;
      // Written and synced first; only then marked done (a cut before leaves the batch to the
      // next run). Sales of this version write their own record: the mark moves for them only
      // now and then.
      if (doLote > 0 || ateOLote - ate >= kNotasSemAvisoNoRegistro / 16) {
        TSqlComando m = conexao->Preparar(std::string("INSERT INTO ") + kTabelaVendasRegistradas +
                                          " (ID, ATE_NOTA) VALUES (1, :N) ON CONFLICT (ID) DO "
                                          "UPDATE SET ATE_NOTA = excluded.ATE_NOTA");
        m.Bind("N", ateOLote).Executar();
      }
      ate = ateOLote;
      if (grande) {
        // In the log every few seconds: a sales system's run has no window to show it.
        const auto agora = std::chrono::steady_clock::now();
        const bool noLog = agora - aviso >= kIntervaloDoAvisoDoRegistro;
        if (noLog) aviso = agora;
        progresso.Dizer("Atualização: registro das vendas do banco de dados, " +
                            std::to_string(total - (ultima - ate)) + " de " + std::to_string(total) +
                            " nota(s) (" + Porcento(total - (ultima - ate), total) + "%).",
                        noLog);
      }
    }
    // Every sale of a store that is the till's has its record now: the home is whole.
    const std::int64_t daLoja = fDocumentosDoCaixa(*conexao, caixa);
    if (!RegistrosCompletosNaPastaDoCaixa(pastaDosXml, caixa) && daLoja >= 0 &&
        daLoja >= DocumentosNaPastaDoCaixa(pastaDosXml, caixa) &&
        daLoja >= DocumentosDoCaixa(controlador.PastaPrograma()))
      GravarRegistrosCompletosNaPastaDoCaixa(pastaDosXml, caixa);
    if (gravados > 0 || grande)
      controlador.GravarLog(
          "Atualização: " + std::to_string(gravados) + " registro(s) de venda gravado(s) ao lado dos XML, de " +
          std::to_string(notas) + " nota(s) com venda e chave, em " +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - inicio).count()) +
          " ms.");
    return gravados;
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao gravar ao lado dos XML o registro das vendas do banco de dados (a "
                          "próxima execução continua de onde parou): " + std::string(e.what()));
    return 0;
  }
}

}  // namespace zelt::nfce
