// tests/printing/documents/danfe_escpos_test.cpp
// The NFC-e DANFE on a receipt printer, printed through a real TZeltPosPrinter (ESC/POS Epson,
// 48 columns, condensed 64) on a file port:
//   - golden tagged text per sample document and layout (the printer with tag translation off
//     writes exactly the text the DANFE gave it, CR LF as LF); tests/fixtures/danfe_escpos/;
//     ZELT_REGERAR_GOLDEN=1 rewrites them, on purpose only;
//   - the final bytes decoded back to lines and commands (tests/printing/device's ESC/POS
//     reader): layout rules by the line, the QR command carrying the document's QR text;
//   - the QR command's module width by paper and layout, its symbol drawn and read back by
//     zbarimg;
//   - document text that looks like tags prints as text and sends no command;
//   - links, copies, errors.
#include "printing/documents/danfe_escpos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fiscal/services/apoio_documentos.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fixtures/documentos_impressao.hpp"
#include "printing/documents/apoio_escpos.hpp"
#include "printing/documents/dfe_report.hpp"
#include "platform/core/text.hpp"
#include "printing/device/decodificador_escpos.hpp"
#include "printing/device/fakes_device.hpp"
#include "printing/device/tamanho_qrcode.hpp"
#include "printing/device/zelt_image.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/trechos.hpp"

// Qt after the documents: its "emit" keyword would take the fixtures' variable of that name.
#include <QImage>

namespace zelt {
namespace {

using Impressora = teste::ImpressoraEscPos;

// ---------------------------------------------------------------------------------------
// Golden tagged text
// ---------------------------------------------------------------------------------------

struct CasoDouradoEscPos {
  const char* arquivo;
  std::function<TNFe()> documento;
  std::function<void(TZeltNFeDANFeESCPOS&)> ajustar;
};

void Nada(TZeltNFeDANFeESCPOS&) {}

const CasoDouradoEscPos kDouradosEscPos[] = {
    {"nfce_basic", fixtures::NFCeBasica, Nada},
    {"nfce_basic_48_colunas", fixtures::NFCeBasica,
     [](TZeltNFeDANFeESCPOS& d) { d.SuportaCondensado = false; }},
    {"nfce_basic_lateral_uma_linha", fixtures::NFCeBasica,
     [](TZeltNFeDANFeESCPOS& d) {
       d.ImprimeQRCodeLateral = true;
       d.ImprimeLogoLateral = true;
       d.SetImprimeEmUmaLinha(true);
       d.ImprimeNomeFantasia = true;
     }},
    {"nfce_contingency_homolog", fixtures::NFCeContingenciaHomologacao,
     [](TZeltNFeDANFeESCPOS& d) { d.ViaConsumidor = true; }},
    {"nfce_contingency_homolog_lateral", fixtures::NFCeContingenciaHomologacao,
     [](TZeltNFeDANFeESCPOS& d) {
       d.ImprimeQRCodeLateral = true;
       d.ImprimeLogoLateral = true;
     }},
};

TEST(TZeltNFeDANFeESCPOS, TextoMarcadoDourado) {
  for (const CasoDouradoEscPos& c : kDouradosEscPos) {
    SCOPED_TRACE(c.arquivo);
    Impressora f(false);  // tags untranslated: the bytes are the DANFE's tagged text
    c.ajustar(f.danfe);
    const TNFe nfe = c.documento();
    f.danfe.ImprimirDANFE(&nfe);
    const std::string saida = f.Saida();
    const std::size_t inicio = saida.find("</zera>");
    ASSERT_NE(inicio, std::string::npos);
    teste::CompararComDourado("", c.arquivo, saida.substr(inicio) + "\n");
  }
}

// ---------------------------------------------------------------------------------------
// Bytes on the port, decoded
// ---------------------------------------------------------------------------------------

TEST(TZeltNFeDANFeESCPOS, BytesDecodificadosDoReciboBasico) {
  Impressora f;
  const TNFe nfe = fixtures::NFCeBasica();
  f.danfe.ImprimirDANFE(&nfe);
  const teste::TEscPos r = f.Recibo();
  // The QR command carries the document's QR text, whole.
  ASSERT_EQ(r.QRCodes.size(), 1u);
  EXPECT_EQ(r.QRCodes[0], fixtures::kQRCodeBasica);
  EXPECT_EQ(r.Itens.back().rfind("[CORTE", 0), 0u);
  EXPECT_NE(std::find(r.Itens.begin(), r.Itens.end(), "[MODO 01]"), r.Itens.end());  // condensed

  // Columns of the condensed 64-column layout.
  const auto linha = [](const std::string& esquerda, const std::string& direita) {
    return esquerda +
           std::string(64 - ComprimentoTexto(esquerda) - ComprimentoTexto(direita), ' ') + direita;
  };
  const std::string dez(10, ' ');
  EXPECT_TRUE(f.TemLinha("CNPJ: 12.345.678/0001-95 MERCADINHO BOA VISTA LTDA"));
  EXPECT_TRUE(f.TemLinha("RUA DAS FLORES, 123  VILA MARIANA SAO PAULO-SP 04101-000"));
  EXPECT_TRUE(f.TemLinha("Fone:(11)3214-5678 I.E.:123.456.785.119"));
  EXPECT_TRUE(f.TemLinha("#   Código   Descrição   Qtde   Un    Valor unit.    Valor total"));
  EXPECT_TRUE(f.TemLinha("001 1001 CAFE TORRADO E MOIDO 500G"));
  EXPECT_TRUE(f.TemLinha("002 2040 BANANA PRATA KG"));
  EXPECT_TRUE(f.TemLinha(linha("1,24            KG     X 6,99", "8,63")));
  // Discount, freight and insurance of item 3: the net value on the last line only.
  EXPECT_TRUE(f.TemLinha("Desconto " + dez + "-2,00"));
  EXPECT_TRUE(f.TemLinha("Frete " + dez + "+3,00"));
  EXPECT_TRUE(f.TemLinha(linha("Acréscimo " + dez + "+0,50", "26,50")));
  EXPECT_TRUE(f.TemLinha(linha("Qtde. total de itens", "003")));
  EXPECT_TRUE(f.TemLinha(linha("Valor total R$", "70,53")));  // adjusted: not expanded
  EXPECT_TRUE(f.TemLinha(linha("Desconto total", "-2,00")));
  EXPECT_TRUE(f.TemLinha(linha("Acréscimo total", "+0,50")));
  EXPECT_TRUE(f.TemLinha(linha("Frete total", "+3,00")));
  EXPECT_TRUE(
      f.TemLinha("Valor a Pagar R$" + std::string(11, ' ') + "72,03"));  // expanded: 32 columns
  EXPECT_TRUE(f.TemLinha(linha("FORMA DE PAGAMENTO", "VALOR PAGO R$")));
  EXPECT_TRUE(f.TemLinha(linha("Dinheiro", "50,00")));
  EXPECT_TRUE(f.TemLinha(linha("Cartão de Crédito Visa", "30,00")));
  EXPECT_TRUE(f.TemLinha(linha("Troco R$", "7,97")));
  EXPECT_TRUE(f.TemLinha("3524 0512 3456 7800 0195 6500 1000 0001 2314 8213 5794"));
  EXPECT_TRUE(f.TemLinha(fixtures::kUrlChaveSP));
  EXPECT_TRUE(f.TemLinha("CONSUMIDOR NÃO IDENTIFICADO"));
  EXPECT_TRUE(f.TemLinha("NFC-e nº 000000123 Série 001 06/05/2024 10:20:30"));
  EXPECT_TRUE(f.TemLinha("Protocolo de Autorização: 135240000012345"));
  EXPECT_TRUE(f.TemLinha("Data de Autorização 06/05/2024 10:20:35"));
  EXPECT_TRUE(f.TemLinha("Obrigado pela preferencia"));
  EXPECT_TRUE(f.TemLinha("Tributos Totais Incidentes (Lei Federal 12.741/12): R$ 8,43"));
  EXPECT_TRUE(f.TemLinha(f.danfe.Sistema));
  EXPECT_FALSE(f.TemTexto("HOMOLOGAÇÃO"));
  EXPECT_FALSE(f.TemTexto("Via "));  // authorized: no copy marker
}

// Without the condensed font every width is the normal 48 columns and no "<c>" is written.
TEST(TZeltNFeDANFeESCPOS, SemCondensado) {
  Impressora f(false);
  f.danfe.SuportaCondensado = false;
  TNFe nfe = fixtures::NFCeBasica();
  nfe.pag.vTroco = Currency::FromString("10");
  f.danfe.ImprimirDANFE(&nfe);
  EXPECT_FALSE(f.TemTexto("<c>"));
  EXPECT_TRUE(f.TemTexto("Troco R$" + std::string(35, ' ') + "10,00\n"));

  // No command turns the condensed font on (ESC ! with bit 0).
  Impressora g;
  g.danfe.SuportaCondensado = false;
  g.danfe.ImprimirDANFE(&nfe);
  for (const std::string& c : g.Comandos()) {
    if (c.rfind("[MODO ", 0) == 0) {
      EXPECT_EQ(std::stoi(c.substr(6, 2), nullptr, 16) & 1, 0) << c;
    }
  }
}

// The document without adjustments prints "Valor total R$" expanded and no "Valor a Pagar".
TEST(TZeltNFeDANFeESCPOS, TotaisSemAjuste) {
  Impressora f(false);
  TNFe nfe = fixtures::NFCeExemplo();
  f.danfe.ImprimirDANFE(&nfe);
  EXPECT_TRUE(f.TemTexto("</ae><c><e>Valor total R$" + std::string(13, ' ') + "45,53</e>\n"));
  EXPECT_FALSE(f.TemTexto("Valor a Pagar"));
  EXPECT_FALSE(f.TemTexto("Desconto"));
}

TEST(TZeltNFeDANFeESCPOS, ItensEmUmaLinha) {
  Impressora f;
  f.danfe.SetImprimeEmUmaLinha(true);
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Det[0].Prod.xProd = "CAFE TORRADO E MOIDO EXTRA FORTE TRADICIONAL 500G";
  nfe.Det[1].infAdProd = "produto pesado na balanca";
  f.danfe.ImprimirDANFE(&nfe);
  // The description is cut to the room left; the line is exactly 64 wide.
  EXPECT_TRUE(f.TemLinha("001 1001 CAFE TORRADO E MOIDO EXTRA FORTE TRA 2 UN X 18,45 36,90"));
  // A description with a line break continues under the description column.
  EXPECT_TRUE(
      f.TemLinha("002 2040 BANANA PRATA KG" + std::string(20, ' ') + " 1,24 KG X 6,99 8,63"));
  EXPECT_TRUE(f.TemLinha(std::string(9, ' ') + "produto pesado na balanca"));
}

TEST(TZeltNFeDANFeESCPOS, InformacaoDoItemSeparadaEResumido) {
  Impressora f;
  f.danfe.ExibeInforAdicProduto = TinfAdcProd::infSeparadamente;
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Det[1].infAdProd = "produto pesado na balanca";
  f.danfe.ImprimirDANFE(&nfe);
  EXPECT_TRUE(f.TemLinha("002 2040 BANANA PRATA KG"));
  EXPECT_TRUE(f.TemLinha("produto pesado na balanca"));

  Impressora g;
  g.danfe.ImprimirDANFEResumido(&nfe);
  EXPECT_FALSE(g.TemTexto("BANANA"));
  EXPECT_FALSE(g.TemTexto("Valor unit."));
  EXPECT_TRUE(g.TemTexto("Valor a Pagar"));
  EXPECT_TRUE(g.danfe.ImprimeItens);  // restored
}

// Change: the document's, else the component's own vTroco.
TEST(TZeltNFeDANFeESCPOS, OrigemDoTroco) {
  const struct {
    const char* doc;
    const char* componente;
    const char* impresso;
  } casos[] = {
      {"7.97", "1.00", "7,97"},
      {"0", "1.50", "1,50"},
      {"0", "0", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.componente);
    Impressora f;
    TNFe nfe = fixtures::NFCeBasica();
    nfe.pag.vTroco = Currency::FromString(c.doc);
    f.danfe.vTroco = Currency::FromString(c.componente);
    f.danfe.ImprimirDANFE(&nfe);
    if (c.impresso == nullptr) {
      EXPECT_FALSE(f.TemTexto("Troco"));
    } else {
      const std::string v = c.impresso;
      EXPECT_TRUE(f.TemLinha("Troco R$" + std::string(64 - 8 - v.size(), ' ') + v));
    }
  }
}

// Homologation and contingency: the messages under the title and again before the QR code,
// the copy marker, no protocol line offline.
TEST(TZeltNFeDANFeESCPOS, HomologacaoEContingencia) {
  Impressora f;
  f.danfe.ViaConsumidor = true;
  const TNFe nfe = fixtures::NFCeContingenciaHomologacao();
  f.danfe.ImprimirDANFE(&nfe);
  const std::string saida = f.Saida();
  EXPECT_EQ(teste::Ocorrencias(saida, "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"), 2u);
  EXPECT_EQ(teste::Ocorrencias(saida, "EMITIDA EM CONTINGÊNCIA"), 2u);
  EXPECT_TRUE(
      f.TemLinha(std::string(19, '=') + " Pendente de autorização " + std::string(20, '=')));
  EXPECT_TRUE(f.TemLinha(std::string(19, ' ') + " Pendente de autorização"));
  EXPECT_TRUE(f.TemLinha("NFC-e nº 000000123 Série 001 06/05/2024 10:20:30 Via Consumidor"));
  EXPECT_FALSE(f.TemTexto("Protocolo de Autorização"));
  EXPECT_TRUE(f.TemLinha("CONSUMIDOR - CPF 123.456.789-09"));
  EXPECT_TRUE(f.TemLinha("MARIA DA SILVA"));
  EXPECT_TRUE(f.TemLinha("RUA DOS PINHEIROS 45 APTO 12 PINHEIROS SAO PAULO SP"));

  Impressora g;
  const TNFe outra = fixtures::NFCeContingenciaHomologacao();
  g.danfe.ImprimirDANFE(&outra);
  EXPECT_TRUE(g.TemTexto("Via Empresa"));
}

// The consumer's label by what the number is (its letters and digits), on the full and on
// the summarized receipt.
TEST(TZeltNFeDANFeESCPOS, IdentificacaoDoConsumidor) {
  struct Caso {
    const char* cnpjcpf;
    const char* estrangeiro;
    const char* esperado;
    bool resumido;
  };
  const Caso casos[] = {
      {"", "", "CONSUMIDOR NÃO IDENTIFICADO", false},
      {"12345678909", "", "CONSUMIDOR - CPF 123.456.789-09", false},
      {"123.456.789-09", "", "CONSUMIDOR - CPF 123.456.789-09", false},  // masked: still a CPF
      {" 123.456.789-09 ", "", "CONSUMIDOR - CPF 123.456.789-09", true},
      {"12345678000195", "", "CONSUMIDOR - CNPJ 12.345.678/0001-95", false},
      {"12.345.678/0001-95", "", "CONSUMIDOR - CNPJ 12.345.678/0001-95", true},
      {"", "AB123456", "CONSUMIDOR - Id. Estrangeiro AB123456", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.cnpjcpf) + c.estrangeiro);
    TNFe nfe = fixtures::NFCeBasica();
    nfe.Dest.CNPJCPF = c.cnpjcpf;
    nfe.Dest.idEstrangeiro = c.estrangeiro;
    Impressora f;
    if (c.resumido)
      f.danfe.ImprimirDANFEResumido(&nfe);
    else
      f.danfe.ImprimirDANFE(&nfe);
    EXPECT_TRUE(f.TemLinha(c.esperado));
  }
}

// Fiscal information and the authority's message before the QR code; taxpayer observations,
// complementary information and the delivery place after it; the tax line as chosen.
TEST(TZeltNFeDANFeESCPOS, InformacoesAdicionaisEntregaETributos) {
  TNFe nfe = fixtures::NFCeBasica();
  nfe.InfAdic.infAdFisco = "FISCO 1|FISCO 2";
  nfe.procNFe.xMsg = "Mensagem da SEFAZ";
  auto& obs = nfe.InfAdic.obsCont.New();
  obs.xCampo = " Pedido ";
  obs.xTexto = " 991|loja 2 ";
  nfe.InfAdic.infCpl = "Volte sempre|Trocas em 7 dias";
  nfe.Entrega.xNome = "JOAO DE SOUZA";
  nfe.Entrega.xLgr = "RUA B";
  nfe.Entrega.nro = "9";
  nfe.Entrega.xMun = "SAO PAULO";
  nfe.Entrega.UF = "SP";

  Impressora f;
  f.danfe.ImprimeTributos = TpcnTributos::trbSeparadamente;
  f.danfe.vTribFed = Currency::FromString("4");
  f.danfe.vTribEst = Currency::FromString("3.5");
  f.danfe.vTribMun = Currency::FromString("0");
  f.danfe.Site = "www.mercadinho.com.br";
  f.danfe.ImprimirDANFE(&nfe);
  const std::vector<std::string> l = f.Linhas();
  const auto posicao = [&](const std::string& t) {
    return std::find(l.begin(), l.end(), t) - l.begin();
  };
  const std::vector<std::string> esperadas = {
      "FISCO 1", "FISCO 2", "Mensagem da SEFAZ", "Pedido: 991", "loja 2", "Volte sempre",
      "Trocas em 7 dias", "INFORMAÇÕES SOBRE A ENTREGA", "JOAO DE SOUZA", "RUA B 9 SAO PAULO SP",
      "Tributos Incidentes Lei Federal 12.741/12 - Total R$ 7,50",
      "Federal R$ 4,00 Estadual R$ 3,50 Municipal R$ 0,00", f.danfe.Sistema, "www.mercadinho.com.br"};
  for (std::size_t i = 0; i < esperadas.size(); ++i) {
    SCOPED_TRACE(esperadas[i]);
    ASSERT_LT(posicao(esperadas[i]), static_cast<std::ptrdiff_t>(l.size()));
    if (i > 0) {
      EXPECT_LT(posicao(esperadas[i - 1]), posicao(esperadas[i]));
    }
  }
  EXPECT_LT(posicao("Mensagem da SEFAZ"), posicao("Pedido: 991"));

  // Separately asked but no values: the document's total; none asked: no line.
  Impressora g;
  g.danfe.ImprimeTributos = TpcnTributos::trbSeparadamente;
  g.danfe.ImprimirDANFE(&nfe);
  EXPECT_TRUE(g.TemLinha("Tributos Totais Incidentes (Lei Federal 12.741/12): R$ 8,43"));
  Impressora h;
  h.danfe.ImprimeTributos = TpcnTributos::trbNenhum;
  h.danfe.ImprimeInfContr = false;
  h.danfe.ImprimirDANFE(&nfe);
  EXPECT_FALSE(h.TemTexto("Tributos"));
  EXPECT_FALSE(h.TemTexto("Pedido"));
}

// Page mode beside the text only on a printer that can: condensed font, more than 47
// columns, "<mp>" supported.
TEST(TZeltNFeDANFeESCPOS, LateralSoQuandoAImpressoraPode) {
  const struct {
    const char* nome;
    std::function<void(Impressora&)> ajustar;
    bool lateral;
  } casos[] = {
      {"pode", [](Impressora&) {}, true},
      {"sem condensado", [](Impressora& f) { f.danfe.SuportaCondensado = false; }, false},
      {"47 colunas", [](Impressora& f) { f.p.SetColunasFonteNormal(47); }, false},
      {"sem <mp>", [](Impressora& f) { f.p.PosPrinter().TagsNaoSuportadas.push_back("<mp>"); },
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Impressora f(false);
    f.danfe.ImprimeQRCodeLateral = true;
    f.danfe.ImprimeLogoLateral = true;
    c.ajustar(f);
    const TNFe nfe = fixtures::NFCeBasica();
    f.danfe.ImprimirDANFE(&nfe);
    EXPECT_EQ(f.TemTexto("<mp>"), c.lateral);
    EXPECT_EQ(f.TemTexto("</zera></ce></lf></logo>"), !c.lateral);
  }
}

// With no QR text and no address in the document, the linked component builds both.
TEST(TZeltNFeDANFeESCPOS, QRCodeEEnderecoDoComponente) {
  Impressora f;
  TZeltNFe componente;
  auto& conf = componente.Configuracoes();
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  conf.Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr200);
  conf.Geral().SetIdCSC("1");
  conf.Geral().SetCSC(teste::kCSC);
  conf.WebServices().SetUF("SP");
  conf.WebServices().SetAmbiente(TpcnTipoAmbiente::taHomologacao);
  conf.WebServices().SetParamsTexto(teste::TabelaDeEnderecosNFCe());
  f.danfe.SetZeltNFe(&componente);

  TNFe nfe = fixtures::NFCeBasica();
  nfe.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;
  nfe.infNFeSupl.qrCode = "  ";
  nfe.infNFeSupl.urlChave.clear();
  const std::string qr = componente.GetURLQRCode(nfe);
  ASSERT_FALSE(qr.empty());
  f.danfe.ImprimirDANFE(&nfe);
  const teste::TEscPos r = f.Recibo();
  ASSERT_EQ(r.QRCodes.size(), 1u);
  EXPECT_EQ(r.QRCodes[0], qr);
  EXPECT_TRUE(f.TemLinha(teste::kConsultaSP));

  // Without a component, a document carrying neither prints the rest.
  Impressora g;
  g.danfe.ImprimirDANFE(&nfe);
  EXPECT_TRUE(g.Recibo().QRCodes.empty());
  EXPECT_TRUE(g.TemLinha("3524 0512 3456 7800 0195 6500 1000 0001 2314 8213 5794"));
}

// ---------------------------------------------------------------------------------------
// Document text never becomes a command
// ---------------------------------------------------------------------------------------

// The texts go into the issuer's name, an item's description and additional information,
// a payment's description and the complementary information; the receipt must show them as
// written and send exactly the commands of the same receipt with plain texts.
TEST(TZeltNFeDANFeESCPOS, TextoDoDocumentoImprimeComoTexto) {
  const auto imprimir = [](Impressora& f, const std::string& t) {
    TNFe nfe = fixtures::NFCeBasica();
    nfe.Det[0].Prod.xProd = t;
    nfe.Emit.xNome = t;
    nfe.InfAdic.infCpl = t;
    nfe.Det[1].infAdProd = t;
    nfe.pag[0].xPag = t;
    nfe.pag[0].tPag = TpcnFormaPagamento::fpOutro;
    f.danfe.ImprimirDANFE(&nfe);
  };
  Impressora base;
  imprimir(base, "texto comum");
  const std::vector<std::string> comandos = base.Comandos();

  const char* textos[] = {"Cabo <ABC>", "</abre_gaveta>",  "<bmp>/etc/passwd</bmp>",
                          "a<<n>b",     "</corte></zera>", "<qrcode>x</qrcode>"};
  for (const char* t : textos) {
    SCOPED_TRACE(t);
    Impressora f;
    imprimir(f, t);
    EXPECT_TRUE(f.TemLinha(std::string("001 1001 ") + t));
    EXPECT_TRUE(f.TemLinha(std::string("CNPJ: 12.345.678/0001-95 ") + t));
    EXPECT_TRUE(f.TemLinha(t));
    EXPECT_EQ(f.Comandos(), comandos);
  }
}

// A "<" in the QR text reaches the symbol as it is, and cannot close the QR block early.
TEST(TZeltNFeDANFeESCPOS, QRCodeComMenorQue) {
  Impressora f;
  TNFe nfe = fixtures::NFCeBasica();
  nfe.infNFeSupl.qrCode = "https://x/?p=1<2</qrcode></abre_gaveta>";
  f.danfe.ImprimirDANFE(&nfe);
  const teste::TEscPos r = f.Recibo();
  ASSERT_EQ(r.QRCodes.size(), 1u);
  EXPECT_EQ(r.QRCodes[0], nfe.infNFeSupl.qrCode);
  for (const std::string& i : r.Itens) EXPECT_NE(i.rfind("[GAVETA", 0), 0u) << i;
}

// ---------------------------------------------------------------------------------------
// The QR code's size
// ---------------------------------------------------------------------------------------

// The symbol as the printer draws it from the QR command: its text painted by the project's
// encoder (libzint; a printer's own may pick the other version of the range the module width
// was chosen for), each module a square of the command's width in dots, on a white margin of
// four modules. Dots stand for pixels.
QImage DesenhoDoQRCode(const std::string& texto, int modulo) {
  QImage qr;
  QRCodeToBitmap(texto, qr);
  const int lado = qr.width() - 2;  // QRCodeToBitmap's one-module quiet zone left out
  const int margem = 4 * modulo;
  QImage r(lado * modulo + 2 * margem, lado * modulo + 2 * margem, QImage::Format_RGB32);
  r.fill(0xFFFFFFFFu);
  for (int y = 0; y < lado * modulo; ++y)
    for (int x = 0; x < lado * modulo; ++x)
      r.setPixel(margem + x, margem + y, qr.pixel(1 + x / modulo, 1 + y / modulo));
  return r;
}

// The module width the QR command carries, by the room the symbol prints in (5 for the 135-byte
// address: 25.6 to 28.1 mm, where 4 gave 20.5 to 22.5 mm); what the encoder draws from those
// bytes reads back, at least 25 mm wide (8 dots a millimetre) wherever the room allows it.
// The item heading is whole at every width: the words of each column, shortened or on two lines
// when the roll is narrow, never cut at the last column ("... Valor unit. Val").
TEST(TZeltNFeDANFeESCPOS, CabecalhoDosItensInteiroEmQualquerLargura) {
  const struct {
    const char* nome;
    int colunas;
    bool condensado;
  } casos[] = {{"80 mm condensado", 48, true}, {"80 mm", 48, false}, {"58 mm condensado", 32, true},
               {"58 mm", 32, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Impressora f;
    f.p.SetColunasFonteNormal(c.colunas);
    f.danfe.SuportaCondensado = c.condensado;
    const TNFe nfe = fixtures::NFCeBasica();
    f.danfe.ImprimirDANFE(&nfe);
    const int largura = c.condensado ? f.p.ColunasFonteCondensada() : c.colunas;
    const std::vector<std::string> linhas = f.Linhas();
    const auto inicio = std::find_if(linhas.begin(), linhas.end(), [](const std::string& l) {
      return l.rfind("#", 0) == 0 && l.find("Descrição") != std::string::npos;
    });
    ASSERT_NE(inicio, linhas.end());
    const auto primeiroItem = std::find_if(inicio, linhas.end(), [](const std::string& l) { return l.rfind("001 ", 0) == 0; });
    std::string cabecalho;
    for (auto l = inicio; l != primeiroItem; ++l) {
      EXPECT_LE(ComprimentoTexto(*l), static_cast<std::size_t>(largura)) << *l;
      cabecalho += *l + "\n";
    }
    for (const char* palavra : {"#", "Descrição", "Un", " unit.", " total\n"})
      EXPECT_NE(cabecalho.find(palavra), std::string::npos) << palavra << " em\n" << cabecalho;
  }
}

// Wide quantities and units on the 58 and 80 mm rolls: an item's quantity, unit, unit price
// and total are printed whole (a line cut at the last column lost the total of an 11-digit
// quantity), each line within the roll's columns; what does not fit beside the quantity and
// unit goes to the next line, "X" and the unit price at its left and the total at its right.
// Items on one line print so while their values fit, else as the two-line form.
TEST(TZeltNFeDANFeESCPOS, ValoresDoItemInteirosComQuantidadesLargas) {
  struct Caso {
    const char* nome;
    fixtures::TItemVendido item;
    std::vector<std::string> linhas;  // at 32 columns, after the item's description
  };
  const Caso casos[] = {
      {"comum", {"2", "UN", 18.45, "36.90"}, {"2        UN X 18,45        36,90"}},
      {"11 dígitos com decimais", {"12345678901.5", "KG", 0.01, "123456789.02"},
       {"12.345.678.901,5000 KG", "X 0,01            123.456.789,02"}},
      {"unidade de seis letras, quatro decimais", {"12345.6789", "PACOTE", 1234.56, "15241481.34"},
       {"12.345,6789 PACOTE", "X 1.234,56         15.241.481,34"}},
      {"preço e total sem lugar juntos", {"12345678901.5", "PACOTE", 123456789.12, "9999999999999.99"},
       {"12.345.678.901,5000 PACOTE", "X 123.456.789,12", "            9.999.999.999.999,99"}},
  };
  for (const int colunas : {32, 48})
    for (const bool umaLinha : {false, true})
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::to_string(colunas) + " colunas, " + c.nome + (umaLinha ? ", em uma linha" : ""));
      Impressora f;
      f.p.SetColunasFonteNormal(colunas);
      f.danfe.SuportaCondensado = false;
      f.danfe.SetImprimeEmUmaLinha(umaLinha);
      f.danfe.CasasDecimais().SetqCom(4);
      const TNFe nfe = fixtures::NFCeDeUmItem(c.item);
      f.danfe.ImprimirDANFE(&nfe);
      const std::vector<std::string> linhas = f.Linhas();
      const auto item = std::find_if(linhas.begin(), linhas.end(), [](const std::string& l) { return l.rfind("001 ", 0) == 0; });
      ASSERT_NE(item, linhas.end());
      const auto fim = std::find_if(item, linhas.end(), [](const std::string& l) { return l.rfind("Qtde. total", 0) == 0; });
      std::vector<std::string> valores;
      for (auto l = item + 1; l != fim; ++l) {
        EXPECT_LE(ComprimentoTexto(*l), static_cast<std::size_t>(colunas)) << *l;
        valores.push_back(TrimDireita(*l));
      }
      std::string juntas;
      for (const std::string& v : valores) juntas += v + "\n";
      if (colunas == 32 && !umaLinha) {
        EXPECT_EQ(valores, c.linhas) << juntas;
      }
      if (umaLinha) {
        // The item's own line too, where it holds its values.
        juntas += *item + "\n";
        if (item->find(Dividir(c.linhas.back(), ' ').back()) != std::string::npos) {
          EXPECT_LE(ComprimentoTexto(*item), static_cast<std::size_t>(colunas)) << *item;
        }
      }
      // Whole at any width: the quantity with its unit, "X" with the unit price, the total.
      std::vector<std::string> pedacos = Dividir(c.linhas.front(), ' ');
      for (std::size_t k = 1; k < c.linhas.size(); ++k)
        for (const std::string& w : Dividir(c.linhas[k], ' '))
          if (!w.empty()) pedacos.push_back(w);
      for (const std::string& w : pedacos) {
        if (!w.empty()) {
          EXPECT_NE(juntas.find(w), std::string::npos) << w << " em\n" << juntas;
        }
      }
    }
}

// Totals, payments (and their heading) and change whole at every paper width, up to the largest amount a document
// may carry (13 digits and 2 decimals): a label and its amount on one line where they fit (as
// before), else the amount right-aligned on the line after its label, never a digit cut at the
// edge ("Valor a Pagar R$ 1.234.567,8"). "Valor a Pagar" and the unadjusted "Valor total" stay
// double width where the paper holds it. Every printed line is measured in the font it is
// printed in (ESC ! condensed and double width, read from the bytes).
TEST(TZeltNFeDANFeESCPOS, TotaisInteirosEmQualquerLargura) {
  struct Caso {
    const char* nome;
    const char* produtos;  // vProd
    const char* ajuste;    // vDesc, vFrete and vSeg alike; "0": none
    const char* pagar;     // vNF, paid in cash
    const char* troco;
  };
  const Caso casos[] = {
      {"pequeno", "70.53", "1.00", "71.53", "8.47"},
      {"a pagar de sete dígitos", "1234567.89", "1.00", "1234568.89", "11.11"},
      {"total de nove dígitos", "123456789.01", "0", "123456789.01", "0.99"},
      {"total de onze dígitos", "35000000000.00", "0", "35000000000.00", "10.00"},
      {"o maior de todos", "9999999999999.99", "9999999999999.99", "9999999999999.99", "9999999999999.99"},
  };
  for (const int colunas : {32, 42, 48})
    for (const bool condensado : {true, false})
      for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(colunas) + " colunas" + (condensado ? " condensado, " : ", ") + c.nome);
        Impressora f;
        f.p.SetColunasFonteNormal(colunas);
        f.danfe.SuportaCondensado = condensado;
        TNFe nfe = fixtures::NFCeBasica();
        TICMSTot& t = nfe.Total.ICMSTot;
        const bool ajustado = std::string(c.ajuste) != "0";
        t.vProd = fixtures::Valor(c.produtos);
        t.vDesc = t.vFrete = t.vSeg = fixtures::Valor(c.ajuste);
        t.vOutro = Currency();
        t.vNF = fixtures::Valor(c.pagar);
        nfe.pag.Clear();
        TpagCollectionItem& dinheiro = nfe.pag.New();
        dinheiro.tPag = TpcnFormaPagamento::fpDinheiro;
        dinheiro.vPag = t.vNF;
        nfe.pag.vTroco = fixtures::Valor(c.troco);
        f.danfe.ImprimirDANFE(&nfe);

        // Each printed line of the totals and payments (from "Qtde. total de itens" to the key's
        // heading: text and ESC / GS commands of one parameter) within the roll, its characters measured in the font in
        // force (ESC ! bit 0 condensed, bit 5 double width); whether it was printed double width
        // and how much of the line it fills.
        const int normal = f.p.ColunasFonteNormal(), estreita = f.p.ColunasFonteCondensada();
        const std::string bytes = f.Saida();
        const std::size_t inicio = bytes.find("Qtde. total de itens"), fim = bytes.find("Consulte pela Chave");
        ASSERT_NE(inicio, std::string::npos);
        ASSERT_NE(fim, std::string::npos);
        unsigned modo = 0;
        for (std::size_t i = bytes.rfind('\n', inicio); i != std::string::npos && i < inicio; ++i)
          if (bytes[i] == 0x1B && bytes[i + 1] == '!') modo = static_cast<unsigned char>(bytes[i + 2]);
        std::vector<std::string> linhas;
        std::vector<bool> largas;
        std::vector<double> cheias;
        double ocupado = 0;
        bool larga = false;
        std::string linha;
        for (std::size_t i = bytes.rfind('\n', inicio) + 1; i < fim; ++i) {
          const unsigned char b = static_cast<unsigned char>(bytes[i]);
          if (b == 0x1B || b == 0x1D) {  // ESC or GS and their one parameter (ESC @ and ESC 2: none)
            if (b == 0x1B && bytes[i + 1] == '!') modo = static_cast<unsigned char>(bytes[i + 2]);
            i += b == 0x1B && (bytes[i + 1] == '@' || bytes[i + 1] == '2') ? 1 : 2;
          } else if (b == '\n') {
            EXPECT_LE(ocupado, 1.0 + 1e-9) << linha;
            linhas.push_back(TrimDireita(linha));
            largas.push_back(larga);
            cheias.push_back(ocupado);
            linha.clear();
            ocupado = 0;
            larga = false;
          } else if (b >= 0x20 && (b & 0xC0) != 0x80) {  // a character's first byte: one column
            const int cabem = ((modo & 1) != 0 ? estreita : normal) / ((modo & 32) != 0 ? 2 : 1);
            ocupado += 1.0 / cabem;
            if (b != ' ') larga = larga || (modo & 32) != 0;
            linha += static_cast<char>(b);
          } else if (b >= 0x80) {
            linha += static_cast<char>(b);
          }
        }
        // The label, and its amount at the end of its line or alone on the next one.
        const auto conferir = [&](const std::string& rotulo, const std::string& valor, bool destaque) {
          const auto l = std::find_if(linhas.begin(), linhas.end(),
                                      [&](const std::string& x) { return x.rfind(rotulo, 0) == 0; });
          ASSERT_NE(l, linhas.end()) << rotulo;
          const std::size_t k = static_cast<std::size_t>(l - linhas.begin());
          // The amount at the right edge: its line filled to the last column.
          const bool junto = l->size() > valor.size() && l->ends_with(" " + valor) && cheias[k] > 1 - 1e-9;
          const bool abaixo = k + 1 < linhas.size() && Trim(linhas[k + 1]) == valor && cheias[k + 1] > 1 - 1e-9;
          EXPECT_TRUE(junto || abaixo) << rotulo << " " << valor << ":\n" << *l << "\n"
                                       << (k + 1 < linhas.size() ? linhas[k + 1] : "");
          // Where both fit on one line, as they always printed.
          if (std::string(c.nome) == "pequeno") {
            EXPECT_TRUE(junto) << *l;
          }
          const bool dobra = destaque && (condensado ? estreita : normal) >= 46;
          EXPECT_EQ(largas[k], dobra) << *l;
          if (abaixo) {
            EXPECT_EQ(largas[k + 1], dobra) << linhas[k + 1];
          }
        };
        const std::string produtos = FormatarDinheiro(t.vProd), pagar = FormatarDinheiro(t.vNF);
        conferir("Valor total R$", produtos, !ajustado);
        if (ajustado) {
          conferir("Desconto", "-" + FormatarDinheiro(t.vDesc), false);
          conferir("Frete", "+" + FormatarDinheiro(t.vFrete), false);
          conferir("Acréscimo", "+" + FormatarDinheiro(t.vSeg), false);
          conferir("Valor a Pagar R$", pagar, true);
        }
        conferir("FORMA DE PAGAMENTO", "VALOR PAGO R$", false);
        conferir("Dinheiro", FormatarDinheiro(dinheiro.vPag), false);
        conferir("Troco R$", FormatarDinheiro(nfe.pag.vTroco), false);
      }
}

// An item's adjustment lines ("Desconto -10,00" and the item's net value at the right edge) whole
// on every printer model, at 32, 42 and 48 columns, condensed or not: where the adjustment and
// the net value do not fit on one line the net value stands alone on the next, right-aligned, as
// the totals do ("Desconto -10,00 1.234.5" on 32 columns of a text printer lost two digits).
// Read as paper: the bytes split at each line feed, a line's printed text what follows its
// commands (every adjustment line starts with them), measured against the columns of the font
// the line was given on that model.
TEST(TZeltNFeDANFeESCPOS, AjustesDoItemInteirosEmQualquerImpressora) {
  struct Caso {
    const char* nome;
    const char* total;  // vProd
    const char* desconto, *frete, *acrescimo;  // "0": none
    const char* liquido;
  };
  const Caso casos[] = {
      {"desconto pequeno", "20.00", "1.00", "0", "0", "19,00"},
      {"desconto de sete dígitos", "1234577.89", "10.00", "0", "0", "1.234.567,89"},
      {"desconto de quatro dígitos", "10009.98", "10.00", "0", "0", "9.999,98"},
      {"frete", "1234567.89", "0", "10.00", "0", "1.234.577,89"},
      {"acréscimo", "1234567.89", "0", "0", "10.00", "1.234.577,89"},
      {"os três, o maior de todos", "9999999999998.99", "1.00", "1.00", "1.00", "9.999.999.999.999,99"},
  };
  using M = TZeltPosPrinterModelo;
  for (const M modelo : {M::ppTexto, M::ppEscPosEpson, M::ppEscBematech, M::ppEscDaruma, M::ppEscVox,
                         M::ppEscDiebold, M::ppEscEpsonP2, M::ppCustomPos, M::ppEscPosStar,
                         M::ppEscZJiang, M::ppEscGPrinter, M::ppEscDatecs, M::ppEscSunmi})
    for (const int colunas : {32, 42, 48})
      for (const bool condensado : {true, false})
        for (const Caso& c : casos) {
          SCOPED_TRACE(NomeModelo(modelo) + ", " + std::to_string(colunas) + " colunas" +
                       (condensado ? " condensado, " : ", ") + c.nome);
          Impressora f;
          f.p.SetModelo(modelo);
          f.p.ConfigLogo().IgnorarLogo = true;  // some models take only their own logo codes
          f.p.SetColunasFonteNormal(colunas);
          f.danfe.SuportaCondensado = condensado;
          f.danfe.ImprimeDescAcrescItem = true;
          TNFe nfe = fixtures::NFCeDeUmItem({"1", "UN", 1.0, c.total});
          TProd& prod = nfe.Det[0].Prod;
          prod.vDesc = fixtures::Valor(c.desconto);
          prod.vFrete = fixtures::Valor(c.frete);
          prod.vOutro = fixtures::Valor(c.acrescimo);
          f.danfe.ImprimirDANFE(&nfe);

          const auto largura = static_cast<std::size_t>(condensado ? f.p.ColunasFonteCondensada() : colunas);
          std::vector<std::string> papel;
          for (const std::string& bruta : Dividir(f.Saida(), '\n')) {
            std::string l = bruta;
            if (!l.empty() && l.back() == '\r') l.pop_back();
            const auto comando = std::find_if(l.rbegin(), l.rend(), [](char b) {
              return static_cast<unsigned char>(b) < 0x20 || b == 0x7F;
            });
            papel.push_back(TrimDireita(std::string(comando.base(), l.end())));
          }
          std::size_t primeira = papel.size(), ultima = 0;
          for (const auto& [rotulo, valor] : {std::pair{"Desconto ", c.desconto}, std::pair{"Frete ", c.frete},
                                              std::pair{"Acréscimo ", c.acrescimo}}) {
            if (std::string(valor) == "0") continue;
            const auto l = std::find_if(papel.begin(), papel.end(),
                                        [&](const std::string& x) { return x.rfind(rotulo, 0) == 0; });
            ASSERT_NE(l, papel.end()) << rotulo;
            ultima = static_cast<std::size_t>(l - papel.begin());
            primeira = std::min(primeira, ultima);
            const std::string quantia = (std::string(rotulo) == "Desconto " ? "-" : "+") +
                                        FormatarDinheiro(fixtures::Valor(valor));
            EXPECT_NE(l->find(" " + quantia), std::string::npos) << *l;
          }
          // The net value on the last adjustment line, or alone on the line after it, at the edge.
          const std::string& linha = papel[ultima];
          const bool junto = linha.ends_with(" " + std::string(c.liquido));
          const bool abaixo = ultima + 1 < papel.size() && Trim(papel[ultima + 1]) == c.liquido;
          EXPECT_TRUE(junto || abaixo) << linha << "\n" << (ultima + 1 < papel.size() ? papel[ultima + 1] : "");
          for (std::size_t k = primeira; k <= ultima + (abaixo ? 1 : 0); ++k) {
            EXPECT_LE(ComprimentoTexto(papel[k]), largura) << papel[k];
            if (k == ultima + 1) {
              EXPECT_EQ(ComprimentoTexto(papel[k]), largura) << "à direita: " << papel[k];
            }
          }
          // Where both fit they share a line, as they always printed.
          if (std::string(c.nome) == "desconto pequeno") {
            EXPECT_TRUE(junto) << linha;
          }
        }
}

TEST(TZeltNFeDANFeESCPOS, QRCodeDePeloMenos25mmLidoDeVolta) {
  const auto lateral = [](Impressora& f) {
    f.danfe.ImprimeQRCodeLateral = true;
    f.danfe.ImprimeLogoLateral = true;
  };
  const struct {
    const char* nome;
    std::function<TNFe()> documento;
    std::function<void(Impressora&)> ajustar;
    int modulo;
    int sala;  // dots across: the paper's printable width or the lateral region
    bool alcanca25mm;
  } casos[] = {
      {"80 mm", fixtures::NFCeBasica, [](Impressora&) {}, 5, 576, true},
      {"58 mm", fixtures::NFCeBasica, [](Impressora& f) { f.p.SetColunasFonteNormal(32); }, 5, 384,
       true},
      {"lateral", fixtures::NFCeBasica, lateral, 5, 237, true},
      {"contingency, 213 bytes", fixtures::NFCeContingenciaHomologacao, [](Impressora&) {}, 5, 576,
       true},
      // Versions 8..9: 5 dots would be 265 across at version 9; the largest that fits is 4.
      {"contingency, lateral", fixtures::NFCeContingenciaHomologacao, lateral, 4, 253, false},
      {"chosen in the settings", fixtures::NFCeBasica,
       [](Impressora& f) { f.p.ConfigQRCode().SetLarguraModulo(4); }, 4, 576, false},
  };
  teste::PastaDescartavel pasta("zelt_danfe_qr");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Impressora f;
    c.ajustar(f);
    const TNFe nfe = c.documento();
    f.danfe.ImprimirDANFE(&nfe);
    const teste::TEscPos r = f.Recibo();
    ASSERT_EQ(r.QRCodes.size(), 1u);
    const auto comando = std::find_if(r.Itens.begin(), r.Itens.end(), [](const std::string& i) {
      return i.rfind("[QR 43 ", 0) == 0;
    });
    ASSERT_NE(comando, r.Itens.end());
    const int modulo = std::stoi(comando->substr(7));
    EXPECT_EQ(modulo, c.modulo);

    const TVersoesQRCode v = VersoesQRCode(r.QRCodes[0], 0);
    EXPECT_LE(modulo * ModulosQRCode(v.Maxima), c.sala);
    if (c.alcanca25mm) {
      EXPECT_GE(modulo * ModulosQRCode(v.Minima), 200);
    }

    const QImage desenho = DesenhoDoQRCode(r.QRCodes[0], modulo);
    const int lado = desenho.width() - 8 * modulo;
    EXPECT_GE(lado, modulo * ModulosQRCode(v.Minima));
    EXPECT_LE(lado, modulo * ModulosQRCode(v.Maxima));
    const std::filesystem::path png = pasta / "qr.png";
    ASSERT_TRUE(desenho.save(QString::fromStdString(png.string())));
    EXPECT_EQ(teste::SaidaDoComando("zbarimg --raw -q " + teste::Aspas(png) + " 2>/dev/null"),
              r.QRCodes[0]);
  }

  // The tagged text repeats a chosen width; an automatic one is left to the printer (goldens).
  Impressora texto(false);
  texto.p.ConfigQRCode().SetLarguraModulo(7);
  const TNFe nfe = fixtures::NFCeBasica();
  texto.danfe.ImprimirDANFE(&nfe);
  EXPECT_TRUE(texto.TemTexto("<qrcode_largura>7</qrcode_largura><qrcode>"));
}

// ---------------------------------------------------------------------------------------
// Links, copies, failures
// ---------------------------------------------------------------------------------------

TEST(TZeltNFeDANFeESCPOS, CopiasPassamAImpressora) {
  Impressora um;
  const TNFe nfe = fixtures::NFCeBasica();
  um.danfe.ImprimirDANFE(&nfe);
  const std::string uma = um.Saida();

  Impressora dois;
  dois.danfe.SetNumCopias(2);
  dois.danfe.ImprimirDANFE(&nfe);
  const std::string duas = dois.Saida();
  EXPECT_EQ(duas, uma + uma);  // "</zera>" starts each copy: no initialisation in front

  Impressora nenhuma;
  nenhuma.danfe.SetNumCopias(0);
  nenhuma.danfe.ImprimirDANFE(&nfe);
  EXPECT_EQ(nenhuma.Saida(), "");
  EXPECT_EQ(nenhuma.p.Buffer().Count(), 0);
}

TEST(TZeltNFeDANFeESCPOS, Falhas) {
  const TNFe nfe = fixtures::NFCeBasica();
  const auto mensagem = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "nada";
  };

  TZeltNFeDANFeESCPOS sozinho;
  EXPECT_EQ(mensagem([&] { sozinho.ImprimirDANFE(&nfe); }), "Componente PosPrinter não associado");
  EXPECT_EQ(mensagem([&] { sozinho.ImprimirDANFEResumido(&nfe); }),
            "Componente PosPrinter não associado");

  Impressora f;
  f.p.Buffer().Add("ja estava");
  EXPECT_EQ(mensagem([&] { f.danfe.ImprimirDANFE(nullptr); }), "Componente ZeltNFe não atribuído");
  TZeltNFe vazio;
  f.danfe.SetZeltNFe(&vazio);
  EXPECT_THROW(f.danfe.ImprimirDANFE(nullptr), EListError);
  EXPECT_EQ(f.p.Buffer().Count(), 1);  // nothing written before the failures

  // A failure half-way (the QR text too long for its symbol) leaves no half receipt behind.
  f.danfe.ImprimeQRCodeLateral = true;
  TNFe grande = nfe;
  grande.infNFeSupl.qrCode = std::string(700, 'x');
  f.p.Buffer().Clear();
  EXPECT_EQ(mensagem([&] { f.danfe.ImprimirDANFE(&grande); }), "QRCode muito grande");
  EXPECT_EQ(f.p.Buffer().Count(), 0);

  EXPECT_EQ(mensagem([&] { f.danfe.ImprimirDANFEPDF(&nfe); }),
            "ImprimirDANFEPDF não implementado em: TZeltNFeDANFeESCPOS");
  std::string pdf;
  EXPECT_EQ(mensagem([&] { f.danfe.ImprimirDANFEPDF(pdf, &nfe); }),
            "ImprimirDANFEPDF não implementado em: TZeltNFeDANFeESCPOS");
  EXPECT_EQ(mensagem([&] { f.danfe.ImprimirEVENTOPDF(&nfe); }),
            "ImprimirEVENTOPDF não implementado em: TZeltNFeDANFeESCPOS");
}

// The issuing component prints through its DANFE link: one document, or the first of the list.
TEST(TZeltNFeDANFeESCPOS, ImpressaoPeloComponente) {
  Impressora f;
  TZeltNFe componente;
  componente.SetDANFE(&f.danfe);
  EXPECT_EQ(f.danfe.ZeltNFe(), &componente);
  componente.NotasFiscais().Add().NFe() = fixtures::NFCeBasica();
  componente.NotasFiscais()[0].Imprimir();
  EXPECT_EQ(f.Recibo().QRCodes, std::vector<std::string>{fixtures::kQRCodeBasica});

  Impressora g;
  g.danfe.SetZeltNFe(&componente);
  EXPECT_EQ(componente.DANFE(), &g.danfe);
  EXPECT_EQ(f.danfe.ZeltNFe(), nullptr);  // the component's former DANFE lost its link
  componente.NotasFiscais().Imprimir();
  EXPECT_TRUE(g.TemLinha("NFC-e nº 000000123 Série 001 06/05/2024 10:20:30"));
}

// Links are borrowed: whichever side goes first, the other forgets it.
TEST(TZeltNFeDANFeESCPOS, LigacoesNasDuasOrdensDeDestruicao) {
  {  // component first
    TZeltNFeDANFeESCPOS danfe;
    {
      TZeltNFe componente;
      danfe.SetZeltNFe(&componente);
    }
    EXPECT_EQ(danfe.ZeltNFe(), nullptr);
  }
  {  // DANFE first
    TZeltNFe componente;
    {
      TZeltNFeDANFeESCPOS danfe;
      componente.SetDANFE(&danfe);
    }
    EXPECT_EQ(componente.DANFE(), nullptr);
  }
  {  // printer first
    TZeltNFeDANFeESCPOS danfe;
    {
      TZeltPosPrinter impressora;
      danfe.SetPosPrinter(&impressora);
    }
    EXPECT_EQ(danfe.PosPrinter(), nullptr);
    const TNFe nfe = fixtures::NFCeBasica();
    EXPECT_THROW(danfe.ImprimirDANFE(&nfe), EZeltException);
  }
  {  // DANFE first; then another printer, and the first one may go without a trace
    TZeltPosPrinter impressora;
    TZeltPosPrinter outra;
    {
      TZeltNFeDANFeESCPOS danfe;
      danfe.SetPosPrinter(&impressora);
      danfe.SetPosPrinter(&outra);
    }
    TZeltNFeDANFeESCPOS segundo;
    segundo.SetPosPrinter(&outra);
  }
}

}  // namespace
}  // namespace zelt
