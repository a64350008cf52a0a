// tests/fiscal/services/eventos_teste.cpp
#include "eventos_teste.hpp"

#include <filesystem>
#include <mutex>

#include "fiscal/security/dfe_ssl.hpp"
#include "platform/xml/xml_document.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/pki_de_teste.hpp"

namespace zelt::teste {

namespace {

using E = TpcnTpEvento;

// A fixed moment keeps the text written for a sample the same on each run, so it can be compared
// with a golden file. No zone is given here; it has to come from the process-wide one.
const TDateTime kDhEvento = TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 0);
constexpr const char* kProtocolo = "135240000000001";
// Differs from kProtocolo in its last digits, so a writer that mixed up nProt and nProtEvento
// would give a visibly different text.
constexpr const char* kProtocoloEvento = "135240000000077";

// The fields every event of the samples shares; returns the detail to fill.
TDetEvento& Evento(TEventoNFe& lote, E tipo, const char* chave, const char* cnpj, int orgao = 0) {
  // Adds an item on each call and returns a reference into that item, so the caller fills the
  // detail in place. Calling it twice on one lote would give two events.
  TInfEvento& e = lote.Evento.New().InfEvento;
  e.tpEvento = tipo;
  e.chNFe = chave;
  e.CNPJ = cnpj;
  // With the default 0 nothing is stored and cOrgao() takes the first two digits of the key, 35
  // for the keys used here. A stored 91 or 92 wins over the key.
  e.SetcOrgao(orgao);
  e.tpAmb = TpcnTipoAmbiente::taHomologacao;
  e.dhEvento = kDhEvento;
  e.nSeqEvento = 1;
  e.versaoEvento = "1.00";
  return e.detEvento;
}

// The recipient is the author of these events, so CNPJ differs from the issuer's number inside the
// key. The returned detail is dropped; cases that need a justification reach it through the lote
// instead.
void Manifestacao(TEventoNFe& lote, E tipo) { Evento(lote, tipo, kChaveNFe, kCNPJDestinatario, 91); }

}  // namespace

// The table is built on the first call and lives until the process ends, so references to its
// cases stay valid. The lambdas capture nothing, which is what lets them convert to the plain
// function pointer in TCasoEvento.
const std::vector<TCasoEvento>& CasosDeEvento() {
  static const std::vector<TCasoEvento> casos = {
      {"cce",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teCCe, kChaveNFe, kCNPJEmitente);
         d.xCorrecao = "Endereco do destinatario: Rua das Flores, 100";
         // xCondUso() stays empty until this setter has run, so without the call the letter would
         // have no conditions of use.
         d.SetxCondUso("");
       },
       "envCCe_v1.00.xsd", "e110110_v1.00.xsd", true},
      {"cancelamento",
       [](TEventoNFe& l) {
         // Uses the NFC-e key and no authority code, so the code read is the 35 that opens the
         // key.
         TDetEvento& d = Evento(l, E::teCancelamento, kChaveNFCe, kCNPJEmitente);
         d.nProt = kProtocolo;
         d.xJust = "Erro na digitacao dos dados da venda";
       },
       "envEventoCancNFe_v1.00.xsd", "e110111_v1.00.xsd", true},
      {"manif_confirmacao", [](TEventoNFe& l) { Manifestacao(l, E::teManifDestConfirmacao); },
       "envConfRecebto_v1.00.xsd", "e210200_v1.00.xsd", true},
      {"manif_ciencia", [](TEventoNFe& l) { Manifestacao(l, E::teManifDestCiencia); },
       "envConfRecebto_v1.00.xsd", "e210210_v1.00.xsd", true},
      {"manif_desconhecimento",
       [](TEventoNFe& l) {
         Manifestacao(l, E::teManifDestDesconhecimento);
         // Manifestacao has just added the event, so index 0 is that event as long as the lote
         // came in new.
         l.Evento[0].InfEvento.detEvento.xJust = "Mercadoria nunca encomendada pela empresa";
       },
       "envConfRecebto_v1.00.xsd", "e210220_v1.00.xsd", true},
      {"manif_nao_realizada",
       [](TEventoNFe& l) {
         Manifestacao(l, E::teManifDestOperNaoRealizada);
         l.Evento[0].InfEvento.detEvento.xJust = "Mercadoria devolvida ao transportador";
       },
       "envConfRecebto_v1.00.xsd", "e210240_v1.00.xsd", true},
      {"epec_nfe",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teEPECNFe, kChaveNFe, kCNPJEmitente, 91);
         // Set apart from the event's own authority code: the event goes to 91 while its author's
         // authority is 35.
         d.cOrgaoAutor = 35;
         d.verAplic = "NFCe 1.0";
         d.dhEmi = TDateTime::EncodeDateTime(2024, 5, 6, 9, 55, 0);
         d.tpNF = TpcnTipoNFe::tnSaida;
         d.IE = "111222333444";
         d.dest.UF = "SP";
         // Written with punctuation, unlike the bare digits of kCNPJDestinatario. This sample has
         // a 14-digit company number and the next one an 11-digit personal number, so both forms
         // are covered.
         d.dest.CNPJCPF = "12.345.678/0001-95";
         d.vNF = Currency::FromString("150.00");
         d.vICMS = Currency::FromString("27.00");
         d.vST = Currency::FromString("3.50");
       },
       "envEPEC_v1.00.xsd", "e110140NFe_v1.00.xsd", true},
      // No message schema of its own: the general envEvento with the NFC-e detail.
      {"epec_nfce",
       [](TEventoNFe& l) {
         // The same kind as the previous sample; the key tells them apart, with 65 instead of 55
         // as its 21st and 22nd digits. No code is stored, so the authority is 35 from the key,
         // and vST is left unset.
         TDetEvento& d = Evento(l, E::teEPECNFe, kChaveNFCe, kCNPJEmitente);
         d.cOrgaoAutor = 35;
         d.verAplic = "NFCe 1.0";
         d.dhEmi = TDateTime::EncodeDateTime(2024, 5, 6, 9, 55, 0);
         d.tpNF = TpcnTipoNFe::tnSaida;
         d.IE = "111222333444";
         d.dest.UF = "SP";
         d.dest.CNPJCPF = "123.456.789-09";
         d.vNF = Currency::FromString("45.90");
         d.vICMS = Currency::FromString("8.26");
       },
       "envEvento_v1.00.xsd", "e110140NFCe_v1.00.xsd", false},
      // The extension requests and their cancellation have detail schemas only.
      {"ped_prorrog1",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::tePedProrrog1, kChaveNFe, kCNPJEmitente);
         d.nProt = kProtocolo;
         // Each assignment replaces the whole new item. The numbers 1 and 3 leave a gap, so a
         // writer that put the position in the list instead would give 2 for the second item.
         d.itemPedido.New() = {1, Currency::FromString("2.5")};
         d.itemPedido.New() = {3, Currency::FromString("10")};
       },
       "envEvento_v1.00.xsd", "e111500_v1.00.xsd", false},
      {"ped_prorrog2",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::tePedProrrog2, kChaveNFe, kCNPJEmitente);
         d.nProt = kProtocolo;
         d.itemPedido.New() = {2, Currency::FromString("1")};
       },
       "envEvento_v1.00.xsd", "e111501_v1.00.xsd", false},
      {"canc_ped_prorrog1",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teCanPedProrrog1, kChaveNFe, kCNPJEmitente);
         // Names the request being cancelled: "ID", the code 111500, the 44-digit key and the
         // two-digit sequence 01, 54 characters in total. The std::string comes first because two
         // C strings cannot be joined with +.
         d.idPedidoCancelado = std::string("ID111500") + kChaveNFe + "01";
         d.nProt = kProtocolo;
       },
       "envEvento_v1.00.xsd", "e111502_v1.00.xsd", false},
      {"canc_subst",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teCancSubst, kChaveNFCe, kCNPJEmitente);
         d.cOrgaoAutor = 35;
         d.verAplic = "NFCe 1.0";
         d.nProt = kProtocolo;
         d.xJust = "Emitida em contingencia e substituida";
         // The note that replaces the cancelled one has the next number of the same series: 124 in
         // this key against 123 in kChaveNFCe.
         d.chNFeRef = kChaveNFCe2;
       },
       "envEventoCancSubst_v1.00.xsd", "e110112_v1.00.xsd", false},
      {"compr_entrega",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teComprEntregaNFe, kChaveNFe, kCNPJEmitente, 91);
         d.cOrgaoAutor = 35;
         d.verAplic = "NFCe 1.0";
         d.dhEntrega = TDateTime::EncodeDateTime(2024, 5, 6, 15, 30, 0);
         d.nDoc = "12345678909";
         d.xNome = "Maria da Silva";
         // The two coordinates have five and six decimals, so a change in how the writer rounds or
         // pads would show in at least one of them.
         d.latGPS = -23.55052;
         d.longGPS = -46.633308;
         d.hashComprovante = "R2iG54Bsz5DT6O4gdgVoAlqqCBY=";
         // One minute after dhEntrega, so the two times cannot be swapped unnoticed.
         d.dhHashComprovante = TDateTime::EncodeDateTime(2024, 5, 6, 15, 31, 0);
       },
       "envEventoEntregaNFe_v1.00.xsd", "e110130_v1.00.xsd", true},
      {"canc_compr_entrega",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teCancComprEntregaNFe, kChaveNFe, kCNPJEmitente, 91);
         d.cOrgaoAutor = 35;
         d.verAplic = "NFCe 1.0";
         // This event cancels another event, so it quotes that event's protocol in nProtEvento and
         // leaves nProt, the document's, alone.
         d.nProtEvento = kProtocoloEvento;
       },
       "envEventoCancEntregaNFe_v1.00.xsd", "e110131_v1.00.xsd", true},
      {"ator_interessado",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teAtorInteressadoNFe, kChaveNFe, kCNPJEmitente, 91);
         d.cOrgaoAutor = 35;
         d.tpAutor = TpcnTipoAutor::taEmpresaEmitente;
         d.verAplic = "NFCe 1.0";
         d.autXML.New().CNPJCPF = kCNPJDestinatario;
         // This sample and the next differ in author type, in the form of the authorised number
         // (CNPJ, then CPF) and in this permission, so both values of each are written.
         d.tpAutorizacao = TAutorizacao::taNaoPermite;
       },
       "envEventoAtorInteressado_v1.00.xsd", "e110150_v1.00.xsd", true},
      {"ator_interessado_permite",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teAtorInteressadoNFe, kChaveNFe, kCNPJEmitente, 91);
         d.cOrgaoAutor = 35;
         d.tpAutor = TpcnTipoAutor::taEmpresaDestinataria;
         d.verAplic = "NFCe 1.0";
         d.autXML.New().CNPJCPF = "123.456.789-09";
         d.tpAutorizacao = TAutorizacao::taPermite;
       },
       "envEventoAtorInteressado_v1.00.xsd", "e110150_v1.00.xsd", true},
      {"insucesso",
       [](TEventoNFe& l) {
         // The delivery failure and its cancellation store 92 as the authority, not the 91 of the
         // other national events here.
         TDetEvento& d = Evento(l, E::teInsucessoEntregaNFe, kChaveNFe, kCNPJEmitente, 92);
         d.cOrgaoAutor = 35;
         d.verAplic = "NFCe 1.0";
         d.dhTentativaEntrega = TDateTime::EncodeDateTime(2024, 5, 6, 16, 0, 0);
         d.nTentativa = 2;
         d.tpMotivo = TtpMotivo::tmOutro;
         // The free text goes with the tmOutro reason chosen above, which by itself says nothing
         // about what happened.
         d.xJustMotivo = "Estabelecimento fechado no horario comercial";
         d.latGPS = -23.55052;
         d.longGPS = -46.633308;
         d.hashTentativaEntrega = "OoFtKC2ial1RKvu0iBsS+tX8euw=";
         d.dhHashTentativaEntrega = TDateTime::EncodeDateTime(2024, 5, 6, 16, 1, 0);
         d.UF = "SP";
       },
       "envEventoInsucessoNFe_v1.00.xsd", "e110192_v1.00.xsd", true},
      {"canc_insucesso",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teCancInsucessoEntregaNFe, kChaveNFe, kCNPJEmitente, 92);
         d.cOrgaoAutor = 35;
         d.verAplic = "NFCe 1.0";
         d.nProtEvento = kProtocoloEvento;
       },
       "envEventoCancInsucessoNFe_v1.00.xsd", "e110193_v1.00.xsd", true},
      {"econf",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teConcFinanceira, kChaveNFe, kCNPJEmitente, 91);
         d.verAplic = "NFCe 1.0";
         // Finished before the second New() below, so nothing depends on whether the list keeps
         // older items in place when it grows.
         TdetPagCollectionItem& cartao = d.detPag.New();
         cartao.indPag = TpcnIndicadorPagamento::ipVista;
         cartao.tPag = TpcnFormaPagamento::fpCartaoCredito;
         cartao.vPag = Currency::FromString("100.00");
         cartao.dPag = TDateTime::EncodeDate(2024, 5, 7);
         cartao.CNPJPag = kCNPJDestinatario;
         cartao.UFPag = "SP";
         cartao.CNPJIF = "11222333000181";
         cartao.tBand = TpcnBandeiraCartao::bcMasterCard;
         cartao.cAut = "A1B2C3";
         cartao.CNPJReceb = kCNPJEmitente;
         cartao.UFReceb = "SP";
         TdetPagCollectionItem& dinheiro = d.detPag.New();
         // The second payment leaves out the indicator and the payer, card and receiver fields,
         // and describes itself in xPag. Together the two items show the optional fields present
         // and absent.
         dinheiro.indPag = TpcnIndicadorPagamento::ipNenhum;
         dinheiro.tPag = TpcnFormaPagamento::fpOutro;
         dinheiro.xPag = "Permuta";
         // One decimal on purpose, beside the two of the card payment, to show how the amount is
         // written out.
         dinheiro.vPag = Currency::FromString("50.5");
         dinheiro.dPag = TDateTime::EncodeDate(2024, 5, 8);
       },
       "envEventoEConf_v1.00.xsd", "e110750_v1.00.xsd", true},
      {"canc_econf",
       [](TEventoNFe& l) {
         TDetEvento& d = Evento(l, E::teCancConcFinanceira, kChaveNFe, kCNPJEmitente, 91);
         d.verAplic = "NFCe 1.0";
         d.nProtEvento = kProtocoloEvento;
       },
       "envEventoCancEConf_v1.00.xsd", "e110751_v1.00.xsd", true},
  };
  return casos;
}

// Preencher appends to the lote, so it must come in without events. Versao is the lote's own
// version, separate from the versaoEvento that the filler gives to the event.
void PrepararLote(TEventoNFe& lote, const TCasoEvento& caso) {
  lote.idLote = 1;
  lote.Versao = "1.00";
  caso.Preencher(lote);
}

TMensagemAssinada AssinarEventos(const std::string& xmlEnvio) {
  static TDFeSSL ssl;
  static std::once_flag uma;
  // The signer is shared by the whole process and the certificate is set up once. If the setup
  // throws, call_once leaves the flag unset and the next call tries again.
  std::call_once(uma, [] {
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetArquivoPFX((PkiTeste() / "a1.pfx").string());
    ssl.SetSenha("1234");
    ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  });
  TMensagemAssinada r;
  // The space after the name means that the opening tag must have attributes. The text before the
  // first evento, with the opening of the envelope, is copied as it stands.
  const std::size_t inicio = xmlEnvio.find("<evento ");
  r.Mensagem = xmlEnvio.substr(0, inicio);
  for (std::size_t p = inicio; p != std::string::npos && p < xmlEnvio.size();) {
    const std::size_t fim = xmlEnvio.find("</evento>", p);
    if (fim == std::string::npos) break;
    // The 9 is the length of "</evento>": with p at 100 and the closing tag at 400, 309 characters
    // are signed and the search goes on at 409. The eventos must follow one another directly,
    // since text between them would be signed with the next one.
    r.Eventos.push_back(ssl.Assinar(xmlEnvio.substr(p, fim + 9 - p), "evento", "infEvento"));
    // The signed text goes in unchanged, because rewriting it could alter what the digest covers.
    r.Mensagem += r.Eventos.back();
    p = fim + 9;
  }
  // The loop stops at the envelope's closing tag, where no further "</evento>" is found, and has
  // not copied it.
  r.Mensagem += "</envEvento>";
  return r;
}

std::vector<std::string> DetalhesDaMensagem(const std::string& xmlEnvio) {
  // The details leave as texts, not nodes, so the result does not depend on doc, which ends with
  // this function.
  TZeltXmlDocument doc;
  doc.LoadFromXml(xmlEnvio);
  std::vector<std::string> r;
  for (TZeltXmlNode evento : doc.Root().FindAll("evento"))
    r.push_back(evento.Find("infEvento").Find("detEvento").OuterXml());
  return r;
}

std::string Fixture(const std::string& caminho) {
  // Starts from the source tree given at build time, so tests can run from any working directory.
  // The path must be relative: an absolute one would replace the base.
  return LerArquivo(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fixtures" / caminho);
}

}  // namespace zelt::teste
