// tests/fiscal/xml/nfe_xml_writer_schema_test.cpp
// Whole documents out of the writer, judged by the official schemas with the real xmllint: the
// shared sample NFC-e and NF-e and a table of variants (every payment kind, with and without
// recipient, contingency, every freight mode, the closing groups, a processed document). Each
// variant is validated against the 4.00 package and the package with the tax reform; a broken
// document must be refused, so a silent validator cannot pass the table.
// The Signature element carries well-formed placeholder values (the schema requires it).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fixtures/documentos.hpp"
#include "platform/core/numbers.hpp"
#include "nfe_xml_writer_teste.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

Currency ValorSchema(const char* s) { return Currency::FromString(s); }

const char* const kPacotesSchema[] = {"PL_009_V4", "PL_010_V1.21"};

struct VarianteSchema {
  std::string nome;
  TNFe nfe;
  bool soReforma = false;  // carries groups that only the reform package knows
  // Elements the document must hold, so that a group left out cannot pass as valid.
  std::vector<std::string> grupos = {};
};

struct DocumentoSchema {
  std::string nome;
  std::vector<std::string> grupos;
  std::string xml;
  std::vector<std::string> alertas;
  bool processado = false;
  bool soReforma = false;
};

// Writes the document as the issuing engine would before signing, with a placeholder
// signature so that the schema sees a complete NFe.
DocumentoSchema Gerar(const VarianteSchema& v) {
  TNFe nfe = v.nfe;
  teste::AssinaturaProvisoria(nfe);
  TNFeXmlWriter w(nfe);
  w.Opcoes().GerarTagAssinatura = TpcnTagAssinatura::taSempre;
  w.SetIdCSRT(1);
  w.SetCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
  w.GerarXml();
  return {v.nome, v.grupos, w.Document().SaveToXml(), w.ListaDeAlertas, !nfe.procNFe.nProt.empty(),
          v.soReforma};
}

// Validates every document against one schema in a single xmllint run and returns, per
// document, the lines xmllint wrote about it (empty when it validates).
std::map<std::string, std::string> Validar(const std::vector<const DocumentoSchema*>& docs, const fs::path& xsd) {
  std::vector<std::pair<std::string, std::string>> textos;
  for (const DocumentoSchema* d : docs) textos.emplace_back(d->nome, d->xml);
  return teste::ErrosDoXmllintPorDocumento(textos, xsd);
}

// ---- the variants --------------------------------------------------------------------------

void ComQRCode(TNFe& nfe) {
  // The key is fixed by the document (cNF is set), so the QR text can name it beforehand.
  // An offline sale also names the day, the total and the digest value in its QR text.
  const bool offline = nfe.Ide.tpEmis == TpcnTipoEmissao::teOffLine;
  const std::string chave = MontarChaveDeAcesso(nfe.Ide.cUF, nfe.Emit.CNPJCPF, nfe.Ide.serie, nfe.Ide.dEmi,
                                                nfe.Ide.nNF, offline ? 9 : 1, nfe.Ide.cNF, nfe.Ide.modelo);
  const std::string hash = "0123456789abcdef0123456789abcdef01234567";
  nfe.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + chave + "|2|2|" +
                          (offline ? nfe.Ide.dEmi.Format("dd") + "|" + nfe.Total.ICMSTot.vNF.Format(2) + "|" +
                                         std::string(56, 'a') + "|"
                                   : std::string()) +
                          "1|" + hash;
  nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
}

void UmPagamento(TNFe& nfe, TpcnFormaPagamento forma) {
  nfe.pag.Clear();
  nfe.pag.vTroco = Currency();
  TpagCollectionItem& p = nfe.pag.New();
  p.indPag = TpcnIndicadorPagamento::ipVista;
  p.tPag = forma;
  p.vPag = nfe.Total.ICMSTot.vNF;
  switch (forma) {
    case TpcnFormaPagamento::fpCartaoCredito:
    case TpcnFormaPagamento::fpCartaoDebito:
    case TpcnFormaPagamento::fpPagamentoInstantaneo:
      p.tpIntegra = TtpIntegra::tiPagNaoIntegrado;
      p.CNPJ = "01425787000104";
      p.tBand = TpcnBandeiraCartao::bcVisa;
      p.cAut = "123456";
      p.CNPJReceb = "12345678000195";
      p.idTermPag = "TERM01";
      break;
    case TpcnFormaPagamento::fpOutro: p.xPag = "PERMUTA DE MERCADORIAS"; break;
    case TpcnFormaPagamento::fpSemPagamento: p.vPag = Currency(); break;
    default: break;
  }
}

std::vector<VarianteSchema> VariantesSchema() {
  std::vector<VarianteSchema> v;
  auto nfce = [] {
    TNFe nfe = fixtures::NFCeExemplo();
    ComQRCode(nfe);
    return nfe;
  };
  v.push_back({"nfce_exemplo", nfce(), false,
               {"det", "ICMSSN102", "ICMSTot", "transp", "detPag", "vTroco", "infAdic", "hashCSRT", "qrCode"}});
  v.push_back({"nfe_exemplo", fixtures::NFeExemplo(), false,
               {"dest", "ICMS10", "IPITrib", "PISAliq", "transporta", "vol", "lacres", "fat", "dup", "compra",
                "infRespTec"}});

  for (int i = 0; i <= static_cast<int>(TpcnFormaPagamento::fpFalhaHardware); ++i) {
    const auto forma = static_cast<TpcnFormaPagamento>(i);
    TNFe nfe = nfce();
    UmPagamento(nfe, forma);
    v.push_back({"nfce_tpag_" + CodigoFormaPagamento(forma), std::move(nfe)});
  }
  {
    TNFe nfe = nfce();
    TpagCollectionItem& p = nfe.pag.New();
    p.tPag = TpcnFormaPagamento::fpBoletoBancario;
    p.vPag = ValorSchema("1.00");
    p.dPag = TDateTime::EncodeDate(2024, 5, 6);
    p.CNPJPag = "12345678000195";
    p.UFPag = "SP";
    v.push_back({"nfce_dois_pagamentos_com_cnpj_transacional", std::move(nfe)});
  }
  {
    TNFe nfe = nfce();
    nfe.Dest.CNPJCPF = "123.456.789-09";
    nfe.Dest.xNome = "CONSUMIDOR IDENTIFICADO";
    nfe.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
    v.push_back({"nfce_com_destinatario", std::move(nfe)});
  }
  {
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.Ide.tpEmis = TpcnTipoEmissao::teOffLine;
    nfe.Ide.dhCont = TDateTime::EncodeDateTime(2024, 5, 6, 10, 5, 0);
    nfe.Ide.xJust = "Falha no envio por questões técnicas";
    ComQRCode(nfe);
    v.push_back({"nfce_contingencia_offline", std::move(nfe)});
  }
  {
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Ide.tpEmis = TpcnTipoEmissao::teSVCAN;
    nfe.Ide.dhCont = TDateTime::EncodeDateTime(2024, 5, 6, 14, 0, 0);
    nfe.Ide.xJust = "SEFAZ de origem fora do ar desde as 13h";
    v.push_back({"nfe_contingencia_svcan", std::move(nfe)});
  }
  for (int i = 0; i <= static_cast<int>(TpcnModalidadeFrete::mfSemFrete); ++i) {
    const auto modo = static_cast<TpcnModalidadeFrete>(i);
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Transp.modFrete = modo;
    v.push_back({"nfe_modfrete_" + CodigoModalidadeFrete(modo), std::move(nfe)});
  }
  {
    TNFe nfe = fixtures::NFeExemplo();
    TTransp& t = nfe.Transp;
    t.Transporta.CNPJCPF = "52998224725";  // a person as carrier
    t.Transporta.IE = "ISENTO";
    t.retTransp.vServ = ValorSchema("150");
    t.retTransp.vBCRet = ValorSchema("150");
    t.retTransp.pICMSRet = ValorSchema("12");
    t.retTransp.vICMSRet = ValorSchema("18");
    t.retTransp.CFOP = "5353";
    t.retTransp.cMunFG = 3509502;
    TReboqueCollectionItem& r = t.Reboque.New();
    r.placa = "RBQ1A23";
    r.UF = "SP";
    r.RNTC = "045123790";
    v.push_back({"nfe_transporte_completo", std::move(nfe), false, {"CPF", "retTransp", "veicTransp", "reboque"}});
  }
  {
    TNFe nfe = fixtures::NFeExemplo();
    TTotal& t = nfe.Total;
    t.ISSQNtot.vServ = ValorSchema("100");
    t.ISSQNtot.vBC = ValorSchema("100");
    t.ISSQNtot.vISS = ValorSchema("5");
    t.ISSQNtot.dCompet = TDateTime::EncodeDate(2024, 5, 6);
    t.ISSQNtot.vISSRet = ValorSchema("5");
    t.ISSQNtot.cRegTrib = TpcnRegTribISSQN::RTISSMEEPP;
    t.retTrib.vRetPIS = ValorSchema("0.65");
    t.retTrib.vIRRF = ValorSchema("1.50");
    t.retTrib.vBCIRRF = ValorSchema("100");
    v.push_back({"nfe_totais_de_servico_e_retencoes", std::move(nfe), false, {"ISSQNtot", "retTrib"}});
  }
  {
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Ide.indIntermed = TindIntermed::iiOperacaoComIntermediador;
    nfe.infIntermed.CNPJ = "01425787000104";
    nfe.infIntermed.idCadIntTran = "LOJA-FIXAFORTE";
    TInfAdic& a = nfe.InfAdic;
    a.infAdFisco = "DOCUMENTO EMITIDO POR ME OU EPP";
    TobsContCollectionItem& oc = a.obsCont.New();
    oc.xCampo = "Vendedor";
    oc.xTexto = "12 - MARIA";
    TobsFiscoCollectionItem& of = a.obsFisco.New();
    of.xCampo = "Regime";
    of.xTexto = "TTD 409";
    TprocRefCollectionItem& pr = a.procRef.New();
    pr.nProc = "0001234-56.2024";
    pr.indProc = TpcnIndicadorProcesso::ipJusticaEstadual;
    pr.tpAto = TtpAto::taTermoAcordo;
    nfe.exporta.UFSaidaPais = "SP";
    nfe.exporta.xLocExporta = "PORTO DE SANTOS";
    nfe.exporta.xLocDespacho = "RECINTO ALFANDEGADO";
    nfe.compra.xNEmp = "2024NE000123";
    nfe.compra.xCont = "CT 45/2024";
    Tcana& c = nfe.cana;
    c.safra = "2023/2024";
    c.ref = "05/2024";
    for (int dia = 1; dia <= 2; ++dia) {
      TForDiaCollectionItem& f = c.fordia.New();
      f.dia = dia;
      f.qtde = ValorSchema("1250.5");
    }
    c.qTotMes = 2501;
    c.qTotAnt = 10000;
    c.qTotGer = 12501;
    TDeducCollectionItem& d = c.deduc.New();
    d.xDed = "TAXA DE TRANSPORTE";
    d.vDed = ValorSchema("120");
    c.vFor = ValorSchema("250100");
    c.vTotDed = ValorSchema("120");
    c.vLiqFor = ValorSchema("249980");
    v.push_back({"nfe_grupos_de_fechamento", std::move(nfe), false,
                 {"infIntermed", "obsCont", "obsFisco", "procRef", "exporta", "compra", "cana", "forDia", "deduc"}});
  }
  {
    // Tax reform: IBS/CBS and the selective tax on every item, their totals and vNFTot, a
    // government purchase and an advance-payment reference.
    TNFe nfe = fixtures::NFeExemplo();
    double vBC = 0, vIBSUF = 0, vCBS = 0, vIS = 0;
    for (TDetCollectionItem& det : nfe.Det) {
      const double base = det.Prod.vProd.ToDouble();
      TgIS& is = det.Imposto.ISel;
      is.CSTIS = TCSTIS::cstis000;
      is.cClassTribIS = "000001";
      is.vBCIS = base;
      is.pIS = 1;
      is.vIS = ArredondarDecimal(base * 0.01, 2);
      TIBSCBS& t = det.Imposto.IBSCBS;
      t.CST = TCSTIBSCBS::cst000;
      t.cClassTrib = "000001";
      t.gIBSCBS.vBC = base;
      t.gIBSCBS.gIBSUF.pIBSUF = 0.1;
      t.gIBSCBS.gIBSUF.vIBSUF = ArredondarDecimal(base * 0.001, 2);
      t.gIBSCBS.gCBS.pCBS = 0.9;
      t.gIBSCBS.gCBS.vCBS = ArredondarDecimal(base * 0.009, 2);
      t.gIBSCBS.vIBS = t.gIBSCBS.gIBSUF.vIBSUF;
      vBC += base;
      vIBSUF += t.gIBSCBS.gIBSUF.vIBSUF;
      vCBS += t.gIBSCBS.gCBS.vCBS;
      vIS += is.vIS;
    }
    TTotal& tot = nfe.Total;
    tot.ISTot.vIS = vIS;
    tot.IBSCBSTot.vBCIBSCBS = vBC;
    tot.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF = vIBSUF;
    tot.IBSCBSTot.gIBS.vIBS = vIBSUF;
    tot.IBSCBSTot.gCBS.vCBS = vCBS;
    tot.vNFTot = tot.ICMSTot.vNF.ToDouble() + vIS + vIBSUF + vCBS;
    nfe.Ide.cMunFGIBS = 3509502;
    nfe.Ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgMunicipios;
    nfe.Ide.gCompraGov.pRedutor = 10;
    nfe.Ide.gCompraGov.tpOperGov = TtpOperGov::togFornecimento;
    nfe.Ide.gPagAntecipado.New().refNFe = "35240434567890000130550010000045001739201453";
    v.push_back({"nfe_reforma_tributaria", std::move(nfe), true,
                 {"IS", "IBSCBS", "gIBSCBS", "ISTot", "IBSCBSTot", "vNFTot", "gCompraGov", "gPagAntecipado"}});
  }
  {
    TNFe nfe = nfce();
    TProcNFe& p = nfe.procNFe;
    p.tpAmb = TpcnTipoAmbiente::taHomologacao;
    p.verAplic = "SP_NFCE_PL_009_V4";
    p.chNFe = MontarChaveDeAcesso(35, nfe.Emit.CNPJCPF, 1, nfe.Ide.dEmi, 123, 1, nfe.Ide.cNF, 65);
    p.dhRecbto = TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 35);
    p.nProt = "135240000123456";
    p.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    p.cStat = 100;
    p.xMotivo = "Autorizado o uso da NF-e";
    v.push_back({"nfce_processada", std::move(nfe), false, {"nfeProc", "protNFe", "infNFeSupl"}});
  }
  return v;
}

class NFeXmlWriterSchema : public testing::Test {
 protected:
  // Validates the documents against both packages (only the reform one for soReforma) and
  // fails with xmllint's lines and the writer's alerts for each document refused.
  void ConferirValidos(const std::vector<DocumentoSchema>& docs) {
    for (const char* pacote : kPacotesSchema) {
      const bool reforma = std::string(pacote) == "PL_010_V1.21";
      for (bool processado : {false, true}) {
        std::vector<const DocumentoSchema*> lote;
        for (const DocumentoSchema& d : docs)
          if (d.processado == processado && (reforma || !d.soReforma)) lote.push_back(&d);
        if (lote.empty()) continue;
        const auto erros =
            Validar(lote, teste::Schema(pacote, processado ? "procNFe_v4.00.xsd" : "nfe_v4.00.xsd"));
        for (const DocumentoSchema* d : lote) {
          std::string alertas;
          for (const std::string& a : d->alertas) alertas += "  " + a + "\n";
          EXPECT_EQ(erros.at(d->nome), "") << d->nome << " against " << pacote << "\nalerts:\n" << alertas;
        }
      }
    }
  }

  teste::FusoPorEstado FFuso;
};

TEST_F(NFeXmlWriterSchema, DocumentosDeExemploEVariantesValidam) {
  std::vector<DocumentoSchema> docs;
  for (const VarianteSchema& v : VariantesSchema()) docs.push_back(Gerar(v));
  for (const DocumentoSchema& d : docs)
    for (const std::string& g : d.grupos)
      EXPECT_TRUE(d.xml.find("<" + g + ">") != std::string::npos || d.xml.find("<" + g + " ") != std::string::npos)
          << d.nome << " lacks " << g;
  ConferirValidos(docs);
}

TEST_F(NFeXmlWriterSchema, DocumentoSemPagamentoERecusado) {
  // An NFC-e of 4.00 without payments gets an empty pag, which the schema refuses: the check
  // must see it (the caller is the one that supplies the payment entries).
  VarianteSchema v{"nfce_sem_pagamento", fixtures::NFCeExemplo()};
  v.nfe.pag.Clear();
  const DocumentoSchema d = Gerar(v);
  for (const char* pacote : kPacotesSchema) {
    const auto erros = Validar({&d}, teste::Schema(pacote, "nfe_v4.00.xsd"));
    EXPECT_NE(erros.at(d.nome).find("pag"), std::string::npos) << pacote << ": " << erros.at(d.nome);
  }
}

// A sale whose names come from the outside sales system with stray control characters or bytes
// that are not UTF-8 is still written, with blanks in their place, and the document validates.
TEST_F(NFeXmlWriterSchema, CaracteresQueOXmlNaoLevaNaoImpedemODocumento) {
  VarianteSchema v{"nfce_caracteres_de_fora", fixtures::NFCeExemplo()};
  ComQRCode(v.nfe);
  // The first item's description is the homologation notice; the second one is the sale's.
  v.nfe.Det[1].Prod.xProd = "BANANA\bPRATA\x1A KG \x1B[0m\xC3";
  v.nfe.Emit.xNome = "MERCADINHO BOA\x01VISTA \xE7\xE3 LTDA\b";
  // Attribute texts go through the same cleaning (the field name of an observation).
  auto& obs = v.nfe.InfAdic.obsCont.New();
  obs.xCampo = "PEDIDO\x07N";
  obs.xTexto = "123";
  auto& obsItem = v.nfe.Det[1].obsCont;
  obsItem.xCampo = "LOTE\x1AX";
  obsItem.xTexto = "A1";
  DocumentoSchema d;
  ASSERT_NO_THROW(d = Gerar(v));
  EXPECT_NE(d.xml.find("<xProd>BANANA PRATA KG [0m</xProd>"), std::string::npos) << d.xml;
  EXPECT_NE(d.xml.find("<xNome>MERCADINHO BOA VISTA LTDA</xNome>"), std::string::npos) << d.xml;
  EXPECT_NE(d.xml.find("<obsCont xCampo=\"PEDIDO N\">"), std::string::npos) << d.xml;
  EXPECT_NE(d.xml.find("<obsCont xCampo=\"LOTE X\">"), std::string::npos) << d.xml;
  ConferirValidos({d});
}

}  // namespace
}  // namespace zelt
