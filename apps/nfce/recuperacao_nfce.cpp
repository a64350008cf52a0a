// apps/nfce/recuperacao_nfce.cpp
#include "apps/nfce/recuperacao_nfce.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/numeracao.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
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

// What a document on disk, unknown to the store, is.
struct TCandidato {
  std::string Chave;
  int nNF = 0;
  bool Contingencia = false;      // tpEmis 9
  bool ProvaNoArquivo = false;    // the file is its nfeProc, with the authority's authorization
  bool DaVenda = false;           // the run's sale's own document
  bool Respondida = false;        // the document the last run's answer named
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

// Whether the store knows the key: its ledger, or a note of it.
bool NaLoja(TSqlConexao& conexao, const std::string& chave) {
  return fNumeroDaChave(conexao, chave) || IdDaNotaDaChave(chave, conexao) != 0;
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

class TRecuperacao {
 public:
  TRecuperacao(TControladorNFCe& c, TConfiguracaoIniNFCe& conf, const TMovimento* venda)
      : FC(c),
        FConf(conf),
        FVenda(venda),
        FConexao(*c.FDConnection1()),
        FNFe(conf.Componentes().NFe),
        FPasta(conf.PastaDosXml()) {}

  TRecuperacaoDoDisco Executar() {
    const int ambiente = FConf.Homologacao() ? 2 : 1;
    FSerie = SerieDoEmitente(FConf.Valores().Emitente.CNPJ, kModeloNFCe, kSerieNFCe, ambiente);
    const bool completa = (fVersaoDaLoja(FConexao) & kVersaoDiscoConferido) == 0;
    const int ultimo = fUltimoNumeroUsado(FConexao, FSerie, 0);
    FUltimoDoLivro = ultimo;
    FNumeroDoArquivo = NumeroDoArquivo(FC, FConf);
    if (!completa && FNumeroDoArquivo <= ultimo) return FR;
    std::error_code ec;
    if (FPasta.empty() || !fs::is_directory(FPasta, ec)) {
      if (completa) pRegistraVersaoDaLoja(FConexao, kVersaoDiscoConferido);
      return FR;
    }
    FR.Procurou = true;
    FChaveRespondida = LerUltimaResposta(FC.PastaPrograma());
    Procurar(completa ? 0 : ultimo);
    for (TCandidato& k : FCandidatos) {
      try {
        Registrar(k);
      } catch (const std::exception& e) {
        FIncompleta = true;
        FC.GravarLog("Falha ao registrar no banco de dados a NFC-e " + std::to_string(k.nNF) +
                     " [" + k.Chave + "] encontrada em " + FPasta.string() + ": " + e.what());
      }
    }
    FNFe.NotasFiscais().Clear();
    if (completa && !FIncompleta) pRegistraVersaoDaLoja(FConexao, kVersaoDiscoConferido);
    if (FR.Registradas > 0)
      FC.GravarLog("Recuperação pela pasta dos XML: " + std::to_string(FR.Registradas) +
                   " NFC-e que o banco de dados não tinha registrada(s), " +
                   std::to_string(FR.AInutilizar) + " número(s) a inutilizar, " +
                   std::to_string(FR.Consultas) + " consulta(s) à SEFAZ.");
    return FR;
  }

 private:
  // The save folder's documents of the shop's numbering above acimaDe that the store lacks.
  void Procurar(int acimaDe) {
    std::map<std::string, std::string> substituidas;  // online key -> contingency key
    std::vector<std::string> chaves;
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
      if (!DaSerie(chave, FSerie, nNF) || nNF <= acimaDe) continue;
      chaves.push_back(chave);
    }
    for (const std::string& chave : chaves) {
      if (NaLoja(FConexao, chave)) continue;
      // A number the ledger holds with another document is settled: a file of it under another
      // key is one that document replaced (a contingency copy of an earlier version, a
      // document renumbered after a refusal).
      int nNF = 0;
      if (DaSerie(chave, FSerie, nNF) && fNumeroNoLivro(FConexao, FSerie, nNF)) continue;
      TNotasFiscais& notas = FNFe.NotasFiscais();
      notas.Clear();
      if (!notas.LoadFromFile(ArquivoDaNFCe(FPasta, chave).string(), false) || notas.Count() != 1 ||
          notas[0].NumID() != chave)
        continue;
      const TNFe& doc = notas[0].NFe();
      // A document of the other environment is no number of this numbering.
      if ((doc.Ide.tpAmb == TpcnTipoAmbiente::taProducao ? 1 : 2) != FSerie.Ambiente) continue;
      TCandidato k;
      k.Chave = chave;
      k.nNF = doc.Ide.nNF;
      k.Contingencia = doc.Ide.tpEmis == TpcnTipoEmissao::teOffLine;
      k.ProvaNoArquivo = TZeltNFe::CstatProcessado(doc.procNFe.cStat) &&
                         doc.procNFe.chNFe == chave && !doc.procNFe.nProt.empty();
      // The document the last run answered with belongs to a sale that has its answer: never
      // this one's, however alike.
      k.Respondida = chave == FChaveRespondida;
      k.DaVenda =
          FVenda != nullptr && !k.Respondida && DocumentoDaVenda(doc, *FVenda, FConf.Valores());
      if (const auto s = substituidas.find(chave); s != substituidas.end())
        k.ChaveContingencia = s->second;
      FCandidatos.push_back(std::move(k));
    }
    std::sort(FCandidatos.begin(), FCandidatos.end(),
              [](const TCandidato& a, const TCandidato& b) { return a.nNF < b.nNF; });
    // The sale's document is the last number the till took for a document of its own (a
    // contingency document after the online one it replaced): the sale that was cut off is
    // the last the till issued. An older document alike is another sale's.
    const TCandidato* daVenda = nullptr;
    for (const TCandidato& k : FCandidatos)
      if (k.ChaveContingencia.empty() && (daVenda == nullptr || k.nNF > daVenda->nNF)) daVenda = &k;
    if (daVenda != nullptr && !daVenda->DaVenda) daVenda = nullptr;
    for (TCandidato& k : FCandidatos) k.DaVenda = &k == daVenda;
    if (daVenda != nullptr) FChaveDaVenda = daVenda->Chave;
  }

  // Loads the candidate's file as the list's only document.
  bool Carregar(const std::string& chave) {
    TNotasFiscais& notas = FNFe.NotasFiscais();
    notas.Clear();
    return notas.LoadFromFile(ArquivoDaNFCe(FPasta, chave).string(), false) && notas.Count() == 1 &&
           notas[0].NumID() == chave;
  }

  // What the authority holds of the list's document; its nfeProc saved over the file when it
  // is authorized or denied. Beyond the run's consultations: not known.
  TDesfechoEnvio Consultar(const std::string& chave) {
    if (FR.Consultas >= kConsultasDaRecuperacao) {
      TDesfechoEnvio d;
      d.Chave = chave;
      d.Situacao = TSituacaoNFCe::Indefinida;
      d.Motivo = "não consultada nesta execução";
      return d;
    }
    ++FR.Consultas;
    TDesfechoEnvio d = ConsultarChave(FNFe, chave);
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

  void Registrar(TCandidato& k) {
    FProvaNaoGravada.clear();
    if (!Carregar(k.Chave)) return;
    const std::string nome = "NFC-e " + std::to_string(k.nNF) + " [" + k.Chave + "]";
    const std::string origem =
        nome + ", encontrada em " + FPasta.string() + " e ausente do banco de dados";
    if (!k.ChaveContingencia.empty()) {
      // Replaced by a contingency document: its settlement comes with that one's transmission.
      Gravar(k, TEstadoNumero::ARegularizar, {},
             origem +
                 ": enviada sem resposta conclusiva e substituída pela NFC-e em contingência " +
                 k.ChaveContingencia + "; será conferida na transmissão dela.");
      return;
    }
    if (k.Contingencia && !k.ProvaNoArquivo) {
      Gravar(k, TEstadoNumero::Contingencia, {},
             origem + ": NFC-e em contingência, pendente de transmissão.");
      return;
    }
    TDesfechoEnvio d = Consultar(k.Chave);
    FC.GravarLog(origem + "; consulta: " + NomeDaSituacao(d.Situacao) + " " + d.Motivo);
    if (d.Situacao == TSituacaoNFCe::Indefinida && k.ProvaNoArquivo) {
      // The authority's own protocol is on file.
      d.Situacao = TSituacaoNFCe::Autorizada;
      d.Protocolo = FNFe.NotasFiscais()[0].NFe().procNFe.nProt;
    }
    // Below the ledger's last number lie the documents of years (refused and renumbered ones,
    // numbers of other tills): only what the authority holds of them is the store's; one it
    // does not know is left as it is, and one it cannot tell of now is asked again next time.
    if (k.nNF <= FUltimoDoLivro && !k.DaVenda) {
      if (d.Situacao == TSituacaoNFCe::NaoEncontrada) return;
      if (d.Situacao != TSituacaoNFCe::Autorizada && d.Situacao != TSituacaoNFCe::Denegada &&
          d.Situacao != TSituacaoNFCe::Cancelada) {
        FIncompleta = true;
        return;
      }
    }
    switch (d.Situacao) {
      case TSituacaoNFCe::Autorizada:
        Gravar(k, TEstadoNumero::Autorizado, d,
               origem + ": autorizada, protocolo " + d.Protocolo + ".");
        return;
      case TSituacaoNFCe::Denegada:
        Gravar(k, TEstadoNumero::Denegado, d,
               origem + ": denegada, protocolo " + d.Protocolo + ".");
        return;
      case TSituacaoNFCe::Cancelada:
        Gravar(k, TEstadoNumero::Cancelado, d,
               origem + ": consta cancelada na SEFAZ" +
                   (d.Protocolo.empty() ? std::string() : ", protocolo " + d.Protocolo) + ".");
        return;
      case TSituacaoNFCe::NaoEncontrada:
        if (k.DaVenda) {
          // The sale's own, which never reached the authority: its road sends it now.
          Gravar(k, TEstadoNumero::Registrado, d,
                 origem + ": não consta na SEFAZ; será enviada agora, com o seu número.");
        } else if (k.nNF <= FNumeroDoArquivo) {
          Gravar(k, TEstadoNumero::AInutilizar, d,
                 "Número " + std::to_string(k.nNF) + " a inutilizar: a " + origem +
                     " não consta na SEFAZ (nunca foi recebida) e a numeração já passou dele.");
        } else {
          // Never reached the authority and the numbering never took it: the next sale's.
          FC.GravarLog("A " + origem +
                       " não consta na SEFAZ e a numeração não chegou a ele: o "
                       "número fica para a próxima venda.");
        }
        return;
      default:
        Gravar(k, TEstadoNumero::Registrado, d,
               origem + ": a SEFAZ não informou a situação (" + d.Motivo +
                   "); aguardando o resultado.");
        return;
    }
  }

  // The candidate's note and ledger row, in one transaction.
  void Gravar(TCandidato& k, TEstadoNumero estado, const TDesfechoEnvio& d,
              const std::string& texto) {
    const TNFe& doc = FNFe.NotasFiscais()[0].NFe();
    const std::string xml = FNFe.NotasFiscais()[0].XMLOriginal();
    TMovimento v = k.DaVenda ? *FVenda : VendaDoDocumento(doc);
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
      TNotaSubstituida n = NotaDoNumeroOnline(
          k.Chave, k.ChaveContingencia == FChaveDaVenda ? FVenda->NumPedido : std::string());
      n.RETORNO = texto;
      id = registrarAcertoAberto(n, k.ChaveContingencia, FConexao, data);
    } else {
      id = registrarNFCe(v, FConexao, data);
      // A receipt of a document that is no sale's of this run may have been printed: taken as
      // printed (not known), so that no customer gets a second one unasked. A document whose
      // sale got its answer has no sale number to be found by either (NULL, not ""): no sale
      // sent later is that one.
      if (!k.DaVenda && fColunaExiste("nota", kColunaImpressa, FConexao)) {
        TSqlComando q = FConexao.Preparar("UPDATE nota SET IMPRESSA = NULL WHERE ID = :ID");
        q.Bind("ID", id).Executar();
      }
      if (k.Respondida) {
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
    if (estado == TEstadoNumero::AInutilizar) pRegistraNumeroAInutilizar(id, texto, FConexao);
    transacao.Commit();
    ++FR.Registradas;
    if (estado == TEstadoNumero::AInutilizar) ++FR.AInutilizar;
    if (k.DaVenda) {
      FR.IdNotaDaVenda = id;
      FR.ChaveDaVenda = k.Chave;
    }
    FC.GravarLog(texto + " Registrada no banco de dados" +
                 (k.DaVenda ? " como a NFC-e da venda " + FVenda->NumPedido + "." : "."));
  }

  TControladorNFCe& FC;
  TConfiguracaoIniNFCe& FConf;
  const TMovimento* FVenda;
  TSqlConexao& FConexao;
  TZeltNFe& FNFe;
  fs::path FPasta;
  TSerieNFCe FSerie;
  int FNumeroDoArquivo = 0;
  int FUltimoDoLivro = 0;  // the ledger's last number before the look
  std::vector<TCandidato> FCandidatos;
  std::string FChaveDaVenda;     // the sale's own document among them
  std::string FChaveRespondida;  // the document the last answer named
  std::string FProvaNaoGravada;
  bool FIncompleta = false;
  TRecuperacaoDoDisco FR;
};

}  // namespace

bool DocumentoDaVenda(const TNFe& documento, const TMovimento& venda,
                      const TConfiguracaoNFCe& valores) {
  TNFe esperado;
  TMovimento copia = venda;
  try {
    TDadosIdentificacao d;
    PreencherNFCe(esperado, copia, valores, d);
  } catch (const std::exception&) {
    return false;
  }
  if (esperado.Det.Count() != documento.Det.Count()) return false;
  for (int i = 0; i < esperado.Det.Count(); ++i) {
    const TProd& a = esperado.Det[i].Prod;
    const TProd& b = documento.Det[i].Prod;
    if (Trim(a.cProd) != Trim(b.cProd) || a.qCom != b.qCom || a.vProd != b.vProd ||
        a.vDesc != b.vDesc || a.vOutro != b.vOutro)
      return false;
  }
  return esperado.Total.ICMSTot.vNF == documento.Total.ICMSTot.vNF &&
         Trim(esperado.Dest.CNPJCPF) == Trim(documento.Dest.CNPJCPF);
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
    return TRecuperacao(controlador, configuracao, venda).Executar();
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao procurar na pasta dos XML as NFC-e que o banco de dados não "
                          "tem: " +
                          std::string(e.what()));
    return {};
  }
}

}  // namespace zelt::nfce
