// tests/fiscal/services/notas_fiscais_test.cpp
// The document list on the shop's sample NFC-e and NF-e, with the test PKI's A1 certificate,
// the official schema packages and a scratch folder:
//   - signing: the CNPJ check first, the QR code and consultation address of an NFC-e, and a
//     signature that xmlsec1 still verifies after the document was generated again with them;
//     the schema validation (ours and xmllint's) of what was signed; the saving rules;
//   - the schema and signature checks with their messages; the business rules;
//   - generation with the component's writer settings, zone and CSRT;
//   - file names and folders, owner-only files, the list's save stopping at the first failure;
//   - loading one NFe, an nfeProc, several documents, a byte-order mark, from text, file and
//     stream;
//   - the hand-off to the DANFE and to the mail component (fakes), and the DANFE link.
#include "fiscal/services/notas_fiscais.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/model/dfe_util.hpp"
#include "fiscal/security/apoio_teste.hpp"
#include "fiscal/security/confianca_icp_brasil.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/services/apoio_documentos.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/zelt_mail.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/repositorio_aia.hpp"
#include "support/trechos.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNsNotas = "http://www.portalfiscal.inf.br/nfe";

// ---- fakes of the two components the list hands work to -----------------------------------

class TDANFeDeTeste : public TZeltDFeDANFeReport {
 public:
  using TZeltDFeDANFeReport::ImprimirDANFEPDF;
  using TZeltDFeDANFeReport::ImprimirDANFEResumidoPDF;
  explicit TDANFeDeTeste(fs::path pastaPDF = {}) : FPastaPDF(std::move(pastaPDF)) {}
  std::string NomeClasse() const override { return "TDANFeDeTeste"; }

  void ImprimirDANFE(const TNFe* nfe) override { Registrar("DANFE", nfe); }
  void ImprimirDANFEResumido(const TNFe* nfe) override { Registrar("Resumido", nfe); }
  void ImprimirDANFEPDF(const TNFe* nfe) override {
    Registrar("PDF", nfe);
    const fs::path arquivo = FPastaPDF / ("danfe-" + std::to_string(FIndexImpressaoIndividual) + ".pdf");
    teste::GravarArquivo(arquivo, "%PDF-1.4");
    SetArquivoPDF(arquivo.string());
  }
  void ImprimirDANFEPDF(std::string& pdf, const TNFe* nfe) override {
    Registrar("PDF em memória", nfe);
    pdf += "%PDF-1.4";
  }

  // "<operation> <nNF or todas> [index]" per call.
  std::vector<std::string> Chamadas;

 private:
  void Registrar(const std::string& operacao, const TNFe* nfe) {
    Chamadas.push_back(operacao + " " + (nfe ? std::to_string(nfe->Ide.nNF) : std::string("todas")) +
                       " [" + std::to_string(FIndexImpressaoIndividual) + "]" + (Cancelada() ? " cancelada" : ""));
  }
  fs::path FPastaPDF;
};

class TCorreioDeTeste : public TZeltMail {
 public:
  void Enviar(const TMensagemMail& email) override {
    Enviados.push_back(email);
    // What the attachments held at the moment of sending.
    for (const TAnexoMail& a : email.Anexos)
      if (!a.Caminho.empty()) ExistiamAoEnviar.push_back(fs::exists(a.Caminho));
    if (Falhar) throw EZeltException("SMTP recusou");
  }
  std::vector<TMensagemMail> Enviados;
  std::vector<bool> ExistiamAoEnviar;
  bool Falhar = false;
};

// ---- the fixture -------------------------------------------------------------------------

class NotasFiscais : public ::testing::Test {
 protected:
  NotasFiscais() { Configurar(FNFe); }

  void Configurar(TZeltNFe& nfe) {
    TConfiguracoesNFe& c = nfe.Configuracoes();
    teste::ConfigurarParaTeste(c);
    c.Arquivos().SetPathSchemas((teste::PastaDosSchemas() / "PL_009_V4").string());
    c.Arquivos().SetPathSalvar((FRaiz / "salvar").string());
    c.Arquivos().SetPathNFe((FRaiz / "nfe").string());
    c.Arquivos().SetSalvar(false);
    nfe.SetRelogio(FRelogio);
  }

  TConfiguracoesNFe& Conf() { return FNFe.Configuracoes(); }
  TNotasFiscais& Lista() { return FNFe.NotasFiscais(); }
  NotaFiscal& Nova(TNFe documento = fixtures::NFCeExemplo()) {
    NotaFiscal& n = Lista().Add();
    n.NFe() = std::move(documento);
    return n;
  }
  std::string ChaveDe(const TNFe& nfe) { return teste::ChaveDoDocumento(nfe, 1); }

  teste::PastaTemporaria FPasta;
  const fs::path FRaiz = FPasta.Caminho();
  // One minute after the samples were issued, shop time (outlives the component).
  TRelogioFixo FRelogio{TDateTime::EncodeDateTime(2024, 5, 6, 10, 21, 0), -180};
  TZeltNFe FNFe;
};

using teste::ErrosDoXmlsec1;
using teste::Ocorrencias;

unsigned Modo(const fs::path& arquivo) {
  struct stat st {};
  return ::stat(arquivo.c_str(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
}

// A sample NFC-e with an item under the tax reform (IBS/CBS immunity), for the reform package.
TNFe NFCeDaReforma() {
  TNFe nfe = fixtures::NFCeExemplo();
  TIBSCBS& g = nfe.Det[0].Imposto.IBSCBS;
  g.CST = TCSTIBSCBS::cst410;
  g.cClassTrib = "410001";
  return nfe;
}

// ---- creation ------------------------------------------------------------------------------

TEST_F(NotasFiscais, NovaNotaPresetadaPelaConfiguracao) {
  Conf().Geral().SetFormaEmissao(TpcnTipoEmissao::teOffLine);
  NotaFiscal& n = Lista().Add();
  const TNFe& nfe = n.NFe();
  EXPECT_EQ(nfe.Ide.tpNF, TpcnTipoNFe::tnSaida);
  EXPECT_EQ(nfe.Ide.indPag, TpcnIndicadorPagamento::ipVista);
  EXPECT_EQ(nfe.Ide.verProc, "ZeltNFe");
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.nro, "SEM NUMERO");
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_EQ(nfe.infNFe.Versao, 4.0);
  EXPECT_EQ(nfe.Ide.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(nfe.Ide.tpEmis, TpcnTipoEmissao::teOffLine);
  EXPECT_EQ(nfe.Ide.tpImp, TpcnTipoImpressao::tiSemGeracao);  // no DANFE linked

  TDANFeDeTeste danfe;
  danfe.SetTipoDANFE(TpcnTipoImpressao::tiNFCe);
  FNFe.SetDANFE(&danfe);
  Conf().Geral().SetModeloDF(TpcnModeloDF::moNFe);
  EXPECT_EQ(Lista().Add().NFe().Ide.tpImp, TpcnTipoImpressao::tiNFCe);
  EXPECT_EQ(Lista()[1].NFe().Ide.modelo, 55);
  EXPECT_EQ(Lista().Count(), 2);
  EXPECT_EQ(Lista()[1].Index(), 1);
}

// ---- signing -------------------------------------------------------------------------------

// Signed, given its QR code and consultation address, generated again: the signature still
// verifies (xmlsec1) and the text is valid for the official schema (ours and xmllint).
TEST_F(NotasFiscais, AssinarNFCeComQRCodeQueAindaConfere) {
  TNFe offline = fixtures::NFCeExemplo();
  offline.Ide.tpEmis = TpcnTipoEmissao::teOffLine;
  offline.Ide.dhCont = TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 0);
  offline.Ide.xJust = "SEM COMUNICACAO COM A SEFAZ";
  offline.Dest.CNPJCPF = "52998224725";
  offline.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
  struct Caso {
    const char* nome;
    TNFe documento;
    TpcnVersaoQrCode versao;
    const char* pacote;
  };
  const Caso casos[] = {{"NFC-e, QR 2", fixtures::NFCeExemplo(), TpcnVersaoQrCode::veqr200, "PL_009_V4"},
                        {"NFC-e da reforma, QR 2", NFCeDaReforma(), TpcnVersaoQrCode::veqr200, "PL_010_V1.21"},
                        {"NFC-e, QR 1", fixtures::NFCeExemplo(), TpcnVersaoQrCode::veqr100, "PL_009_V4"},
                        {"NFC-e offline, QR 2", offline, TpcnVersaoQrCode::veqr200, "PL_009_V4"},
                        {"NFC-e offline, QR 3 assinado", offline, TpcnVersaoQrCode::veqr300, "PL_009_V4"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Lista().Clear();
    Conf().Arquivos().SetPathSchemas((teste::PastaDosSchemas() / c.pacote).string());
    Conf().Geral().SetVersaoQRCode(c.versao);
    NotaFiscal& n = Nova(c.documento);
    n.Assinar();

    const TNFe& nfe = n.NFe();
    const std::string chave = teste::ChaveDoDocumento(nfe, nfe.Ide.tpEmis == TpcnTipoEmissao::teOffLine ? 9 : 1);
    EXPECT_EQ(nfe.infNFe.ID, "NFe" + chave);
    EXPECT_EQ(nfe.signature.URI, "#" + nfe.infNFe.ID);
    EXPECT_EQ(DecodificarBase64(nfe.signature.DigestValue).size(), 20u);
    EXPECT_FALSE(nfe.signature.SignatureValue.empty());
    EXPECT_FALSE(nfe.signature.X509Certificate.empty());
    // The QR text names this document's key and digest (and, in version 3, is signed).
    EXPECT_EQ(nfe.infNFeSupl.qrCode, FNFe.GetURLQRCode(nfe));
    const bool semRede = nfe.Ide.tpEmis == TpcnTipoEmissao::teOffLine;
    if (c.versao == TpcnVersaoQrCode::veqr200 && !semRede) {
      EXPECT_EQ(nfe.infNFeSupl.qrCode, std::string(teste::kBaseQRCodeSP2) + "?p=" + chave + "|2|2|1|" +
                                           ParaHex(SHA1(chave + "|2|2|1" + teste::kCSC), true));
    }
    if (c.versao == TpcnVersaoQrCode::veqr100 || (c.versao == TpcnVersaoQrCode::veqr200 && semRede)) {
      EXPECT_NE(nfe.infNFeSupl.qrCode.find(ParaHex(nfe.signature.DigestValue)), std::string::npos);
    }
    EXPECT_EQ(nfe.infNFeSupl.urlChave, c.versao == TpcnVersaoQrCode::veqr100 ? teste::kConsultaSPAntiga
                                                                             : teste::kConsultaSP);

    const std::string xml = n.XMLAssinado();
    EXPECT_EQ(xml, n.XMLOriginal());
    EXPECT_TRUE(ComecaCom(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe"));
    TNFe lido;
    TNFeXmlReader leitor(lido);
    leitor.Arquivo = xml;
    leitor.LerXml();
    EXPECT_EQ(lido.infNFeSupl, nfe.infNFeSupl);
    EXPECT_EQ(lido.signature, nfe.signature);
    EXPECT_EQ(Ocorrencias(xml, "<Signature "), 1u);
    EXPECT_EQ(ErrosDoXmlsec1(xml, "infNFe"), "");
    EXPECT_EQ(teste::ErrosDoXmllint(xml, teste::Schema(c.pacote, "nfe_v4.00.xsd")), "");
    EXPECT_NO_THROW(n.Validar());
    EXPECT_TRUE(n.VerificarAssinatura()) << n.ErroValidacao();

    // The text is the one a whole generation of the signed model gives, alerts included; a
    // second signing replaces the QR code and signature of the first.
    const std::string alertas = n.Alertas();
    n.Assinar();
    EXPECT_EQ(Ocorrencias(n.XMLAssinado(), "<Signature "), 1u);
    EXPECT_EQ(Ocorrencias(n.XMLAssinado(), "<infNFeSupl>"), 1u);
    EXPECT_EQ(ErrosDoXmlsec1(n.XMLAssinado(), "infNFe"), "");
    const std::string assinado = n.XMLAssinado();
    EXPECT_EQ(n.GerarXML(), assinado);
    EXPECT_EQ(n.Alertas(), alertas);
  }
}

// An NF-e is signed without supplement; the list signs and validates every item in order.
TEST_F(NotasFiscais, ListaAssinaEValidaNFe) {
  Conf().Geral().SetModeloDF(TpcnModeloDF::moNFe);
  TNFe primeira = fixtures::NFeExemplo();
  primeira.Emit.CNPJCPF = "12345678000195";  // the certificate's company
  Nova(primeira);
  TNFe segunda = primeira;
  segunda.Ide.nNF = 4322;
  Nova(segunda);
  Lista().Assinar();
  Lista().Validar();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Lista()[i].XMLAssinado().find("infNFeSupl"), std::string::npos);
    EXPECT_EQ(ErrosDoXmlsec1(Lista()[i].XMLAssinado(), "infNFe"), "");
  }
  std::string erros;
  EXPECT_TRUE(Lista().VerificarAssinatura(erros));
  EXPECT_EQ(erros, "");
}

TEST_F(NotasFiscais, AssinarConfereOCNPJDoCertificadoAntesDeGerar) {
  TNFe outra = fixtures::NFCeExemplo();
  outra.Emit.CNPJCPF = "11222333000181";  // not the certificate's company
  NotaFiscal& n = Nova(outra);
  EXPECT_EQ(teste::MensagemDe([&] { n.Assinar(); }),
            "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  EXPECT_EQ(n.XMLOriginal(), "");  // stopped before generating
  EXPECT_EQ(n.NFe().infNFe.ID, "");

  // A handler of its own before signing: the shop signs what it is given.
  bool chamado = false;
  FNFe.SetOnAntesDeAssinar([&](std::string&, const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&) { chamado = true; });
  n.Assinar();
  EXPECT_TRUE(chamado);
  EXPECT_EQ(ErrosDoXmlsec1(n.XMLAssinado(), "infNFe"), "");
}

// Saved at signing only with Arquivos.Salvar on and SalvarApenasNFeProcessadas off: owner
// only, under NomeArq when set, else in the NF-e folder; NomeArq is not changed by it.
TEST_F(NotasFiscais, AssinarSalvaConformeAConfiguracao) {
  struct Caso { bool salvar; bool apenasProcessadas; bool comNome; bool salvo; };
  const Caso casos[] = {{false, false, false, false},
                        {true, true, false, false},
                        {true, false, false, true},
                        {true, false, true, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(::testing::Message() << c.salvar << c.apenasProcessadas << c.comNome);
    fs::remove_all(FRaiz);
    Conf().Arquivos().SetSalvar(c.salvar);
    Conf().Arquivos().SetSalvarApenasNFeProcessadas(c.apenasProcessadas);
    Lista().Clear();
    NotaFiscal& n = Nova();
    // A name set before: the generation makes it follow the key, in its folder.
    if (c.comNome) n.SetNomeArq((FRaiz / "escolhida" / "qualquer.xml").string());
    n.Assinar();
    const std::string arquivo = ChaveDe(n.NFe()) + "-nfe.xml";
    const fs::path esperado = c.comNome ? FRaiz / "escolhida" / arquivo : FRaiz / "nfe" / arquivo;
    EXPECT_EQ(fs::exists(esperado), c.salvo);
    EXPECT_EQ(n.NomeArq(), c.comNome ? esperado.string() : std::string());
    if (c.salvo) {
      EXPECT_EQ(teste::LerArquivo(esperado), n.XMLAssinado());
      EXPECT_EQ(Modo(esperado), 0600u);
    }
  }
}

TEST_F(NotasFiscais, LerXMLAssinadoAssinaQuandoNaoHaAssinatura) {
  NotaFiscal& n = Nova();
  n.GerarXML();
  EXPECT_EQ(n.NFe().signature.DigestValue, "");
  const std::string assinado = n.XMLAssinado();
  EXPECT_NE(assinado.find("<SignatureValue>"), std::string::npos);
  EXPECT_FALSE(n.NFe().signature.DigestValue.empty());
}

// ---- checks -------------------------------------------------------------------------------

TEST_F(NotasFiscais, ValidarComAsMensagensDaNota) {
  NotaFiscal& n = Nova();
  n.NFe().Emit.xNome = "";  // mandatory: an alert, and a document the schema refuses
  n.Assinar();
  ASSERT_NE(n.Alertas(), "");
  const std::string curta = "Falha na validação dos dados da nota: 123\r\n" + n.Alertas();

  const std::string completa = teste::MensagemDe([&] { n.Validar(); });
  EXPECT_TRUE(ComecaCom(completa, curta + "\r\n")) << completa;
  EXPECT_NE(completa.find("xNome"), std::string::npos) << completa;  // the validator's own text
  EXPECT_EQ(n.ErroValidacao(), curta);
  EXPECT_EQ(n.ErroValidacaoCompleto(), completa);

  Conf().Geral().SetExibirErroSchema(false);
  EXPECT_EQ(teste::MensagemDe([&] { n.Validar(); }), curta);

  // A text without NFe element.
  Conf().Geral().SetExibirErroSchema(true);
  NotaFiscal& vazia = Nova();
  vazia.SetXMLOriginal("<outro/>");
  EXPECT_EQ(teste::MensagemDe([&] { vazia.Validar(); }),
            "Falha na validação dos dados da nota: 123\r\n\r\nNFe não encontrada no XML");
  EXPECT_FALSE(vazia.VerificarAssinatura());
  EXPECT_EQ(vazia.ErroValidacao(), "Falha na validação da assinatura da nota: 123\r\nNFe não encontrada no XML");
}

TEST_F(NotasFiscais, VerificarAssinaturaDaListaJuntaOsErros) {
  std::string erros;
  EXPECT_FALSE(Lista().VerificarAssinatura(erros));
  EXPECT_EQ(erros, "Nenhuma NFCe carregada");

  NotaFiscal& boa = Nova();
  boa.Assinar();
  NotaFiscal& alterada = Nova();
  alterada.Assinar();
  std::string texto = alterada.XMLAssinado();
  texto.replace(texto.find("BANANA PRATA"), 6, "MACA  ");
  alterada.SetXMLAssinado(texto);

  EXPECT_FALSE(Lista().VerificarAssinatura(erros));
  EXPECT_EQ(alterada.ErroValidacao(),
            "Falha na validação da assinatura da nota: 123\r\n"
            "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");
  EXPECT_EQ(erros, alterada.ErroValidacao() + "\r\n");
  EXPECT_TRUE(boa.VerificarAssinatura());
}

// Who signed, apart from integrity: the sample NFC-e (dhEmi 2024-05-06 10:20 -03:00) signed
// as each row says and checked with the test CA named as extra trust, as a shop names its
// own. Every row is intact (xmlsec1 agrees); the signer's verdict is held to openssl verify
// at the signing instant over the shipped ICP-Brasil chain and the test CA.
TEST_F(NotasFiscais, VerificarAssinaturaJulgaQuemAssinou) {
  const fs::path pki = teste::PkiTeste();
  const std::string ca = (pki / "ca.pem").string();
  std::string der = teste::LerArquivo(pki / "a1.der");
  const std::string a1 = CodificarBase64(der);
  der.back() = static_cast<char>(der.back() ^ 0x01);  // a bit of the CA's signature on it
  const std::string caQuebrada = CodificarBase64(der);
  // openssl's trust for each row: the shipped chain, with the test CA when the row names it.
  const fs::path icp = FRaiz / "icp.pem", icpETeste = FRaiz / "icp-e-teste.pem";
  teste::GravarArquivo(icp, std::string(CadeiaIcpBrasil()));
  teste::GravarArquivo(icpETeste, std::string(CadeiaIcpBrasil()) + teste::LerArquivo(ca));

  struct Caso {
    const char* nome;
    const char* pfx;
    std::string certificado;  // put in place of the signer's (same key), when set
    std::string caAdicional;
    std::vector<std::string> falhas;
  };
  const Caso casos[] = {
      {"genuína, com a AC de teste como confiança", "a1.pfx", "", ca, {}},
      {"genuína, sem confiança na AC de teste", "a1.pfx", "", "",
       {"certificado não emitido pela ICP-Brasil (autoridade \"C=BR, O=ICP-Brasil, CN=AC ZELT "
        "TESTE RFB v5\" não reconhecida)"}},
      {"autoassinada com o nome da loja", "autoassinado.pfx", "", ca,
       {"certificado não emitido pela ICP-Brasil (certificado autoassinado)"}},
      {"certificado de outro CNPJ", "outra.pfx", "", ca,
       {"CNPJ do certificado diferente do emitente (certificado 11222333000181, emitente "
        "12345678000195)"}},
      {"vencido na data da assinatura", "expirado.pfx", "", ca,
       {"certificado vencido na data da assinatura (06/05/2024): válido até 01/01/2021"}},
      {"assinatura da AC quebrada", "a1.pfx", caQuebrada, ca,
       {"certificado não emitido pela ICP-Brasil (a assinatura da autoridade certificadora no "
        "certificado não confere)"}},
  };
  // Whoever signs signs the shop's document: no CNPJ check before signing.
  FNFe.SetOnAntesDeAssinar([](std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&) {});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Lista().Clear();
    Conf().Certificados().SetArquivoPFX((pki / c.pfx).string());
    Conf().Certificados().SetVerificarValidade(false);
    Conf().WebServices().SetCaminhoCAAssinatura(c.caAdicional);
    NotaFiscal& n = Nova();
    n.Assinar();
    if (!c.certificado.empty())
      n.SetXMLAssinado(SubstituirTudo(n.XMLAssinado(), a1, c.certificado));
    EXPECT_EQ(ErrosDoXmlsec1(n.XMLAssinado(), "infNFe"), "");

    EXPECT_EQ(n.VerificarAssinatura(), c.falhas.empty()) << n.ErroValidacao();
    const TVerificacaoAssinatura& v = n.VerificacaoAssinatura();
    EXPECT_TRUE(v.Integra) << v.ErroIntegridade;
    EXPECT_EQ(v.Assinante.Falhas, c.falhas);
    std::string esperado = "Falha na validação da assinatura da nota: 123";
    for (const std::string& f : c.falhas) esperado += "\r\n" + f;
    if (!c.falhas.empty()) {
      EXPECT_EQ(n.ErroValidacao(), esperado);
    }

    // The same chain and dates by openssl, at the signing instant (10:20:30 -03:00).
    const fs::path cert = FRaiz / "assinante.der";
    TNFe lido;
    TNFeXmlReader leitor(lido);
    leitor.Arquivo = n.XMLAssinado();
    leitor.LerXml();
    teste::GravarArquivo(cert, DecodificarBase64(lido.signature.X509Certificate));
    const std::string verificado = teste::SaidaDoComando(
        "openssl x509 -inform DER -in " + teste::Aspas(cert) + " | OPENSSL_CONF=/dev/null openssl verify -attime " +
        std::to_string(TDateTime::EncodeDateTime(2024, 5, 6, 13, 20, 30).ToUnixSeconds()) + " -CAfile " +
        teste::Aspas(c.caAdicional.empty() ? icp : icpETeste) +
        " 2>&1");
    EXPECT_EQ(verificado.find(": OK") != std::string::npos,
              v.Assinante.IcpBrasil && v.Assinante.ValidoNaAssinatura)
        << verificado;
  }

  // A changed document: integrity fails and the signer is not judged.
  Conf().Certificados().SetArquivoPFX((pki / "a1.pfx").string());
  Conf().WebServices().SetCaminhoCAAssinatura(ca);
  Lista().Clear();
  NotaFiscal& alterada = Nova();
  alterada.Assinar();
  alterada.SetXMLAssinado(SubstituirTudo(alterada.XMLAssinado(), "BANANA PRATA", "BANANA OURO "));
  EXPECT_FALSE(alterada.VerificarAssinatura());
  EXPECT_FALSE(alterada.VerificacaoAssinatura().Integra);
  EXPECT_TRUE(alterada.VerificacaoAssinatura().Assinante.Falhas.empty());
  EXPECT_EQ(alterada.ErroValidacao(), "Falha na validação da assinatura da nota: 123\r\n"
                                      "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");
}

// A genuine document whose signer's authority nothing ships nor names in the settings: the
// authority comes from the address the certificate names (a local repository), is kept beside
// the settings, and serves the next check with the repository gone; without it the chain is
// said to be unverified, not the document to be forged.
TEST_F(NotasFiscais, AutoridadeDoAssinanteVemDoEnderecoDoCertificadoEFicaGuardada) {
  teste::RepositorioAia repo;
  const fs::path guardadas = FRaiz / "AutoridadesICP";
  Conf().Certificados().SetArquivoPFX((repo.Pki() / "s-ok.pfx").string());
  Conf().Certificados().SetVerificarValidade(false);
  Conf().WebServices().SetCaminhoCAAssinatura((repo.Pki() / "raiz.pem").string());
  FNFe.SSL().SetPastaAutoridadesBuscadas(guardadas.string());
  FNFe.SSL().SetBuscaAutoridadesEmLoopback(true);  // the repository is on 127.0.0.1
  // Issued a minute from now, shop time (-03:00): the PKI was made a moment ago.
  TNFe documento = fixtures::NFCeExemplo();
  documento.Ide.dEmi = TDateTime::FromUnixSeconds(static_cast<long long>(std::time(nullptr)) - 3 * 3600 + 60);
  NotaFiscal& n = Nova(std::move(documento));
  n.Assinar();
  EXPECT_TRUE(n.VerificarAssinatura()) << n.ErroValidacao();
  EXPECT_TRUE(fs::exists(guardadas));

  repo.Parar();
  const std::string assinado = n.XMLAssinado();
  Lista().Clear();
  ASSERT_TRUE(Lista().LoadFromString(assinado));
  EXPECT_TRUE(Lista()[0].VerificarAssinatura()) << Lista()[0].ErroValidacao();
  EXPECT_TRUE(Lista()[0].VerificacaoAssinatura().Valida());

  fs::remove_all(guardadas);
  EXPECT_FALSE(Lista()[0].VerificarAssinatura());
  const TConfiancaCertificado& a = Lista()[0].VerificacaoAssinatura().Assinante;
  EXPECT_TRUE(a.CadeiaNaoVerificada);
  EXPECT_EQ(a.Falhas, std::vector<std::string>{"cadeia não verificada: AC TESTE AIA RFB v5 não disponível (não foi "
                                               "possível obtê-la de " + repo.Base() + "/inter.p7c: servidor inacessível)"});
}

TEST_F(NotasFiscais, RegrasDeNegocioPelaConfiguracaoERelogioDoComponente) {
  NotaFiscal& boa = Nova();
  boa.GerarXML();
  EXPECT_TRUE(boa.ValidarRegrasdeNegocios()) << boa.ErroRegrasdeNegocios();
  EXPECT_EQ(boa.ErroRegrasdeNegocios(), "");

  TNFe producao = fixtures::NFCeExemplo();
  producao.Ide.tpAmb = TpcnTipoAmbiente::taProducao;  // the component is in homologation
  NotaFiscal& r1 = Nova(producao);
  NotaFiscal& r2 = Nova(producao);
  r1.GerarXML();
  r2.GerarXML();
  std::string erros;
  EXPECT_FALSE(Lista().ValidarRegrasdeNegocios(erros));
  EXPECT_NE(r1.ErroRegrasdeNegocios().find("252-Rejeição"), std::string::npos);
  EXPECT_EQ(erros, r1.ErroRegrasdeNegocios() + "\r\n");  // the same text once

  FRelogio.Definir(TDateTime::EncodeDateTime(2024, 7, 6, 10, 21, 0));  // two months later
  EXPECT_FALSE(boa.ValidarRegrasdeNegocios());
  EXPECT_NE(boa.ErroRegrasdeNegocios().find("228-Rejeição"), std::string::npos);
}

// ---- generation ----------------------------------------------------------------------------

TEST_F(NotasFiscais, GerarXMLComAsOpcoesOFusoEOCSRTDoComponente) {
  Conf().RespTec().SetIdCSRT(1);
  Conf().RespTec().SetCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
  Conf().WebServices().TimeZoneConf().SetTimeZoneStr("-02:00");
  Conf().WebServices().SetQuebradeLinha("#");
  TNFe nfe = fixtures::NFCeExemplo();
  nfe.InfAdic.infCpl = "Linha um\nLinha dois";
  NotaFiscal& n = Nova(nfe);
  const std::string xml = n.GerarXML();
  const std::string chave = ChaveDe(n.NFe());
  EXPECT_EQ(xml, n.XMLOriginal());
  EXPECT_EQ(xml.find("<Signature"), std::string::npos);
  EXPECT_TRUE(ComecaCom(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  EXPECT_NE(xml.find("<dhEmi>2024-05-06T10:20:30-02:00</dhEmi>"), std::string::npos);
  EXPECT_NE(xml.find("<idCSRT>01</idCSRT><hashCSRT>" + HashDoCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", chave) +
                     "</hashCSRT>"),
            std::string::npos);
  EXPECT_NE(xml.find("<infCpl>Linha um#Linha dois</infCpl>"), std::string::npos);

  // The alerts of the run, one per line.
  n.NFe().Emit.xNome = "";
  n.GerarXML();
  EXPECT_TRUE(TerminaCom(n.Alertas(), "\r\n"));
  EXPECT_NE(n.Alertas().find("xNome"), std::string::npos);
}

// A name saved before follows the key when a generation changes it (same folder).
TEST_F(NotasFiscais, NomeDoArquivoSegueAChave) {
  NotaFiscal& n = Nova();
  n.GerarXML();
  n.SetNomeArq((FRaiz / "minhas" / "qualquer.xml").string());
  n.NFe().Ide.nNF = 124;
  n.GerarXML();
  EXPECT_EQ(n.NomeArq(), (FRaiz / "minhas" / (ChaveDe(n.NFe()) + "-nfe.xml")).string());
}

// ---- files -------------------------------------------------------------------------------

TEST_F(NotasFiscais, NomesDeArquivoEPastas) {
  // A text without key (loaded, or not generated yet) has no name of its own.
  NotaFiscal& n = Nova();
  EXPECT_EQ(teste::MensagemDe([&] { n.CalcularNomeArquivoCompleto(); }), "ID Inválido. Impossível Salvar XML");
  n.SetXMLOriginal("<NFe/>");
  EXPECT_EQ(teste::MensagemDe([&] { n.GravarXML(); }), "ID Inválido. Impossível Salvar XML");
  EXPECT_FALSE(fs::exists(FRaiz / "nfe"));  // nothing half-saved

  n.GerarXML();
  const std::string chave = ChaveDe(n.NFe());
  EXPECT_EQ(n.NumID(), chave);
  struct Caso { std::string nome, pasta, esperado; };
  const auto em = [&](const fs::path& p) { return (FRaiz / p).string(); };
  const Caso casos[] = {
      {"", "", em(fs::path("nfe") / (chave + "-nfe.xml"))},
      {"", em("outra"), em(fs::path("outra") / (chave + "-nfe.xml"))},
      {"venda.xml", em("outra"), em("outra/venda.xml")},
      {em("propria/venda.xml"), em("ignorada"), em("propria/venda.xml")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.esperado);
    EXPECT_EQ(n.CalcularNomeArquivoCompleto(c.nome, c.pasta), c.esperado);
    fs::create_directories(fs::path(c.esperado).parent_path());
    EXPECT_TRUE(n.GravarXML(c.nome, c.pasta));
    EXPECT_EQ(n.NomeArq(), c.esperado);
    EXPECT_EQ(teste::LerArquivo(c.esperado), n.XMLOriginal());
    EXPECT_EQ(Modo(c.esperado), 0600u);
  }
}

// The folder rules: the emission date with EmissaoPathNFe, else the component's clock.
TEST_F(NotasFiscais, PastaPelaDataDeEmissaoOuPeloRelogio) {
  for (bool pelaEmissao : {true, false}) {
    SCOPED_TRACE(pelaEmissao);
    TZeltNFe nfe;
    Configurar(nfe);
    nfe.Configuracoes().Arquivos().SetSepararPorMes(true);
    nfe.Configuracoes().Arquivos().SetEmissaoPathNFe(pelaEmissao);
    FRelogio.Definir(TDateTime::EncodeDateTime(2025, 1, 2, 8, 0, 0));
    NotaFiscal& n = nfe.NotasFiscais().Add();
    n.NFe() = fixtures::NFCeExemplo();
    n.GerarXML();
    EXPECT_EQ(n.CalcularNomeArquivoCompleto(),
              (FRaiz / "nfe" / (pelaEmissao ? "202405" : "202501") / (ChaveDe(n.NFe()) + "-nfe.xml")).string());
  }
}

TEST_F(NotasFiscais, GravarDaListaParaNaPrimeiraFalha) {
  std::vector<std::string> linhas;
  FNFe.OnGerarLog = [&](const std::string& linha, bool& tratado) {
    linhas.push_back(linha);
    tratado = true;  // a handled save error makes GravarXML answer false
  };
  EXPECT_TRUE(Lista().GravarXML());  // empty list
  for (int nNF : {201, 202, 203}) {
    TNFe d = fixtures::NFCeExemplo();
    d.Ide.nNF = nNF;
    Nova(d).GerarXML();
  }
  // The second file's place is taken by a folder: its save fails.
  fs::create_directories(FRaiz / "nfe" / (Lista()[1].NumID() + "-nfe.xml"));
  EXPECT_FALSE(Lista().GravarXML());
  EXPECT_TRUE(fs::is_regular_file(FRaiz / "nfe" / (Lista()[0].NumID() + "-nfe.xml")));
  EXPECT_FALSE(fs::exists(FRaiz / "nfe" / (Lista()[2].NumID() + "-nfe.xml")));
  ASSERT_FALSE(linhas.empty());
  EXPECT_TRUE(ComecaCom(linhas.back(), "ERRO: ")) << linhas.back();

  // One name for every item: the folder and name of the argument.
  fs::remove_all(FRaiz / "nfe");
  EXPECT_TRUE(Lista().GravarXML((FRaiz / "lote" / "ultima.xml").string()));
  EXPECT_EQ(teste::LerArquivo(FRaiz / "lote" / "ultima.xml"), Lista()[2].XMLOriginal());
}

TEST_F(NotasFiscais, GravarStreamETXT) {
  NotaFiscal& n = Nova();
  std::string buffer = "lixo anterior";
  EXPECT_TRUE(n.GravarStream(buffer));  // generates first
  EXPECT_EQ(buffer, n.XMLOriginal());
  EXPECT_NE(buffer.find("<NFe xmlns"), std::string::npos);

  EXPECT_TRUE(n.GravarTXT("venda.xml", (FRaiz / "txt").string()));
  EXPECT_TRUE(fs::exists(FRaiz / "txt" / "venda.txt"));
  EXPECT_EQ(fs::file_size(FRaiz / "txt" / "venda.txt"), 0u);

  TZeltNFe outra;
  EXPECT_FALSE(outra.NotasFiscais().GravarTXT((FRaiz / "nada.txt").string()));
  EXPECT_FALSE(fs::exists(FRaiz / "nada.txt"));
  EXPECT_TRUE(Lista().GravarTXT((FRaiz / "lista.txt").string()));
  EXPECT_EQ(teste::LerArquivo(FRaiz / "lista.txt"), "NOTA FISCAL|1\r\n");
}

// ---- loading -------------------------------------------------------------------------------

class CarregarNotas : public NotasFiscais {
 protected:
  // The sample NFC-e signed, and the same as nfeProc with a protocol.
  void SetUp() override {
    NotaFiscal& n = Nova();
    n.Assinar();
    FAssinada = n.XMLAssinado();
    FNFeAssinada = SemDeclaracao(FAssinada);
    FChave = n.NumID();
    FProc = std::string(kDeclaracaoUTF8) + "<nfeProc xmlns=\"" + kNsNotas + "\" versao=\"4.00\">" + FNFeAssinada +
            "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic>"
            "<chNFe>" + FChave + "</chNFe><dhRecbto>2024-05-06T10:20:35-03:00</dhRecbto>"
            "<nProt>135240000123456</nProt><digVal>" + n.NFe().signature.DigestValue +
            "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"
            "</nfeProc>";
    Lista().Clear();
  }
  std::string FAssinada, FNFeAssinada, FChave, FProc;
};

TEST_F(CarregarNotas, DeTexto) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Caso {
    const char* nome;
    std::string texto;
    int itens;
  };
  const Caso casos[] = {
      {"uma NFe", FAssinada, 1},
      {"uma NFe com BOM", bom + FAssinada, 1},
      {"nfeProc", FProc, 1},
      {"nfeProc com BOM", bom + FProc, 1},
      {"duas NFe separadas por quebra de linha", FNFeAssinada + "\r\n" + FNFeAssinada, 2},
      {"nenhuma NFe", "<?xml version=\"1.0\"?><outra/>", 0},
      {"vazio", "", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Lista().Clear();
    EXPECT_EQ(Lista().LoadFromString(c.texto), c.itens > 0);
    ASSERT_EQ(Lista().Count(), c.itens);
    for (int i = 0; i < c.itens; ++i) {
      NotaFiscal& n = Lista()[i];
      EXPECT_EQ(n.NumID(), FChave);
      EXPECT_EQ(n.NFe().Ide.nNF, 123);
      EXPECT_EQ(n.XMLAssinado(), n.XMLOriginal());
      EXPECT_TRUE(ComecaCom(n.XMLOriginal(), kDeclaracaoUTF8));
    }
  }
  // An NFe followed by an nfeProc makes one text up to the end of the nfeProc, which holds two
  // documents: the reader refuses it and nothing is added.
  Lista().Clear();
  EXPECT_THROW(Lista().LoadFromString(FNFeAssinada + "\n" + SemDeclaracao(FProc)), EZeltXmlException);
  EXPECT_EQ(Lista().Count(), 0);

  Lista().LoadFromString(FProc);
  NotaFiscal& proc = Lista()[0];
  EXPECT_EQ(proc.cStat(), 100);
  EXPECT_TRUE(proc.Confirmada());
  EXPECT_EQ(proc.Msg(), "Autorizado o uso da NF-e");
  EXPECT_TRUE(TerminaCom(proc.XMLOriginal(), "</nfeProc>"));
  EXPECT_TRUE(proc.VerificarAssinatura()) << proc.ErroValidacao();
}

TEST_F(CarregarNotas, DeArquivoEStream) {
  // A file without declaration, with BOM and in the shop's 8-bit code page all load.
  const fs::path arquivo = FRaiz / "venda.xml";
  teste::GravarArquivo(arquivo, FNFeAssinada);
  EXPECT_TRUE(Lista().LoadFromFile(arquivo.string()));
  ASSERT_EQ(Lista().Count(), 1);
  EXPECT_EQ(Lista()[0].NomeArq(), arquivo.string());
  EXPECT_TRUE(Lista()[0].VerificarAssinatura()) << Lista()[0].ErroValidacao();

  teste::GravarArquivo(arquivo, "\xEF\xBB\xBF" + FProc);
  EXPECT_TRUE(Lista().LoadFromFile(arquivo.string(), true));
  ASSERT_EQ(Lista().Count(), 2);
  EXPECT_EQ(Lista()[1].NumID(), FChave);

  std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + FNFeAssinada;
  latin1.replace(latin1.find("MERCADINHO BOA VISTA LTDA"), 25, "PADARIA S\xC3O JO\xC3O LTDA");
  teste::GravarArquivo(arquivo, latin1);
  EXPECT_TRUE(Lista().LoadFromFile(arquivo.string()));
  EXPECT_EQ(Lista()[2].NFe().Emit.xNome, "PADARIA SÃO JOÃO LTDA");

  std::istringstream fluxo(FNFeAssinada + "\n" + FNFeAssinada);
  fluxo.seekg(10);  // read from the start whatever the position
  Lista().Clear();
  EXPECT_TRUE(Lista().LoadFromStream(fluxo));
  EXPECT_EQ(Lista().Count(), 2);

  // Text the reader cannot read raises; what was loaded before stays, the broken one does not.
  EXPECT_THROW(Lista().LoadFromString(FNFeAssinada + "\n<NFe xmlns=\"" + std::string(kNsNotas) + "\"><infNFe></NFe>"),
               EZeltException);
  EXPECT_EQ(Lista().Count(), 3);
}

// Wrapping: an nfeProc holding the genuine signed NFe where the reader does not look (a
// comment, a CDATA section, another element), then a forged NFe carrying the genuine signature.
// The reader reads the forged one; the check is of that very one, so it fails.
TEST_F(CarregarNotas, AssinaturaConferidaEADoNFeQueOLeitorLe) {
  const std::string forjada = SubstituirTudo(FNFeAssinada, "MERCADINHO BOA VISTA LTDA", "MERCADINHO FORJADO LTDA");
  ASSERT_NE(forjada, FNFeAssinada);
  const std::string proc = std::string("<nfeProc xmlns=\"") + kNsNotas + "\" versao=\"4.00\">";
  const std::string prot = FProc.substr(FProc.find("<protNFe"));
  struct Caso { const char* nome; std::string texto; };
  const Caso casos[] = {
      {"genuína num comentário", proc + "<!--" + FNFeAssinada + "-->" + forjada + prot},
      {"genuína numa seção CDATA", proc + "<![CDATA[" + FNFeAssinada + "]]>" + forjada + prot},
      {"genuína noutro elemento", proc + "<Embrulho>" + FNFeAssinada + "</Embrulho>" + forjada + prot},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Lista().Clear();
    ASSERT_TRUE(Lista().LoadFromString(c.texto));
    NotaFiscal& n = Lista()[0];
    EXPECT_EQ(n.NFe().Emit.xNome, "MERCADINHO FORJADO LTDA");
    EXPECT_FALSE(n.VerificarAssinatura());
    EXPECT_EQ(n.ErroValidacao(), "Falha na validação da assinatura da nota: 123\r\n"
                                 "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");
  }
  // The genuine document in the same places, with no other NFe: the reader reads none, and
  // neither does the check.
  Lista().Clear();
  NotaFiscal& so = Nova();
  so.SetXMLOriginal(proc + "<!--" + FNFeAssinada + "-->" + prot);
  EXPECT_FALSE(so.VerificarAssinatura());
  EXPECT_EQ(so.ErroValidacao(), "Falha na validação da assinatura da nota: 123\r\nNFe não encontrada no XML");
}

// The protocols of an nfeProc are the document's only when each names its key and digest: the
// genuine signed NFC-e wrapped with protocols as each row says. A protocol that is another's
// is reported and no protocol is read (the document is not authorized); with every protocol
// its own, the document takes the last one's state.
TEST_F(CarregarNotas, ProtocolosDoNfeProcConferidosComODocumento) {
  const std::size_t p = FProc.find("<protNFe");
  const std::string inicio = FProc.substr(0, p);
  const std::string prot = FProc.substr(p, FProc.find("</nfeProc>") - p);
  const std::string digVal = FProc.substr(FProc.find("<digVal>") + 8, 28);
  std::string outraChave = FChave;
  outraChave.replace(25, 9, "000000999");  // the shop's document number 999
  const std::string deOutraChave = SubstituirTudo(prot, FChave, outraChave);
  const std::string outroDigest = SubstituirTudo(prot, digVal, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
  const std::string semDigest = SubstituirTudo(prot, "<digVal>" + digVal + "</digVal>", "");
  std::string negada = SubstituirTudo(prot, "<cStat>100</cStat>", "<cStat>302</cStat>");
  negada = SubstituirTudo(negada, "Autorizado o uso da NF-e", "Uso Denegado");
  const std::string naoEDeste = "Protocolo 135240000123456 não é deste documento: ";
  struct Caso {
    const char* nome;
    std::string protocolos;
    int cStat;  // the state read
    std::vector<std::string> falhas;
  };
  const Caso casos[] = {
      {"o protocolo do documento", prot, 100, {}},
      {"protocolo de outra chave", deOutraChave, 0,
       {naoEDeste + "chave \"" + outraChave + "\", a do documento é \"" + FChave + "\""}},
      {"protocolo de outro digVal", outroDigest, 0,
       {naoEDeste + "digVal \"AAAAAAAAAAAAAAAAAAAAAAAAAAA=\", o DigestValue do documento é \"" + digVal + "\""}},
      {"protocolo sem digVal", semDigest, 0,
       {naoEDeste + "digVal \"\", o DigestValue do documento é \"" + digVal + "\""}},
      {"negada e depois autorizada", negada + prot, 100, {}},
      {"autorizada e depois negada", prot + negada, 302, {}},
      {"o seu e depois o de outra chave", prot + deOutraChave, 0,
       {naoEDeste + "chave \"" + outraChave + "\", a do documento é \"" + FChave + "\""}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Lista().Clear();
    ASSERT_TRUE(Lista().LoadFromString(inicio + c.protocolos + "</nfeProc>"));
    NotaFiscal& n = Lista()[0];
    EXPECT_EQ(n.cStat(), c.cStat);
    EXPECT_EQ(n.Confirmada(), c.cStat == 100);
    EXPECT_EQ(n.Reader().DivergenciasDosProtocolos(), c.falhas);
    EXPECT_EQ(n.VerificarAssinatura(), c.falhas.empty()) << n.ErroValidacao();
    EXPECT_TRUE(n.VerificacaoAssinatura().Integra);
    EXPECT_TRUE(n.VerificacaoAssinatura().Assinante.Confiavel());
    EXPECT_EQ(n.VerificacaoAssinatura().ProtocolosQueNaoConferem, c.falhas);
  }
}

// A file is held to the parse bound before it is read: its size decides (a 100 MB file, sparse
// on the disk, is refused by its real size), and a file without one (a device) is read no
// further than one byte past the bound.
TEST_F(CarregarNotas, ArquivoAlemDoLimiteNaoELido) {
  const fs::path grande = FRaiz / "grande.xml";
  teste::GravarArquivo(grande, FAssinada);
  fs::resize_file(grande, 100u << 20);
  EXPECT_EQ(teste::MensagemDe([&] { Lista().LoadFromFile(grande.string()); }),
            "Documento XML com 104857600 bytes excede o limite de 16777216 bytes");

  Conf().Geral().SetLimitesXml(TZeltXmlLimites{4096, 256});
  fs::resize_file(grande, 5000);
  EXPECT_EQ(teste::MensagemDe([&] { Lista().LoadFromFile(grande.string()); }),
            "Documento XML com 5000 bytes excede o limite de 4096 bytes");
  // A device under the name is refused for what it is, never read until the limit.
  EXPECT_EQ(teste::MensagemDe([&] { Lista().LoadFromFile("/dev/zero"); }),
            "Não foi possível abrir o arquivo: /dev/zero (é um dispositivo, não um arquivo comum)");
  EXPECT_EQ(Lista().Count(), 0);
}

// ---- INI formats -------------------------------------------------------------------------

TEST_F(NotasFiscais, IniPelosCodecsDoPrograma) {
  EXPECT_EQ(teste::MensagemDe([&] { Lista().LoadFromIni("[ide]\n"); }),
            "Leitor INI da NF-e (TNFeIniReader) não disponível neste programa");
  EXPECT_EQ(Lista().Count(), 0);  // no half-read item stays
  EXPECT_EQ(Lista().GerarIni(), "");

  struct TLeitorFalso : TNFeIniReaderClass {
    using TNFeIniReaderClass::TNFeIniReaderClass;
    bool LerIni(const std::string& texto) override {
      NFe() = fixtures::NFCeExemplo();
      NFe().InfAdic.infCpl = texto + " v" + std::to_string(static_cast<int>(VersaoDF)) + " a" +
                             std::to_string(Ambiente) + " e" + std::to_string(tpEmis);
      return true;
    }
  };
  struct TGravadorFalso : TNFeIniWriterClass {
    using TNFeIniWriterClass::TNFeIniWriterClass;
    std::string GravarIni() override { return "[ide]\nnNF=" + std::to_string(NFe().Ide.nNF) + "\n"; }
  };
  Lista().Formatos().IniReader = [](TNFe& n) { return std::make_unique<TLeitorFalso>(n); };
  Lista().Formatos().IniWriter = [](TNFe& n) { return std::make_unique<TGravadorFalso>(n); };
  Conf().Geral().SetFormaEmissao(TpcnTipoEmissao::teOffLine);
  EXPECT_TRUE(Lista().LoadFromIni("INI"));
  const NotaFiscal& n = Lista()[0];
  EXPECT_EQ(n.NFe().InfAdic.infCpl, "INI v3 a2 e9");
  EXPECT_NE(n.XMLOriginal().find("<infCpl>INI v3 a2 e9</infCpl>"), std::string::npos);  // generated
  EXPECT_EQ(Lista().GerarIni(), "[ide]\nnNF=123\n");
}

// ---- printing ------------------------------------------------------------------------------

TEST_F(NotasFiscais, ImpressaoPeloDANFE) {
  NotaFiscal& n = Nova();
  EXPECT_EQ(teste::MensagemDe([&] { n.Imprimir(); }), "Componente DANFCe não associado.");
  EXPECT_EQ(teste::MensagemDe([&] { n.ImprimirPDF(); }), "Componente DANFCe não associado.");
  EXPECT_EQ(teste::MensagemDe([&] { Lista().Imprimir(); }), "Componente DANFE não associado.");
  EXPECT_EQ(teste::MensagemDe([&] { Lista().ImprimirResumidoPDF(); }), "Componente DANFE não associado.");
  Conf().Geral().SetModeloDF(TpcnModeloDF::moNFe);
  EXPECT_EQ(teste::MensagemDe([&] { n.Imprimir(); }), "Componente DANFe não associado.");

  TDANFeDeTeste danfe(FRaiz);
  FNFe.SetDANFE(&danfe);
  TNFe segunda = fixtures::NFCeExemplo();
  segunda.Ide.nNF = 124;
  NotaFiscal& n2 = Nova(segunda);
  std::string pdf = "velho";
  n.Imprimir();
  n2.ImprimirPDF();
  EXPECT_TRUE(n2.ImprimirPDF(pdf));
  EXPECT_EQ(pdf, "%PDF-1.4");  // the buffer was emptied first
  Lista().Imprimir();
  Lista().ImprimirCancelado();
  Lista().ImprimirResumido();
  Lista().ImprimirPDF();
  EXPECT_EQ(danfe.Chamadas, (std::vector<std::string>{"DANFE 123 [0]", "PDF 124 [1]", "PDF em memória 124 [1]",
                                                      "DANFE todas [1]", "DANFE todas [1] cancelada",
                                                      "Resumido todas [1]", "PDF todas [1]"}));
  // What the DANFE leaves alone refuses with its name.
  EXPECT_EQ(teste::MensagemDe([&] { Lista().ImprimirResumidoPDF(pdf); }),
            "ImprimirDANFEResumidoPDF não implementado em: TDANFeDeTeste");
}

// The component and its DANFE point at each other; either may go first.
TEST(LigacaoDANFE, DosDoisLadosEmQualquerOrdem) {
  {
    auto nfe = std::make_unique<TZeltNFe>();
    auto danfe = std::make_unique<TDANFeDeTeste>();
    nfe->SetDANFE(danfe.get());
    EXPECT_EQ(danfe->ZeltNFe(), nfe.get());
    danfe.reset();
    EXPECT_EQ(nfe->DANFE(), nullptr);
  }
  {
    auto nfe = std::make_unique<TZeltNFe>();
    auto danfe = std::make_unique<TDANFeDeTeste>();
    danfe->SetZeltNFe(nfe.get());
    EXPECT_EQ(nfe->DANFE(), danfe.get());
    nfe.reset();
    EXPECT_EQ(danfe->ZeltNFe(), nullptr);
  }
  // Relinking: each side lets go of its former partner.
  TZeltNFe a, b;
  TDANFeDeTeste d1, d2;
  a.SetDANFE(&d1);
  a.SetDANFE(&d2);
  EXPECT_EQ(d1.ZeltNFe(), nullptr);
  EXPECT_EQ(d2.ZeltNFe(), &a);
  d2.SetZeltNFe(&b);
  EXPECT_EQ(a.DANFE(), nullptr);
  EXPECT_EQ(b.DANFE(), &d2);
  d2.SetZeltNFe(nullptr);
  EXPECT_EQ(b.DANFE(), nullptr);
}

// ---- e-mail --------------------------------------------------------------------------------

TEST_F(NotasFiscais, EmailComXMLEPDF) {
  NotaFiscal& n = Nova();
  n.GerarXML();
  EXPECT_EQ(teste::MensagemDe([&] { n.EnviarEmail("cliente@example.com", "Sua NFC-e"); }),
            "Componente ZeltMail não associado");

  TCorreioDeTeste correio;
  TDANFeDeTeste danfe(FRaiz);
  FNFe.SetMAIL(&correio);
  FNFe.SetDANFE(&danfe);
  std::vector<TStatusZeltNFe> estados;
  FNFe.OnStatusChange = [&] { estados.push_back(FNFe.Status()); };

  const fs::path extra = FRaiz / "cupom.txt";
  teste::GravarArquivo(extra, "x");
  struct Caso { bool manter; bool falhar; };
  for (const Caso& c : {Caso{false, false}, Caso{true, false}, Caso{false, true}}) {
    SCOPED_TRACE(::testing::Message() << c.manter << c.falhar);
    correio.Enviados.clear();
    correio.ExistiamAoEnviar.clear();
    correio.Falhar = c.falhar;
    estados.clear();
    const auto enviar = [&] {
      n.EnviarEmail("cliente@example.com", "Sua NFC-e", {"<p>Obrigado pela", "preferência</p>"}, true,
                    {"copia@example.com"}, {extra.string()}, {"loja@example.com"}, c.manter, {"oculta@example.com"});
    };
    if (c.falhar)
      EXPECT_EQ(teste::MensagemDe(enviar), "SMTP recusou");
    else
      enviar();
    ASSERT_EQ(correio.Enviados.size(), 1u);
    const TMensagemMail& e = correio.Enviados[0];
    EXPECT_EQ(e.Para, std::vector<std::string>{"cliente@example.com"});
    EXPECT_EQ(e.Assunto, "Sua NFC-e");
    EXPECT_EQ(e.Corpo, "<p>Obrigado pela\r\npreferência</p>\r\n");
    EXPECT_EQ(e.CorpoAlternativo, "Obrigado pela\r\npreferência\r\n");
    const fs::path pdf = FRaiz / "danfe-0.pdf";
    ASSERT_EQ(e.Anexos.size(), 3u);
    EXPECT_EQ(e.Anexos[0].Nome, n.NumID() + "-nfe.xml");
    EXPECT_EQ(e.Anexos[0].Conteudo, n.XMLOriginal());
    EXPECT_EQ(e.Anexos[1].Caminho, extra.string());
    EXPECT_EQ(e.Anexos[2].Caminho, pdf.string());
    EXPECT_EQ(e.Anexos[2].Nome, "danfe-0.pdf");
    EXPECT_EQ(correio.ExistiamAoEnviar, (std::vector<bool>{true, true}));
    EXPECT_EQ(e.CC, std::vector<std::string>{"copia@example.com"});
    EXPECT_EQ(e.ReplyTo, std::vector<std::string>{"loja@example.com"});
    EXPECT_EQ(e.BCC, std::vector<std::string>{"oculta@example.com"});
    EXPECT_EQ(fs::exists(pdf), c.manter);  // gone unless kept, also after a failed send
    EXPECT_TRUE(fs::exists(extra));
    EXPECT_EQ(estados, (std::vector<TStatusZeltNFe>{TStatusZeltNFe::stNFeEmail, TStatusZeltNFe::stIdle}));
  }

  // Without the PDF: only the XML.
  correio.Falhar = false;
  correio.Enviados.clear();
  n.EnviarEmail("cliente@example.com", "Sua NFC-e", {}, false);
  ASSERT_EQ(correio.Enviados.at(0).Anexos.size(), 1u);  // the XML alone
  EXPECT_EQ(correio.Enviados.at(0).Anexos[0].Nome, n.NumID() + "-nfe.xml");
  EXPECT_EQ(correio.Enviados.at(0).Corpo, "");
}

TEST(SemMarcacao, Tabela) {
  struct Caso { const char* texto; const char* esperado; };
  const Caso casos[] = {
      {"<p>Total < 10 <b>ok</b></p>", "Total < 10 ok"},
      {"sem marcas", "sem marcas"},
      {"a > b", "a > b"},
      {"<br/>linha<br/>", "linha"},
      {"aberta <sem fim", "aberta <sem fim"},
  };
  for (const Caso& c : casos) EXPECT_EQ(SemMarcacao(c.texto), c.esperado) << c.texto;
}

}  // namespace
}  // namespace zelt
