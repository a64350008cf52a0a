// tests/fiscal/services/danfe_report_test.cpp
// The print interface: every operation a DANFE class leaves alone refuses with its name and
// the class's (stream forms with their file forms' names); the cancelled print is on only
// while it prints; the few settings the engine touches. And the codecs of the document
// formats: a program without them refuses INI and TXT work by name.
#include "fiscal/services/danfe_report.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fiscal/security/apoio_teste.hpp"
#include "fiscal/services/nfe_formatos.hpp"
#include "fiscal/services/zelt_nfe.hpp"

namespace zelt {
namespace {

// This double overrides only the class name and ImprimirDANFE, so each other print operation runs
// the base version. It records what it saw during the print, which lets the tests look at a state
// that is gone once the call returns.
class TDANFeSoImprime : public TZeltDFeDANFeReport {
 public:
  std::string NomeClasse() const override { return "TDANFeSoImprime"; }
  void ImprimirDANFE(const TNFe* nfe) override {
    // Read before the throw below, so the flag is captured on the failing path too.
    canceladaAoImprimir = Cancelada();
    impresso = nfe;
    if (falhar) throw EZeltNFeException("impressora desligada");
  }
  bool canceladaAoImprimir = false;
  bool falhar = false;
  const TNFe* impresso = nullptr;
};

TEST(TZeltDFeDANFeReport, OperacoesNaoImplementadasRecusamComONomeDaClasse) {
  TDANFeSoImprime danfe;
  TZeltDFeDANFeReport& base = danfe;
  // The stream forms receive this string. It starts non-empty so that clearing it on a refusal
  // would show as well as writing to it.
  std::string pdf = "antes";
  struct Caso { const char* operacao; std::function<void()> chamar; };
  const Caso casos[] = {
      {"ImprimirDANFEResumido", [&] { base.ImprimirDANFEResumido(nullptr); }},
      {"ImprimirDANFEPDF", [&] { base.ImprimirDANFEPDF(nullptr); }},
      {"ImprimirDANFEPDF", [&] { base.ImprimirDANFEPDF(pdf, nullptr); }},
      {"ImprimirDANFEResumidoPDF", [&] { base.ImprimirDANFEResumidoPDF(nullptr); }},
      {"ImprimirDANFEResumidoPDF", [&] { base.ImprimirDANFEResumidoPDF(pdf, nullptr); }},
      {"ImprimirEVENTO", [&] { base.ImprimirEVENTO(nullptr); }},
      {"ImprimirEVENTOPDF", [&] { base.ImprimirEVENTOPDF(nullptr); }},
      {"ImprimirEVENTOPDF", [&] { base.ImprimirEVENTOPDF(pdf, nullptr); }},
      {"ImprimirINUTILIZACAO", [&] { base.ImprimirINUTILIZACAO(nullptr); }},
      {"ImprimirINUTILIZACAOPDF", [&] { base.ImprimirINUTILIZACAOPDF(nullptr); }},
      {"ImprimirINUTILIZACAOPDF", [&] { base.ImprimirINUTILIZACAOPDF(pdf, nullptr); }},
      {"ImprimirCupomVerde", [&] { base.ImprimirCupomVerde("qr", "msg", nullptr); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.operacao);
    try {
      c.chamar();
      // ADD_FAILURE does not throw, so a call that returns normally is recorded and the loop still
      // tries the remaining operations.
      ADD_FAILURE() << "nada recusado";
    } catch (const EZeltNFeException& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.operacao) + " não implementado em: TDANFeSoImprime");
    }
  }
  EXPECT_EQ(pdf, "antes");  // nothing written on a refusal
}

TEST(TZeltDFeDANFeReport, CanceladoLigaSoDuranteAImpressao) {
  TDANFeSoImprime danfe;
  const TNFe nfe;
  danfe.ImprimirDANFECancelado(&nfe);
  EXPECT_TRUE(danfe.canceladaAoImprimir);
  EXPECT_EQ(danfe.impresso, &nfe);
  EXPECT_FALSE(danfe.Cancelada());

  // With falhar set the exception leaves through ImprimirDANFECancelado, so the flag must be put
  // back during unwinding and not just after a normal return. The null note is harmless here
  // because the double only stores the pointer.
  danfe.falhar = true;
  EXPECT_EQ(teste::MensagemDe([&] { danfe.ImprimirDANFECancelado(nullptr); }), "impressora desligada");
  EXPECT_FALSE(danfe.Cancelada());
}

TEST(TZeltDFeDANFeReport, Configuracoes) {
  TDANFeSoImprime danfe;
  EXPECT_EQ(danfe.TipoDANFE(), TpcnTipoImpressao::tiRetrato);
  EXPECT_TRUE(danfe.MostraPreview());
  EXPECT_EQ(danfe.NumCopias(), 1);
  // A negative count is ignored and the previous value stays, while zero is accepted as a real
  // setting.
  danfe.SetNumCopias(-1);
  EXPECT_EQ(danfe.NumCopias(), 1);
  danfe.SetNumCopias(0);
  EXPECT_EQ(danfe.NumCopias(), 0);
  // The setter trims the spaces on both sides and adds the closing separator, so "  /srv/nfce/pdf
  // " is read back as "/srv/nfce/pdf/".
  danfe.SetPathPDF("  /srv/nfce/pdf ");
  EXPECT_EQ(danfe.PathPDF(), "/srv/nfce/pdf/");
  danfe.SetTipoDANFE(TpcnTipoImpressao::tiNFCe);
  EXPECT_EQ(danfe.TipoDANFE(), TpcnTipoImpressao::tiNFCe);
}

TEST(TFormatosNFe, CodecAusenteRecusaPeloNome) {
  // No codec is registered in a new object. Each Criar method then raises a text with the class
  // name instead of returning a null pointer.
  TFormatosNFe formatos;
  TNFe nfe;
  EXPECT_EQ(teste::MensagemDe([&] { formatos.CriarIniReader(nfe); }),
            "Leitor INI da NF-e (TNFeIniReader) não disponível neste programa");
  EXPECT_EQ(teste::MensagemDe([&] { formatos.CriarIniWriter(nfe); }),
            "Gerador INI da NF-e (TNFeIniWriter) não disponível neste programa");
  EXPECT_EQ(teste::MensagemDe([&] { formatos.CriarRTXT(nfe); }),
            "Leitor TXT da NF-e (TNFeRTXT) não disponível neste programa");

  struct TGravadorFixo : TNFeIniWriterClass {
    using TNFeIniWriterClass::TNFeIniWriterClass;
    std::string GravarIni() override { return "[infNFe]\nversao=4.00\n"; }
  };
  // A codec is plugged in as a callable that takes the note by reference and returns an owning
  // pointer.
  formatos.IniWriter = [](TNFe& n) { return std::make_unique<TGravadorFixo>(n); };
  const auto gravador = formatos.CriarIniWriter(nfe);
  // Comparing addresses shows that the writer works on the caller's own note and not on a copy, so
  // later changes to nfe reach it.
  EXPECT_EQ(&gravador->NFe(), &nfe);
  EXPECT_EQ(gravador->GravarIni(), "[infNFe]\nversao=4.00\n");
}

}  // namespace
}  // namespace zelt
