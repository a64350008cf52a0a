// apps/nfce/recuperacao_nfce.cpp
#include "apps/nfce/recuperacao_nfce.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <array>
#include <chrono>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

namespace {

// The sales systems' code of a form of payment (the codes FormaDaSigla reads back).
std::string SiglaDaForma(TpcnFormaPagamento f) {
  switch (f) {
    case TpcnFormaPagamento::fpDinheiro: return "CD";
    case TpcnFormaPagamento::fpCheque: return "CC";
    case TpcnFormaPagamento::fpCartaoCredito: return "CI";
    case TpcnFormaPagamento::fpCartaoDebito: return "CA";
    case TpcnFormaPagamento::fpCreditoLoja: return "CR";
    case TpcnFormaPagamento::fpValeAlimentacao: return "CP";
    case TpcnFormaPagamento::fpValeRefeicao: return "TI";
    default: return "FI";
  }
}

TFormaPagamento FormaDoDocumento(TpcnFormaPagamento f) {
  switch (f) {
    case TpcnFormaPagamento::fpDinheiro: return TFormaPagamento::fDinheiro;
    case TpcnFormaPagamento::fpCheque: return TFormaPagamento::fCheque;
    case TpcnFormaPagamento::fpCartaoCredito: return TFormaPagamento::fCartaoCredito;
    case TpcnFormaPagamento::fpCartaoDebito: return TFormaPagamento::fCartaoDebito;
    case TpcnFormaPagamento::fpCreditoLoja: return TFormaPagamento::fCreditoLoja;
    case TpcnFormaPagamento::fpValeAlimentacao: return TFormaPagamento::fValeAlimentacao;
    case TpcnFormaPagamento::fpValeRefeicao: return TFormaPagamento::fValeRefeicao;
    case TpcnFormaPagamento::fpValePresente: return TFormaPagamento::fValePresente;
    case TpcnFormaPagamento::fpValeCombustivel: return TFormaPagamento::fValeCombustivel;
    default: return TFormaPagamento::fOutros;
  }
}

// Files set aside that a step of the settlement logs one by one (the others are counted), and
// marks of files settled without the authority written in one transaction.
constexpr int kAvisosPorConferencia = 20;
constexpr std::size_t kMarcasPorTransacao = 2000;
// Files a step reads between two looks at the answers of its consultations, and documents
// waiting for the authority it keeps as read.
constexpr int kArquivosPorVez = 32;
constexpr std::size_t kLidosAConsultar = 64;

// What a document on disk, unknown to the store, is.
struct TCandidato {
  std::string Chave;
  int nNF = 0;
  bool Contingencia = false;      // tpEmis 9
  bool ProvaNoArquivo = false;    // the file is its nfeProc, with the authority's authorization
  bool DaVenda = false;           // the run's sale's own document, as the document says
  std::string OutraCesta;         // it names the run's sale but holds another basket: why
  TFatoDoDocumento Fato;          // the till and the sale it names; none: an earlier version's
  std::string ChaveContingencia;  // an online document some contingency document replaced
};

// A number of the shop's numbering in a key: its issuer, model, series and number.
bool DaSerie(const std::string& chave, const TSerieNFCe& serie, int& nNF) {
  if (!EhChaveDeAcesso(chave) || chave.substr(6, 14) != serie.CNPJ) return false;
  if (LerInteiroDef(chave.substr(20, 2), -1) != serie.Modelo) return false;
  if (LerInteiroDef(chave.substr(22, 3), -1) != serie.Serie) return false;
  nNF = static_cast<int>(LerInteiroDef(chave.substr(25, 9), 0));
  return nNF > 0;
}

// The numbering file's number, read without taking it; 0 without a file.
int NumeroDoArquivo(TControladorNFCe& c, TConfiguracaoIniNFCe& conf) {
  std::string pasta = c.vPathDados;
  if (pasta.empty())
    pasta = !Trim(conf.PathQuesno()).empty() ? conf.PathQuesno() : conf.PathGorvel();
  if (Trim(pasta).empty()) return 0;
  const fs::path arquivo = fs::path(pasta) / kArquivoNumeracao;
  std::error_code ec;
  if (!fs::is_regular_file(arquivo, ec)) return 0;
  return ControlarNumeroNFCe(arquivo, "", false);
}

// The save folder's documents still to be looked at (kTabelaDisco): found by the one look at
// the folder, each settled by a later run after its answer, a few at a time.
// A document read and found to need the authority has CONSULTAR 1, and its consultations that
// brought no answer counted with the moment, in seconds of the shop's clock, before which it
// is not asked again (TENTATIVAS, PROXIMA_TENTATIVA).
constexpr const char* kACconferir = "a_conferir";
void GaranteTabelaDisco(TSqlConexao& conexao) {
  conexao.Executar(std::string("CREATE TABLE IF NOT EXISTS ") + kTabelaDisco +
                   " (CHAVE VARCHAR(44) PRIMARY KEY, NNF INTEGER NOT NULL, SITUACAO VARCHAR(20) "
                   "NOT NULL, CONTINGENCIA VARCHAR(44), MOTIVO VARCHAR(500));"
                   "CREATE INDEX IF NOT EXISTS ix_disco_situacao ON " +
                   kTabelaDisco + "(SITUACAO, NNF);");
  pAdicionaColuna(kTabelaDisco, "CONSULTAR", "INTEGER NOT NULL DEFAULT 0", conexao);
  pAdicionaColuna(kTabelaDisco, kColunaTentativas, "INTEGER NOT NULL DEFAULT 0", conexao);
  pAdicionaColuna(kTabelaDisco, kColunaProximaTentativa, "INTEGER", conexao);
}

// A ledger row the store holds in full: its note is there, or its state needs none (the number
// given back, voided or another document's, its document refused or replaced).
constexpr const char* kLinhaComNota =
    "(ESTADO IN ('devolvido', 'outra_nfce', 'inutilizado', 'a_inutilizar', 'substituido', "
    "'a_regularizar') OR EXISTS (SELECT 1 FROM nota WHERE nota.ID = NFCE_LIVRO.ID_NOTA))";

// What a document's text says in its obsCont of that field, as written (XML escapes left),
// without parsing it; "" when it has none.
std::string ObsContDoTexto(const std::string& texto, const char* campo) {
  const std::string marca = std::string("<obsCont xCampo=\"") + campo + "\"><xTexto>";
  const std::size_t p = texto.find(marca);
  if (p == std::string::npos) return {};
  const std::size_t inicio = p + marca.size();
  const std::size_t fim = texto.find('<', inicio);
  return fim == std::string::npos ? std::string() : Trim(texto.substr(inicio, fim - inicio));
}

// The till a document's file names (its obsCont "Caixa"), read from its text without parsing
// it; "" when it names none or cannot be read.
std::string CaixaDoArquivo(const fs::path& arquivo) {
  try {
    return ObsContDoTexto(LerArquivo(arquivo), kCampoCaixa);
  } catch (const std::exception&) {
    return {};
  }
}

// The NFe element of a signed document or of its nfeProc, as it stands; "" without one.
std::string ElementoNFe(const std::string& texto) {
  std::size_t inicio = texto.find("<NFe ");
  if (inicio == std::string::npos) inicio = texto.find("<NFe>");
  const std::size_t fim = texto.find("</NFe>", inicio == std::string::npos ? 0 : inicio);
  if (inicio == std::string::npos || fim == std::string::npos) return {};
  return texto.substr(inicio, fim + 6 - inicio);
}

// The Base64 text without blanks or line breaks, as two copies of one certificate compare.
std::string SemBrancos(std::string_view t) {
  std::string r;
  for (const char c : t)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') r += c;
  return r;
}

// The certificate a signed text carries (its first X509Certificate), without blanks.
std::string CertificadoDoTexto(const std::string& texto) {
  const std::string abre = "<X509Certificate>", fecha = "</X509Certificate>";
  const std::size_t a = texto.find(abre);
  if (a == std::string::npos) return {};
  const std::size_t b = texto.find(fecha, a);
  return b == std::string::npos ? std::string() : SemBrancos(texto.substr(a + abre.size(), b - a - abre.size()));
}

// Whether a step's consultations may go side by side: the shop's certificate is a file the
// process holds (A1: a PFX given as a file or as its bytes; the first source the facade loads
// from, whatever the other settings), so each exchange may load it into a component of its own
// and speak over a connection and TLS session of its own. A token (A3, PKCS#11) signs every
// handshake on one device through one module session, asks for its PIN and may lock itself
// after refusals: its consultations stay one after another, on the program's component; a PFX
// fetched from an address (URLPFX) too, so that a step never downloads it more than once.
bool CertificadoEmArquivo(const TConfiguracoesNFe& c) {
  const TCertificadosConf& k = c.Certificados();
  return k.URLPFX().empty() && (!k.DadosPFX().empty() || !k.ArquivoPFX().empty());
}

// A consultation made on a worker thread (TRecuperacao::Conferir): its document's text as
// the main thread read and checked it, and what the authority said of it.
struct TConsultaAParte {
  std::string Chave;
  std::string Xml;         // the document as read; its nfeProc once authorized or denied
  TDesfechoEnvio Desfecho;
  bool Feita = false;      // the exchange took place (Desfecho holds its outcome)
};

// One consultation on a component of its own, on a worker thread: the document loaded from its
// text into that component's list, the exchange ended by its own time-out alone (the
// settings'), never by a step's clock: an answer on its way is an answer to record. It touches
// nothing else: no store, no log, no file of the folder (the main thread applies the outcome),
// nor the program's component. The component's settings were copied from the program's before
// the thread began.
void ConsultarAParte(TZeltNFe& nfe, TConsultaAParte& c) {
  TNotasFiscais& notas = nfe.NotasFiscais();
  const auto falhou = [&c](std::string motivo) {
    c.Desfecho = TDesfechoEnvio{};
    c.Desfecho.Chave = c.Chave;
    c.Desfecho.Situacao = TSituacaoNFCe::Indefinida;
    c.Desfecho.Motivo = std::move(motivo);
    c.Feita = true;
  };
  try {
    notas.Clear();
    if (!notas.LoadFromString(c.Xml, false) || notas.Count() != 1 || notas[0].NumID() != c.Chave) {
      notas.Clear();
      return;
    }
    c.Desfecho = ConsultarChave(nfe, c.Chave);
    c.Feita = true;
    if ((c.Desfecho.Situacao == TSituacaoNFCe::Autorizada ||
         c.Desfecho.Situacao == TSituacaoNFCe::Denegada) &&
        notas.Count() == 1)
      c.Xml = notas[0].XMLOriginal();
  } catch (const std::exception& e) {
    falhou(e.what());
  } catch (...) {
    // nothing may leave a worker thread
    falhou("falha desconhecida na consulta");
  }
  notas.Clear();
}

// A document of the folder that waits for the authority (NFCE_DISCO.CONSULTAR), in the order a
// step asks them: those never asked first, a key that did not answer behind them.
struct TAConsultar {
  std::string Chave;
  std::string Contingencia;
  int Tentativas = 0;                  // consultations that brought no answer
  std::optional<TCandidato> Candidato;  // read and checked in this step already
  std::string Xml;                     // and its text as read
};

// A place for one consultation beside the others (the shop's certificate a file), with an
// issuing component of its own.
struct TVaga {
  std::unique_ptr<TZeltNFe> NFe;
  TConsultaAParte Consulta;
  TCandidato Candidato;
  int Tentativas = 0;
  std::atomic<bool> Pronta{false};
  bool Ocupada = false;
  std::jthread Linha;  // last: joined before what it writes goes
};

class TRecuperacao {
 public:
  TRecuperacao(TControladorNFCe& c, TConfiguracaoIniNFCe& conf, const TMovimento* venda)
      : FC(c),
        FConf(conf),
        FVenda(venda),
        FConexao(*c.FDConnection1()),
        FNFe(conf.Componentes().NFe),
        FPasta(conf.PastaDosXml()) {}

  // The one look at the folder, when the store is not the one that wrote the till's documents.
  TRecuperacaoDoDisco Procurar() {
    Preparar();
    const std::int64_t daLoja = fDocumentosDoCaixa(FConexao, FCaixa);
    // The one count outside the store is beside the documents (vendas_do_caixa.hpp): a store
    // put back, and a program folder put back whole, are found behind it.
    const std::int64_t doArquivo = DocumentosNaPastaDoCaixa(FPasta, FCaixa);
    if (daLoja >= 0 && daLoja >= doArquivo) return FR;
    std::error_code ec;
    if (!FPasta.empty() && fs::is_directory(FPasta, ec)) {
      FR.Procurou = true;
      FC.GravarLog("Procurando na pasta dos XML (" + FPasta.string() +
                   ") as NFC-e deste caixa que o banco de dados não tem: o banco " +
                   (daLoja < 0 ? std::string("não diz quantos documentos este caixa registrou nele (novo ou de uma versão anterior)")
                               : "está atrás do caixa (" + std::to_string(daLoja) + " de " +
                                     std::to_string(doArquivo) + " documentos; uma cópia posta de volta)") +
                   ".");
      FLimite = std::chrono::steady_clock::now() + kTempoDaConferencia;
      Listar();
    }
    // Looked at: from now on this store is the till's, as far as the file can tell.
    const std::int64_t documentos = std::max<std::int64_t>({daLoja, doArquivo, 0});
    {
      TSqlTransacao t(FConexao);
      pDefineDocumentosDoCaixa(FConexao, FCaixa, documentos);
      pRegistraVersaoDaLoja(FConexao, kVersaoDiscoConferido);
      t.Commit();
    }
    if (doArquivo < documentos) GravarDocumentosNaPastaDoCaixa(FPasta, FCaixa, documentos);
    Concluir();
    return FR;
  }

  // A step of the settlement of the documents the look left. Its time (tempo, on the monotonic
  // clock; kAteConferirTudo: none) and the caller (parar: another run waits for the folder)
  // bound what it begins, never what it began: a consultation begun is let finish to its
  // exchange's own time-out (the settings' TimeOut, the whole exchange) and its answer recorded. Files that need no consultation (another
  // till's, unreadable or not this till's, already in the store, a contingency document) are
  // settled on the main thread, their marks written together, while the documents that need the
  // authority are asked about apart: side by side with the shop's certificate a file, one
  // after another with a token; those never asked first, a key that brought no answer behind
  // them, asked again only once its wait is over (EsperaDaTentativa: TENTATIVAS,
  // PROXIMA_TENTATIVA), so that one key the authority does not answer holds nothing else. What
  // is left stays a_conferir, for the next step.
  TRecuperacaoDoDisco Conferir(std::chrono::milliseconds tempo, const std::function<bool()>& parar) {
    if (tempo <= std::chrono::milliseconds(0) || !FConexao.ColunaExiste(kTabelaDisco, "SITUACAO"))
      return FR;
    {
      // The usual run: nothing left, one look at the index.
      TSqlComando q = FConexao.Preparar(std::string("SELECT 1 FROM ") + kTabelaDisco +
                                        " WHERE SITUACAO = :S LIMIT 1");
      q.Bind("S", kACconferir);
      if (!q.Proximo()) return FR;
    }
    FLimite = std::chrono::steady_clock::now() + tempo;
    FConferindo = true;
    FAvisosPorArquivo = kAvisosPorConferencia;
    Preparar();
    FAgora = FC.Relogio().Agora().ToUnixSeconds();
    std::deque<TAConsultar> primeiras, deNovo;
    {
      TSqlComando q = FConexao.Preparar(
          std::string("SELECT CHAVE, IFNULL(CONTINGENCIA, ''), TENTATIVAS FROM ") + kTabelaDisco +
          " WHERE SITUACAO = :S AND CONSULTAR = 1 AND IFNULL(PROXIMA_TENTATIVA, 0) <= :AGORA "
          "ORDER BY TENTATIVAS > 0, IFNULL(PROXIMA_TENTATIVA, 0), NNF DESC LIMIT :N");
      q.Bind("S", kACconferir).Bind("AGORA", static_cast<std::int64_t>(FAgora)).Bind("N", kOutrosPorConferencia);
      while (q.Proximo()) {
        TAConsultar c{q.Texto(0), q.Texto(1), static_cast<int>(q.Inteiro(2)), std::nullopt, {}};
        (c.Tentativas > 0 ? deNovo : primeiras).push_back(std::move(c));
      }
    }
    const bool aParte = CertificadoEmArquivo(FNFe.Configuracoes());
    std::vector<std::unique_ptr<TVaga>> vagas;
    if (aParte)
      for (int i = 0; i < kConsultasSimultaneas; ++i) vagas.push_back(std::make_unique<TVaga>());
    const auto comeca = [&] { return NoTempo() && !(parar && parar()); };
    const auto proxima = [&]() -> std::optional<TAConsultar> {
      for (std::deque<TAConsultar>* fila : {&primeiras, &deNovo}) {
        while (!fila->empty()) {
          TAConsultar c = std::move(fila->front());
          fila->pop_front();
          if (!c.Candidato) {
            // Read again and checked as the file is now; it may need the authority no longer.
            c.Candidato = Examinar(c.Chave, c.Contingencia);
            if (!c.Candidato) continue;
            c.Xml = FNFe.NotasFiscais()[0].XMLOriginal();
          }
          return c;
        }
      }
      return std::nullopt;
    };
    std::deque<std::pair<std::string, std::string>> arquivos;
    std::optional<std::pair<int, std::string>> ultimoLido;
    bool semMaisArquivos = false;
    for (;;) {
      // Answers first, each recorded as it comes, whatever the clock.
      bool ocupadas = false;
      for (auto& v : vagas) {
        if (!v->Ocupada) continue;
        if (v->Pronta.load()) {
          Terminar(*v);
        } else {
          ocupadas = true;
        }
      }
      if (comeca()) {
        for (auto& v : vagas) {
          if (v->Ocupada) continue;
          std::optional<TAConsultar> c = proxima();
          if (!c) break;
          Lancar(*v, std::move(*c));
          ocupadas = true;
        }
        // The files, a few between two looks at the answers.
        if (arquivos.empty() && !semMaisArquivos) {
          GravarMarcas();
          arquivos = ArquivosALer(ultimoLido);
          semMaisArquivos = arquivos.empty();
        }
        if (!arquivos.empty()) {
          for (int i = 0; i < kArquivosPorVez && !arquivos.empty() && (i == 0 || NoTempo()); ++i) {
            auto [chave, contingencia] = std::move(arquivos.front());
            arquivos.pop_front();
            FR.Procurou = true;
            int nNF = 0;
            DaSerie(chave, FSerie, nNF);
            ultimoLido = std::make_pair(nNF, chave);
            if (std::optional<TCandidato> k = Examinar(chave, contingencia)) {
              FAConsultar.push_back(chave);
              // A few kept as read; the others read again when their turn comes, so that a
              // folder of many such documents does not sit in memory.
              if (primeiras.size() < kLidosAConsultar)
                primeiras.push_back({chave, contingencia, 0, std::move(k), FNFe.NotasFiscais()[0].XMLOriginal()});
              else
                primeiras.push_back({chave, contingencia, 0, std::nullopt, {}});
            }
            if (FMarcas.size() + FAConsultar.size() >= kMarcasPorTransacao) GravarMarcas();
          }
          continue;
        }
        // With a token, one consultation at a time on the program's component, once the files
        // are read.
        if (!aParte) {
          if (std::optional<TAConsultar> c = proxima()) {
            ConsultarAqui(std::move(*c));
            continue;
          }
        }
      }
      if (!ocupadas) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    GravarMarcas();
    FNFe.NotasFiscais().Clear();
    if (FCalados > 0)
      FC.GravarLog("Mais " + std::to_string(FCalados) +
                   " arquivo(s) da pasta dos XML deixado(s) de lado nesta conferência (não "
                   "registrados nem enviados); o motivo de cada um fica na tabela " +
                   kTabelaDisco + ".");
    Concluir();
    return FR;
  }

  // The sale's own documents, by the till's record of its sales: the newest one the store lacks
  // (its file this till's, see NaoEDoCaixa) becomes the sale's note, asked of the authority
  // (twice at most); one the store holds is given the sale's number as the sales system wrote
  // it. An older document some contingency document of the sale replaced is entered as the
  // settlement it is; any other older one is left to the settlement of the folder.
  //
  // Without a record the sale is new: the run made the records whole before the sale's road
  // (pRefazRegistroDoCaixa), and nothing is looked for here.
  //
  // deixada: the record of an identity this till left with the copy's line, of which only the
  // documents this till took along are read (LevadasDe of Caixa.ini; see
  // pRecuperaVendaLevadaDoDisco).
  TRecuperacaoDoDisco DaVenda(const std::string& deixada = {}) {
    const std::string numero = Trim(FVenda->NumPedido);
    if (numero.empty()) return FR;
    const std::string caixa = deixada.empty() ? FC.IdCaixa() : deixada;
    const std::vector<std::string> chaves = ChavesDaVenda(FPasta, caixa, numero);
    if (chaves.empty()) return FR;
    // A store of an earlier version gets its ledger now, as the sale's recording would give it.
    pGaranteLivro(FConexao);
    pGaranteColunasAcerto(FConexao);
    Preparar();
    FCaixa = caixa;
    FSoAsLevadas = !deixada.empty();
    std::map<std::string, std::string> substituidas;  // online key -> contingency key
    for (const std::string& c : chaves)
      if (const std::string online = LerChaveOnline(FPasta, c); !online.empty()) substituidas[online] = c;
    bool achada = false;
    for (auto it = chaves.rbegin(); it != chaves.rend(); ++it) {
      const std::string& chave = *it;
      const auto substituida = substituidas.find(chave);
      if (const std::int64_t id = IdDaNotaDaChave(chave, FConexao); id != 0) {
        // A record is what a file says: the key it names is the sale's only when that document
        // itself names this till and this sale and holds its basket, even when the store has
        // the key (a record written by hand or by a broken program may name any note's).
        if (substituida == substituidas.end() && !achada) {
          int nNF = 0;
          std::optional<TCandidato> k = DaSerie(chave, FSerie, nNF) ? Ler(chave) : std::nullopt;
          if (k && k->DaVenda) {
            achada = true;
            DarAVenda(id, chave, numero);
          } else if (!k || k->OutraCesta.empty()) {
            FC.GravarLog("NFC-e " + chave + " do registro da venda " + numero +
                         " deixada de lado: o documento não diz esta venda deste caixa" +
                         (k ? " (" + k->Fato.Venda + ")" : std::string(" (arquivo ausente ou não conferido)")) + ".");
          }
        }
        continue;
      }
      if (NoLivro(chave)) continue;
      int nNF = 0;
      if (!DaSerie(chave, FSerie, nNF)) continue;
      std::optional<TCandidato> k = Ler(chave);
      if (!k) continue;
      if (substituida != substituidas.end()) {
        k->ChaveContingencia = substituida->second;
        FConsultasPermitidas = 0;
        Tratar(*k);
        continue;
      }
      if (achada) {
        Adiar(k->Chave, k->nNF, {});
        continue;
      }
      // The record and the document agree: the document itself names this till and this sale,
      // and holds its basket.
      if (!k->DaVenda) {
        if (k->OutraCesta.empty())
          FC.GravarLog("NFC-e " + chave + " do registro da venda " + numero +
                       " deixada de lado: o documento não diz esta venda (" + k->Fato.Venda + ").");
        continue;
      }
      FConsultasPermitidas = 2;
      Tratar(*k);
      achada = FR.IdNotaDaVenda != 0;
    }
    FConsultasPermitidas = 0;
    Concluir();
    return FR;
  }

  // The sale's document under one of the identities this till left behind (see
  // VendaNumaIdentidadeDeixada): the same look at the document as for the till's own record, the
  // document naming that till, this sale and its basket; nothing read into the store.
  std::optional<TVendaDeixada> DeixadaDaVenda(const std::vector<std::string>& deixadas) {
    const std::string numero = Trim(FVenda->NumPedido);
    if (numero.empty()) return std::nullopt;
    FSerie = SerieDoEmitente(FConf.Valores().Emitente.CNPJ, kModeloNFCe, kSerieNFCe,
                             FConf.Homologacao() ? 2 : 1);
    for (const std::string& deixada : deixadas) {
      if (deixada == FC.IdCaixa()) continue;
      const std::vector<std::string> chaves = ChavesDaVenda(FPasta, deixada, numero);
      FCaixa = deixada;  // whose document it must say it is
      for (auto it = chaves.rbegin(); it != chaves.rend(); ++it) {
        int nNF = 0;
        if (!DaSerie(*it, FSerie, nNF)) continue;
        if (const std::optional<TCandidato> k = Ler(*it); k && k->DaVenda)
          return TVendaDeixada{deixada, *it, k->nNF};
      }
    }
    return std::nullopt;
  }

  // A key the authority named (539) whose file is in the folder: entered into the store now.
  bool Aprender(const std::string& chave) {
    Preparar();
    FConsultasPermitidas = 1;
    if (NaLoja(chave)) return false;
    std::optional<TCandidato> k = Ler(chave);
    if (!k || (k->Fato.Conhecido() && k->Fato.Caixa != FCaixa)) return false;
    const int antes = FR.Registradas;
    Tratar(*k);
    Concluir();
    return FR.Registradas > antes;
  }

 private:
  // The till that took the key along when it left this identity (Levadas of the identity's
  // home, read once for the identity looked at); "" when none did, or when it is this till
  // itself (it left the identity and took it back since: the document is its own).
  std::string LevadaPor(const std::string& chave) {
    const std::string por = QuemLevou(chave);
    return por == FC.IdCaixa() ? std::string() : por;
  }
  std::string QuemLevou(const std::string& chave) {
    if (!FLevadasDe || *FLevadasDe != FCaixa) {
      FLevadas = LevadasDaPastaDoCaixa(FPasta, FCaixa);
      FLevadasDe = FCaixa;
    }
    const auto l = FLevadas.find(chave);
    return l == FLevadas.end() ? std::string() : l->second;
  }

  // Whether the step's time (the look's reading, Conferir) still lasts; never without one.
  bool NoTempo() const { return FLimite && std::chrono::steady_clock::now() < *FLimite; }

  // A file set aside, said in the log: each of the look's, the first few of a step of Conferir
  // (the reason of every one stays in its row of kTabelaDisco), the others counted.
  void AvisarArquivo(const std::string& linha) {
    if (FAvisosPorArquivo <= 0) {
      ++FCalados;
      return;
    }
    --FAvisosPorArquivo;
    FC.GravarLog(linha);
  }

  void Preparar() {
    const int ambiente = FConf.Homologacao() ? 2 : 1;
    FSerie = SerieDoEmitente(FConf.Valores().Emitente.CNPJ, kModeloNFCe, kSerieNFCe, ambiente);
    FCaixa = FC.IdCaixa();
    FUltimoDoLivro = fUltimoNumeroUsado(FConexao, FSerie, 0);
    FNumeroDoArquivo = NumeroDoArquivo(FC, FConf);
    GaranteTabelaDisco(FConexao);
  }

  void Concluir() {
    FNFe.NotasFiscais().Clear();
    if (FR.Registradas > 0 || FR.Consultas > 0)
      FC.GravarLog("Recuperação pela pasta dos XML: " + std::to_string(FR.Registradas) +
                   " NFC-e que o banco de dados não tinha registrada(s), " +
                   std::to_string(FR.AInutilizar) + " número(s) a inutilizar, " +
                   std::to_string(FR.Consultas) + " consulta(s) à SEFAZ, " +
                   std::to_string(FR.AConferir) + " arquivo(s) a conferir depois.");
  }

  // The store's note of the sale's document carries the sale's number as the sales system wrote
  // it, and its ledger row that number and this till (a look at the folder may have entered it
  // with the number as the document writes it).
  void DarAVenda(std::int64_t id, const std::string& chave, const std::string& numero) {
    FR.IdNotaDaVenda = id;
    FR.ChaveDaVenda = chave;
    TSqlTransacao t(FConexao);
    TSqlComando q = FConexao.Preparar(
        "UPDATE nota SET NUMERO = :N WHERE ID = :ID AND (NUMERO IS NULL OR NUMERO <> :N)");
    q.Bind("N", numero).Bind("ID", id).Executar();
    if (FConexao.ColunaExiste(kTabelaLivro, "VENDA")) pLivroIdentifica(FConexao, chave, numero, FCaixa);
    t.Commit();
  }

  // Whether the store knows the key: its ledger, or a note of it.
  bool NaLoja(const std::string& chave) {
    return fNumeroDaChave(FConexao, chave) || IdDaNotaDaChave(chave, FConexao) != 0;
  }

  // Whether the ledger settles the key: its number held by another document (one that replaced
  // it), or by this one with its note (see kLinhaComNota).
  bool NoLivro(const std::string& chave) {
    int nNF = 0;
    if (!DaSerie(chave, FSerie, nNF) || !FConexao.ColunaExiste(kTabelaLivro, "ESTADO")) return false;
    TSqlComando q = FConexao.Preparar(
        std::string("SELECT 1 FROM NFCE_LIVRO WHERE CNPJ = :CNPJ AND MODELO = :MODELO AND SERIE = "
                    ":SERIE AND AMBIENTE = :AMBIENTE AND NNF = :NNF AND (CHAVE <> :CHAVE OR ") +
        kLinhaComNota + ")");
    q.Bind("CNPJ", FSerie.CNPJ).Bind("MODELO", FSerie.Modelo).Bind("SERIE", FSerie.Serie)
        .Bind("AMBIENTE", FSerie.Ambiente).Bind("NNF", nNF).Bind("CHAVE", chave);
    return q.Proximo();
  }

  // The folder's documents of the shop's numbering that the store lacks: the newest few are
  // read now (the sale sent again after its store was lost is the till's last), the others
  // kept to be settled after the answers of this run and the next ones.
  void Listar() {
    std::map<std::string, std::string> substituidas;  // online key -> contingency key
    std::vector<std::pair<int, std::string>> chaves;
    for (const fs::directory_entry& e : fs::directory_iterator(FPasta)) {
      const std::string nome = e.path().filename().string();
      if (nome.size() == 44 + 13 && nome.ends_with("-pendente.ini")) {
        const std::string chave = nome.substr(0, 44);
        const std::string online = LerChaveOnline(FPasta, chave);
        if (!online.empty()) substituidas[online] = chave;
        continue;
      }
      if (nome.size() != 44 + 8 || !nome.ends_with("-nfe.xml")) continue;
      const std::string chave = nome.substr(0, 44);
      int nNF = 0;
      if (!DaSerie(chave, FSerie, nNF)) continue;
      chaves.emplace_back(nNF, chave);
    }
    // Every key the store holds, at once: a folder of years is read against it in one pass.
    std::unordered_set<std::string> conhecidas;
    for (const char* sql : {"SELECT CHAVE_ACESSO FROM nota", "SELECT CHAVE FROM NFCE_DISCO"}) {
      try {
        TSqlComando q = FConexao.Preparar(sql);
        while (q.Proximo()) conhecidas.insert(Trim(q.Texto(0)));
      } catch (const std::exception&) {
        // a store without the table knows none of them
      }
    }
    // The ledger's numbers: a number it holds with another document is settled (a file of it
    // under another key is one that document replaced: a contingency copy of an earlier
    // version, a document renumbered after a refusal). Its own document is settled when its note
    // is there (kLinhaComNota); one whose note is gone (deleted on the panel) is brought back,
    // whatever version the store is of (a store before the ledger has no row of it either).
    std::unordered_map<int, std::pair<std::string, bool>> livro;
    try {
      TSqlComando q = FConexao.Preparar(
          std::string("SELECT NNF, CHAVE, ") + kLinhaComNota +
          " FROM NFCE_LIVRO WHERE CNPJ = :CNPJ AND MODELO = :MODELO AND SERIE = :SERIE AND "
          "AMBIENTE = :AMBIENTE");
      q.Bind("CNPJ", FSerie.CNPJ).Bind("MODELO", FSerie.Modelo).Bind("SERIE", FSerie.Serie)
          .Bind("AMBIENTE", FSerie.Ambiente);
      while (q.Proximo())
        livro[static_cast<int>(q.Inteiro(0))] = {Trim(q.Texto(1)), q.Inteiro(2) != 0};
    } catch (const std::exception&) {
      // no ledger: no number settled
    }
    std::erase_if(chaves, [&](const auto& c) {
      if (conhecidas.contains(c.second)) return true;
      const auto l = livro.find(c.first);
      return l != livro.end() && (l->second.first != c.second || l->second.second);
    });
    std::sort(chaves.begin(), chaves.end(), std::greater<>());
    const auto substituida = [&](const std::string& chave) {
      const auto s = substituidas.find(chave);
      return s == substituidas.end() ? std::string() : s->second;
    };
    // The reading is bounded by the step's time too: what it leaves waits with the rest.
    std::size_t i = 0;
    for (; i < chaves.size() && i < static_cast<std::size_t>(kLidosNaProcura) && NoTempo(); ++i) {
      std::optional<TCandidato> k = Ler(chaves[i].second);
      if (!k) continue;
      k->ChaveContingencia = substituida(k->Chave);
      // Settled now only what needs no consultation, or is the run's sale's own document.
      if (k->DaVenda || k->ChaveContingencia.size() == 44 ||
          (k->Contingencia && !k->ProvaNoArquivo)) {
        FConsultasPermitidas = k->DaVenda ? 2 : 0;
        Tratar(*k);
      } else {
        Adiar(k->Chave, k->nNF, k->ChaveContingencia);
      }
    }
    if (i < chaves.size()) {
      TSqlTransacao t(FConexao);
      for (; i < chaves.size(); ++i)
        Adiar(chaves[i].second, chaves[i].first, substituida(chaves[i].second));
      t.Commit();
    }
    FConsultasPermitidas = 0;
  }

  void Adiar(const std::string& chave, int nNF, const std::string& contingencia) {
    TSqlComando q = FConexao.Preparar(std::string("INSERT OR IGNORE INTO ") + kTabelaDisco +
                                      " (CHAVE, NNF, SITUACAO, CONTINGENCIA) VALUES (:C, :N, :S, :K)");
    q.Bind("C", chave).Bind("N", nNF).Bind("S", kACconferir);
    if (contingencia.empty()) {
      q.BindNulo("K");
    } else {
      q.Bind("K", contingencia);
    }
    q.Executar();
    ++FR.AConferir;
  }

  void Marcar(const std::string& chave, const char* situacao, const std::string& motivo) {
    TSqlComando q = FConexao.Preparar(std::string("UPDATE ") + kTabelaDisco +
                                      " SET SITUACAO = :S, MOTIVO = :M WHERE CHAVE = :C");
    q.Bind("S", situacao).Bind("M", motivo.substr(0, 500)).Bind("C", chave).Executar();
  }

  // The candidate a file is, loaded as the list's only document; none for a file that is no
  // document of this numbering and environment.
  std::optional<TCandidato> Ler(const std::string& chave) {
    int nNF = 0;
    if (!DaSerie(chave, FSerie, nNF)) return std::nullopt;
    if (SemValor(FPasta, chave)) {
      FRecusa = "NFC-e sem valor: recusada na transmissão pelo número, a venda dela foi emitida "
                "em outra NFC-e";
      return std::nullopt;
    }
    if (!Carregar(chave)) return std::nullopt;
    const TNFe& doc = FNFe.NotasFiscais()[0].NFe();
    // A document of the other environment is no number of this numbering.
    if ((doc.Ide.tpAmb == TpcnTipoAmbiente::taProducao ? 1 : 2) != FSerie.Ambiente)
      return std::nullopt;
    // Another till's document in a shared folder: its own store has it.
    if (const TFatoDoDocumento fato = FatoDoDocumento(doc); fato.Conhecido() && fato.Caixa != FCaixa) {
      FOutroCaixa = fato.Caixa;
      return std::nullopt;
    }
    if (const std::string motivo = NaoEDoCaixa(chave, doc); !motivo.empty()) {
      FRecusa = motivo;
      AvisarArquivo("Arquivo " + ArquivoDaNFCe(FPasta, chave).string() +
                    " deixado de lado (não registrado nem enviado): " + motivo + ".");
      return std::nullopt;
    }
    // Issued under this identity by a till that left it since and took it along: that till's
    // own, which its store holds and answers. The sale it is, sent here, is held (DaVenda's
    // caller): issued again here it would have two NFC-e. Under an identity this till left so,
    // only what it took along is its own.
    if (FSoAsLevadas && QuemLevou(chave) != FC.IdCaixa()) return std::nullopt;
    if (const std::string por = LevadaPor(chave); !por.empty()) {
      const TFatoDoDocumento fato = FatoDoDocumento(doc);
      if (FVenda != nullptr && FR.LevadaPor.empty() && !fato.Venda.empty() &&
          DocumentoNomeiaAVenda(fato.Venda, FVenda->NumPedido) &&
          DiferencaDoConteudo(doc, *FVenda).empty()) {
        FR.LevadaPor = por;
        FR.ChaveLevada = chave;
        FR.NumeroLevado = doc.Ide.nNF;
      }
      FOutroCaixa = por;
      FLevada = true;
      return std::nullopt;
    }
    TCandidato k;
    k.Chave = chave;
    k.nNF = doc.Ide.nNF;
    k.Contingencia = doc.Ide.tpEmis == TpcnTipoEmissao::teOffLine;
    k.ProvaNoArquivo = TZeltNFe::CstatProcessado(doc.procNFe.cStat) && doc.procNFe.chNFe == chave &&
                       !doc.procNFe.nProt.empty();
    k.Fato = FatoDoDocumento(doc);
    // Only the document itself says whose it is: the till and the sale it names, the sale's
    // number compared as the document writes it, and the sale's basket in it. The same number
    // on another basket is another sale of a sales system that numbers again (reinstalled, put
    // back): never this one's document, nor a note to take this sale's items.
    k.DaVenda = FVenda != nullptr && k.Fato.Caixa == FCaixa && !k.Fato.Venda.empty() &&
                DocumentoNomeiaAVenda(k.Fato.Venda, FVenda->NumPedido);
    if (k.DaVenda) {
      k.OutraCesta = DiferencaDoConteudo(doc, *FVenda);
      if (!k.OutraCesta.empty()) {
        k.DaVenda = false;
        // Said without taking a side: the till cannot tell a number used again from a sale
        // edited after its NFC-e, and the run's later lines say what became of that NFC-e.
        FC.GravarLog("NFC-e " + std::to_string(k.nNF) + " deste caixa diz a venda " + k.Fato.Venda +
                     ", mas tem outro conteúdo que a venda enviada agora (" + k.OutraCesta +
                     "): a venda enviada agora é emitida como nova (o sistema de vendas usou de novo "
                     "o número " + Trim(FVenda->NumPedido) + " para outra venda, ou a venda foi "
                     "alterada depois dessa NFC-e). Chave de acesso da NFC-e " + std::to_string(k.nNF) +
                     ": " + chave + ".");
      }
    }
    return k;
  }

  // Why the loaded document of that key is no document of this till's, "" when it is one: it
  // is the shop's document of that key (the issuer, model, series, number, emission form and
  // numeric code the key says), signed with the certificate this till signs with and unchanged
  // since, and it names no other till. A file any machine could write into a shared folder is
  // taken on nothing less; what it says of the authority (a protocol) is asked of the authority.
  std::string NaoEDoCaixa(const std::string& chave, const TNFe& doc) {
    (void)doc;  // the list's only document
    return MotivoDeNaoSerDaLoja(FNFe, chave, FSerie, FCertificadoDoCaixa);
  }

  // Loads the candidate's file as the list's only document. A file that is no readable document
  // (cut short by a crash, damaged, another program's) is set aside with its reason: one such
  // file must not stop the look at every other document of the folder, run after run.
  bool Carregar(const std::string& chave) {
    TNotasFiscais& notas = FNFe.NotasFiscais();
    notas.Clear();
    const fs::path arquivo = ArquivoDaNFCe(FPasta, chave);
    try {
      if (notas.LoadFromFile(arquivo.string(), false) && notas.Count() == 1 &&
          notas[0].NumID() == chave)
        return true;
      // A file gone since the folder was listed is no file to set aside.
      std::error_code ec;
      if (!fs::is_regular_file(arquivo, ec)) return false;
      FRecusa = "o arquivo não é um documento legível desta chave";
    } catch (const std::exception& e) {
      FRecusa = "o arquivo não é um documento legível (" + CitarTextoDeFora(e.what()) + ")";
    }
    notas.Clear();
    AvisarArquivo("Arquivo " + arquivo.string() + " deixado de lado (não registrado nem enviado): " +
                  FRecusa + ".");
    return false;
  }

  // Whether Registrar asks the authority about the candidate: a document of this till that no
  // contingency document replaced and that is no contingency document without its protocol
  // (the branches of Registrar before its consultation).
  bool PedeConsulta(const TCandidato& k) const {
    return !(k.Fato.Conhecido() && k.Fato.Caixa != FCaixa) && k.ChaveContingencia.empty() &&
           !(k.Contingencia && !k.ProvaNoArquivo);
  }

  // What a file of the folder is, read as the step reads it: settled now when it needs no
  // consultation (its mark among those written together, or recorded at once: a contingency
  // document, an online document some contingency document replaced); a candidate for the
  // authority, loaded as the list's document, when it needs one.
  std::optional<TCandidato> Examinar(const std::string& chave, const std::string& contingencia) {
    const std::string caixa = CaixaDoArquivo(ArquivoDaNFCe(FPasta, chave));
    if (!caixa.empty() && caixa != FCaixa) {
      FMarcas.push_back({chave, "outro_caixa", "NFC-e de outro caixa"});
      return std::nullopt;
    }
    if (IdDaNotaDaChave(chave, FConexao) != 0 || NoLivro(chave)) {
      FMarcas.push_back({chave, "registrada", ""});
      return std::nullopt;
    }
    FRecusa.clear();
    FOutroCaixa.clear();
    FLevada = false;
    std::optional<TCandidato> k = Ler(chave);
    if (!k) {
      if (FLevada) {
        FMarcas.push_back({chave, "outro_caixa",
                           "NFC-e emitida com esta identidade pelo caixa " + FOutroCaixa +
                               ", que a deixou (montado a partir de uma cópia do disco deste) e "
                               "ficou com esta NFC-e"});
      } else if (!FOutroCaixa.empty()) {
        FMarcas.push_back({chave, "outro_caixa", "NFC-e do caixa " + FOutroCaixa});
      } else if (!FRecusa.empty()) {
        FMarcas.push_back({chave, "nao_confere", FRecusa});
      } else {
        FMarcas.push_back({chave, "sem_arquivo",
                           "o arquivo não está mais na pasta ou não é um documento desta numeração"});
      }
      return std::nullopt;
    }
    k->ChaveContingencia = contingencia;
    if (PedeConsulta(*k)) return k;
    GravarMarcas();
    Tratar(*k);
    return std::nullopt;
  }

  // The files of the folder not yet read (CONSULTAR 0), newest number first, after the last
  // one read by this step: a page at a time, so that a folder of any size goes through one step.
  std::deque<std::pair<std::string, std::string>> ArquivosALer(
      const std::optional<std::pair<int, std::string>>& depois) {
    std::deque<std::pair<std::string, std::string>> r;
    TSqlComando q = FConexao.Preparar(
        std::string("SELECT CHAVE, IFNULL(CONTINGENCIA, '') FROM ") + kTabelaDisco +
        " WHERE SITUACAO = :S AND CONSULTAR = 0" +
        (depois ? " AND (NNF < :N OR (NNF = :N AND CHAVE < :C))" : "") +
        " ORDER BY NNF DESC, CHAVE DESC LIMIT :L");
    q.Bind("S", kACconferir).Bind("L", kOutrosPorConferencia);
    if (depois) q.Bind("N", depois->first).Bind("C", depois->second);
    while (q.Proximo()) r.emplace_back(q.Texto(0), q.Texto(1));
    return r;
  }

  // The marks of the files settled without the authority, and of those that wait for it, in
  // one transaction: a cut before it leaves them as they were, read again by the next step.
  void GravarMarcas() {
    if (FMarcas.empty() && FAConsultar.empty()) return;
    TSqlTransacao t(FConexao);
    for (const auto& [chave, situacao, motivo] : FMarcas) Marcar(chave, situacao.c_str(), motivo);
    for (const std::string& chave : FAConsultar) {
      TSqlComando q = FConexao.Preparar(std::string("UPDATE ") + kTabelaDisco +
                                        " SET CONSULTAR = 1 WHERE CHAVE = :C AND SITUACAO = :S");
      q.Bind("C", chave).Bind("S", kACconferir).Executar();
    }
    t.Commit();
    FMarcas.clear();
    FAConsultar.clear();
  }

  // A consultation begun on a worker of its own (see Conferir), on a component of that place
  // whose settings are copied once, here, on this thread, before its first worker runs.
  void Lancar(TVaga& v, TAConsultar c) {
    if (!v.NFe) {
      v.NFe = std::make_unique<TZeltNFe>();
      v.NFe->Configuracoes().Assign(FNFe.Configuracoes());
      LimitarTrocaAoTimeOut(v.NFe->Configuracoes().WebServices());
    }
    v.Consulta = TConsultaAParte{c.Chave, std::move(c.Xml), {}, false};
    v.Candidato = std::move(*c.Candidato);
    v.Tentativas = c.Tentativas;
    v.Pronta.store(false);
    v.Ocupada = true;
    ++FR.Consultas;
    v.Linha = std::jthread([&v] {
      ConsultarAParte(*v.NFe, v.Consulta);
      v.Pronta.store(true);
    });
  }

  // A worker's consultation ended: its outcome recorded as a consultation of the main thread's
  // own would be (Tratar: the nfeProc saved, the note and the ledger row, the file's mark).
  void Terminar(TVaga& v) {
    v.Linha.join();
    v.Ocupada = false;
    TConsultaAParte& c = v.Consulta;
    if (!c.Feita) return;  // never asked: read again by the next step
    // A document recorded since it was read may have settled its number (another key of the
    // same number): settled as the step's reading settles it, never recorded beside it.
    if (IdDaNotaDaChave(c.Chave, FConexao) != 0 || NoLivro(c.Chave)) {
      Marcar(c.Chave, "registrada", "");
      return;
    }
    TNotasFiscais& notas = FNFe.NotasFiscais();
    notas.Clear();
    bool carregada = false;
    try {
      carregada = notas.LoadFromString(c.Xml, false) && notas.Count() == 1 && notas[0].NumID() == c.Chave;
    } catch (const std::exception&) {
      carregada = false;
    }
    if (carregada) {
      FRespostaPronta = std::move(c.Desfecho);
      if (Tratar(v.Candidato) == kACconferir) Esperar(c.Chave, v.Tentativas + 1);
      FRespostaPronta.reset();
    }
    notas.Clear();
  }

  // A consultation on the program's component (a token), the document loaded as the list's.
  void ConsultarAqui(TAConsultar c) {
    TWebServicesConf& ws = FNFe.Configuracoes().WebServices();
    struct TLimite {
      TWebServicesConf& Ws;
      int Antes;
      ~TLimite() { Ws.SetTimeOutTotal(Antes); }
    } limite{ws, LimitarTrocaAoTimeOut(ws)};
    TNotasFiscais& notas = FNFe.NotasFiscais();
    notas.Clear();
    if (notas.LoadFromString(c.Xml, false) && notas.Count() == 1 && notas[0].NumID() == c.Chave &&
        Tratar(*c.Candidato) == kACconferir)
      Esperar(c.Chave, c.Tentativas + 1);
    notas.Clear();
  }

  // A key the authority gave no answer of waits before it is asked again, each time longer
  // (EsperaDaTentativa): the keys behind it get their turn.
  void Esperar(const std::string& chave, int tentativas) {
    TSqlComando q = FConexao.Preparar(std::string("UPDATE ") + kTabelaDisco +
                                      " SET CONSULTAR = 1, TENTATIVAS = :T, PROXIMA_TENTATIVA = :P "
                                      "WHERE CHAVE = :C");
    q.Bind("T", tentativas)
        .Bind("P", static_cast<std::int64_t>(FAgora + EsperaDaTentativa(tentativas)))
        .Bind("C", chave)
        .Executar();
  }

  // What the authority holds of the list's document; its nfeProc saved over the file when it
  // is authorized or denied. The outcome of a consultation made aside (Aplicar) is taken
  // as it came. Beyond the consultations allowed (a step of Conferir: past its time): not
  // known.
  TDesfechoEnvio Consultar(const std::string& chave) {
    std::optional<TDesfechoEnvio> pronta = std::exchange(FRespostaPronta, std::nullopt);
    // A step of Conferir begins a consultation only while it may (its caller decides).
    if (!pronta && !FConferindo && FR.Consultas >= FConsultasPermitidas) {
      TDesfechoEnvio d;
      d.Chave = chave;
      d.Situacao = TSituacaoNFCe::Indefinida;
      d.Motivo = "não consultada nesta execução";
      return d;
    }
    TDesfechoEnvio d;
    if (pronta) {
      d = std::move(*pronta);
    } else {
      ++FR.Consultas;
      d = ConsultarChave(FNFe, chave);
    }
    TNotasFiscais& notas = FNFe.NotasFiscais();
    if ((d.Situacao == TSituacaoNFCe::Autorizada || d.Situacao == TSituacaoNFCe::Denegada) &&
        notas.Count() == 1) {
      try {
        GravarArquivo(ArquivoDaNFCe(FPasta, chave), notas[0].XMLOriginal());
      } catch (const std::exception& e) {
        FProvaNaoGravada = e.what();
      }
    }
    return d;
  }

  // Settles the candidate (loaded as the list's document) and records what became of its file:
  // its situation, "" when it could not be recorded.
  std::string Tratar(TCandidato& k) {
    try {
      const char* situacao = Registrar(k);
      Marcar(k.Chave, situacao, FMotivo);
      return situacao;
    } catch (const std::exception& e) {
      FC.GravarLog("Falha ao registrar no banco de dados a NFC-e " + std::to_string(k.nNF) + " [" +
                   k.Chave + "] encontrada em " + FPasta.string() + ": " + e.what());
      return {};
    }
  }

  // The file's situation after it: kACconferir while the authority could not be asked.
  const char* Registrar(TCandidato& k) {
    FProvaNaoGravada.clear();
    FMotivo.clear();
    const std::string nome = "NFC-e " + std::to_string(k.nNF) + " [" + k.Chave + "]";
    if (k.Fato.Conhecido() && k.Fato.Caixa != FCaixa) {
      // Another till's document in a shared folder: its own store has it.
      FMotivo = "NFC-e do caixa " + k.Fato.Caixa;
      return "outro_caixa";
    }
    const std::string origem =
        nome + ", encontrada em " + FPasta.string() + " e ausente do banco de dados";
    if (!k.ChaveContingencia.empty()) {
      // Replaced by a contingency document: its settlement comes with that one's transmission.
      Gravar(k, TEstadoNumero::ARegularizar, {},
             origem +
                 ": enviada sem resposta conclusiva e substituída pela NFC-e em contingência " +
                 k.ChaveContingencia + "; será conferida na transmissão dela.");
      return "registrada";
    }
    if (k.Contingencia && !k.ProvaNoArquivo) {
      Gravar(k, TEstadoNumero::Contingencia, {},
             origem + ": NFC-e em contingência, pendente de transmissão.");
      return "registrada";
    }
    // A protocol on file is what the file says: the authority itself is asked.
    TDesfechoEnvio d = Consultar(k.Chave);
    FC.GravarLog(origem + "; consulta: " + NomeDaSituacao(d.Situacao) + " " + d.Motivo);
    // The sale's own document that carries the authority's authorization answers its sale when
    // the authority cannot be asked now: taken as interrupted, it would be replaced in
    // contingency and the customer's NFC-e cancelled by substitution.
    if (d.Situacao == TSituacaoNFCe::Indefinida && k.DaVenda && k.ProvaNoArquivo) {
      std::string porque;
      if (const std::string nProt =
              AutorizacaoNoArquivo(FNFe, k.Chave, FSerie, FCertificadoDoCaixa, porque);
          !nProt.empty()) {
        Gravar(k, TEstadoNumero::Autorizado, DesfechoDoArquivo(k.Chave, nProt),
               origem + ": autorizada, protocolo " + nProt + " guardado no arquivo (a SEFAZ não "
                        "pôde ser consultada: " + d.Motivo + ").");
        return "registrada";
      }
      FC.GravarLog("A autorização no arquivo da " + nome + " não foi aceita: " + porque + ".");
    }
    if (d.Situacao == TSituacaoNFCe::Indefinida && !k.DaVenda) {
      FMotivo = d.Motivo;
      return kACconferir;  // asked again by a later run, without looking at the folder
    }
    // Below the ledger's last number lie the documents of years (refused and renumbered ones,
    // test documents, numbers voided since): only what the authority holds of them is the
    // store's; one it does not know is recorded so, and never asked about again.
    if (k.nNF <= FUltimoDoLivro && !k.DaVenda && d.Situacao != TSituacaoNFCe::Autorizada &&
        d.Situacao != TSituacaoNFCe::Denegada && d.Situacao != TSituacaoNFCe::Cancelada) {
      FMotivo = NomeDaSituacao(d.Situacao) + std::string(" ") + d.Motivo;
      return "nao_consta";
    }
    switch (d.Situacao) {
      case TSituacaoNFCe::Autorizada:
        Gravar(k, TEstadoNumero::Autorizado, d,
               origem + ": autorizada, protocolo " + d.Protocolo + ".");
        return "registrada";
      case TSituacaoNFCe::Denegada:
        Gravar(k, TEstadoNumero::Denegado, d,
               origem + ": denegada, protocolo " + d.Protocolo + ".");
        return "registrada";
      case TSituacaoNFCe::Cancelada:
        Gravar(k, TEstadoNumero::Cancelado, d,
               origem + ": consta cancelada na SEFAZ" +
                   (d.Protocolo.empty() ? std::string() : ", protocolo " + d.Protocolo) + ".");
        return "registrada";
      case TSituacaoNFCe::NaoEncontrada:
        if (k.DaVenda) {
          // The sale's own, which never reached the authority: its road sends it now.
          Gravar(k, TEstadoNumero::Registrado, d,
                 origem + ": não consta na SEFAZ; será enviada agora, com o seu número.");
          return "registrada";
        }
        if (!d.ChaveCitada.empty()) {
          // Its number is another document's at the authority: no gap to void, nothing of it.
          FMotivo = "número de outra NFC-e na SEFAZ (" + d.ChaveCitada + ")";
          FC.GravarLog("A " + origem + " não consta na SEFAZ: o número " + std::to_string(k.nNF) +
                       " é da NFC-e " + d.ChaveCitada + ".");
          return "nao_consta";
        }
        if (k.nNF <= FNumeroDoArquivo) {
          Gravar(k, TEstadoNumero::AInutilizar, d,
                 "Número " + std::to_string(k.nNF) + " a inutilizar: a " + origem +
                     " não consta na SEFAZ (nunca foi recebida) e a numeração já passou dele.");
          return "registrada";
        }
        // Never reached the authority and the numbering never took it: the next sale's.
        FC.GravarLog("A " + origem +
                     " não consta na SEFAZ e a numeração não chegou a ele: o número fica para a "
                     "próxima venda.");
        FMotivo = "não consta na SEFAZ; número livre";
        return "nao_consta";
      default:
        Gravar(k, TEstadoNumero::Registrado, d,
               origem + ": a SEFAZ não informou a situação (" + d.Motivo +
                   "); aguardando o resultado.");
        return "registrada";
    }
  }

  // The outcome a verified authorization on file stands for, as a consultation would give it.
  static TDesfechoEnvio DesfechoDoArquivo(const std::string& chave, const std::string& nProt) {
    TDesfechoEnvio d;
    d.Chave = chave;
    d.Situacao = TSituacaoNFCe::Autorizada;
    d.Protocolo = nProt;
    return d;
  }

  // The candidate's note and ledger row, in one transaction. The note names the sale its
  // document names (NUMERO), so that sale sent again finds it; a document of an earlier version
  // names none, and no sale ever takes it (NUMERO NULL): a note without a sale, for the shop.
  void Gravar(TCandidato& k, TEstadoNumero estado, const TDesfechoEnvio& d,
              const std::string& texto) {
    const TNFe& doc = FNFe.NotasFiscais()[0].NFe();
    const std::string xml = FNFe.NotasFiscais()[0].XMLOriginal();
    TMovimento v = k.DaVenda ? *FVenda : VendaDoDocumento(doc);
    if (!k.DaVenda) v.NumPedido = k.Fato.Venda;
    v.NumNota = std::to_string(k.nNF);
    v.cNota = doc.Ide.cNF;
    v.ChaveAcessoNFCE = k.Chave;
    v.Retorno = texto;
    v.Offline = estado == TEstadoNumero::Registrado || estado == TEstadoNumero::Contingencia;
    v.Denegada = estado == TEstadoNumero::Denegado;
    v.Impressa = false;
    if (estado == TEstadoNumero::Autorizado || estado == TEstadoNumero::Cancelado ||
        estado == TEstadoNumero::Denegado) {
      v.NumProtocoloNFCE = estado == TEstadoNumero::Cancelado && !d.ProtocoloAutorizacao.empty()
                               ? d.ProtocoloAutorizacao
                               : d.Protocolo;
      v.ProtocoloXml = ProtocoloDoProcessado(xml);
      v.ProvaPendente = estado == TEstadoNumero::Autorizado && !FProvaNaoGravada.empty();
      if (estado == TEstadoNumero::Autorizado)
        v.Retorno = v.ProvaPendente ? kRetornoProvaPendente : kRetornoAutorizada;
    }
    const TDateTime data = doc.Ide.dEmi.IsUnset() ? FC.Relogio().Agora() : doc.Ide.dEmi;
    TSqlTransacao transacao(FConexao);
    std::int64_t id = 0;
    if (estado == TEstadoNumero::ARegularizar) {
      TNotaSubstituida n = NotaDoNumeroOnline(k.Chave, k.Fato.Venda);
      n.RETORNO = texto;
      id = registrarAcertoAberto(n, k.ChaveContingencia, FConexao, data);
    } else {
      id = registrarNFCe(v, FConexao, data);
      // A receipt of a document that is no sale's of this run may have been printed: taken as
      // printed (not known), so that no customer gets a second one unasked.
      if (!k.DaVenda && fColunaExiste("nota", kColunaImpressa, FConexao)) {
        TSqlComando q = FConexao.Preparar("UPDATE nota SET IMPRESSA = NULL WHERE ID = :ID");
        q.Bind("ID", id).Executar();
      }
      if (!k.Fato.Conhecido() || k.Fato.Venda.empty()) {
        TSqlComando q = FConexao.Preparar("UPDATE nota SET NUMERO = NULL WHERE ID = :ID");
        q.Bind("ID", id).Executar();
      }
      if (estado == TEstadoNumero::Cancelado) {
        TSqlComando q = FConexao.Preparar(
            "UPDATE nota SET CANCELADA = 1, PROTOCOLO_CANCELAMENTO = :PROTOCOLO WHERE ID = :ID");
        q.Bind("PROTOCOLO", d.Protocolo).Bind("ID", id).Executar();
      }
    }
    pLivroRegistra(FConexao, k.Chave, FSerie.Ambiente,
                   estado == TEstadoNumero::AInutilizar ? TEstadoNumero::Registrado : estado, id,
                   texto);
    if (k.DaVenda)
      pLivroIdentifica(FConexao, k.Chave, Trim(FVenda->NumPedido), FCaixa);
    else if (k.Fato.Conhecido())
      pLivroIdentifica(FConexao, k.Chave, k.Fato.Venda, k.Fato.Caixa);
    if (estado == TEstadoNumero::AInutilizar) pRegistraNumeroAInutilizar(id, texto, FConexao);
    transacao.Commit();
    ++FR.Registradas;
    if (estado == TEstadoNumero::AInutilizar) ++FR.AInutilizar;
    // An online document a contingency document of the sale replaced is a settlement, not the
    // sale's document.
    if (k.DaVenda && estado != TEstadoNumero::ARegularizar) {
      FR.IdNotaDaVenda = id;
      FR.ChaveDaVenda = k.Chave;
    }
    FC.GravarLog(texto + " Registrada no banco de dados" +
                 (k.DaVenda                ? " como a NFC-e da venda " + FVenda->NumPedido + "."
                  : !k.Fato.Conhecido()    ? " sem venda (NFC-e de uma versão anterior, que não "
                                             "diz a sua venda): se não for de nenhuma venda, "
                                             "cancele-a pelo painel."
                  : !k.Fato.Venda.empty()  ? " como a NFC-e da venda " + k.Fato.Venda + "."
                                           : "."));
  }

  TControladorNFCe& FC;
  TConfiguracaoIniNFCe& FConf;
  const TMovimento* FVenda;
  TSqlConexao& FConexao;
  TZeltNFe& FNFe;
  fs::path FPasta;
  TSerieNFCe FSerie;
  std::string FCaixa;
  int FNumeroDoArquivo = 0;
  int FUltimoDoLivro = 0;  // the ledger's last number before the look
  int FConsultasPermitidas = 0;
  std::string FCertificadoDoCaixa;  // the certificate the till signs with, Base64 without blanks
  std::string FRecusa;              // why the last Ler left its file alone
  std::string FOutroCaixa;          // the other till the last Ler's file names
  bool FLevada = false;             // or that took it along (LevadaPor)
  bool FSoAsLevadas = false;        // only the documents this till took along are its own
  std::optional<std::string> FLevadasDe;            // the identity FLevadas is of
  std::map<std::string, std::string> FLevadas;
  std::optional<std::chrono::steady_clock::time_point> FLimite;  // the end of the step's time
  bool FConferindo = false;  // a step of Conferir: it decides when a consultation begins
  long long FAgora = 0;      // the step's start by the shop's clock, in seconds
  std::vector<std::array<std::string, 3>> FMarcas;  // files settled, marks still to write
  std::vector<std::string> FAConsultar;             // files read that wait for the authority
  std::optional<TDesfechoEnvio> FRespostaPronta;    // an outcome Terminar applies
  int FAvisosPorArquivo = std::numeric_limits<int>::max();  // files set aside still to log
  int FCalados = 0;                                         // and those past it, counted
  std::string FProvaNaoGravada;
  std::string FMotivo;  // why the file is in the situation Registrar gave it
  TRecuperacaoDoDisco FR;
};

}  // namespace

std::string MotivoDeNaoSerDaLoja(TZeltNFe& nfe, const std::string& chave, const TSerieNFCe& serie,
                                 std::string& certificado) {
  if (nfe.NotasFiscais().Count() != 1) return "o arquivo não tem a NFC-e assinada";
  const TNFe& doc = nfe.NotasFiscais()[0].NFe();
  const std::string numero = InteiroComZeros(doc.Ide.nNF, 9);
  const std::string codigo = InteiroComZeros(doc.Ide.cNF, 8);
  if (SomenteNumeros(doc.Emit.CNPJCPF) != serie.CNPJ)
    return "o emitente do documento (" + doc.Emit.CNPJCPF + ") não é o da loja (" + serie.CNPJ + ")";
  if (!EhChaveDeAcesso(chave) || nfe.NotasFiscais()[0].NumID() != chave ||
      doc.Ide.modelo != serie.Modelo || doc.Ide.serie != serie.Serie ||
      chave.substr(25, 9) != numero || chave.substr(35, 8) != codigo ||
      chave[34] != (doc.Ide.tpEmis == TpcnTipoEmissao::teOffLine ? '9' : '1'))
    return "a chave do arquivo não é a do conteúdo (número " + std::to_string(doc.Ide.nNF) +
           ", série " + std::to_string(doc.Ide.serie) + ")";
  TDFeSSL& ssl = nfe.SSL();
  if (certificado.empty()) {
    try {
      (void)ssl.CertNumeroSerie();  // loaded when needed
      certificado = SemBrancos(ssl.DadosCertificado().DERBase64);
    } catch (const std::exception& e) {
      return "o certificado deste caixa não pôde ser lido para conferir a assinatura (" +
             std::string(e.what()) + ")";
    }
    if (certificado.empty()) return "este caixa não tem certificado com que conferir a assinatura";
  }
  const std::string texto = nfe.NotasFiscais()[0].XMLOriginal();
  const std::string elemento = ElementoNFe(texto);
  if (elemento.empty()) return "o arquivo não tem a NFC-e assinada";
  if (CertificadoDoTexto(elemento) != certificado) return "a assinatura não é do certificado deste caixa";
  std::string erro;
  bool integra = false;
  try {
    integra = ssl.VerificarAssinatura(elemento, erro, "infNFe");
  } catch (const std::exception& e) {
    erro = e.what();
  }
  if (!integra) return "a assinatura não confere com o conteúdo (" + erro + ")";
  return {};
}

std::string AutorizacaoNoArquivo(TZeltNFe& nfe, const std::string& chave, const TSerieNFCe& serie,
                                 std::string& certificado, std::string& motivo) {
  motivo.clear();
  if (nfe.NotasFiscais().Count() != 1) {
    motivo = "o arquivo não tem a NFC-e";
    return {};
  }
  const TProcNFe& prot = nfe.NotasFiscais()[0].NFe().procNFe;
  const std::string& digest = nfe.NotasFiscais()[0].NFe().signature.DigestValue;
  if (!TZeltNFe::CstatProcessado(prot.cStat) || prot.nProt.empty()) {
    motivo = "o arquivo não traz autorização da SEFAZ";
    return {};
  }
  if (prot.chNFe != chave || digest.empty() || SemBrancos(prot.digVal) != SemBrancos(digest)) {
    motivo = "o protocolo do arquivo não é o deste documento";
    return {};
  }
  motivo = MotivoDeNaoSerDaLoja(nfe, chave, serie, certificado);
  return motivo.empty() ? prot.nProt : std::string();
}

TMovimento VendaDoDocumento(const TNFe& documento) {
  TMovimento v;
  v.NumCaixa = "1";
  v.TipoCliente = TTipoCliente::comDadosInfParcial;
  // A foreigner's id is kept where the sale keeps it (CPFCGC), read back as the same id.
  v.Destinatario.CPFCNPJ =
      Trim(documento.Dest.CNPJCPF).empty() ? documento.Dest.idEstrangeiro : documento.Dest.CNPJCPF;
  v.Destinatario.Nome = documento.Dest.xNome;
  v.DataVenda = documento.Ide.dEmi.DateOf();
  for (int i = 0; i < documento.Det.Count(); ++i) {
    const TDetCollectionItem& det = documento.Det[i];
    const TProd& p = det.Prod;
    TMovimentoItens& item = v.Det.New().MovimentoItens;
    item.NItem = p.nItem;
    item.CodigoBarras = p.cProd;
    item.Descricao = p.xProd;
    item.NCM = p.NCM;
    item.CFOP = p.CFOP;
    item.UN = p.uCom;
    item.Cest = p.CEST;
    item.QtdeAtual = p.qCom;
    item.PrecoUn = Currency::FromDouble(p.vUnCom);
    item.ValorSubTotal = p.vProd;
    item.ValorDesconto = p.vDesc;
    item.ValorAcrescimo = p.vOutro;
    item.PrecoTot = p.vProd + p.vOutro - p.vDesc;
    const TICMS& icms = det.Imposto.ICMS;
    item.OrigemMercadoria = static_cast<int>(icms.orig);
    const std::string origem = std::to_string(item.OrigemMercadoria);
    if (icms.CST != TpcnCSTIcms::cstVazio) item.CstICMS = origem + CodigoCSTIcms(icms.CST);
    if (icms.CSOSN != TpcnCSOSNIcms::csosnVazio) item.Csosn = origem + CodigoCSOSNIcms(icms.CSOSN);
    item.AliqIcms = icms.pICMS;
    item.BcIcms = icms.vBC;
    item.ValorIcms = icms.vICMS;
    item.CstPis = CodigoCstPis(det.Imposto.PIS.CST);
    item.ValorAproxImposto = det.Imposto.vTotTrib;
  }
  for (int i = 0; i < documento.pag.Count(); ++i) {
    const TpagCollectionItem& pag = documento.pag[i];
    TFormaPagto& forma = v.FormasPagtos.New();
    forma.FormaPagamento = FormaDoDocumento(pag.tPag);
    forma.SiglaForma = SiglaDaForma(pag.tPag);
    forma.ValorPagto = pag.vPag;
  }
  // The order's discount and surcharge as the sales systems give them: rows of their own,
  // spread over the items again when the sale is rebuilt.
  const auto linha = [&](const char* sigla, Currency valor) {
    if (valor == Currency()) return;
    v.FormasPagtos.New().SiglaForma = sigla;
  };
  v.FormasPagtos.Desconto = documento.Total.ICMSTot.vDesc;
  v.FormasPagtos.Acrescimo = documento.Total.ICMSTot.vOutro;
  linha("DE", v.FormasPagtos.Desconto);
  linha("AC", v.FormasPagtos.Acrescimo);
  v.FormasPagtos.ValorTotalPedido = documento.Total.ICMSTot.vNF;
  v.FormasPagtos.Troco = documento.pag.vTroco;
  return v;
}

TRecuperacaoDoDisco pRecuperaDoDisco(TControladorNFCe& controlador,
                                     TConfiguracaoIniNFCe& configuracao, const TMovimento* venda) {
  if (controlador.FDConnection1() == nullptr) return {};
  try {
    return TRecuperacao(controlador, configuracao, venda).Procurar();
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao procurar na pasta dos XML as NFC-e que o banco de dados não "
                          "tem: " +
                          std::string(e.what()));
    return {};
  }
}

TRecuperacaoDoDisco pRecuperaVendaDoDisco(TControladorNFCe& controlador,
                                          TConfiguracaoIniNFCe& configuracao,
                                          const TMovimento& venda) {
  if (controlador.FDConnection1() == nullptr) return {};
  try {
    return TRecuperacao(controlador, configuracao, &venda).DaVenda();
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao procurar na pasta dos XML as NFC-e da venda " +
                          Trim(venda.NumPedido) + ": " + std::string(e.what()));
    return {};
  }
}

TRecuperacaoDoDisco pRecuperaVendaLevadaDoDisco(TControladorNFCe& controlador,
                                                TConfiguracaoIniNFCe& configuracao,
                                                const TMovimento& venda,
                                                const std::string& deixada) {
  if (controlador.FDConnection1() == nullptr || !IdentidadeValida(deixada)) return {};
  try {
    return TRecuperacao(controlador, configuracao, &venda).DaVenda(deixada);
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao procurar na pasta dos XML as NFC-e da venda " +
                          Trim(venda.NumPedido) + " emitidas com a identidade " + deixada + ": " +
                          std::string(e.what()));
    return {};
  }
}

std::optional<TVendaDeixada> VendaNumaIdentidadeDeixada(TControladorNFCe& controlador,
                                                        TConfiguracaoIniNFCe& configuracao,
                                                        const TMovimento& venda,
                                                        const std::vector<std::string>& deixadas) {
  if (deixadas.empty() || controlador.FDConnection1() == nullptr) return std::nullopt;
  return TRecuperacao(controlador, configuracao, &venda).DeixadaDaVenda(deixadas);
}

TRecuperacaoDoDisco pConfereDisco(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                                  std::chrono::milliseconds tempo,
                                  const std::function<bool()>& parar) {
  if (controlador.FDConnection1() == nullptr) return {};
  try {
    return TRecuperacao(controlador, configuracao, nullptr).Conferir(tempo, parar);
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao conferir as NFC-e encontradas na pasta dos XML: " +
                          std::string(e.what()));
    return {};
  }
}

int LimitarTrocaAoTimeOut(TWebServicesConf& ws) {
  const int antes = ws.TimeOutTotal();
  const int timeOut = ws.TimeOut() > 0 ? ws.TimeOut() : TWebServicesConf::kTimeOutPadrao;
  if (antes == 0 || antes > timeOut) ws.SetTimeOutTotal(timeOut);
  return antes;
}

std::int64_t ArquivosAConferir(TSqlConexao& conexao) {
  if (!conexao.ColunaExiste(kTabelaDisco, "SITUACAO")) return 0;
  TSqlComando q = conexao.Preparar(std::string("SELECT COUNT(*) FROM ") + kTabelaDisco +
                                   " WHERE SITUACAO = :S");
  q.Bind("S", kACconferir);
  return q.Proximo() ? q.Inteiro(0) : 0;
}

bool ProcuraNaPastaDevida(TControladorNFCe& controlador, const fs::path& pasta) {
  TSqlConexao* conexao = controlador.FDConnection1();
  std::error_code ec;
  if (conexao == nullptr || pasta.empty() || !fs::is_directory(pasta, ec)) return false;
  try {
    const std::string& caixa = controlador.IdCaixa();
    if (caixa.empty()) return false;
    // A till that recorded no document beside them (a new one) has nothing there to look for.
    return std::max<std::int64_t>(fDocumentosDoCaixa(*conexao, caixa), 0) <
           DocumentosNaPastaDoCaixa(pasta, caixa);
  } catch (const std::exception&) {
    return false;
  }
}

bool ChaveDaNumeracao(const std::string& chave, const TSerieNFCe& serie, int& nNF) {
  return DaSerie(chave, serie, nNF);
}

std::string ObsContDoDocumento(const std::string& texto, const char* campo) {
  return ObsContDoTexto(texto, campo);
}

bool pAprendeDoDisco(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                     const std::string& chave) {
  if (controlador.FDConnection1() == nullptr || !EhChaveDeAcesso(chave)) return false;
  // Another till's document, in a save folder of its own: nothing here to learn, nothing failed.
  std::error_code ec;
  if (!fs::is_regular_file(
          ArquivoDaNFCe(configuracao.Componentes().NFe.Configuracoes().Arquivos().PathSalvar(), chave),
          ec))
    return false;
  try {
    return TRecuperacao(controlador, configuracao, nullptr).Aprender(chave);
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao registrar a NFC-e " + chave + " da pasta dos XML: " +
                          std::string(e.what()));
    return false;
  }
}

}  // namespace zelt::nfce
