// tests/fiscal/xml/nfe_xml_writer_test.cpp
// The frame of the NF-e writer: the access key and what it writes back into the model, the
// root (NFe or nfeProc), the order and presence of the groups of infNFe, infNFeSupl, the
// Signature element by option, the file name, and repeatability of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fiscal/xml/nfe_xml_writer_teste.hpp"
#include "fixtures/documentos.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

using teste::ElementoInfNFe;
using teste::ElementoNFe;
using teste::EscritorAberto;

// gtest builds a fresh fixture object for each test and destroys it afterwards, so FFuso is in
// place before the body creates its TNFe and calls the writer, and is gone before the next test
// starts.
class NFeXmlWriterFrame : public ::testing::Test {
 protected:
  teste::FusoPorEstado FFuso;
};

TEST_F(NFeXmlWriterFrame, ChaveIdECodigosVoltamAoModelo) {
  TNFe nfe = fixtures::NFCeExemplo();
  TNFeXmlWriter w(nfe);
  w.GerarXml();

  // The expected key is assembled from literals, with only the issue date taken from the model. A
  // writer that puts a wrong series, number or code into its key therefore cannot agree with it by
  // accident.
  const std::string chave = MontarChaveDeAcesso(35, "12345678000195", 1, nfe.Ide.dEmi, 123, 1,
                                                48213579, 65);
  EXPECT_EQ(nfe.infNFe.ID, "NFe" + chave);
  EXPECT_EQ(nfe.Ide.cNF, 48213579);
  // The check digit is the last character of the key; subtracting '0' turns it into the integer
  // the model holds.
  EXPECT_EQ(nfe.Ide.cDV, chave.back() - '0');
  EXPECT_EQ(w.ObterNomeArquivo(), chave + "-nfe.xml");

  // The model was checked above. From here the same values are looked for in the generated XML, so
  // model and document cannot drift apart.
  TZeltXmlNode inf = ElementoInfNFe(w);
  EXPECT_EQ(inf.AttributeValue("Id"), nfe.infNFe.ID);
  EXPECT_EQ(inf.AttributeValue("versao"), "4.00");
  EXPECT_EQ(inf.Find("ide").Find("cDV").Content(), std::string(1, chave.back()));
}

TEST_F(NFeXmlWriterFrame, CodigoNumericoZeroEhSorteadoEGuardado) {
  TNFe nfe = fixtures::NFCeExemplo();
  // Zero means that no code has been chosen: the writer then has to draw one, store it in the
  // model and use it in the key.
  nfe.Ide.cNF = 0;
  teste::FonteFixa fonte(16909060);
  TNFeXmlWriter w(nfe);
  w.SetFonteAleatoria(fonte);
  w.GerarXml();

  // At least one draw is asked for, not exactly one, and cNF is not compared with the number of
  // the source. What counts is that the stored code is non-zero and is the one inside the key.
  EXPECT_GE(fonte.Chamadas, 1);
  EXPECT_NE(nfe.Ide.cNF, 0);
  EXPECT_EQ(nfe.Ide.cNF, ParteCodigoDaChave(nfe.infNFe.ID));
  EXPECT_EQ(nfe.Ide.cDV, ParteDigitoDaChave(nfe.infNFe.ID));
  int digito = -1;
  // SomenteNumeros drops the "NFe" prefix and leaves 44 digits. The digit is computed anew from
  // the first 43 and compared with the stored one. ASSERT stops the test here if no digit could be
  // computed, since digito would still be -1.
  ASSERT_TRUE(DigitoDaChaveDeAcesso(SomenteNumeros(nfe.infNFe.ID).substr(0, 43), digito));
  EXPECT_EQ(nfe.Ide.cDV, digito);
  // The element has a fixed width of eight digits, so a code of 1234 would have to appear as
  // 00001234.
  EXPECT_EQ(ElementoInfNFe(w).Find("ide").Find("cNF").Content(),
            CompletarEsquerda(std::to_string(nfe.Ide.cNF), 8));

  // The regeneration (after signing) must keep the key: no second draw.
  const std::string id = nfe.infNFe.ID;
  // The count is remembered and not assumed to be 1, because the first run may draw more than
  // once.
  const int chamadas = fonte.Chamadas;
  w.GerarXml();
  EXPECT_EQ(nfe.infNFe.ID, id);
  EXPECT_EQ(fonte.Chamadas, chamadas);
}

TEST_F(NFeXmlWriterFrame, AvulsaEmprestaSeuCNPJAChave) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Avulsa.CNPJ = "23456789000195";
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  // The CNPJ starts at offset 6 of the key, after two digits for the state and four for year and
  // month, and is 14 digits long.
  EXPECT_EQ(SomenteNumeros(nfe.infNFe.ID).substr(6, 14), "23456789000195");

  // The writer works on the model it was given, so clearing the field is enough: the next run puts
  // 34567890000130 into the key and nothing of the first run's CNPJ remains.
  nfe.Avulsa.CNPJ.clear();
  w.GerarXml();
  EXPECT_EQ(SomenteNumeros(nfe.infNFe.ID).substr(6, 14), "34567890000130");
}

TEST_F(NFeXmlWriterFrame, RaizNFeOuNfeProcConformeProtocolo) {
  TNFe nfe = fixtures::NFCeExemplo();
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  TZeltXmlNode raiz = w.Document().Root();
  EXPECT_EQ(raiz.Name(), "NFe");
  EXPECT_EQ(raiz.NamespaceURI(), "http://www.portalfiscal.inf.br/nfe");

  // The protocol number is the one thing changed between the two runs, so it alone turns the root
  // from NFe into nfeProc.
  nfe.procNFe.nProt = "135240000012345";
  w.GerarXml();
  // The root has to be fetched again after a run; the node held until now belongs to the result of
  // the previous one.
  raiz = w.Document().Root();
  EXPECT_EQ(raiz.Name(), "nfeProc");
  EXPECT_EQ(raiz.NamespaceURI(), "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(raiz.AttributeValue("versao"), "4.00");
  EXPECT_EQ(teste::NomesDosFilhos(raiz), (std::vector<std::string>{"NFe", "protNFe"}));
  EXPECT_EQ(raiz.Find("NFe").NamespaceURI(), "http://www.portalfiscal.inf.br/nfe");
}

TEST_F(NFeXmlWriterFrame, VersaoDaRaizSegueOLeiaute) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.infNFe.Versao = 3.1;
  nfe.procNFe.nProt = "135240000012345";
  // The open writer is needed here because the test reads run fields such as FpChaveNFe, which
  // TNFeXmlWriter does not offer publicly.
  EscritorAberto w(nfe);
  w.GerarXml();
  // The version is a double in the model but text with two decimals in the document: 3.1 is
  // written as 3.10, on the root and on infNFe alike.
  EXPECT_EQ(w.Document().Root().AttributeValue("versao"), "3.10");
  EXPECT_EQ(ElementoInfNFe(w).AttributeValue("versao"), "3.10");
  EXPECT_EQ(w.FpChaveNFe, SomenteNumeros(nfe.infNFe.ID));

  // The switches of the run, for the layouts that tell them apart.
  struct Caso {
    double versao;
    bool tcDe4;
    TZeltTipoCampo taxa, precoUnitario;
  };
  // Two thresholds show in the table: the unit price goes from four to ten decimals at 2.00, and
  // rates go from two to four at 3.10, together with FpUsar_tcDe4.
  const Caso casos[] = {
      {1.10, false, TZeltTipoCampo::tcDe2, TZeltTipoCampo::tcDe4},
      {2.00, false, TZeltTipoCampo::tcDe2, TZeltTipoCampo::tcDe10},
      {3.00, false, TZeltTipoCampo::tcDe2, TZeltTipoCampo::tcDe10},
      {3.10, true, TZeltTipoCampo::tcDe4, TZeltTipoCampo::tcDe10},
      {4.00, true, TZeltTipoCampo::tcDe4, TZeltTipoCampo::tcDe10},
  };
  // One writer goes through all the layouts, so each run has to derive the switches anew. The 3.1
  // run above leaves rates at four decimals, for instance, and the first case, 1.10, must bring
  // them back to two.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.versao);
    nfe.infNFe.Versao = c.versao;
    w.GerarXml();
    EXPECT_EQ(w.FpUsar_tcDe4, c.tcDe4);
    EXPECT_EQ(w.FormatoValor4ou2, c.taxa);
    EXPECT_EQ(w.FormatoValor10ou4, c.precoUnitario);
  }
}

TEST_F(NFeXmlWriterFrame, InfNFeSuplComQRCodeEmCDATAOuTextoEscapado) {
  const std::string url = "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica";
  // This older form separates its parameters with &, and the table expects it inside a CDATA
  // section.
  const std::string qrAntigo = url + "/Paginas/ConsultaQRCode.aspx?chNFe=3524&nVersao=100&tpAmb=2&cHashQRCode=ABC";
  // This form has a single parameter p with its parts split by |. It contains no &, so the
  // escaping in the expected text leaves it unchanged.
  const std::string qrNovo = url + "/Paginas/ConsultaQRCode.aspx?p=35240512345678000195650010000001231482135790|2|2|1|ABC";
  struct Caso {
    std::string qrCode;
    std::string esperado;  // infNFeSupl as saved, "" when absent
  };
  const Caso casos[] = {
      {"", ""},
      {qrNovo, "<infNFeSupl><qrCode>" + SubstituirTudo(qrNovo, "&", "&amp;") +
                   "</qrCode><urlChave>https://www.nfce.fazenda.sp.gov.br/consulta</urlChave></infNFeSupl>"},
      {qrAntigo, "<infNFeSupl><qrCode><![CDATA[" + qrAntigo +
                     "]]></qrCode><urlChave>https://www.nfce.fazenda.sp.gov.br/consulta</urlChave></infNFeSupl>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.qrCode);
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.infNFeSupl.qrCode = c.qrCode;
    nfe.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
    TNFeXmlWriter w(nfe);
    w.GerarXml();
    TZeltXmlNode supl = ElementoNFe(w).Find("infNFeSupl");
    // A node that was not found converts to false, which maps an absent group to the empty string
    // of the first case.
    EXPECT_EQ(supl ? teste::SemNamespaceNFe(supl.OuterXml()) : "", c.esperado);
    if (supl) {
      // Read back as content, both spellings must give the URL that was put in: neither the CDATA
      // marks nor the escaping belong to the value.
      EXPECT_EQ(supl.Find("qrCode").Content(), c.qrCode);
    }
  }

  // Before 4.00 there is no urlChave.
  TNFe nfe = fixtures::NFCeExemplo();
  // urlChave is filled here as well, so its absence from the result is due to the layout version
  // and not to an empty field.
  nfe.infNFe.Versao = 3.10;
  nfe.infNFeSupl.qrCode = qrNovo;
  nfe.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  EXPECT_EQ(teste::NomesDosFilhos(ElementoNFe(w).Find("infNFeSupl")), std::vector<std::string>{"qrCode"});
}

TEST_F(NFeXmlWriterFrame, AssinaturaConformeOpcao) {
  using T = TpcnTagAssinatura;
  struct Caso {
    T modo;
    bool assinada;
    bool escrita;
  };
  // Every mode is paired with an unsigned and a signed note. taSempre and taNunca ignore the
  // state, taSomenteSeAssinada follows it, and taSomenteParaNaoAssinada is its opposite.
  const Caso casos[] = {
      {T::taSempre, false, true},
      {T::taSempre, true, true},
      {T::taNunca, false, false},
      {T::taNunca, true, false},
      {T::taSomenteSeAssinada, false, false},
      {T::taSomenteSeAssinada, true, true},
      {T::taSomenteParaNaoAssinada, false, true},
      {T::taSomenteParaNaoAssinada, true, false},
  };
  for (const Caso& c : casos) {
    // The trace packs both inputs into one number: 21 is the mode of value 2 with a signed note,
    // 20 the same mode with an unsigned one.
    SCOPED_TRACE(static_cast<int>(c.modo) * 10 + c.assinada);
    TNFe nfe = fixtures::NFCeExemplo();
    // A QR code makes infNFeSupl appear, without which the position of Signature after it could
    // not be checked.
    nfe.infNFeSupl.qrCode = "https://www.nfce.fazenda.sp.gov.br/qrcode?p=3524|2|2|1|ABCDEF0123456789ABCDEF";
    if (c.assinada) {
      nfe.signature.DigestValue = "ZGlnZXN0";
      nfe.signature.SignatureValue = "YXNzaW5hdHVyYQ==";
      nfe.signature.X509Certificate = "Y2VydGlmaWNhZG8=";
    }
    TNFeXmlWriter w(nfe);
    w.Opcoes().GerarTagAssinatura = c.modo;
    w.GerarXml();
    TZeltXmlNode nfeNo = ElementoNFe(w);
    // Where no Signature is written the model must stay untouched too: URI is still empty after
    // the run.
    if (!c.escrita) {
      EXPECT_FALSE(nfeNo.FindAnyNs("Signature"));
      EXPECT_EQ(nfe.signature.URI, "");
      continue;
    }
    // Signature comes after infNFeSupl, in the XML-Signature namespace, and points at infNFe.
    EXPECT_EQ(teste::NomesDosFilhos(nfeNo), (std::vector<std::string>{"infNFe", "infNFeSupl", "Signature"}));
    TZeltXmlNode sig = nfeNo.FindAnyNs("Signature");
    EXPECT_EQ(sig.NamespaceURI(), "http://www.w3.org/2000/09/xmldsig#");
    // The writer stores the reference in the model as well, as "#" followed by the Id of infNFe.
    // This holds for unsigned notes too, whose SignatureValue is written empty.
    EXPECT_EQ(nfe.signature.URI, "#" + nfe.infNFe.ID);
    EXPECT_EQ(sig.FindAnyNs("SignedInfo").FindAnyNs("Reference").AttributeValue("URI"), "#" + nfe.infNFe.ID);
    EXPECT_EQ(sig.FindAnyNs("SignatureValue").Content(), nfe.signature.SignatureValue);
  }
}

TEST_F(NFeXmlWriterFrame, DestinatarioDaNFCeSoComConsumidorIdentificado) {
  struct Caso {
    const char* nome;
    int modelo;
    std::string cpf, idEstrangeiro, uf;
    bool temDest;
  };
  // For model 65 any one of a CPF, a foreign id or the state EX brings dest into the document, and
  // a CPF of blanks counts as none. Model 55 has dest even with all three empty.
  const Caso casos[] = {
      {"NFC-e sem consumidor", 65, "", "", "", false},
      {"NFC-e com CPF", 65, "52998224725", "", "", true},
      {"NFC-e com CPF só de brancos", 65, "   ", "", "", false},
      {"NFC-e de estrangeiro", 65, "", "AB123456", "", true},
      {"NFC-e com UF EX", 65, "", "", "EX", true},
      {"NF-e sem nada", 55, "", "", "", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.Ide.modelo = c.modelo;
    // The three deciding fields are overwritten in every case, with empty text too, so that no
    // value of the fixture's consumer takes part in the outcome.
    nfe.Dest.CNPJCPF = c.cpf;
    nfe.Dest.idEstrangeiro = c.idEstrangeiro;
    nfe.Dest.EnderDest.UF = c.uf;
    TNFeXmlWriter w(nfe);
    w.GerarXml();
    EXPECT_EQ(static_cast<bool>(ElementoInfNFe(w).Find("dest")), c.temDest);
  }
}

TEST_F(NFeXmlWriterFrame, GruposDeInfNFeNaOrdemDoLeiaute) {
  TNFe nfe = fixtures::NFeExemplo();
  // These four entries bring in avulsa, retirada, entrega and agropecuario, which are asked for by
  // name at the end of the test.
  nfe.Avulsa.CNPJ = "23456789000195";
  nfe.Retirada.xLgr = "RUA A";
  nfe.Entrega.xLgr = "RUA B";
  nfe.agropecuario.defensivo.New().nReceituario = "R1";
  TNFeXmlWriter w(nfe);
  w.GerarXml();

  // The groups this order is about; each appears once, in this order, agropecuario last.
  const std::vector<std::string> ordem = {"ide",  "emit",  "avulsa", "dest", "retirada", "entrega",
                                          "autXML", "det",  "total", "transp", "cobr",    "pag",
                                          "infIntermed", "infAdic", "exporta", "compra", "cana",
                                          "infRespTec", "agropecuario"};
  std::vector<std::string> vistos;
  // Neighbours of the same name are merged, so det, det, det counts once. A det that came back
  // after total would stay in the list as a second entry and fail the order check below.
  for (const std::string& nome : teste::NomesDosFilhos(ElementoInfNFe(w)))
    if (vistos.empty() || vistos.back() != nome) vistos.push_back(nome);
  // pos moves forward through ordem and never back. Groups missing from the document are passed
  // over, while a name that is out of order or unknown drives pos to the end, after which every
  // later name fails as well.
  std::size_t pos = 0;
  for (const std::string& nome : vistos) {
    SCOPED_TRACE(nome);
    while (pos < ordem.size() && ordem[pos] != nome) ++pos;
    EXPECT_LT(pos, ordem.size()) << "fora de ordem ou desconhecido";
  }
  EXPECT_EQ(vistos.front(), "ide");
  EXPECT_EQ(vistos.back(), "agropecuario");
  // The walk above tolerates missing groups, so the presence of these seven has to be checked
  // separately.
  for (const char* nome : {"ide", "emit", "avulsa", "dest", "retirada", "entrega", "autXML"})
    EXPECT_TRUE(ElementoInfNFe(w).Find(nome)) << nome;
}

TEST_F(NFeXmlWriterFrame, PagamentoConformeModeloEVersao) {
  struct Caso {
    double versao;
    int modelo;
    std::size_t pags;
  };
  const Caso casos[] = {
      {3.10, 55, 0},  // NF-e before 4.00: no payment group
      {3.10, 65, 2},  // one pag per payment
      {4.00, 55, 1},  // from 4.00 one pag holding every detPag
      {4.00, 65, 1},
  };
  for (const Caso& c : casos) {
    // Version and model are folded into one number: 4.00 with model 65 is traced as 465.
    SCOPED_TRACE(c.versao * 100 + c.modelo);
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.infNFe.Versao = c.versao;
    nfe.Ide.modelo = c.modelo;
    // This payment joins what the fixture already holds. The count of 2 for layout 3.10 relies on
    // the fixture bringing exactly one payment of its own.
    nfe.pag.New().vPag = Currency::FromString("1.00");
    TNFeXmlWriter w(nfe);
    w.GerarXml();
    EXPECT_EQ(ElementoInfNFe(w).FindAll("pag").size(), c.pags);
  }
}

TEST_F(NFeXmlWriterFrame, DuasExecucoesDaoOMesmoTexto) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Ide.cNF = 0;  // drawn once, then kept
  nfe.Ide.cMunFG = 1234567;  // an alert, to see that the list starts afresh
  nfe.procNFe.nProt = "135240000012345";
  nfe.infNFeSupl.qrCode = "https://www.nfce.fazenda.sp.gov.br/qrcode?p=3524|2|2|1|ABCDEF0123456789ABCDEF";
  EscritorAberto w(nfe);
  w.Opcoes().GerarTagAssinatura = TpcnTagAssinatura::taSempre;

  w.Opcoes().IdentarXML = true;  // no effect on this writer
  w.GerarXml();
  const std::string primeiro = w.SalvarXml();
  // SalvarXml and the document must give the same text, and the next line shows that it has no
  // line break although indenting was asked for.
  EXPECT_EQ(primeiro, w.Document().SaveToXml());
  EXPECT_EQ(primeiro.find('\n'), std::string::npos);
  const std::vector<std::string> alertas = w.ListaDeAlertas;
  // Without an alert in the first run, the comparison of the two lists below would prove nothing.
  ASSERT_FALSE(alertas.empty());

  w.FpGerarGrupoIBSCBSTot = true;  // left over by a reform document
  w.GerarXml();
  // Equal text also means that the code drawn in the first run was kept, and equal alerts that the
  // second run replaced the list instead of appending to it.
  EXPECT_EQ(w.SalvarXml(), primeiro);
  EXPECT_EQ(w.ListaDeAlertas, alertas);
  EXPECT_FALSE(w.FpGerarGrupoIBSCBSTot);
  EXPECT_FALSE(ElementoInfNFe(w).Find("total").Find("IBSCBSTot"));
}

// Writing the closing anew after infNFeSupl and the signature changed gives the text and the
// alerts of a whole run on the changed model, from any closing to any other: none, a QR code
// alone, a signature alone, both; a too long QR code adds its alert, a corrected one drops it.
TEST_F(NFeXmlWriterFrame, FechamentoRefeitoComoUmaExecucaoInteira) {
  const std::string qrCurto = "https://www.nfce.fazenda.sp.gov.br/qrcode?p=3524|2|2|1|ABCDEF0123456789ABCDEF";
  // The thousand extra characters are there to push the QR code over its permitted length and so
  // raise the alert that the shorter one does not.
  const std::string qrLongo = qrCurto + std::string(1000, 'A');
  struct Fechamento {
    const char* nome;
    std::string qrCode;
    bool assinada;
  };
  const Fechamento fechamentos[] = {
      {"nenhum", "", false}, {"QR", qrCurto, false}, {"assinatura", "", true},
      {"QR e assinatura", qrCurto, true}, {"QR longo e assinatura", qrLongo, true}};
  // Brings the model to one closing whatever it held before. The signature is emptied first,
  // because a run also writes its URI there, and urlChave is cleared together with the QR code.
  const auto Aplicar = [](TNFe& nfe, const Fechamento& f) {
    nfe.infNFeSupl.qrCode = f.qrCode;
    nfe.infNFeSupl.urlChave = f.qrCode.empty() ? "" : "https://www.nfce.fazenda.sp.gov.br/consulta";
    nfe.signature = {};
    if (f.assinada) {
      nfe.signature.DigestValue = "ZGlnZXN0";
      nfe.signature.SignatureValue = "YXNzaW5hdHVyYQ==";
      nfe.signature.X509Certificate = "Y2VydGlmaWNhZG8=";
    }
  };
  // Two roots times five closings before and five after make 50 passes, among them those where
  // nothing changes, such as "QR -> QR".
  for (const bool processada : {false, true}) {
    for (const Fechamento& antes : fechamentos) {
      for (const Fechamento& depois : fechamentos) {
        SCOPED_TRACE(std::string(processada ? "nfeProc, " : "NFe, ") + antes.nome + " -> " + depois.nome);
        TNFe nfe = fixtures::NFCeExemplo();
        nfe.Ide.cMunFG = 1234567;  // an alert of infNFe, which must stay
        if (processada) nfe.procNFe.nProt = "135240000012345";
        Aplicar(nfe, antes);
        TNFeXmlWriter w(nfe);
        w.GerarXml();
        Aplicar(nfe, depois);
        // GerarFechamento builds on the preceding GerarXml: infNFe and its alerts come from that
        // run, and only what follows infNFe reflects the changed model.
        w.GerarFechamento();
        // Text and alerts are taken before the second writer runs, because that writer shares the
        // same model and writes into it.
        const std::string refeito = w.SalvarXml();
        const std::vector<std::string> alertas = w.ListaDeAlertas;

        // A new writer on the changed model gives the reference. It carries nothing over from the
        // first closing, so any leftover in the refreshed document or alert list shows as a
        // difference.
        TNFeXmlWriter inteiro(nfe);
        inteiro.GerarXml();
        EXPECT_EQ(refeito, inteiro.SalvarXml());
        EXPECT_EQ(alertas, inteiro.ListaDeAlertas);
      }
    }
  }
}

}  // namespace
}  // namespace zelt
