// tests/printing/documents/danfe_nfe_rl_test.cpp
// The NF-e DANFE:
//   - the PDFs judged by pdfinfo (pages, size, title), pdftotext (texts and their order per
//     page: page 2 of nfe_many continues the items and the additional data, without the
//     additional-data box), zbarimg (the key and the contingency key as Code 128) and one
//     reference image per layout;
//   - the layout on the display list (recorder in place of the printer): the layout choice, the
//     status and emission-type texts, duplicates, payments and volumes, item rows, the split
//     of the additional data, page numbers of a job of several documents;
//   - PDF names of a run of several documents and the buffer form.
#include "printing/documents/danfe_nfe_rl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fixtures/documentos_nfe_impressao.hpp"
#include "fixtures/eventos_impressao.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/inut_nfe.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "platform/report/apoio_pdf.hpp"
#include "platform/report/qt.hpp"
#include "printing/documents/apoio_relatorios.hpp"
#include "printing/documents/danfe_nfe_formularios.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

using teste::Aspas;
using teste::OpsDe;
using teste::SaidaDoComando;
using teste::TemBanda;
using teste::TemTexto;

std::string ChaveRL(const TNFe& nfe) { return SomenteNumeros(nfe.infNFe.ID); }

struct Danfe {
  Danfe() {
    danfe.Recursos().SetSaida(&saida);
    danfe.SetMostraPreview(false);
    danfe.SetPathPDF((*pasta).string());
    danfe.SetZeltNFe(&componente);
  }
  const TRelPaginas& Imprimir(const TNFe& nfe) {
    danfe.ImprimirDANFE(&nfe);
    return saida.Impressoes.back().Paginas;
  }
  std::string PDF(const TNFe& nfe) {
    danfe.ImprimirDANFEPDF(&nfe);
    return danfe.ArquivoPDF();
  }
  teste::PastaDescartavel pasta{"zelt_danfe_nfe"};
  TZeltNFe componente;
  teste::TSaidaGravada saida;
  TZeltNFeDANFeRL danfe;
};

std::string PaginaDoPDF(const std::string& pdf, int n) {
  return SaidaDoComando("pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " " + Aspas(pdf) +
                        " -");
}

std::string CodigosDaPagina(const std::filesystem::path& pasta, const std::string& pdf, int n) {
  const std::string imagem = (pasta / ("barras" + std::to_string(n))).string();
  EXPECT_EQ(teste::ExecutarComando("pdftoppm -r 300 -png -singlefile -f " + std::to_string(n) + " -l " +
                                   std::to_string(n) + " " + Aspas(pdf) + " " + Aspas(imagem))
                .codigo,
            0);
  return SaidaDoComando("zbarimg --quiet " + Aspas(imagem + ".png") + " 2>/dev/null");
}

// ---------------------------------------------------------------------------------------
// PDFs read by outside tools
// ---------------------------------------------------------------------------------------

// nfe_many: the items run over many pages; page 1 ends with the additional-data box and, as its
// many duplicates leave no room for the first item, without an item heading; page 2 starts the
// items, page 3 continues them under the continuation title, neither carries the box; the
// overflow of the additional data follows the last item; every page is numbered of the total.
TEST(TZeltNFeDANFeRL, MuitosItensLidoPorFerramentasDeFora) {
  Danfe f;
  const TNFe nfe = fixtures::NFeMuitos(990);
  const std::string pdf = f.PDF(nfe);
  ASSERT_EQ(pdf, (f.pasta / (ChaveRL(nfe) + "-nfe.pdf")).string());

  const std::string info = SaidaDoComando("pdfinfo " + Aspas(pdf));
  const int paginas = std::stoi(teste::CampoPdfinfo(info, "Pages"));
  EXPECT_GE(paginas, 15);
  EXPECT_LE(paginas, 60);
  EXPECT_NEAR(teste::TamanhoEmPontos(info).first, 595.3, 0.6);
  EXPECT_NEAR(teste::TamanhoEmPontos(info).second, 841.9, 0.6);
  EXPECT_EQ(teste::CampoPdfinfo(info, "Title"), "DANFE - Nota fiscal nº 000.004.521");
  EXPECT_EQ(teste::CampoPdfinfo(info, "Creator"), "Projeto Zelt (Componente NF-e)");

  const std::string p1 = PaginaDoPDF(pdf, 1);
  teste::EsperarEmOrdem(p1, {"RECEBEMOS DE FIXAFORTE", "DANFE", "CHAVE DE ACESSO", "fl. 1/" + std::to_string(paginas),
                             "PROTOCOLO DE AUTORIZAÇÃO DE USO", "141240000054321",
                             "DESTINATÁRIO / REMETENTE", "FATURA", "DUPLICATAS", "061", "CÁLCULO DO IMPOSTO",
                             "TRANSPORTADOR / VOLUMES TRANSPORTADOS", "PALETE", "DADOS ADICIONAIS",
                             "INFORMAÇÕES COMPLEMENTARES", "RESERVADO AO FISCO"});
  EXPECT_EQ(p1.find("DADOS DO PRODUTO / SERVIÇOS"), std::string::npos);
  const std::string p2 = PaginaDoPDF(pdf, 2);
  teste::EsperarEmOrdem(p2, {"fl. 2/" + std::to_string(paginas), "DADOS DO PRODUTO / SERVIÇOS", "P4"});
  const std::string p3 = PaginaDoPDF(pdf, 3);
  teste::EsperarEmOrdem(p3, {"fl. 3/" + std::to_string(paginas), "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS"});
  for (const std::string& p : {p2, p3}) {
    EXPECT_EQ(p.find("DADOS ADICIONAIS"), std::string::npos);
    EXPECT_EQ(p.find("RECEBEMOS DE"), std::string::npos);
  }
  const std::string ultima = PaginaDoPDF(pdf, paginas);
  teste::EsperarEmOrdem(ultima, {"CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES", "ENTREGA;"});

  // The key barcode of every page reads back as the 44 digits.
  EXPECT_NE(CodigosDaPagina(*f.pasta, pdf, 2).find("CODE-128:" + ChaveRL(nfe)), std::string::npos);
}

// FS-DA contingency: the second barcode carries the 36-digit contingency key, in the portrait
// and in the landscape's shorter issuer band.
TEST(TZeltNFeDANFeRL, ContingenciaFSDALidaPorFerramentasDeFora) {
  for (bool paisagem : {false, true}) {
    SCOPED_TRACE(paisagem ? "paisagem" : "retrato");
    Danfe f;
    if (paisagem) f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiPaisagem);
    TNFe nfe = fixtures::NFeAutorizada();
    nfe.Ide.tpEmis = TpcnTipoEmissao::teFSDA;
    fixtures::DefinirChave(nfe);
    nfe.procNFe = TProcNFe();
    const std::string pdf = f.PDF(nfe);
    const std::string codigos = CodigosDaPagina(*f.pasta, pdf, 1);
    const std::string contingencia = TZeltNFe::GerarChaveContingencia(nfe);
    ASSERT_EQ(contingencia.size(), 36u);
    EXPECT_NE(codigos.find("CODE-128:" + ChaveRL(nfe)), std::string::npos) << codigos;
    EXPECT_NE(codigos.find("CODE-128:" + contingencia), std::string::npos) << codigos;
    teste::EsperarEmOrdem(PaginaDoPDF(pdf, 1),
                          {"DADOS DA NF-E", contingencia.substr(0, 4) + " " + contingencia.substr(4, 4)});
  }
}

// The sample NF-e with n items (its three cycled), everything else as it is.
TNFe ComItensRL(int n) {
  TNFe nfe = fixtures::NFeAutorizada();
  const int modelos = nfe.Det.Count();
  while (nfe.Det.Count() < n) {
    TDetCollectionItem& det = nfe.Det.New();
    det = nfe.Det[static_cast<std::size_t>(nfe.Det.Count() % modelos)];
    det.Prod.nItem = nfe.Det.Count();
  }
  while (nfe.Det.Count() > n) nfe.Det.Delete(static_cast<std::size_t>(nfe.Det.Count() - 1));
  return nfe;
}

// The texts of a PDF as pdftotext reads them, every run of blanks and line breaks one blank.
std::string TextoCorrido(const std::string& pdf) {
  std::string r;
  for (char c : SaidaDoComando("pdftotext " + Aspas(pdf) + " -")) {
    const bool branco = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (!branco) r += c;
    else if (!r.empty() && r.back() != ' ') r += ' ';
  }
  return r;
}

// Every caption each layout prints, read by pdftotext from a document that shows them
// all (pickup and delivery places, invoice, duplicates, payments, ISSQN, approximate taxes,
// homologation, items over two pages and additional data that continue); and the captions
// that must not be there.
TEST(TZeltNFeDANFeRL, LegendasDeCadaLayoutLidasDoPDF) {
  enum L { R, P, S, E };  // portrait, landscape, simplified, label
  struct Legenda {
    L layout;
    const char* texto;
    bool presente = true;
  };
  const Legenda legendas[] = {
      // Portrait (stub, issuer band, blocks above the items, grid, footers, continuation).
      {R, "RECEBEMOS DE FIXAFORTE INDUSTRIA DE FIXADORES E TINTAS LTDA OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA "
          "FISCAL INDICADO AO LADO"},
      {R, "EMISSÃO: 06/05/2024 - DEST. / REM.: COMERCIO DE MATERIAIS DE CONSTRUCAO BOA OBRA LTDA - VALOR TOTAL: R$ "},
      {R, "DATA DE RECEBIMENTO"}, {R, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"}, {R, "NF-e"},
      {R, "DANFE"}, {R, "DOCUMENTO AUXILIAR DA"}, {R, "NOTA FISCAL ELETRÔNICA"}, {R, "Nº 000.004.521"},
      {R, "SÉRIE 001"}, {R, "fl. 1/"}, {R, "CHAVE DE ACESSO"}, {R, "PROTOCOLO DE AUTORIZAÇÃO DE USO"},
      {R, "Consulta de autenticidade no portal nacional da NF-e"}, {R, "ou no site da Sefaz Autorizadora"},
      {R, "TEL: (19)3276-1100"}, {R, "NATUREZA DA OPERAÇÃO"}, {R, "INSCRIÇÃO ESTADUAL"}, {R, "CNPJ / CPF"},
      {R, "DESTINATÁRIO / REMETENTE"}, {R, "INFORMAÇÕES DO LOCAL DE RETIRADA"},
      {R, "INFORMAÇÕES DO LOCAL DE ENTREGA"}, {R, "FATURA"}, {R, "DADOS DA FATURA"}, {R, "NÚMERO"},
      {R, "VALOR ORIGINAL"}, {R, "VALOR DESCONTO"}, {R, "VALOR LÍQUIDO"}, {R, "DUPLICATAS"}, {R, "PAGAMENTO"},
      {R, "CÁLCULO DO IMPOSTO"}, {R, "BASE DE CÁLCULO DO ICMS"}, {R, "VALOR DO ICMS"},
      {R, "BASE CÁLC. ICMS SUBST."}, {R, "VALOR DO ICMS SUBST."}, {R, "VALOR APROX. DOS TRIBUTOS"},
      {R, "VALOR TOTAL DOS PRODUTOS"}, {R, "VALOR DO FRETE"}, {R, "VALOR DO SEGURO"}, {R, "DESCONTO"},
      {R, "OUTRAS DESP. ACESS."}, {R, "VALOR DO IPI"}, {R, "VALOR TOTAL DA NOTA"},
      {R, "TRANSPORTADOR / VOLUMES TRANSPORTADOS"}, {R, "FRETE POR CONTA"}, {R, "CÓDIGO ANTT"}, {R, "QUANTIDADE"},
      {R, "ESPÉCIE"}, {R, "MARCA"}, {R, "NUMERAÇÃO"}, {R, "PESO LÍQUIDO (Kg)"}, {R, "PESO BRUTO (Kg)"},
      {R, "DADOS DO PRODUTO / SERVIÇOS"}, {R, "CÓDIGO DO PROD. / SERV."}, {R, "DESCRIÇÃO DO PRODUTO / SERVIÇO"},
      {R, "NCM / SH"}, {R, "CST"}, {R, "CFOP"}, {R, "UNID."}, {R, "QUANT."}, {R, "VALOR UNITÁRIO"},
      {R, "VALOR TOTAL"}, {R, "BASE CÁLC. ICMS"}, {R, "VALOR I.C.M.S."}, {R, "VALOR I.P.I."},
      {R, "ALÍQUOTAS ICMS IPI"}, {R, "CÁLCULO DO ISSQN"}, {R, "INSCRIÇÃO MUNICIPAL"},
      {R, "VALOR TOTAL DOS SERVIÇOS"}, {R, "BASE DE CÁLCULO DO ISSQN"}, {R, "VALOR DO ISSQN"},
      {R, "DADOS ADICIONAIS"}, {R, "INFORMAÇÕES COMPLEMENTARES"}, {R, "RESERVADO AO FISCO"},
      {R, "AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL"}, {R, "DATA / HORA DA IMPRESSÃO: "},
      {R, "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS"}, {R, "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"},
      {R, "ALÍQ.", false}, {R, "INFORMAÇÕES DE RETIRADA", false}, {R, "INFORMAÇÕES DE ENTREGA", false},
      // Landscape: what differs, the rotated block titles, the grid's 17 columns.
      {P, "RECEBEMOS DE FIXAFORTE"}, {P, "DATA DE RECEBIMENTO"}, {P, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"},
      {P, "NF-e"}, {P, "DANFE"}, {P, "SÉRIE 1"}, {P, "FL. 1/"}, {P, "CHAVE DE ACESSO"},
      {P, "PROTOCOLO DE AUTORIZAÇÃO DE USO"}, {P, "Consulta de autenticidade no portal nacional da NF-e"},
      {P, "www.nfe.fazenda.gov.br/portal ou no site da Sefaz autorizadora"}, {P, "CNPJ"},
      {P, "DESTINATÁRIO"}, {P, "/ REMETENTE"}, {P, "INFORMAÇÕES"}, {P, "DE RETIRADA"}, {P, "DE ENTREGA"},
      {P, "FATURA"}, {P, "DUPLICATA"}, {P, "PAGAMENTO"}, {P, "CÁLCULO"}, {P, "DO IMPOSTO"},
      {P, "BASE CÁLC. ICMS SUBSTITUIÇÃO"}, {P, "VALOR DO ICMS SUBSTITUIÇÃO"}, {P, "OUTRAS DESPESAS ACESSÓRIAS"},
      {P, "VALOR APROXIMADO DOS TRIBUTOS"}, {P, "TRANSPORTADOR"}, {P, "VOL. TRANSP."}, {P, "ISSQN"},
      {P, "DADOS"}, {P, "ADICIONAIS"}, {P, "INFORMAÇÕES COMPLEMENTARES"}, {P, "RESERVADO AO FISCO"},
      {P, "EAN"}, {P, "NCM / SH"}, {P, "CFOP"}, {P, "UNID."}, {P, "BASE CÁLC. ICMS"}, {P, "VALOR I.C.M.S."},
      {P, "BASE CALC ICMS S.T."}, {P, "VALOR ICMS S.T."}, {P, "VALOR I.P.I."}, {P, "ALÍQUOTAS ICMS IPI"},
      {P, "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"}, {P, "ALÍQ.", false},
      // Simplified strip.
      {S, "DANFE Simplificado da NF-e"}, {S, "CHAVE DE ACESSO"}, {S, "Protocolo de Autorização"},
      {S, "EMISSÃO NORMAL"}, {S, "0 - ENTRADA / 1 - SAÍDA"}, {S, "Número: 000.004.521 - Série: 001"},
      {S, "Emissão: 06/05/2024 14:30:00"}, {S, "DESTINATÁRIO"}, {S, "HOMOLOGAÇÂO - SEM VALOR FISCAL"},
      {S, "Item"}, {S, "Codigo"}, {S, "Descrição do Produto"}, {S, "Cfop"}, {S, "Cst"}, {S, "Und"},
      {S, "Qtd"}, {S, "V.Unit. (R$)"}, {S, "V.Item (R$)"}, {S, "Qtde Total de Itens"}, {S, "Desconto"},
      {S, "Valor Total"}, {S, "FATURA"}, {S, "Fatura"}, {S, "NÚMERO"}, {S, "Valor Liquido"}, {S, "DUPLICATAS"},
      {S, "Nº DUPLICATA"}, {S, "VENC."}, {S, "VALOR"}, {S, "Valor aprox. dos tributos: "}, {S, "(Fonte: IBPT)"},
      {S, "Informações Adicionais:"},
      // Label.
      {E, "DANFE Etiqueta"}, {E, "EMISSÃO NORMAL"}, {E, "0 - ENTRADA / 1 - SAÍDA"}, {E, "Número: 000.004.521"},
      {E, "Chave de Acesso para Consulta"}, {E, "Protocolo de Autorização"}, {E, "Destinatário"},
      {E, "HOMOLOGAÇÂO - SEM VALOR FISCAL"}, {E, "Dados Adicionais"}, {E, "Informações Adicionais:"},
  };
  struct Layout {
    L layout;
    TpcnTipoImpressao tipo;
    bool etiqueta;
  };
  for (const Layout& l : {Layout{R, TpcnTipoImpressao::tiRetrato, false}, Layout{P, TpcnTipoImpressao::tiPaisagem, false},
                          Layout{S, TpcnTipoImpressao::tiSimplificado, false},
                          Layout{E, TpcnTipoImpressao::tiRetrato, true}}) {
    SCOPED_TRACE(static_cast<int>(l.layout));
    Danfe f;
    f.danfe.SetTipoDANFE(l.tipo);
    f.danfe.Etiqueta = l.etiqueta;
    f.danfe.SetExibeEAN(true);
    f.danfe.ExibeDadosISSQN = true;
    f.danfe.Usuario = "CAIXA 1";
    f.danfe.ExibeCampoDePagamento = TpcnInformacoesDePagamento::eipQuadro;
    TNFe nfe = fixtures::NFeMuitos(l.layout == S ? 3 : 60);
    nfe.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;
    nfe.Total.ICMSTot.vTotTrib = fixtures::Valor("412.30");
    const auto lugar = [&](TLocal& local) {
      local.xNome = "DEPOSITO CENTRAL";
      local.CNPJCPF = nfe.Emit.CNPJCPF;
      local.xLgr = "RUA DO PORTO";
      local.nro = "77";
      local.xBairro = "CENTRO";
      local.xMun = "SANTOS";
      local.UF = "SP";
    };
    lugar(nfe.Retirada);
    lugar(nfe.Entrega);
    const std::string texto = TextoCorrido(f.PDF(nfe));
    for (const Legenda& legenda : legendas) {
      if (legenda.layout != l.layout) continue;
      EXPECT_EQ(texto.find(legenda.texto) != std::string::npos, legenda.presente) << legenda.texto;
    }
  }
}

// Items per page: a document whose items fit on one page prints on one page, and no page hands
// on an item that would have fitted under its last one (page 1 included: its banners and item
// heading go to the next page with the first item only when that item does not fit under them).
TEST(TZeltNFeDANFeRL, PaginasPelaQuantidadeDeItens) {
  struct Caso {
    bool paisagem;
    int itens;
    std::size_t paginas;
  };
  const Caso casos[] = {{false, 1, 1}, {false, 2, 1}, {false, 3, 1}, {false, 41, 2}, {false, 990, 23},
                        {true, 1, 1},  {true, 2, 1},  {true, 3, 1},  {true, 41, 2},  {true, 990, 22}};
  for (const Caso& c : casos) {
    for (bool cancelada : {false, true}) {
      SCOPED_TRACE(std::to_string(c.itens) + (c.paisagem ? " paisagem" : " retrato") + (cancelada ? " cancelada" : ""));
      Danfe f;
      if (c.paisagem) f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiPaisagem);
      const TNFe nfe = ComItensRL(c.itens);
      if (cancelada) f.danfe.ImprimirDANFECancelado(&nfe);
      else f.danfe.ImprimirDANFE(&nfe);
      const TRelPaginas& paginas = f.saida.Impressoes.back().Paginas;
      if (!cancelada) {
        EXPECT_EQ(paginas.size(), c.paginas);
      }
      // Each item row: its top and height on its page (the grid line beside its NCM spans it).
      std::vector<std::vector<TRelRetangulo>> linhas;
      for (const TRelPagina& p : paginas) {
        linhas.emplace_back();
        for (const TRelOperacao* op : OpsDe(p, "linrllNCM"))
          if (op->Banda == "rlbItens") linhas.back().push_back(op->Ret);
      }
      std::size_t total = 0;
      for (const auto& l : linhas) total += l.size();
      EXPECT_EQ(total, static_cast<std::size_t>(c.itens));
      EXPECT_FALSE(linhas.front().empty()) << "página 1 sem itens";
      for (std::size_t i = 0; i + 1 < paginas.size(); ++i) {
        // Where the body ends on this page: the footers' top, or the bottom margin.
        double limite = MmParaPixels(paginas[i].AlturaMm - f.danfe.MargemInferior);
        for (const TRelOperacao& op : paginas[i].Operacoes)
          if (op.Banda == "rlbDadosAdicionais" || op.Banda == "rlbISSQN") limite = std::min(limite, op.Ret.Y);
        if (linhas[i].empty() || linhas[i + 1].empty()) continue;
        EXPECT_GT(linhas[i].back().Base() + linhas[i + 1].front().Altura, limite - 2) << "página " << i + 1;
      }
    }
  }
}

// Each layout's first page against its reference image, with its paper size.
TEST(TZeltNFeDANFeRL, PaginaDeReferenciaDeCadaLayout) {
  struct Caso {
    const char* nome;
    TpcnTipoImpressao tipo;
    bool etiqueta;
    double largura, altura;  // points
  };
  const Caso casos[] = {
      {"retrato", TpcnTipoImpressao::tiRetrato, false, 595.3, 841.9},
      {"paisagem", TpcnTipoImpressao::tiPaisagem, false, 841.9, 595.3},
      {"simplificado", TpcnTipoImpressao::tiSimplificado, false, 255.1, 0},
      {"etiqueta", TpcnTipoImpressao::tiRetrato, true, 311.8, 453.5},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Danfe f;
    f.danfe.SetTipoDANFE(c.tipo);
    f.danfe.Etiqueta = c.etiqueta;
    f.danfe.SetNomeDocumento(std::string(c.nome) + ".pdf");
    const std::string pdf = f.PDF(fixtures::NFeAutorizada());
    const std::string info = SaidaDoComando("pdfinfo " + Aspas(pdf));
    EXPECT_NEAR(teste::TamanhoEmPontos(info).first, c.largura, 0.6);
    if (c.altura > 0) {  // the simplified strip ends with its content (below)
      EXPECT_NEAR(teste::TamanhoEmPontos(info).second, c.altura, 0.6);
    } else {
      EXPECT_LT(teste::TamanhoEmPontos(info).second, 1417.3 / 2);
    }
    teste::CompararComReferencia(pdf, *f.pasta,
                                 std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fixtures/report" /
                                     ("danfe_nfe_" + std::string(c.nome) + "_96dpi.png"));
  }
}

// The simplified strip is cut from a roll: sheets of 500 mm at most, the last one ending with its
// content (the footer line right under it), for 1 item as for 50.
TEST(TZeltNFeDANFeRL, SimplificadoTerminaComOConteudo) {
  for (const int itens : {1, 50}) {
    SCOPED_TRACE(itens);
    Danfe f;
    f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiSimplificado);
    const TRelPaginas& paginas = f.Imprimir(ComItensRL(itens));
    ASSERT_FALSE(paginas.empty());
    for (std::size_t i = 0; i + 1 < paginas.size(); ++i) EXPECT_DOUBLE_EQ(paginas[i].AlturaMm, 500);
    const TRelPagina& ultima = paginas.back();
    double base = 0;
    for (const TRelOperacao& op : ultima.Operacoes) base = std::max(base, op.Ret.Base());
    EXPECT_LT(ultima.AlturaMm, 500);
    EXPECT_NEAR(ultima.AlturaMm, PixelsParaMm(base) + f.danfe.MargemInferior, 1.5);
    int linhas = 0;
    for (const TRelPagina& p : paginas) linhas += static_cast<int>(OpsDe(p, "rllItem").size());
    if (linhas > 0) {
      EXPECT_EQ(linhas, itens);
    }

    // The PDF's last page has that height.
    const std::string pdf = f.PDF(ComItensRL(itens));
    const int n = static_cast<int>(paginas.size());
    const std::string info = SaidaDoComando("pdfinfo -f " + std::to_string(n) + " -l " + std::to_string(n) + " " + Aspas(pdf));
    EXPECT_NEAR(teste::TamanhoEmPontos(info, n).second, ultima.AlturaMm / 25.4 * 72, 0.6) << info;
  }
}

// The simplified strip's item lines stand clear of the rule over each item: the first line's box,
// which holds every mark over its letters (an accented capital reaches its top, and a stack of
// marks that compose with nothing is kept within it), begins below the rule's stroke. An
// item's macron stacked over a caron was drawn into the rule and lost.
TEST(TZeltNFeDANFeRL, SimplificadoItensAbaixoDaRegua) {
  Danfe f;
  f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiSimplificado);
  TNFe nfe = ComItensRL(3);
  for (int i = 0; i < nfe.Det.Count(); ++i)
    nfe.Det[static_cast<std::size_t>(i)].Prod.xProd = i == 1 ? "ÁGUA ÉPICA" : "ABC \u010D\u0304 DEF";
  const TRelPaginas& paginas = f.Imprimir(nfe);
  ASSERT_FALSE(paginas.empty());
  int conferidas = 0;
  for (const TRelPagina& p : paginas) {
    std::vector<const TRelOperacao*> reguas;
    for (const TRelOperacao& op : p.Operacoes)
      if (op.Tipo == TRelTipoOperacao::Linha && op.Ret.Altura == 0) reguas.push_back(&op);
    for (const char* controle : {"rllItem", "rllCodigo", "rlmDescricao"})
      for (const TRelOperacao* texto : OpsDe(p, controle)) {
        if (texto->Tipo != TRelTipoOperacao::Texto) continue;
        // The rule over it: the lowest one above the line's middle across its columns.
        const TRelOperacao* regua = nullptr;
        for (const TRelOperacao* r : reguas)
          if (r->Ret.Y <= texto->Ret.Y + texto->Ret.Altura / 2 && r->Ret.X <= texto->Ret.X &&
              r->Ret.Direita() >= texto->Ret.Direita() && (regua == nullptr || r->Ret.Y > regua->Ret.Y))
            regua = r;
        ASSERT_NE(regua, nullptr) << controle << " " << texto->Texto;
        EXPECT_GE(texto->Ret.Y, regua->Ret.Y + regua->Espessura / 2) << controle << " " << texto->Texto;
        ++conferidas;
      }
  }
  EXPECT_EQ(conferidas, 9);
}

// At 200 items the strip runs over several sheets: each item's lines (number, code and
// description, then CFOP, CST, quantity and prices) stand on one sheet, on the display list as
// in the PDF read page by page.
TEST(TZeltNFeDANFeRL, SimplificadoNaoParteOItem) {
  Danfe f;
  f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiSimplificado);
  TNFe nfe = ComItensRL(200);
  for (int i = 0; i < nfe.Det.Count(); ++i)
    nfe.Det[static_cast<std::size_t>(i)].Prod.CFOP = "5" + FormatarComMascara(i + 1, "000");
  const TRelPaginas& paginas = f.Imprimir(nfe);
  ASSERT_GE(paginas.size(), 2u);
  int itens = 0;
  for (const TRelPagina& p : paginas) {
    SCOPED_TRACE(p.Numero);
    const auto numeros = OpsDe(p, "rllItem");
    const auto cfops = OpsDe(p, "rllCFOP");
    ASSERT_EQ(numeros.size(), cfops.size());
    for (std::size_t i = 0; i < numeros.size(); ++i) EXPECT_EQ("5" + numeros[i]->Texto, cfops[i]->Texto);
    itens += static_cast<int>(numeros.size());
  }
  EXPECT_EQ(itens, 200);

  // pdftotext: the numbers that open a line and the CFOPs that open a line, page by page.
  const std::string pdf = f.PDF(nfe);
  for (int n = 1; n <= static_cast<int>(paginas.size()); ++n) {
    SCOPED_TRACE(n);
    std::vector<std::string> numeros, cfops;
    for (const std::string& linha : Dividir(PaginaDoPDF(pdf, n), '\n')) {
      const std::string palavra = Trim(linha).substr(0, Trim(linha).find(' '));
      const bool digitos = !palavra.empty() && SomenteNumeros(palavra) == palavra;
      if (digitos && palavra.size() == 3) numeros.push_back(palavra);
      if (digitos && palavra.size() == 4 && palavra[0] == '5') cfops.push_back(palavra.substr(1));
    }
    EXPECT_FALSE(numeros.empty());
    EXPECT_EQ(numeros, cfops);
  }
}

// The landscape's rotated item titles, "DADOS DOS PRODUTOS" on page 1 and "CONT. DADOS DOS
// PRODUTOS" after it, stay inside their band: no text of another band (the issuer's IE above it
// on a continuation page) lies where they are drawn.
TEST(TZeltNFeDANFeRL, PaisagemTituloDosItensDentroDaSuaFaixa) {
  Danfe f;
  f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiPaisagem);
  const TRelPaginas& paginas = f.Imprimir(ComItensRL(60));
  ASSERT_GE(paginas.size(), 2u);
  for (std::size_t n = 0; n < paginas.size(); ++n) {
    SCOPED_TRACE("página " + std::to_string(n + 1));
    const std::vector<const TRelOperacao*> titulos = OpsDe(paginas[n], "rlsTituloItens");
    ASSERT_FALSE(titulos.empty());
    for (const TRelOperacao* t : titulos) {
      for (const TRelOperacao& op : paginas[n].Operacoes) {
        if (op.Tipo != TRelTipoOperacao::Texto || op.Banda == t->Banda || op.Texto.empty()) continue;
        const bool sobre = op.Ret.X < t->Ret.Direita() && t->Ret.X < op.Ret.Direita() && op.Ret.Y < t->Ret.Base() &&
                           t->Ret.Y < op.Ret.Base();
        EXPECT_FALSE(sobre) << t->Texto << " sobre " << op.Texto << " (" << op.Banda << ")";
      }
    }
  }
}

// A landscape NF-e of one item with pickup and delivery places is one page, its item on it.
TEST(TZeltNFeDANFeRL, PaisagemComRetiradaEEntregaNumaPagina) {
  Danfe f;
  f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiPaisagem);
  TNFe nfe = ComItensRL(1);
  for (TLocal* l : {static_cast<TLocal*>(&nfe.Retirada), static_cast<TLocal*>(&nfe.Entrega)}) {
    l->CNPJCPF = "12345678000195";
    l->xNome = "DEPOSITO CENTRAL LTDA";
    l->xLgr = "RUA DAS INDUSTRIAS";
    l->nro = "500";
    l->xBairro = "DISTRITO INDUSTRIAL";
    l->cMun = 3550308;
    l->xMun = "SAO PAULO";
    l->UF = "SP";
    l->CEP = 4101000;
    l->fone = "1132145678";
    l->IE = "123456785119";
  }
  const TRelPaginas& paginas = f.Imprimir(nfe);
  EXPECT_EQ(paginas.size(), 1u);
  ASSERT_FALSE(paginas.empty());
  EXPECT_TRUE(TemTexto(paginas[0], "DEPOSITO CENTRAL LTDA"));
  int itens = 0;
  for (const TRelOperacao* op : OpsDe(paginas[0], "linrllNCM"))
    if (op->Banda == "rlbItens") ++itens;
  EXPECT_EQ(itens, 1);
}

// ---------------------------------------------------------------------------------------
// Layout on the display list
// ---------------------------------------------------------------------------------------

// TipoDANFE and Etiqueta choose the layout.
TEST(TZeltNFeDANFeRL, EscolhaDoLayout) {
  struct Caso {
    TpcnTipoImpressao tipo;
    bool etiqueta;
    double largura, altura;  // mm
    const char* texto;
  };
  const Caso casos[] = {
      {TpcnTipoImpressao::tiRetrato, false, 210, 297, "DADOS DO PRODUTO / SERVIÇOS"},
      {TpcnTipoImpressao::tiPaisagem, false, 297, 210, "DESTINATÁRIO"},
      {TpcnTipoImpressao::tiPaisagem, true, 297, 210, "DESTINATÁRIO"},
      {TpcnTipoImpressao::tiSimplificado, false, 90, 0, "DANFE Simplificado da NF-e"},  // 0: up to 500
      {TpcnTipoImpressao::tiSimplificado, true, 90, 0, "DANFE Simplificado - Etiqueta"},
      {TpcnTipoImpressao::tiRetrato, true, 110, 160, "DANFE Etiqueta"},
      {TpcnTipoImpressao::tiNFCe, true, 110, 160, "DANFE Etiqueta"},
      {TpcnTipoImpressao::tiNFCe, false, 210, 297, "DADOS DO PRODUTO / SERVIÇOS"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.tipo)) + (c.etiqueta ? " etiqueta" : ""));
    Danfe f;
    f.danfe.SetTipoDANFE(c.tipo);
    f.danfe.Etiqueta = c.etiqueta;
    const TRelPagina& p = f.Imprimir(fixtures::NFeAutorizada()).at(0);
    EXPECT_DOUBLE_EQ(p.LarguraMm, c.largura);
    if (c.altura > 0) {
      EXPECT_DOUBLE_EQ(p.AlturaMm, c.altura);
    } else {
      EXPECT_LT(p.AlturaMm, 500);
    }
    EXPECT_TRUE(TemTexto(p, c.texto));
  }
  // The label variant of the strip: no items, the document's total alone.
  Danfe f;
  f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiSimplificado);
  f.danfe.Etiqueta = true;
  const TRelPagina& p = f.Imprimir(fixtures::NFeAutorizada()).at(0);
  EXPECT_TRUE(TemTexto(p, "VALOR TOTAL DA NOTA FISCAL:"));
  EXPECT_FALSE(TemBanda(p, "rlb05b_Desc_Itens"));
  EXPECT_FALSE(TemBanda(p, "rlb06a_Totais"));
}

TEST(TZeltNFeDANFeRL, ExibeEANSoForaDoRetrato) {
  TZeltNFeDANFeRL d;
  d.SetExibeEAN(true);
  EXPECT_FALSE(d.ExibeEAN());  // the default type is portrait
  d.SetTipoDANFE(TpcnTipoImpressao::tiPaisagem);
  d.SetExibeEAN(true);
  EXPECT_TRUE(d.ExibeEAN());
  d.SetTipoDANFE(TpcnTipoImpressao::tiRetrato);
  EXPECT_FALSE(d.ExibeEAN());
}

// Status label, banner, protocol and portal lines by cStat, tpEmis and Cancelada, in both A4
// layouts.
TEST(TZeltNFeDANFeRL, StatusETipoDeEmissao) {
  struct Caso {
    const char* nome;
    bool paisagem;
    int cStat;
    TpcnTipoEmissao tpEmis;
    bool cancelada;
    const char* status;      // rllXmotivo, "" when hidden
    const char* faixa;       // the banner, "" when not printed
    bool protocolo;          // protocol caption printed
  };
  using E = TpcnTipoEmissao;
  const Caso casos[] = {
      {"autorizada", false, 100, E::teNormal, false, "", "", true},
      {"cancelada pelo componente", false, 100, E::teNormal, true, "NF-e CANCELADA", "NF-e CANCELADA", true},
      {"101", false, 101, E::teNormal, false, "NF-e CANCELADA", "NF-e CANCELADA", true},
      {"135", false, 135, E::teNormal, false, "NF-e CANCELADA", "NF-e CANCELADA", true},
      {"110", false, 110, E::teNormal, false, "NF-e DENEGADA", "NF-e DENEGADA", true},
      {"não enviada", false, 0, E::teNormal, false, "NF-E NÃO ENVIADA PARA SEFAZ", "", false},
      {"rejeitada", false, 204, E::teNormal, false, "Rejeicao: Duplicidade", "", false},
      {"150", false, 150, E::teNormal, false, "", "", true},
      // The landscape prints 150 as authorized and keeps the banner for Cancelada alone.
      {"paisagem 150", true, 150, E::teNormal, false, "", "", true},
      {"paisagem 101", true, 101, E::teNormal, false, "NF-e CANCELADA", "", true},
      {"paisagem cancelada", true, 100, E::teNormal, true, "NF-e CANCELADA", "NF-e CANCELADA", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Danfe f;
    if (c.paisagem) f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiPaisagem);
    TNFe nfe = fixtures::NFeAutorizada();
    nfe.procNFe.cStat = c.cStat;
    nfe.procNFe.xMotivo = c.cStat == 204 ? "Rejeicao: Duplicidade" : nfe.procNFe.xMotivo;
    nfe.Ide.tpEmis = c.tpEmis;
    if (c.cancelada) f.danfe.ImprimirDANFECancelado(&nfe);
    else f.danfe.ImprimirDANFE(&nfe);
    EXPECT_FALSE(f.danfe.Cancelada());
    const TRelPagina& p = f.saida.Pagina(0);
    const auto status = OpsDe(p, "rllXmotivo");
    EXPECT_EQ(status.empty() ? std::string() : status[0]->Texto, c.status);
    const auto faixa = OpsDe(p, "RLLCanceladaDenegada");
    EXPECT_EQ(faixa.empty() ? std::string() : faixa[0]->Texto, c.faixa);
    EXPECT_EQ(TemTexto(p, "PROTOCOLO DE AUTORIZAÇÃO DE USO"), c.protocolo);
  }
  // Never sent in production still says it has no fiscal value.
  Danfe f;
  TNFe nfe = fixtures::NFeAutorizada();
  nfe.procNFe = TProcNFe();
  EXPECT_TRUE(TemTexto(f.Imprimir(nfe).at(0), "NF-e NÃO PROTOCOLADA NA SEFAZ - SEM VALOR FISCAL"));
}

// SVC contingency printed before the contingency service's answer was attached: the key area
// says where to consult the document and the protocol field keeps its caption.
TEST(TZeltNFeDANFeRL, ContingenciaSVCDizComoConsultar) {
  for (bool paisagem : {false, true}) {
    for (TpcnTipoEmissao tipo : {TpcnTipoEmissao::teSVCAN, TpcnTipoEmissao::teSVCRS, TpcnTipoEmissao::teSVCSP}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(tipo)) + (paisagem ? " paisagem" : ""));
      Danfe f;
      if (paisagem) f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiPaisagem);
      TNFe nfe = fixtures::NFeAutorizada();
      nfe.Ide.tpEmis = tipo;
      nfe.Ide.dhCont = TDateTime::EncodeDateTime(2024, 5, 6, 14, 0, 0);
      nfe.Ide.xJust = "SEFAZ DE ORIGEM FORA DO AR";
      fixtures::DefinirChave(nfe);
      nfe.procNFe = TProcNFe();
      const TRelPagina& p = f.Imprimir(nfe).at(0);
      EXPECT_TRUE(TemTexto(p, "Consulta de autenticidade no portal nacional da NF-e"));
      EXPECT_TRUE(TemTexto(p, "PROTOCOLO DE AUTORIZAÇÃO DE USO"));
      EXPECT_TRUE(TemTexto(p, "DANFE em Contingência - Impresso em decorrência de problemas técnicos"));
      EXPECT_NE(teste::TodoTexto(p).find("Motivo contingência: SEFAZ DE ORIGEM FORA DO AR"), std::string::npos);
      EXPECT_EQ(teste::TodoTexto(p).find("NÃO ENVIADA"), std::string::npos);
    }
  }
}

// The strip's and the label's ProtocoloNFE: the text becomes the component's protocol, which
// their key band prints in place of the document's.
TEST(TfrlDANFeRLPequeno, ProtocoloNFE) {
  for (const auto& criar : {CriarDANFeSimplificado, CriarDANFeEtiqueta}) {
    Danfe f;
    std::unique_ptr<TfrlDANFeRL> form = criar();
    auto& pequeno = dynamic_cast<TfrlDANFeRLPequeno&>(*form);
    pequeno.ProtocoloNFE("ignorado sem componente");
    pequeno.fpDANFe = &f.danfe;
    pequeno.ProtocoloNFE("135240000009999 06/05/2024 16:00:00");
    EXPECT_EQ(f.danfe.Protocolo, "135240000009999 06/05/2024 16:00:00");
    f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiSimplificado);
    EXPECT_TRUE(TemTexto(f.Imprimir(fixtures::NFeAutorizada()).at(0), "135240000009999 06/05/2024 16:00:00"));
  }
}

// Every duplicate and payment prints (rows of four in the portrait, five in the landscape);
// the frame is 27 high for one row and grows 13 (12) per further row; volumes beyond the first
// get rows of their own.
TEST(TZeltNFeDANFeRL, DuplicatasPagamentosEVolumes) {
  struct Caso {
    int duplicatas;
    bool paisagem;
    double frame, banda;
    const char* titulo;
  };
  const Caso casos[] = {
      {1, false, 27, 44, "DUPLICATAS"}, {5, false, 40, 57, "DUPLICATAS"}, {3, true, 27, 28, "DUPL"},
      {6, true, 39, 40, "DUPLICATA"},   {61, false, 27 + 13 * 15, 27 + 13 * 15 + 17, "DUPLICATAS"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.duplicatas) + (c.paisagem ? " paisagem" : ""));
    Danfe f;
    if (c.paisagem) f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiPaisagem);
    f.danfe.ExibeCampoDePagamento = TpcnInformacoesDePagamento::eipQuadro;
    TNFe nfe = fixtures::NFeMuitos(3);
    while (nfe.Cobr.Dup.Count() > c.duplicatas) nfe.Cobr.Dup.Delete(static_cast<std::size_t>(c.duplicatas));
    const TRelPaginas& paginas = f.Imprimir(nfe);
    std::vector<const TRelOperacao*> frame, numeros, pagamentos;
    for (const TRelPagina& p : paginas)
      for (const TRelOperacao& op : p.Operacoes) {
        if (op.Controle == "rlirlbFatura") frame.push_back(&op);
        if (op.Banda == "rlbFatura" && op.Controle.rfind("rllFatNum", 0) == 0) numeros.push_back(&op);
        if (op.Controle.rfind("RLPagValor", 0) == 0) pagamentos.push_back(&op);
      }
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_DOUBLE_EQ(frame[0]->Ret.Altura, c.frame);
    EXPECT_EQ(numeros.size(), static_cast<std::size_t>(c.duplicatas));
    EXPECT_EQ(pagamentos.size(), 17u);
    EXPECT_TRUE(TemTexto(paginas.at(0), c.titulo));
    double banda = 0;
    for (const TRelOperacao& op : paginas[0].Operacoes)
      if (op.Banda == "rlbFatura") banda = std::max(banda, op.Ret.Base());
    EXPECT_LE(banda - frame[0]->Ret.Y, c.banda);
  }
  // Three volumes: the second and third rows sit one value line under each other.
  Danfe f;
  const TRelPagina& p = f.Imprimir(fixtures::NFeMuitos(3)).at(0);
  const auto esp = [&](const char* nome) { return OpsDe(p, nome).at(0); };
  EXPECT_EQ(esp("rllTransEspecie")->Texto, "CAIXA");
  EXPECT_EQ(esp("rllTransEspecie1")->Texto, "BALDE");
  EXPECT_EQ(esp("rllTransEspecie2")->Texto, "PALETE");
  EXPECT_NEAR(esp("rllTransEspecie2")->Ret.Y - esp("rllTransEspecie1")->Ret.Y, 12, 0.01);
  EXPECT_EQ(OpsDe(p, "rllTransPesoBruto2").at(0)->Texto, "432,500");
}

// The stub prints on page 1 only: above the issuer, or under the additional data; in the
// landscape it runs down the side of page 1, whose room the later pages give to the header
// and the items.
TEST(TZeltNFeDANFeRL, CanhotoSoNaPrimeiraPagina) {
  const auto topo = [](const TRelPagina& p, const char* banda) {
    for (const TRelOperacao& op : p.Operacoes)
      if (op.Banda == banda) return op.Ret.Y;
    return -1.0;
  };
  for (TPosRecibo pos : {TPosRecibo::prCabecalho, TPosRecibo::prRodape}) {
    SCOPED_TRACE(static_cast<int>(pos));
    Danfe f;
    f.danfe.PosCanhoto = pos;
    const TRelPaginas& paginas = f.Imprimir(fixtures::NFeMuitos(120));
    ASSERT_GE(paginas.size(), 2u);
    const double canhoto = topo(paginas[0], "rlbReciboHeader");
    if (pos == TPosRecibo::prCabecalho) EXPECT_LT(canhoto, topo(paginas[0], "rlbEmitente"));
    else EXPECT_GT(canhoto, topo(paginas[0], "rlbDadosAdicionais"));
    EXPECT_FALSE(TemBanda(paginas[1], "rlbReciboHeader"));
    EXPECT_FALSE(TemBanda(paginas[1], "rlbDivisaoRecibo"));
  }
  Danfe f;
  f.danfe.SetTipoDANFE(TpcnTipoImpressao::tiPaisagem);
  const TRelPaginas& paginas = f.Imprimir(fixtures::NFeMuitos(120));
  ASSERT_GE(paginas.size(), 3u);
  EXPECT_FALSE(OpsDe(paginas[0], "rllRecebemosDe").empty());
  EXPECT_TRUE(OpsDe(paginas[2], "rllRecebemosDe").empty());
  const auto linha = [&](const TRelPagina& p) { return OpsDe(p, "rlmDescricao").at(0)->Ret; };
  EXPECT_NEAR(linha(paginas[1]).X - linha(paginas[2]).X, 0, 0.01);  // both pages after the first
  const auto chave = [&](const TRelPagina& p) { return OpsDe(p, "rliChave1").at(0)->Ret; };
  EXPECT_NEAR(chave(paginas[1]).Largura - chave(paginas[0]).Largura, 73, 0.01);
  EXPECT_NEAR(chave(paginas[1]).Direita(), chave(paginas[0]).Direita(), 0.01);
}

// Item rows: their height, the shading of every other row, the discount column and the
// thirds that share its room when it is hidden.
TEST(TZeltNFeDANFeRL, LinhasDosItens) {
  struct Caso {
    int espaco;
    double altura;
  };
  for (const Caso& c : {Caso{7, 12}, Caso{13, 13}, Caso{20, 20}}) {
    SCOPED_TRACE(c.espaco);
    Danfe f;
    f.danfe.EspacoEntreProdutos = c.espaco;
    f.danfe.AlternaCoresProdutos = true;
    TNFe nfe = fixtures::NFeAutorizada();
    for (int i = 0; i < nfe.Det.Count(); ++i) nfe.Det[static_cast<std::size_t>(i)].Prod.xProd = "ITEM";  // one line each
    const TRelPagina& p = f.Imprimir(nfe).at(0);
    std::vector<const TRelOperacao*> fundos;
    for (const TRelOperacao* op : OpsDe(p, "FundoItem"))
      if (op->Preenchido) fundos.push_back(op);
    ASSERT_EQ(fundos.size(), 1u);  // the second of three items only
    EXPECT_DOUBLE_EQ(fundos[0]->Ret.Altura, c.altura);
    EXPECT_EQ(fundos[0]->Preenchimento, TRelCor{0xE5E5E5});
    const auto linhas = OpsDe(p, "linrllNCM");
    ASSERT_GE(linhas.size(), 4u);
    EXPECT_DOUBLE_EQ(linhas[1]->Ret.Altura, c.altura);
  }
  Danfe f;
  f.danfe.ImprimeDescAcrescItem = TpcnImprimeDescAcrescItem::idaiNunca;
  const TRelPagina& p = f.Imprimir(fixtures::NFeAutorizada()).at(0);
  EXPECT_TRUE(OpsDe(p, "cabrllDesconto").empty());
  const auto caixa = [&](const char* c) { return OpsDe(p, c).at(0)->Ret; };
  EXPECT_TRUE(TemTexto(p, "QUANTIDADE"));   // a third is wider than 48
  EXPECT_TRUE(TemTexto(p, "VALOR TOTAL"));
  EXPECT_LT(caixa("linrllValorUnitario").X, caixa("linrllValorTotal").X);
}

// The additional data: in the box when they fit; else the longest prefix before a blank or
// line break that fits, the rest after the items on page 2 (or page 1 with the setting).
TEST(TZeltNFeDANFeRL, DivisaoDosDadosAdicionais) {
  const std::string palavra = "PALAVRA ";
  struct Caso {
    const char* nome;
    std::string infCpl;
    bool primeiraPagina;
    bool continuacao;
    int paginaDaContinuacao;
  };
  std::string muito;
  for (int i = 0; i < 120; ++i) muito += palavra;
  const Caso casos[] = {
      {"cabe", "ENTREGAR NA PORTARIA", false, false, 0},
      {"não cabe", muito, false, true, 2},
      {"não cabe, na primeira página", muito, true, true, 1},
      {"sem espaços", std::string(3000, 'X'), false, true, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Danfe f;
    f.danfe.ImprimeContinuacaoDadosAdicionaisPrimeiraPagina = c.primeiraPagina;
    TNFe nfe = fixtures::NFeAutorizada();
    nfe.InfAdic.infCpl = c.infCpl;
    const TRelPaginas& paginas = f.Imprimir(nfe);
    const auto box = OpsDe(paginas.at(0), "rlmDadosAdicionais");
    std::string noBox;
    for (const TRelOperacao* op : box) noBox += op->Texto + " ";
    int pagina = 0;
    std::string continuado;
    for (const TRelPagina& p : paginas)
      for (const TRelOperacao* op : OpsDe(p, "rlmContinuacaoDadosAdicionais")) {
        if (pagina == 0) pagina = p.Numero;
        continuado += op->Texto;
      }
    EXPECT_EQ(!continuado.empty(), c.continuacao);
    EXPECT_EQ(pagina, c.paginaDaContinuacao);
    if (c.nome == std::string("sem espaços")) {
      EXPECT_TRUE(box.empty());
      EXPECT_EQ(continuado, c.infCpl);
    }
    if (c.continuacao && !box.empty()) {
      EXPECT_NE(noBox.find("PALAVRA"), std::string::npos);
    }
    for (const TRelPagina& p : paginas) {
      if (p.Numero > 1) {
        EXPECT_FALSE(TemBanda(p, "rlbDadosAdicionais"));
      }
    }
  }
}

// The binary search over the breaks finds what walking back word by word from the end finds.
TEST(UltimaQuebraQueCabe, IgualAoRecuoPalavraPorPalavra) {
  const auto recuo = [](std::string_view texto, const std::function<bool(std::string_view)>& cabe)
      -> std::optional<std::size_t> {
    std::size_t fim = texto.size();
    while (true) {
      const std::size_t p = texto.substr(0, fim).find_last_of(" \r\n");
      if (p == std::string_view::npos) return std::nullopt;
      if (cabe(texto.substr(0, p))) return p;
      fim = p;
    }
  };
  std::mt19937 gerador(53);
  const char* pedacos[] = {"a", "bb", "ccc", "dddd dd", " ", "\r\n", "eeeeeeeeeeee"};
  for (int caso = 0; caso < 300; ++caso) {
    std::string texto;
    const int n = static_cast<int>(gerador() % 40);
    for (int i = 0; i < n; ++i) texto += pedacos[gerador() % std::size(pedacos)];
    const std::size_t limite = gerador() % 60;
    const auto cabe = [limite](std::string_view t) { return t.size() <= limite; };
    SCOPED_TRACE(texto + " / " + std::to_string(limite));
    EXPECT_EQ(UltimaQuebraQueCabe(texto, cabe), recuo(texto, cabe));
  }
}

// A job of three documents numbers each document's pages from 1; the list prints in order.
TEST(TZeltNFeDANFeRL, PaginasNumeradasPorDocumento) {
  Danfe f;
  f.componente.NotasFiscais().Add().NFe() = fixtures::NFeAutorizada();
  TNFe muitos = fixtures::NFeMuitos(120);
  muitos.InfAdic.infCpl = "CURTO";
  f.componente.NotasFiscais().Add().NFe() = muitos;
  f.componente.NotasFiscais().Add().NFe() = fixtures::NFeAutorizada();
  f.danfe.ImprimirDANFE(nullptr);
  ASSERT_EQ(f.saida.Impressoes.size(), 1u);
  std::vector<std::string> numeros;
  for (const TRelPagina& p : f.saida.Impressoes[0].Paginas) numeros.push_back(OpsDe(p, "rliPagina").at(0)->Texto);
  ASSERT_GE(numeros.size(), 4u);
  const std::string total = std::to_string(numeros.size() - 2);
  EXPECT_EQ(numeros.front(), "fl. 1/1");
  EXPECT_EQ(numeros[1], "fl. 1/" + total);
  EXPECT_EQ(numeros[numeros.size() - 2], "fl. " + total + "/" + total);
  EXPECT_EQ(numeros.back(), "fl. 1/1");

  // With an empty list nothing prints and no file is named.
  Danfe vazio;
  vazio.danfe.ImprimirDANFE(nullptr);
  vazio.danfe.ImprimirDANFEPDF(nullptr);
  EXPECT_TRUE(vazio.saida.Impressoes.empty());
  EXPECT_EQ(vazio.danfe.ArquivoPDF(), "");
}

// The documents of one run never overwrite each other: a name taken gets the position; the
// buffer form ends with the last document's PDF.
TEST(TZeltNFeDANFeRL, PDFsDeVariosDocumentos) {
  Danfe f;
  TNFe a = fixtures::NFeAutorizada();
  TNFe b = a;
  b.Ide.nNF = 4522;
  fixtures::DefinirChave(b);
  f.componente.NotasFiscais().Add().NFe() = a;
  f.componente.NotasFiscais().Add().NFe() = b;
  f.componente.NotasFiscais().Add().NFe() = a;
  f.danfe.FIndexImpressaoIndividual = 2;
  f.danfe.ImprimirDANFEPDF(nullptr);
  const std::string pa = (f.pasta / (ChaveRL(a) + "-nfe.pdf")).string();
  const std::string pb = (f.pasta / (ChaveRL(b) + "-nfe.pdf")).string();
  const std::string pa3 = (f.pasta / (ChaveRL(a) + "-nfe-3.pdf")).string();
  EXPECT_EQ(f.danfe.ArquivoPDF(), pa + "\r\n" + pb + "\r\n" + pa3);
  EXPECT_EQ(f.danfe.FIndexImpressaoIndividual, 0);
  for (const std::string& arquivo : {pa, pb, pa3}) EXPECT_TRUE(std::filesystem::exists(arquivo)) << arquivo;

  f.danfe.SetNomeDocumento("lote.pdf");
  f.danfe.ImprimirDANFEPDF(nullptr);
  const std::string lote = (f.pasta / "lote").string();
  EXPECT_EQ(f.danfe.ArquivoPDF(), lote + ".pdf\r\n" + lote + "-2.pdf\r\n" + lote + "-3.pdf");

  std::string buffer = "lixo";
  f.danfe.ImprimirDANFEPDF(buffer, nullptr);
  ASSERT_EQ(buffer.rfind("%PDF", 0), 0u);
  const std::string arquivo = (f.pasta / "buffer.pdf").string();
  teste::GravarArquivo(arquivo, buffer);
  EXPECT_NE(SaidaDoComando("pdftotext " + Aspas(arquivo) + " -").find("000.004.521"), std::string::npos);
}

// The linked component's event lote and inutilização go to their reports: a print job and a
// file per event, named by the event's Id; the stream form holds one event only.
TEST(TZeltNFeDANFeRL, EventosEInutilizacaoDoComponente) {
  Danfe f;
  auto& lote = f.componente.EventoNFe().Evento;
  lote.Add() = fixtures::EventoImpresso(TpcnTpEvento::teCancelamento);
  lote.Add() = fixtures::EventoImpresso(TpcnTpEvento::teCCe);

  f.danfe.ImprimirEVENTO(nullptr);
  EXPECT_EQ(f.saida.Impressoes.size(), 2u);

  f.danfe.ImprimirEVENTOPDF(nullptr);
  const std::string cancelamento = (f.pasta / (SomenteNumeros(lote[0].InfEvento.id) + "-procEventoNFe.pdf")).string();
  const std::string cce = (f.pasta / (SomenteNumeros(lote[1].InfEvento.id) + "-procEventoNFe.pdf")).string();
  EXPECT_EQ(f.danfe.ArquivoPDF(), cancelamento + "\r\n" + cce);
  EXPECT_NE(SaidaDoComando("pdftotext " + Aspas(cce) + " -").find(fixtures::kProtocoloEvento), std::string::npos);

  std::string buffer = "lixo";
  f.danfe.ImprimirEVENTOPDF(buffer, nullptr);
  ASSERT_EQ(buffer.rfind("%PDF", 0), 0u);
  EXPECT_EQ(buffer.find("%PDF", 1), std::string::npos);

  TinutNFe& inut = f.componente.InutNFe();
  inut.RetInutNFe = fixtures::InutilizacaoImpressa();
  inut.ID = "ID35241234567800019565001000000010000000015";
  f.danfe.ImprimirINUTILIZACAOPDF(nullptr);
  const std::string arquivo = (f.pasta / (SomenteNumeros(inut.ID) + "-procInutNFe.pdf")).string();
  EXPECT_EQ(f.danfe.ArquivoPDF(), arquivo);
  EXPECT_NE(SaidaDoComando("pdftotext " + Aspas(arquivo) + " -").find(fixtures::kProtocoloInutilizacao),
            std::string::npos);
}

// The inutilização names whose numbers were voided: the issuer's CNPJ, and its name from a
// document of that issuer, the one given or one of the list; another issuer's document lends
// no name.
TEST(TZeltNFeDANFeRL, InutilizacaoDizDeQuemSaoOsNumeros) {
  const TNFe nfe = fixtures::NFeAutorizada();
  TNFe outro = nfe;
  outro.Emit.CNPJCPF = "12345678000195";
  outro.Emit.xNome = "OUTRA EMPRESA LTDA";
  struct Caso {
    const char* nome;
    const TNFe* dado;
    const TNFe* daLista;
    const char* esperado;
  };
  const Caso casos[] = {{"dado", &nfe, nullptr, "FIXAFORTE INDUSTRIA DE FIXADORES E TINTAS LTDA"},
                        {"da lista", nullptr, &nfe, "FIXAFORTE INDUSTRIA DE FIXADORES E TINTAS LTDA"},
                        {"de outro emitente", &outro, nullptr, ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Danfe f;
    if (c.daLista != nullptr) f.componente.NotasFiscais().Add().NFe() = *c.daLista;
    TinutNFe& inut = f.componente.InutNFe();
    inut.RetInutNFe = fixtures::InutilizacaoImpressa();
    inut.RetInutNFe.CNPJ = nfe.Emit.CNPJCPF;
    f.danfe.ImprimirINUTILIZACAO(c.dado);
    const TRelPagina& p = f.saida.Pagina();
    EXPECT_EQ(OpsDe(p, "rllEmitCNPJ").at(0)->Texto, "34.567.890/0001-30");
    const auto nome = OpsDe(p, "rllEmitNome");
    EXPECT_EQ(nome.empty() ? std::string() : nome[0]->Texto, c.esperado);
  }
}

}  // namespace
}  // namespace zelt
