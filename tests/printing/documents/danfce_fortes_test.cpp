// tests/printing/documents/danfce_fortes_test.cpp
// The NFC-e DANFE on roll paper:
//   - the PDF judged by outside tools: pdfinfo (80 mm roll, title, creator, keywords),
//     pdftotext (the texts in order), pdftoppm + zbarimg (the QR code reads back as the
//     document's QR text), one reference page image;
//   - the layout on the display list, laid out with the fixed-advance measurer (7 pt: 3.5
//     pixels a character, lines of 10.5) and caught by a recorder in place of the printer:
//     band visibility, item forms, adjustment heights, texts, colours;
//   - PDF names, several documents in one call, buffers, errors.
#include "printing/documents/danfce_fortes.hpp"
#include "printing/documents/danfce_fortes_a4.hpp"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fiscal/services/notas_fiscais.hpp"
#include "fixtures/documentos_impressao.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "platform/report/apoio_pdf.hpp"
#include "printing/documents/apoio_relatorios.hpp"
#include "printing/device/impressora_loopback.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/cups_privado.hpp"
#include "support/ferramentas_externas.hpp"

// Qt after the documents: its "emit" keyword would take the fixtures' variable of that name.
#include <QImage>

namespace zelt {
namespace {

using teste::Aspas;
using teste::OpsComTexto;
using teste::PalavrasDoPdf;
using teste::TPalavra;
using teste::SaidaDoComando;
using teste::TemBanda;
using teste::TemTexto;

std::string ChaveFortes(const TNFe& nfe) { return SomenteNumeros(nfe.infNFe.ID); }

// ---------------------------------------------------------------------------------------
// The PDF, read by tools we did not write
// ---------------------------------------------------------------------------------------

// A roll DANFE writing its PDFs into a scratch folder, fitted to its content.
struct Bobina {
  Bobina() {
    danfe.SetPathPDF((*pasta).string());
    danfe.FormularioContinuo = true;
    danfe.MargemEsquerda = danfe.MargemDireita = 2;
    danfe.MargemSuperior = danfe.MargemInferior = 3;
  }
  teste::PastaDescartavel pasta{"zelt_danfce"};
  TZeltNFeDANFCeFortes danfe;
};

TEST(TZeltNFeDANFCeFortes, PDFLidoPorFerramentasDeFora) {
  Bobina f;
  const TNFe nfe = fixtures::NFCeBasica();
  f.danfe.ImprimirDANFEPDF(&nfe);
  const std::string arquivo = (f.pasta / (ChaveFortes(nfe) + "-nfe.pdf")).string();
  EXPECT_EQ(f.danfe.ArquivoPDF(), arquivo);

  const std::string info = SaidaDoComando("pdfinfo " + Aspas(arquivo) + " 2>&1");
  const auto [largura, altura] = teste::TamanhoEmPontos(info);
  EXPECT_NEAR(largura, 80 / 25.4 * 72, 0.6) << info;  // LarguraBobina 302 -> 80 mm
  EXPECT_LT(altura, 250 / 25.4 * 72) << "the roll is as long as its content";
  EXPECT_EQ(teste::CampoPdfinfo(info, "Title"), ChaveFortes(nfe) + "-nfe.xml");
  EXPECT_EQ(teste::CampoPdfinfo(info, "Creator"), "Projeto Zelt");
  EXPECT_EQ(teste::CampoPdfinfo(info, "Keywords"),
            "Número:000.000.123; Data de emissão: 06/05/2024; Destinatário: ; CNPJ: ; Valor total: 72,03");

  teste::EsperarEmOrdem(
      SaidaDoComando("pdftotext -layout " + Aspas(arquivo) + " -"),
      {"CNPJ: 12.345.678/0001-95 MERCADINHO BOA VISTA LTDA", "RUA DAS FLORES, 123 VILA MARIANA - SAO PAULO - SP",
       "04101-000 Fone: (11)3214-5678 I.E.: 123.456.785.119",
       "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", "Vl Total", "001 1001 CAFE TORRADO E MOIDO 500G",
       "UN X 18,45", "36,90", "002 2040 BANANA PRATA KG", "KG X 6,99", "8,63", "003 3005 CABO USB 1M", "Desconto",
       "-2,00", "Frete", "+3,00", "Acréscimo", "+0,50", "Valor Líquido", "26,50", "QTD. TOTAL DE ITENS", "003",
       "VALOR TOTAL R$", "70,53", "Descontos R$", "-2,00", "Frete R$", "+3,00", "Acréscimos R$", "+0,50",
       "VALOR A PAGAR R$", "72,03", "FORMA DE PAGAMENTO", "Valor Pago", "Dinheiro", "50,00",
       "Cartão de Crédito Visa", "30,00", "Troco R$", "7,97", "Consulte pela Chave de Acesso em",
       fixtures::kUrlChaveSP, "3524 0512 3456 7800 0195 6500 1000 0001 2314 8213 5794",
       "CONSUMIDOR NÃO IDENTIFICADO", "NFC-e nº 000000123 Série 001 06/05/2024 10:20:30",
       "Protocolo de Autorização: 135240000012345", "Data de Autorização: 06/05/2024 10:20:35",
       "Obrigado pela preferencia", "Tributos Totais Incidentes (Lei Federal 12.741/12): R$ 8,43",
       "Projeto Zelt - www.projetozelt.com.br"});

  // Read back at 300 dpi, as a phone reads the printed receipt.
  const std::string imagem = (f.pasta / "qr").string();
  ASSERT_EQ(teste::ExecutarComando("pdftoppm -r 300 -png -singlefile " + Aspas(arquivo) + " " + Aspas(imagem)).codigo, 0);
  EXPECT_EQ(TrimDireita(SaidaDoComando("zbarimg --quiet --raw " + Aspas(imagem + ".png") + " 2>/dev/null")),
            fixtures::kQRCodeBasica);

  teste::CompararComReferencia(arquivo, *f.pasta,
                               std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fixtures/report/danfce_bobina_96dpi.png");
}

// A buffer gets the PDF bytes and nothing goes to disk; a 58 mm roll, also without
// FormularioContinuo, ends after its content.
TEST(TZeltNFeDANFCeFortes, PaginaFixaEPDFEmBuffer) {
  Bobina f;
  f.danfe.FormularioContinuo = false;
  f.danfe.LarguraBobina = 219;  // a 58 mm roll
  const TNFe nfe = fixtures::NFCeContingenciaHomologacao();
  std::string pdf = "o que havia antes";
  f.danfe.ImprimirDANFEPDF(pdf, &nfe);
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(*f.pasta));
  EXPECT_TRUE(f.danfe.ArquivoPDF().empty());
  teste::GravarArquivo(f.pasta / "buffer.pdf", pdf);
  const std::string info = SaidaDoComando("pdfinfo " + Aspas(f.pasta / "buffer.pdf"));
  EXPECT_NEAR(teste::TamanhoEmPontos(info).first, 58 / 25.4 * 72, 0.6) << info;
  EXPECT_LT(teste::TamanhoEmPontos(info).second, 250 / 25.4 * 72) << info;
  EXPECT_EQ(teste::CampoPdfinfo(info, "Keywords"),
            "Número:000.000.123; Data de emissão: 06/05/2024; Destinatário: MARIA DA SILVA; CNPJ: 12345678909; "
            "Valor total: 72,03");
  const std::string imagem = (f.pasta / "qr").string();
  ASSERT_EQ(teste::ExecutarComando("pdftoppm -r 300 -png -singlefile " + Aspas(f.pasta / "buffer.pdf") + " " +
                                   Aspas(imagem)).codigo, 0);
  EXPECT_EQ(TrimDireita(SaidaDoComando("zbarimg --quiet --raw " + Aspas(imagem + ".png") + " 2>/dev/null")),
            nfe.infNFeSupl.qrCode);
}

// Printed for real: through a CUPS daemon of the test's own, whose raw queue hands the job to a
// printer on loopback TCP. What arrives is the roll as a PDF, 80 mm wide, with the receipt's texts.
TEST(TZeltNFeDANFCeFortes, ImpressoNumaFilaDoCups) {
  if (const std::string motivo = teste::TCupsPrivado::MotivoParaNaoRodar(); !motivo.empty()) GTEST_SKIP() << motivo;
  teste::TImpressoraLoopback impressora;
  std::unique_ptr<teste::TCupsPrivado> cups;
  ASSERT_NO_THROW(cups = std::make_unique<teste::TCupsPrivado>());
  ASSERT_NO_THROW(cups->NovaFila("termica", "socket://127.0.0.1:" + std::to_string(impressora.Porta())));
  ::setenv("CUPS_SERVER", cups->Socket().c_str(), 1);  // Qt's printer list and jobs go there
  cupsSetServer(cups->Socket().c_str());

  Bobina f;
  f.danfe.SetMostraPreview(false);
  f.danfe.Impressora = "termica";
  const TNFe nfe = fixtures::NFCeBasica();
  f.danfe.ImprimirDANFE(&nfe);

  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (impressora.Recebido().find("%%EOF") == std::string::npos && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string recebido = impressora.Recebido();
  ASSERT_EQ(recebido.rfind("%PDF-", 0), 0u) << recebido.substr(0, 200) << cups->Log();
  teste::GravarArquivo(f.pasta / "recebido.pdf", recebido);
  const std::string info = SaidaDoComando("pdfinfo " + Aspas(f.pasta / "recebido.pdf"));
  EXPECT_NEAR(teste::TamanhoEmPontos(info).first, 80 / 25.4 * 72, 0.6) << info;
  teste::EsperarEmOrdem(SaidaDoComando("pdftotext -layout " + Aspas(f.pasta / "recebido.pdf") + " -"),
                        {"MERCADINHO BOA VISTA LTDA", "CABO USB 1M", "VALOR A PAGAR R$", "72,03",
                         "3524 0512 3456 7800 0195 6500 1000 0001 2314 8213 5794"});

  f.danfe.Impressora = "NAO_EXISTE";  // a name the spooler does not know fails before anything goes
  EXPECT_EQ(teste::Mensagem([&] { f.danfe.ImprimirDANFE(&nfe); }), "Impressora não encontrada: NAO_EXISTE");
}

// ---------------------------------------------------------------------------------------
// Layout on the display list
// ---------------------------------------------------------------------------------------

struct LayoutFortes {
  LayoutFortes() {
    danfe.Recursos().SetMedidor(&medidor);
    danfe.Recursos().SetSaida(&saida);
    danfe.SetMostraPreview(false);
    danfe.FormularioContinuo = true;
    danfe.MargemEsquerda = danfe.MargemDireita = danfe.MargemSuperior = danfe.MargemInferior = 0;
  }
  const TRelPagina& Imprimir(const TNFe& nfe) {
    danfe.ImprimirDANFE(&nfe);
    return saida.Pagina();
  }
  double Largura() const { return MmParaPixels(80); }  // 302 pixels round to an 80 mm page

  TRelMedidorFixo medidor;
  teste::TSaidaGravada saida;
  TZeltNFeDANFCeFortes danfe;
};

// The top of the first text the band left on the page.
double TopoDaBanda(const TRelPagina& p, const std::string& banda) {
  for (const TRelOperacao& op : p.Operacoes)
    if (op.Banda == banda && op.Tipo == TRelTipoOperacao::Texto) return op.Ret.Y;
  ADD_FAILURE() << banda << " não impressa";
  return -1;
}

TEST(TZeltNFeDANFCeFortes, ResumoSemItens) {
  const char* kSemItens[] = {"rlbLegenda", "rlbDetItem", "rlbDescItem", "rlbFreteItem", "rlbOutroItem"};
  const char* kSempre[] = {"rlbDadosCliche", "rlbTotal",         "rlbTotalAPagar", "rlbPagamento", "rlbTroco",
                           "rlbChaveDeAcesso", "rlbConsumidor", "rlbQRCode",      "rlbRodape"};
  const TNFe nfe = fixtures::NFCeBasica();
  const std::function<void(LayoutFortes&)> formas[] = {
      [&](LayoutFortes& l) { l.danfe.ImprimirDANFEResumido(&nfe); },
      [&](LayoutFortes& l) {
        l.danfe.ImprimeItens = false;
        l.danfe.ImprimirDANFE(&nfe);
      },
  };
  for (const auto& imprimir : formas) {
    LayoutFortes l;
    imprimir(l);
    const TRelPagina& p = l.saida.Pagina();
    for (const char* b : kSemItens) EXPECT_FALSE(TemBanda(p, b)) << b;
    for (const char* b : kSempre) EXPECT_TRUE(TemBanda(p, b)) << b;
    // No gap either: the totals follow the header right away.
    EXPECT_DOUBLE_EQ(TopoDaBanda(p, "rlbTotal"), TopoDaBanda(p, "rlbDadosCliche") + 3 * 10.5 + 5 * 1.5);
  }
  LayoutFortes l;  // and the full print has them all
  const TRelPagina& p = l.Imprimir(nfe);
  for (const char* b : kSemItens) EXPECT_TRUE(TemBanda(p, b)) << b;
}

// Which bands print, by the document and the settings.
TEST(TZeltNFeDANFCeFortes, VisibilidadeDasBandas) {
  struct Caso {
    const char* nome;
    std::function<void(TNFe&, TZeltNFeDANFCeFortes&)> ajustar;
    std::vector<const char*> com, sem;
  };
  const auto semAjustes = [](TNFe& n, TZeltNFeDANFCeFortes&) {
    n.Det[2].Prod.vDesc = n.Det[2].Prod.vFrete = n.Det[2].Prod.vSeg = Currency();
    TICMSTot& t = n.Total.ICMSTot;
    t.vDesc = t.vFrete = t.vSeg = t.vOutro = Currency();
  };
  const Caso casos[] = {
      {"autorizada, com ajustes", [](TNFe&, TZeltNFeDANFCeFortes&) {},
       {"rlbTotalDesconto", "rlbTotalFrete", "rlbTotalAcrescimo", "rlbTotalAPagar", "rlbTroco", "rlbConsumidor",
        "rlbQRCode"},
       {"rlbMsgContingencia", "rlbQRLateral"}},
      {"sem ajustes", semAjustes, {"rlbTotal"},
       {"rlbTotalDesconto", "rlbTotalFrete", "rlbTotalAcrescimo", "rlbTotalAPagar", "rlbDescItem"}},
      {"só desconto ainda mostra o valor a pagar",
       [&](TNFe& n, TZeltNFeDANFCeFortes& d) {
         semAjustes(n, d);
         n.Total.ICMSTot.vDesc = fixtures::Valor("1");
       },
       {"rlbTotalAPagar", "rlbTotalDesconto"}, {"rlbTotalFrete"}},
      {"outras despesas", [](TNFe& n, TZeltNFeDANFCeFortes&) { n.Total.ICMSTot.vOutro = fixtures::Valor("1"); },
       {"rlbTotalAcrescimo", "rlbTotalAPagar"}, {}},
      {"sem troco", [](TNFe& n, TZeltNFeDANFCeFortes&) { n.pag.vTroco = Currency(); }, {}, {"rlbTroco"}},
      {"troco do componente",
       [](TNFe& n, TZeltNFeDANFCeFortes& d) {
         n.pag.vTroco = Currency();
         d.vTroco = fixtures::Valor("5");
       },
       {"rlbTroco"}, {}},
      {"sem ajustes por item", [](TNFe&, TZeltNFeDANFCeFortes& d) { d.ImprimeDescAcrescItem = false; },
       {"rlbDetItem"}, {"rlbDescItem", "rlbFreteItem", "rlbOutroItem"}},
      {"QR ao lado", [](TNFe&, TZeltNFeDANFCeFortes& d) { d.ImprimeQRCodeLateral = true; }, {"rlbQRLateral"},
       {"rlbConsumidor", "rlbQRCode"}},
      {"homologação", [](TNFe& n, TZeltNFeDANFCeFortes&) { n.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao; },
       {"rlbMsgContingencia", "rlbMensagemFiscal"}, {}},
      {"contingência autorizada",
       [](TNFe& n, TZeltNFeDANFCeFortes&) { n.Ide.tpEmis = TpcnTipoEmissao::teOffLine; },
       {"rlbMsgContingencia"}, {"rlbMensagemFiscal"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    LayoutFortes l;
    TNFe nfe = fixtures::NFCeBasica();
    c.ajustar(nfe, l.danfe);
    const TRelPagina& p = l.Imprimir(nfe);
    for (const char* b : c.com) EXPECT_TRUE(TemBanda(p, b)) << b;
    for (const char* b : c.sem) EXPECT_FALSE(TemBanda(p, b)) << b;
  }
}

// The header band of homologation and contingency (silver), then the same messages in the
// consumer and fiscal-message areas; the via text stands only without protocol.
TEST(TZeltNFeDANFCeFortes, HomologacaoContingenciaEVia) {
  LayoutFortes l;
  l.danfe.ViaConsumidor = true;
  const TNFe nfe = fixtures::NFCeContingenciaHomologacao();
  const TRelPagina& p = l.Imprimir(nfe);
  const auto opsCabecalho = teste::OpsDe(p, "mMsgContingencia");
  std::vector<std::string> cabecalho;
  for (const TRelOperacao* op : opsCabecalho) cabecalho.push_back(op->Texto);
  EXPECT_EQ(cabecalho, (std::vector<std::string>{"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "SEM VALOR FISCAL",
                                                  "EMITIDA EM CONTINGÊNCIA", "Pendente de Autorização"}));
  bool prata = false;
  for (const TRelOperacao& op : p.Operacoes)
    if (op.Banda == "rlbMsgContingencia" && op.Tipo == TRelTipoOperacao::Retangulo && op.Preenchido)
      prata = op.Preenchimento == TRelCor::Prata();
  EXPECT_TRUE(prata);

  EXPECT_TRUE(TemTexto(p, "NFC-e nº 000000123 Série 001 06/05/2024 10:20:30 Via Consumidor"));
  EXPECT_EQ(teste::OpsDe(p, "lProtocolo").size(), 0u) << "no protocol line without a protocol";
  EXPECT_EQ(teste::OpsDe(p, "lDataAutorizacao").size(), 0u);
  EXPECT_EQ(teste::OpsDe(p, "lContingencia").size(), 2u);
  EXPECT_EQ(teste::OpsDe(p, "lMensagemFiscal").size(), 2u);  // the homologation pair again
  // Contingency: the key prints even without an answer from the authority.
  EXPECT_TRUE(TemTexto(p, ChaveDeAcessoEmGrupos(ChaveFortes(nfe))));
  EXPECT_TRUE(TemTexto(p, "CONSUMIDOR CPF: 123.456.789-09"));
  EXPECT_TRUE(TemTexto(p, "MARIA DA SILVA"));
  EXPECT_TRUE(TemTexto(p, "RUA DOS PINHEIROS 45 APTO 12 PINHEIROS SAO PAULO"));

  LayoutFortes empresa;
  EXPECT_TRUE(TemTexto(empresa.Imprimir(nfe), "NFC-e nº 000000123 Série 001 06/05/2024 10:20:30 Via Empresa"));
  LayoutFortes autorizada;
  autorizada.danfe.FormatarNumeroDocumento = false;
  const TRelPagina& pa = autorizada.Imprimir(fixtures::NFCeBasica());
  EXPECT_TRUE(TemTexto(pa, "NFC-e nº 123 Série 001 06/05/2024 10:20:30"));
}

// Normal emission never answered: the key line warns in red instead of the key.
TEST(TZeltNFeDANFCeFortes, NaoEnviadaEmVermelhoECancelada) {
  LayoutFortes l;
  TNFe nfe = fixtures::NFCeBasica();
  nfe.procNFe = TProcNFe();
  l.danfe.SetCancelada(true);
  const TRelPagina& p = l.Imprimir(nfe);
  const auto aviso = OpsComTexto(p, "NFC-E NÃO ENVIADA PARA SEFAZ");
  ASSERT_EQ(aviso.size(), 1u);
  EXPECT_EQ(aviso[0]->Fonte.Cor, TRelCor::Vermelho());
  EXPECT_FALSE(TemTexto(p, ChaveDeAcessoEmGrupos(ChaveFortes(nfe))));
  EXPECT_TRUE(TemTexto(p, "NFC-e CANCELADA"));

  LayoutFortes normal;
  const TRelPagina& q = normal.Imprimir(fixtures::NFCeBasica());
  EXPECT_EQ(OpsComTexto(q, ChaveDeAcessoEmGrupos(ChaveFortes(nfe)))[0]->Fonte.Cor, TRelCor::Preto());
  EXPECT_FALSE(TemTexto(q, "NFC-e CANCELADA"));
}

// The consumer's identification, the CPF told from the CNPJ by its digits.
TEST(TZeltNFeDANFCeFortes, IdentificacaoDoConsumidor) {
  struct Caso {
    const char* cnpjcpf;
    const char* estrangeiro;
    const char* esperado;
    bool nome;
  };
  const Caso casos[] = {
      {"", "", "CONSUMIDOR NÃO IDENTIFICADO", false},
      {"12345678909", "", "CONSUMIDOR CPF: 123.456.789-09", true},
      {"123.456.789-09", "", "CONSUMIDOR CPF: 123.456.789-09", true},  // masked: still a CPF
      {"12345678000195", "", "CONSUMIDOR CNPJ: 12.345.678/0001-95", true},
      {"", "AB123456", "CONSUMIDOR Id. Estrangeiro: AB123456", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.esperado);
    LayoutFortes l;
    TNFe nfe = fixtures::NFCeBasica();
    nfe.Dest.CNPJCPF = c.cnpjcpf;
    nfe.Dest.idEstrangeiro = c.estrangeiro;
    nfe.Dest.xNome = "JOAO";
    const TRelPagina& p = l.Imprimir(nfe);
    EXPECT_TRUE(TemTexto(p, c.esperado));
    EXPECT_EQ(TemTexto(p, "JOAO"), c.nome);
  }
}

// The roll of the document printed as PDF into arquivo and read back by pdftotext: its words
// (-bbox), the paper's width in points and its text as laid out.
struct TBobinaLida {
  std::vector<TPalavra> palavras;
  double borda;
  std::string texto;
};
TBobinaLida LerBobina(TZeltNFeDANFCeFortes& danfe, const TNFe& nfe, const std::filesystem::path& arquivo) {
  std::string pdf;
  danfe.ImprimirDANFEPDF(pdf, &nfe);
  teste::GravarArquivo(arquivo, pdf);
  return {PalavrasDoPdf(arquivo), teste::TamanhoEmPontos(SaidaDoComando("pdfinfo " + Aspas(arquivo))).first,
          SaidaDoComando("pdftotext -layout " + Aspas(arquivo) + " -")};
}

// No word of the page past the paper's right edge (borda, in points) or drawn over another.
void PalavrasNoPapelESemSobreposicao(const std::vector<TPalavra>& ps, double borda, const std::string& pagina) {
  for (std::size_t i = 0; i < ps.size(); ++i) {
    EXPECT_LE(ps[i].x1, borda) << ps[i].texto << " passa da borda\n" << pagina;
    for (std::size_t j = i + 1; j < ps.size(); ++j) {
      const double y = std::min(ps[i].y1, ps[j].y1) - std::max(ps[i].y0, ps[j].y0);
      const double x = std::min(ps[i].x1, ps[j].x1) - std::max(ps[i].x0, ps[j].x0);
      EXPECT_FALSE(y > 1 && x > 0.5) << ps[i].texto << " sobre " << ps[j].texto << "\n" << pagina;
    }
  }
}

// Totals of nine digits and quantities of six on the 80 and 58 mm rolls, items on two rows: the
// second row, the item's total and their headings each keep their own room (no word of the PDF
// drawn over another, as "Vl Total" was over "Vl Unit." at 58 mm), and no word passes the
// roll's edge.
TEST(TZeltNFeDANFCeFortes, ValoresLongosNaoSeSobrepoem) {
  teste::PastaDescartavel pasta{"zelt_bobina_valores"};
  TNFe nfe = fixtures::NFCeBasica();
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    TProd& p = nfe.Det[static_cast<std::size_t>(i)].Prod;
    p.qCom = fixtures::Valor("123456.789");
    p.vUnCom = 1234.56;
    p.vProd = fixtures::Valor("152415787.50");
  }
  for (const int largura : {302, 219}) {
    for (const bool duasLinhas : {false, true}) {
      SCOPED_TRACE(std::to_string(largura) + (duasLinhas ? " em duas linhas" : ""));
      TZeltNFeDANFCeFortes danfe;
      danfe.LarguraBobina = largura;
      danfe.SetImprimeEmDuasLinhas(duasLinhas);
      const TBobinaLida lida = LerBobina(danfe, nfe, *pasta / "valores.pdf");
      std::string texto;
      for (const TPalavra& p : lida.palavras) texto += p.texto + " ";
      EXPECT_NE(texto.find("Vl Total"), std::string::npos) << texto;
      EXPECT_NE(texto.find("152.415.787,50"), std::string::npos) << texto;
      PalavrasNoPapelESemSobreposicao(lida.palavras, lida.borda, texto);
    }
  }
}

// At 58 mm, one item at a time: its total stands beside its quantity and unit price whenever
// the three fit on the roll's width (a blank before the total), and takes a row of its own under
// them only when they do not; either way it ends at the right margin, clear of every other word.
// Read back from the PDF with pdftotext. The face is 5.41 pixels a character and the row 177
// pixels: 32 characters fit, 33 do not.
TEST(TZeltNFeDANFCeFortes, TotalDoItemAoLadoQuandoCabeEm58mm) {
  struct Caso {
    const char* quantidade;
    double unitario;
    const char* total;
    const char* unitarioImpresso;
    const char* totalImpresso;
    bool aoLado;
  };
  const Caso casos[] = {
      {"2", 0.25, "0.50", "0,25", "0,50", true},
      {"1.24", 6.99, "8.63", "6,99", "8,63", true},
      {"1", 99999.99, "99999.99", "99.999,99", "99.999,99", true},       // 32 characters
      {"10", 99999.99, "999999.90", "99.999,99", "999.999,90", false},   // 33
      {"123456.789", 1234.56, "152415787.50", "1.234,56", "152.415.787,50", false},
  };
  teste::PastaDescartavel pasta{"zelt_bobina_58"};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.quantidade) + " X " + c.unitarioImpresso + " = " + c.totalImpresso);
    TNFe nfe = fixtures::NFCeBasica();
    while (nfe.Det.Count() > 1) nfe.Det.Delete(nfe.Det.Count() - 1);
    TProd& p = nfe.Det[0].Prod;
    p.qCom = fixtures::Valor(c.quantidade);
    p.vUnCom = c.unitario;
    p.vProd = fixtures::Valor(c.total);
    TZeltNFeDANFCeFortes danfe;
    danfe.LarguraBobina = 219;
    const auto [ps, borda, layout] = LerBobina(danfe, nfe, *pasta / "item.pdf");
    const auto achar = [&](const std::string& texto, std::size_t de) {
      for (std::size_t i = de; i < ps.size(); ++i)
        if (ps[i].texto == texto) return i;
      return ps.size();
    };
    const std::size_t unitario = achar(c.unitarioImpresso, achar("X", 0));
    ASSERT_LT(unitario, ps.size());
    const std::size_t total = achar(c.totalImpresso, unitario + 1);
    ASSERT_LT(total, ps.size());
    const TPalavra& u = ps[unitario];
    const TPalavra& t = ps[total];
    const bool mesmaLinha = std::abs(t.y0 - u.y0) < 1;
    EXPECT_EQ(mesmaLinha, c.aoLado);
    if (mesmaLinha) EXPECT_GT(t.x0, u.x1 + 2) << "a blank between the unit price and the total";
    else EXPECT_GT(t.y0, u.y1 - 0.5) << "the row under the fields";
    EXPECT_LE(t.x1, borda);
    // The total's right edge is the heading's: the column reads down the roll.
    const std::size_t vlTotal = achar("Total", 0);
    ASSERT_LT(vlTotal, ps.size()) << layout;
    const TPalavra& titulo = ps[vlTotal];
    EXPECT_NEAR(t.x1, titulo.x1, 0.6);
  }
}

// Wide quantities and units on the 58 and 80 mm rolls, in each item form: an 11-digit
// quantity (whole or with decimals), a six-letter unit with a four-decimal quantity. Every
// column of the heading and of the items fits on the paper: no word past its edge or over
// another, "Vl Unit." whole, each unit price under "Vl Unit." (not wrapped to the margin under
// the item's number) and each total ending under "Vl Total"; where the quantity and unit
// leave the unit price no room, it takes a row of its own under them. Read back by pdftotext.
TEST(TZeltNFeDANFCeFortes, QuantidadesLargasCabemNaBobina) {
  struct Caso {
    const char* nome;
    fixtures::TItemVendido item;
    const char* unitarioImpresso;
    const char* totalImpresso;
  };
  const Caso casos[] = {
      {"11 dígitos inteiros", {"12345678901", "UN", 0.01, "123456789.01"}, "0,01", "123.456.789,01"},
      {"11 dígitos com decimais", {"12345678901.5", "KG", 0.01, "123456789.02"}, "0,01", "123.456.789,02"},
      {"unidade de seis letras, quatro decimais", {"12345.6789", "PACOTE", 1234.56, "15241481.34"}, "1.234,56",
       "15.241.481,34"},
      {"comum", {"2", "UN", 18.45, "36.90"}, "18,45", "36,90"},
  };
  enum class Forma { Memo, DuasLinhas, UmaLinha };
  teste::PastaDescartavel pasta{"zelt_bobina_quantidades"};
  for (const int largura : {219, 302})
    for (const Forma forma : {Forma::Memo, Forma::DuasLinhas, Forma::UmaLinha})
      for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(largura) + " " + std::to_string(static_cast<int>(forma)) + " " + c.nome);
        const TNFe nfe = fixtures::NFCeDeUmItem(c.item);
        TZeltNFeDANFCeFortes danfe;
        danfe.LarguraBobina = largura;
        danfe.SetImprimeEmDuasLinhas(forma == Forma::DuasLinhas);
        danfe.SetImprimeEmUmaLinha(forma == Forma::UmaLinha);
        danfe.CasasDecimais().SetqCom(4);
        const auto [ps, borda, texto] = LerBobina(danfe, nfe, *pasta / "item.pdf");
        PalavrasNoPapelESemSobreposicao(ps, borda, texto);
        const auto achar = [&](const std::string& t, std::size_t de) {
          for (std::size_t i = de; i < ps.size(); ++i)
            if (ps[i].texto == t) return i;
          return ps.size();
        };
        const std::size_t vl = achar("Vl", 0), unit = achar("Unit.", 0), total = achar("Total", 0);
        ASSERT_LT(vl, ps.size()) << texto;
        ASSERT_LT(unit, ps.size()) << texto;
        ASSERT_LT(total, ps.size()) << texto;
        const std::size_t numero = achar("001", 0);
        ASSERT_LT(numero, ps.size()) << texto;
        const std::size_t unitario = achar(c.unitarioImpresso, numero + 1);
        ASSERT_LT(unitario, ps.size()) << texto;
        EXPECT_NEAR(ps[unitario].x0, ps[vl].x0, 0.6) << "the unit price under its heading\n" << texto;
        EXPECT_GT(ps[unitario].y0, ps[unit].y1 - 0.5);
        const std::size_t valor = achar(c.totalImpresso, numero + 1);
        ASSERT_LT(valor, ps.size()) << texto;
        EXPECT_NEAR(ps[valor].x1, ps[total].x1, 0.6) << "the total under its heading\n" << texto;
      }
}

// One line fitted to the memo's width, two lines spread over theirs, or the description
// with its additional information.
TEST(TZeltNFeDANFCeFortes, FormasDaLinhaDoItem) {
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Det[0].infAdProd = "LOTE 7|VALIDADE 12/2024";
  {
    LayoutFortes l;
    l.danfe.SetImprimeEmUmaLinha(true);
    const TRelPagina& p = l.Imprimir(nfe);
    const auto linha = teste::OpsDe(p, "mLinhaItem");
    ASSERT_EQ(linha.size(), 3u);
    // 75 characters of 3,5 pixels: the first length not narrower than the memo less 40; the
    // fields padded to the widest of any item (or heading), the heading laid out alike.
    EXPECT_EQ(linha[0]->Texto,
              "001 1001 CAFE TORRADO E MOIDO 500G" + std::string(13, ' ') + " 2    UN X 18,45       36,90");
    EXPECT_EQ(ComprimentoTexto(linha[0]->Texto), 75u);
    EXPECT_EQ(teste::OpsDe(p, "lblLegenda")[0]->Texto,
              "#   Cód  Descrição" + std::string(29, ' ') + " Qtd  Un   Vl Unit. Vl Total");
    EXPECT_TRUE(teste::OpsDe(p, "mLinhaTotal").empty());
    EXPECT_TRUE(teste::OpsDe(p, "lTotalItem").empty());
    EXPECT_EQ(linha[0]->Fonte.Nome, "Lucida Console");
  }
  {
    LayoutFortes l;
    l.danfe.SetImprimeEmDuasLinhas(true);
    const TRelPagina& p = l.Imprimir(nfe);
    const auto linha = teste::OpsDe(p, "mLinhaItem");
    EXPECT_EQ(linha[1]->Texto, "002 2040 BANANA PRATA KG" + std::string(51, ' '));
    const auto segunda = teste::OpsDe(p, "mLinhaTotal");
    ASSERT_EQ(segunda.size(), 3u);
    // Under the code: the quantity, the unit and the unit price, each padded to its column.
    EXPECT_EQ(TrimDireita(segunda[1]->Texto), "    1,24 KG X 6,99");
    EXPECT_EQ(teste::OpsDe(p, "lTotalItem")[1]->Texto, "8,63");
  }
  {
    LayoutFortes l;  // neither: the memo grows with the additional information
    const TRelPagina& p = l.Imprimir(nfe);
    const auto linha = teste::OpsDe(p, "mLinhaItem");
    ASSERT_EQ(linha.size(), 5u);
    EXPECT_EQ(linha[0]->Texto, "001 1001 CAFE TORRADO E MOIDO 500G");
    EXPECT_EQ(linha[1]->Texto, "LOTE 7");
    EXPECT_EQ(linha[2]->Texto, "VALIDADE 12/2024");
    EXPECT_EQ(linha[2]->Ret.Y - linha[1]->Ret.Y, 10.5);
  }
}

// Only the last adjustment band of an item carries its net value; without it a band is one
// row (12 pixels) high, with it two.
TEST(TZeltNFeDANFCeFortes, AlturasDosAjustes) {
  LayoutFortes l;
  const TRelPagina& p = l.Imprimir(fixtures::NFCeBasica());  // item 3: discount, freight, insurance
  const double desconto = TopoDaBanda(p, "rlbDescItem");
  EXPECT_EQ(TopoDaBanda(p, "rlbFreteItem") - desconto, 12);
  EXPECT_EQ(TopoDaBanda(p, "rlbOutroItem") - desconto, 24);
  EXPECT_EQ(teste::OpsDe(p, "valLiquidoDesconto").size(), 0u);
  EXPECT_EQ(teste::OpsDe(p, "valLiquidoFrete").size(), 0u);
  ASSERT_EQ(teste::OpsDe(p, "valLiquidoAcrescimo").size(), 1u);
  EXPECT_EQ(teste::OpsDe(p, "valLiquidoAcrescimo")[0]->Texto, "26,50");
  EXPECT_EQ(TopoDaBanda(p, "rlbTotal") - desconto, 24 + 24 + 2) << "the last band is 24 high, then the gap";

  LayoutFortes s;  // a discount alone: net value under it, 24 high
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Det[2].Prod.vFrete = nfe.Det[2].Prod.vSeg = Currency();
  const TRelPagina& q = s.Imprimir(nfe);
  EXPECT_EQ(teste::OpsDe(q, "valLiquidoDesconto")[0]->Texto, "23,00");
  EXPECT_EQ(TopoDaBanda(q, "rlbTotal") - TopoDaBanda(q, "rlbDescItem"), 24 + 2);
  EXPECT_EQ(teste::OpsDe(q, "lblDesconto")[0]->Fonte.Nome, "Lucida Console");

  LayoutFortes frete;  // freight alone: its own net value
  nfe = fixtures::NFCeBasica();
  nfe.Det[2].Prod.vDesc = nfe.Det[2].Prod.vSeg = Currency();
  const TRelPagina& r = frete.Imprimir(nfe);
  EXPECT_EQ(teste::OpsDe(r, "valLiquidoFrete")[0]->Texto, "28,00");
  EXPECT_EQ(teste::OpsDe(r, "lblFrete")[0]->Fonte.Nome, "Arial") << "the freight band keeps the report's font";
}

// The consultation address prints at the receipt's size (7 points, as the key under it), never
// larger, however short it is (Bahia's); a long one shrinks point by point to fit, down to 5
// points and no further.
TEST(TZeltNFeDANFCeFortes, EnderecoDeConsultaDiminui) {
  struct Caso {
    std::string endereco;
    double tamanho;
  };
  // 302 pixels: 7 pt fits 86 characters (3.5 pixels each), 6 pt 100.
  const Caso casos[] = {{"http://nfe.sefaz.ba.gov.br/servicos/nfce/default.aspx", 7}, {std::string(86, 'x'), 7},
                        {std::string(87, 'x'), 6}, {std::string(101, 'x'), 5}, {std::string(200, 'x'), 5}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.endereco.size());
    LayoutFortes l;
    TNFe nfe = fixtures::NFCeBasica();
    nfe.infNFeSupl.urlChave = c.endereco;
    const TRelPagina& p = l.Imprimir(nfe);
    const auto ops = teste::OpsDe(p, "lURLConsulta");
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0]->Fonte.Tamanho, c.tamanho);
  }
}

// The QR text and the consultation address come from the component when the document has none.
TEST(TZeltNFeDANFCeFortes, QRCodeEEnderecoDoComponente) {
  LayoutFortes l;
  TZeltNFe componente;
  teste::ConfigurarComponenteNFCe(componente);
  l.danfe.SetZeltNFe(&componente);
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;
  nfe.infNFeSupl.qrCode = "  ";
  nfe.infNFeSupl.urlChave.clear();
  const TRelPagina& p = l.Imprimir(nfe);
  const auto qr = teste::OpsDe(p, "imgQRCode");
  ASSERT_EQ(qr.size(), 1u);
  EXPECT_EQ(qr[0]->Texto, componente.GetURLQRCode(nfe));
  EXPECT_FALSE(qr[0]->Texto.empty());
  EXPECT_TRUE(TemTexto(p, teste::kConsultaSP));

  // The document's own texts win; the lateral band takes the symbol then.
  LayoutFortes lateral;
  lateral.danfe.SetZeltNFe(&componente);
  lateral.danfe.ImprimeQRCodeLateral = true;
  const TRelPagina& q = lateral.Imprimir(fixtures::NFCeBasica());
  EXPECT_EQ(teste::OpsDe(q, "imgQRCodeLateral")[0]->Texto, fixtures::kQRCodeBasica);
  EXPECT_TRUE(teste::OpsDe(q, "imgQRCode").empty());
  std::vector<std::string> numero;
  for (const TRelOperacao* op : teste::OpsDe(q, "mNumeroSerieLateral")) numero.push_back(TrimDireita(op->Texto));
  EXPECT_EQ(numero, (std::vector<std::string>{"NFC-e nº 000000123", "Série 001", "06/05/2024 10:20:30"}));
}

// The logo above the cliché, or beside it with the cliché's lines left-aligned.
TEST(TZeltNFeDANFCeFortes, Logo) {
  teste::PastaDescartavel pasta("zelt_logo_bobina");
  QImage png(100, 40, QImage::Format_ARGB32);
  png.fill(Qt::black);
  ASSERT_TRUE(png.save(QString::fromStdString((pasta / "logo.png").string())));
  for (const bool lateral : {false, true}) {
    SCOPED_TRACE(lateral);
    LayoutFortes l;
    l.danfe.SetLogo((pasta / "logo.png").string());
    l.danfe.ImprimeLogoLateral = lateral;
    const TRelPagina& p = l.Imprimir(fixtures::NFCeBasica());
    const auto logo = teste::OpsDe(p, "imgLogo");
    ASSERT_EQ(logo.size(), 1u);
    const TRelOperacao& empresa = *teste::OpsDe(p, "lEmpresa")[0];
    EXPECT_EQ(logo[0]->Ret.Largura, lateral ? 77 : l.Largura());
    EXPECT_EQ(logo[0]->Ret.Altura, 50);
    if (lateral) {
      EXPECT_EQ(empresa.Ret.X, 77) << "left-aligned beside the logo";
      EXPECT_EQ(empresa.Ret.Y, 0);
    } else {
      EXPECT_EQ(empresa.Ret.Y, 50) << "under the logo";
      EXPECT_NEAR(empresa.Ret.X + empresa.Ret.Largura / 2, l.Largura() / 2, 1e-6) << "centred";
    }
  }
  LayoutFortes semLogo;  // a logo that is no picture is left out
  semLogo.danfe.SetLogo("não é uma figura");
  EXPECT_TRUE(teste::OpsDe(semLogo.Imprimir(fixtures::NFCeBasica()), "imgLogo").empty());
}

// Observations, the delivery place and the tax line of the footer.
TEST(TZeltNFeDANFCeFortes, RodapeObservacoesETributos) {
  LayoutFortes l;
  l.danfe.ImprimeTributos = TpcnTributos::trbSeparadamente;
  l.danfe.vTribFed = fixtures::Valor("1.5");
  l.danfe.vTribEst = fixtures::Valor("2");
  l.danfe.vTribMun = fixtures::Valor("0.25");
  l.danfe.Sistema = "LOJA 1";
  TNFe nfe = fixtures::NFCeBasica();
  TobsContCollectionItem& vendedor = nfe.InfAdic.obsCont.New();
  vendedor.xCampo = "VENDEDOR";
  vendedor.xTexto = "ANA|CAIXA 2";
  nfe.InfAdic.infCpl = "VOLTE SEMPRE";
  nfe.Entrega.xLgr = "RUA B";
  nfe.Entrega.nro = "10";
  nfe.Entrega.xMun = "SAO PAULO";
  nfe.Entrega.xNome = "JOSE";
  const TRelPagina& p = l.Imprimir(nfe);
  std::vector<std::string> obs;
  for (const TRelOperacao* op : teste::OpsDe(p, "mObsContrib")) obs.push_back(op->Texto);
  EXPECT_EQ(obs, (std::vector<std::string>{"VENDEDOR: ANA", "CAIXA 2", "VOLTE SEMPRE", "INFORMAÇÕES SOBRE A ENTREGA",
                                           "JOSE", "RUA B 10   SAO PAULO"}));
  std::string tributos;
  for (const TRelOperacao* op : teste::OpsDe(p, "mTributos")) tributos += (tributos.empty() ? "" : " ") + op->Texto;
  EXPECT_EQ(tributos, "Tributos Incidentes Lei Federal 12.741/12 - Total R$ 3,75 Federal R$ 1,50 Estadual R$ 2,00 "
                      "Municipal R$ 0,25");
  const auto sistema = teste::OpsDe(p, "lSistema");
  ASSERT_EQ(sistema.size(), 1u);
  EXPECT_EQ(sistema[0]->Texto, "LOJA 1" + std::string(8, ' '));
  EXPECT_TRUE(sistema[0]->Fonte.Negrito && sistema[0]->Fonte.Italico);
  EXPECT_EQ(sistema[0]->Fonte.Tamanho, 6);

  LayoutFortes nenhum;  // no taxes asked, no observations: both memos give their room back
  nenhum.danfe.ImprimeTributos = TpcnTributos::trbNenhum;
  nenhum.danfe.ImprimeInfContr = false;
  nenhum.danfe.Sistema.clear();
  TNFe vazia = fixtures::NFCeBasica();
  vazia.InfAdic.infCpl.clear();
  const TRelPagina& q = nenhum.Imprimir(vazia);
  EXPECT_TRUE(teste::OpsDe(q, "mObsContrib").empty());
  EXPECT_TRUE(teste::OpsDe(q, "mTributos").empty());
  EXPECT_EQ(teste::OpsDe(q, "lSistema")[0]->Texto, "Projeto Zelt  ");
}

// The cancellation receipt, also what an event print gives: "DOCUMENTO CANCELADO" always,
// "NFC-e CANCELADA" only with Cancelada.
TEST(TZeltNFeDANFCeFortes, ReciboDeCancelamento) {
  for (const bool cancelada : {false, true}) {
    SCOPED_TRACE(cancelada);
    LayoutFortes l;
    l.danfe.SetCancelada(cancelada);
    const TNFe nfe = fixtures::NFCeContingenciaHomologacao();
    l.danfe.ImprimirEVENTO(&nfe);
    const TRelPagina& p = l.saida.Pagina();
    EXPECT_TRUE(TemTexto(p, "DOCUMENTO CANCELADO"));
    EXPECT_EQ(TemTexto(p, "NFC-e CANCELADA"), cancelada);
    EXPECT_EQ(l.danfe.Cancelada(), cancelada) << "left as it was";
    EXPECT_EQ(l.saida.Impressoes.back().Opcoes.Titulo, ChaveFortes(nfe) + "-cancelado-nfe.xml");
    const std::string todo = teste::TodoTexto(p);
    for (const char* t : {"CNPJ:12345678000195 IE:123456785119", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL",
                          "Número 000000123 - Série 001", "Emissão 06/05/2024 10:20:30 - Via Estabelecimento",
                          "CONSUMIDOR CPF: 123.456.789-09 MARIA DA SILVA", "NFC-E NÃO ENVIADA PARA SEFAZ",
                          "Consulta via leitor de QR Code", "Protocolo de Autorização:"})
      EXPECT_NE(todo.find(t), std::string::npos) << t << "\n" << todo;
    EXPECT_EQ(teste::OpsDe(p, "imgQRCodeCanc")[0]->Texto, nfe.infNFeSupl.qrCode);
    EXPECT_TRUE(teste::OpsDe(p, "imgLogo").empty());
  }
}

// Printer, copies, dialog and preview as the settings ask; the job named after the document.
TEST(TZeltNFeDANFCeFortes, ImpressoraEPreview) {
  LayoutFortes l;
  l.danfe.Impressora = "TERMICA";
  l.danfe.SetNumCopias(2);
  l.danfe.MostraSetup = true;
  const TNFe nfe = fixtures::NFCeBasica();
  l.danfe.ImprimirDANFE(&nfe);
  ASSERT_EQ(l.saida.Impressoes.size(), 1u);
  const auto& impressao = l.saida.Impressoes[0];
  EXPECT_FALSE(impressao.Preview);
  EXPECT_EQ(impressao.Opcoes.Impressora, "TERMICA");
  EXPECT_EQ(impressao.Opcoes.Copias, 2);
  EXPECT_TRUE(impressao.Opcoes.DesligarDuplex);
  EXPECT_TRUE(impressao.Opcoes.MostrarDialogo);
  EXPECT_EQ(impressao.Opcoes.Titulo, ChaveFortes(nfe) + "-nfe.xml");
  EXPECT_EQ(impressao.Paginas[0].LarguraMm, 80);

  l.danfe.SetMostraPreview(true);
  l.danfe.SetNomeDocumento("venda");
  l.danfe.ImprimirDANFE(&nfe);
  const auto& preview = l.saida.Impressoes.back();
  EXPECT_TRUE(preview.Preview);
  EXPECT_FALSE(preview.Opcoes.MostrarDialogo) << "the preview has its own print button";
  EXPECT_EQ(preview.Titulo, "venda.pdf");
  EXPECT_EQ(preview.Pdf.Criador, "Projeto Zelt");

  l.danfe.AlterarEscalaPadrao = true;  // a 192-dpi form: everything twice as large
  l.danfe.NovaEscala = 192;
  l.danfe.ImprimirDANFE(&nfe);
  EXPECT_EQ(teste::OpsDe(l.saida.Pagina(), "lEmpresa")[0]->Fonte.Tamanho, 14);
}

// ---------------------------------------------------------------------------------------
// PDF names and the all-documents call
// ---------------------------------------------------------------------------------------

TNFe Documento(int nNF) {
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Ide.nNF = nNF;
  nfe.infNFe.ID = "NFe" + MontarChaveDeAcesso(nfe.Ide.cUF, nfe.Emit.CNPJCPF, nfe.Ide.serie, nfe.Ide.dEmi, nNF, 1,
                                              nfe.Ide.cNF, nfe.Ide.modelo);
  return nfe;
}

// Three documents, three files: never one over the other, also under one NomeDocumento; the
// names listed CR LF between; the index back to 0.
TEST(TZeltNFeDANFCeFortes, TodosOsDocumentosCadaUmEmSeuArquivo) {
  Bobina f;
  TZeltNFe componente;
  f.danfe.SetZeltNFe(&componente);
  for (int n : {7, 8, 9}) componente.NotasFiscais().Add().NFe() = Documento(n);
  f.danfe.FIndexImpressaoIndividual = 2;

  f.danfe.ImprimirDANFEPDF(nullptr);
  std::vector<std::string> esperados;
  for (int n : {7, 8, 9}) esperados.push_back((f.pasta / (ChaveFortes(Documento(n)) + "-nfe.pdf")).string());
  EXPECT_EQ(f.danfe.ArquivoPDF(), esperados[0] + "\r\n" + esperados[1] + "\r\n" + esperados[2]);
  EXPECT_EQ(f.danfe.FIndexImpressaoIndividual, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string texto = SaidaDoComando("pdftotext -layout " + Aspas(esperados[i]) + " -");
    EXPECT_NE(texto.find("NFC-e nº 00000000" + std::to_string(7 + i)), std::string::npos) << texto;
  }

  f.danfe.SetNomeDocumento("venda");
  f.danfe.ImprimirDANFEPDF(nullptr);
  const std::string venda = (f.pasta / "venda").string();
  EXPECT_EQ(f.danfe.ArquivoPDF(), venda + ".pdf\r\n" + venda + "-2.pdf\r\n" + venda + "-3.pdf");
  EXPECT_NE(SaidaDoComando("pdftotext " + Aspas(venda + "-3.pdf") + " -").find("000000009"), std::string::npos);

  // One document given: its own file, under NomeDocumento as it stands.
  const TNFe unica = Documento(7);
  f.danfe.ImprimirDANFEPDF(&unica);
  EXPECT_EQ(f.danfe.ArquivoPDF(), venda + ".pdf");
}

// The PDF folder is made when missing; a folder that cannot be made fails with its message
// and the index still returns to 0.
TEST(TZeltNFeDANFCeFortes, PastaDoPDF) {
  Bobina f;
  f.danfe.SetPathPDF((f.pasta / "ainda" / "nao" / "existe").string());
  const TNFe nfe = fixtures::NFCeBasica();
  f.danfe.ImprimirDANFEResumidoPDF(&nfe);
  EXPECT_EQ(f.danfe.ArquivoPDF(), (f.pasta / "ainda" / "nao" / "existe" / (ChaveFortes(nfe) + "-nfe.pdf")).string());
  EXPECT_TRUE(std::filesystem::exists(f.danfe.ArquivoPDF()));
  EXPECT_EQ(SaidaDoComando("pdftotext " + Aspas(f.danfe.ArquivoPDF()) + " -").find("CAFE TORRADO"), std::string::npos)
      << "the summary print has no items";

  teste::GravarArquivo(f.pasta / "arquivo", "x");
  f.danfe.SetPathPDF((f.pasta / "arquivo" / "pdf").string());
  TZeltNFe componente;
  f.danfe.SetZeltNFe(&componente);
  componente.NotasFiscais().Add().NFe() = nfe;
  try {
    f.danfe.ImprimirDANFEPDF(nullptr);
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), ("Erro ao gerar PDF. Diretório: " + (f.pasta / "arquivo" / "pdf").string() +
                            "/ não pode ser criado").c_str());
  }
  EXPECT_EQ(f.danfe.FIndexImpressaoIndividual, 0);
  EXPECT_TRUE(f.danfe.ArquivoPDF().empty());

  // The cancellation receipt as PDF is named like the sale's.
  f.danfe.SetPathPDF((*f.pasta).string());
  f.danfe.ImprimirEVENTOPDF(&nfe);
  EXPECT_EQ(f.danfe.ArquivoPDF(), (f.pasta / (ChaveFortes(nfe) + "-nfe.pdf")).string());
  EXPECT_NE(SaidaDoComando("pdftotext " + Aspas(f.danfe.ArquivoPDF()) + " -").find("DOCUMENTO CANCELADO"),
            std::string::npos);
}

TEST(TZeltNFeDANFCeFortes, Falhas) {
  LayoutFortes l;
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirDANFE(nullptr); }), "Componente ZeltNFe não atribuído");
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirDANFEPDF(nullptr); }), "Componente ZeltNFe não atribuído");
  std::string pdf;
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirEVENTOPDF(pdf, nullptr); }), "Componente ZeltNFe não atribuído");
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirINUTILIZACAO(nullptr); }),
            "ImprimirINUTILIZACAO não implementado em: TZeltNFeDANFCeFortes");
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirINUTILIZACAOPDF(pdf, nullptr); }),
            "ImprimirINUTILIZACAOPDF não implementado em: TZeltNFeDANFCeFortes");
  EXPECT_TRUE(l.saida.Impressoes.empty());

  // Without a document the list's first one prints.
  TZeltNFe componente;
  l.danfe.SetZeltNFe(&componente);
  componente.NotasFiscais().Add().NFe() = Documento(41);
  componente.NotasFiscais().Add().NFe() = Documento(42);
  l.danfe.ImprimirDANFE(nullptr);
  EXPECT_TRUE(TemTexto(l.saida.Pagina(), "NFC-e nº 000000041 Série 001 06/05/2024 10:20:30"));
}



// ---------------------------------------------------------------------------------------
// Page height, item columns and the A4 footer, read back from the PDFs
// ---------------------------------------------------------------------------------------

// The highest word equal to texto below the height y (points from the top).
const TPalavra& Palavra(const std::vector<TPalavra>& ps, const std::string& texto, double y = -1) {
  const TPalavra* achada = nullptr;
  for (const TPalavra& p : ps)
    if (p.texto == texto && p.y0 > y && (achada == nullptr || p.y0 < achada->y0)) achada = &p;
  static const TPalavra kNenhuma{"", -1e9, -1e9, -1e9, -1e9};
  if (achada == nullptr) ADD_FAILURE() << "\"" << texto << "\" ausente";
  return achada != nullptr ? *achada : kNenhuma;
}

TNFe ComItensFortes(int n) {
  TNFe nfe = fixtures::NFCeBasica();
  while (nfe.Det.Count() < n) {
    TDetCollectionItem& det = nfe.Det.New();
    det = nfe.Det[0];
    det.Prod.nItem = nfe.Det.Count();
  }
  return nfe;
}

// The roll ends after its content (plus the bottom margin), with or without FormularioContinuo,
// and grows with the items.
TEST(TZeltNFeDANFCeFortes, BobinaTerminaComOConteudo) {
  struct Caso {
    int itens;
    bool continuo;
  };
  double anterior = 0;
  for (const Caso& c : {Caso{3, false}, Caso{3, true}, Caso{30, false}}) {
    SCOPED_TRACE(c.itens);
    Bobina f;
    f.danfe.FormularioContinuo = c.continuo;
    f.danfe.MargemInferior = 3;
    const TNFe nfe = ComItensFortes(c.itens);
    f.danfe.ImprimirDANFEPDF(&nfe);
    const std::string arquivo = f.danfe.ArquivoPDF();
    const double altura = teste::TamanhoEmPontos(SaidaDoComando("pdfinfo " + Aspas(arquivo))).second;
    if (c.itens == 3) {
      EXPECT_LT(altura, 200 / 25.4 * 72);
    }
    EXPECT_GT(altura, anterior - 0.6);
    anterior = altura;
    const std::vector<TPalavra> ps = PalavrasDoPdf(arquivo);
    ASSERT_FALSE(ps.empty());
    double fim = 0;
    for (const TPalavra& p : ps) fim = std::max(fim, p.y1);
    // Below the last line only the margin and the end gap (EspacoFinal) stay blank.
    const double folga = (3 + 2) / 25.4 * 72 + f.danfe.EspacoFinal * 0.75;
    EXPECT_LT(altura - fim, folga) << "blank paper after the receipt";
    EXPECT_LE(fim, altura);
  }
}

// Every heading of the item columns starts where its field starts in the first item's lines
// (the total, right-aligned, ends where the values end), in each form of the item line.
TEST(TZeltNFeDANFCeFortes, CabecalhoAlinhadoComOsItens) {
  struct Caso {
    const char* nome;
    std::function<void(TZeltNFeDANFCeFortes&)> forma;
  };
  const Caso casos[] = {
      {"memo e segunda linha", [](TZeltNFeDANFCeFortes&) {}},
      {"duas linhas", [](TZeltNFeDANFCeFortes& d) { d.SetImprimeEmDuasLinhas(true); }},
      {"uma linha", [](TZeltNFeDANFCeFortes& d) { d.SetImprimeEmUmaLinha(true); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Bobina f;
    c.forma(f.danfe);
    const TNFe nfe = fixtures::NFCeBasica();
    f.danfe.ImprimirDANFEPDF(&nfe);
    const std::vector<TPalavra> ps = PalavrasDoPdf(f.danfe.ArquivoPDF());
    const TPalavra cod = Palavra(ps, "Cód"), descricao = Palavra(ps, "Descrição"), qtd = Palavra(ps, "Qtd"),
                   un = Palavra(ps, "Un"), vl = Palavra(ps, "Vl"), total = Palavra(ps, "Total", vl.y0 - 1);
    const double y = cod.y0 + 1;
    const TPalavra numero = Palavra(ps, "001", y), codigo = Palavra(ps, "1001", y), cafe = Palavra(ps, "CAFE", y),
                   quantidade = Palavra(ps, "2", y), unidade = Palavra(ps, "UN", y),
                   unitario = Palavra(ps, "18,45", y), valor = Palavra(ps, "36,90", y);
    EXPECT_NEAR(Palavra(ps, "#").x0, numero.x0, 0.5);
    EXPECT_NEAR(cod.x0, codigo.x0, 0.5);
    EXPECT_NEAR(descricao.x0, cafe.x0, 0.5);
    EXPECT_NEAR(qtd.x0, quantidade.x0, 0.5);
    EXPECT_NEAR(un.x0, unidade.x0, 0.5);
    EXPECT_NEAR(vl.x0, unitario.x0, 0.5);
    EXPECT_NEAR(total.x1, valor.x1, 0.5);
  }
}

// The A4 footer's system line wraps inside the printable width instead of running past it.
TEST(TZeltNFeDANFCeFortes, RodapeA4DentroDaLargura) {
  teste::PastaDescartavel pasta("zelt_danfce_a4_rodape");
  TZeltNFe componente;
  teste::ConfigurarComponenteNFCe(componente);
  TZeltNFeDANFCeFortesA4 a4;
  a4.SetZeltNFe(&componente);
  a4.SetPathPDF((*pasta).string());
  const std::string sistema =
      "Sistema de Frente de Caixa Projeto Zelt versão 2024.05 licenciado para MERCADINHO BOA VISTA LTDA "
      "suporte técnico 0800 123 4567 www.projetozelt.com.br fim";
  const std::string curto = "Projeto Zelt - www.projetozelt.com.br";
  for (const std::string& texto : {curto, sistema}) {
    SCOPED_TRACE(texto);
    a4.Sistema = texto;
    TNFe nfe = fixtures::NFCeBasica();
    nfe.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;
    a4.ImprimirDANFEPDF(&nfe);
    std::string lido;
    for (const std::string& linha : Dividir(SaidaDoComando("pdftotext -layout " + Aspas(a4.ArquivoPDF()) + " -"), '\n'))
      if (!Trim(linha).empty()) lido = lido + " " + Trim(linha);
    std::string normal;  // blanks collapsed
    for (char ch : lido)
      if (ch != ' ' || (!normal.empty() && normal.back() != ' ')) normal += ch;
    EXPECT_NE(normal.find(texto), std::string::npos) << normal;
    const double direita = (210 - a4.MargemDireita) / 25.4 * 72;
    for (const TPalavra& p : PalavrasDoPdf(a4.ArquivoPDF())) EXPECT_LE(p.x1, direita + 0.3) << p.texto;
  }
}

}  // namespace
}  // namespace zelt
