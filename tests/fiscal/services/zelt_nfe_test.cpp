// tests/fiscal/services/zelt_nfe_test.cpp
// The issuing component's answers to its services and printouts: return codes, the
// authorization rule, schema identification and schema files (from the official packages,
// irregular file names included), the QR-code version, the contingency key and the status.
#include "fiscal/services/zelt_nfe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/model/nfe_classes.hpp"

namespace zelt {
namespace {

// Ends in a slash so a package name can be appended directly. The left operand is made a
// std::string because two char pointers cannot be joined with +.
const std::string kSchemas = std::string(ZELT_SOURCE_DIR) + "/schemas/";

TEST(ZeltNFe, CodigosDeRetorno) {
  // One code with the three answers expected together: in these rows a confirmed code is also
  // processed and not cancelled, the four cancellation codes are neither confirmed nor processed,
  // and 110 and 0 get false from all three.
  struct Caso { int cStat; bool confirmada, processado, cancelada; };
  for (const Caso& k : {Caso{100, true, true, false}, Caso{150, true, true, false},
                        Caso{101, false, false, true}, Caso{135, false, false, true},
                        Caso{151, false, false, true}, Caso{155, false, false, true},
                        Caso{110, false, false, false}, Caso{0, false, false, false}}) {
    SCOPED_TRACE(k.cStat);
    EXPECT_EQ(TZeltNFe::CstatConfirmada(k.cStat), k.confirmada);
    EXPECT_EQ(TZeltNFe::CstatProcessado(k.cStat), k.processado);
    EXPECT_EQ(TZeltNFe::CstatCancelada(k.cStat), k.cancelada);
  }
}

// The rule depends on version, model and state together. At 3.10 the same NFC-e is refused for
// state 13 and accepted for 35, and state 13 passes again with the NF-e model or with version
// 4.00. The rows for 2.00 and 3.00 are refused.
TEST(ZeltNFe, EhAutorizacao) {
  using V = TpcnVersaoDF;
  using M = TpcnModeloDF;
  struct Caso { V versao; M modelo; int uf; bool esperado; };
  for (const Caso& k : {Caso{V::ve310, M::moNFCe, 13, false}, Caso{V::ve310, M::moNFCe, 35, true},
                        Caso{V::ve310, M::moNFe, 13, true}, Caso{V::ve400, M::moNFCe, 13, true},
                        Caso{V::ve300, M::moNFe, 35, false}, Caso{V::ve200, M::moNFCe, 35, false}}) {
    // Packs the row into one number for the failure message. The uf values here stay below 100, so
    // the last two digits are the state.
    SCOPED_TRACE(static_cast<int>(k.versao) * 1000 + static_cast<int>(k.modelo) * 100 + k.uf);
    EXPECT_EQ(TZeltNFe::EhAutorizacao(k.versao, k.modelo, k.uf), k.esperado);
  }
}

TEST(ZeltNFe, IdentificaSchema) {
  // Wraps an event code in a minimal envelope. The blanks around the code are part of the test:
  // identification has to give the right kind in spite of them.
  const auto evento = [](const char* tipo) {
    return std::string("<envEvento><evento><infEvento Id=\"ID\"><tpEvento> ") + tipo +
           " </tpEvento></infEvento></evento></envEvento>";
  };
  struct Caso { std::string xml; TSchemaNFe esperado; };
  // Messages other than events are told apart by their own content, while envEvento needs its
  // tpEvento. Cancellation therefore has two results: schcancNFe for the cancNFe message and
  // schEnvEventoCancNFe for event 110111. The four 2102xx codes share one schema.
  const std::vector<Caso> casos = {
      {"<NFe><infNFe Id=\"NFe1\"></infNFe></NFe>", TSchemaNFe::schNfe},
      {"<cancNFe><infCanc/></cancNFe>", TSchemaNFe::schcancNFe},
      {"<inutNFe><infInut/></inutNFe>", TSchemaNFe::schInutNFe},
      {"<consStatServ/>", TSchemaNFe::schNfe},  // nothing recognisable
      {evento("110111"), TSchemaNFe::schEnvEventoCancNFe},
      {evento("210200"), TSchemaNFe::schEnvConfRecebto},
      {evento("210210"), TSchemaNFe::schEnvConfRecebto},
      {evento("210220"), TSchemaNFe::schEnvConfRecebto},
      {evento("210240"), TSchemaNFe::schEnvConfRecebto},
      {evento("110140"), TSchemaNFe::schEnvEPEC},
      {evento("110110"), TSchemaNFe::schEnvCCe},
      {evento("110192"), TSchemaNFe::schEnvCCe},  // any other kind reads as a correction letter
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.xml);
    EXPECT_EQ(TZeltNFe::IdentificaSchema(k.xml), k.esperado);
  }
}

// The version of each service comes from the schema folder: the exact file, else the highest
// one below; irregular names (a suffix after the version, a one-decimal version, a blank
// before ".xsd") read as the version they spell or as none.
TEST(ZeltNFe, ArquivosDeSchemaDosPacotesOficiais) {
  struct Caso {
    const char* pacote;
    TLayOut layout;
    // Version asked for; the file expected may carry a lower one, but not a higher one.
    double pedida;
    const char* arquivo;  // empty: none
  };
  using L = TLayOut;
  // Asking consStatServ for 3.50 falls back to 3.10, and asking for 2.00 finds nothing, since a
  // newer file is not a substitute. The two EPEC rows show the same limit: 4.00 gives 1.00, but
  // 0.50 passes over 1.00 and gives 0.01.
  const Caso casos[] = {
      {"PL_009_V4", L::LayNfeStatusServico, 4.00, "consStatServ_v4.00.xsd"},
      {"PL_009_V4", L::LayNfeStatusServico, 3.50, "consStatServ_v3.10.xsd"},
      {"PL_009_V4", L::LayNfeStatusServico, 2.00, ""},
      {"PL_009_V4", L::LayNfeAutorizacao, 4.00, "nfe_v4.00.xsd"},  // schema stem "Nfe"
      {"PL_009_V4", L::LayNfeInutilizacao, 4.00, "inutNFe_v4.00.xsd"},
      {"PL_009_V4", L::LayNfeConsulta, 4.00, "consSitNFe_v4.00.xsd"},
      {"PL_009_V4", L::LayNfeCadastro, 4.00, "consCad_v2.00.xsd"},
      {"PL_009_V4", L::LayNFeEvento, 4.00, "envEvento_v1.00.xsd"},
      {"PL_009_V4", L::LayDistDFeInt, 4.00, "distDFeInt_v1.01.xsd"},
      {"PL_009_V4", L::LayNFCeEPEC, 4.00, "eventoEPEC_v1.00.xsd"},
      {"PL_009_V4", L::LayNFCeEPEC, 0.50, "eventoEPEC_v0.01.xsd"},
      {"PL_009_V4", L::LayAdministrarCSCNFCe, 1.00, ""},  // no official schema
      {"PL_009_V4", L::LayNFeURLQRCode, 2.00, ""},         // an address, not a message
      {"PL_010_V1.21", L::LayNfeStatusServico, 4.00, "consStatServ_v4.00.xsd"},
      {"PL_010_V1.21", L::LayNfeAutorizacao, 4.00, "nfe_v4.00.xsd"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(std::string(k.pacote) + " " + NomeServicoDoLayOut(k.layout) + " " +
                 std::to_string(k.pedida));
    // A fresh component per row, so the folder and settings of one package cannot carry over to
    // the next.
    TZeltNFe nfe;
    nfe.Configuracoes().Arquivos().SetPathSchemas(kSchemas + k.pacote);
    // The folder was set without a trailing slash, so the component has to add the separator. An
    // empty name expects an empty result, not the bare folder.
    const std::string esperado = *k.arquivo ? kSchemas + k.pacote + "/" + k.arquivo : "";
    EXPECT_EQ(nfe.GerarNomeArqSchema(k.layout, k.pedida), esperado);
  }

  // The irregular names, through the search every schema lookup uses.
  struct CasoNome { const char* pacote; const char* nome; double pedida; const char* arquivo; double obtida; };
  // These rows call the search by schema name, without a layout. Besides the path they check the
  // version reported back: leiauteInutNFe asked at 5.00 yields the 4.00 file and reports 4.00.
  for (const CasoNome& k : {
           CasoNome{"PL_009_V4", "retEnvAverb", 1.00, "retEnvAverb_v1.00.xsd", 1.00},
           CasoNome{"PL_009_V4", "leiauteInutNFe", 4.00, "leiauteInutNFe_v4.00.xsd", 4.00},
           CasoNome{"PL_009_V4", "leiauteInutNFe", 5.00, "leiauteInutNFe_v4.00.xsd", 4.00},
           CasoNome{"PL_009_V4", "envCancelPProrrogNFe", 1.00, "envCancelPProrrogNFe_v1.0.xsd", 1.00},
           CasoNome{"PL_009_V4", "procEventoNFe", 1.00, "procEventoNFe_v1.00.xsd", 1.00},
           CasoNome{"PL_009_V4", "procEventoNFe", 100.0, "procEventoNFe_v99.99.xsd", 99.99},
           CasoNome{"PL_010_V1.21", "e112120", 1.00, "", 0},  // "1.00 " is no version
           CasoNome{"PL_010_V1.21", "e110111", 1.00, "e110111_v1.00.xsd", 1.00}}) {
    SCOPED_TRACE(std::string(k.pacote) + " " + k.nome + " " + std::to_string(k.pedida));
    TZeltNFe nfe;
    nfe.Configuracoes().Arquivos().SetPathSchemas(kSchemas + k.pacote);
    // CaminhoSchema takes the version as input and output: it enters as the one asked for and
    // leaves as the one found, or 0 when no file fits. It needs a variable of its own because the
    // row is const.
    double versao = k.pedida;
    const std::string esperado = *k.arquivo ? kSchemas + k.pacote + "/" + k.arquivo : "";
    EXPECT_EQ(nfe.CaminhoSchema(k.nome, versao), esperado);
    EXPECT_DOUBLE_EQ(versao, k.obtida);
  }
}

TEST(ZeltNFe, ArquivoDeSchemaDeEvento) {
  TZeltNFe nfe;
  // The test creates no such folder, yet full names are expected, so event names are composed from
  // the schema kind and version, not found by searching the disk.
  nfe.Configuracoes().Arquivos().SetPathSchemas("/x/Schemas");
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(TSchemaNFe::schcancNFe, 1), "/x/Schemas/e110111_v1.00.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(TSchemaNFe::schEnvEPEC, 1), "/x/Schemas/e110140NFe_v1.00.xsd");
  // The model changes the suffix of the EPEC file, from e110140NFe to e110140NFCe. The calls above
  // rely on the component starting as NF-e.
  nfe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(TSchemaNFe::schEnvEPEC, 1), "/x/Schemas/e110140NFCe_v1.00.xsd");
  // Version 0 stands for no version and gives an empty name, not a path ending in v0.00.
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(TSchemaNFe::schcancNFe, 0), "");
}

TEST(ZeltNFe, ModeloNamespaceESchemaDoServico) {
  TZeltNFe nfe;
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFe");
  EXPECT_EQ(nfe.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
  // The SSL object keeps a namespace of its own, which has to match the component's without the
  // caller setting it.
  EXPECT_EQ(nfe.SSL().NameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
  nfe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
  // Read after the switch to NFC-e: the resource name still says NFe, so both models share it.
  EXPECT_EQ(nfe.Configuracoes().WebServices().ResourceName(), "ZeltNFeServicos");

  struct Caso { const char* servico; const char* schema; };
  // Service names match regardless of letter case. A service without a message schema and an
  // unknown name both give an empty string, so the caller cannot tell them apart by this result.
  for (const Caso& k : {Caso{"NfeStatusServico", "consStatServ"}, Caso{"nfestatusservico", "consStatServ"},
                        Caso{"NfeConsultaCadastro", "consCad"}, Caso{"RecepcaoEvento", "envEvento"},
                        Caso{"NFeDistribuicaoDFe", "distDFeInt"}, Caso{"URL-QRCode", ""},
                        Caso{"Desconhecido", ""}}) {
    EXPECT_EQ(nfe.NomeSchemaDoServico(k.servico), k.schema) << k.servico;
  }
}

TEST(ZeltNFe, AjustarVersaoQRCode) {
  using Q = TpcnVersaoQrCode;
  using V = TpcnVersaoDF;
  // The layout has the last word over the requested version. With 4.00, veqr000 is raised to
  // veqr100 while 200 and 300 stay; 300 under layout 3.10 and 200 under 2.00 drop to veqr000.
  struct Caso { Q pedida; V layout; Q esperada; };
  for (const Caso& k : {Caso{Q::veqr000, V::ve400, Q::veqr100}, Caso{Q::veqr200, V::ve400, Q::veqr200},
                        Caso{Q::veqr300, V::ve400, Q::veqr300}, Caso{Q::veqr300, V::ve310, Q::veqr000},
                        Caso{Q::veqr200, V::ve200, Q::veqr000}}) {
    EXPECT_EQ(TZeltNFe::AjustarVersaoQRCode(k.pedida, k.layout), k.esperada);
  }
}

// Check digits worked out apart (modulo 11, weights 4, 3, 2, 9 ... 2 over 35 digits).
TEST(ZeltNFe, GerarChaveContingencia) {
  // Key parts in order: state (2 digits), emission digit, document (14), total in cents (14), ICMS
  // flag, ST flag, day (2), check digit. The first row reads 35, 5, 12345678000195,
  // 00000000123456, 1, 2, 05, 5. A flag is 1 when the amount is above zero and 2 when it is zero.
  struct Caso {
    const char* nome;
    TpcnTipoNFe tpNF;
    const char* ufDest;
    // The state is the first two digits of a city code: the recipient's on an outgoing note, the
    // issuer's on an incoming one, so the incoming row starts with 43 although its recipient is in
    // 35. City 0 gives a single 0, which shortens the key to 35 characters.
    int cMunDest, cMunEmit;
    TpcnTipoEmissao tpEmis;
    // Blanks around the number are dropped and a CPF is filled with zeros on the left to 14
    // digits. The foreign recipient's text becomes fourteen zeros.
    const char* cnpjcpf;
    const char* vNF;
    const char* vICMS;
    const char* vST;
    int dia;
    const char* chave;
  };
  using E = TpcnTipoEmissao;
  // The first three rows differ in the last cent digit, which has weight 6. The weighted sums are
  // 424, 442 and 430, with remainders 6, 2 and 1 modulo 11; eleven minus the remainder gives 5, 9
  // and 10, and the 10 is written as 0. The half cent 0.005 rounds up to one cent.
  const Caso casos[] = {
      {"saída FS-DA", TpcnTipoNFe::tnSaida, "SP", 3550308, 4314902, E::teFSDA, "12345678000195",
       "1234.56", "10", "0", 5, "355123456780001950000000012345612055"},
      {"dígito 9", TpcnTipoNFe::tnSaida, "SP", 3550308, 4314902, E::teFSDA, "12345678000195",
       "1234.59", "10", "0", 5, "355123456780001950000000012345912059"},
      {"resto até 1: dígito 0", TpcnTipoNFe::tnSaida, "SP", 3550308, 4314902, E::teFSDA, " 12345678000195 ",
       "1234.57", "10", "0", 5, "355123456780001950000000012345712050"},
      {"exterior", TpcnTipoNFe::tnSaida, "EX", 9999999, 4314902, E::teContingencia,
       "ESTRANGEIRO1", "10", "0", "0", 31, "992000000000000000000000000100022315"},
      {"entrada com CPF, meio centavo", TpcnTipoNFe::tnEntrada, "SP", 3550308, 4314902, E::teNormal,
       "12345678909", "0.005", "0", "1", 9, "430000123456789090000000000000121095"},
      {"SVC-RS", TpcnTipoNFe::tnSaida, "RS", 4314902, 3550308, E::teSVCRS, "12345678909",
       "0.005", "0", "1", 9, ""},
      {"sem município: 34 dígitos", TpcnTipoNFe::tnSaida, "SP", 0, 4314902, E::teFSDA,
       "12345678000195", "1234.56", "10", "0", 5, "05123456780001950000000012345612050"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TNFe nfe;
    nfe.Ide.tpNF = k.tpNF;
    nfe.Ide.tpEmis = k.tpEmis;
    // May has 31 days, so the row with day 31 is a valid date. Only the day enters the key, with
    // two digits.
    nfe.Ide.dEmi = TDateTime::EncodeDateTime(2024, 5, k.dia, 10, 0, 0);
    nfe.Dest.EnderDest.UF = k.ufDest;
    nfe.Dest.EnderDest.cMun = k.cMunDest;
    nfe.Emit.EnderEmit.cMun = k.cMunEmit;
    nfe.Dest.CNPJCPF = k.cnpjcpf;
    nfe.Total.ICMSTot.vNF = Currency::FromString(k.vNF);
    nfe.Total.ICMSTot.vICMS = Currency::FromString(k.vICMS);
    nfe.Total.ICMSTot.vST = Currency::FromString(k.vST);
    const std::string chave = TZeltNFe::GerarChaveContingencia(nfe);
    if (*k.chave) {
      EXPECT_EQ(chave, k.chave);
    } else {
      // An empty expected key means only the length and the first 17 characters are checked: state
      // 43, emission digit 7 and the padded CPF.
      ASSERT_EQ(chave.size(), 36u);
      EXPECT_EQ(chave.substr(0, 17), "43700012345678909");  // its emission digit is 7
    }
  }
}

TEST(ZeltNFe, StatusAvisaSoQuandoMuda) {
  TZeltNFe nfe;
  std::vector<TStatusZeltNFe> vistos;
  // The callback receives no argument and reads the status back from the component, so the new
  // value must be stored before the call.
  nfe.OnStatusChange = [&] { vistos.push_back(nfe.Status()); };
  EXPECT_EQ(nfe.Status(), TStatusZeltNFe::stIdle);
  // Setting the status it already has must not notify. Of the four calls here only the second and
  // the last change anything, hence two entries in the list.
  nfe.SetStatus(TStatusZeltNFe::stIdle);
  nfe.SetStatus(TStatusZeltNFe::stNFeStatusServico);
  nfe.SetStatus(TStatusZeltNFe::stNFeStatusServico);
  nfe.SetStatus(TStatusZeltNFe::stIdle);
  EXPECT_EQ(vistos, (std::vector<TStatusZeltNFe>{TStatusZeltNFe::stNFeStatusServico,
                                                 TStatusZeltNFe::stIdle}));
}

}  // namespace
}  // namespace zelt
