// fiscal/xml/nfe_xml_writer_pag.cpp
// Billing and payment of an NF-e/NFC-e: cobr (invoice fat and instalments dup), pag (from
// layout 4.00 one pag holding a detPag per payment and the change vTroco; before it one pag
// per payment) and the advance-payment references gPagAntecipado that close ide.
// Owns nothing beyond the detached elements it returns. Never raises: rule breaches and the
// count limits (120 instalments, 100 payments, 99 references) become alert lines and every
// item is still written, so the schema check of the caller decides about the document. An
// empty payment list at 4.00 still gives a pag (which the schema refuses): filling it is the
// caller's business.
#include "fiscal/xml/nfe_xml_writer.hpp"

#include <utility>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

TZeltXmlNodePtr TNFeXmlWriter::GerarCobr() {
  const TCobr& c = FNFe.Cobr;
  const Currency zero;
  if (Trim(c.Fat.nFat).empty() && !(c.Fat.vOrig > zero) && !(c.Fat.vDesc > zero) &&
      !(c.Fat.vLiq > zero) && c.Dup.Count() == 0)
    return {};

  TZeltXmlNodePtr e = NovoElemento("cobr");
  e->AppendChild(GerarFat());
  e->AppendChildren(GerarDup());
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarFat() {
  const TFat& f = FNFe.Cobr.Fat;
  const Currency zero;
  if (Trim(f.nFat).empty() && !(f.vOrig > zero) && !(f.vDesc > zero) && !(f.vLiq > zero)) return {};

  const int ocorrencia = Opcoes().CamposFatObrigatorios && APartirDe(FNFe.infNFe.Versao, 4.00) ? 1 : 0;
  TZeltXmlNodePtr e = NovoElemento("fat");
  // No schema accepts an empty nFat: it is left out, while the rule's alert still says it is
  // missing, so that a document valid as read stays valid as written.
  TZeltXmlNodePtr nFat = NovoCampo(tcStr, "Y03", "nFat", 1, 60, ocorrencia, f.nFat, "Número da fatura");
  if (nFat && !nFat->Content().empty()) e->AppendChild(std::move(nFat));
  e->AppendChild(NovoCampo(tcDe2, "Y04", "vOrig", 1, 15, ocorrencia, f.vOrig, "Valor Original da Fatura"));
  e->AppendChild(NovoCampo(tcDe2, "Y05", "vDesc", 1, 15, ocorrencia, f.vDesc, "Valor do desconto"));
  e->AppendChild(NovoCampo(tcDe2, "Y06", "vLiq", 1, 15, ocorrencia, f.vLiq, "Valor Líquido da Fatura"));
  return e;
}

std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarDup() {
  const TDupCollection& lista = FNFe.Cobr.Dup;
  const int ocorrencia = APartirDe(FNFe.infNFe.Versao, 4.00) ? 1 : 0;
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TDupCollectionItem& d : lista) {
    TZeltXmlNodePtr e = NovoElemento("dup");
    e->AppendChild(NovoCampo(tcStr, "Y08", "nDup", 1, 60, ocorrencia, d.nDup, "Número da duplicata"));
    e->AppendChild(NovoCampo(tcDat, "Y09", "dVenc", 10, 10, ocorrencia, d.dVenc, "Data de vencimento"));
    e->AppendChild(NovoCampo(tcDe2, "Y10", "vDup", 1, 15, 1, d.vDup, "Valor da duplicata"));
    result.push_back(std::move(e));
  }
  if (lista.Count() > 120)
    RegistrarAlerta("Y07", "dup", "Numero do item", MaximoOcorrencias(120));
  return result;
}

std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarPag() {
  const TpagCollection& lista = FNFe.pag;
  const bool v400 = APartirDe(FNFe.infNFe.Versao, 4.00);

  // The fields of one payment into its element (detPag from 4.00, pag before).
  auto preencher = [&](TZeltXmlNode e, const TpagCollectionItem& p) {
    if (v400)
      e.AppendChild(NovoCampo(tcStr, "YA01b", "indPag", 1, 1, 0, TextoIndicadorPagamento(p.indPag),
                              "Indicador da forma de pagamento"));
    e.AppendChild(NovoCampo(tcStr, "YA02", "tPag", 2, 2, 1, CodigoFormaPagamento(p.tPag), "Forma de Pagamento"));
    e.AppendChild(NovoCampo(tcStr, "YA02a", "xPag", 2, 60, 0, p.xPag, "Descrição da forma de Pagamento"));
    e.AppendChild(NovoCampo(tcDe2, "YA03", "vPag", 1, 15, 1, p.vPag, "Valor do Pagamento"));
    e.AppendChild(NovoCampo(tcDat, "YA03a", "dPag", 10, 10, 0, p.dPag,
                            "Data de pagamento do Documento de Arrecadação"));
    if (!p.CNPJPag.empty() || !p.UFPag.empty()) {
      e.AppendChild(NovoCampo(tcStr, "YA03c", "CNPJPag", 14, 14, 1, p.CNPJPag, "CNPJ Transacional do Pagamento"));
      e.AppendChild(NovoCampo(tcStr, "YA03d", "UFPag", 2, 2, 1, p.UFPag,
                              "UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido"));
    }
    if (p.tpIntegra != TtpIntegra::tiNaoInformado) {
      TZeltXmlNode card = e.AppendChild(NovoElemento("card"));
      card.AppendChild(NovoCampo(tcStr, "YA04a", "tpIntegra", 1, 1, 1, CodigoTpIntegra(p.tpIntegra),
                                 "Tipo de Integração para pagamento"));
      card.AppendChild(NovoCampo(tcStr, "YA05", "CNPJ", 14, 14, 0, p.CNPJ, "CNPJ(MF)"));
      card.AppendChild(NovoCampo(tcStr, "YA06", "tBand", 2, 2, 0, CodigoBandeiraCartao(p.tBand),
                                 "Bandeira da Operadora de Cartão"));
      card.AppendChild(NovoCampo(tcStr, "YA07", "cAut", 1, 128, 0, p.cAut, "Número da Autorização"));
      card.AppendChild(NovoCampo(tcStr, "YA07a", "CNPJReceb", 14, 14, 0, p.CNPJReceb,
                                 "CNPJ do beneficiário do pagamento"));
      card.AppendChild(NovoCampo(tcStr, "YA07b", "idTermPag", 0, 40, 0, p.idTermPag,
                                 "Identificador do terminal de pagamento"));
    }
  };

  std::vector<TZeltXmlNodePtr> result;
  if (v400) {
    TZeltXmlNodePtr pag = NovoElemento("pag");
    for (const TpagCollectionItem& p : lista) preencher(pag->AppendChild(NovoElemento("detPag")), p);
    pag->AppendChild(NovoCampo(tcDe2, "YA09", "vTroco", 1, 15, 0, lista.vTroco, "Valor do Pagamento"));
    result.push_back(std::move(pag));
  } else {
    result.reserve(lista.Count());
    for (const TpagCollectionItem& p : lista) {
      TZeltXmlNodePtr pag = NovoElemento("pag");
      preencher(pag.Get(), p);
      result.push_back(std::move(pag));
    }
  }
  if (lista.Count() > 100) RegistrarAlerta("YA01", "pag", "", MaximoOcorrencias(100));
  return result;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarGPagAntecipado() {
  const TgPagAntecipadoCollection& lista = FNFe.Ide.gPagAntecipado;
  if (lista.Count() > 99)
    RegistrarAlerta("BB02", "refNFe", "Chave de acesso das NF-e referenciadas",
                    MaximoOcorrencias(99));
  if (lista.Count() == 0) return {};

  TZeltXmlNodePtr e = NovoElemento("gPagAntecipado");
  for (const TgPagAntecipadoCollectionItem& r : lista)
    e->AppendChild(NovoCampo(tcStr, "BB02", "refNFe", 44, 44, 1, r.refNFe,
                             "Chave de acesso das NF-e referenciadas"));
  return e;
}

}  // namespace zelt
