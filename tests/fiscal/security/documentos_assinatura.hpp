// tests/fiscal/security/documentos_assinatura.hpp
// The texts the signing tests and benchmark sign: the shared sample NFC-e (with its QR code)
// and NF-e as the XML writer writes them before signing (no Signature yet), the NF-e grown to
// 990 items, a cancellation event and a message without an identifying attribute. Dates are
// written with the fixed offset -03:00. Header-only, no test framework.
#pragma once

#include <string>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "platform/geo/time_zone.hpp"
#include "tests/fixtures/documentos.hpp"

namespace zelt::teste {

inline constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";

// The writer's text of nfe, the process-wide time zone set to -03:00 for the run and restored.
inline std::string XmlParaAssinar(TNFe nfe) {
  const TTimeZoneConf anterior = TimeZoneConfDoProcesso();
  TTimeZoneConf manual;
  manual.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  manual.SetTimeZoneStr("-03:00");
  TimeZoneConfDoProcesso() = manual;
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  std::string xml = w.Document().SaveToXml();
  TimeZoneConfDoProcesso() = anterior;
  return xml;
}

inline std::string NFCeParaAssinar() {
  TNFe nfe = fixtures::NFCeExemplo();
  const std::string chave = MontarChaveDeAcesso(nfe.Ide.cUF, nfe.Emit.CNPJCPF, nfe.Ide.serie, nfe.Ide.dEmi,
                                                nfe.Ide.nNF, 1, nfe.Ide.cNF, nfe.Ide.modelo);
  nfe.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + chave +
                          "|2|2|1|0123456789abcdef0123456789abcdef01234567";
  nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  return XmlParaAssinar(std::move(nfe));
}

// The sample NF-e, or with itens > 0 that many items made by repeating its three products.
inline std::string NFeParaAssinar(int itens = 0) {
  TNFe nfe = fixtures::NFeExemplo();
  if (itens > 0) {
    const TDetCollection modelos = nfe.Det;
    nfe.Det.Clear();
    for (int i = 0; i < itens; ++i) {
      TDetCollectionItem& det = nfe.Det.New();
      det = modelos[i % modelos.Count()];
      det.Prod.nItem = i + 1;
    }
  }
  return XmlParaAssinar(std::move(nfe));
}

// The cancellation of the hand-written NFC-e of tests/fixtures/mensagens.
inline std::string EventoParaAssinar() {
  const std::string chave = "35240511222333000181650010000001231123456788";
  return std::string("<evento xmlns=\"") + kNsNFe + "\" versao=\"1.00\"><infEvento Id=\"ID110111" +
         chave + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
         "</chNFe>"
         "<dhEvento>2024-05-06T10:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
         "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
         "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
         "<xJust>Erro na digitação dos dados da venda</xJust></detEvento></infEvento></evento>";
}

// A message signed as a whole (no identifying attribute: reference URI "").
inline std::string MensagemParaAssinar() {
  return std::string("<consStatServ xmlns=\"") + kNsNFe +
         "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
}

}  // namespace zelt::teste
