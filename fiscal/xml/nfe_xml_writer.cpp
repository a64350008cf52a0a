// fiscal/xml/nfe_xml_writer.cpp
// The frame of the NF-e writer: the run fields, the access key and Id written back into the
// model, the root (NFe or nfeProc), infNFe with its groups in layout order, infNFeSupl, the
// Signature element and the protocol. The groups themselves live in the other
// nfe_xml_writer_*.cpp files (see the map in nfe_xml_writer.hpp).
// Nothing here raises for bad data; a failing random source (drawing cNF) raises
// EZeltDFeException from the key utilities.
#include "fiscal/xml/nfe_xml_writer.hpp"

#include <algorithm>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/time_zone.hpp"

namespace zelt {

namespace {

constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

std::string VersaoComoTexto(double versao) { return FormatarDecimal(versao, 2, '.'); }

bool SignatureCompleta(const TSignature& s) {
  return !s.DigestValue.empty() && !s.SignatureValue.empty() && !s.X509Certificate.empty();
}

bool SignatureVazia(const TSignature& s) {
  return s.DigestValue.empty() && s.SignatureValue.empty() && s.X509Certificate.empty();
}

}  // namespace

TNFeXmlWriter::TNFeXmlWriter(TNFe& nfe) : FNFe(nfe), FpFonte(&FonteAleatoriaDoSistema()) {}

TNFeXmlWriter::~TNFeXmlWriter() = default;

std::unique_ptr<TZeltXmlWriterOptions> TNFeXmlWriter::NovasOpcoes() {
  return std::make_unique<TNFeXmlWriterOptions>();
}

TNFeXmlWriterOptions& TNFeXmlWriter::Opcoes() {
  return static_cast<TNFeXmlWriterOptions&>(TZeltXmlWriter::Opcoes());
}

const TNFeXmlWriterOptions& TNFeXmlWriter::Opcoes() const {
  return static_cast<const TNFeXmlWriterOptions&>(TZeltXmlWriter::Opcoes());
}

std::string TNFeXmlWriter::ObterNomeArquivo() const {
  return CaracteresDaChave(FNFe.infNFe.ID) + "-nfe.xml";
}

std::string TNFeXmlWriter::DataHoraComOffsetDoEmitente(TDateTime instante) const {
  return DataHoraComOffset(instante, SiglaDaUF(FNFe.Ide.cUF));
}

bool TNFeXmlWriter::GerarXml() {
  // Nothing of an earlier run may survive but the options and the CSRT pair.
  FpGerarGrupoIBSCBSTot = false;
  ListaDeAlertas.clear();

  const double versao = FNFe.infNFe.Versao;
  FpUsar_tcDe4 = versao >= 3.10;
  FormatoValor4ou2 = FpUsar_tcDe4 ? TZeltTipoCampo::tcDe4 : TZeltTipoCampo::tcDe2;
  FormatoValor10ou4 = versao >= 2.00 ? TZeltTipoCampo::tcDe10 : TZeltTipoCampo::tcDe4;

  // The key carries the tax office's CNPJ when the document is issued by it.
  const std::string& documento =
      FNFe.Avulsa.CNPJ.empty() ? FNFe.Emit.CNPJCPF : FNFe.Avulsa.CNPJ;
  const int tpEmis =
      static_cast<int>(LerInteiroDef(CodigoTipoEmissao(FNFe.Ide.tpEmis), 0));
  // A cNF of 0 draws a fresh code; writing it back keeps later runs (the regeneration after
  // signing) on the same key.
  FpChaveNFe = MontarChaveDeAcesso(FNFe.Ide.cUF, documento, FNFe.Ide.serie, FNFe.Ide.dEmi,
                                   FNFe.Ide.nNF, tpEmis, FNFe.Ide.cNF, FNFe.Ide.modelo, -1,
                                   *FpFonte);
  FNFe.infNFe.ID = "NFe" + FpChaveNFe;
  FNFe.Ide.cDV = ParteDigitoDaChave(FNFe.infNFe.ID);
  FNFe.Ide.cNF = ParteCodigoDaChave(FNFe.infNFe.ID);

  FpNoNFe = {};
  Document().Clear();
  TZeltXmlNode nfe;
  const bool processada = !FNFe.procNFe.nProt.empty();
  if (processada) {
    auto proc = NovoElemento("nfeProc", kNamespaceNFe);
    proc->SetAttribute("versao", VersaoComoTexto(versao));
    TZeltXmlNode raiz = Document().SetRoot(std::move(proc));
    nfe = raiz.AppendChild(NovoElemento("NFe", kNamespaceNFe));
  } else {
    nfe = Document().SetRoot(NovoElemento("NFe", kNamespaceNFe));
  }

  nfe.AppendChild(GerarInfNFe());
  FpNoNFe = nfe;
  FpAlertasAntesDoFechamento = ListaDeAlertas.size();
  AcrescentarFechamento();

  if (processada) Document().Root().AppendChild(GerarProtNFe());
  return true;
}

void TNFeXmlWriter::GerarFechamento() {
  if (FpNoNFe.IsNull()) {
    GerarXml();
    return;
  }
  // The old closing goes into a scratch element that is freed with it.
  TZeltXmlNodePtr descarte = NovoElemento("descarte");
  for (const char* nome : {"infNFeSupl", "Signature"})
    while (TZeltXmlNode velho = FpNoNFe.Find(nome)) descarte->MoveChild(velho);
  descarte.Reset();
  ListaDeAlertas.resize(std::min(ListaDeAlertas.size(), FpAlertasAntesDoFechamento));
  AcrescentarFechamento();
}

void TNFeXmlWriter::AcrescentarFechamento() {
  const double versao = FNFe.infNFe.Versao;
  TZeltXmlNode nfe = FpNoNFe;
  if (!FNFe.infNFeSupl.qrCode.empty()) {
    std::string qrCode = FNFe.infNFeSupl.qrCode;
    // A QR text with "?p=" is a plain URL; the older forms carry markup and travel as CDATA.
    if (qrCode.find("?p=") == std::string::npos) qrCode = "<![CDATA[" + qrCode + "]]>";
    TZeltXmlNode supl = nfe.AppendChild(NovoElemento("infNFeSupl"));
    supl.AppendChild(NovoCampo(TZeltTipoCampo::tcStr, "ZX02", "qrCode", 60, 1000, 1, qrCode,
                               "Texto com o QR-Code impresso no DANFE NFC-e.", false));
    if (versao >= 4.00)
      supl.AppendChild(NovoCampo(TZeltTipoCampo::tcStr, "ZX03", "urlChave", 21, 85, 1,
                                 FNFe.infNFeSupl.urlChave,
                                 "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e",
                                 false));
  }

  bool assinar = false;
  switch (Opcoes().GerarTagAssinatura) {
    case TpcnTagAssinatura::taSempre: assinar = true; break;
    case TpcnTagAssinatura::taNunca: assinar = false; break;
    case TpcnTagAssinatura::taSomenteSeAssinada: assinar = SignatureCompleta(FNFe.signature); break;
    case TpcnTagAssinatura::taSomenteParaNaoAssinada: assinar = SignatureVazia(FNFe.signature); break;
  }
  if (assinar) {
    FNFe.signature.URI = "#NFe" + CaracteresDaChave(FNFe.infNFe.ID);
    nfe.AppendChild(NoAssinatura(FNFe.signature));
  }
}

TZeltXmlNodePtr TNFeXmlWriter::GerarInfNFe() {
  const double versao = FNFe.infNFe.Versao;
  auto inf = NovoElemento("infNFe");
  inf->SetAttribute("Id", FNFe.infNFe.ID);
  inf->SetAttribute("versao", VersaoComoTexto(versao));

  inf->AppendChild(GerarIde());
  inf->AppendChild(GerarEmit());
  inf->AppendChild(GerarAvulsa());

  // An NF-e always names its recipient; an NFC-e only an identified consumer. The test looks
  // at the model's own values, before any address normalisation.
  const TDest& dest = FNFe.Dest;
  if (!Trim(dest.CNPJCPF).empty() || !Trim(dest.idEstrangeiro).empty() ||
      dest.EnderDest.UF == "EX" || FNFe.Ide.modelo != 65)
    inf->AppendChild(GerarDest());

  inf->AppendChild(GerarRetirada());
  inf->AppendChild(GerarEntrega());
  inf->AppendChildren(GerarAutXML());
  inf->AppendChildren(GerarDet());
  inf->AppendChild(GerarTotal());
  inf->AppendChild(GerarTransp());
  inf->AppendChild(GerarCobr());
  if ((versao >= 3.00 && FNFe.Ide.modelo != 55) || versao >= 4.00)
    inf->AppendChildren(GerarPag());
  inf->AppendChild(GerarInfIntermed());
  inf->AppendChild(GerarInfAdic());
  inf->AppendChild(GerarExporta());
  inf->AppendChild(GerarCompra());
  inf->AppendChild(GerarCana());
  if (versao >= 4.00) inf->AppendChild(GerarInfRespTec());
  inf->AppendChild(GerarAgropecuario());
  return inf;
}

}  // namespace zelt
