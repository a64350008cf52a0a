// tests/printing/documents/pdf_escritas_e_bobina_longa_test.cpp
// What the PDF writer makes of real printouts at their edges, judged by tools we did not write:
//   - item descriptions in scripts the shipped faces lack (Syriac, Thaana, the Indic blocks,
//     Khmer) on the NFC-e roll and A4 and the NF-e portrait, landscape and simplified DANFEs:
//     each PDF is made, qpdf finds it sound and pdftotext gives the descriptions back;
//   - a 990-item NFC-e roll: pages within the 14,400-unit height viewers honour, each cut
//     marked, every item there, and the QR code at the end reads back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscal/services/zelt_nfe.hpp"
#include "fixtures/documentos_impressao.hpp"
#include "fixtures/documentos_nfe_impressao.hpp"
#include "platform/core/text.hpp"
#include "platform/report/apoio_pdf.hpp"
#include "printing/documents/apoio_relatorios.hpp"
#include "printing/documents/danfce_fortes.hpp"
#include "printing/documents/danfce_fortes_a4.hpp"
#include "printing/documents/danfe_nfe_rl.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

// One sample per script; Thaana's ends in a consonant (pdftotext reads a right-to-left line's
// closing vowel sign at the line's start).
const std::vector<std::string> kDescricoesEmEscritas = {
    "ܫܠܡܐ", "ދިވެހިރާއްޖެ ރ", "नमस्ते", "বাংলা", "ਪੰਜਾਬੀ", "ગુજરાતી", "ଓଡ଼ିଆ",
    "தமிழ்", "తెలుగు", "ಕನ್ನಡ", "മലയാളം", "සිංහල", "ភាសាខ្មែរ"};

template <class TNota>
void DescricoesEmEscritas(TNota& nfe) {
  while (static_cast<std::size_t>(nfe.Det.Count()) < kDescricoesEmEscritas.size()) {
    TDetCollectionItem& det = nfe.Det.New();
    det = nfe.Det[0];
    det.Prod.nItem = nfe.Det.Count();
  }
  for (std::size_t i = 0; i < kDescricoesEmEscritas.size(); ++i)
    nfe.Det[static_cast<int>(i)].Prod.xProd = "P" + std::to_string(i) + " " + kDescricoesEmEscritas[i];
}

std::string TextoSemMarcasDeDirecao(const std::string& pdf) {
  std::string texto = teste::SaidaDoComando("pdftotext " + teste::Aspas(pdf) + " -");
  for (const char* marca : {"\u202B", "\u202C"})
    for (std::size_t p; (p = texto.find(marca)) != std::string::npos;) texto.erase(p, 3);
  return texto;
}

TEST(PdfDeQualquerEscrita, CadaLayoutComDescricoesEmEscritasSemFace) {
  teste::PastaDescartavel pasta{"zelt_pdf_escritas"};
  TNFe nfce = fixtures::NFCeBasica();
  nfce.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;  // the component's QR addresses are for homologation
  DescricoesEmEscritas(nfce);
  TNFe nfe = fixtures::NFeAutorizada();
  DescricoesEmEscritas(nfe);
  TZeltNFe componente;
  teste::ConfigurarComponenteNFCe(componente);

  auto nfeEm = [&](TpcnTipoImpressao tipo) {
    return [&, tipo] {
      TZeltNFe semConfiguracao;
      TZeltNFeDANFeRL d;
      d.SetPathPDF((*pasta).string());
      d.SetMostraPreview(false);
      d.SetZeltNFe(&semConfiguracao);
      d.SetTipoDANFE(tipo);
      d.ImprimirDANFEPDF(&nfe);
      return d.ArquivoPDF();
    };
  };
  struct Caso {
    const char* layout;
    std::function<std::string()> gerar;  // the PDF's path
  };
  const std::vector<Caso> casos = {
      {"bobina",
       [&] {
         TZeltNFeDANFCeFortes d;
         d.SetPathPDF((*pasta).string());
         d.FormularioContinuo = true;
         d.ImprimirDANFEPDF(&nfce);
         return d.ArquivoPDF();
       }},
      {"A4 NFC-e",
       [&] {
         TZeltNFeDANFCeFortesA4 d;
         d.SetPathPDF((*pasta).string());
         d.SetZeltNFe(&componente);
         d.ImprimirDANFEPDF(&nfce);
         return d.ArquivoPDF();
       }},
      {"retrato", nfeEm(TpcnTipoImpressao::tiRetrato)},
      {"paisagem", nfeEm(TpcnTipoImpressao::tiPaisagem)},
      {"simplificado", nfeEm(TpcnTipoImpressao::tiSimplificado)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.layout);
    const std::string pdf = c.gerar();
    const teste::TSaidaComando qpdf = teste::ExecutarComando("qpdf --check " + teste::Aspas(pdf) + " 2>&1");
    EXPECT_EQ(qpdf.codigo, 0) << qpdf.texto;
    const std::string texto = TextoSemMarcasDeDirecao(pdf);
    for (const std::string& d : kDescricoesEmEscritas) EXPECT_NE(texto.find(d), std::string::npos) << d << "\n" << texto;
  }
}

// 990 items (the first three of the sample, then copies named by their numbers): some 17,000
// points of roll. Each page is within the limit, every cut is marked,
// no item is lost at a cut, and the QR code on the last page is the document's.
TEST(PdfDeQualquerEscrita, BobinaDe990ItensEmPaginasDentroDoLimite) {
  teste::PastaDescartavel pasta{"zelt_pdf_bobina_longa"};
  TNFe nfce = fixtures::NFCeBasica();
  while (nfce.Det.Count() < 990) {
    TDetCollectionItem& det = nfce.Det.New();
    det = nfce.Det[0];
    det.Prod.nItem = nfce.Det.Count();
    det.Prod.xProd = "ITEM " + std::to_string(det.Prod.nItem) + " " + det.Prod.xProd;
  }
  TZeltNFeDANFCeFortes d;
  d.SetPathPDF((*pasta).string());
  d.FormularioContinuo = true;
  d.ImprimirDANFEPDF(&nfce);
  const std::string pdf = d.ArquivoPDF();

  EXPECT_EQ(teste::ExecutarComando("qpdf --check " + teste::Aspas(pdf) + " >/dev/null 2>&1").codigo, 0);
  const std::string info = teste::SaidaDoComando("pdfinfo -f 1 -l 99 " + teste::Aspas(pdf));
  const int paginas = std::stoi(teste::CampoPdfinfo(info, "Pages"));
  EXPECT_GE(paginas, 2);
  double total = 0;
  for (int n = 1; n <= paginas; ++n) {
    const auto [largura, altura] = teste::TamanhoEmPontos(info, n);
    EXPECT_NEAR(largura, 80 / 25.4 * 72, 0.6) << n;
    EXPECT_GT(altura, 0) << n;
    EXPECT_LE(altura, 14400) << n;
    total += altura;
  }
  EXPECT_GT(total, 14400);

  const std::string texto = teste::SaidaDoComando("pdftotext -layout " + teste::Aspas(pdf) + " -");
  std::size_t marcas = 0;
  for (std::size_t p = 0; (p = texto.find("continua", p)) != std::string::npos; ++p) ++marcas;
  EXPECT_EQ(marcas, static_cast<std::size_t>(paginas - 1));
  for (int i = 4; i <= 990; ++i) {
    const std::string item = "ITEM " + std::to_string(i) + " ";
    const std::size_t p = texto.find(item);
    ASSERT_NE(p, std::string::npos) << item;
    EXPECT_EQ(texto.find(item, p + 1), std::string::npos) << item << " twice";
  }

  const std::string imagem = (*pasta / "ultima").string();
  ASSERT_EQ(teste::ExecutarComando("pdftoppm -r 300 -png -singlefile -f " + std::to_string(paginas) + " -l " +
                                   std::to_string(paginas) + " " + teste::Aspas(pdf) + " " + teste::Aspas(imagem))
                .codigo,
            0);
  EXPECT_EQ(TrimDireita(teste::SaidaDoComando("zbarimg --quiet --raw " + teste::Aspas(imagem + ".png") + " 2>/dev/null")),
            fixtures::kQRCodeBasica);
}

}  // namespace
}  // namespace zelt
