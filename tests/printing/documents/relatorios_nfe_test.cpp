// tests/printing/documents/relatorios_nfe_test.cpp
// The event and inutilização reports: one table over the event kinds (title, which bands
// print, the kind's texts; each PDF read back by pdftotext), the key cut into its parts and
// its Code 128 barcode read back by zbarimg, a short key, the PDF's information with and
// without the document, fonts, footer, preview and the PDF file's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/documentos_impressao.hpp"
#include "fixtures/eventos_impressao.hpp"
#include "platform/report/apoio_pdf.hpp"
#include "printing/documents/apoio_relatorios.hpp"
#include "printing/documents/evento_relatorio.hpp"
#include "printing/documents/inutilizacao_relatorio.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

using T = TpcnTpEvento;

// Overrides NomeClasse and nothing else, so the settings the tests change (Sistema, Usuario,
// FormatarNumeroDocumento, preview) are the base class's own.
class TDANFeNFe final : public TZeltNFeDANFEClass {
 public:
  std::string NomeClasse() const override { return "TDANFeNFe"; }
};

// The bench each test builds for itself, so a setting changed in one test cannot reach another.
// Printed reports land in saida as recorded operations; PDFs go through the scratch folder to the
// command-line tools. The constructor body runs after every member is built, which is why it may
// hand out the addresses of saida and relogio though they are declared after recursos.
struct BancadaRelatorios {
  BancadaRelatorios() {
    danfe.SetMostraPreview(false);
    // From here on Imprimir leaves its pages in saida, where the tests look up bands, texts and
    // fonts by control name.
    recursos.SetSaida(&saida);
    d.Relogio = &relogio;
  }
  TDANFeNFe danfe;
  TRecursosRelatorio recursos;
  teste::TSaidaGravada saida;
  // A fixed time keeps the footer predictable: it must print as 08/05/2024 09:00:00.
  TRelogioFixo relogio{TDateTime::EncodeDateTime(2024, 5, 8, 9, 0, 0)};
  // Must stay below danfe and recursos: members are built in declaration order, and this one takes
  // both. Tests change danfe after this point and expect the next report to follow, so d has to
  // work on that same object, not on a copy.
  TDANFeRelatorioNFe d{danfe, recursos};
  teste::PastaDescartavel pasta{"zelt_relatorios_nfe"};

  // The PDF into a file of the scratch folder; its path.
  std::filesystem::path PDF(const std::string& pdf, const std::string& nome = "r.pdf") {
    // Calls that leave the name at its default write to the same r.pdf, so a test that wants
    // several PDFs side by side passes a name for each.
    const std::filesystem::path arquivo = pasta / nome;
    teste::GravarArquivo(arquivo, pdf);
    return arquivo;
  }
  // The -layout option keeps the columns of the page side by side, and the final "-" sends the
  // text to standard output instead of a file.
  std::string Texto(const std::filesystem::path& pdf) {
    return teste::SaidaDoComando("pdftotext -layout " + teste::Aspas(pdf) + " -");
  }
};

// ---------------------------------------------------------------------------------------
// Event report: one row per kind
// ---------------------------------------------------------------------------------------

struct CasoTipo {
  T tipo;
  const char* titulo;
  // In the order of the checks: rlbJustificativa, rlbCondUso, rlbCorrecao. The correction letter's
  // false, true, true means no justification band, but conditions and correction.
  bool justificativa, condicoes, correcao;  // bands that print
  std::vector<std::string> textos;          // printed texts (whole lines of the page)
};

// A kind with an empty text list is still checked for its title and its three bands. The last row
// is the unmapped kind: it takes the event's own name as title and prints all three bands.
const CasoTipo kTipos[] = {
    {T::teCCe, "CARTA DE CORREÇÃO ELETRÔNICA", false, true, true,
     {"CONDIÇÕES DE USO", "CORREÇÃO", "Endereco do destinatario: Rua das Flores, 100", "Bairro: Centro"}},
    {T::teCancelamento, "CANCELAMENTO DE NF-E", true, false, false,
     {"JUSTIFICATIVA", "Erro na digitacao dos dados da venda"}},
    {T::teManifDestConfirmacao, "CONFIRMAÇÃO DA OPERAÇÃO", true, false, false, {}},
    {T::teManifDestCiencia, "CIÊNCIA DA EMISSÃO/OPERAÇÃO", true, false, false, {}},
    {T::teManifDestDesconhecimento, "DESCONHECIMENTO DA OPERAÇÃO", true, false, false, {}},
    {T::teManifDestOperNaoRealizada, "OPERAÇÃO NÃO REALIZADA", true, false, false,
     {"Erro na digitacao dos dados da venda"}},
    {T::teEPECNFe, "EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC", false, true, false,
     {"DESCRIÇÃO", "Destinatário    : 98765432000198", "Valor da Nota   : 1.234.567,89",
      "Valor do ICMS   : 222,22", "Valor do ICMS ST: 0,00"}},
    {T::tePedProrrog1, "EVENTO DE PEDIDO DE PRORROGAÇÃO", true, true, true, {"CONDIÇÕES DE USO"}},
    {T::tePedProrrog2, "EVENTO DE PEDIDO DE PRORROGAÇÃO", true, true, true, {}},
    {T::teCanPedProrrog1, "EVENTO DE CANCELAMENTO DO PEDIDO DE PRORROGAÇÃO", true, true, true,
     {"Identificação do Pedido Cancelado", "ID1119613524051122233300018155001000000456123456781701"}},
    {T::teCanPedProrrog2, "EVENTO DE CANCELAMENTO DO PEDIDO DE PRORROGAÇÃO", true, true, true, {}},
    {T::teCancSubst, "CANCELAMENTO DE NF-E POR SUBSTITUIÇÃO", true, true, true,
     {"Substituida por outra nota", "35240511222333000181550010000004571234567812"}},
    {T::teComprEntregaNFe, "EVENTO DE COMPROVANTE DE ENTREGA", true, true, true,
     {"Destinatário: JOSE RECEBEDOR", "Data/Hora   : 2024-05-07T09:05:03", "Num. Doc.   : 123456789"}},
    {T::teCancComprEntregaNFe, "EVENTO DE CANCELAMENTO DO COMPROVANTE DE ENTREGA", true, true, true, {}},
    {T::teAtorInteressadoNFe, "EVENTO DE ATOR INTERESSADO", true, true, true,
     {"ATOR", "CNPJ/CPF: 12345678000195", "CNPJ/CPF: 12345678909"}},
    {T::teInsucessoEntregaNFe, "INSUCESSO DE ENTREGA DE NFE", true, false, false,
     {"Destinatario ausente em tres tentativas"}},
    {T::teCancInsucessoEntregaNFe, "CANCELAMENTO DE INSUCESSO DE ENTREGA DE NFE", true, false, false,
     {"Destinatario ausente em tres tentativas"}},
    {T::teConcFinanceira, "ECONF", true, false, false, {}},
    {T::teCancConcFinanceira, "CANCELAMENTO DE ECONF", true, false, false, {}},
    {T::teNaoMapeado, "NOME DO EVENTO", true, true, true, {}},
};

// Takes each kind through both outputs. The recorded page shows which bands printed, which a PDF
// cannot tell; the PDF then shows that the title and the notice survive as readable text.
TEST(TfrlDANFeEventoRL, TabelaPorTipoDeEvento) {
  BancadaRelatorios b;
  const TNFe nfe = fixtures::NFCeBasica();
  for (const CasoTipo& c : kTipos) {
    SCOPED_TRACE(c.titulo);
    const TInfEventoCollectionItem evento = fixtures::EventoImpresso(c.tipo);
    TfrlDANFeEventoRLRetrato::Imprimir(b.d, evento, &nfe);
    // An ASSERT leaves the whole test, so a wrong page count also skips the kinds after it; the
    // EXPECTs below let the loop go on.
    ASSERT_EQ(b.saida.Impressoes.back().Paginas.size(), 1u);
    const TRelPagina& p = b.saida.Pagina();
    EXPECT_GE(teste::OpsComTexto(p, c.titulo).size(), 2u);  // header and the event's section
    // Compared for equality, so a band that prints where the row says false fails just like one
    // that is missing.
    EXPECT_EQ(teste::TemBanda(p, "rlbJustificativa"), c.justificativa);
    EXPECT_EQ(teste::TemBanda(p, "rlbCondUso"), c.condicoes);
    EXPECT_EQ(teste::TemBanda(p, "rlbCorrecao"), c.correcao);
    // Prints for every kind because a document is passed; with nullptr the band goes away, as
    // ComESemDocumento checks.
    EXPECT_TRUE(teste::TemBanda(p, "rlbEmitente"));
    for (const std::string& t : c.textos) EXPECT_TRUE(teste::TemTexto(p, t)) << t;

    std::string pdf;
    // Given a named string, SalvarPDF fills it with the PDF's bytes, and b.PDF writes them to disk
    // for pdftotext. ArquivoPDFEMarcaDagua passes a temporary string instead, which is taken as
    // the path to save to.
    TfrlDANFeEventoRLRetrato::SalvarPDF(b.d, evento, pdf, &nfe);
    const std::string texto = b.Texto(b.PDF(pdf));
    EXPECT_NE(texto.find(c.titulo), std::string::npos) << texto;
    EXPECT_NE(texto.find("Não possui valor fiscal. Simples representação do evento indicado abaixo."),
              std::string::npos);
  }
}

// The letter's boxes hold their captions apart, and its conditions of use print as large as its
// correction is meant to be read: measured by pdftotext on the PDF (word boxes in points).
TEST(TfrlDANFeEventoRL, CaixasEFonteDaCartaDeCorrecao) {
  BancadaRelatorios b;
  std::string pdf;
  TfrlDANFeEventoRLRetrato::SalvarPDF(b.d, fixtures::EventoImpresso(T::teCCe), pdf, nullptr);
  const std::vector<teste::TPalavra> todas = teste::PalavrasDoPdf(b.PDF(pdf));
  // Collects every box whose text equals the word exactly. A word may occur several times on the
  // page, so the callers narrow the result by position or by count.
  const auto palavras = [&](const std::string& palavra) {
    std::vector<teste::TPalavra> r;
    for (const teste::TPalavra& p : todas)
      if (p.texto == palavra) r.push_back(p);
    return r;
  };
  // "VERSÃO DO EVENTO" ends before "STATUS" begins, on the same row.
  const std::vector<teste::TPalavra> evento = palavras("EVENTO"), status = palavras("STATUS");
  // Guards the status[0] reads below, which would be undefined on an empty vector.
  ASSERT_FALSE(status.empty());
  for (const teste::TPalavra& e : evento) {
    // EVENTO also stands in titles, so only the boxes whose top is within a point of STATUS's top
    // count as the same row.
    if (std::abs(e.y0 - status[0].y0) < 1) {
      // Asks for more than 2 points of air: if EVENTO ends at x = 200, STATUS must start beyond
      // 202.
      EXPECT_LT(e.x1 + 2, status[0].x0);
    }
  }
  // The conditions' words are as tall as 8-point text (the captions are 6).
  const std::vector<teste::TPalavra> disciplinada = palavras("disciplinada");
  ASSERT_EQ(disciplinada.size(), 1u);
  EXPECT_GT(disciplinada[0].y1 - disciplinada[0].y0, 8.0);
}

// The conditions of use start the item after ": I" on a line of its own.
TEST(TfrlDANFeEventoRL, CondicoesDeUsoDaCartaDeCorrecao) {
  BancadaRelatorios b;
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, fixtures::EventoImpresso(T::teCCe), nullptr);
  int itens = 0;
  for (const std::string& t : teste::Textos(b.saida.Pagina())) {
    // A line holding ": I" would mean the first item still runs on after the colon instead of
    // starting a line.
    EXPECT_EQ(t.find(": I"), std::string::npos) << t;
    if (t.rfind("I - ", 0) == 0) ++itens;
  }
  EXPECT_EQ(itens, 1);
}

// The correction and the conditions keep clear of their frame lines on every side.
TEST(TfrlDANFeEventoRL, TextosDaCartaDeCorrecaoAfastadosDaMoldura) {
  BancadaRelatorios b;
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, fixtures::EventoImpresso(T::teCCe), nullptr);
  const TRelPagina& p = b.saida.Pagina();
  // Each control is measured against its own frame, so the limits and the text list start afresh
  // on every pass.
  for (const char* nome : {"rllMsgCondUso", "rllMsgCorrecao"}) {
    SCOPED_TRACE(nome);
    // Starting values beyond any page, so the first line found replaces them. The frame is then
    // the box around all the lines the control drew, in whatever order they were recorded.
    double esquerda = 1e9, direita = -1e9, topo = 1e9, base = -1e9;
    std::vector<TRelRetangulo> textos;
    for (const TRelOperacao* op : teste::OpsDe(p, nome)) {
      if (op->Tipo == TRelTipoOperacao::Linha) {
        esquerda = std::min(esquerda, op->Ret.X);
        direita = std::max(direita, op->Ret.Direita());
        topo = std::min(topo, op->Ret.Y);
        base = std::max(base, op->Ret.Base());
      } else if (op->Tipo == TRelTipoOperacao::Texto) {
        textos.push_back(op->Ret);
      }
    }
    ASSERT_FALSE(textos.empty());
    // Also proves that a frame line was found: with none, the left limit stays at 1e9 and the
    // right at -1e9, and the comparison fails.
    ASSERT_LT(esquerda, direita);
    for (const TRelRetangulo& t : textos) {
      // The four margins are taken per piece of text, so a single line too close to the frame is
      // enough to fail. With the frame's left at 10, text may start at 13 but not at 12.9.
      EXPECT_GE(t.X - esquerda, 3.0);
      EXPECT_GE(direita - t.Direita(), 3.0);
      EXPECT_GE(t.Y - topo, 3.0);
      EXPECT_GE(base - t.Base(), 3.0);
    }
  }
}

// ---------------------------------------------------------------------------------------
// The key
// ---------------------------------------------------------------------------------------

TEST(TfrlDANFeEventoRL, ChaveEmPecasECodigoDeBarrasLido) {
  BancadaRelatorios b;
  std::string pdf;
  TfrlDANFeEventoRLRetrato::SalvarPDF(b.d, fixtures::EventoImpresso(T::teCancelamento), pdf, nullptr);
  const std::filesystem::path arquivo = b.PDF(pdf);
  const std::string texto = b.Texto(arquivo);
  // How the 44 digits split: 35 state, 2405 year and month (printed as 05/24), 11222333000181
  // CNPJ, 55 model, 001 series, 000000456 number (printed with dots), then 1, 23456781 and the
  // check digit 7. The last entry is the whole key in groups of four.
  for (const char* parte : {"MODELO", "55", "SÉRIE", "001", "NÚMERO", "000.000.456", "MÊS / ANO DA EMISSÃO",
                            "05/24", "CHAVE DE ACESSO", "3524 0511 2223 3300 0181 5500 1000 0004 5612 3456 7817"})
    EXPECT_NE(texto.find(parte), std::string::npos) << parte;
  // pdftoppm adds .png to the name it is given, so "pagina" here becomes the pagina.png that
  // zbarimg reads.
  teste::SaidaDoComando("pdftoppm -r 300 -png -singlefile " + teste::Aspas(arquivo) + " " +
                        teste::Aspas(b.pasta / "pagina"));
  // The --raw option leaves out the symbology prefix, so the output can be compared with the key
  // itself.
  EXPECT_EQ(teste::SaidaDoComando("zbarimg --raw -q -Scode128.enable " + teste::Aspas(b.pasta / "pagina.png") +
                                  " 2>/dev/null"),
            fixtures::kChaveEventoNFe);

  // A short key prints the parts it has.
  for (const char* curta : {"3524051122", "352", ""}) {
    SCOPED_TRACE(curta);
    // The three cuts fall in different places: "3524051122" stops inside the CNPJ, "352" inside
    // the year and month, and the last has no digits at all. Each must still give one page.
    TInfEventoCollectionItem e = fixtures::EventoImpresso(T::teCancelamento);
    e.InfEvento.chNFe = curta;
    TfrlDANFeEventoRLRetrato::Imprimir(b.d, e, nullptr);
    EXPECT_EQ(b.saida.Impressoes.back().Paginas.size(), 1u);
  }
}

// ---------------------------------------------------------------------------------------
// Document, answer, fonts, footer, outputs
// ---------------------------------------------------------------------------------------

TEST(TfrlDANFeEventoRL, ComESemDocumento) {
  BancadaRelatorios b;
  const TInfEventoCollectionItem e = fixtures::EventoImpresso(T::teCancelamento);
  TNFe nfe = fixtures::NFCeBasica();
  // Replaces the sample's own number, 123, so that the 456 in the title can only come from this
  // field.
  nfe.Ide.nNF = 456;
  nfe.Dest.xNome = "MARIA";
  nfe.Dest.CNPJCPF = "12345678909";
  std::string pdf;
  TfrlDANFeEventoRLRetrato::SalvarPDF(b.d, e, pdf, &nfe);
  std::string info = teste::SaidaDoComando("pdfinfo " + teste::Aspas(b.PDF(pdf, "com.pdf")));
  EXPECT_EQ(teste::CampoPdfinfo(info, "Title"), "Evento - Nota fiscal nº 000.000.456");
  EXPECT_EQ(teste::CampoPdfinfo(info, "Creator"), "Projeto Zelt (Componente NF-e)");
  // All of this comes from the document passed in, the total included; the event supplies none of
  // it.
  EXPECT_EQ(teste::CampoPdfinfo(info, "Keywords"),
            "Número:000.000.456; Data de emissão: 06/05/2024; Destinatário: MARIA; CNPJ: 12345678909; "
            "Valor total: 72,03");

  // Switches the title from the padded, dotted 000.000.456 to the plain 456. The setting stays off
  // for the rest of the test.
  b.danfe.FormatarNumeroDocumento = false;
  TfrlDANFeEventoRLRetrato::SalvarPDF(b.d, e, pdf, &nfe);
  info = teste::SaidaDoComando("pdfinfo " + teste::Aspas(b.PDF(pdf, "simples.pdf")));
  EXPECT_EQ(teste::CampoPdfinfo(info, "Title"), "Evento - Nota fiscal nº 456");

  TfrlDANFeEventoRLRetrato::SalvarPDF(b.d, e, pdf, nullptr);
  info = teste::SaidaDoComando("pdfinfo " + teste::Aspas(b.PDF(pdf, "sem.pdf")));
  // Without a document there is no number to show, so the words must be absent from every field of
  // the PDF's information, not just from the title.
  EXPECT_EQ(info.find("Nota fiscal"), std::string::npos) << info;
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, e, nullptr);
  EXPECT_FALSE(teste::TemBanda(b.saida.Pagina(), "rlbEmitente"));
  EXPECT_FALSE(teste::TemBanda(b.saida.Pagina(), "rlbDestinatario"));
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, e, &nfe);
  EXPECT_TRUE(teste::TemTexto(b.saida.Pagina(), "MERCADINHO BOA VISTA LTDA"));
  EXPECT_TRUE(teste::TemTexto(b.saida.Pagina(), "MARIA"));

  // The preview is titled with the document's key.
  b.danfe.SetMostraPreview(true);
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, e, &nfe);
  EXPECT_TRUE(b.saida.Impressoes.back().Preview);
  // This is the document's stored key, not the event's, which has another CNPJ and model. It still
  // carries number 000000123 although nNF was set to 456, so the key is not rebuilt from the
  // fields.
  EXPECT_EQ(b.saida.Impressoes.back().Titulo, "35240512345678000195650010000001231482135794");
}

TEST(TfrlDANFeEventoRL, StatusRegistroFontesERodape) {
  BancadaRelatorios b;
  b.danfe.Sistema.clear();
  TInfEventoCollectionItem e = fixtures::EventoImpresso(T::teCancelamento);
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, e, nullptr);
  EXPECT_TRUE(teste::TemTexto(b.saida.Pagina(), "135 - Evento registrado e vinculado a NF-e"));
  EXPECT_TRUE(teste::TemTexto(b.saida.Pagina(), "06/05/2024 10:00:05"));
  EXPECT_FALSE(teste::TemBanda(b.saida.Pagina(), "rlbUsuario"));  // neither system nor user

  // A zero status and an empty date mean no answer to show: both controls must print nothing at
  // all, rather than a "0" or a blank date.
  e.RetInfEvento.cStat = 0;
  e.RetInfEvento.dhRegEvento = TDateTime();
  b.danfe.Sistema = "Sistema XYZ";
  b.danfe.Usuario = "caixa1";
  // The second value is the bold switch for the value fields: false here takes their bold away,
  // and the Arial case below turns it on again.
  b.d.Fonte = {TNomeFonte::nfCourierNew, false};
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, e, nullptr);
  const TRelPagina& p = b.saida.Pagina();
  EXPECT_TRUE(teste::OpsDe(p, "rllStatus").empty());
  EXPECT_TRUE(teste::OpsDe(p, "rllDataHoraRegistro").empty());
  EXPECT_TRUE(teste::TemTexto(p, "Sistema XYZ"));
  EXPECT_TRUE(teste::TemTexto(p, "DATA / HORA DA IMPRESSÃO: 08/05/2024 09:00:00 - caixa1"));
  // Every band text in Courier New one point smaller; the value fields lose their bold.
  const auto fonte = [&](const char* controle) { return teste::OpsDe(p, controle).at(0)->Fonte; };
  EXPECT_EQ(fonte("rllProtocolo").Nome, "Courier New");
  EXPECT_EQ(fonte("rllProtocolo").Tamanho, 8);
  EXPECT_FALSE(fonte("rllProtocolo").Negrito);
  EXPECT_EQ(fonte("rlProtocolo").Tamanho, 5);

  b.d.Fonte = {TNomeFonte::nfArial, true};
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, e, nullptr);
  EXPECT_TRUE(teste::OpsDe(b.saida.Pagina(), "rllProtocolo").at(0)->Fonte.Negrito);
}

TEST(TfrlDANFeEventoRL, ArquivoPDFEMarcaDagua) {
  BancadaRelatorios b;
  const TInfEventoCollectionItem e = fixtures::EventoImpresso(T::teCCe);
  // A path of blanks counts as no path: the call must stop with this message before any file is
  // written.
  EXPECT_EQ(teste::Mensagem([&] { TfrlDANFeEventoRLRetrato::SalvarPDF(b.d, e, std::string(" "), nullptr); }),
            "Erro ao gerar PDF. Arquivo não informado");
  // Nothing in the test creates "sub", so saving has to make the folder itself for pdfinfo to find
  // the file.
  const std::filesystem::path arquivo = b.pasta / "sub" / "evento.pdf";
  TfrlDANFeEventoRLRetrato::SalvarPDF(b.d, e, arquivo.string(), nullptr);
  EXPECT_EQ(teste::CampoPdfinfo(teste::SaidaDoComando("pdfinfo " + teste::Aspas(arquivo)), "Pages"), "1");

  // A missing watermark file is ignored; a picture is drawn behind the bands.
  b.d.MarcadAgua = (b.pasta / "nao_existe.png").string();
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, e, nullptr);
  // Reads the recorded page at each call, so the same lambda serves after every print. The
  // comparison adds 1 for each image operation.
  const auto imagens = [&] {
    int n = 0;
    for (const TRelOperacao& op : b.saida.Pagina().Operacoes) n += op.Tipo == TRelTipoOperacao::Imagem;
    return n;
  };
  EXPECT_EQ(imagens(), 0);
  const std::filesystem::path png = b.pasta / "marca.png";
  // The report just saved, rendered small at 20 dpi, serves as the watermark picture, so the test
  // needs no image file of its own.
  teste::SaidaDoComando("pdftoppm -r 20 -png -singlefile " + teste::Aspas(arquivo) + " " +
                        teste::Aspas(b.pasta / "marca"));
  // Needed because a missing picture is silently ignored: without this check, a failed render
  // would look like a watermark that was not drawn.
  ASSERT_TRUE(std::filesystem::exists(png));
  b.d.MarcadAgua = png.string();
  TfrlDANFeEventoRLRetrato::Imprimir(b.d, e, nullptr);
  // Exactly one: the print before gave zero images, so nothing else in this report counts as a
  // picture and the one found is the watermark.
  EXPECT_EQ(imagens(), 1);
}

// ---------------------------------------------------------------------------------------
// Inutilização report
// ---------------------------------------------------------------------------------------

TEST(TfrmNFeDAInutRL, TextosRodapeEPDF) {
  BancadaRelatorios b;
  b.danfe.Sistema.clear();
  TinutNFe inut;
  inut.RetInutNFe = fixtures::InutilizacaoImpressa();
  // The bar is a line break in the justification: the two halves are expected below as separate
  // texts, without it.
  inut.RetInutNFe.xJust = "Linha um|Linha dois";
  std::string pdf;
  // Whose numbers: the issuer's CNPJ, and its name when the caller knows it.
  b.d.NomeEmitente = "MERCADINHO BOA VISTA LTDA";
  TfrmNFeDAInutRLRetrato::SalvarPDF(b.d, inut, pdf, nullptr);
  const std::filesystem::path arquivo = b.PDF(pdf);
  // The order follows the page row by row, captions before their values: "SÉRIE" and "NUMERAÇÃO
  // INUTILIZADA" come first, then "1" and "10 a 15".
  teste::EsperarEmOrdem(b.Texto(arquivo),
                        {"INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", "INUTILIZAÇÃO DE NUMERAÇÃO", "CNPJ / CPF DO EMITENTE",
                         "NOME / RAZÃO SOCIAL", "12.345.678/0001-95", "MERCADINHO BOA VISTA LTDA", "ÓRGÃO", "35",
                         "HOMOLOGAÇÃO - SEM VALOR FISCAL", "24", "65", "SÉRIE", "NUMERAÇÃO INUTILIZADA", "1", "10 a 15",
                         "135240000000888 06/05/2024 11:30:00", "102 - Inutilizacao de numero homologado",
                         "JUSTIFICATIVA", "Linha um", "Linha dois", "DATA / HORA DA IMPRESSÃO: 08/05/2024 09:00:00",
                         TfrmNFeDAInutRLRetrato::kLinhaCredito});
  EXPECT_EQ(teste::SaidaDoComando("pdfinfo " + teste::Aspas(arquivo)).find("Nota fiscal"), std::string::npos);
  EXPECT_EQ(b.Texto(arquivo).find("NÚMERAÇÃO"), std::string::npos);

  // One number, production, and the footer's line by what is set.
  inut.RetInutNFe.nNFFin = 10;
  inut.RetInutNFe.tpAmb = TpcnTipoAmbiente::taProducao;
  // The separator belongs only between two names: with the system or the user alone, the line is
  // that name and nothing more.
  const struct {
    const char* sistema;
    const char* usuario;
    const char* linha;
  } rodapes[] = {{"", "caixa1", "caixa1"}, {"Sistema XYZ", "", "Sistema XYZ"},
                 {"Sistema XYZ", "caixa1", "Sistema XYZ - caixa1"}};
  for (const auto& r : rodapes) {
    SCOPED_TRACE(r.linha);
    b.danfe.Sistema = r.sistema;
    b.danfe.Usuario = r.usuario;
    TfrmNFeDAInutRLRetrato::Imprimir(b.d, inut, nullptr);
    const TRelPagina& p = b.saida.Pagina();
    EXPECT_TRUE(teste::TemTexto(p, r.linha));
    EXPECT_TRUE(teste::TemTexto(p, "10 a 10"));
    EXPECT_TRUE(teste::TemTexto(p, "PRODUÇÃO"));
  }

  // With the document: its number in the title and keywords; Courier one point smaller.
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Dest.xNome = "MARIA";
  b.d.Fonte = {TNomeFonte::nfCourierNew, false};
  TfrmNFeDAInutRLRetrato::SalvarPDF(b.d, inut, pdf, &nfe);
  const std::string info = teste::SaidaDoComando("pdfinfo " + teste::Aspas(b.PDF(pdf, "com.pdf")));
  // The number is the document's, 123, and not the voided range, which is 10 at both ends by now.
  EXPECT_EQ(teste::CampoPdfinfo(info, "Title"), "Inutilização - Nota fiscal nº 000.000.123");
  // The sample's recipient has no CNPJ and the test sets only the name, so the text ends right
  // after the label, trailing space included. Unlike the event report's keywords, these carry no
  // total.
  EXPECT_EQ(teste::CampoPdfinfo(info, "Keywords"),
            "Número:000.000.123; Data de emissão: 06/05/2024; Destinatário: MARIA; CNPJ: ");
  TfrmNFeDAInutRLRetrato::Imprimir(b.d, inut, &nfe);
  // The pointer leads into the recorded page, so both font checks are made before anything else is
  // printed.
  const TRelOperacao* titulo = teste::OpsComTexto(b.saida.Pagina(), "INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E").at(0);
  EXPECT_EQ(titulo->Fonte.Nome, "Courier New");
  EXPECT_EQ(titulo->Fonte.Tamanho, 11);
}

}  // namespace
}  // namespace zelt
