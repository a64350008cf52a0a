// tests/fiscal/xml/nfe_xml_reader_test.cpp
// The NF-e reader's frame and header: what ends a read (with its exact message), the root
// forms, a hand-made processed NFC-e that differs from our writer's output in every way the
// layout allows, and the header's edge cases (cNF 0, codes outside their tables, missing
// recipient, country defaults, version switches, lists appended).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fixtures/documentos.hpp"
#include "leitor_teste.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt {
namespace {

using teste::Documento;
using teste::Ler;
using teste::LerEm;

// ---------------------------------------------------------------------------------------
// What ends a read
// ---------------------------------------------------------------------------------------

enum class Tipo { Zelt, Xml, Conversao };

// One row of the error table. tipo picks how the exception's class is checked, and nome goes into
// the trace so that a failing row can be told from the others.
struct CasoErro {
  const char* nome;
  std::string xml;
  Tipo tipo;
  std::string mensagem;  // empty: the parser's own text, not pinned
};

// Runs every row through a new reader and checks both the class and the text of what LerXml
// raises. The message is part of the contract: conversion errors quote the offending text and give
// the path from the root to the element or attribute, so renaming an element or changing the path
// format breaks rows here.
TEST(TNFeXmlReaderErros, CadaFalhaComSuaMensagem) {
  // Some rows depend on exact positions. In "NUL depois da raiz" the well-formed part is 44 bytes
  // long, so the null is byte 45 counted from one, and it is appended to a std::string because a
  // plain literal would end there. In "vPag em outro detPag" the first payment is valid and the
  // second is not, so the path must say detPag[2], again counted from one.
  const CasoErro casos[] = {
      {"vazio", "", Tipo::Zelt, "Arquivo xml da Nfe não carregado."},
      {"mal formado", "<NFe><infNFe>", Tipo::Xml, ""},
      {"DOCTYPE recusado",
       R"(<!DOCTYPE NFe [<!ENTITY x "y">]><NFe><infNFe Id="NFe1" versao="4.00">&x;</infNFe></NFe>)",
       Tipo::Xml, ""},
      {"sem infNFe", "<NFe><ide/></NFe>", Tipo::Zelt, "Arquivo xml incorreto."},
      {"infNFe um nível abaixo", "<NFe><x><infNFe Id=\"NFe1\" versao=\"4.00\"/></x></NFe>", Tipo::Zelt,
       "Arquivo xml incorreto."},
      {"outra raiz sem infNFe", "<documento><ide/></documento>", Tipo::Zelt, "Arquivo xml incorreto."},
      {"sem Id", R"(<NFe><infNFe versao="4.00"/></NFe>)", Tipo::Zelt, "Não encontrei o atributo: Id"},
      {"sem versao", R"(<NFe><infNFe Id="NFe1"/></NFe>)", Tipo::Zelt, "Não encontrei o atributo: versao"},
      {"versao não numérica", R"(<NFe><infNFe Id="NFe1" versao="4.x"/></NFe>)", Tipo::Conversao,
       "'4.x' não é um valor numérico válido em /NFe/infNFe/@versao"},
      {"versao com dois pontos", R"(<NFe><infNFe Id="NFe1" versao="4.00.1"/></NFe>)", Tipo::Conversao,
       "'4.00.1' não é um valor numérico válido em /NFe/infNFe/@versao"},
      {"versao vazia", R"(<nfeProc><NFe><infNFe Id="NFe1" versao=" "/></NFe></nfeProc>)", Tipo::Conversao,
       "'' não é um valor numérico válido em /nfeProc/NFe/infNFe/@versao"},
      {"versao desconhecida", R"(<NFe><infNFe Id="NFe1" versao="4.01"/></NFe>)", Tipo::Conversao,
       "'4.01' não é uma versão de leiaute conhecida em /NFe/infNFe/@versao"},
      {"versao com milhar", R"(<NFe><infNFe Id="NFe1" versao="1.004,5"/></NFe>)", Tipo::Conversao,
       "'1.004,5' não é um valor numérico válido em /NFe/infNFe/@versao"},
      {"nNF com expoente", Documento("<ide><nNF>1e3</nNF></ide>"), Tipo::Conversao,
       "'1e3' não é um valor inteiro válido em /NFe/infNFe/ide/nNF"},
      {"nNF com letras", Documento("<ide><nNF>12abc34</nNF></ide>"), Tipo::Conversao,
       "'12abc34' não é um valor inteiro válido em /NFe/infNFe/ide/nNF"},
      {"cNF além de 32 bits", Documento("<ide><cNF>99999999999</cNF></ide>"), Tipo::Conversao,
       "'99999999999' não é um valor inteiro válido em /NFe/infNFe/ide/cNF"},
      {"vProd com dois pontos",
       teste::DocumentoComItem("<prod><vProd>12.5.6</vProd></prod>") , Tipo::Conversao,
       "'12.5.6' não é um valor numérico válido em /NFe/infNFe/det/prod/vProd"},
      {"vUnCom NaN", teste::DocumentoComItem("<prod><vUnCom>NaN</vUnCom></prod>"), Tipo::Conversao,
       "'NaN' não é um valor numérico válido em /NFe/infNFe/det/prod/vUnCom"},
      {"vNF com expoente", Documento("<total><ICMSTot><vNF>1e3</vNF></ICMSTot></total>"), Tipo::Conversao,
       "'1e3' não é um valor numérico válido em /NFe/infNFe/total/ICMSTot/vNF"},
      {"vPag em outro detPag", Documento("<pag><detPag><tPag>01</tPag><vPag>1.00</vPag></detPag>"
                                          "<detPag><tPag>01</tPag><vPag>1,00,0</vPag></detPag></pag>"),
       Tipo::Conversao, "'1,00,0' não é um valor numérico válido em /NFe/infNFe/pag/detPag[2]/vPag"},
      {"protocolo", R"(<nfeProc><protNFe><infProt><cStat>1OO</cStat></infProt></protNFe></nfeProc>)",
       Tipo::Conversao, "'1OO' não é um valor inteiro válido em /nfeProc/protNFe/infProt/cStat"},
      {"atributos demais", "<NFe>" + std::string("<infNFe") + [] {
         // Builds attributes a0 to a299, 300 in all, to pass the limit of 256 that the expected
         // message names. Each name differs because XML forbids repeating an attribute in one
         // element, and a repeat would be a different error.
         std::string a;
         for (int i = 0; i < 300; ++i) a += " a" + std::to_string(i) + "='1'";
         return a;
       }() + "/></NFe>", Tipo::Xml, "Elemento XML infNFe com mais de 256 atributos"},
      {"NUL depois da raiz", std::string("<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"/></NFe>") + '\0' + "<x/>", Tipo::Xml,
       "Documento XML com caractere nulo (byte 45)"},
      {"tpNFDebito 99", Documento("<ide><tpNFDebito>99</tpNFDebito></ide>"), Tipo::Zelt,
       "Valor string inválido para TtpNFDebito: 99"},
      {"tpNFCredito 9", Documento("<ide><tpNFCredito>9</tpNFCredito></ide>"), Tipo::Zelt,
       "Valor string inválido para TtpNFCredito: 9"},
      {"indPag de ide", Documento("<ide><indPag>5</indPag></ide>", "3.10"), Tipo::Zelt,
       "Valor string inválido para TpcnIndicadorPagamento: 5"},
      {"indPag de detPag", Documento("<pag><detPag><indPag>7</indPag><tPag>01</tPag></detPag></pag>"), Tipo::Zelt,
       "Valor string inválido para TpcnIndicadorPagamento: 7"},
      {"tpEnteGov", Documento("<ide><gCompraGov><tpEnteGov>8</tpEnteGov></gCompraGov></ide>"), Tipo::Zelt,
       "Valor string inválido para TtpEnteGov: 8"},
      {"tpGuia", Documento("<agropecuario><guiaTransito><tpGuia>9</tpGuia></guiaTransito></agropecuario>"),
       Tipo::Zelt, "Valor string inválido para TtpGuia: 9"},
      {"CST de IBS/CBS 999",
       teste::DocumentoComItem("<imposto><IBSCBS><CST>999</CST></IBSCBS></imposto>"), Tipo::Zelt,
       "Valor string inválido para TCSTIBSCBS: 999"},
      {"CSTReg", teste::DocumentoComItem("<imposto><IBSCBS><CST>000</CST><gIBSCBS><gTribRegular><CSTReg>1"
                                         "</CSTReg></gTribRegular></gIBSCBS></IBSCBS></imposto>"),
       Tipo::Zelt, "Valor string inválido para TCSTIBSCBS: 1"},
      {"CSTIS", teste::DocumentoComItem("<imposto><IS><CSTIS>001</CSTIS></IS></imposto>"), Tipo::Zelt,
       "Valor string inválido para TCSTIS: 001"},
      {"dia de forDia não inteiro", Documento(R"(<cana><forDia dia="5a"><qtde>1</qtde></forDia></cana>)"),
       Tipo::Conversao, "'5a' não é um valor inteiro válido em /NFe/infNFe/cana/forDia/@dia"},
      {"forDia sem dia", Documento("<cana><forDia><qtde>1</qtde></forDia></cana>"), Tipo::Conversao,
       "'' não é um valor inteiro válido em /NFe/infNFe/cana/forDia/@dia"},
      {"data ilegível", Documento("<ide><dhEmi>ontem</dhEmi></ide>"), Tipo::Conversao,
       "'ontem' não é uma data válida em /NFe/infNFe/ide/dhEmi"},
  };
  // Model and reader are created inside the loop, so whatever a failed read leaves behind cannot
  // reach the next row.
  for (const CasoErro& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    TNFeXmlReader leitor(nfe);
    // Arquivo receives the XML text itself, not a file name. The first row leaves it empty and
    // gets the "não carregado" message.
    leitor.Arquivo = c.xml;
    try {
      leitor.LerXml();
      // ADD_FAILURE records the failure and lets the loop go on to the remaining rows; FAIL would
      // return from the test at the first one.
      ADD_FAILURE() << "no exception";
    } catch (const EZeltException& e) {
      // All three kinds arrive through the same EZeltException handler, so the handler alone does
      // not tell them apart and the class needs its own check.
      switch (c.tipo) {
        case Tipo::Zelt:
          // typeid demands exactly the base class. A conversion or XML error would also be caught
          // here, and a dynamic_cast to the base would accept it, so an error that changed its
          // kind would go unnoticed.
          EXPECT_EQ(typeid(e), typeid(EZeltException));
          break;
        case Tipo::Xml:
          // The cast accepts EZeltXmlException and whatever derives from it, unlike the exact
          // match asked of Tipo::Zelt.
          EXPECT_NE(dynamic_cast<const EZeltXmlException*>(&e), nullptr) << e.what();
          break;
        case Tipo::Conversao:
          EXPECT_NE(dynamic_cast<const EConvertError*>(&e), nullptr) << e.what();
          break;
      }
      if (!c.mensagem.empty()) {
        // c.mensagem is a std::string, so this compares the characters and not the pointers, and
        // it covers the whole message rather than a part of it.
        EXPECT_EQ(e.what(), c.mensagem);
      }
    }
  }
}

// The text set here is one that other tests read without error, so the missing destination is the
// sole cause of the exception.
TEST(TNFeXmlReaderErros, SemDestinoRecusaAntesDeOlharOTexto) {
  // The cast gives the null a type and so selects the constructor taking a pointer; the other
  // tests here that build a reader pass a reference.
  TNFeXmlReader leitor(static_cast<TNFe*>(nullptr));
  leitor.Arquivo = Documento("");
  try {
    leitor.LerXml();
    FAIL() << "no exception";
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Destino não informado, informe a classe [TNFe] de destino.");
  }
}

// A read that raises keeps what it read before the failing element.
TEST(TNFeXmlReaderErros, FalhaDeixaOModeloLidoAteAli) {
  // The model is declared outside and filled through LerEm, because Ler returns its model by value
  // and would have nothing to return after an exception.
  TNFe nfe;
  // nNF is valid and stands before tpNFDebito, whose code 99 raises. The value 77 must therefore
  // already be in the model when the read stops: fields are stored as they are read, with no
  // rollback.
  EXPECT_THROW(LerEm(nfe, Documento("<ide><nNF>77</nNF><tpNFDebito>99</tpNFDebito></ide>")), EZeltException);
  EXPECT_EQ(nfe.Ide.nNF, 77);
  // The layout version comes from the infNFe attribute, which is read before the ide group that
  // fails.
  EXPECT_EQ(nfe.infNFe.Versao, 4.0);
}

// ---------------------------------------------------------------------------------------
// A processed NFC-e written by hand: prefixes, indentation with CR LF and tabs, comments,
// attributes in another order, a zone offset, CDATA, a prefixed signature, optional groups
// left out. It is the shop's everyday NFC-e (NFCeExemplo) as another program would write it.
// ---------------------------------------------------------------------------------------

constexpr const char* kChaveLeitor = "35240512345678000195650010000001231482135794";

// Assembles the text from a fixed head, one det per row of itens, and a fixed tail. The raw
// strings bring tabs and the loop brings explicit CR LF, so both kinds of white space occur
// between elements. Tests that compare against this document depend on its values agreeing with
// fixtures::NFCeExemplo.
std::string NFCeFeitaAMao() {
  // The XML declaration has to be the very first characters of the document, so the literal starts
  // right after its opening parenthesis. The access key appears in the infNFe Id, the QR code, the
  // signature's URI and chNFe. Change them together: a protocol whose key or digest is not the
  // document's is not read.
  std::string x = R"(<?xml version="1.0" encoding="UTF-8"?>
<nfe:nfeProc versao="4.00" xmlns:nfe="http://www.portalfiscal.inf.br/nfe">
	<nfe:NFe>
		<nfe:infNFe versao="4.00" Id="NFe35240512345678000195650010000001231482135794">
			<nfe:ide>
				<nfe:cUF>35</nfe:cUF> <nfe:cNF>48213579</nfe:cNF>
				<nfe:natOp>  VENDA  </nfe:natOp>
				<nfe:mod>65</nfe:mod><nfe:serie>1</nfe:serie><nfe:nNF>123</nfe:nNF>
				<nfe:dhEmi>2024-05-06T10:20:30-03:00</nfe:dhEmi>
				<nfe:tpNF>1</nfe:tpNF><nfe:idDest>1</nfe:idDest><nfe:cMunFG>3550308</nfe:cMunFG>
				<nfe:tpImp>4</nfe:tpImp><nfe:tpEmis>1</nfe:tpEmis><nfe:cDV>4</nfe:cDV>
				<nfe:tpAmb>2</nfe:tpAmb><nfe:finNFe>1</nfe:finNFe><nfe:indFinal>1</nfe:indFinal>
				<nfe:indPres>1</nfe:indPres><nfe:procEmi>0</nfe:procEmi><nfe:verProc>NFCe 1.0</nfe:verProc>
			</nfe:ide>
			<!-- emitente -->
			<nfe:emit>
				<nfe:CNPJ>12345678000195</nfe:CNPJ>
				<nfe:xNome>MERCADINHO BOA VISTA LTDA</nfe:xNome><nfe:xFant>MERCADINHO BOA VISTA</nfe:xFant>
				<nfe:enderEmit>
					<nfe:xLgr>RUA DAS FLORES</nfe:xLgr><nfe:nro>123</nfe:nro><nfe:xBairro>VILA MARIANA</nfe:xBairro>
					<nfe:cMun>3550308</nfe:cMun><nfe:xMun>SAO PAULO</nfe:xMun><nfe:UF>SP</nfe:UF>
					<nfe:CEP>04101000</nfe:CEP><nfe:fone>1132145678</nfe:fone>
				</nfe:enderEmit>
				<nfe:IE>123456785119</nfe:IE><nfe:CRT>1</nfe:CRT>
			</nfe:emit>
)";
  // Columns in order: nItem, cProd, xProd, NCM, unit, quantity, unit price, vProd and vTotTrib.
  // The figures fit each other and the totals below: 2 x 18.45 = 36.90, and 1.235 x 6.99 =
  // 8.63265, rounded to 8.63. The two prices are written with different numbers of decimals on
  // purpose of the comparison, since both must read as plain numbers.
  const char* itens[][9] = {
      {"1", "1001", "CAFE TORRADO E MOIDO 500G", "09012100", "UN", "2.0000", "18.4500000000", "36.90", "4.96"},
      {"2", "2040", "BANANA PRATA KG", "08039000", "KG", "1.2350", "6.99", "8.63", "0.37"},
  };
  // Unit, quantity and unit price (columns 4, 5 and 6) are each used twice, once for the
  // commercial and once for the taxable fields, so the two sets are equal in every item.
  for (const auto& i : itens) {
    // The leading std::string makes the whole chain string concatenation; two char pointers cannot
    // be added.
    x += std::string("\t\t\t<nfe:det nItem=\"") + i[0] + "\">\r\n\t\t\t\t<nfe:prod><nfe:cProd>" + i[1] +
         "</nfe:cProd><nfe:cEAN>SEM GTIN</nfe:cEAN><nfe:xProd>" + i[2] + "</nfe:xProd><nfe:NCM>" + i[3] +
         "</nfe:NCM><nfe:CFOP>5102</nfe:CFOP><nfe:uCom>" + i[4] + "</nfe:uCom><nfe:qCom>" + i[5] +
         "</nfe:qCom><nfe:vUnCom>" + i[6] + "</nfe:vUnCom><nfe:vProd>" + i[7] +
         "</nfe:vProd><nfe:cEANTrib>SEM GTIN</nfe:cEANTrib><nfe:uTrib>" + i[4] + "</nfe:uTrib><nfe:qTrib>" +
         i[5] + "</nfe:qTrib><nfe:vUnTrib>" + i[6] +
         "</nfe:vUnTrib><nfe:indTot>1</nfe:indTot></nfe:prod>\r\n"
         "\t\t\t\t<nfe:imposto><nfe:vTotTrib>" +
         i[8] +
         "</nfe:vTotTrib><nfe:ICMS><nfe:ICMSSN102><nfe:orig>0</nfe:orig><nfe:CSOSN>102</nfe:CSOSN>"
         "</nfe:ICMSSN102></nfe:ICMS><nfe:PIS><nfe:PISOutr><nfe:CST>99</nfe:CST><nfe:vBC>0.00</nfe:vBC>"
         "<nfe:pPIS>0.0000</nfe:pPIS><nfe:vPIS>0.00</nfe:vPIS></nfe:PISOutr></nfe:PIS><nfe:COFINS>"
         "<nfe:COFINSOutr><nfe:CST>99</nfe:CST><nfe:vBC>0.00</nfe:vBC><nfe:pCOFINS>0.0000</nfe:pCOFINS>"
         "<nfe:vCOFINS>0.00</nfe:vCOFINS></nfe:COFINSOutr></nfe:COFINS></nfe:imposto>\r\n\t\t\t</nfe:det>\r\n";
  }
  // The totals follow from the items: 36.90 + 8.63 = 45.53 for vProd and vNF, and 4.96 + 0.37 =
  // 5.33 for vTotTrib. The payment of 50.00 leaves 4.47 of change. The protocol's digVal repeats
  // the signature's DigestValue, which the reader requires before it takes the protocol.
  x += R"(			<nfe:total><nfe:ICMSTot>
				<nfe:vBC>0.00</nfe:vBC><nfe:vICMS>0.00</nfe:vICMS><nfe:vProd>45.53</nfe:vProd>
				<nfe:vNF>45.53</nfe:vNF><nfe:vTotTrib>5.33</nfe:vTotTrib>
			</nfe:ICMSTot></nfe:total>
			<nfe:transp><nfe:modFrete>9</nfe:modFrete></nfe:transp>
			<nfe:pag>
				<nfe:detPag><nfe:tPag>01</nfe:tPag><nfe:vPag>50.00</nfe:vPag></nfe:detPag>
				<nfe:vTroco>4.47</nfe:vTroco>
			</nfe:pag>
			<nfe:infAdic><nfe:infCpl>Obrigado pela preferencia</nfe:infCpl></nfe:infAdic>
			<nfe:infRespTec>
				<nfe:CNPJ>23456789000195</nfe:CNPJ><nfe:xContato>SUPORTE ZELT SISTEMAS</nfe:xContato>
				<nfe:email>suporte@zelt.com.br</nfe:email><nfe:fone>1140028922</nfe:fone>
			</nfe:infRespTec>
		</nfe:infNFe>
		<nfe:infNFeSupl>
			<nfe:qrCode><![CDATA[https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240512345678000195650010000001231482135794|2|2|1|ABC]]></nfe:qrCode>
			<nfe:urlChave>https://www.homologacao.nfce.fazenda.sp.gov.br/consulta</nfe:urlChave>
		</nfe:infNFeSupl>
		<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#">
			<ds:SignedInfo>
				<ds:Reference URI="#NFe35240512345678000195650010000001231482135794">
					<ds:DigestValue>ZGlnZXN0</ds:DigestValue>
				</ds:Reference>
			</ds:SignedInfo>
			<ds:SignatureValue>YXNzaW5hdHVyYQ==</ds:SignatureValue>
			<ds:KeyInfo><ds:X509Data><ds:X509Certificate>Y2VydGlmaWNhZG8=</ds:X509Certificate></ds:X509Data></ds:KeyInfo>
		</ds:Signature>
	</nfe:NFe>
	<nfe:protNFe versao="4.00">
		<nfe:infProt Id="ID135240000012345">
			<nfe:tpAmb>2</nfe:tpAmb><nfe:verAplic>SP_NFCE_PL_009_V400</nfe:verAplic>
			<nfe:chNFe>35240512345678000195650010000001231482135794</nfe:chNFe>
			<nfe:dhRecbto>2024-05-06T10:20:35-03:00</nfe:dhRecbto><nfe:nProt>135240000012345</nfe:nProt>
			<nfe:digVal>ZGlnZXN0</nfe:digVal><nfe:cStat>100</nfe:cStat>
			<nfe:xMotivo>Autorizado o uso da NF-e</nfe:xMotivo>
		</nfe:infProt>
	</nfe:protNFe>
</nfe:nfeProc>
)";
  return x;
}

// Starts from the fixture and changes just the fields where the text and the fixture part ways, so
// each assignment below records one difference between the model in memory and what a read gives
// back.
TEST(TNFeXmlReaderDocumento, NFCeFeitaAMaoEhAMesmaNotaDoModelo) {
  const TNFe lida = Ler(NFCeFeitaAMao());

  // The document the hand-made text stands for, with what the reader gives for what the text
  // leaves out or writes in its own way.
  TNFe esperada = fixtures::NFCeExemplo();
  // The Id attribute carries the prefix NFe before the 44 digits of the key, and the reader keeps
  // it.
  esperada.infNFe.ID = std::string("NFe") + kChaveLeitor;
  // The text has a cDV element; its value is also the last digit of the key, which ends in 794.
  esperada.Ide.cDV = 4;
  esperada.Ide.indPag = TpcnIndicadorPagamento::ipNenhum;       // no indPag in 4.00
  esperada.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;  // no dest
  // The items are taken by reference, so the changes land in esperada. A copy would leave the
  // expected model as the fixture made it.
  for (TDetCollectionItem& det : esperada.Det) {
    TICMS& icms = det.Imposto.ICMS;  // fields ICMSSN102 does not carry
    icms.CST = TpcnCSTIcms::cstVazio;
    icms.modBC = TpcnDeterminacaoBaseIcms::dbiNenhum;
    icms.modBCST = dbisNaoInformado;
    icms.motDesICMS = mdiNaoInformado;
    icms.motDesICMSST = mdiNaoInformado;
  }
  // The expected text has no CDATA markers: they belong to the XML notation, and the bars and the
  // rest of the content come through unchanged.
  esperada.infNFeSupl.qrCode = std::string(
      "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=") + kChaveLeitor + "|2|2|1|ABC";
  esperada.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  // The URI keeps its leading number sign, as a reference to the Id inside the same document.
  esperada.signature.URI = std::string("#NFe") + kChaveLeitor;
  esperada.signature.DigestValue = "ZGlnZXN0";
  esperada.signature.SignatureValue = "YXNzaW5hdHVyYQ==";
  esperada.signature.X509Certificate = "Y2VydGlmaWNhZG8=";
  // A reference, so that the assignments through p fill esperada.procNFe itself.
  TProcNFe& p = esperada.procNFe;
  p.tpAmb = TpcnTipoAmbiente::taHomologacao;
  p.verAplic = "SP_NFCE_PL_009_V400";
  p.chNFe = kChaveLeitor;
  p.dhRecbto = TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 35);  // offset dropped, clock kept
  p.nProt = "135240000012345";
  p.digVal = "ZGlnZXN0";
  p.cStat = 100;
  p.xMotivo = "Autorizado o uso da NF-e";

  // The groups are compared one by one before the whole model, so that a failure names the group
  // at fault instead of just reporting two unequal documents.
  EXPECT_EQ(lida.infNFe, esperada.infNFe);
  // The text writes natOp as VENDA with two spaces on each side, so this equality also depends on
  // how element text is trimmed. Attributes are treated differently: their spaces stay.
  EXPECT_EQ(lida.Ide, esperada.Ide);
  EXPECT_EQ(lida.Emit, esperada.Emit);
  EXPECT_EQ(lida.Dest, esperada.Dest);
  // ASSERT and not EXPECT, because the loop below indexes both items; with a wrong count the test
  // stops here.
  ASSERT_EQ(lida.Det.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lida.Det[i].Prod, esperada.Det[i].Prod);
    // ICMS is part of Imposto and is compared first on its own, which separates a difference in
    // ICMS from one in the other taxes.
    EXPECT_EQ(lida.Det[i].Imposto.ICMS, esperada.Det[i].Imposto.ICMS);
    EXPECT_EQ(lida.Det[i].Imposto, esperada.Det[i].Imposto);
  }
  EXPECT_EQ(lida.Total, esperada.Total);
  EXPECT_EQ(lida.Transp, esperada.Transp);
  EXPECT_EQ(lida.pag, esperada.pag);
  EXPECT_EQ(lida.InfAdic, esperada.InfAdic);
  EXPECT_EQ(lida.infRespTec, esperada.infRespTec);
  EXPECT_EQ(lida.infNFeSupl, esperada.infNFeSupl);
  EXPECT_EQ(lida.signature, esperada.signature);
  EXPECT_EQ(lida.procNFe, esperada.procNFe);
  // The whole model is compared last, to catch a difference in a group that has no line of its own
  // above.
  EXPECT_EQ(lida, esperada);
}

// The prefix is no part of a name: the same text without prefixes reads into the same model.
TEST(TNFeXmlReaderDocumento, PrefixoNaoMudaALeitura) {
  // Works on the finished text, so both documents hold the same values and differ in the prefix
  // alone. The ds prefix of the signature stays, and still has to be read past.
  std::string semPrefixo = NFCeFeitaAMao();
  for (const char* de : {"<nfe:", "</nfe:"}) {
    // Cuts the four characters of "nfe:" off the pattern: "<nfe:" becomes "<" and "</nfe:" becomes
    // "</".
    const std::string para = std::string(de).substr(0, std::string(de).size() - 4);
    // Each search starts again from the beginning of the text. The loop ends because a replacement
    // removes one match and cannot create another.
    for (auto p = semPrefixo.find(de); p != std::string::npos; p = semPrefixo.find(de))
      semPrefixo.replace(p, std::string(de).size(), para);
  }
  const std::string decl = "xmlns:nfe=";
  // Turns the prefixed declaration into a default namespace, so the elements without prefix stay
  // in the same namespace as before. The loops above leave it alone because it does not begin with
  // an angle bracket. The name must be present, as replace throws when given npos.
  semPrefixo.replace(semPrefixo.find(decl), decl.size(), "xmlns=");
  // Confirms that the rewriting reached every tag; otherwise the comparison below would not be
  // testing a text without prefixes.
  ASSERT_EQ(semPrefixo.find("nfe:"), std::string::npos);
  EXPECT_EQ(Ler(semPrefixo), Ler(NFCeFeitaAMao()));
}

// ---------------------------------------------------------------------------------------
// Root forms
// ---------------------------------------------------------------------------------------

// A signature of which the reader takes the digest (the processed form's protocol names it).
constexpr const char* kAssinatura =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe1\">"
    "<DigestValue>ZGlnZXN0LWRvLWRvY3VtZW50bz0=</DigestValue></Reference></SignedInfo></Signature>";

// The same protocol text is placed in three documents: after an NFe under nfeProc, alone under
// nfeProc, and inside an NFe root. The place decides whether it is read.
TEST(TNFeXmlReaderRaiz, ProtocoloSomenteSobNfeProc) {
  // chNFe and digVal have to match the document's Id and the DigestValue in kAssinatura, or the
  // first read below would leave procNFe empty.
  const std::string prot =
      "<protNFe versao=\"4.00\"><infProt><chNFe>35240512345678000195650010000001231482135794</chNFe>"
      "<nProt>135240000012345</nProt><digVal>ZGlnZXN0LWRvLWRvY3VtZW50bz0=</digVal><cStat>100</cStat>"
      "<cMsg>-15</cMsg><xMsg>aviso</xMsg></infProt></protNFe>";
  // The third argument of Documento adds text beside infNFe, which is where the signature belongs.
  // The digest in it is what the protocol is checked against.
  const std::string nfe = Documento("<ide><nNF>9</nNF></ide>", "4.00", kAssinatura);
  const std::string proc = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">";

  const TNFe completo = Ler(proc + nfe + prot + "</nfeProc>");
  EXPECT_EQ(completo.procNFe.nProt, "135240000012345");
  EXPECT_EQ(completo.procNFe.cStat, 100);
  EXPECT_EQ(completo.procNFe.cMsg, -15);  // the sign is kept
  EXPECT_EQ(completo.procNFe.xMsg, "aviso");
  EXPECT_EQ(completo.procNFe.Versao, "");  // neither versao is read
  EXPECT_EQ(completo.Ide.nNF, 9);

  // Only the protocol: the read succeeds and leaves the document alone.
  const TNFe soProtocolo = Ler(proc + prot + "</nfeProc>");
  // Without an NFe there is no key or digest to compare with, and the protocol is read all the
  // same. An NFe root without infNFe, by contrast, raises "Arquivo xml incorreto.".
  EXPECT_EQ(soProtocolo.procNFe.nProt, "135240000012345");
  EXPECT_EQ(soProtocolo.infNFe, TinfNFe{});

  // Root NFe: a protNFe beside infNFe is not the processed form.
  const TNFe soNota = Ler(Documento("<ide><nNF>9</nNF></ide>", "4.00", prot));
  // Compared with a default-built TProcNFe, so no field of the protocol may have been filled, not
  // just the number.
  EXPECT_EQ(soNota.procNFe, TProcNFe{});
  EXPECT_EQ(soNota.Ide.nNF, 9);
}

// Each protocol must name the document's key and digest; the state is the last protocol's,
// read only when every protocol is the document's. Otherwise none is read, and the reader says
// which protocol is not.
TEST(TNFeXmlReaderRaiz, ProtocolosQueNaoSaoDoDocumento) {
  // Builds one protNFe. An empty digVal leaves the element out altogether, which is how the row
  // without a digest is made; the test looks at the first character, so the pointer must not be
  // null.
  const auto protocolo = [](const char* nProt, const char* chave, const char* digVal, int cStat) {
    return std::string("<protNFe versao=\"4.00\"><infProt><chNFe>") + chave + "</chNFe><nProt>" + nProt +
           "</nProt>" + (*digVal ? std::string("<digVal>") + digVal + "</digVal>" : std::string()) +
           "<cStat>" + std::to_string(cStat) + "</cStat></infProt></protNFe>";
  };
  const char* chave = "35240512345678000195650010000001231482135794";
  // The same key with 123 replaced by 999, so it has the right length and form and differs in
  // value alone.
  const char* outra = "35240512345678000195650010000009991482135794";
  // Must stay equal to the DigestValue in kAssinatura; if they drift apart, the rows expected to
  // match would be reported as divergent.
  const char* digest = "ZGlnZXN0LWRvLWRvY3VtZW50bz0=";
  const std::string proprio = protocolo("1", chave, digest, 100);
  // A protocol's texts are quoted cut and cleaned: a right-to-left override does not turn the
  // line around, a long key does not fill the box.
  const std::string enganosa = "\u202E" + std::string(300, '9');
  // cStat is the state expected in the model, with 0 meaning that no protocol was read.
  // divergencias holds the complete messages in order, and is empty when every protocol matches.
  struct Caso {
    const char* nome;
    std::string protocolos;
    int cStat;
    std::vector<std::string> divergencias;
  };
  // Two rows show the order rules. 302 followed by 100 gives 100, since both match and the last
  // one counts. A protocol without digest followed by a good one gives 0, since one mismatch
  // blocks them all. In the last row the key has 301 characters: the override becomes U+FFFD, 199
  // nines follow to make 200, and an ellipsis marks the cut.
  const Caso casos[] = {
      {"o seu", proprio, 100, {}},
      {"negado e depois autorizado", protocolo("2", chave, digest, 302) + proprio, 100, {}},
      {"de outra chave",
       protocolo("3", outra, digest, 100),
       0,
       {std::string("Protocolo 3 não é deste documento: chave \"") + outra +
        "\", a do documento é \"" + chave + "\""}},
      {"de outro digest",
       protocolo("4", chave, "b3V0cm8=", 100),
       0,
       {std::string("Protocolo 4 não é deste documento: digVal \"b3V0cm8=\", o DigestValue do "
                    "documento é \"") +
        digest + "\""}},
      {"sem digest, depois o seu",
       protocolo("5", chave, "", 100) + proprio,
       0,
       {std::string(
            "Protocolo 5 não é deste documento: digVal \"\", o DigestValue do documento é \"") +
        digest + "\""}},
      {"de chave que engana quem lê",
       protocolo("6\u202E", enganosa.c_str(), digest, 100),
       0,
       {"Protocolo 6\uFFFD não é deste documento: chave \"\uFFFD" + std::string(199, '9') +
        "\u2026\", a do documento é \"" + chave + "\""}},
  };
  // The reader is built here rather than through Ler because the divergences are kept in the
  // reader, not in the model.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    TNFeXmlReader leitor(nfe);
    leitor.Arquivo = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" +
                     Documento("<ide><nNF>9</nNF></ide>", "4.00", kAssinatura) + c.protocolos + "</nfeProc>";
    // A protocol that does not match raises nothing. A caller learns of it through
    // DivergenciasDosProtocolos, so an empty procNFe alone does not tell a missing protocol from a
    // refused one.
    leitor.LerXml();
    EXPECT_EQ(nfe.procNFe.cStat, c.cStat);
    EXPECT_EQ(leitor.DivergenciasDosProtocolos(), c.divergencias);
    EXPECT_EQ(nfe.Ide.nNF, 9);  // the document itself is read all the same
  }
}

// The root's name does not matter as long as infNFe is its direct child. The error table holds the
// other side: with infNFe one level further down, the read fails.
TEST(TNFeXmlReaderRaiz, OutraRaizComInfNFeEhLidaComoNFe) {
  const TNFe nfe = Ler(R"(<envio><infNFe Id="NFeX" versao="4.00"><ide><nNF>5</nNF></ide></infNFe></envio>)");
  // The Id is stored without any check of its form; NFeX carries no key.
  EXPECT_EQ(nfe.infNFe.ID, "NFeX");
  EXPECT_EQ(nfe.Ide.nNF, 5);
}

TEST(TNFeXmlReaderRaiz, IdTalComoEscritoEVersaoComPontoOuVirgula) {
  struct Caso {
    const char* versao;
    double esperado;
  };
  // Point and comma both serve as the decimal mark, and outer blanks and a plus sign are accepted.
  // The error table sets the limits: "1.004,5", which mixes both marks, is not a number, and
  // "4.01" is a number but not a known layout.
  const Caso casos[] = {{"4.00", 4.0}, {"4,00", 4.0}, {" 3.10 ", 3.1}, {"3", 3.0}, {"2", 2.0}, {"+4.0", 4.0}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.versao);
    const TNFe nfe = Ler(std::string(R"(<NFe><infNFe Id=" NFe 1 " versao=")") + c.versao + "\"/></NFe>");
    // An exact comparison of doubles, so " 3.10 " has to give the very value of the literal 3.1
    // and not a near one.
    EXPECT_EQ(nfe.infNFe.Versao, c.esperado);
    EXPECT_EQ(nfe.infNFe.ID, " NFe 1 ");  // attributes are taken unchanged
  }
}

// Two separate matters: CDATA markers inside the QR text, and groups or elements that are missing
// and must leave their fields at the defaults.
TEST(TNFeXmlReaderRaiz, QrCodeSemMarcasCDATAEAssinaturaAusenteNaoMexe) {
  // Escaped markers (a QR text that reached the tree as plain text) are taken out too.
  const TNFe nfe = Ler(Documento(
      "", "4.00",
      "<infNFeSupl><qrCode>&lt;![CDATA[https://x/qr?chNFe=1&amp;nVersao=100]]&gt;</qrCode></infNFeSupl>"));
  // The parser turns the escapes into the literal text <![CDATA[...]]>, which is no CDATA section
  // any more, so the reader has to strip the markers itself. The escaped ampersand becomes a plain
  // one.
  EXPECT_EQ(nfe.infNFeSupl.qrCode, "https://x/qr?chNFe=1&nVersao=100");
  EXPECT_EQ(nfe.infNFeSupl.urlChave, "");
  EXPECT_EQ(nfe.signature, TSignature{});
}

// ---------------------------------------------------------------------------------------
// Header groups
// ---------------------------------------------------------------------------------------

TEST(TNFeXmlReaderIde, CodigoNumericoZeroGuardadoComoMenosDois) {
  // Eight zeros read as the integer 0, which is stored as -2. Code using Ide.cNF after a read must
  // therefore expect -2 for a zero code, while 0 means there was no ide group.
  EXPECT_EQ(Ler(Documento("<ide><cNF>00000000</cNF></ide>")).Ide.cNF, -2);
  EXPECT_EQ(Ler(Documento("<ide></ide>")).Ide.cNF, -2);  // absent reads 0 as well
  // Leading zeros are dropped and the number is decimal: 00000042 gives 42.
  EXPECT_EQ(Ler(Documento("<ide><cNF>00000042</cNF></ide>")).Ide.cNF, 42);
  EXPECT_EQ(Ler(Documento("")).Ide.cNF, 0);  // no ide: untouched
}

// Table conversions fall back silently; the strict ones raise (see the error table).
TEST(TNFeXmlReaderIde, CodigoForaDaTabelaDaOFallbackSemErro) {
  // The values are codes looked up as text, so even the x in finNFe raises no conversion error,
  // unlike letters in nNF.
  const TNFe nfe = Ler(Documento(
      "<ide><tpAmb>7</tpAmb><tpEmis>0</tpEmis><finNFe>x</finNFe><idDest>4</idDest><indPres>8</indPres></ide>"));
  EXPECT_EQ(nfe.Ide.tpAmb, TpcnTipoAmbiente::taProducao);
  EXPECT_EQ(nfe.Ide.tpEmis, TpcnTipoEmissao::teNormal);
  EXPECT_EQ(nfe.Ide.finNFe, TpcnFinalidadeNFe::fnNormal);
  EXPECT_EQ(nfe.Ide.idDest, TpcnDestinoOperacao::doInterna);
  EXPECT_EQ(nfe.Ide.indPres, TpcnPresencaComprador::pcNao);
  // The strict conversion applies to an element that is there: code 99 raises, while a missing
  // tpNFDebito gives the none member.
  EXPECT_EQ(nfe.Ide.tpNFDebito, TtpNFDebito::tdNenhum);  // absent: the none member
  EXPECT_EQ(nfe.Ide.indPag, TpcnIndicadorPagamento::ipNenhum);
}

// Reads one and the same ide under three versions. The text holds the elements of old and new
// layouts together, so a difference in the result can come from the versao attribute alone.
TEST(TNFeXmlReaderIde, ElementosPorVersao) {
  // The old date elements say 2009 and the new ones 2024, so the year in the model shows which
  // element was read.
  const std::string ide =
      "<ide><dEmi>2009-03-04</dEmi><dSaiEnt>2009-03-05</dSaiEnt><hSaiEnt>13:14:15</hSaiEnt>"
      "<dhEmi>2024-05-06T07:08:09-03:00</dhEmi><dhSaiEnt>2024-05-07T08:00:00-03:00</dhSaiEnt>"
      "<idDest>2</idDest><indFinal>1</indFinal><indPres>1</indPres><indIntermed>1</indIntermed>"
      "<tpNFDebito>01</tpNFDebito><tpNFCredito>02</tpNFCredito><cMunFGIBS>3550308</cMunFGIBS>"
      "<indPag>1</indPag></ide>";
  {
    SCOPED_TRACE("2.00");
    const TIde i = Ler(Documento(ide, "2.00")).Ide;
    EXPECT_EQ(i.dEmi, TDateTime::EncodeDate(2009, 3, 4));
    EXPECT_EQ(i.dSaiEnt, TDateTime::EncodeDate(2009, 3, 5));
    EXPECT_EQ(i.hSaiEnt, TDateTime::EncodeTime(13, 14, 15));
    // The text says idDest 2, but in this version the element is ignored and the field keeps the
    // default of a new TIde.
    EXPECT_EQ(i.idDest, TIde{}.idDest);
    EXPECT_EQ(i.indFinal, TpcnConsumidorFinal::cfNao);
    EXPECT_EQ(i.cMunFGIBS, 3550308);  // any version
    EXPECT_EQ(i.indPag, TpcnIndicadorPagamento::ipPrazo);
  }
  {
    SCOPED_TRACE("3.10");
    const TIde i = Ler(Documento(ide, "3.10")).Ide;
    // From 3.10 the date comes from dhEmi. The offset -03:00 is dropped without shifting the
    // clock, so 07:08:09 stays 07:08:09.
    EXPECT_EQ(i.dEmi, TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(i.dSaiEnt, TDateTime::EncodeDateTime(2024, 5, 7, 8, 0, 0));
    // The hSaiEnt element in the text is ignored here, because the time of departure is already
    // part of dSaiEnt.
    EXPECT_EQ(i.hSaiEnt, TDateTime());
    EXPECT_EQ(i.idDest, TpcnDestinoOperacao::doInterestadual);
    EXPECT_EQ(i.indFinal, TpcnConsumidorFinal::cfConsumidorFinal);
    EXPECT_EQ(i.indIntermed, TindIntermed::iiSemOperacao);  // 4.00 only
    EXPECT_EQ(i.tpNFDebito, TtpNFDebito::tdNenhum);
  }
  {
    SCOPED_TRACE("4.00");
    const TIde i = Ler(Documento(ide, "4.00")).Ide;
    EXPECT_EQ(i.indIntermed, TindIntermed::iiOperacaoComIntermediador);
    // The codes 01 and 02 are the same ones the 3.10 block ignored; here they are converted, and
    // through the strict table.
    EXPECT_EQ(i.tpNFDebito, TtpNFDebito::tdTransferenciaCreditoCooperativa);
    EXPECT_EQ(i.tpNFCredito, TtpNFCredito::tcApropriacaoCreditoPresumido);
    EXPECT_EQ(i.indPag, TpcnIndicadorPagamento::ipPrazo);  // read in any version
  }
}

TEST(TNFeXmlReaderIde, DocumentosReferenciadosECompraGovernamental) {
  const TNFe nfe = Ler(Documento(
      "<ide><NFref><refNFe>35240512345678000195550010000000011000000019</refNFe></NFref>"
      "<NFref><refNFP><cUF>35</cUF><AAMM>2404</AAMM><CPF>52998224725</CPF><IE>ISENTO</IE><mod>04</mod>"
      "<serie>0</serie><nNF>17</nNF></refNFP><refECF><mod>2D</mod><nECF>005</nECF><nCOO>000123</nCOO></refECF>"
      "</NFref><gCompraGov><tpEnteGov>1</tpEnteGov><pRedutor>12.3456</pRedutor><tpOperGov>2</tpOperGov>"
      "</gCompraGov><gPagAntecipado><refNFe> 3524 </refNFe><refNFe>35</refNFe></gPagAntecipado></ide>"));
  const TIde& ide = nfe.Ide;
  ASSERT_EQ(ide.NFref.Count(), 2);
  EXPECT_EQ(ide.NFref[0].refNFe, "35240512345678000195550010000000011000000019");
  EXPECT_EQ(ide.NFref[0].RefNFP, TRefNFP{});
  // This NFref carries both refNFP and refECF, and the reader fills both: it does not stop at the
  // first kind of reference it finds.
  const TNFrefCollectionItem& r = ide.NFref[1];
  EXPECT_EQ(r.refNFe, "");
  // CNPJ and CPF share one field of the model, so the number of digits is what tells them apart
  // after the read.
  EXPECT_EQ(r.RefNFP.CNPJCPF, "52998224725");
  // The text has 04; it goes through an integer and loses the zero. nECF and nCOO below are plain
  // text and keep theirs.
  EXPECT_EQ(r.RefNFP.modelo, "4");  // the integer's text
  EXPECT_EQ(r.RefNFP.nNF, 17);
  EXPECT_EQ(r.RefECF.modelo, TpcnECFModRef::ECFModRef2D);
  EXPECT_EQ(r.RefECF.nECF, "005");
  EXPECT_EQ(r.RefECF.nCOO, "000123");
  EXPECT_EQ(ide.gCompraGov.tpEnteGov, TtpEnteGov::tcgUniao);
  EXPECT_EQ(ide.gCompraGov.pRedutor, 12.3456);
  EXPECT_EQ(ide.gCompraGov.tpOperGov, TtpOperGov::togRecebimentoPag);
  ASSERT_EQ(ide.gPagAntecipado.Count(), 2);
  EXPECT_EQ(ide.gPagAntecipado[0].refNFe, " 3524 ");  // taken as written
}

TEST(TNFeXmlReaderPartes, DestinatarioAusenteENaoContribuinte) {
  // The document has an ide group but no dest, so the indicator is set even though there is no
  // element to read it from.
  const TNFe nfe = Ler(Documento("<ide/>"));
  EXPECT_EQ(nfe.Dest.indIEDest, TpcnindIEDest::inNaoContribuinte);
  // Built from the defaults with just the indicator changed, so the comparison shows that the
  // missing group sets this one field.
  TDest esperado;
  esperado.indIEDest = TpcnindIEDest::inNaoContribuinte;
  EXPECT_EQ(nfe.Dest, esperado);  // nothing else touched
}

// A recipient without indIEDest: an NFC-e's consumer can only be a non-contributor (9); any
// other model falls back to the table's first row (1). A code that is there is read as it is.
TEST(TNFeXmlReaderPartes, IndicadorDaIEAusentePorModelo) {
  // The row with an empty string is an element that is there without content; for model 65 it
  // counts as absent. The last row shows that an explicit 9 is honoured for model 55 too, so the
  // model matters just when no code is given.
  const struct {
    const char* modelo;
    const char* versao;
    const char* indIEDest;  // nullptr: no element
    TpcnindIEDest esperado;
  } casos[] = {
      {"65", "4.00", nullptr, TpcnindIEDest::inNaoContribuinte},
      {"65", "3.10", nullptr, TpcnindIEDest::inNaoContribuinte},
      {"65", "4.00", "", TpcnindIEDest::inNaoContribuinte},
      {"65", "4.00", "1", TpcnindIEDest::inContribuinte},
      {"55", "4.00", nullptr, TpcnindIEDest::inContribuinte},
      {"55", "4.00", "9", TpcnindIEDest::inNaoContribuinte},
  };
  for (const auto& c : casos) {
    // The null pointer is replaced by the word "absent" before streaming, since a null char
    // pointer must not be sent to a stream.
    SCOPED_TRACE(testing::Message() << c.modelo << " " << c.versao << " "
                                    << (c.indIEDest ? c.indIEDest : "absent"));
    const std::string ind =
        c.indIEDest ? std::string("<indIEDest>") + c.indIEDest + "</indIEDest>" : std::string();
    // The dest group has a CPF in every row, so these cases exercise the rule for a recipient that
    // is present, not the one for a missing dest.
    const TNFe nfe = Ler(Documento(std::string("<ide><mod>") + c.modelo + "</mod></ide>" +
                                       "<dest><CPF>52998224725</CPF>" + ind + "</dest>",
                                   c.versao));
    EXPECT_EQ(nfe.Dest.indIEDest, c.esperado);
  }
}

TEST(TNFeXmlReaderPartes, PaisPadraoNosEnderecosDasPartesNaoNosLocais) {
  // Has no country fields, so each use below can add its own variant: cPais 0, an empty xPais,
  // none at all, or a real code.
  const std::string endereco = "<xLgr>RUA A</xLgr><cMun>3550308</cMun><UF>SP</UF>";
  const TNFe nfe = Ler(Documento("<emit><CPF>52998224725</CPF><enderEmit>" + endereco + "<cPais>0</cPais>" +
                                 "</enderEmit></emit><dest><CNPJ></CNPJ><CPF>11144477735</CPF><enderDest>" +
                                 endereco + "<xPais></xPais></enderDest></dest><retirada><CNPJ>12345678000195"
                                 "</CNPJ>" + endereco + "</retirada><entrega>" + endereco +
                                 "<cPais>1058</cPais><email>a@b.c</email></entrega>"));
  EXPECT_EQ(nfe.Emit.CNPJCPF, "52998224725");
  // The text says cPais 0, and a zero gives way to the default just as a missing element does.
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Dest.CNPJCPF, "11144477735");  // an empty CNPJ gives way to CPF
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  // Here xPais is present but empty, and in the issuer's address it is missing; both end up as
  // BRASIL.
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
  EXPECT_EQ(nfe.Dest.indIEDest, TpcnindIEDest::inContribuinte);  // dest present, no indIEDest: row "1"
  EXPECT_EQ(nfe.Retirada.CNPJCPF, "12345678000195");
  // The pick-up place uses the same address text without a country and gets no default, so a
  // consumer of Retirada or Entrega has to be ready for cPais 0 and an empty xPais.
  EXPECT_EQ(nfe.Retirada.cPais, 0);
  EXPECT_EQ(nfe.Retirada.xPais, "");
  EXPECT_EQ(nfe.Entrega.cPais, 1058);
  EXPECT_EQ(nfe.Entrega.Email, "a@b.c");
}

// The lists of the header are appended to, never emptied: a second read adds to the first.
TEST(TNFeXmlReaderPartes, ListasDoCabecalhoSaoAcrescentadas) {
  // Holds one NFref, two autXML and one defensivo. These counts are the base for the doubled ones
  // after the second read.
  const std::string xml = Documento(
      "<ide><NFref><refCTe>1</refCTe></NFref></ide><autXML><CPF>52998224725</CPF></autXML>"
      "<autXML><CNPJ>12345678000195</CNPJ></autXML><agropecuario><defensivo><nReceituario>R1</nReceituario>"
      "<CPFRespTec>52998224725</CPFRespTec></defensivo><guiaTransito><UFGuia>MT</UFGuia><tpGuia>1</tpGuia>"
      "<serieGuia>A</serieGuia><nGuia>000123</nGuia></guiaTransito></agropecuario>");
  // One model is used for both reads. To read another document without keeping the lists of the
  // first, a caller needs a new TNFe.
  TNFe nfe;
  LerEm(nfe, xml);
  ASSERT_EQ(nfe.autXML.Count(), 2);
  EXPECT_EQ(nfe.autXML[1].CNPJCPF, "12345678000195");
  EXPECT_EQ(nfe.agropecuario.defensivo[0].CPFRespTec, "52998224725");
  EXPECT_EQ(nfe.agropecuario.guiaTransito.tpGuia, TtpGuia::tpgGTA);
  // The guide number passes through an integer, so 000123 comes back as 123, while serieGuia
  // beside it is text.
  EXPECT_EQ(nfe.agropecuario.guiaTransito.nGuia, "123");

  LerEm(nfe, xml);
  // One reference per read makes 2, and the authorised parties go from 2 to 4: equal entries are
  // kept, with no check for duplicates.
  EXPECT_EQ(nfe.Ide.NFref.Count(), 2);
  EXPECT_EQ(nfe.autXML.Count(), 4);
  EXPECT_EQ(nfe.agropecuario.defensivo.Count(), 2);
  EXPECT_EQ(nfe.Det.Count(), 0);
}

TEST(TNFeXmlReaderPartes, GuiaSemNumeroDaZero) {
  const TNFe nfe = Ler(Documento("<agropecuario><guiaTransito><UFGuia>MT</UFGuia></guiaTransito></agropecuario>"));
  // A missing nGuia reads as the integer 0 and is then turned into text, so the field holds "0"
  // and not an empty string. Testing it for emptiness would not reveal a missing number.
  EXPECT_EQ(nfe.agropecuario.guiaTransito.nGuia, "0");
  EXPECT_EQ(nfe.agropecuario.guiaTransito.tpGuia, TtpGuia::tpgNenhum);
}

}  // namespace
}  // namespace zelt
