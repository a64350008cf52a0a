// apps/nfce/recuperacao_nfce.cpp
#include "apps/nfce/recuperacao_nfce.hpp"

#include <algorithm>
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
constexpr const char* kACconferir = "a_conferir";
void GaranteTabelaDisco(TSqlConexao& conexao) {
  conexao.Executar(std::string("CREATE TABLE IF NOT EXISTS ") + kTabelaDisco +
                   " (CHAVE VARCHAR(44) PRIMARY KEY, NNF INTEGER NOT NULL, SITUACAO VARCHAR(20) "
                   "NOT NULL, CONTINGENCIA VARCHAR(44), MOTIVO VARCHAR(500));"
                   "CREATE INDEX IF NOT EXISTS ix_disco_situacao ON " +
                   kTabelaDisco + "(SITUACAO, NNF);");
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

// The exchange of one consultation of a step ends by the step's end: its whole deadline
// (TimeOutTotal) is the time left, never more than the settings give it; the setting is put back
// after. An operation's deadline in force (TPrazoDaOperacao) still holds beside it.
class TPrazoDaTroca {
 public:
  TPrazoDaTroca(TDFeSSL& ssl, std::chrono::steady_clock::time_point fim)
      : FSSL(ssl), FAntes(ssl.TimeOutTotal()) {
    const long long resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                                fim - std::chrono::steady_clock::now())
                                .count();
    FSSL.SetTimeOutTotal(static_cast<int>(std::clamp<long long>(resta, 1, ssl.TempoLimiteDaTroca())));
  }
  ~TPrazoDaTroca() { FSSL.SetTimeOutTotal(FAntes); }
  TPrazoDaTroca(const TPrazoDaTroca&) = delete;
  TPrazoDaTroca& operator=(const TPrazoDaTroca&) = delete;

 private:
  TDFeSSL& FSSL;
  int FAntes;
};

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

// A consultation made on a worker thread (TRecuperacao::Lancar): its document's text as
// the main thread read and checked it, and what the authority said of it.
struct TConsultaAParte {
  std::string Chave;
  std::string Xml;         // the document as read; its nfeProc once authorized or denied
  TDesfechoEnvio Desfecho;
  bool Feita = false;      // the exchange took place (Desfecho holds its outcome)
};

// One consultation on a component of its own, on a worker thread: the document loaded from its
// text into that component's list, the exchange ended by `fim`. It touches nothing else: no
// store, no log, no file of the folder (the main thread applies the outcome), nor the program's
// component. The component's settings were copied from the program's before the thread began.
void ConsultarAParte(TZeltNFe& nfe, std::chrono::steady_clock::time_point fim, TConsultaAParte& c) {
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
    TPrazoDaTroca prazo(nfe.SSL(), fim);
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

  // A step of the settlement of the documents the look left, bounded by its time (tempo, on
  // the monotonic clock) whatever the folder, the files or the authority: the time is checked
  // before each file and each consultation, and a consultation under way ends by the step's end
  // (TPrazoDaTroca). Files that need no consultation (another till's, unreadable or not this
  // till's, already in the store) are settled many a step, their marks written together; a
  // document that needs the authority is asked about and recorded at once. What the time leaves
  // stays a_conferir, for the next step.
  TRecuperacaoDoDisco Conferir(std::chrono::milliseconds tempo) {
    if (tempo <= std::chrono::milliseconds(0) || !FConexao.ColunaExiste(kTabelaDisco, "SITUACAO"))
      return FR;
    FLimite = std::chrono::steady_clock::now() + tempo;
    FConferindo = true;
    FAvisosPorArquivo = kAvisosPorConferencia;
    Preparar();
    std::vector<std::pair<std::string, std::string>> chaves;
    {
      TSqlComando q = FConexao.Preparar(std::string("SELECT CHAVE, IFNULL(CONTINGENCIA, '') FROM ") +
                                        kTabelaDisco +
                                        " WHERE SITUACAO = :S ORDER BY NNF DESC LIMIT :N");
      q.Bind("S", kACconferir).Bind("N", kOutrosPorConferencia);
      while (q.Proximo()) chaves.emplace_back(q.Texto(0), q.Texto(1));
    }
    // The marks of the files settled without the authority, written in one transaction: a cut
    // before it leaves them a_conferir, looked at again by the next step.
    std::vector<std::array<std::string, 3>> marcas;
    const auto gravarMarcas = [&] {
      if (marcas.empty()) return;
      TSqlTransacao t(FConexao);
      for (const auto& [chave, situacao, motivo] : marcas) Marcar(chave, situacao.c_str(), motivo);
      t.Commit();
      marcas.clear();
    };
    // With the shop's certificate a file, the documents that need the authority are asked
    // about side by side, a few at a time (Lancar); with a token, one after another.
    FSimultaneas = CertificadoEmArquivo(FNFe.Configuracoes()) ? kConsultasSimultaneas : 1;
    TLote proximo, emVoo;
    for (const auto& [chave, contingencia] : chaves) {
      if (!NoTempo()) break;
      FR.Procurou = true;
      const std::string caixa = CaixaDoArquivo(ArquivoDaNFCe(FPasta, chave));
      if (!caixa.empty() && caixa != FCaixa) {
        marcas.push_back({chave, "outro_caixa", "NFC-e de outro caixa"});
        continue;
      }
      if (IdDaNotaDaChave(chave, FConexao) != 0 || NoLivro(chave)) {
        marcas.push_back({chave, "registrada", ""});
        continue;
      }
      FRecusa.clear();
      FOutroCaixa.clear();
      std::optional<TCandidato> k = Ler(chave);
      if (!k) {
        if (!FOutroCaixa.empty()) {
          marcas.push_back({chave, "outro_caixa", "NFC-e do caixa " + FOutroCaixa});
        } else if (!FRecusa.empty()) {
          marcas.push_back({chave, "nao_confere", FRecusa});
        } else {
          marcas.push_back({chave, "sem_arquivo",
                            "o arquivo não está mais na pasta ou não é um documento desta numeração"});
        }
        if (marcas.size() >= kMarcasPorTransacao) gravarMarcas();
        continue;
      }
      gravarMarcas();
      k->ChaveContingencia = contingencia;
      if (FSimultaneas > 1 && PedeConsulta(*k)) {
        proximo.Consultas.push_back({chave, FNFe.NotasFiscais()[0].XMLOriginal(), {}, false});
        proximo.Candidatos.push_back(std::move(*k));
        if (static_cast<int>(proximo.Consultas.size()) >= FSimultaneas) Lancar(proximo, emVoo);
        continue;
      }
      Tratar(*k);
    }
    Lancar(proximo, emVoo);
    Aplicar(emVoo);
    gravarMarcas();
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
  // Without a record of the sale, its documents are looked for by what they say, before its
  // number is taken, only when the record may have been lost with what it stands beside
  // (PorQueProcurar); a sale whose record and counts are in order lists nothing.
  TRecuperacaoDoDisco DaVenda(std::chrono::milliseconds tempo) {
    const std::string numero = Trim(FVenda->NumPedido);
    if (numero.empty()) return FR;
    FCaixa = FC.IdCaixa();
    std::vector<std::string> chaves = ChavesDaVenda(FPasta, FCaixa, numero);
    const std::string porque = chaves.empty() ? PorQueProcurar() : std::string();
    if (chaves.empty() && porque.empty()) return FR;
    // A store of an earlier version gets its ledger now, as the sale's recording would give it.
    pGaranteLivro(FConexao);
    pGaranteColunasAcerto(FConexao);
    Preparar();
    const bool pelosFatos = chaves.empty();
    if (pelosFatos) {
      chaves = PelosFatos(numero, porque, tempo);
      if (chaves.empty()) {
        Concluir();
        return FR;
      }
    }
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
    // Found by what it says: its record is written again, so the sale's next sending reads it.
    if (pelosFatos && !FR.ChaveDaVenda.empty()) {
      try {
        for (const std::string& chave : chaves) GravarChaveDaVenda(FPasta, FCaixa, numero, chave);
      } catch (const std::exception& e) {
        FC.GravarLog("Registro da venda " + numero + " não gravado ao lado dos XML: " + e.what());
      }
    }
    Concluir();
    return FR;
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
  // Why a sale without a record of its own may still have a document: "" when nothing says
  // so. The record folder keeps its own count of the till's documents, one more with each (its
  // record written before): a folder missing, without its count, or behind the store's count or
  // Caixa.ini's may lack records (put back from a copy of the XML files alone, or an older copy
  // of it; a version before the record). A store behind beside a folder in order lacks nothing
  // the records do not hold: a store made new does not make its first sale look. A few small
  // reads and no listing: the ordinary sale's road.
  std::string PorQueProcurar() {
    std::error_code ec;
    if (FPasta.empty() || FCaixa.empty() || !fs::is_directory(FPasta, ec)) return {};
    const std::int64_t registrados =
        std::max<std::int64_t>(fDocumentosDoCaixa(FConexao, FCaixa), DocumentosDoCaixa(FC.PastaPrograma()));
    const std::string pasta = std::string(kPrefixoPastaDoCaixa) + FCaixa;
    if (!PastaPropriaExiste(FPasta, pasta))
      // a till whose counts say it issued nothing has no folder yet
      return registrados == 0 ? std::string()
                              : "a pasta " + pasta + " do caixa não está na pasta dos XML (posta de "
                                "volta sem ela, ou de uma versão anterior)";
    const std::int64_t daPasta = DocumentosNaPastaDoCaixa(FPasta, FCaixa);
    if (daPasta < 0) return "a pasta " + pasta + " não diz quantos documentos este caixa registrou nela";
    if (daPasta < registrados)
      return "a pasta " + pasta + " está atrás do caixa (" + std::to_string(daPasta) + " de " +
             std::to_string(registrados) + " documentos; uma cópia posta de volta)";
    return {};
  }

  // The sale's documents by what they say, within the time given: the folder's documents of the
  // shop's numbering the store lacks, newest number first (a file's time says nothing of a
  // folder put back from a copy); a file naming this till and this sale (its obsCont "Caixa"
  // and "Venda", read from its text) is read through (Ler: the shop's document, this till's
  // signature, the sale's basket). The first that is the sale's is answered, with the online
  // document some contingency document of it replaced before it; a document of the sale's
  // number on another basket is passed over. When the time runs out the log says so, and the
  // sale goes on as new.
  std::vector<std::string> PelosFatos(const std::string& numero, const std::string& porque,
                                      std::chrono::milliseconds tempo) {
    const auto limite = std::chrono::steady_clock::now() + tempo;
    const auto esgotado = [&] { return std::chrono::steady_clock::now() >= limite; };
    FC.GravarLog("Venda " + numero + " sem registro ao lado dos XML e " + porque +
                 ": procurando na pasta dos XML (" + FPasta.string() +
                 ") o documento que diz este caixa e esta venda, antes de tomar um número (até " +
                 std::to_string(tempo.count()) + " ms).");
    std::vector<std::pair<int, std::string>> lista;
    std::size_t vistos = 0;
    bool semTempo = false;
    std::error_code ec;
    for (fs::directory_iterator it(FPasta, ec), fim; !ec && it != fim; it.increment(ec)) {
      if (++vistos % 1024 == 0 && esgotado()) {
        semTempo = true;
        break;
      }
      const std::string nome = it->path().filename().string();
      if (nome.size() != 44 + 8 || !nome.ends_with("-nfe.xml")) continue;
      int nNF = 0;
      if (DaSerie(nome.substr(0, 44), FSerie, nNF)) lista.emplace_back(nNF, nome.substr(0, 44));
    }
    std::sort(lista.begin(), lista.end(), std::greater<>());
    std::size_t lidos = 0;
    std::vector<std::string> achadas;
    for (const auto& [nNF, chave] : lista) {
      if (semTempo || esgotado()) {
        semTempo = true;
        break;
      }
      ++lidos;
      std::string texto;
      try {
        texto = LerArquivo(ArquivoDaNFCe(FPasta, chave));
      } catch (const std::exception&) {
        continue;
      }
      if (ObsContDoTexto(texto, kCampoCaixa) != FCaixa) continue;
      // Escaped text is compared by Ler, from the document as read.
      const std::string venda = ObsContDoTexto(texto, kCampoVenda);
      if (venda.empty() || (venda.find('&') == std::string::npos && !DocumentoNomeiaAVenda(venda, numero)))
        continue;
      if (NaLoja(chave)) continue;
      std::optional<TCandidato> k = Ler(chave);
      if (!k || !k->DaVenda) continue;
      if (const std::string online = LerChaveOnline(FPasta, chave); EhChaveDeAcesso(online))
        achadas.push_back(online);
      achadas.push_back(chave);
      break;
    }
    FNFe.NotasFiscais().Clear();
    if (semTempo)
      FC.GravarLog("Venda " + numero + ": o tempo da procura (" + std::to_string(tempo.count()) +
                   " ms) acabou depois de " + std::to_string(lidos) + " de " +
                   std::to_string(lista.size()) + " documentos lidos (" + std::to_string(vistos) +
                   " nomes vistos); a venda segue como nova.");
    else if (achadas.empty())
      FC.GravarLog("Venda " + numero + ": nenhum documento deste caixa e desta venda na pasta dos XML (" +
                   std::to_string(lidos) + " documentos lidos).");
    else
      FC.GravarLog("Venda " + numero + ": a NFC-e [" + achadas.back() +
                   "] diz este caixa e esta venda, com a sua cesta.");
    return achadas;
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
        FC.GravarLog("NFC-e " + std::to_string(k.nNF) + " [" + chave + "] deste caixa diz a venda " +
                     k.Fato.Venda + ", mas não é a venda enviada agora (" + k.OutraCesta +
                     "): o sistema de vendas usou de novo o número " + Trim(FVenda->NumPedido) +
                     " para outra venda, que será emitida como nova.");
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

  // The end of a worker's exchange: the step's end, or the operation's deadline in force on
  // the program's component when that comes first.
  std::chrono::steady_clock::time_point FimDaTroca() {
    auto fim = *FLimite;
    const auto operacao = FNFe.SSL().PrazoDaOperacao();
    if (operacao != std::chrono::steady_clock::time_point{}) fim = std::min(fim, operacao);
    return fim;
  }

  // A few consultations of a step side by side (the shop's certificate a file, see
  // CertificadoEmArquivo): each on a worker thread with a component of its own (its settings
  // copied here, on this thread, while no worker runs; its certificate loaded from the file by
  // the worker, its connection and TLS session its own), its exchange given the step's time
  // left. While a batch is on the workers this thread applies the batch before it and reads the
  // next files, with its own component, store and log, none of which a worker touches; it waits
  // for a batch to end before the next one goes (Lancar). Each outcome is applied one at a time
  // as a consultation of its own would be (Tratar: the nfeProc saved, the note and the ledger
  // row, the file's mark), while the step's time lasts (Aplicar). A document whose exchange the
  // step's end cut, whose outcome the time left unapplied, or that was never asked, is left as
  // it was (a_conferir): the next step asks again.
  struct TLote {
    std::vector<TConsultaAParte> Consultas;
    std::vector<TCandidato> Candidatos;
    std::vector<std::jthread> Linhas;  // after what they write: joined before it goes
    void Esperar() { Linhas.clear(); }
  };

  // The filled batch (proximo) goes to the workers once the one on them (emVoo) ended; that
  // one is then applied while the new one runs.
  void Lancar(TLote& proximo, TLote& emVoo) {
    emVoo.Esperar();
    TLote anterior = std::move(emVoo);
    emVoo = std::move(proximo);
    proximo = TLote{};
    if (!emVoo.Consultas.empty() && NoTempo()) {
      while (FAuxiliares.size() < emVoo.Consultas.size()) {
        auto nfe = std::make_unique<TZeltNFe>();
        nfe->Configuracoes().Assign(FNFe.Configuracoes());
        FAuxiliares.push_back(std::move(nfe));
      }
      const auto fim = FimDaTroca();
      FR.Consultas += static_cast<int>(emVoo.Consultas.size());
      for (std::size_t i = 0; i < emVoo.Consultas.size(); ++i)
        emVoo.Linhas.emplace_back([nfe = FAuxiliares[i].get(), fim, c = &emVoo.Consultas[i]] {
          ConsultarAParte(*nfe, fim, *c);
        });
    }
    Aplicar(anterior);
  }

  void Aplicar(TLote& lote) {
    lote.Esperar();
    for (std::size_t i = 0; i < lote.Consultas.size(); ++i) {
      TConsultaAParte& c = lote.Consultas[i];
      // Applied while the step's time lasts, as a consultation of its own would be begun.
      if (!c.Feita || !NoTempo()) continue;
      // A document applied before it may have settled its number (another key of the same
      // number, read while this one was with the authority): settled as the step's reading
      // settles it, never recorded beside it.
      if (IdDaNotaDaChave(c.Chave, FConexao) != 0 || NoLivro(c.Chave)) {
        Marcar(c.Chave, "registrada", "");
        continue;
      }
      TNotasFiscais& notas = FNFe.NotasFiscais();
      notas.Clear();
      bool carregada = false;
      try {
        carregada = notas.LoadFromString(c.Xml, false) && notas.Count() == 1 && notas[0].NumID() == c.Chave;
      } catch (const std::exception&) {
        carregada = false;
      }
      if (!carregada) {
        notas.Clear();
        continue;  // read again by the next step
      }
      FRespostaPronta = std::move(c.Desfecho);
      Tratar(lote.Candidatos[i]);
      FRespostaPronta.reset();
    }
    FNFe.NotasFiscais().Clear();
  }

  // What the authority holds of the list's document; its nfeProc saved over the file when it
  // is authorized or denied. The outcome of a consultation made aside (Aplicar) is taken
  // as it came. Beyond the consultations allowed (a step of Conferir: past its time): not
  // known.
  TDesfechoEnvio Consultar(const std::string& chave) {
    std::optional<TDesfechoEnvio> pronta = std::exchange(FRespostaPronta, std::nullopt);
    if (!pronta && (FConferindo ? !NoTempo() : FR.Consultas >= FConsultasPermitidas)) {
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
      std::optional<TPrazoDaTroca> prazo;
      if (FConferindo) prazo.emplace(FNFe.SSL(), *FLimite);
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

  // Settles the candidate (loaded as the list's document) and records what became of its file.
  void Tratar(TCandidato& k) {
    try {
      Marcar(k.Chave, Registrar(k), FMotivo);
    } catch (const std::exception& e) {
      FC.GravarLog("Falha ao registrar no banco de dados a NFC-e " + std::to_string(k.nNF) + " [" +
                   k.Chave + "] encontrada em " + FPasta.string() + ": " + e.what());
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
    const TDesfechoEnvio d = Consultar(k.Chave);
    FC.GravarLog(origem + "; consulta: " + NomeDaSituacao(d.Situacao) + " " + d.Motivo);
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
  std::optional<std::chrono::steady_clock::time_point> FLimite;  // the end of the step's time
  bool FConferindo = false;  // a step of Conferir: consultations while its time lasts
  int FSimultaneas = 1;      // consultations of a step side by side (Lancar)
  std::vector<std::unique_ptr<TZeltNFe>> FAuxiliares;  // their components, one a worker
  std::optional<TDesfechoEnvio> FRespostaPronta;       // an outcome Aplicar applies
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

TMovimento VendaDoDocumento(const TNFe& documento) {
  TMovimento v;
  v.NumCaixa = "1";
  v.TipoCliente = TTipoCliente::comDadosInfParcial;
  v.Destinatario.CPFCNPJ = documento.Dest.CNPJCPF;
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
                                          const TMovimento& venda, std::chrono::milliseconds tempo) {
  if (controlador.FDConnection1() == nullptr) return {};
  try {
    return TRecuperacao(controlador, configuracao, &venda).DaVenda(tempo);
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao procurar na pasta dos XML as NFC-e da venda " +
                          Trim(venda.NumPedido) + ": " + std::string(e.what()));
    return {};
  }
}

TRecuperacaoDoDisco pConfereDisco(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                                  std::chrono::milliseconds tempo) {
  if (controlador.FDConnection1() == nullptr) return {};
  try {
    return TRecuperacao(controlador, configuracao, nullptr).Conferir(tempo);
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao conferir as NFC-e encontradas na pasta dos XML: " +
                          std::string(e.what()));
    return {};
  }
}

int pRegistraVendasDaLoja(TControladorNFCe& controlador, const fs::path& pastaDosXml) {
  TSqlConexao* conexao = controlador.FDConnection1();
  std::error_code ec;
  if (conexao == nullptr || pastaDosXml.empty() || !fs::is_directory(pastaDosXml, ec)) return 0;
  try {
    if (!conexao->ColunaExiste("nota", "NUMERO") || !conexao->ColunaExiste("nota", "CHAVE_ACESSO"))
      return 0;
    // The store's mark: one look on every run, nothing written while no note is above it.
    std::int64_t ate = 0, ultima = 0;
    if (conexao->ColunaExiste(kTabelaVendasRegistradas, "ATE_NOTA")) {
      TSqlComando q = conexao->Preparar(std::string("SELECT IFNULL(MAX(ATE_NOTA), 0) FROM ") +
                                        kTabelaVendasRegistradas);
      if (q.Proximo()) ate = q.Inteiro(0);
    }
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
    const auto inicio = std::chrono::steady_clock::now();
    if (ultima - ate > kNotasSemAvisoNoRegistro)
      controlador.GravarLog("Atualização: gravando ao lado dos XML (" +
                            PastaDasVendas(pastaDosXml, caixa).string() +
                            ") o registro de cada venda que o banco de dados conhece, de até " +
                            std::to_string(ultima - ate) +
                            " nota(s); uma vez só, e com centenas de milhares de notas pode levar alguns minutos.");
    // A note another till's document holds (the ledger says so) is no sale of this till's.
    const bool comCaixa = conexao->ColunaExiste(kTabelaLivro, "CAIXA");
    TSqlComando q = conexao->Preparar(
        std::string("SELECT TRIM(NUMERO), CHAVE_ACESSO FROM nota WHERE ID > :ATE AND ID <= :ULTIMA AND "
                    "NUMERO IS NOT NULL AND TRIM(NUMERO) <> '' AND length(CHAVE_ACESSO) = 44") +
        (comCaixa ? " AND NOT EXISTS (SELECT 1 FROM NFCE_LIVRO l WHERE l.CHAVE = nota.CHAVE_ACESSO AND "
                    "IFNULL(TRIM(l.CAIXA), '') NOT IN ('', :CAIXA))"
                  : "") +
        " ORDER BY TRIM(NUMERO), CAST(NUMNF AS INTEGER), ID");
    q.Bind("ATE", ate).Bind("ULTIMA", ultima);
    if (comCaixa) q.Bind("CAIXA", caixa);
    std::vector<std::pair<std::string, std::string>> lote;
    int gravados = 0;
    std::int64_t notas = 0;
    while (q.Proximo()) {
      ++notas;
      // a batch ends between sales (a sale's keys are written together, in order)
      if (lote.size() >= 20000 && lote.back().first != q.Texto(0)) {
        gravados += GravarChavesDasVendas(pastaDosXml, caixa, lote);
        lote.clear();
      }
      lote.emplace_back(q.Texto(0), q.Texto(1));
    }
    gravados += GravarChavesDasVendas(pastaDosXml, caixa, lote);
    // Written and synced first; only then marked done (a cut before leaves it to the next run).
    // Sales of this version write their own record: the mark moves for them only now and then.
    if (gravados > 0 || ultima - ate >= kNotasSemAvisoNoRegistro / 16) {
      conexao->Executar(std::string("CREATE TABLE IF NOT EXISTS ") + kTabelaVendasRegistradas +
                        " (ID INTEGER PRIMARY KEY CHECK (ID = 1), ATE_NOTA INTEGER NOT NULL)");
      TSqlComando m = conexao->Preparar(std::string("INSERT INTO ") + kTabelaVendasRegistradas +
                                        " (ID, ATE_NOTA) VALUES (1, :N) ON CONFLICT (ID) DO "
                                        "UPDATE SET ATE_NOTA = excluded.ATE_NOTA");
      m.Bind("N", ultima).Executar();
    }
    if (gravados > 0 || ultima - ate > kNotasSemAvisoNoRegistro)
      controlador.GravarLog(
          "Atualização: " + std::to_string(gravados) + " registro(s) de venda gravado(s) ao lado dos XML, de " +
          std::to_string(notas) + " nota(s) com venda e chave, em " +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - inicio).count()) +
          " ms.");
    return gravados;
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao gravar ao lado dos XML o registro das vendas do banco de dados (a "
                          "próxima execução tenta de novo): " + std::string(e.what()));
    return 0;
  }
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
