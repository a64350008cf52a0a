// tests/fiscal/xml/nfe_xml_writer_transp_test.cpp
// The transport group: always present, the carrier's registration and state rules, the ICMS
// withheld on transport with its city check, the trailer limit, volumes and seals.
#include <gtest/gtest.h>

#include "escritor_grupos.hpp"
#include "fiscal/model/nfe_classes.hpp"

namespace zelt {
namespace {

using escritor_teste::EscritorDeGrupos;
using escritor_teste::V;
using escritor_teste::Xml;

TEST(NFeXmlWriterTransp, SemDadosSoModFrete) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  nfe.Transp.modFrete = TpcnModalidadeFrete::mfSemFrete;
  EscritorDeGrupos w(nfe);
  // Carrier, vehicle, trailers and volumes are left out when empty, whereas modFrete is written
  // regardless; mfSemFrete has the code 9.
  EXPECT_EQ(Xml(w.GerarTransp()), "<transp><modFrete>9</modFrete></transp>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
}

TEST(NFeXmlWriterTransp, GrupoCompletoNaOrdemDoLeiaute) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  TTransp& t = nfe.Transp;
  t.modFrete = TpcnModalidadeFrete::mfContaTerceiros;
  // The punctuation is dropped and the remaining 11 digits make the element a CPF and not a CNPJ.
  t.Transporta.CNPJCPF = "123.456.789-09";
  // The name is written without its accent and with the double space reduced to one, as JOSE DA
  // SILVA.
  t.Transporta.xNome = "JOSÉ  DA SILVA";
  t.veicTransp.placa = "ABC1D23";
  t.Reboque.New().placa = "XYZ9876";
  t.vagao = "V-1";
  t.balsa = "B-2";
  TVolCollectionItem& vol = t.Vol.New();
  vol.pesoB = V("12.3456");
  // Each seal gets a lacres element of its own; the two are not gathered in one.
  vol.Lacres.New().nLacre = "L1";
  vol.Lacres.New().nLacre = "L2";
  t.Vol.New().qVol = 3;
  // An explicit 0 differs from a quantity left unset: this volume is written with qVol 0, while
  // the first one, whose quantity was not given, has no qVol.
  t.Vol.New().qVol = 0;
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarTransp()),
            "<transp><modFrete>2</modFrete>"
            "<transporta><CPF>12345678909</CPF><xNome>JOSE DA SILVA</xNome></transporta>"
            "<veicTransp><placa>ABC1D23</placa></veicTransp>"
            "<reboque><placa>XYZ9876</placa></reboque>"
            "<vagao>V-1</vagao><balsa>B-2</balsa>"
            // A quantity never given is not written, one set to 0 is; zero weights are left
            // out; weights keep three decimals.
            "<vol><pesoB>12.346</pesoB><lacres><nLacre>L1</nLacre></lacres>"
            "<lacres><nLacre>L2</nLacre></lacres></vol>"
            "<vol><qVol>3</qVol></vol><vol><qVol>0</qVol></vol></transp>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
}

TEST(NFeXmlWriterTransp, InscricaoEUFDoTransportador) {
  const struct {
    const char* nome;
    const char* IE;
    const char* UF;
    bool validar;
    const char* esperado;
    std::vector<std::string> alertas;
  } casos[] = {
      {"isento exato", "ISENTO", "SP", true, "<transporta><IE>ISENTO</IE><UF>SP</UF></transporta>", {}},
      {"isento minusculo some", "isento", "SP", false, "<transporta><UF>SP</UF></transporta>", {}},
      {"pontuada vira digitos", "123.456.789", "", false, "<transporta><IE>123456789</IE></transporta>", {}},
      {"errada sem validar", "110042490115", "SP", false,
       "<transporta><IE>110042490115</IE><UF>SP</UF></transporta>", {}},
      {"errada validando", "110042490115", "SP", true,
       "<transporta><IE>110042490115</IE><UF>SP</UF></transporta>",
       {"X07|IE|Inscrição Estadual|Conteúdo inválido"}},
      {"certa validando", "110042490114", "SP", true,
       "<transporta><IE>110042490114</IE><UF>SP</UF></transporta>", {}},
      {"so UF invalida", "", "XX", true, "<transporta><UF>XX</UF></transporta>",
       {"X10|UF|Sigla da UF|Conteúdo inválido"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    nfe.infNFe.Versao = 4.00;
    nfe.Transp.Transporta.IE = c.IE;
    nfe.Transp.Transporta.UF = c.UF;
    EscritorDeGrupos w(nfe);
    // The option has to be set before the group is generated, since the alerts arise while the
    // fields are written.
    w.Opcoes().ValidarInscricoes = c.validar;
    EXPECT_EQ(Xml(w.GerarTransporta()), c.esperado);
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

TEST(NFeXmlWriterTransp, RetencaoDoICMSDoTransporte) {
  const struct {
    const char* nome;
    void (*preparar)(TretTransp&);
    const char* esperado;
    std::vector<std::string> alertas;
  } casos[] = {
      {"vazia", [](TretTransp&) {}, "", {}},
      {"so o municipio", [](TretTransp& r) { r.cMunFG = 3550308; },
       "<retTransp><vServ>0.00</vServ><vBCRet>0.00</vBCRet><pICMSRet>0.00</pICMSRet>"
       "<vICMSRet>0.00</vICMSRet><CFOP></CFOP><cMunFG>3550308</cMunFG></retTransp>",
       {"X16|CFOP|CFOP|Conteúdo inválido", "X16|CFOP|CFOP|Nenhum valor informado"}},
      {"municipio com digito errado",
       [](TretTransp& r) {
         // The dot is removed before writing, so 5.353 becomes 5353 and raises no alert.
         r.CFOP = "5.353";
         // This is the valid 3550308 of the case above with its last digit changed. The code is
         // still written as given and the check adds an alert.
         r.cMunFG = 3550309;
       },
       "<retTransp><vServ>0.00</vServ><vBCRet>0.00</vBCRet><pICMSRet>0.00</pICMSRet>"
       "<vICMSRet>0.00</vICMSRet><CFOP>5353</CFOP><cMunFG>3550309</cMunFG></retTransp>",
       {"X17|cMunFG|Código do Município FG|Conteúdo inválido"}},
      {"valores sem municipio",
       [](TretTransp& r) {
         // Here the amounts open the group. The city that was never set is written as 0 and
         // reported as invalid, so the group does not pass silently without it.
         r.vServ = V("100");
         r.vBCRet = V("100");
         r.pICMSRet = V("12.5");
         r.vICMSRet = V("12.5");
         r.CFOP = "5353";
       },
       "<retTransp><vServ>100.00</vServ><vBCRet>100.00</vBCRet><pICMSRet>12.50</pICMSRet>"
       "<vICMSRet>12.50</vICMSRet><CFOP>5353</CFOP><cMunFG>0</cMunFG></retTransp>",
       {"X17|cMunFG|Código do Município FG|Conteúdo inválido"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    nfe.infNFe.Versao = 4.00;
    c.preparar(nfe.Transp.retTransp);
    EscritorDeGrupos w(nfe);
    EXPECT_EQ(Xml(w.GerarRetTransp()), c.esperado);
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

TEST(NFeXmlWriterTransp, VeiculoComUFInvalida) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  // A state is enough to open veicTransp, which makes the plate mandatory: it is written empty.
  // The alerts come in field order, plate first and then state.
  nfe.Transp.veicTransp.UF = "SX";
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarVeicTransp()), "<veicTransp><placa></placa><UF>SX</UF></veicTransp>");
  EXPECT_EQ(w.ListaDeAlertas, (std::vector<std::string>{"X19|placa|Placa do Veículo|Nenhum valor informado",
                                                        "X20|UF|Sigla da UF|Conteúdo inválido"}));
}

TEST(NFeXmlWriterTransp, LimiteDeCincoReboquesAvisadoAntesDosItens) {
  // Five is the last permitted count and six the first beyond it, so both sides of the limit are
  // covered.
  for (int quantos : {5, 6}) {
    SCOPED_TRACE(quantos);
    TNFe nfe;
    nfe.infNFe.Versao = 4.00;
    for (int i = 0; i < quantos; ++i) {
      TReboqueCollectionItem& r = nfe.Transp.Reboque.New();
      r.placa = "ABC123" + std::to_string(i);
      // Only the first trailer has an invalid state. That gives exactly one item alert, whose
      // place in the list tells whether the limit was reported before the items.
      r.UF = i == 0 ? "ZZ" : "PR";
    }
    EscritorDeGrupos w(nfe);
    // Exceeding the limit adds an alert but drops nothing: with six trailers in the model, six
    // elements come back.
    EXPECT_EQ(w.GerarReboque().size(), static_cast<std::size_t>(quantos));
    std::vector<std::string> esperados;
    if (quantos > 5)
      esperados.push_back("X22|reboque|Reboque|Número de ocorrências maior que o máximo permitido - Máximo 5");
    esperados.push_back("X24|UF|Sigla da UF|Conteúdo inválido");
    EXPECT_EQ(w.ListaDeAlertas, esperados);
  }
}

}  // namespace
}  // namespace zelt
