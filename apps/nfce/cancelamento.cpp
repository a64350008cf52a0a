// apps/nfce/cancelamento.cpp
// The cancel run: the cancellation event of an issued NFC-e, its record and its receipt; and the
// settlement of a cancellation sent without a known outcome (cancelamento.hpp).
#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/nfce/cancelamento.hpp"

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/execucoes.hpp"
#include "apps/nfce/reemissao.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/nfe_env_evento.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/sql/sql_conexao.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

namespace {

std::string CodigoDoEvento(TpcnTpEvento tipo) {
  TInfEvento e;
  e.tpEvento = tipo;
  return e.TipoEvento();
}

std::string TextoAmbiente(TpcnTipoAmbiente a) { return a == TpcnTipoAmbiente::taProducao ? "1" : "2"; }

// Settles the online documents the contingency document of chave replaced whose settlement is
// still open (the store's notes "a regularizar" naming it, or the pending record beside its
// file): each is consulted and cancelled by substitution, recorded as denied or cancelled, or
// its number voided. "" when nothing stays open; otherwise what stays open and why.
std::string AcertarAntesDoCancelamento(TControladorNFCe& c, TConfiguracaoIniNFCe& configuracao,
                                       const std::string& chave) {
  TSqlConexao* conexao = c.FDConnection1();
  const fs::path pasta(configuracao.Componentes().NFe.Configuracoes().Arquivos().PathSalvar());
  // One that cannot be read is left to the store's open settlements, read just below.
  const std::string pendente =
      LerChaveOnline(pasta, chave, [&c](const std::string& l) { c.GravarLog(l); });
  if (conexao == nullptr)
    return pendente.empty() ? std::string()
                            : "a NFC-e " + pendente + " enviada antes da contingência não pôde ser "
                              "conferida (o banco de dados NFCe não está aberto)";
  const auto abertos = [&] {
    std::vector<TAcertoAberto> r;
    for (TAcertoAberto& a : fAcertosAbertos(*conexao))
      if (a.CHAVE_CONTINGENCIA == chave) r.push_back(std::move(a));
    return r;
  };
  std::vector<TAcertoAberto> lista = abertos();
  // A record beside the file that the store never got (a run killed between the two): the
  // store holds it open first, so that it stays visible if it cannot be settled now.
  if (!pendente.empty() && std::none_of(lista.begin(), lista.end(), [&](const TAcertoAberto& a) {
        return a.CHAVE_ACESSO == pendente;
      })) {
    TNotaSubstituida n = NotaDoNumeroOnline(pendente, "");
    n.RETORNO = "NFC-e a regularizar: enviada sem resposta conclusiva e substituída pela NFC-e "
                "em contingência " + chave + ".";
    TSqlComando q = conexao->Preparar("SELECT NUMERO FROM nota WHERE CHAVE_ACESSO = :CHAVE_ACESSO");
    q.Bind("CHAVE_ACESSO", chave);
    if (q.Proximo()) n.NUMERO = q.Texto(0);
    registrarAcertoAberto(n, chave, *conexao, c.Relogio().Agora());
    lista = abertos();
  }
  std::string motivo;
  for (const TAcertoAberto& a : lista) {
    pAcertaNotasEmAcerto(c, configuracao, a.ID);
    for (const TAcertoAberto& ainda : fAcertosAbertos(*conexao, a.ID))
      motivo += (motivo.empty() ? "" : "; ") + ainda.RETORNO;
  }
  return motivo;
}

// The document a sale adopted in place of its contingency document chave, refused because its
// number was that document's own (the store's never-valid row of chave names it): authorized
// and not cancelled, with its protocol.
struct TAdotada {
  std::string Chave, Protocolo, ProtocoloXml;
};
std::optional<TAdotada> AdotadaNoLugarDe(TSqlConexao& conexao, const std::string& chave) {
  if (!conexao.ColunaExiste("nota", "CHAVE_CONTINGENCIA") || !conexao.ColunaExiste("nota", "XML_PROTOCOLO"))
    return std::nullopt;
  TSqlComando q = conexao.Preparar(
      "SELECT v.CHAVE_ACESSO, v.PROTOCOLO_EMISSAO, IFNULL(v.XML_PROTOCOLO, '') FROM nota s JOIN "
      "nota v ON v.CHAVE_ACESSO = s.CHAVE_CONTINGENCIA WHERE s.CHAVE_ACESSO = :CHAVE AND "
      "s.CANCELADA = 1 AND IFNULL(s.PROTOCOLO_CANCELAMENTO, '') = '' AND v.CANCELADA = 0 AND "
      "v.OFF_LINE = '0' AND IFNULL(v.PROTOCOLO_EMISSAO, '') <> '' AND "
      "substr(v.CHAVE_ACESSO, 26, 9) = substr(s.CHAVE_ACESSO, 26, 9) ORDER BY v.ID DESC");
  q.Bind("CHAVE", chave);
  if (!q.Proximo()) return std::nullopt;
  return TAdotada{Trim(q.Texto(0)), Trim(q.Texto(1)), q.Texto(2)};
}

void GaranteTabelaCancelamentos(TSqlConexao& conexao) {
  conexao.Executar(std::string("CREATE TABLE IF NOT EXISTS ") + kTabelaCancelamentos +
                   " (CHAVE VARCHAR(44) PRIMARY KEY, JUSTIFICATIVA VARCHAR(255) NOT NULL, "
                   "RETORNO_ANTERIOR VARCHAR(5000), INICIO INTEGER NOT NULL DEFAULT 0)");
}

bool TemTabelaCancelamentos(TSqlConexao& conexao) {
  TSqlComando q = conexao.Preparar(
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :NOME COLLATE NOCASE");
  q.Bind("NOME", kTabelaCancelamentos);
  return q.Proximo();
}

void RetirarMarca(TSqlConexao& conexao, const std::string& chave) {
  TSqlComando q = conexao.Preparar(std::string("DELETE FROM ") + kTabelaCancelamentos +
                                   " WHERE CHAVE = :CHAVE");
  q.Bind("CHAVE", chave).Executar();
}

}  // namespace

void pRegistraCancelamentoIniciado(TSqlConexao& conexao, const std::string& chave,
                                   const std::string& justificativa) {
  GaranteTabelaCancelamentos(conexao);
  TSqlTransacao transacao(conexao);
  // A cancellation sent again keeps the Retorno the note had before the first one.
  TSqlComando m = conexao.Preparar(
      std::string("INSERT INTO ") + kTabelaCancelamentos +
      " (CHAVE, JUSTIFICATIVA, RETORNO_ANTERIOR, INICIO) SELECT :CHAVE, :JUST, (SELECT RETORNO "
      "FROM nota WHERE CHAVE_ACESSO = :CHAVE ORDER BY ID DESC LIMIT 1), strftime('%s', 'now') "
      "WHERE 1 ON CONFLICT(CHAVE) DO UPDATE SET JUSTIFICATIVA = excluded.JUSTIFICATIVA");
  m.Bind("CHAVE", chave).Bind("JUST", justificativa).Executar();
  transacao.Commit();
}

void pMarcaCancelamentoSemResposta(TSqlConexao& conexao, const std::string& chave) {
  TSqlComando n = conexao.Preparar(
      "UPDATE nota SET RETORNO = :RETORNO WHERE CHAVE_ACESSO = :CHAVE AND CANCELADA = 0");
  n.Bind("RETORNO", std::string(kRetornoCancelamentoSemResposta) +
                        ": a NFC-e pode estar cancelada (será conferido na SEFAZ; \"Emitir "
                        "Offline\" confere agora).")
      .Bind("CHAVE", chave)
      .Executar();
}

std::vector<TCancelamentoIniciado> fCancelamentosIniciados(TSqlConexao& conexao) {
  std::vector<TCancelamentoIniciado> r;
  if (!TemTabelaCancelamentos(conexao)) return r;
  TSqlComando q = conexao.Preparar(std::string("SELECT CHAVE, JUSTIFICATIVA FROM ") +
                                   kTabelaCancelamentos + " ORDER BY INICIO, CHAVE");
  while (q.Proximo()) r.push_back({q.Texto(0), q.Texto(1)});
  return r;
}

bool fCancelamentoIniciado(TSqlConexao& conexao, const std::string& chave) {
  if (!TemTabelaCancelamentos(conexao)) return false;
  TSqlComando q = conexao.Preparar(std::string("SELECT 1 FROM ") + kTabelaCancelamentos +
                                   " WHERE CHAVE = :CHAVE");
  q.Bind("CHAVE", chave);
  return q.Proximo();
}

int pCancelamentoConfirmado(TSqlConexao& conexao, const TCancelamentoIniciado& c,
                            const std::string& protocolo, const std::string& protocoloAutorizacao) {
  TSqlTransacao transacao(conexao);
  const int notas =
      registraCancelamentoNFCe(c.Chave, c.Justificativa, protocolo, conexao, protocoloAutorizacao);
  if (TemTabelaCancelamentos(conexao)) RetirarMarca(conexao, c.Chave);
  transacao.Commit();
  return notas;
}

void pCancelamentoNaoRegistrado(TSqlConexao& conexao, const std::string& chave) {
  if (!TemTabelaCancelamentos(conexao)) return;
  TSqlTransacao transacao(conexao);
  TSqlComando n = conexao.Preparar(
      std::string("UPDATE nota SET RETORNO = (SELECT RETORNO_ANTERIOR FROM ") +
      kTabelaCancelamentos + " WHERE CHAVE = :CHAVE) WHERE CHAVE_ACESSO = :CHAVE AND CANCELADA = 0");
  n.Bind("CHAVE", chave).Executar();
  RetirarMarca(conexao, chave);
  transacao.Commit();
}

TConferenciaDoCancelamento pConfereCancelamento(TControladorNFCe& c,
                                                TConfiguracaoIniNFCe& configuracao,
                                                const std::string& chave) {
  TConferenciaDoCancelamento r;
  TSqlConexao* conexao = c.FDConnection1();
  std::optional<TCancelamentoIniciado> iniciado;
  try {
    if (conexao == nullptr) return r;
    for (TCancelamentoIniciado& i : fCancelamentosIniciados(*conexao))
      if (i.Chave == chave) iniciado = std::move(i);
  } catch (const std::exception& e) {
    // A store that cannot say is no answer: the caller holds the sale.
    r.Situacao = TSituacaoDoCancelamento::Desconhecida;
    r.Motivo = e.what();
    return r;
  }
  if (!iniciado) return r;
  const TDesfechoEnvio d = ConsultarChave(configuracao.Componentes().NFe, chave);
  r.Motivo = d.Motivo;
  try {
    if (d.Situacao == TSituacaoNFCe::Cancelada) {
      pCancelamentoConfirmado(*conexao, *iniciado, d.Protocolo, d.ProtocoloAutorizacao);
      r.Situacao = TSituacaoDoCancelamento::Cancelada;
      r.Protocolo = d.Protocolo;
      c.GravarLog("Cancelamento da NFC-e " + chave + " confirmado na SEFAZ" +
                  (d.Protocolo.empty() ? std::string() : ", protocolo " + d.Protocolo) +
                  "; registrado no banco de dados.");
      return r;
    }
    if (d.Situacao == TSituacaoNFCe::Autorizada) {
      pCancelamentoNaoRegistrado(*conexao, chave);
      r.Situacao = TSituacaoDoCancelamento::NaoCancelada;
      c.GravarLog("O cancelamento da NFC-e " + chave + " não consta na SEFAZ: ela continua "
                  "autorizada. Repita o cancelamento se a venda deve ser cancelada.");
      return r;
    }
  } catch (const std::exception& e) {
    r.Motivo = "falha ao registrar no banco de dados: " + std::string(e.what());
  }
  r.Situacao = TSituacaoDoCancelamento::Desconhecida;
  c.GravarLog("Cancelamento da NFC-e " + chave + " ainda sem resposta conclusiva: " +
              NomeDaSituacao(d.Situacao) + " " + r.Motivo);
  return r;
}

int pConfereCancelamentosIniciados(TControladorNFCe& c, TConfiguracaoIniNFCe& configuracao,
                                   const std::function<bool()>& parar) {
  if (c.FDConnection1() == nullptr) return 0;
  std::vector<TCancelamentoIniciado> iniciados;
  try {
    iniciados = fCancelamentosIniciados(*c.FDConnection1());
  } catch (const std::exception& e) {
    c.GravarLog("Falha ao ler os cancelamentos sem resposta: " + std::string(e.what()));
    return 0;
  }
  int restam = 0;
  for (const TCancelamentoIniciado& i : iniciados) {
    // Each consultation may last the settings' TimeOut: a run waiting for the folder waits for
    // the one begun alone.
    if (parar && parar()) {
      ++restam;
      continue;
    }
    restam += pConfereCancelamento(c, configuracao, i.Chave).Situacao ==
              TSituacaoDoCancelamento::Desconhecida;
  }
  return restam;
}

std::string TextoDoCancelamentoSemResposta(const std::string& numnf, const std::string& chave) {
  return "O cancelamento da NFC-e " + numnf + " [" + chave + "] foi enviado à SEFAZ, mas a "
         "resposta não chegou e a SEFAZ não pôde confirmar a situação dela agora. A NFC-e pode "
         "estar cancelada: o cancelamento fica registrado como pendente e será "
         "conferido na SEFAZ na próxima execução, ao abrir o painel de NFC-e e pelo \"Emitir "
         "Offline\" dela. Não emita esta venda de novo até lá.";
}

bool TExecucoesNFCe::fCancelaUltimaNFCe(const std::string& XML, const std::string& Justificativa) {
  TControladorNFCe& c = FControlador;
  TRetornoNFCe& retorno = c.vRetornoNFCe;
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  const TPrazoDaOperacao prazo(nfe.SSL());  // the sales system waits: one deadline for it all

  const std::string nome =
      XML == kArquivoUltimaVenda ? fRetornaXmlUltimaVenda(c.PastaPrograma() / kArquivoUltimaVenda) : XML;
  // The file lies in the save folder itself; the name of an issue that failed is "-nfe.xml".
  fs::path arquivo = fs::path(nfe.Configuracoes().Arquivos().PathSalvar()) / nome;
  std::error_code ec;
  if (!NomeDeTabelaSimples(nome) || !fs::is_regular_file(arquivo, ec)) {
    retorno.Resultado = false;
    retorno.Mesagem = "Arquivo XML não encontrado para o cancelamento!";
    return false;
  }

  TNotasFiscais& notas = nfe.NotasFiscais();
  notas.Clear();
  if (!notas.LoadFromFile(arquivo.string(), false) || notas.Count() == 0)
    throw EZeltException("Não foi possível carregar o XML " + arquivo.string());
  // No event goes out under a certificate that cannot sign for the shop.
  if (!TEmissaoNFCe(c, FConfiguracao).fConfereCertificado()) return false;
  // A contingency document refused because its number is the sale's own online NFC-e, which the
  // sale then adopted: it never had value, and the adopted one is the sale's live document, the
  // one cancelled (made from what the till holds when its XML is lost).
  if (notas[0].NFe().Ide.tpEmis == TpcnTipoEmissao::teOffLine && notas[0].NFe().procNFe.nProt.empty() &&
      c.FDConnection1() != nullptr) {
    const std::string semValor = SubTexto(notas[0].NFe().infNFe.ID, 3, 44);
    if (const std::optional<TAdotada> adotada = AdotadaNoLugarDe(*c.FDConnection1(), semValor)) {
      const fs::path dela =
          ArquivoDaNFCe(nfe.Configuracoes().Arquivos().PathSalvar(), adotada->Chave);
      notas.Clear();
      const bool carregada =
          fs::is_regular_file(dela, ec)
              ? notas.LoadFromFile(dela.string(), false) && notas.Count() == 1 &&
                    notas[0].NumID() == adotada->Chave
              : TEmissaoNFCe(c, FConfiguracao)
                    .MontarAdotadaSemXml(semValor, adotada->Chave, adotada->Protocolo,
                                         adotada->ProtocoloXml);
      if (!carregada) {
        retorno.Resultado = false;
        retorno.ChaveXml = adotada->Chave;
        retorno.Mesagem = "A NFC-e em contingência " + semValor + " da última venda nunca teve "
                          "valor: a venda ficou com a NFC-e " + adotada->Chave + ", que não pôde "
                          "ser carregada para o cancelamento. Nada foi cancelado.";
        c.GravarLog(retorno.Mesagem);
        return false;
      }
      arquivo = dela;
      c.GravarLog("A NFC-e em contingência " + semValor + " da última venda nunca teve valor: a "
                  "venda ficou com a NFC-e " + adotada->Chave + ", que é a cancelada.");
    }
  }
  // A contingency document not yet authorized cannot be cancelled: it is transmitted first
  // (as the panel's "Emitir Offline" does), and cancelled once the authority holds it.
  if (notas[0].NFe().Ide.tpEmis == TpcnTipoEmissao::teOffLine && notas[0].NFe().procNFe.nProt.empty()) {
    const std::string pendente = SubTexto(notas[0].NFe().infNFe.ID, 3, 44);
    std::string motivo;
    std::int64_t id = 0;
    try {
      if (c.FDConnection1() == nullptr) throw EZeltException("o banco de dados NFCe não está aberto");
      TSqlComando q = c.FDConnection1()->Preparar(
          "SELECT ID, NUMNF FROM nota WHERE CHAVE_ACESSO = :CHAVE_ACESSO AND OFF_LINE = '1' "
          "ORDER BY ID DESC");
      q.Bind("CHAVE_ACESSO", pendente);
      if (!q.Proximo()) throw EZeltException("a venda dela não está pendente no banco de dados");
      id = q.Inteiro(0);
      const std::string numnf = q.Texto(1);
      c.GravarLog("NFC-e " + pendente + " em contingência: transmitida antes do cancelamento.");
      pEmiteNFCeOffline(c, FConfiguracao, id, numnf);
      // Refused for its number, the sale went on in a new document: that one is what the
      // sales system's last sale is now, and what is cancelled.
      TSqlComando agora = c.FDConnection1()->Preparar("SELECT CHAVE_ACESSO FROM nota WHERE ID = :ID");
      agora.Bind("ID", id);
      if (agora.Proximo()) {
        const std::string nova = Trim(agora.Texto(0));
        if (nova != pendente && EhChaveDeAcesso(nova)) {
          arquivo = ArquivoDaNFCe(nfe.Configuracoes().Arquivos().PathSalvar(), nova);
          c.GravarLog("Venda da NFC-e " + pendente + " emitida de novo na NFC-e " + nova +
                      ", que é a cancelada.");
        }
      }
    } catch (const std::exception& e) {
      motivo = e.what();
    }
    notas.Clear();
    if (motivo.empty() &&
        (!notas.LoadFromFile(arquivo.string(), false) || notas.Count() == 0 ||
         notas[0].NFe().procNFe.nProt.empty()))
      motivo = "a NFC-e não consta autorizada depois da transmissão";
    if (!motivo.empty()) {
      retorno.Resultado = false;
      retorno.ChaveXml = pendente;
      // The authority was there and refused it: what to mend, not to wait for the authority.
      std::optional<TRecusaNaTransmissao> recusa;
      try {
        if (id != 0 && c.FDConnection1() != nullptr) recusa = fRecusaNaTransmissao(id, *c.FDConnection1());
      } catch (const std::exception&) {
      }
      retorno.Mesagem =
          recusa ? "A NFC-e " + pendente + " da última venda foi emitida em contingência e não foi "
                   "autorizada. " + recusa->Texto +
                   (motivo.find(recusa->Texto) == std::string::npos ? " (" + motivo + ")" : "") +
                   " Ela só pode ser cancelada depois de autorizada. Nada foi cancelado."
                 : "A NFC-e " + pendente + " da última venda foi emitida em contingência e "
                   "ainda não foi autorizada pela SEFAZ (" + motivo + "). Ela só pode ser "
                   "cancelada depois de autorizada: transmita-a pelo painel de NFC-e (\"Emitir "
                   "Offline\") quando a SEFAZ estiver disponível e cancele-a então pelo "
                   "painel. Nada foi cancelado.";
      c.GravarLog(retorno.Mesagem);
      return false;
    }
  }
  // The sale's other document first: cancelling the contingency document while the online
  // one it replaced may stay authorized would leave the cancelled sale with an NFC-e, and a
  // later substitution would name a cancelled document.
  if (notas[0].NFe().Ide.tpEmis == TpcnTipoEmissao::teOffLine) {
    const std::string contingencia = SubTexto(notas[0].NFe().infNFe.ID, 3, 44);
    std::string aberto;
    try {
      aberto = AcertarAntesDoCancelamento(c, FConfiguracao, contingencia);
    } catch (const std::exception& e) {
      aberto = e.what();
    }
    if (!aberto.empty()) {
      retorno.Resultado = false;
      retorno.ChaveXml = contingencia;
      retorno.Mesagem = "A venda da NFC-e " + contingencia + " ainda tem uma NFC-e enviada antes da "
                        "contingência a regularizar na SEFAZ: " + aberto + ". Nada foi cancelado; "
                        "repita o cancelamento quando a SEFAZ responder.";
      c.GravarLog(retorno.Mesagem);
      return false;
    }
    notas.Clear();
    if (!notas.LoadFromFile(arquivo.string(), false) || notas.Count() == 0)
      throw EZeltException("Não foi possível carregar o XML " + arquivo.string());
  }
  const TNFe& documento = notas[0].NFe();
  const std::int64_t lote = documento.Ide.cNF;
  FConfiguracao.pPreparaDANFCe();

  TEventoNFe& eventos = nfe.EventoNFe();
  eventos.Evento.Clear();
  eventos.idLote = lote;
  TInfEvento& evento = eventos.Evento.New().InfEvento;
  evento.dhEvento = AgoraNoFusoConfigurado(nfe, c.Relogio());
  evento.tpEvento = TpcnTpEvento::teCancelamento;
  evento.detEvento.xJust = Justificativa;

  const std::string chave = SubTexto(documento.infNFe.ID, 3, 44);
  const std::string numero = std::to_string(documento.Ide.nNF);
  // Kept as begun before the event leaves: an answer lost then leaves the store saying that the
  // NFC-e may be cancelled, never valid for good. A store that cannot keep it sends nothing.
  try {
    if (c.FDConnection1() == nullptr) throw EZeltException("o banco de dados NFCe não está aberto");
    pRegistraCancelamentoIniciado(*c.FDConnection1(), chave, Justificativa);
  } catch (const std::exception& e) {
    retorno.Resultado = false;
    retorno.ChaveXml = chave;
    retorno.Mesagem = "O cancelamento da NFC-e " + numero + " [" + chave + "] não foi enviado: "
                      "falha ao registrá-lo no banco de dados (" + e.what() + "). Nada foi cancelado.";
    c.GravarLog(retorno.Mesagem);
    return false;
  }
  c.MarcarFase("cancelamento registrado, antes do envio");
  std::string protocolo;
  std::string protocoloAutorizacao(documento.procNFe.nProt);
  try {
    // The sending completes the event from the loaded document (key, issuer, protocol,
    // sequence); a refused event (573, 218 ...) is a failure and raises with its reason.
    if (!nfe.EnviarEvento(lote)) throw EZeltNFeException(nfe.WebServices().EnvEvento().Msg);
    protocolo = eventos.Evento[0].RetInfEvento.nProt;
  } catch (const std::exception& e) {
    // An answer that never came, or a refusal as a duplicate (573) or as cancelled already
    // (218), may hide a cancellation the authority registered: its consultation says.
    const TDesfechoEnvio d = ConsultarChave(nfe, chave);
    c.GravarLog("Cancelamento da NFC-e " + chave + " sem resposta conclusiva (" + e.what() +
                "); consulta: " + NomeDaSituacao(d.Situacao) + " " + d.Motivo);
    if (d.Situacao != TSituacaoNFCe::Cancelada) {
      retorno.Resultado = false;
      retorno.ChaveXml = chave;
      if (d.Situacao == TSituacaoNFCe::Autorizada) {
        // The authority holds it authorized: the event never took, and nothing stays begun.
        // Nothing is recorded; the reason goes back to the sales system.
        try {
          pCancelamentoNaoRegistrado(*c.FDConnection1(), chave);
        } catch (const std::exception& falha) {
          c.GravarLog("Falha ao retirar o cancelamento pendente da NFC-e " + chave + ": " +
                      falha.what());
        }
        retorno.Mesagem = e.what();
        throw;
      }
      // Neither answer came: the NFC-e may be cancelled, and the store keeps it so.
      retorno.Mesagem = TextoDoCancelamentoSemResposta(numero, chave);
      try {
        pMarcaCancelamentoSemResposta(*c.FDConnection1(), chave);
      } catch (const std::exception& falha) {
        c.GravarLog("Falha ao gravar no banco de dados o cancelamento sem resposta da NFC-e " +
                    chave + ": " + falha.what());
      }
      c.GravarLog(retorno.Mesagem);
      return false;
    }
    protocolo = d.Protocolo;
    if (!d.ProtocoloAutorizacao.empty()) protocoloAutorizacao = d.ProtocoloAutorizacao;
  }

  const TRetInfEvento& resposta = eventos.Evento[0].RetInfEvento;

  // From here on the cancellation is the authority's: a failure is reported, and the run
  // still reports the cancellation.
  const auto depois = [&](const std::string& etapa, const auto& passo) {
    try {
      passo();
    } catch (const std::exception& e) {
      const std::string mensagem =
          "A NFC-e " + chave + " foi cancelada, mas houve falha em " + etapa + ": " + e.what();
      c.GravarLog(mensagem);
      c.Dialogos().Erro("cancel.after-cancellation", mensagem);
    }
  };
  depois("gravação no banco de dados", [&] {
    if (c.FDConnection1() == nullptr) throw EZeltException("O banco de dados NFCe não está aberto.");
    if (pCancelamentoConfirmado(*c.FDConnection1(), {chave, Justificativa}, protocolo,
                                protocoloAutorizacao) == 0)
      c.GravarLog("A NFC-e " + chave + " não consta do banco de dados.");
  });

  const TNFeEnvEvento& servico = nfe.WebServices().EnvEvento();
  depois("exibição da resposta", [&] {
    c.Janela().AcrescentarResposta(servico.xMotivo());
    c.LoadXML(servico.RetornoWS, documento.Emit.xNome);
    const std::vector<std::string> linhas = {
        "",
        "Retorno do Evento",
        "",
        "Id.........: " + resposta.Id,
        "tpAmb......: " + TextoAmbiente(resposta.tpAmb),
        "verAplic...: " + resposta.verAplic,
        "cOrgao.....: " + std::to_string(resposta.cOrgao),
        "cStat......: " + std::to_string(resposta.cStat),
        "xMotivo....: " + resposta.xMotivo,
        "chNFe......: " + resposta.chNFe,
        "tpEvento...: " + CodigoDoEvento(resposta.tpEvento),
        "xEvento....: " + resposta.xEvento,
        "nSeqEvento.: " + std::to_string(resposta.nSeqEvento),
        "CNPJDest...: " + resposta.CNPJDest,
        "emailDest..: " + resposta.emailDest,
        "dhRegEvento: " + resposta.dhRegEvento.Format("dd/mm/yyyy hh:nn:ss"),
        "Protocolo..: " + protocolo};
    for (const std::string& l : linhas) c.Janela().AcrescentarDados(l);
  });
  depois("impressão do cancelamento", [&] {
    if (nfe.DANFE() == nullptr) return;
    notas.ImprimirCancelado();
  });

  retorno.Resultado = true;
  retorno.Mesagem = "Cancelamento efetuado com sucesso!";
  retorno.ChaveXml = chave;
  c.GravarLog(retorno.Mesagem + "[" + chave + "]");
  return true;
}

}  // namespace zelt::nfce
