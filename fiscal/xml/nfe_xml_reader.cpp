// fiscal/xml/nfe_xml_reader.cpp
// The frame of the NF-e reader: loading, the root (NFe, nfeProc or any other name read as
// NFe), the infNFe identifier and version, the order in which the groups are read, the
// protocol, the NFC-e supplement and the signature. The groups live in the other
// nfe_xml_reader_*.cpp files. Raises the messages listed in nfe_xml_reader.hpp.
#include "fiscal/xml/nfe_xml_reader.hpp"

#include <string>
#include <vector>

#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_reader_campos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace leitura_nfe;

namespace {

// The version attribute: a number in the layout's form (blanks trimmed, "." or "," as the
// separator: "4.00", "4,00", "4") that names a layout this reader knows. Anything else
// raises: a version read wrongly would switch the groups read by the wrong layout.
double VersaoDoTexto(std::string_view texto, TZeltXmlNode infNFe) {
  const auto campo = [&] { return infNFe.Path() + "/@versao"; };
  const std::string_view t = TrimView(texto);
  double v = 0;
  if (t.empty() || !LerDouble(t, v))
    throw EConvertError("'" + std::string(t) + "' não é um valor numérico válido em " + campo());
  for (const TpcnVersaoDF conhecida : {TpcnVersaoDF::ve200, TpcnVersaoDF::ve300, TpcnVersaoDF::ve310,
                                       TpcnVersaoDF::ve400})
    if (v == NumeroVersaoDF(conhecida)) return v;
  throw EConvertError("'" + std::string(t) + "' não é uma versão de leiaute conhecida em " + campo());
}

// The first "<![CDATA[" and the first "]]>" of a text, taken out (a QR text that reached the
// tree as escaped text still carries its markers).
std::string SemMarcasCDATA(std::string texto) {
  if (const auto p = texto.find("<![CDATA["); p != std::string::npos) texto.erase(p, 9);
  if (const auto p = texto.find("]]>"); p != std::string::npos) texto.erase(p, 3);
  return texto;
}

}  // namespace

bool TNFeXmlReader::Versao3ouMais() const { return FNFe->infNFe.Versao >= 3.0; }
bool TNFeXmlReader::Versao4ouMais() const { return FNFe->infNFe.Versao >= 4.0; }

bool TNFeXmlReader::LerXml() {
  if (FNFe == nullptr) throw EZeltException("Destino não informado, informe a classe [TNFe] de destino.");
  if (Arquivo.empty()) throw EZeltException("Arquivo xml da Nfe não carregado.");

  FDivergenciasDosProtocolos.clear();
  Document().Clear();
  Document().LoadFromXml(Arquivo, Limites);
  const TZeltXmlNode raiz = Document().Root();

  TZeltXmlNode documento = raiz;
  if (raiz.LocalName() == "nfeProc") {
    // The state is the last protocol's, and only when every protocol is this document's.
    FDivergenciasDosProtocolos = ProtocolosQueNaoConferem(raiz);
    const std::vector<TZeltXmlNode> protocolos = raiz.FindAll("protNFe");
    if (FDivergenciasDosProtocolos.empty() && !protocolos.empty()) LerProtNFe(protocolos.back());
    documento = raiz.Find("NFe");
  }
  if (!documento) return true;  // a processed document holding only its protocol

  const TZeltXmlNode infNFe = documento.Find("infNFe");
  if (!infNFe) throw EZeltException("Arquivo xml incorreto.");
  const auto id = infNFe.Attribute("Id");
  if (!id) throw EZeltException("Não encontrei o atributo: Id");
  FNFe->infNFe.ID = *id;
  const auto versao = infNFe.Attribute("versao");
  if (!versao) throw EZeltException("Não encontrei o atributo: versao");
  FNFe->infNFe.Versao = VersaoDoTexto(*versao, infNFe);

  LerInfNFe(infNFe);
  LerInfNFeSupl(documento.Find("infNFeSupl"));
  LerAssinaturaDoNo(documento.Find("Signature"), FNFe->signature);
  return true;
}

constexpr auto kInfNFe = NomesXml("ide", "emit", "avulsa", "dest", "retirada", "entrega", "autXML", "det", "total",
                                  "transp", "cobr", "pag", "infIntermed", "infAdic", "exporta", "compra", "cana",
                                  "infRespTec", "agropecuario");

// The version is known before any group, and Ide.tpNF before the items (the IPI group
// presets its CST from it). The groups are taken in one pass over infNFe's children, which
// are mostly items.
void TNFeXmlReader::LerInfNFe(TZeltXmlNode infNFeNo) {
  const TZeltXmlCampos<kInfNFe> infNFe(infNFeNo);
  LerIde(infNFe.Find("ide"));
  LerEmit(infNFe.Find("emit"));
  LerAvulsa(infNFe.Find("avulsa"));
  LerDest(infNFe.Find("dest"));
  LerRetirada(infNFe.Find("retirada"));
  LerEntrega(infNFe.Find("entrega"));
  for (const TZeltXmlNode& aut : infNFe.FindAll("autXML")) FNFe->autXML.New().CNPJCPF = CNPJouCPF(aut);
  for (const TZeltXmlNode& det : infNFe.FindAll("det")) LerDet(det);
  LerTotal(infNFe.Find("total"));
  LerTransp(infNFe.Find("transp"));
  LerCobrPag(infNFe.Find("cobr"), infNFe.FindAll("pag"));
  LerInfIntermed(infNFe.Find("infIntermed"));
  LerInfAdic(infNFe.Find("infAdic"));
  LerExporta(infNFe.Find("exporta"));
  LerCompra(infNFe.Find("compra"));
  LerCana(infNFe.Find("cana"));
  LerInfRespTec(infNFe.Find("infRespTec"));
  LerAgropecuario(infNFe.Find("agropecuario"));
}

std::vector<std::string> ProtocolosQueNaoConferem(TZeltXmlNode nfeProc) {
  std::vector<std::string> r;
  const TZeltXmlNode nfe = nfeProc.Find("NFe");
  if (!nfe) return r;
  std::string chave = nfe.Find("infNFe").Attribute("Id").value_or("");
  if (chave.starts_with("NFe")) chave.erase(0, 3);
  TSignature assinatura;
  LerAssinaturaDoNo(nfe.Find("Signature"), assinatura);
  // The texts are the document's, whoever wrote it: quoted cut and cleaned in the verdict.
  for (const TZeltXmlNode& protNFe : nfeProc.FindAll("protNFe")) {
    const TZeltXmlNode inf = protNFe.Find("infProt");
    const std::string nProt = Texto(inf, "nProt");
    const std::string nome = "Protocolo " +
                             (nProt.empty() ? std::string("sem número") : CitarTextoDeFora(nProt)) +
                             " não é deste documento: ";
    const std::string chNFe = Texto(inf, "chNFe");
    if (chNFe != chave)
      r.push_back(nome + "chave \"" + CitarTextoDeFora(chNFe) + "\", a do documento é \"" +
                  CitarTextoDeFora(chave) + "\"");
    const std::string digVal = Texto(inf, "digVal");
    if (digVal.empty() || digVal != assinatura.DigestValue)
      r.push_back(nome + "digVal \"" + CitarTextoDeFora(digVal) +
                  "\", o DigestValue do documento é \"" + CitarTextoDeFora(assinatura.DigestValue) +
                  "\"");
  }
  return r;
}

// Neither the versao of protNFe nor the Id of infProt is read.
void TNFeXmlReader::LerProtNFe(TZeltXmlNode protNFe) {
  const TZeltXmlNode inf = protNFe.Find("infProt");
  if (!inf) return;
  TProcNFe& p = FNFe->procNFe;
  p.tpAmb = PeloCodigo(TipoAmbienteDoCodigo, Texto(inf, "tpAmb"));
  p.verAplic = Texto(inf, "verAplic");
  p.chNFe = Texto(inf, "chNFe");
  p.dhRecbto = DataHora(inf, "dhRecbto");
  p.nProt = Texto(inf, "nProt");
  p.digVal = Texto(inf, "digVal");
  p.cStat = Inteiro(inf, "cStat");
  p.xMotivo = Texto(inf, "xMotivo");
  p.cMsg = Inteiro(inf, "cMsg");
  p.xMsg = Texto(inf, "xMsg");
}

void TNFeXmlReader::LerInfNFeSupl(TZeltXmlNode infNFeSupl) {
  if (!infNFeSupl) return;
  FNFe->infNFeSupl.qrCode = SemMarcasCDATA(Texto(infNFeSupl, "qrCode"));
  FNFe->infNFeSupl.urlChave = Texto(infNFeSupl, "urlChave");
}

}  // namespace zelt
