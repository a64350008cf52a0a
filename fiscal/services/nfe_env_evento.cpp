// fiscal/services/nfe_env_evento.cpp
// The event reception call: the address by the first event's kind, the message built from a
// copy of the lote with each evento signed alone and checked against its schemas, and the
// answer mapped back onto the lote's events with their processed texts.
#include "fiscal/services/nfe_env_evento.hpp"

#include <map>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/ret_env_evento.hpp"
#include "fiscal/services/zelt_integrador.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

using E = TpcnTpEvento;
using S = TSchemaNFe;

constexpr std::string_view kNamespaceAssinatura = "http://www.w3.org/2000/09/xmldsig#";

// The kinds the state of the key receives; every other kind goes to the national environment.
bool EventoDaUF(E t) {
  switch (t) {
    case E::teCCe: case E::teCancelamento: case E::tePedProrrog1: case E::tePedProrrog2:
    case E::teCanPedProrrog1: case E::teCanPedProrrog2: case E::teCancSubst:
      return true;
    default:
      return false;
  }
}

// Statuses of an event the authority took: registered and linked to the document (135),
// registered without link (136), cancellation registered out of time (155).
bool EventoAceito(int cStat) { return cStat == 135 || cStat == 136 || cStat == 155; }

// The official package of an event's kind, where the schema set has one: its envelope schema
// is stricter than the general one (a correction letter's or a cancellation's sequence stops
// at 20, each kind's own description texts), and an authority that follows it refuses what it
// refuses. Empty for the kinds the general schema alone judges; the NFC-e EPEC has a layout of
// its own, which the NF-e package does not describe.
const char* PacoteDoTipo(const TInfEvento& e) {
  switch (e.tpEvento) {
    case E::teCCe: return "envCCe";
    case E::teCancelamento: return "envEventoCancNFe";
    case E::teManifDestConfirmacao: case E::teManifDestCiencia:
    case E::teManifDestDesconhecimento: case E::teManifDestOperNaoRealizada:
      return "envConfRecebto";
    case E::teEPECNFe:
      return e.chNFe.size() == 44 && e.chNFe.compare(20, 2, "65") == 0 ? "" : "envEPEC";
    case E::teCancSubst: return "envEventoCancSubst";
    case E::teComprEntregaNFe: return "envEventoEntregaNFe";
    case E::teCancComprEntregaNFe: return "envEventoCancEntregaNFe";
    case E::teAtorInteressadoNFe: return "envEventoAtorInteressado";
    case E::teInsucessoEntregaNFe: return "envEventoInsucessoNFe";
    case E::teCancInsucessoEntregaNFe: return "envEventoCancInsucessoNFe";
    case E::teConcFinanceira: return "envEventoEConf";
    case E::teCancConcFinanceira: return "envEventoCancEConf";
    default: return "";
  }
}

// Copies into para the detail fields that de's kind sends, and gives the kind's detail schema;
// schErro (nothing copied) for a kind that has none.
S CopiarDetalhe(const TInfEvento& de, TDetEvento& para) {
  const TDetEvento& o = de.detEvento;
  const auto autor = [&] {
    para.cOrgaoAutor = o.cOrgaoAutor;
    para.tpAutor = o.tpAutor;
    para.verAplic = o.verAplic;
  };
  switch (de.tpEvento) {
    case E::teCCe:
      para.xCorrecao = o.xCorrecao;
      para.SetxCondUso(o.xCondUso());  // an empty text becomes the default conditions of use
      return S::schEnvCCe;
    case E::teCancelamento:
      para.nProt = o.nProt;
      para.xJust = o.xJust;
      return S::schcancNFe;
    case E::teManifDestConfirmacao: return S::schManifDestConfirmacao;
    case E::teManifDestCiencia: return S::schManifDestCiencia;
    case E::teManifDestDesconhecimento: return S::schManifDestDesconhecimento;
    case E::teManifDestOperNaoRealizada:
      para.xJust = o.xJust;
      return S::schManifDestOperNaoRealizada;
    case E::teEPECNFe:
      autor();
      para.dhEmi = o.dhEmi;
      para.tpNF = o.tpNF;
      para.IE = o.IE;
      para.dest = o.dest;
      para.vNF = o.vNF;
      para.vICMS = o.vICMS;
      para.vST = o.vST;
      return S::schEnvEPEC;
    case E::tePedProrrog1:
    case E::tePedProrrog2:
      para.nProt = o.nProt;
      para.itemPedido = o.itemPedido;
      return de.tpEvento == E::tePedProrrog1 ? S::schPedProrrog1 : S::schPedProrrog2;
    case E::teCanPedProrrog1:
    case E::teCanPedProrrog2:
      para.idPedidoCancelado = o.idPedidoCancelado;
      para.nProt = o.nProt;
      return de.tpEvento == E::teCanPedProrrog1 ? S::schCanPedProrrog1 : S::schCanPedProrrog2;
    case E::teCancSubst:
      autor();
      para.nProt = o.nProt;
      para.xJust = o.xJust;
      para.chNFeRef = o.chNFeRef;
      return S::schCancSubst;
    case E::teComprEntregaNFe:
      autor();
      para.dhEntrega = o.dhEntrega;
      para.nDoc = o.nDoc;
      para.xNome = o.xNome;
      para.latGPS = o.latGPS;
      para.longGPS = o.longGPS;
      para.hashComprovante = o.hashComprovante;
      para.dhHashComprovante = o.dhHashComprovante;
      return S::schCompEntrega;
    case E::teCancComprEntregaNFe:
      autor();
      para.nProtEvento = o.nProtEvento;
      return S::schCancCompEntrega;
    case E::teAtorInteressadoNFe:
      autor();
      para.autXML = o.autXML;
      para.tpAutorizacao = o.tpAutorizacao;
      para.SetxCondUso(o.xCondUso());
      return S::schAtorInteressadoNFe;
    case E::teInsucessoEntregaNFe:
      para.cOrgaoAutor = o.cOrgaoAutor;
      para.verAplic = o.verAplic;
      para.dhTentativaEntrega = o.dhTentativaEntrega;
      para.nTentativa = o.nTentativa;
      para.tpMotivo = o.tpMotivo;
      para.xJustMotivo = o.xJustMotivo;
      para.latGPS = o.latGPS;
      para.longGPS = o.longGPS;
      para.hashTentativaEntrega = o.hashTentativaEntrega;
      para.dhHashTentativaEntrega = o.dhHashTentativaEntrega;
      para.UF = o.UF;
      return S::schInsucessoEntregaNFe;
    case E::teCancInsucessoEntregaNFe:
      para.cOrgaoAutor = o.cOrgaoAutor;
      para.verAplic = o.verAplic;
      para.nProtEvento = o.nProtEvento;
      return S::schCancInsucessoEntregaNFe;
    case E::teConcFinanceira:
      para.verAplic = o.verAplic;
      para.detPag = o.detPag;
      return S::schConcFinanceira;
    case E::teCancConcFinanceira:
      para.verAplic = o.verAplic;
      para.nProtEvento = o.nProtEvento;
      return S::schCancConcFinanceira;
    default:
      return S::schErro;
  }
}

std::string_view Trecho(std::string_view texto, std::size_t de, std::size_t ate) {
  return texto.substr(de, ate - de);
}

// The element with its tags, or nothing.
std::string_view ElementoInteiro(std::string_view texto, std::string_view nome) {
  const TTrechoXml t = LocalizarElemento(texto, nome);
  return t.Found() ? Trecho(texto, t.Inicio, t.Fim) : std::string_view();
}

// The evento texts of a message, from each "<evento " to its "</evento>" inclusive.
std::vector<std::string> CortarEventos(std::string_view r) {
  std::vector<std::string> eventos;
  constexpr std::string_view kFim = "</evento>";
  std::size_t p = 0;
  for (std::size_t fim; (fim = r.find(kFim, p)) != std::string_view::npos; p = fim + kFim.size())
    eventos.emplace_back(Trecho(r, p, fim + kFim.size()));
  return eventos;
}

}  // namespace

TNFeEnvEvento::TNFeEnvEvento(TZeltNFe& owner, TEventoNFe& evento)
    : TNFeWebService(owner), FEvento(evento) {
  Clear();
}

TNFeEnvEvento::~TNFeEnvEvento() = default;

void TNFeEnvEvento::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stNFeEvento;
  FPLayout = TLayOut::LayNFeEvento;
  ArqEnv = "ped-eve";
  ArqResp = "eve";
  FcStat = 0;
  FxMotivo.clear();
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FEventoRetorno = std::make_unique<TRetEventoNFe>();
  FEventosAssinados.clear();
}

std::string TNFeEnvEvento::PrefixoArquivos() { return FormatarInteiro(idLote); }

void TNFeEnvEvento::DefinirURL() {
  // The component never sends an empty lote; a direct call with one stops here.
  if (FEvento.Evento.Empty()) throw EZeltNFeException("Nenhum Evento adicionado ao Lote");
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  FPLayout = TLayOut::LayNFeEvento;
  double versao = NumeroVersaoDF(geral.VersaoDF());

  const TInfEvento& primeiro = FEvento.Evento[0].InfEvento;
  FTpAmb = primeiro.tpAmb;
  const std::string modelo = PrefixoModeloDF(ModeloDaChave(primeiro.chNFe));

  const std::string ufDaChave =
      UFDoCodigoIBGE(static_cast<int>(LerInteiroDef(SubTexto(primeiro.chNFe, 0, 2), 0)));
  std::string uf;
  switch (geral.FormaEmissao()) {
    case TpcnTipoEmissao::teSVCAN: uf = "SVC-AN"; break;
    case TpcnTipoEmissao::teSVCRS: uf = "SVC-RS"; break;
    default: uf = ufDaChave; break;
  }

  const E tipo = primeiro.tpEvento;
  if (tipo == E::teEPECNFe && FPConfiguracoesNFe.WebServices().UFCodigo() == 35 &&
      geral.ModeloDF() == TpcnModeloDF::moNFCe) {
    FPLayout = TLayOut::LayNFCeEPEC;  // São Paulo takes the NFC-e EPEC on a service of its own
  } else {
    if (!EventoDaUF(tipo)) {
      FPLayout = TLayOut::LayNFeEventoAN;
      uf = "AN";
    }
    if (tipo == E::teInsucessoEntregaNFe || tipo == E::teCancInsucessoEntregaNFe) {
      FPLayout = TLayOut::LayNFeEvento;
      uf = "SVRS";
    }
    if (tipo == E::teConcFinanceira || tipo == E::teCancConcFinanceira) {
      FPLayout = TLayOut::LayNFeEvento;
      uf = geral.ModeloDF() == TpcnModeloDF::moNFe ? "SVRS" : ufDaChave;
    }
  }

  URL.clear();
  NFe().LerServicoDeParams(modelo, uf, FTpAmb, NomeServicoDoLayOut(FPLayout), versao, URL, Servico,
                           SoapAction);
  VersaoServico = FormatarDecimal(versao, 2);
}

void TNFeEnvEvento::DefinirServicoEAction() {
  if (FPConfiguracoesNFe.Geral().VersaoDF() < TpcnVersaoDF::ve400) {
    Servico = NamespaceServico() + "RecepcaoEvento";
    SoapAction = Servico;
    return;
  }
  // An action or namespace the address table gave stays.
  if (Servico.empty()) Servico = NamespaceServico() + "NFeRecepcaoEvento4";
  if (SoapAction.empty()) SoapAction = Servico + "/nfeRecepcaoEvento";
}

void TNFeEnvEvento::DefinirDadosMsg() {
  // The message is written from a copy, so that only what the event's kind sends goes out and
  // the component's lote keeps its fields.
  TEventoNFe w;
  w.idLote = idLote;
  S schema = S::schErro;  // the last kind with a detail schema
  for (const TInfEventoCollectionItem& item : FEvento.Evento) {
    const TInfEvento& e = item.InfEvento;
    TInfEvento& n = w.Evento.New().InfEvento;
    n.tpAmb = FTpAmb;
    n.CNPJ = e.CNPJ;
    n.chNFe = e.chNFe;
    n.dhEvento = e.dhEvento;
    n.tpEvento = e.tpEvento;
    n.nSeqEvento = e.nSeqEvento;
    n.versaoEvento = e.versaoEvento;
    n.SetcOrgao(e.cOrgao());
    if (const S s = CopiarDetalhe(e, n.detEvento); s != S::schErro) schema = s;
  }
  w.Versao = VersaoServico;
  CopiarOpcoesWriter(w.Opcoes());
  w.GerarXml();

  // Head of the message up to its first evento, and the eventos that follow.
  const std::string& xml = w.XmlEnvio;
  const std::size_t primeiro = xml.find("<evento ");
  const std::string cabeca = xml.substr(0, primeiro);
  std::string_view corpo;
  if (const TTrechoXml env = LocalizarElemento(xml, "envEvento", 0, false); env.Found()) {
    corpo = Trecho(xml, env.InicioConteudo, env.FimConteudo);
    const std::size_t p = corpo.find("<evento ");
    corpo = p == std::string_view::npos ? std::string_view() : corpo.substr(p);
  }
  const std::vector<std::string> eventos = CortarEventos(corpo);

  // Each evento signed alone: the authority checks each one by itself.
  std::string assinados;
  for (const std::string& evento : eventos) {
    DadosMsg.clear();
    AssinarMensagem(evento, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
    FEventosAssinados.push_back(DadosMsg);
    assinados += DadosMsg;
  }
  // The message of some signed eventos: the head between a declaration they carry and them.
  const auto mensagem = [&cabeca](const std::string& assinadosDaMensagem) {
    if (const std::size_t d = assinadosDaMensagem.find("?>"); d != std::string::npos)
      return assinadosDaMensagem.substr(0, d + 2) + cabeca + assinadosDaMensagem.substr(d + 2) +
             "</envEvento>";
    return cabeca + assinadosDaMensagem + "</envEvento>";
  };
  DadosMsg = mensagem(assinados);

  // Nothing leaves that the schemas refuse: first the whole message against its layout's
  // schema, then each detail against the schema of its kind, then the eventos of each kind
  // against the kind's own package.
  TDFeSSL& ssl = NFe().SSL();
  const double versao = NFe().TextoParaVersao(VersaoServico);
  Msg.clear();
  const bool valida = ssl.Validar(DadosMsg, NFe().GerarNomeArqSchema(FPLayout, versao), Msg);
  if (!valida || schema == S::schErro) {
    if (Msg.empty()) Msg = "Schema do Evento não foi definido";
    throw EZeltNFeException("Falha na validação da Mensagem do Evento: " + Msg);
  }
  const std::string arqDetalhe = NFe().GerarNomeArqSchemaEvento(schema, versao);
  for (const std::string& evento : eventos) {
    const TTrechoXml d = LocalizarElemento(evento, "detEvento");
    const std::string_view conteudo =
        d.Found() ? Trecho(evento, d.InicioConteudo, d.FimConteudo) : std::string_view();
    const std::string detalhe = "<detEvento versao=\"" + VersaoServico + "\" xmlns=\"" +
                                kNameSpaceNFe + "\">" + std::string(conteudo) + "</detEvento>";
    Msg.clear();
    if (!ssl.Validar(detalhe, arqDetalhe, Msg))
      throw EZeltNFeException("Falha na validação dos dados do Evento: " + Msg);
  }
  // A lote may mix kinds: each package judges a message of the eventos of its own kinds.
  std::map<std::string, std::string> porPacote;  // package -> the signed eventos of its kinds
  for (int i = 0; i < FEvento.Evento.Count() && i < static_cast<int>(FEventosAssinados.size()); ++i)
    if (const std::string pacote = PacoteDoTipo(FEvento.Evento[i].InfEvento); !pacote.empty())
      porPacote[pacote] += FEventosAssinados[static_cast<std::size_t>(i)];
  for (const auto& [pacote, assinadosDoPacote] : porPacote) {
    double versaoPacote = versao;
    const std::string arquivo = NFe().CaminhoSchema(pacote, versaoPacote);
    if (arquivo.empty()) continue;  // a schema folder without that package
    Msg.clear();
    if (!ssl.Validar(mensagem(assinadosDoPacote), arquivo, Msg))
      throw EZeltNFeException("Falha na validação da Mensagem do Evento: " + Msg);
  }

  // The component's events learn the Ids the writer built for them.
  for (int i = 0; i < FEvento.Evento.Count() && i < w.Evento.Count(); ++i)
    FEvento.Evento[i].InfEvento.id = w.Evento[i].InfEvento.id;
}

void TNFeEnvEvento::PreencherIntegrador() {
  TNFeWebService::PreencherIntegrador();
  if (!TemIntegrador()) return;
  TZeltIntegrador& integrador = *NFe().Integrador();
  // A cancellation through the transmitter names the document it cancels.
  TNotasFiscais& notas = NFe().NotasFiscais();
  if (!FEvento.Evento.Empty() && FEvento.Evento[0].InfEvento.tpEvento == E::teCancelamento &&
      notas.Count() > 0) {
    const TNFe& nfe = notas[0].NFe();
    integrador.SetParametro("versaoDados", FormatarDecimal(nfe.infNFe.Versao, 2));
    integrador.SetParametro("NumeroNFCe", SomenteNumeros(nfe.infNFe.ID));
    integrador.SetParametro("DataHoraNFCeGerado", nfe.Ide.dEmi.Format("yyyymmddhhnnss"));
    integrador.SetParametro("ValorNFCe", nfe.Total.ICMSTot.vNF.Format(2));
  }
  integrador.SetMetodo("RecepcaoEvento", FPConfiguracoesNFe.WebServices().AmbienteCodigo() == 2);
}

std::string TNFeEnvEvento::ProcEvento(std::size_t i, const std::string& infEventoResposta,
                                      const std::string& versao) const {
  const std::string_view assinado =
      i < FEventosAssinados.size() ? std::string_view(FEventosAssinados[i]) : std::string_view();
  const TTrechoXml assinatura = LocalizarElemento(assinado, "Signature");
  std::string p = "<procEventoNFe versao=\"" + versao + "\" xmlns=\"" + kNameSpaceNFe + "\">";
  p += "<evento versao=\"" + versao + "\">";
  p += ElementoInteiro(assinado, "infEvento");
  p += "<Signature xmlns=\"" + std::string(kNamespaceAssinatura) + "\">";
  if (assinatura.Found())
    p += Trecho(assinado, assinatura.InicioConteudo, assinatura.FimConteudo);
  p += "</Signature></evento>";
  p += "<retEvento versao=\"" + versao + "\">" + infEventoResposta + "</retEvento>";
  p += "</procEventoNFe>";
  return p;
}

bool TNFeEnvEvento::TratarResposta() {
  FEvento.idLote = idLote;
  RetWS = SepararDados(RetornoWS,
                       {"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"});
  ExigirResposta();

  TRetEventoNFe& ret = *FEventoRetorno;
  ret.XmlRetorno = RetWS;
  ret.LerXml();
  FcStat = ret.cStat;
  FxMotivo = ret.xMotivo;
  FTpAmb = ret.tpAmb;
  Msg = ret.xMotivo;
  if (FcStat != 128) return false;

  // Each answer item's infEvento as the authority wrote it, in the reader's order.
  std::vector<std::string> respostas;
  const std::string_view ws = RetWS;
  for (TTrechoXml r = LocalizarElemento(ws, "retEvento"); r.Found();
       r = LocalizarElemento(ws, "retEvento", r.Fim)) {
    respostas.emplace_back(ElementoInteiro(Trecho(ws, r.InicioConteudo, r.FimConteudo), "infEvento"));
  }

  const std::string versao = NFe().LerVersaoDeParams(TLayOut::LayNFeEvento);
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  const TpcnTpEvento tipoDoLote = FEvento.Evento.Empty() ? E::teNaoMapeado
                                                         : FEvento.Evento[0].InfEvento.tpEvento;
  std::string recusas;
  for (int i = 0; i < FEvento.Evento.Count(); ++i) {
    TInfEventoCollectionItem& item = FEvento.Evento[i];
    int j = 0;
    while (j < ret.retEvento.Count() && ret.retEvento[j].RetInfEvento.chNFe != item.InfEvento.chNFe)
      ++j;
    if (j == ret.retEvento.Count()) continue;  // not answered: keeps what it had

    TRetInfEvento& a = ret.retEvento[j].RetInfEvento;
    TRetInfEvento& r = item.RetInfEvento;
    r.tpAmb = a.tpAmb;
    r.nProt = a.nProt;
    r.dhRegEvento = a.dhRegEvento;
    r.cStat = a.cStat;
    r.xMotivo = a.xMotivo;
    if (!EventoAceito(a.cStat)) {
      // Refused: no processed text, no file, and the call fails with the refusal.
      r.XML.clear();
      r.NomeArquivo.clear();
      if (!recusas.empty()) recusas += "\r\n";
      recusas += a.xMotivo;
      continue;
    }

    std::string proc = ProcEvento(static_cast<std::size_t>(i),
                                  static_cast<std::size_t>(j) < respostas.size() ? respostas[j] : std::string(),
                                  versao);
    if (arquivos.SalvarEvento()) {
      const std::string pasta = IncluirSeparador(
          arquivos.GetPathEvento(tipoDoLote, item.InfEvento.CNPJ, item.InfEvento.detEvento.IE, TDateTime()));
      const std::string nome = SomenteNumeros(item.InfEvento.id) + "-procEventoNFe.xml";
      NFe().Gravar(nome, proc, pasta, true);
      a.NomeArquivo = r.NomeArquivo = pasta + nome;
    }
    if (!DeclaraUTF8(proc)) proc = std::string(kDeclaracaoUTF8) + proc;
    a.XML = r.XML = proc;
  }
  if (!recusas.empty()) {
    Msg = recusas;
    return false;
  }
  return true;
}

std::string TNFeEnvEvento::TextoResumo() {
  const TRetEventoNFe& r = *FEventoRetorno;
  std::string t = "Versão Layout: " + r.versao + " \r\n";
  t += "Ambiente: " + CodigoTipoAmbiente(r.tpAmb) + " \r\n";
  t += "Versão Aplicativo: " + r.verAplic + " \r\n";
  t += "Status Código: " + FormatarInteiro(r.cStat) + " \r\n";
  t += "Status Descrição: " + r.xMotivo + " \r\n";
  if (r.retEvento.Count() > 0) {
    const TDateTime dh = r.retEvento[0].RetInfEvento.dhRegEvento;
    t += "Recebimento: " + (dh.IsUnset() ? std::string() : dh.Format("dd/mm/yyyy hh:nn:ss")) + " \r\n";
  }
  return t;
}

}  // namespace zelt
