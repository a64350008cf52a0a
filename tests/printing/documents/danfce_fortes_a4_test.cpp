// tests/printing/documents/danfce_fortes_a4_test.cpp
// The NFC-e DANFE on A4:
//   - the PDF judged by pdfinfo (A4, title, creator, keywords), pdftotext (texts in order, the
//     stub on page 1 only, the headings on every page) and zbarimg (the component's QR text);
//   - the layout on the display list (fixed-advance measurer, recorder in place of the
//     printer): stub, shaded rows, totals bands, tax texts, fiscal titles, address, consumer;
//   - PDF names, several documents, errors.
#include "printing/documents/danfce_fortes_a4.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fiscal/services/notas_fiscais.hpp"
#include "fixtures/documentos_impressao.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "platform/report/apoio_pdf.hpp"
#include "printing/documents/apoio_escpos.hpp"
#include "printing/documents/apoio_relatorios.hpp"
#include "printing/documents/danfce_fortes.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

using teste::Aspas;
using teste::OpsDe;
using teste::SaidaDoComando;
using teste::TemBanda;
using teste::TemTexto;

std::string Chave(const TNFe& nfe) { return SomenteNumeros(nfe.infNFe.ID); }

// The document with n items (the first three of nfce_basic, then copies of the first).
TNFe ComItens(int n) {
  TNFe nfe = fixtures::NFCeBasica();
  while (nfe.Det.Count() < n) {
    TDetCollectionItem& det = nfe.Det.New();
    det = nfe.Det[0];
    det.Prod.nItem = nfe.Det.Count();
    det.Prod.cProd = "C" + std::to_string(nfe.Det.Count());
  }
  return nfe;
}

struct A4 {
  A4() {
    danfe.SetPathPDF((*pasta).string());
    teste::ConfigurarComponenteNFCe(componente);
    danfe.SetZeltNFe(&componente);
  }
  teste::PastaDescartavel pasta{"zelt_danfce_a4"};
  TZeltNFe componente;
  TZeltNFeDANFCeFortesA4 danfe;
};

// Whatever the count of items, the key, its consultation address and the QR code are on one
// page, read back per page with pdftotext (the QR code's own page also with zbarimg): 30 to 41
// items of this sale once left part of that block on the next page; fewer and more fit.
TEST(TZeltNFeDANFCeFortesA4, ChaveEQRCodeNaMesmaPagina) {
  A4 f;
  for (const int itens : {3, 29, 30, 35, 41, 42, 80}) {
    SCOPED_TRACE(std::to_string(itens) + " itens");
    const TNFe nfe = ComItens(itens);
    std::string pdf;
    f.danfe.ImprimirDANFEPDF(pdf, &nfe);
    const std::filesystem::path arquivo = f.pasta / "itens.pdf";
    teste::GravarArquivo(arquivo, pdf);
    const int paginas = std::stoi(teste::CampoPdfinfo(SaidaDoComando("pdfinfo " + Aspas(arquivo)), "Pages"));
    int daChave = 0, doEndereco = 0, doQRCode = 0;
    for (int n = 1; n <= paginas; ++n) {
      const std::string texto = SaidaDoComando("pdftotext -f " + std::to_string(n) + " -l " + std::to_string(n) +
                                               " " + Aspas(arquivo) + " -");
      if (texto.find(ChaveDeAcessoEmGrupos(Chave(nfe))) != std::string::npos) daChave = n;
      if (texto.find("Consulte pela Chave de Acesso em") != std::string::npos) doEndereco = n;
      if (texto.find("Consulta via leitor de QR Code") != std::string::npos) doQRCode = n;
      // The item heading stands over item rows (each copy's unit price) and only there.
      EXPECT_EQ(texto.find("Descrição do Produto") != std::string::npos, texto.find("R$ 18,45") != std::string::npos)
          << "página " << n << " de " << paginas << "\n" << texto;
    }
    ASSERT_GT(daChave, 0);
    EXPECT_EQ(doEndereco, daChave);
    EXPECT_EQ(doQRCode, daChave);
    if (itens == 35) {
      const std::string imagem = (f.pasta / "qr").string();
      ASSERT_EQ(teste::ExecutarComando("pdftoppm -r 200 -png -singlefile -f " + std::to_string(daChave) + " -l " +
                                       std::to_string(daChave) + " " + Aspas(arquivo) + " " + Aspas(imagem))
                    .codigo,
                0);
      EXPECT_EQ(TrimDireita(SaidaDoComando("zbarimg --quiet --raw " + Aspas(imagem + ".png") + " 2>/dev/null")),
                nfe.infNFeSupl.qrCode);
    }
  }
}

TEST(TZeltNFeDANFCeFortesA4, PDFLidoPorFerramentasDeFora) {
  A4 f;
  TNFe nfe = ComItens(70);  // two pages
  nfe.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;  // the component's QR addresses are for homologation
  nfe.Dest.xNome = "MARIA DA SILVA";
  f.danfe.ImprimirDANFEPDF(&nfe);
  const std::string arquivo = (f.pasta / (Chave(nfe) + "-nfe.pdf")).string();
  ASSERT_EQ(f.danfe.ArquivoPDF(), arquivo);

  const std::string info = SaidaDoComando("pdfinfo -f 1 -l 2 " + Aspas(arquivo));
  EXPECT_EQ(teste::CampoPdfinfo(info, "Pages"), "2");
  for (int pagina : {1, 2}) {
    EXPECT_NEAR(teste::TamanhoEmPontos(info, pagina).first, 595.3, 0.6) << info;
    EXPECT_NEAR(teste::TamanhoEmPontos(info, pagina).second, 841.9, 0.6) << info;
  }
  EXPECT_EQ(teste::CampoPdfinfo(info, "Title"), Chave(nfe) + "-nfe.xml");
  EXPECT_EQ(teste::CampoPdfinfo(info, "Creator"), "Projeto Zelt");
  EXPECT_EQ(teste::CampoPdfinfo(info, "Keywords"),
            "Número:000.000.123; Data de emissão: 06/05/2024; Destinatário: MARIA DA SILVA; CNPJ: ; Valor total: 72,03");

  const auto pagina = [&](int n) {
    return SaidaDoComando("pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " " +
                          Aspas(arquivo) + " -");
  };
  const std::string p1 = pagina(1), p2 = pagina(2);
  teste::EsperarEmOrdem(
      p1, {"RECEBEMOS DE MERCADINHO BOA VISTA LTDA OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO",
           "EMISSÃO: 06/05/2024", "DEST. / REM.: MARIA DA SILVA", "VALOR TOTAL: R$ 72,03", "NFC-e",
           "DATA DE RECEBIMENTO", "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", "Nº 000000123", "Série 001",
           "MERCADINHO BOA VISTA LTDA", "CNPJ: 12.345.678/0001-95", "Inscrição Estadual: 123456785119",
           "RUA DAS FLORES, 123 - VILA MARIANA - SAO PAULO - SP - 04101-000 - TEL: (11)3214-5678",
           "DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica",
           "Não permite aproveitamento de crédito de ICMS", "Produto", "Descrição do Produto", "Quantidade",
           "Vlr.Unitário", "Desconto", "Acrésc/Frete", "Valor Total", "1001", "CAFE TORRADO E MOIDO 500G", "2,00 UN",
           "R$ 18,45", "0,00", "0,00", "R$ 36,90", "2040", "BANANA PRATA KG", "1,24 KG", "R$ 6,99", "R$ 8,63", "3005",
           "CABO USB 1M", "1,00 UN", "R$ 25,00", "2,00", "3,50", "R$ 25,00"});
  EXPECT_EQ(p2.find("RECEBEMOS DE"), std::string::npos) << "the stub is page 1's";
  EXPECT_EQ(p2.find("DANFE NFC-e - Documento Auxiliar"), std::string::npos);
  teste::EsperarEmOrdem(
      p2, {"Produto", "Descrição do Produto", "Valor Total", "C70", "Quantidade Total de Itens:", "70",
           "Subtotal :", "R$ 70,53", "Valor Desconto :", "R$ 2,00", "Valor Acréscimo :", "R$ 0,50", "Valor Frete :",
           "R$ 3,00", "VALOR TOTAL :", "R$ 72,03", "Forma de Pagamento", "Valor Pago", "Dinheiro", "R$ 50,00",
           "Cartão de Crédito", "R$ 30,00", "Troco :", "R$ 7,97",
           "Informação dos Tributos Totais (Lei Federal 12.741/2012 ) R$ 8,43",
           "ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE", "Obrigado pela preferencia",
           "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL",
           "Número 000000123 Série 001 Emissão 06/05/2024 10:20:30",
           std::string("Consulte pela Chave de Acesso em ") + fixtures::kUrlChaveSP, "CHAVE DE ACESSO",
           "3524 0512 3456 7800 0195 6500 1000 0001 2314 8213 5794", "CONSUMIDOR", "CONSUMIDOR NÃO IDENTIFICADO",
           "Consulta via leitor de QR Code", "Protocolo de Autorização: 135240000012345 06/05/2024 10:20:35",
           "Projeto Zelt - www.projetozelt.com.br"});

  // The symbol carries the authorized document's own text, not one the component computes.
  const std::string imagem = (f.pasta / "qr").string();
  ASSERT_EQ(teste::ExecutarComando("pdftoppm -r 300 -png -f 2 -l 2 -singlefile " + Aspas(arquivo) + " " +
                                   Aspas(imagem)).codigo, 0);
  const std::string qr = TrimDireita(SaidaDoComando("zbarimg --quiet --raw " + Aspas(imagem + ".png") + " 2>/dev/null"));
  EXPECT_EQ(qr, fixtures::kQRCodeBasica);
  EXPECT_NE(qr, f.componente.GetURLQRCode(nfe));
}

// One authorized document printed after the till moved to another CSC: the A4 sheet, the roll
// and the receipt printer all hand the customer the QR code the authority holds, and the
// consultation address the document names; only a document without them gets computed ones.
TEST(TZeltNFeDANFCeFortesA4, TodosOsImpressosTrazemOQRCodeAutorizado) {
  teste::PastaDescartavel pasta{"zelt_qr_impressos"};
  TZeltNFe componente;
  teste::ConfigurarComponenteNFCe(componente);
  componente.Configuracoes().Geral().SetIdCSC("2");
  componente.Configuracoes().Geral().SetCSC("0123456789ABCDEF0123456789ABCDEF");
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;
  const std::string autorizado = nfe.infNFeSupl.qrCode;
  const std::string calculado = componente.GetURLQRCode(nfe);
  ASSERT_FALSE(calculado.empty());
  ASSERT_NE(calculado, autorizado);

  const auto lerQR = [&](const std::string& pdf, const std::string& nome) {
    const std::string imagem = (pasta / nome).string();
    EXPECT_EQ(teste::ExecutarComando("pdftoppm -r 300 -png -f 1 -l 1 -singlefile " + Aspas(pdf) + " " +
                                     Aspas(imagem)).codigo, 0);
    return TrimDireita(SaidaDoComando("zbarimg --quiet --raw " + Aspas(imagem + ".png") + " 2>/dev/null"));
  };
  const auto texto = [](const std::string& pdf) { return SaidaDoComando("pdftotext " + Aspas(pdf) + " -"); };

  struct Saidas {
    std::string a4, bobina, escpos, pdfA4, pdfBobina;
  };
  const auto imprimir = [&](const TNFe& doc, const std::string& sufixo) {
    Saidas s;
    TZeltNFeDANFCeFortesA4 a4;
    a4.SetPathPDF((pasta / ("a4" + sufixo)).string());
    a4.SetZeltNFe(&componente);
    a4.ImprimirDANFEPDF(&doc);
    s.pdfA4 = a4.ArquivoPDF();
    s.a4 = lerQR(s.pdfA4, "a4" + sufixo);

    TZeltNFeDANFCeFortes bobina;
    bobina.SetPathPDF((pasta / ("bobina" + sufixo)).string());
    bobina.FormularioContinuo = true;
    bobina.SetZeltNFe(&componente);
    bobina.ImprimirDANFEPDF(&doc);
    s.pdfBobina = bobina.ArquivoPDF();
    s.bobina = lerQR(s.pdfBobina, "bobina" + sufixo);

    teste::ImpressoraEscPos impressora;
    impressora.danfe.SetZeltNFe(&componente);
    impressora.danfe.ImprimirDANFE(&doc);
    const teste::TEscPos recibo = impressora.Recibo();
    if (recibo.QRCodes.size() == 1) s.escpos = recibo.QRCodes[0];
    return s;
  };

  const Saidas guardado = imprimir(nfe, "_guardado");
  EXPECT_EQ(guardado.a4, autorizado);
  EXPECT_EQ(guardado.bobina, autorizado);
  EXPECT_EQ(guardado.escpos, autorizado);
  for (const std::string& pdf : {guardado.pdfA4, guardado.pdfBobina})
    EXPECT_NE(texto(pdf).find(fixtures::kUrlChaveSP), std::string::npos) << pdf;

  TNFe semQR = nfe;
  semQR.infNFeSupl.qrCode.clear();
  semQR.infNFeSupl.urlChave.clear();
  const Saidas computado = imprimir(semQR, "_computado");
  EXPECT_EQ(computado.a4, calculado);
  EXPECT_EQ(computado.bobina, calculado);
  EXPECT_EQ(computado.escpos, calculado);
  const std::string consulta =
      componente.GetURLConsultaNFCe(semQR.Ide.cUF, semQR.Ide.tpAmb, semQR.infNFe.Versao);
  ASSERT_FALSE(consulta.empty());
  EXPECT_NE(texto(computado.pdfA4).find(consulta), std::string::npos);
}

// A 14-digit GTIN as the product code ends before its description begins, and a longer code
// is set smaller rather than run into it (words as poppler places them).
TEST(TZeltNFeDANFCeFortesA4, CodigoDoProdutoNaoInvadeADescricao) {
  A4 f;
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Det[0].Prod.cProd = "78912345678905";
  nfe.Det[1].Prod.cProd = "7891234567890512345";
  f.danfe.ImprimirDANFEPDF(&nfe);
  const std::vector<teste::TPalavra> palavras = teste::PalavrasDoPdf(f.danfe.ArquivoPDF());
  for (const auto& [codigo, inicioDaDescricao] :
       {std::pair{"78912345678905", "CAFE"}, std::pair{"7891234567890512345", "BANANA"}}) {
    SCOPED_TRACE(codigo);
    const teste::TPalavra* c = nullptr;
    const teste::TPalavra* d = nullptr;
    for (const teste::TPalavra& p : palavras) {
      if (p.texto == codigo) c = &p;
      if (p.texto == inicioDaDescricao) d = &p;
    }
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_LT(std::abs(c->y0 - d->y0), 4.0);  // one row
    EXPECT_LT(c->x1 + 2, d->x0);
  }
}

// ---------------------------------------------------------------------------------------
// Layout on the display list
// ---------------------------------------------------------------------------------------

struct Layout {
  Layout() {
    danfe.Recursos().SetMedidor(&medidor);
    danfe.Recursos().SetSaida(&saida);
    danfe.SetMostraPreview(false);
  }
  const TRelPaginas& Imprimir(const TNFe& nfe) {
    danfe.ImprimirDANFE(&nfe);
    return saida.Impressoes.back().Paginas;
  }
  TRelMedidorFixo medidor;
  teste::TSaidaGravada saida;
  TZeltNFeDANFCeFortesA4 danfe;
};

// The receipt stub only for a named consumer, on page 1 only; the headings on every page; every
// other item row shaded.
TEST(TZeltNFeDANFCeFortesA4, ReciboCabecalhosEFaixas) {
  Layout l;
  TNFe nfe = ComItens(120);
  nfe.Dest.xNome = "MARIA DA SILVA";
  const TRelPaginas& paginas = l.Imprimir(nfe);
  ASSERT_GE(paginas.size(), 2u);
  EXPECT_TRUE(TemBanda(paginas[0], "rlbReciboHeader"));
  EXPECT_FALSE(OpsDe(paginas[0], "dCorte").empty());
  EXPECT_EQ(OpsDe(paginas[0], "dCorte")[0]->Estilo, TRelEstiloCaneta::Pontilhado);
  for (std::size_t i = 1; i < paginas.size(); ++i) {
    EXPECT_FALSE(TemBanda(paginas[i], "rlbReciboHeader"));
    EXPECT_FALSE(TemBanda(paginas[i], "rlbDadosCliche"));
  }
  for (const TRelPagina& p : paginas) EXPECT_TRUE(TemTexto(p, "Descrição do Produto")) << p.Numero;

  std::vector<bool> sombreadas;
  for (const TRelOperacao& op : paginas[0].Operacoes)
    if (op.Banda == "rlbItem" && op.Controle == "lCodigo") sombreadas.push_back(false);
    else if (op.Banda == "rlbItem" && op.Tipo == TRelTipoOperacao::Retangulo && op.Preenchido)
      sombreadas.push_back(true);
  // A shaded row lays its background before its texts.
  ASSERT_GE(sombreadas.size(), 5u);
  EXPECT_EQ(std::vector<bool>(sombreadas.begin(), sombreadas.begin() + 5),
            (std::vector<bool>{false, true, false, false, true}));

  EXPECT_TRUE(TemTexto(paginas[0], "EMISSÃO: 06/05/2024  -  DEST. / REM.: MARIA DA SILVA  -  VALOR TOTAL: R$ 72,03"));

  Layout anonimo;
  const TRelPaginas& q = anonimo.Imprimir(fixtures::NFCeBasica());
  EXPECT_FALSE(TemBanda(q[0], "rlbReciboHeader"));
  EXPECT_TRUE(OpsDe(q[0], "dCorte").empty());
}

// Page by page over many item counts: the item heading opens every page that holds items and
// no other, so a last page the closing block opens starts with it, not with an empty heading.
TEST(TZeltNFeDANFCeFortesA4, CabecalhoDosItensSoSobreItens) {
  int comFechamentoSozinho = 0;
  for (int itens = 20; itens <= 160; ++itens) {
    SCOPED_TRACE(std::to_string(itens) + " itens");
    Layout l;
    const TRelPaginas& paginas = l.Imprimir(ComItens(itens));
    for (const TRelPagina& p : paginas)
      EXPECT_EQ(TemBanda(p, "rlbCabecalhoItens"), TemBanda(p, "rlbItem")) << "página " << p.Numero;
    if (paginas.size() > 1 && !TemBanda(paginas.back(), "rlbItem")) ++comFechamentoSozinho;
  }
  EXPECT_GT(comFechamentoSozinho, 0) << "some count leaves the closing block a page of its own";
}

// The till writes its identity and the sale's number as the taxpayer's observations ("Caixa",
// "Venda") and no additional information: the A4 prints both lines on every such document, the
// offline one too, as the rolls and the receipt printer do; read back with pdftotext.
TEST(TZeltNFeDANFCeFortesA4, LinhasDoCaixaEDaVendaSemInformacaoComplementar) {
  struct Caso {
    const char* nome;
    bool contingencia;
    const char* infCpl;
    bool imprimeInfContr;
    std::vector<std::string> esperado;  // in order under the area's title; empty: no area
  };
  const std::vector<Caso> casos = {
      {"autorizada, sem infCpl", false, "", true, {"Caixa: 9F3A0C17B2E45D68", "Venda: 4711"}},
      {"contingência, sem infCpl", true, "", true, {"Caixa: 9F3A0C17B2E45D68", "Venda: 4711"}},
      {"autorizada, com infCpl", false, "VOLTE SEMPRE", true,
       {"Caixa: 9F3A0C17B2E45D68", "Venda: 4711", "VOLTE SEMPRE"}},
      {"contingência, infCpl em branco", true, " | ", true, {"Caixa: 9F3A0C17B2E45D68", "Venda: 4711"}},
      {"observações desligadas, com infCpl", false, "VOLTE SEMPRE", false, {"VOLTE SEMPRE"}},
      {"observações desligadas, sem infCpl", false, "", false, {}},
  };
  A4 f;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = c.contingencia ? fixtures::NFCeContingenciaHomologacao() : fixtures::NFCeBasica();
    nfe.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;
    nfe.InfAdic.infCpl = c.infCpl;
    for (const auto& [campo, texto] : {std::pair{"Caixa", "9F3A0C17B2E45D68"}, std::pair{"Venda", "4711"}}) {
      TobsContCollectionItem& o = nfe.InfAdic.obsCont.New();
      o.xCampo = campo;
      o.xTexto = texto;
    }
    f.danfe.ImprimeInfContr = c.imprimeInfContr;
    std::string pdf;
    f.danfe.ImprimirDANFEPDF(pdf, &nfe);
    teste::GravarArquivo(f.pasta / "caixa.pdf", pdf);
    const std::string texto = SaidaDoComando("pdftotext -layout " + Aspas(f.pasta / "caixa.pdf") + " -");
    const std::string titulo = "ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE";
    if (c.esperado.empty()) {
      EXPECT_EQ(texto.find(titulo), std::string::npos) << texto;
      continue;
    }
    std::vector<std::string> ordem{titulo};
    ordem.insert(ordem.end(), c.esperado.begin(), c.esperado.end());
    ordem.emplace_back("CHAVE DE ACESSO");
    teste::EsperarEmOrdem(texto, ordem);
    // Each on a line of its own, with no blank line left where infCpl is missing.
    const std::size_t area = texto.find(titulo);
    const std::size_t fim = texto.find("EMITIDA EM");
    ASSERT_NE(fim, std::string::npos);
    std::vector<std::string> linhas;
    for (const std::string& l : Dividir(texto.substr(area, fim - area), '\n'))
      if (!Trim(l).empty()) linhas.push_back(Trim(l));
    ordem.pop_back();
    EXPECT_EQ(linhas, ordem);
    EXPECT_EQ(texto.find("Caixa: 9F3A0C17B2E45D68") == std::string::npos, !c.imprimeInfContr);
  }
}

// The texts of one band's labels and memos, joined by blanks.
std::string TextoDaBanda(const TRelPagina& p, const std::string& banda) {
  std::string r;
  for (const TRelOperacao& op : p.Operacoes)
    if (op.Banda == banda && op.Tipo == TRelTipoOperacao::Texto) r += (r.empty() ? "" : " ") + op.Texto;
  return r;
}

// The approximate-tax texts by the three values and the switch.
TEST(TZeltNFeDANFCeFortesA4, TextosDosTributos) {
  struct Caso {
    TpcnTributos modo;
    const char *federal, *estadual, *municipal;
    const char* titulo;     // "" when the band is left out
    const char* produtos;   // "" when the detail band is left out
  };
  const Caso casos[] = {
      {TpcnTributos::trbNormal, "1", "2", "3",
       "Tributos aproxidamente R$: 1,00 Federal, 2,00 Estadual e 3,00 municipal", ""},
      {TpcnTributos::trbNormal, "1", "0", "0", "Tributos aproxidamente R$: 1,00 Federal e ", ""},
      {TpcnTributos::trbNormal, "1", "2", "0", "Tributos aproxidamente R$: 1,00 Federal e 2,00 Estadual", ""},
      {TpcnTributos::trbNormal, "0", "0", "3", "Tributos aproxidamente R$: 3,00 municipal", ""},
      {TpcnTributos::trbNormal, "0", "0", "0", "", ""},
      {TpcnTributos::trbSeparadamente, "1", "2", "3", "Você pagou aproximadamente : ",
       "pelos produtos/serviços : R$ 65,53"},
      {TpcnTributos::trbSeparadamente, "1", "0", "3", "Você pagou aproximadamente : ", "pelos serviços : R$ 67,53"},
      {TpcnTributos::trbSeparadamente, "1", "2", "0", "Você pagou aproximadamente : ", "pelos produtos : R$ 68,53"},
      {TpcnTributos::trbSeparadamente, "0", "2", "0", "Você pagou aproximadamente : ",
       "pelos produtos/serviços : R$ 69,53"},
      {TpcnTributos::trbNenhum, "1", "2", "3", "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.federal) + c.estadual + c.municipal);
    Layout l;
    l.danfe.ImprimeTributos = c.modo;
    l.danfe.vTribFed = fixtures::Valor(c.federal);
    l.danfe.vTribEst = fixtures::Valor(c.estadual);
    l.danfe.vTribMun = fixtures::Valor(c.municipal);
    const TRelPagina& p = l.Imprimir(fixtures::NFCeBasica())[0];
    EXPECT_EQ(TextoDaBanda(p, "rlbTributosTitulo"), c.titulo);
    const std::string detalhe = TextoDaBanda(p, "rlbTributosDetalhe");
    if (*c.produtos == '\0') {
      EXPECT_EQ(detalhe, "");
    } else {
      EXPECT_NE(detalhe.find(c.produtos), std::string::npos) << detalhe;
      EXPECT_NE(detalhe.find("Tributos Federais : R$ " + FormatarDinheiro(fixtures::Valor(c.federal))),
                std::string::npos);
    }
  }
  // The total line: the three values when given apart, else vTotTrib whatever the switch, then
  // the table's source.
  Layout l;
  l.danfe.ImprimeTributos = TpcnTributos::trbNenhum;
  l.danfe.FonteTributos = "IBPT";
  l.danfe.ChaveTributos = "A1B2";
  EXPECT_EQ(TextoDaBanda(l.Imprimir(fixtures::NFCeBasica())[0], "rlbTributosFonte"),
            "Informação dos Tributos Totais (Lei Federal 12.741/2012 ) R$ 8,43Fonte : IBPT  A1B2 ");
  l.danfe.ImprimeTributos = TpcnTributos::trbSeparadamente;
  l.danfe.vTribFed = fixtures::Valor("1");
  l.danfe.FonteTributos.clear();
  EXPECT_EQ(TextoDaBanda(l.Imprimir(fixtures::NFCeBasica())[0], "rlbTributosFonte"),
            "Informação dos Tributos Totais (Lei Federal 12.741/2012 ) R$ 1,00");
}

// The fiscal area's title, the key or the warning, the cancellation line.
TEST(TZeltNFeDANFCeFortesA4, AreaFiscal) {
  struct Caso {
    TpcnTipoAmbiente ambiente;
    TpcnTipoEmissao emissao;
    int cStat;
    const char* titulo;
    bool aviso;
  };
  const Caso casos[] = {
      {TpcnTipoAmbiente::taHomologacao, TpcnTipoEmissao::teOffLine, 0,
       "EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO -  SEM VALOR FISCAL", false},
      {TpcnTipoAmbiente::taHomologacao, TpcnTipoEmissao::teNormal, 100,
       "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", false},
      {TpcnTipoAmbiente::taProducao, TpcnTipoEmissao::teOffLine, 0, "EMITIDA EM CONTINGÊNCIA", false},
      {TpcnTipoAmbiente::taProducao, TpcnTipoEmissao::teNormal, 100, "ÁREA DE MENSAGEM FISCAL", false},
      {TpcnTipoAmbiente::taProducao, TpcnTipoEmissao::teNormal, 0, "ÁREA DE MENSAGEM FISCAL", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.titulo);
    Layout l;
    TNFe nfe = fixtures::NFCeBasica();
    nfe.Ide.tpAmb = c.ambiente;
    nfe.Ide.tpEmis = c.emissao;
    nfe.procNFe.cStat = c.cStat;
    const TRelPagina& p = l.Imprimir(nfe)[0];
    ASSERT_FALSE(OpsDe(p, "lTituloFiscal").empty());
    EXPECT_EQ(OpsDe(p, "lTituloFiscal")[0]->Texto, c.titulo);
    EXPECT_EQ(TemTexto(p, "NFC-E NÃO ENVIADA PARA SEFAZ"), c.aviso);
    EXPECT_EQ(TemTexto(p, ChaveDeAcessoEmGrupos(Chave(nfe))), !c.aviso);
  }
}

// The base's cancelled print: the same sheet with its cancellation line, Cancelada off after;
// as PDF the name says "-cancelado".
TEST(TZeltNFeDANFCeFortesA4, Cancelada) {
  Layout l;
  const TNFe nfe = fixtures::NFCeBasica();
  l.danfe.ImprimirDANFECancelado(&nfe);
  const auto linha = OpsDe(l.saida.Pagina(), "lCancelada");
  ASSERT_EQ(linha.size(), 1u);
  EXPECT_EQ(linha[0]->Texto, "NF-e CANCELADA");
  EXPECT_EQ(linha[0]->Fonte.Cor, TRelCor::Vermelho());
  EXPECT_FALSE(l.danfe.Cancelada());
  l.danfe.ImprimirDANFE(&nfe);
  EXPECT_TRUE(OpsDe(l.saida.Pagina(), "lCancelada").empty());

  A4 f;
  f.danfe.SetCancelada(true);
  TNFe homologacao = nfe;
  homologacao.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;
  f.danfe.ImprimirDANFEPDF(&homologacao);
  EXPECT_EQ(f.danfe.ArquivoPDF(), (f.pasta / (Chave(nfe) + "-cancelado-nfe.pdf")).string());
  EXPECT_EQ(teste::CampoPdfinfo(SaidaDoComando("pdfinfo " + Aspas(f.danfe.ArquivoPDF())), "Title"),
            Chave(nfe) + "-cancelado-nfe.xml");
}

// The issuer's address and registrations, the totals bands, the items' cells, the consumer.
TEST(TZeltNFeDANFCeFortesA4, TextosDoEmitenteTotaisItensEConsumidor) {
  Layout l;
  l.danfe.ImprimeDescAcrescItem = false;
  l.danfe.ImprimeNomeFantasia = true;
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Emit.EnderEmit.CEP = 1001000;
  nfe.Emit.EnderEmit.xCpl = "LOJA 2";
  nfe.Emit.IM = "998877";
  nfe.Det[2].Prod.vDesc = Currency();
  nfe.Det[2].Prod.vSeg = Currency();
  nfe.Det[1].infAdProd = "ORGANICA|SP";
  TICMSTot& t = nfe.Total.ICMSTot;  // freight alone
  t.vDesc = t.vSeg = Currency();
  t.vNF = fixtures::Valor("73.53");
  nfe.Dest.CNPJCPF = "12345678000195";
  nfe.Dest.xNome = "EMPRESA X";
  const TRelPagina& p = l.Imprimir(nfe)[0];
  EXPECT_TRUE(TemTexto(p, "RUA DAS FLORES, 123 - LOJA 2 - VILA MARIANA - SAO PAULO - SP - 01001-000 - TEL: (11)3214-5678"));
  EXPECT_TRUE(TemTexto(p, "MERCADINHO BOA VISTA"));
  EXPECT_TRUE(TemTexto(p, "Inscrição Municipal: 998877"));
  EXPECT_FALSE(TemBanda(p, "rlbDesconto"));
  EXPECT_EQ(TextoDaBanda(p, "rlbAcrescimo"), "Valor Acréscimo : R$ 0,00") << "freight alone shows the band too";
  EXPECT_EQ(TextoDaBanda(p, "rlbFrete"), "Valor Frete : R$ 3,00");
  EXPECT_EQ(TextoDaBanda(p, "rlbTotal"), "VALOR TOTAL : R$ 73,53");
  EXPECT_FALSE(TemTexto(p, "Acrésc/Frete"));
  EXPECT_TRUE(OpsDe(p, "lDesconto").empty());
  EXPECT_TRUE(TemTexto(p, "BANANA PRATA KG - ORGANICA"));
  EXPECT_TRUE(TemTexto(p, "SP"));
  EXPECT_TRUE(TemTexto(p, "CNPJ/CPF/ID Estrangeiro: 12.345.678/0001-95 EMPRESA X"));
  EXPECT_TRUE(TemBanda(p, "rlbReciboHeader"));

  Layout s;  // the summary print is the same sheet
  s.danfe.ImprimeDescAcrescItem = false;
  s.danfe.ImprimeNomeFantasia = true;
  s.danfe.ImprimirDANFEResumido(&nfe);
  EXPECT_EQ(teste::Textos(s.saida.Pagina()), teste::Textos(p));
}

// The delivery address reads as an address (its parts apart, city/state, the CEP masked; a
// missing part leaves no separator behind) and the consumer's document stands after a colon,
// not after a dash that read as a minus sign; read back from the PDF with pdftotext.
TEST(TZeltNFeDANFCeFortesA4, EnderecoDeEntregaEDocumentoDoConsumidor) {
  struct Caso {
    const char* nome;
    TEntrega entrega;
    const char* cnpjcpf;
    const char* estrangeiro;
    const char* endereco;
    const char* consumidor;
  };
  const auto entrega = [](const char* lgr, const char* nro, const char* cpl, const char* bairro, const char* mun,
                          const char* uf, int cep) {
    TEntrega e;
    e.xNome = "ANA LIMA";
    e.xLgr = lgr;
    e.nro = nro;
    e.xCpl = cpl;
    e.xBairro = bairro;
    e.xMun = mun;
    e.UF = uf;
    e.CEP = cep;
    return e;
  };
  const Caso casos[] = {
      {"completo", entrega("RUA DAS ACÁCIAS", "77", "APTO 12 BLOCO B", "VILA MARIANA", "SÃO PAULO", "SP", 4101000),
       "12345678909", "",
       "RUA DAS ACÁCIAS, 77 - APTO 12 BLOCO B - VILA MARIANA - SÃO PAULO/SP - CEP 04101-000",
       "CNPJ/CPF/ID Estrangeiro: 123.456.789-09 JOAO"},
      {"sem número, complemento nem CEP", entrega(" RUA B ", "", "", "CENTRO", "CAMPINAS", "SP", 0), "12345678000195",
       "", "RUA B - CENTRO - CAMPINAS/SP", "CNPJ/CPF/ID Estrangeiro: 12.345.678/0001-95 JOAO"},
      {"sem bairro nem UF", entrega("AV. BRASIL", "S/N", "", "", "RIO DE JANEIRO", "", 20040002), "", "AB123456",
       "AV. BRASIL, S/N - RIO DE JANEIRO - CEP 20040-002", "CNPJ/CPF/ID Estrangeiro: AB123456 JOAO"},
  };
  A4 f;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = fixtures::NFCeBasica();
    nfe.Entrega = c.entrega;
    nfe.Dest.CNPJCPF = c.cnpjcpf;
    nfe.Dest.idEstrangeiro = c.estrangeiro;
    nfe.Dest.xNome = "JOAO";
    std::string pdf;
    f.danfe.ImprimirDANFEPDF(pdf, &nfe);
    teste::GravarArquivo(f.pasta / "entrega.pdf", pdf);
    const std::string texto = SaidaDoComando("pdftotext -layout " + Aspas(f.pasta / "entrega.pdf") + " -");
    teste::EsperarEmOrdem(texto, {"INFORMAÇÕES SOBRE A ENTREGA", "ANA LIMA", c.endereco, "CONSUMIDOR", c.consumidor});
    EXPECT_EQ(texto.find("Estrangeiro -"), std::string::npos) << texto;
  }
}

TEST(TZeltNFeDANFCeFortesA4, TodosOsDocumentosEFalhas) {
  A4 f;
  for (int n : {5, 6}) {
    TNFe nfe = fixtures::NFCeBasica();
    nfe.Ide.nNF = n;
    nfe.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;
    f.componente.NotasFiscais().Add().NFe() = nfe;
  }
  f.danfe.SetNomeDocumento("venda");
  f.danfe.ImprimirDANFEPDF(nullptr);
  EXPECT_EQ(f.danfe.ArquivoPDF(), (f.pasta / "venda.pdf").string() + "\r\n" + (f.pasta / "venda-2.pdf").string());
  EXPECT_EQ(f.danfe.FIndexImpressaoIndividual, 0);
  EXPECT_NE(SaidaDoComando("pdftotext " + Aspas(f.pasta / "venda-2.pdf") + " -").find("000000006"), std::string::npos);

  Layout l;
  const TNFe nfe = fixtures::NFCeBasica();
  const std::string semComponente = "Componente ZeltNFe não atribuí\xC2\xAD" "do";
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirDANFEPDF(&nfe); }), semComponente) << "a PDF needs the component";
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirDANFE(nullptr); }), semComponente);
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirEVENTO(&nfe); }), "ImprimirEVENTO não implementado em: TZeltNFeDANFCeFortesA4");
  std::string pdf;
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirEVENTOPDF(pdf, &nfe); }),
            "ImprimirEVENTOPDF não implementado em: TZeltNFeDANFCeFortesA4");
  l.danfe.SetLogo("nem arquivo nem figura");
  EXPECT_EQ(teste::Mensagem([&] { l.danfe.ImprimirDANFE(&nfe); }).rfind("Erro ao carregar imagem: ", 0), 0u)
      << "a logo that cannot be loaded stops the print";
  EXPECT_TRUE(l.saida.Impressoes.empty());

  // A buffer gets the PDF of the document given, the list's first without one.
  f.danfe.ImprimirDANFEResumidoPDF(pdf, nullptr);
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  teste::GravarArquivo(f.pasta / "buffer.pdf", pdf);
  EXPECT_NE(SaidaDoComando("pdftotext " + Aspas(f.pasta / "buffer.pdf") + " -").find("000000005"), std::string::npos);
}

// An offline sale prints the same warning and copy name on every NFC-e printout, read back from
// the PDFs and the receipt printer's lines: the A4 sheet says what the 80 and 58 mm rolls and the
// receipt printer say. "EMITIDA EM CONTINGÊNCIA" stays once the document is authorized (it was
// issued so, as its key says); "Pendente de Autorização" and the copy's name only while the
// authority has not answered, the copy's name whole on one line. The key and the QR code stay
// the document's.
TEST(TZeltNFeDANFCeFortesA4, ContingenciaPendenteEViaComoNaBobina) {
  struct Caso {
    const char* nome;
    TpcnTipoEmissao emissao;
    const char* protocolo;
    bool viaConsumidor;
    bool pendente;
    const char* via;  // "" when no copy name is printed
  };
  const Caso casos[] = {
      {"off-line, via do consumidor", TpcnTipoEmissao::teOffLine, "", true, true, "Via Consumidor"},
      {"off-line, via da empresa", TpcnTipoEmissao::teOffLine, "", false, true, "Via Empresa"},
      {"off-line, já autorizada", TpcnTipoEmissao::teOffLine, "135240000012345", true, false, ""},
      {"normal, autorizada", TpcnTipoEmissao::teNormal, "135240000012345", true, false, ""},
  };
  A4 f;
  // pdftotext's words with every run of blanks and line breaks as one blank: a narrow roll
  // wraps where the sheet does not.
  const auto lido = [&](const std::string& pdf) {
    teste::GravarArquivo(f.pasta / "lido.pdf", pdf);
    std::string r;
    for (char ch : SaidaDoComando("pdftotext " + Aspas(f.pasta / "lido.pdf") + " -")) {
      const bool branco = ch == ' ' || ch == '\n' || ch == '\r' || ch == '\f';
      if (!branco)
        r += ch;
      else if (!r.empty() && r.back() != ' ')
        r += ' ';
    }
    return r;
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = fixtures::NFCeContingenciaHomologacao();
    nfe.Ide.tpEmis = c.emissao;
    nfe.procNFe.nProt = c.protocolo;
    nfe.procNFe.cStat = *c.protocolo ? 100 : 0;
    std::vector<std::pair<std::string, std::string>> impressos;  // printout, its text
    for (int largura : {302, 219}) {
      TZeltNFeDANFCeFortes bobina;
      bobina.LarguraBobina = largura;
      bobina.ViaConsumidor = c.viaConsumidor;
      std::string pdf;
      bobina.ImprimirDANFEPDF(pdf, &nfe);
      impressos.emplace_back("bobina " + std::to_string(largura), lido(pdf));
      const std::string linhas = SaidaDoComando("pdftotext -layout " + Aspas(f.pasta / "lido.pdf") + " -");
      EXPECT_NE(linhas.find(c.via), std::string::npos) << largura << ": the copy's name on one line\n" << linhas;
    }
    f.danfe.ViaConsumidor = c.viaConsumidor;
    std::string pdf;
    f.danfe.ImprimirDANFEPDF(pdf, &nfe);
    const std::string a4 = lido(pdf);
    impressos.emplace_back("A4", a4);
    teste::ImpressoraEscPos escpos;
    escpos.danfe.ViaConsumidor = c.viaConsumidor;
    escpos.danfe.ImprimirDANFE(&nfe);
    std::string recibo;
    for (const std::string& l : escpos.Linhas()) recibo += l + "\n";
    EXPECT_EQ(recibo.find("EMITIDA EM CONTINGÊNCIA") != std::string::npos, c.emissao != TpcnTipoEmissao::teNormal)
        << "impressora\n" << recibo;
    EXPECT_EQ(recibo.find("Pendente de autorização") != std::string::npos, c.pendente) << "impressora\n" << recibo;
    for (const auto& [impresso, texto] : impressos) {
      SCOPED_TRACE(impresso);
      EXPECT_EQ(texto.find("EMITIDA EM CONTINGÊNCIA") != std::string::npos, c.emissao != TpcnTipoEmissao::teNormal)
          << texto;
      EXPECT_EQ(texto.find("Pendente de Autorização") != std::string::npos, c.pendente) << texto;
      for (const char* via : {"Via Consumidor", "Via Empresa"})
        EXPECT_EQ(texto.find(via) != std::string::npos, std::string_view(via) == c.via) << texto;
      EXPECT_NE(texto.find(ChaveDeAcessoEmGrupos(Chave(nfe))), std::string::npos);
    }
    const std::string titulo =
        c.emissao == TpcnTipoEmissao::teOffLine
            ? "EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"
            : "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL";
    std::vector<std::string> ordem{titulo};
    if (c.pendente) ordem.emplace_back("Pendente de Autorização");
    ordem.push_back(std::string("Número 000000123 Série 001 Emissão 06/05/2024 10:20:30") +
                    (*c.via ? " " : "") + c.via);
    ordem.emplace_back("CHAVE DE ACESSO");
    teste::EsperarEmOrdem(a4, ordem);
  }

  // The marked sheet still hands the customer the offline sale's own QR code.
  const TNFe nfe = fixtures::NFCeContingenciaHomologacao();
  f.danfe.ImprimirDANFEPDF(&nfe);
  const std::string imagem = (f.pasta / "qr").string();
  ASSERT_EQ(teste::ExecutarComando("pdftoppm -r 300 -png -singlefile " +
                                   Aspas(f.danfe.ArquivoPDF()) + " " + Aspas(imagem))
                .codigo,
            0);
  EXPECT_EQ(TrimDireita(
                SaidaDoComando("zbarimg --quiet --raw " + Aspas(imagem + ".png") + " 2>/dev/null")),
            nfe.infNFeSupl.qrCode);
}

}  // namespace
}  // namespace zelt
