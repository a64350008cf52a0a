// fiscal/services/env_evento.cpp
// The envEvento writer: the lote, one evento per event with its infEvento and the detEvento
// of its kind, field by field through the typed-field rule. Reading a lote back from XML or
// INI text is in env_evento_leitura.cpp.
#include "fiscal/services/env_evento.hpp"

#include <string>
#include <utility>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/conferencias.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/time_zone.hpp"

namespace zelt {

namespace {

using T = TZeltTipoCampo;
using E = TpcnTpEvento;

// Builds the envEvento message for a lote. GerarXml resets the document and the alert list, writes
// the root and passes the items of Evento one by one down through GerarEvento, GerarInfEvento and
// GerarDetEvento. The order of the append calls is the order of the elements in the message. The
// methods share the document tree, the options and ListaDeAlertas; a bad value adds an alert and
// the writing goes on. ObterNomeArquivo stands apart: it needs no generated message and raises for
// kinds without a name.
constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

// What the AtorInteressado event declares when the carrier may authorise others; its schema
// allows only this text.
constexpr std::string_view kXCondUsoAtorInteressado =
    "O emitente ou destinatário da NF-e, declara que permite o transportador declarado no campo "
    "CNPJ/CPF deste evento a autorizar os transportadores subcontratados ou redespachados a "
    "terem acesso ao download da NF-e";

// GerarInfEvento asks this before it cuts a CNPJ down to a CPF. A manifestation kind missing here
// would have its 14-digit author cut whenever the key's series is from 910 to 969.
bool EhManifestacao(E t) {
  return t == E::teManifDestConfirmacao || t == E::teManifDestCiencia ||
         t == E::teManifDestDesconhecimento || t == E::teManifDestOperNaoRealizada;
}

// The kinds this writer writes a detEvento for.
bool TemDetalhe(E t) {
  // A kind missing from this list gets an infEvento without detEvento and without any alert,
  // because GerarDetEvento returns at once. A new kind therefore needs an entry here as well as
  // its case in that switch. Confirmacao and Ciencia are listed although they have no case there:
  // their detEvento holds descEvento alone.
  switch (t) {
    case E::teCCe: case E::teCancelamento: case E::teManifDestConfirmacao:
    case E::teManifDestCiencia: case E::teManifDestDesconhecimento:
    case E::teManifDestOperNaoRealizada: case E::teEPECNFe: case E::tePedProrrog1:
    case E::tePedProrrog2: case E::teCanPedProrrog1: case E::teCanPedProrrog2:
    case E::teCancSubst: case E::teComprEntregaNFe: case E::teCancComprEntregaNFe:
    case E::teAtorInteressadoNFe: case E::teInsucessoEntregaNFe:
    case E::teCancInsucessoEntregaNFe: case E::teConcFinanceira: case E::teCancConcFinanceira:
      return true;
    default:
      return false;
  }
}

// The state letters of an authority code; the national environments (90, 91) keep Brasília's
// time.
std::string UFDoOrgao(int codigo) {
  return codigo == 90 || codigo == 91 ? std::string("DF") : UFDoCodigoIBGE(codigo);
}

// A date-time with the state's offset ("2024-05-06T10:00:00-03:00"); a date that is not set
// is an empty value, so a mandatory field says so and an optional one is left out.
std::string DataHoraEvento(TDateTime d, std::string_view uf) {
  return d.IsUnset() ? std::string() : DataHoraComOffset(d, uf);
}

// The number with at least two digits.
std::string DoisDigitos(int n) {
  // 3 becomes "03" and 12 stays "12"; a number above 99 keeps its three digits.
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

// The parent takes the node over, so the caller's pointer must not be used afterwards. The parent
// handle is passed by value, yet the child lands in the shared document.
void Anexar(TZeltXmlNode pai, TZeltXmlNodePtr filho) { pai.AppendChild(std::move(filho)); }

}  // namespace

std::unique_ptr<TZeltXmlWriterOptions> TEventoNFe::NovasOpcoes() {
  return std::make_unique<TZeltXmlWriterOptions>();
}

bool TEventoNFe::GerarXml() {
  // Both are emptied first so that one writer can generate several times without alerts or
  // elements of the run before. The options are not reset here.
  ListaDeAlertas.clear();
  Document().Clear();

  TZeltXmlNode raiz = Document().CreateRoot("envEvento", kNamespaceNFe);
  DefinirAtributo(raiz, "versao", Versao);
  // In these calls the two numbers after the tag are the shortest and longest length, and the
  // third is 1 for a mandatory field and 0 for an optional one. The "#1" or "HP.." text is the id
  // under which an alert names the field.
  Anexar(raiz, NovoCampo(T::tcInt64, "#1", "idLote", 1, 15, 1, idLote, "Numero do Lote"));
  for (TInfEventoCollectionItem& item : Evento) GerarEvento(item, raiz);
  // Checked after the loop, so a lote of 21 events is written whole and gains one alert.
  ConferirOcorrencias("evento", Evento.Count(), 20);

  std::string xml = SalvarXml();
  // Breaks are removed from the whole text, those inside field values included, so it has to run
  // on the finished text and before XmlEnvio takes it.
  std::erase_if(xml, [](char c) { return c == '\r' || c == '\n'; });
  XmlEnvio = std::move(xml);
  return true;
}

// Tests the upper limit only: exactly maximo items pass, and an empty list raises no alert here.
// Nothing is cut from the list.
void TEventoNFe::ConferirOcorrencias(std::string_view tag, int quantidade, int maximo) {
  if (quantidade > maximo)
    RegistrarAlerta("#1", tag, "",
                    "Número de ocorrências maior que o máximo permitido - Máximo " + std::to_string(maximo));
}

void TEventoNFe::GerarEvento(TInfEventoCollectionItem& item, TZeltXmlNode raiz) {
  TInfEvento& e = item.InfEvento;
  // Built before GerarInfEvento, which writes it as the Id attribute, and stored in the event for
  // the caller. The parts add up to 54 characters: "ID" (2), the kind (6), the key (44) and the
  // sequence (2). Kind 110111 with sequence 1 gives "ID110111", the key and "01". Only the key's
  // digits count, so punctuation in chNFe does not reach the Id.
  e.id = "ID" + e.TipoEvento() + SomenteNumeros(e.chNFe) + DoisDigitos(e.nSeqEvento);
  // A key with 43 digits gives 53 characters and so an alert; the event is still written.
  if (ComprimentoTexto(e.id) < 54) RegistrarAlerta("HP07", "ID", "", "ID de Evento inválido");

  TZeltXmlNode evento = raiz.AppendChild(NovoElemento("evento", kNamespaceNFe));
  DefinirAtributo(evento, "versao", Versao);
  GerarInfEvento(e, evento);
  // An event that has not been signed has an empty URI and goes out without a Signature. When
  // there is one, it follows infEvento as its sibling.
  if (!item.signature.URI.empty()) Anexar(evento, NoAssinatura(item.signature));
}

void TEventoNFe::GerarInfEvento(TInfEvento& e, TZeltXmlNode evento) {
  TZeltXmlNode inf = evento.AppendChild(NovoElemento("infEvento"));
  DefinirAtributo(inf, "Id", e.id);

  // Read once because it serves twice: as the cOrgao field and as the source of the offset of
  // dhEvento. With 91 the field says 91 and the time carries the offset of DF.
  const int orgao = e.cOrgao();
  Anexar(inf, NovoCampo(T::tcInt, "HP08", "cOrgao", 1, 2, 1, orgao));
  Anexar(inf, NovoCampo(T::tcStr, "HP09", "tpAmb", 1, 1, 1, CodigoTipoAmbiente(e.tpAmb),
                        "Identificação do Ambiente"));

  // The author: a person who issues under the series 910 to 969 signs with the CPF that the
  // CNPJ field holds zero-filled, except when manifesting as a recipient.
  std::string autor = SomenteNumeros(e.CNPJ);
  // The fallback must come before the series test, because the emitter part of the key can itself
  // be a zero-filled CPF that the next step has to cut.
  if (autor.empty()) autor = ParteEmitenteDaChave(e.chNFe);
  const int serie = ParteSerieDaChave(e.chNFe);
  // Skips the three filling zeros and keeps the 11 digits after them: "00012345678909" with series
  // 920 becomes "12345678909". An author given with 11 digits already fails the size test and is
  // left as it is.
  if (autor.size() == 14 && serie >= 910 && serie <= 969 && !EhManifestacao(e.tpEvento))
    autor = autor.substr(3, 11);
  // Length alone chooses the element. Anything that does not have 14 digits goes out as CPF, so a
  // CNPJ one digit short shows up in the alerts under CPF.
  if (autor.size() == 14) {
    Anexar(inf, NovoCampo(T::tcStr, "HP10", "CNPJ", 14, 14, 1, autor, "CNPJ(MF)"));
    if (!CNPJConfere(autor)) RegistrarAlerta("HP10", "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
  } else {
    Anexar(inf, NovoCampo(T::tcStr, "HP11", "CPF", 11, 11, 1, autor, "CPF"));
    if (!CPFConfere(autor)) RegistrarAlerta("HP11", "CPF", "CPF", "Conteúdo inválido");
  }

  Anexar(inf, NovoCampo(T::tcStr, "HP12", "chNFe", 44, 44, 1, e.chNFe, "Chave do DFe"));
  if (!ConferirChaveDeAcesso(e.chNFe)) RegistrarAlerta("HP12", "chNFe", "", "Chave de NF-e inválida");
  // The offset here is that of the receiving authority, cOrgao. The dates inside detEvento take
  // theirs from cOrgaoAutor or from the event's UF, so the offsets in one event may differ.
  Anexar(inf, NovoCampo(T::tcStr, "HP13", "dhEvento", 1, 50, 1, DataHoraEvento(e.dhEvento, UFDoOrgao(orgao))));
  Anexar(inf, NovoCampo(T::tcInt, "HP14", "tpEvento", 6, 6, 1, e.TipoEvento()));
  Anexar(inf, NovoCampo(T::tcInt, "HP15", "nSeqEvento", 1, 2, 1, e.nSeqEvento));
  // The lote's Versao is written, not the event's own versaoEvento, which keeps verEvento equal to
  // the versao attributes of envEvento, evento and detEvento.
  Anexar(inf, NovoCampo(T::tcStr, "HP16", "verEvento", 1, 4, 1, Versao));
  GerarDetEvento(e, inf);
}

void TEventoNFe::GerarDetEvento(const TInfEvento& e, TZeltXmlNode infEvento) {
  if (!TemDetalhe(e.tpEvento)) return;
  // Their fixed texts carry accents that their schemas demand as they stand.
  if (e.tpEvento == E::teAtorInteressadoNFe || e.tpEvento == E::teCancConcFinanceira)
    Opcoes().RetirarAcentos = false;

  const TDetEvento& d = e.detEvento;
  TZeltXmlNode det = infEvento.AppendChild(NovoElemento("detEvento"));
  DefinirAtributo(det, "versao", Versao);
  // The financial kinds number this field differently; only the id used in alerts changes, not the
  // tag or the limits.
  const bool conciliacao = e.tpEvento == E::teConcFinanceira || e.tpEvento == E::teCancConcFinanceira;
  Anexar(det, NovoCampo(T::tcStr, conciliacao ? "P19" : "HP19", "descEvento", 4, 60, 1, e.DescEvento()));

  // The author's fields that several kinds share, the tpAutor always "1" (the emitter).
  const auto autorEmitente = [&] {
    // Has to be called before a case adds its own fields, since these three come first. tpAutor is
    // fixed here whatever d.tpAutor holds, so a kind whose author may vary, such as
    // AtorInteressado, writes the three fields itself.
    Anexar(det, NovoCampo(T::tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, d.cOrgaoAutor));
    Anexar(det, NovoCampo(T::tcStr, "HP21", "tpAutor", 1, 1, 1, "1"));
    Anexar(det, NovoCampo(T::tcStr, "HP22", "verAplic", 1, 20, 1, d.verAplic));
  };
  // Used for the dates of the EPEC and the delivery proof. The delivery failure uses d.UF instead.
  const std::string ufAutor = UFDoOrgao(d.cOrgaoAutor);

  switch (e.tpEvento) {
    case E::teCCe:
      Anexar(det, NovoCampo(T::tcStr, "HP20", "xCorrecao", 15, 1000, 1, d.xCorrecao));
      Anexar(det, NovoCampo(T::tcStr, "HP20a", "xCondUso", 1, 5000, 1, d.xCondUso()));
      break;
    case E::teCancelamento:
      Anexar(det, NovoCampo(T::tcStr, "HP20", "nProt", 15, 15, 1, d.nProt));
      Anexar(det, NovoCampo(T::tcStr, "HP21", "xJust", 15, 255, 1, d.xJust));
      break;
    case E::teManifDestDesconhecimento:
      // Optional for this kind only; in the next case an empty justification is a breach.
      Anexar(det, NovoCampo(T::tcStr, "HP20", "xJust", 15, 255, 0, d.xJust));
      break;
    case E::teManifDestOperNaoRealizada:
      Anexar(det, NovoCampo(T::tcStr, "HP20", "xJust", 15, 255, 1, d.xJust));
      break;
    case E::teEPECNFe:
      autorEmitente();
      Anexar(det, NovoCampo(T::tcStr, "HP23", "dhEmi", 1, 50, 1, DataHoraEvento(d.dhEmi, ufAutor)));
      Anexar(det, NovoCampo(T::tcStr, "HP24", "tpNF", 1, 1, 1, CodigoTipoNFe(d.tpNF)));
      Anexar(det, NovoCampo(T::tcStr, "HP25", "IE", 2, 14, 1, d.IE));
      GerarDestinatarioEPEC(e, det);
      break;
    case E::tePedProrrog1:
    case E::tePedProrrog2:
      Anexar(det, NovoCampo(T::tcStr, "HP20", "nProt", 15, 15, 1, d.nProt));
      // numItem is an attribute and so passes no length rule, unlike qtdeItem. Without items no
      // itemPedido is written.
      for (const TitemPedidoCollectionItem& i : d.itemPedido) {
        TZeltXmlNode item = det.AppendChild(NovoElemento("itemPedido"));
        DefinirAtributo(item, "numItem", std::to_string(i.numItem));
        Anexar(item, NovoCampo(T::tcDe2, "HP22", "qtdeItem", 1, 15, 1, i.qtdeItem));
      }
      ConferirOcorrencias("itemPedido", d.itemPedido.Count(), 990);
      break;
    case E::teCanPedProrrog1:
    case E::teCanPedProrrog2:
      // 54 is the length of the Id that GerarEvento builds, so the id stored in the earlier event
      // fits here unchanged.
      Anexar(det, NovoCampo(T::tcStr, "HP20", "idPedidoCancelado", 54, 54, 1, d.idPedidoCancelado));
      Anexar(det, NovoCampo(T::tcStr, "HP21", "nProt", 15, 15, 1, d.nProt));
      break;
    case E::teCancSubst:
      autorEmitente();
      Anexar(det, NovoCampo(T::tcStr, "HP23", "nProt", 15, 15, 1, d.nProt));
      Anexar(det, NovoCampo(T::tcStr, "HP24", "xJust", 15, 255, 1, d.xJust));
      Anexar(det, NovoCampo(T::tcStr, "HP25", "chNFeRef", 44, 44, 1, d.chNFeRef, "Chave do DFe"));
      // GerarInfEvento has checked only the event's own key; the referenced key needs its own test
      // beyond the length of 44.
      if (!ConferirChaveDeAcesso(d.chNFeRef))
        RegistrarAlerta("HP31", "chNFeRef", "", "Chave de NF-e Refenciada inválida");
      break;
    case E::teComprEntregaNFe:
      autorEmitente();
      // Exactly 25 characters is the full form with offset: "2024-05-06T10:00:00-03:00". An unset
      // date arrives empty and breaks the mandatory rule.
      Anexar(det, NovoCampo(T::tcStr, "HP23", "dhEntrega", 25, 25, 1, DataHoraEvento(d.dhEntrega, ufAutor),
                            "Data de emissão"));
      Anexar(det, NovoCampo(T::tcStr, "HP24", "nDoc", 2, 20, 1, d.nDoc));
      Anexar(det, NovoCampo(T::tcStr, "HP25", "xNome", 2, 60, 1, d.xNome));
      // With six decimals the longest latitude, "-90.000000", takes 10 characters, and the longest
      // longitude, "-180.000000", takes 11; hence the two limits.
      Anexar(det, NovoCampo(T::tcDe6, "HP26", "latGPS", 1, 10, 0, d.latGPS));
      Anexar(det, NovoCampo(T::tcDe6, "HP27", "longGPS", 1, 11, 0, d.longGPS));
      Anexar(det, NovoCampo(T::tcStr, "HP28", "hashComprovante", 28, 28, 1, d.hashComprovante));
      Anexar(det, NovoCampo(T::tcStr, "HP29", "dhHashComprovante", 25, 25, 1,
                            DataHoraEvento(d.dhHashComprovante, ufAutor), "Data de emissão"));
      break;
    case E::teCancComprEntregaNFe:
      autorEmitente();
      Anexar(det, NovoCampo(T::tcStr, "HP23", "nProtEvento", 15, 15, 1, d.nProtEvento));
      break;
    case E::teAtorInteressadoNFe:
      Anexar(det, NovoCampo(T::tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, d.cOrgaoAutor));
      Anexar(det, NovoCampo(T::tcStr, "HP21", "tpAutor", 1, 1, 1, CodigoTipoAutor(d.tpAutor)));
      Anexar(det, NovoCampo(T::tcStr, "HP22", "verAplic", 1, 20, 1, d.verAplic));
      for (const EventoClass::TautXMLCollectionItem& a : d.autXML) {
        TZeltXmlNode aut = det.AppendChild(NovoElemento("autXML"));
        Anexar(aut, NoCNPJouCPF("HP24", "HP25", a.CNPJCPF, 1, true));
      }
      ConferirOcorrencias("autXML", d.autXML.Count(), 1);
      Anexar(det, NovoCampo(T::tcStr, "HP27", "tpAutorizacao", 1, 1, 0,
                            CodigoPermissaoAutorizacao(d.tpAutorizacao)));
      // The fixed declaration says that the carrier may authorise others, so it goes out only with
      // the permission it describes.
      if (d.tpAutorizacao == TAutorizacao::taPermite)
        Anexar(det, NovoCampo(T::tcStr, "HP28", "xCondUso", 1, 255, 1, std::string(kXCondUsoAtorInteressado)));
      break;
    case E::teInsucessoEntregaNFe:
      // The two delivery-failure kinds write no tpAutor, so they cannot use autorEmitente.
      Anexar(det, NovoCampo(T::tcInt, "P20", "cOrgaoAutor", 1, 2, 1, d.cOrgaoAutor));
      Anexar(det, NovoCampo(T::tcStr, "P21", "verAplic", 1, 20, 1, d.verAplic));
      // The state comes from d.UF because cOrgaoAutor may be 92, the default of the INI reading,
      // which UFDoOrgao does not map to DF as it does 90 and 91.
      Anexar(det, NovoCampo(T::tcStr, "P30", "dhTentativaEntrega", 1, 50, 1,
                            DataHoraEvento(d.dhTentativaEntrega, d.UF)));
      Anexar(det, NovoCampo(T::tcInt, "P31", "nTentativa", 3, 3, 0, d.nTentativa));
      Anexar(det, NovoCampo(T::tcStr, "P32", "tpMotivo", 1, 1, 1, CodigoTpMotivo(d.tpMotivo)));
      // For any other motive a text in xJustMotivo is left out without an alert.
      if (d.tpMotivo == TtpMotivo::tmOutro)
        Anexar(det, NovoCampo(T::tcStr, "P33", "xJustMotivo", 25, 250, 0, d.xJustMotivo));
      Anexar(det, NovoCampo(T::tcDe6, "P34", "latGPS", 1, 10, 0, d.latGPS));
      Anexar(det, NovoCampo(T::tcDe6, "P35", "longGPS", 1, 11, 0, d.longGPS));
      // A SHA-1 in Base64 has 28 characters, as the delivery proof's hash has.
      Anexar(det, NovoCampo(T::tcStr, "P36", "hashTentativaEntrega", 28, 28, 1, d.hashTentativaEntrega));
      Anexar(det, NovoCampo(T::tcStr, "P37", "dhHashTentativaEntrega", 25, 25, 0,
                            DataHoraEvento(d.dhHashTentativaEntrega, d.UF)));
      break;
    case E::teCancInsucessoEntregaNFe:
      Anexar(det, NovoCampo(T::tcInt, "P20", "cOrgaoAutor", 1, 2, 1, d.cOrgaoAutor));
      Anexar(det, NovoCampo(T::tcStr, "P21", "verAplic", 1, 20, 1, d.verAplic));
      Anexar(det, NovoCampo(T::tcStr, "HP23", "nProtEvento", 15, 15, 1, d.nProtEvento));
      break;
    case E::teConcFinanceira:
      Anexar(det, NovoCampo(T::tcStr, "P20", "verAplic", 1, 20, 1, d.verAplic));
      // Each payment becomes a detPag of its own, and more than 100 of them give one alert.
      for (const TdetPagCollectionItem& p : d.detPag) GerarDetPag(p, det);
      ConferirOcorrencias("detPag", d.detPag.Count(), 100);
      break;
    case E::teCancConcFinanceira:
      Anexar(det, NovoCampo(T::tcStr, "P22", "verAplic", 1, 20, 1, d.verAplic));
      Anexar(det, NovoCampo(T::tcStr, "P23", "nProtEvento", 15, 15, 1, d.nProtEvento));
      break;
    default:
      break;  // the two confirmations of the recipient carry nothing more
  }
}

// An NF-e EPEC always names its recipient and puts the amounts inside dest; an NFC-e EPEC
// names one only when it has one, and keeps its two amounts in detEvento.
void TEventoNFe::GerarDestinatarioEPEC(const TInfEvento& e, TZeltXmlNode detEvento) {
  const TDestinatario& r = e.detEvento.dest;
  const bool nfe = ParteModeloDaChave(SomenteNumeros(e.chNFe)) == 55;
  // Where the amounts will go: detEvento at first, moved to dest below for model 55 only. An NFC-e
  // that names its recipient still keeps its amounts outside dest.
  TZeltXmlNode valores = detEvento;
  // An NFC-e needs the UF together with a document or a foreign id; a CNPJCPF without UF writes no
  // dest. For an NF-e dest is written even when empty, and its mandatory fields then raise the
  // alerts.
  if (nfe || (!r.UF.empty() && (!r.CNPJCPF.empty() || !r.idEstrangeiro.empty()))) {
    TZeltXmlNode dest = detEvento.AppendChild(NovoElemento("dest"));
    Anexar(dest, NovoCampo(T::tcStr, "HP27", "UF", 2, 2, 1, r.UF));
    const std::string doc = SomenteNumeros(r.CNPJCPF);
    // Tested before the document, so a foreign id wins over a CNPJCPF that is also filled. UF "EX"
    // without an id comes here too, and the alert then names idEstrangeiro rather than a CPF.
    if (!r.idEstrangeiro.empty() || r.UF == "EX") {
      Anexar(dest, NovoCampo(T::tcStr, "HP30", "idEstrangeiro", 5, 20, 1, r.idEstrangeiro));
    } else if (doc.size() == 14) {
      Anexar(dest, NovoCampo(T::tcStr, "HP28", "CNPJ", 14, 14, 1, doc, "CNPJ(MF)"));
      if (!CNPJConfere(doc)) RegistrarAlerta("HP28", "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
    } else {
      Anexar(dest, NovoCampo(T::tcStr, "HP29", "CPF", 11, 11, 1, doc, "CPF"));
      if (!CPFConfere(doc)) RegistrarAlerta("HP29", "CPF", "CPF", "Conteúdo inválido");
    }
    if (nfe) {
      Anexar(dest, NovoCampo(T::tcStr, "HP31", "IE", 2, 14, 0, r.IE));
      // Set after IE has been appended, so that the amounts follow it inside dest.
      valores = dest;
    }
  }
  const TDetEvento& d = e.detEvento;
  Anexar(valores, NovoCampo(T::tcDe2, "HP32", "vNF", 1, 15, 1, d.vNF, "Valor Total do DF-e"));
  Anexar(valores, NovoCampo(T::tcDe2, "HP33", "vICMS", 1, 15, 1, d.vICMS, "Valor do ICMS"));
  if (nfe)
    Anexar(valores, NovoCampo(T::tcDe2, "HP34", "vST", 1, 15, 1, d.vST,
                              "Valor TOTAL Icms substituição Tributária"));
}

void TEventoNFe::GerarDetPag(const TdetPagCollectionItem& p, TZeltXmlNode detEvento) {
  TZeltXmlNode pag = detEvento.AppendChild(NovoElemento("detPag"));
  Anexar(pag, NovoCampo(T::tcStr, "P22", "indPag", 1, 1, 0, CodigoIndicadorPagamento(p.indPag),
                        "Indicador da forma de pagamento"));
  Anexar(pag, NovoCampo(T::tcStr, "P23", "tPag", 2, 2, 1, CodigoFormaPagamento(p.tPag), "Forma de Pagamento"));
  Anexar(pag, NovoCampo(T::tcStr, "P24", "xPag", 2, 60, 0, p.xPag, "Descrição da forma de Pagamento"));
  Anexar(pag, NovoCampo(T::tcDe2, "P25", "vPag", 1, 15, 1, p.vPag, "Valor do Pagamento"));
  Anexar(pag, NovoCampo(T::tcDat, "P26", "dPag", 10, 10, 1, p.dPag,
                        "Data de pagamento do Documento de Arrecadação"));
  // Either value opens the group, and both are then mandatory, so a CNPJPag without UFPag raises
  // an alert. CNPJIF, tBand and cAut belong to the group: with both values empty they are left out
  // even when filled.
  if (!p.CNPJPag.empty() || !p.UFPag.empty()) {
    Anexar(pag, NovoCampo(T::tcStr, "P28", "CNPJPag", 14, 14, 1, p.CNPJPag, "CNPJ Transacional do Pagamento"));
    Anexar(pag, NovoCampo(T::tcStr, "P29", "UFPag", 2, 2, 1, p.UFPag,
                          "UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido"));
    Anexar(pag, NovoCampo(T::tcStr, "P30", "CNPJIF", 14, 14, 0, p.CNPJIF,
                          "CNPJ da instituição financeira, de pagamento, adquirente ou subadquirente."));
    Anexar(pag, NovoCampo(T::tcStr, "P31", "tBand", 2, 2, 0, CodigoBandeiraCartao(p.tBand),
                          "Bandeira da Operadora de Cartão"));
    Anexar(pag, NovoCampo(T::tcStr, "P32", "cAut", 1, 128, 0, p.cAut, "Número da Autorização"));
  }
  // The receiving side follows the same pair rule, independently of the paying side: a payment may
  // carry both groups, one or none.
  if (!p.CNPJReceb.empty() || !p.UFReceb.empty()) {
    Anexar(pag, NovoCampo(T::tcStr, "P28", "CNPJReceb", 14, 14, 1, p.CNPJReceb, "CNPJ do beneficiário do pagamento"));
    Anexar(pag, NovoCampo(T::tcStr, "P29", "UFReceb", 2, 2, 1, p.UFReceb,
                          "UF do CNPJ do estabelecimento beneficiário do pagamento."));
  }
}

std::string TEventoNFe::ObterNomeArquivo(TpcnTpEvento tipoEvento) const {
  const std::string lote = std::to_string(idLote);
  // Only the first event gives the key, whatever the others hold. An empty lote gives an empty
  // key, and the name is then the suffix alone, such as "-ped-epec.xml".
  const std::string chave = Evento.Empty() ? std::string() : Evento[0].InfEvento.chNFe;
  switch (tipoEvento) {
    // Lote 7 gives "7-cce.xml"; names built on the lote number do not depend on the events.
    case E::teCCe: return lote + "-cce.xml";
    case E::teCancelamento: case E::teCancSubst: return lote + "-can-eve.xml";
    case E::teManifDestConfirmacao: case E::teManifDestCiencia: case E::teManifDestDesconhecimento:
    case E::teManifDestOperNaoRealizada:
      return lote + "-man-des.xml";
    case E::teEPECNFe: return chave + "-ped-epec.xml";
    case E::tePedProrrog1: case E::tePedProrrog2: return chave + "-ped-prorr.xml";
    case E::teCanPedProrrog1: case E::teCanPedProrrog2: return chave + "-can-prorr.xml";
    case E::teComprEntregaNFe: return chave + "-comp-entr.xml";
    case E::teCancComprEntregaNFe: return chave + "-can-entr.xml";
    case E::teAtorInteressadoNFe: return chave + "-ator-inter.xml";
    // The delivery-failure and financial-reconciliation kinds end here although GerarXml writes
    // them, so a caller must not ask for their name without handling the exception.
    default: throw EventoException("Obter nome do arquivo de Evento não Implementado!");
  }
}

}  // namespace zelt
