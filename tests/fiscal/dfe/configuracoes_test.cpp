// tests/fiscal/dfe/configuracoes_test.cpp
// The configuration: defaults, the setters' corrections, the library presets and their
// refusals, the facade reading the one copy, the INI form (secrets included) and LerParams.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "apoio_dfe.hpp"
#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/embaralhar.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/recursos.hpp"

namespace zelt {
namespace {

using teste::MensagemDe;
using teste::PastaTemporaria;
using teste::TDFeTeste;

// Uses a configuration with no component behind it. The values are written out literally because a
// settings file that lacks a key leaves the value in force, so a changed default would reach
// installations whose files never mention that key.
TEST(Configuracoes, PadroesDeUmaConfiguracaoNova) {
  TConfiguracoesNFe c;
  EXPECT_EQ(c.SessaoIni(), "NFe");
  EXPECT_EQ(c.Geral().SSLLib(), TSSLLib::libNone);
  // The getters ending in Codigo give the number behind an enum member or a state: 1 for the
  // emission form, 55 for the model, 35 for SP, 2 for the environment.
  EXPECT_EQ(c.Geral().FormaEmissaoCodigo(), 1);
  EXPECT_EQ(c.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_TRUE(c.Geral().Salvar());
  EXPECT_TRUE(c.Geral().RetirarAcentos());
  EXPECT_FALSE(c.Geral().IdentarXML());
  EXPECT_EQ(c.Geral().ModeloDF(), TpcnModeloDF::moNFe);
  EXPECT_EQ(c.Geral().ModeloDFCodigo(), 55);
  EXPECT_EQ(c.Geral().VersaoDF(), TpcnVersaoDF::ve400);
  EXPECT_EQ(c.Geral().VersaoQRCode(), TpcnVersaoQrCode::veqr200);
  EXPECT_TRUE(c.Geral().CamposFatObrigatorios());
  EXPECT_EQ(c.WebServices().UF(), "SP");
  EXPECT_EQ(c.WebServices().UFCodigo(), 35);
  EXPECT_EQ(c.WebServices().Ambiente(), TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(c.WebServices().AmbienteCodigo(), 2);
  EXPECT_EQ(c.WebServices().TimeOut(), 5000);
  EXPECT_EQ(c.WebServices().Tentativas(), 5);
  EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u);
  EXPECT_EQ(c.WebServices().SSLType(), TSSLType::LT_TLSv1_2);
  EXPECT_EQ(c.WebServices().QuebradeLinha(), "|");
  EXPECT_EQ(c.WebServices().ResourceName(), "ZeltNFeServicos");
  EXPECT_EQ(c.WebServices().TimeZoneConf().ModoDeteccao(), TTimeZoneModoDeteccao::tzSistema);
  EXPECT_TRUE(c.WebServices().VerificarCertificadoServidor());
  EXPECT_TRUE(c.Certificados().VerificarValidade());
  // The default paths are built from PastaDoPrograma(), so the expectations hold wherever the test
  // binary lies. The folders end in a slash, the services file does not.
  EXPECT_EQ(c.Arquivos().PathSalvar(), PastaDoPrograma() + "Docs/");
  EXPECT_EQ(c.Arquivos().PathSchemas(), PastaDoPrograma() + "Schemas/");
  EXPECT_EQ(c.Arquivos().IniServicos(), PastaDoPrograma() + "ZeltNFeServicos.ini");
  EXPECT_TRUE(c.Arquivos().Salvar());
  EXPECT_EQ(c.Arquivos().OrdenacaoPath().Count(), 0);

  TConfiguracoes base;  // the document-kind-neutral root
  EXPECT_EQ(base.SessaoIni(), "");
  EXPECT_EQ(base.WebServices().ResourceName(), "ZeltServicos");
  // The section name comes in through the constructor, and a null owner is accepted: the
  // configuration works without a component.
  EXPECT_EQ(TConfiguracoes(nullptr, "CTe").SessaoIni(), "CTe");
}

// One object goes through all the cases, so each starts from what the previous one left. The order
// of the rows is part of the test.
TEST(Configuracoes, SettersCorrigemOuIgnoramValoresInvalidos) {
  TConfiguracoesNFe c;
  // fica is the state expected afterwards. RS comes first so that "XX" and the empty text are seen
  // to keep the last valid state instead of returning to the default SP; DF at the end shows that
  // a valid one is still taken after the refusals.
  struct CasoUF { const char* uf; const char* fica; int codigo; };
  for (const CasoUF& k : {CasoUF{"RS", "RS", 43}, CasoUF{"rs", "RS", 43},  // lower case ignored
                          CasoUF{"XX", "RS", 43}, CasoUF{"", "RS", 43}, CasoUF{"DF", "DF", 53}}) {
    SCOPED_TRACE(k.uf);
    c.WebServices().SetUF(k.uf);
    EXPECT_EQ(c.WebServices().UF(), k.fica);
    EXPECT_EQ(c.WebServices().UFCodigo(), k.codigo);
  }

  struct CasoInt { int dado; int fica; };
  // Fewer than one try makes no sense: 0 and -1 leave the default 5, while 3 is taken as given.
  for (const CasoInt& k : {CasoInt{0, 5}, CasoInt{-1, 5}, CasoInt{3, 3}}) {
    c.WebServices().SetTentativas(k.dado);
    EXPECT_EQ(c.WebServices().Tentativas(), k.fica) << k.dado;
  }
  // 1000 ms is the floor: 500 and 0 read as 1000, and 2500 passes. The casts are there because the
  // setter takes an unsigned number while the table shares CasoInt with the signed one above.
  for (const CasoInt& k : {CasoInt{500, 1000}, CasoInt{0, 1000}, CasoInt{1000, 1000}, CasoInt{2500, 2500}}) {
    c.WebServices().SetIntervaloTentativas(static_cast<std::uint32_t>(k.dado));
    EXPECT_EQ(c.WebServices().IntervaloTentativas(), static_cast<std::uint32_t>(k.fica)) << k.dado;
  }

  struct CasoTexto { const char* dado; const char* fica; };
  // The identifier always has six digits here: "12" is filled with zeros on the left to "000012",
  // "1234567" is cut after the sixth digit, and a text that is no number becomes "000000".
  for (const CasoTexto& k : {CasoTexto{"12", "000012"}, CasoTexto{"1234567", "123456"},
                             CasoTexto{"abc", "000000"}, CasoTexto{"", "000000"}}) {
    c.Geral().SetIdCSC(k.dado);
    EXPECT_EQ(c.Geral().IdCSC(), k.fica) << k.dado;
  }
  c.Geral().SetCSC("  ABC123  ");
  EXPECT_EQ(c.Geral().CSC(), "ABC123");
  // The constant of the empty-CSC token keeps its two digits against anything else.
  EXPECT_EQ(c.Geral().ConstanteTokenCSC(), kConstanteTokenCSCPadrao);
  // Only a text of exactly two digits replaces the constant, as "42" does. "123", "a1" and the
  // empty text leave the "07" set by the first row.
  for (const CasoTexto& k : {CasoTexto{"07", "07"}, CasoTexto{"7", "07"}, CasoTexto{"123", "07"},
                             CasoTexto{"a1", "07"}, CasoTexto{"", "07"}, CasoTexto{"42", "42"}}) {
    c.Geral().SetConstanteTokenCSC(k.dado);
    EXPECT_EQ(c.Geral().ConstanteTokenCSC(), k.fica) << k.dado;
  }

  // A format needs at least one known mark, and "%MSG%" alone is enough; a text without any leaves
  // the default in force. The constant is handed over through data() as a C string, so it has to
  // stay null-terminated.
  for (const CasoTexto& k : {CasoTexto{"Sem marcas", kFormatoAlertaPadrao.data()},
                             CasoTexto{"", kFormatoAlertaPadrao.data()},
                             CasoTexto{"%MSG% apenas", "%MSG% apenas"}}) {
    c.Geral().SetFormatoAlerta(k.dado);
    EXPECT_EQ(c.Geral().FormatoAlerta(), k.fica) << k.dado;
  }

  c.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  EXPECT_EQ(c.Geral().ModeloDFCodigo(), 65);
  c.Geral().SetFormaEmissao(TpcnTipoEmissao::teOffLine);
  EXPECT_EQ(c.Geral().FormaEmissaoCodigo(), 9);
  c.WebServices().SetAmbiente(TpcnTipoAmbiente::taProducao);
  EXPECT_EQ(c.WebServices().AmbienteCodigo(), 1);

  // Day folders exist only inside month folders. Turning the day on therefore turns the month on,
  // and turning the month off takes the day with it.
  c.Arquivos().SetSepararPorDia(true);
  EXPECT_TRUE(c.Arquivos().SepararPorMes());
  c.Arquivos().SetSepararPorMes(false);
  EXPECT_FALSE(c.Arquivos().SepararPorDia());

  // Serial numbers are often copied from certificate viewers with spaces between the bytes; the
  // setter removes them and raises the case, so that comparisons need only one form.
  c.Certificados().SetNumeroSerie(" 0a 1b cd ");
  EXPECT_EQ(c.Certificados().NumeroSerie(), "0A1BCD");

  // Paths from Windows settings files land below the program's folder.
  c.Arquivos().SetPathSalvar("C:\\NFCe\\Docs");
  // The drive letter is dropped, the backslashes become slashes and a final slash is added:
  // "C:\NFCe\Docs" turns into "NFCe/Docs/" under the program's folder.
  EXPECT_EQ(c.Arquivos().PathSalvar(), PastaDoPrograma() + "NFCe/Docs/");
  // A path that is already absolute stays where it is; only the outer spaces go and the final
  // slash is added.
  c.Arquivos().SetPathSchemas(" /srv/schemas ");
  EXPECT_EQ(c.Arquivos().PathSchemas(), "/srv/schemas/");
}

// The preset of the three libraries, its recomputation and the facade's refusals.
TEST(Configuracoes, SSLLibAplicaPresetsERecalcula) {
  // A whole component is needed here, not a bare configuration, because each change is also
  // compared with what the facade reports.
  TDFeTeste dfe;
  TGeralConf& g = dfe.Configuracoes().Geral();

  struct Caso { TSSLLib lib; TSSLCryptLib c; TSSLHttpLib h; TSSLXmlSignLib x; };
  // Each row is a preset and the three libraries it stands for. libNone comes last, so it has to
  // clear the trio that the preset before it filled in.
  for (const Caso& k : {Caso{TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL, TSSLHttpLib::httpOpenSSL, TSSLXmlSignLib::xsLibXml2},
                        Caso{TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt, TSSLHttpLib::httpWinHttp, TSSLXmlSignLib::xsLibXml2},
                        Caso{TSSLLib::libNone, TSSLCryptLib::cryNone, TSSLHttpLib::httpNone, TSSLXmlSignLib::xsNone}}) {
    SCOPED_TRACE(NomeSSLLib(k.lib));
    g.SetSSLLib(k.lib);
    EXPECT_EQ(g.SSLLib(), k.lib);
    EXPECT_EQ(g.SSLCryptLib(), k.c);
    EXPECT_EQ(g.SSLHttpLib(), k.h);
    EXPECT_EQ(g.SSLXmlSignLib(), k.x);
    EXPECT_EQ(dfe.SSL().SSLCryptLib(), k.c);  // read by the facade
    EXPECT_EQ(dfe.SSL().SSLHttpLib(), k.h);
    EXPECT_EQ(dfe.SSL().SSLXmlSignLib(), k.x);
  }

  // One by one, the trio of a preset reads as that preset; one change makes it custom.
  g.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  // The loop left everything at none. With cryWinCrypt, httpWinHttp and xsLibXml2 in place the
  // trio equals the libWinCrypt row of the table above, and SSLLib() reports that preset although
  // nobody set it.
  g.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
  g.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libWinCrypt);
  // WinINet in place of WinHttp matches none of the presets, so the same computation now answers
  // libCustom.
  g.SetSSLHttpLib(TSSLHttpLib::httpWinINet);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
  g.SetSSLLib(TSSLLib::libOpenSSL);
  // libCustom names no trio, so setting it keeps the OpenSSL libraries of the line before.
  // SSLLib() must still answer libCustom, although those three on their own would read as
  // libOpenSSL.
  g.SetSSLLib(TSSLLib::libCustom);  // leaves the libraries alone
  EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
  EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);

  // Refused presets change nothing, in the configuration or in the facade.
  g.SetSSLLib(TSSLLib::libOpenSSL);
  // Starts from a complete OpenSSL preset so that a refusal that came after part of the trio had
  // been changed would show in one of the checks below.
  for (TSSLLib lib : {TSSLLib::libCapicom, TSSLLib::libCapicomVelmorSoap}) {
    SCOPED_TRACE(NomeSSLLib(lib));
    // rfind(text, 0) == 0 is a "starts with" test: only the fixed beginning of the message is
    // compared, and both presets share it.
    const std::string msg = MensagemDe([&] { g.SetSSLLib(lib); });
    EXPECT_EQ(msg.rfind("Suporte a libCapicom foi desativado por compilação", 0), 0u) << msg;
    EXPECT_EQ(g.SSLLib(), TSSLLib::libOpenSSL);
    EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
    EXPECT_EQ(g.SSLHttpLib(), TSSLHttpLib::httpOpenSSL);
    EXPECT_EQ(g.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
    EXPECT_EQ(dfe.SSL().SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
  }
  // The signing library refuses on its own too. The other two libraries still match the preset, so
  // SSLLib() staying at libOpenSSL proves that the trio as a whole did not move.
  struct Recusa { TSSLXmlSignLib x; const char* inicio; };
  for (const Recusa& k : {Recusa{TSSLXmlSignLib::xsXmlSec, "Suporte a \"xsXmlSec\" foi desativado por compilação"},
                          Recusa{TSSLXmlSignLib::xsMsXml, "Suporte a \"xsMsXml\" foi desativado por compilação"},
                          Recusa{TSSLXmlSignLib::xsMsXmlCapicom, "Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e sem a diretiva de compilação"}}) {
    const std::string msg = MensagemDe([&] { g.SetSSLXmlSignLib(k.x); });
    EXPECT_EQ(msg.rfind(k.inicio, 0), 0u) << msg;
    EXPECT_EQ(g.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
    EXPECT_EQ(g.SSLLib(), TSSLLib::libOpenSSL);
  }
}

// The configuration is the one owner of the settings the facade uses: the facade reads them
// there, and what is set through the facade lands there.
TEST(Configuracoes, AFachadaLeAConfiguracao) {
  TDFeTeste dfe;
  TConfiguracoesNFe& c = dfe.ConfNFe();
  c.WebServices().SetProxyHost("proxy.local");
  c.WebServices().SetProxyPort("3128");
  c.WebServices().SetProxyUser("usuario");
  c.WebServices().SetProxyPass("segredo");
  c.WebServices().SetTimeOut(9000);
  c.WebServices().SetTimeOutPorThread(true);
  c.WebServices().SetSSLType(TSSLType::LT_TLSv1_3);
  c.WebServices().SetCaminhoCA("/etc/nfce/icp-brasil.pem");
  c.Certificados().SetNumeroSerie("ab cd");
  c.Certificados().SetModuloPKCS11("/opt/token/p11.so");
  TDFeSSL& ssl = dfe.SSL();
  EXPECT_EQ(ssl.ProxyHost(), "proxy.local");
  EXPECT_EQ(ssl.ProxyPort(), "3128");
  EXPECT_EQ(ssl.ProxyUser(), "usuario");
  EXPECT_EQ(ssl.ProxyPass(), "segredo");
  EXPECT_EQ(ssl.TimeOut(), 9000);
  EXPECT_TRUE(ssl.TimeOutPorThread());
  EXPECT_EQ(ssl.SSLType(), TSSLType::LT_TLSv1_3);
  EXPECT_EQ(ssl.CaminhoCA(), "/etc/nfce/icp-brasil.pem");
  // The facade shows the corrected form, "AB CD" without its space, because it reads the
  // configuration's copy and not the text that was passed in.
  EXPECT_EQ(ssl.NumeroSerie(), "ABCD");
  EXPECT_EQ(ssl.ModuloPKCS11(), "/opt/token/p11.so");

  // Through the facade: its rule between the sources applies to the one copy.
  c.Certificados().SetArquivoPFX("/etc/nfce/a1.pfx");
  // A PFX file has just been set. The facade keeps a single certificate source, so this call must
  // empty ArquivoPFX as well as store the number.
  ssl.SetNumeroSerie("ef01");
  EXPECT_EQ(c.Certificados().NumeroSerie(), "EF01");
  EXPECT_EQ(c.Certificados().ArquivoPFX(), "");  // the serial number excludes the other sources
  ssl.SetTimeOut(7000);
  EXPECT_EQ(c.WebServices().TimeOut(), 7000);

  // The password is held once, by the configuration; the same value again changes nothing.
  EXPECT_TRUE(c.Certificados().SetSenha("1234"));
  EXPECT_EQ(ssl.Senha().Texto(), "1234");
  // The version counts changes of the certificate settings. It has to stand still when the same
  // password is set again and grow when another one comes in; the check asks for "greater", not
  // for a step of one.
  const std::uint64_t versao = c.Certificados().VersaoCertificado();
  ssl.SetSenha("1234");
  EXPECT_FALSE(c.Certificados().SetSenha("1234"));
  EXPECT_EQ(c.Certificados().VersaoCertificado(), versao);
  ssl.SetSenha("outra");
  EXPECT_EQ(c.Certificados().Senha().Texto(), "outra");
  EXPECT_GT(c.Certificados().VersaoCertificado(), versao);

  // Turning the server check off is allowed, and said in the log once.
  dfe.CapturarLog();
  // The check is on by default, so this is a real change from on to off, and that is what writes
  // the warning.
  c.WebServices().SetVerificarCertificadoServidor(false);
  EXPECT_FALSE(ssl.VerificarCertificadoServidor());
  ASSERT_EQ(dfe.Linhas.size(), 1u);
  EXPECT_NE(dfe.Linhas[0].find("AVISO"), std::string::npos);
  // Turning the check on writes nothing and turning it off again writes one more line, so three
  // changes in all give two lines.
  ssl.SetVerificarCertificadoServidor(true);
  ssl.SetVerificarCertificadoServidor(false);
  EXPECT_EQ(dfe.Linhas.size(), 2u);
}

// Every setting away from its default, so that a key that is not written or not read back
// shows up as a difference.
void PreencherTudo(TConfiguracoesNFe& c) {
  TGeralConfNFe& g = c.Geral();
  // OpenSSL with WinINet and LibXml2 belongs to no preset, so SSLLib() is libCustom after this.
  // The round trip relies on that to show that the three libraries are stored one by one.
  g.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  g.SetSSLHttpLib(TSSLHttpLib::httpWinINet);
  g.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  g.SetFormaEmissao(TpcnTipoEmissao::teOffLine);
  g.SetSalvar(false);
  g.SetExibirErroSchema(false);
  g.SetFormatoAlerta("%TAG% - %MSG%");
  g.SetRetirarAcentos(false);
  g.SetRetirarEspacos(false);
  g.SetIdentarXML(true);
  g.SetValidarDigest(false);
  g.SetIdCSC("2");
  g.SetCSC("CSC-SEGREDO-0001");
  g.SetConstanteTokenCSC("31");
  g.SetModeloDF(TpcnModeloDF::moNFCe);
  g.SetVersaoDF(TpcnVersaoDF::ve310);
  g.SetAtualizarXMLCancelado(true);
  g.SetVersaoQRCode(TpcnVersaoQrCode::veqr300);
  g.SetCamposFatObrigatorios(false);
  g.SetForcarGerarTagRejeicao938(TForcarGeracaoTag::fgtSempre);
  g.SetForcarGerarTagRejeicao906(TForcarGeracaoTag::fgtSomenteHomologacao);
  // 1u << 20 is 1048576 bytes; the second number limits the attributes of one element. Both differ
  // from the defaults and are looked for again after a reading from disk.
  g.SetLimitesXml(TZeltXmlLimites{1u << 20, 32});

  TWebServicesConf& w = c.WebServices();
  w.SetUF("PR");
  // Manual mode is set together with a fixed offset, so that both the mode and the text are values
  // that must survive the file.
  w.TimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  w.TimeZoneConf().SetTimeZoneStr("-04:00");
  w.SetCaminhoCA("/etc/nfce/ca");
  w.SetCaminhoCAAssinatura("/etc/nfce/ac-assinaturas.pem");
  w.SetVerificarCertificadoServidor(false);
  w.SetProxyHost("proxy.local");
  w.SetProxyPort("3128");
  w.SetProxyUser("joao");
  // The password contains '=', which is also what separates key and value in an INI line, so the
  // round trip would show a value cut at that sign.
  w.SetProxyPass("Pr0xy=Segr3do");
  w.SetAmbiente(TpcnTipoAmbiente::taProducao);
  w.SetSalvar(true);
  w.SetTimeOut(12000);
  w.SetTimeOutTotal(30000);
  w.SetTimeOutPorThread(true);
  w.SetVisualizar(true);
  w.SetAjustaAguardaConsultaRet(true);
  w.SetAguardarConsultaRet(3000);
  w.SetIntervaloTentativas(2500);
  w.SetTentativas(7);
  w.SetSSLType(TSSLType::LT_TLSv1_3);
  w.SetQuebradeLinha(";");

  TCertificadosConf& k = c.Certificados();
  // The configuration's own setters do not exclude one another as the facade's do: all the
  // certificate sources are filled at once here, so that each key has something to write.
  k.SetURLPFX("https://certs.local/a1.pfx");
  k.SetArquivoPFX("/etc/nfce/a1.pfx");
  // The length is given because the data has a zero byte in the middle: built from the plain
  // literal, the string would end after the first two bytes.
  k.SetDadosPFX(std::string("\x30\x82\x00\x01\xFF", 5));
  k.SetSenha("S3nh@-do-A1");
  k.SetNumeroSerie("0A1B");
  k.SetVerificarValidade(false);
  k.SetModuloPKCS11("/opt/token/pkcs11.so");

  TArquivosConfNFe& a = c.Arquivos();
  a.SetPathSalvar("/srv/nfce/docs");
  a.SetPathSchemas("/srv/nfce/schemas");
  a.SetIniServicos("/srv/nfce/servicos.ini");
  a.SetSalvar(false);
  a.SetAdicionarLiteral(true);
  a.SetSepararPorCNPJ(true);
  a.SetSepararPorIE(true);
  a.SetSepararPorModelo(true);
  a.SetSepararPorAno(true);
  // This also turns on the separation by month, which is why no call sets the month by itself.
  a.SetSepararPorDia(true);
  // The download settings are plain fields without setters, so nothing checks a value when it is
  // assigned; checks on them can only happen when the file is written.
  a.DownloadDFe().PathDownload = "/srv/nfce/down";
  a.DownloadDFe().SepararPorNome = true;
  a.SetSalvarEvento(true);
  a.SetSalvarApenasNFeProcessadas(true);
  a.SetEmissaoPathNFe(true);
  a.SetNormatizarMunicipios(true);
  a.SetPathNFe("/srv/nfce/nfe");
  a.SetPathInu("/srv/nfce/inu");
  a.SetPathEvento("/srv/nfce/evento");
  a.SetPathArquivoMunicipios("/srv/nfce/mun.txt");

  c.RespTec().SetIdCSRT(3);
  c.RespTec().SetCSRT("CSRT-SEGREDO-77");
}

// Runs once without ChaveCryptINI and once with it, because the key enters into how both passwords
// are stored.
TEST(Configuracoes, IniIdaEVoltaComSegredos) {
  for (const char* chave : {"", "chave-do-ini"}) {
    SCOPED_TRACE(std::string("ChaveCryptINI=") + chave);
    TConfiguracoesNFe a;
    a.SetChaveCryptINI(chave);
    PreencherTudo(a);
    TZeltIniFile ini;
    a.GravarIni(ini);

    TConfiguracoesNFe b;
    // The same key has to be in place before LerIni, since the passwords are unscrambled with it
    // while the file is read.
    b.SetChaveCryptINI(chave);
    b.LerIni(ini);
    TZeltIniFile ini2;
    b.GravarIni(ini2);
    // Comparing the two texts covers every written key at once, but they would also agree about a
    // setting that GravarIni leaves out. The checks on single values below cover that case for the
    // ones that matter most.
    EXPECT_EQ(ini2.Text(), ini.Text());  // every key written is read back, in the same order

    EXPECT_EQ(b.Certificados().Senha().Texto(), "S3nh@-do-A1");
    EXPECT_EQ(b.WebServices().ProxyPass(), "Pr0xy=Segr3do");
    EXPECT_EQ(b.Certificados().DadosPFX(), std::string("\x30\x82\x00\x01\xFF", 5));
    EXPECT_EQ(b.Geral().CSC(), "CSC-SEGREDO-0001");
    EXPECT_EQ(b.Geral().ConstanteTokenCSC(), "31");
    EXPECT_EQ(b.RespTec().CSRT(), "CSRT-SEGREDO-77");
    // The file holds the three libraries, not the preset; libCustom is worked out again from what
    // was read.
    EXPECT_EQ(b.Geral().SSLLib(), TSSLLib::libCustom);
    EXPECT_EQ(b.WebServices().TimeZoneConf().TimeZoneStr(), "-04:00");
    EXPECT_TRUE(b.Arquivos().SepararPorDia());
    EXPECT_EQ(b.Arquivos().DownloadDFe().PathDownload, "/srv/nfce/down");

    // The passwords are stored as the files always stored them: Base64 of the scrambled value.
    EXPECT_EQ(ini.ReadString("DFe", "Senha"), CodificarBase64(Embaralhar("S3nh@-do-A1", chave)));
    // Without a ChaveCryptINI, the proxy's password is scrambled with the proxy host. The host
    // therefore has to be known before the password can be read back.
    const std::string chaveProxy = *chave ? chave : "proxy.local";
    EXPECT_EQ(ini.ReadString("Proxy", "Senha"),
              CodificarBase64(Embaralhar("Pr0xy=Segr3do", chaveProxy)));
    // Searches the whole text, not just the two Senha keys, so a password written in clear under
    // another name would be found too.
    EXPECT_EQ(ini.Text().find("S3nh@-do-A1"), std::string::npos);
    EXPECT_EQ(ini.Text().find("Pr0xy=Segr3do"), std::string::npos);
  }
}

TEST(Configuracoes, IniEmArquivoSoParaODono) {
  PastaTemporaria pasta;
  TDFeTeste origem;
  PreencherTudo(origem.ConfNFe());
  const std::string arquivo = pasta / "nfce.ini";
  // The conversion to path chooses the overload that writes to disk; the one used in the round
  // trip above fills a TZeltIniFile in memory.
  origem.Configuracoes().GravarIni(std::filesystem::path(arquivo));

  struct stat st {};
  // An ASSERT, because the mode checked next means nothing if stat failed.
  ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and write
  // and shuts out group and others, since the file carries passwords and the CSC.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A fresh component that had nothing set: whatever its facade reports below can only have come
  // through the file.
  TDFeTeste destino;
  destino.Configuracoes().LerIni(std::filesystem::path(arquivo));
  EXPECT_EQ(destino.SSL().Senha().Texto(), "S3nh@-do-A1");  // the facade reads the configuration
  EXPECT_EQ(destino.SSL().ProxyPass(), "Pr0xy=Segr3do");
  EXPECT_EQ(destino.SSL().SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(destino.SSL().TimeOut(), 12000);
  EXPECT_EQ(destino.SSL().TimeOutTotal(), 30000);
  EXPECT_EQ(destino.SSL().LimitesXml().TamanhoMaximo, 1u << 20);
  EXPECT_EQ(destino.SSL().LimitesXml().AtributosPorElemento, 32u);
  EXPECT_FALSE(destino.SSL().VerificarCertificadoServidor());
}

// The settings specific to a document kind go into the section named by SessaoIni(). The neutral
// root has no such name, so only the two shared sections are written.
TEST(Configuracoes, IniSemSessaoGravaSoDFeEProxy) {
  TConfiguracoes c;
  TZeltIniFile ini;
  c.GravarIni(ini);
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"DFe", "Proxy"}));
  // The whole list is compared, order included: a new shared key has to be added here in the place
  // where GravarIni writes it.
  EXPECT_EQ(ini.ReadSection("DFe"),
            (std::vector<std::string>{"SSLCryptLib", "SSLHttpLib", "SSLXmlSignLib", "UF",
                                      "TimeZone.Modo", "TimeZone.Str", "CaminhoCA",
                                      "CaminhoCAAssinatura", "VerificarCertServidor", "URLPFX", "ArquivoPFX", "DadosPFX",
                                      "Senha", "NumeroSerie", "VerificarValidade",
                                      "ModuloPKCS11"}));
}

TEST(Configuracoes, IniComValoresForaDasFaixas) {
  // Each value fails in its own way: "zz" is no state, 77 and 9 are outside their enums, "###" is
  // no Base64, -3 and 10 lie below their minimums, "abc" has no digits. ModeloDF=1 is the valid
  // one among them.
  TZeltIniFile ini;
  ini.SetText(
      "[DFe]\nUF=zz\nSSLCryptLib=77\nSenha=###\n"
      "[NFe]\nTentativas=-3\nIntervaloTentativas=10\nAmbiente=9\nModeloDF=1\nIdCSC=abc\n");
  TConfiguracoesNFe c;
  // Set beforehand so that a kept password can be told from one emptied by the unreadable value.
  c.Certificados().SetSenha("anterior");
  c.LerIni(ini);
  EXPECT_EQ(c.WebServices().UF(), "SP");
  EXPECT_EQ(c.Geral().SSLCryptLib(), TSSLCryptLib::cryNone);  // no such member: kept
  EXPECT_EQ(c.Certificados().Senha().Texto(), "anterior");     // no Base64: kept
  EXPECT_EQ(c.WebServices().Tentativas(), 5);
  EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u);
  // An environment that does not exist leaves the test environment in force, never production.
  EXPECT_EQ(c.WebServices().Ambiente(), TpcnTipoAmbiente::taHomologacao);
  // The key stores the enum's position and not the fiscal code: 1 is taken as the NFC-e model,
  // whose code is 65.
  EXPECT_EQ(c.Geral().ModeloDFCodigo(), 65);
  // Read values go through the same correction as SetIdCSC, which turns "abc" into six zeros.
  EXPECT_EQ(c.Geral().IdCSC(), "000000");
}

// A line break in a text setting would end its line in the settings file and make the rest a
// key of its own: every text setter refuses such a value (the setting keeps what it held), so
// the file written and read back holds exactly the keys it held, and no setting moves.
TEST(Configuracoes, QuebraDeLinhaNumValorNaoInjetaChaves) {
  // Mixes the three kinds of line end, CR LF, a lone LF and a lone CR. Written as it stands, it
  // would switch off the server check, set the time-out to 0, open other sections and change the
  // state.
  const std::string injecao =
      "x\r\nVerificarCertServidor=0\nTimeout=0\r[NFe]\nPathSalvar=/tmp/invasor\n[DFe]\nUF=RS";
  using C = TConfiguracoesNFe;
  // Definir gets both the configuration and the facade because some settings can be reached
  // through either. It is a plain function pointer, so the rows must be lambdas without captures.
  struct Ajuste {
    const char* Nome;
    void (*Definir)(C&, TDFeSSL&, const std::string&);
  };
  // A new text setter needs a row here, and a second one if the facade offers it too.
  // FormatoAlerta puts "%MSG%" in front so that the value is refused for its line break and not
  // for having no mark.
  const Ajuste ajustes[] = {
      {"CaminhoCA", [](C& c, TDFeSSL&, const std::string& v) { c.WebServices().SetCaminhoCA(v); }},
      {"CaminhoCA pela fachada", [](C&, TDFeSSL& f, const std::string& v) { f.SetCaminhoCA(v); }},
      {"CaminhoCAAssinatura", [](C& c, TDFeSSL&, const std::string& v) { c.WebServices().SetCaminhoCAAssinatura(v); }},
      {"CaminhoCAAssinatura pela fachada", [](C&, TDFeSSL& f, const std::string& v) { f.SetCaminhoCAAssinatura(v); }},
      {"ArquivoPFX", [](C& c, TDFeSSL&, const std::string& v) { c.Certificados().SetArquivoPFX(v); }},
      {"ArquivoPFX pela fachada", [](C&, TDFeSSL& f, const std::string& v) { f.SetArquivoPFX(v); }},
      {"URLPFX", [](C& c, TDFeSSL&, const std::string& v) { c.Certificados().SetURLPFX(v); }},
      {"URLPFX pela fachada", [](C&, TDFeSSL& f, const std::string& v) { f.SetURLPFX(v); }},
      {"NumeroSerie", [](C& c, TDFeSSL&, const std::string& v) { c.Certificados().SetNumeroSerie(v); }},
      {"ModuloPKCS11", [](C& c, TDFeSSL&, const std::string& v) { c.Certificados().SetModuloPKCS11(v); }},
      {"ProxyHost", [](C& c, TDFeSSL&, const std::string& v) { c.WebServices().SetProxyHost(v); }},
      {"ProxyPort", [](C& c, TDFeSSL&, const std::string& v) { c.WebServices().SetProxyPort(v); }},
      {"ProxyUser", [](C& c, TDFeSSL&, const std::string& v) { c.WebServices().SetProxyUser(v); }},
      {"QuebradeLinha", [](C& c, TDFeSSL&, const std::string& v) { c.WebServices().SetQuebradeLinha(v); }},
      {"ResourceName", [](C& c, TDFeSSL&, const std::string& v) { c.WebServices().SetResourceName(v); }},
      {"FormatoAlerta", [](C& c, TDFeSSL&, const std::string& v) { c.Geral().SetFormatoAlerta("%MSG%" + v); }},
      {"CSC", [](C& c, TDFeSSL&, const std::string& v) { c.Geral().SetCSC(v); }},
      {"CSRT", [](C& c, TDFeSSL&, const std::string& v) { c.RespTec().SetCSRT(v); }},
      {"PathSalvar", [](C& c, TDFeSSL&, const std::string& v) { c.Arquivos().SetPathSalvar(v); }},
      {"PathSchemas", [](C& c, TDFeSSL&, const std::string& v) { c.Arquivos().SetPathSchemas(v); }},
      {"IniServicos", [](C& c, TDFeSSL&, const std::string& v) { c.Arquivos().SetIniServicos(v); }},
      {"PathNFe", [](C& c, TDFeSSL&, const std::string& v) { c.Arquivos().SetPathNFe(v); }},
      {"PathInu", [](C& c, TDFeSSL&, const std::string& v) { c.Arquivos().SetPathInu(v); }},
      {"PathEvento", [](C& c, TDFeSSL&, const std::string& v) { c.Arquivos().SetPathEvento(v); }},
      {"PathArquivoMunicipios",
       [](C& c, TDFeSSL&, const std::string& v) { c.Arquivos().SetPathArquivoMunicipios(v); }},
  };
  // The reference has every setting away from its default. A setter that fell back to the default
  // or to an empty text would therefore differ from it just as much as one that took the value.
  TDFeTeste referencia;
  PreencherTudo(referencia.ConfNFe());
  TZeltIniFile esperado;
  referencia.Configuracoes().GravarIni(esperado);
  for (const Ajuste& a : ajustes) {
    // The two short values hold a single CR and a single LF, so a setter that looks for only one
    // of them fails on the other.
    for (const std::string& v : {injecao, std::string("x\ry"), std::string("x\ny")}) {
      SCOPED_TRACE(std::string(a.Nome) + " " + (v == injecao ? "injeção" : "quebra"));
      TDFeTeste dfe;
      PreencherTudo(dfe.ConfNFe());
      // For the facade's certificate setters, the refusal must also come before the other sources
      // are cleared: PreencherTudo filled them all, and the text below compares them all.
      a.Definir(dfe.ConfNFe(), dfe.SSL(), v);
      TZeltIniFile ini;
      dfe.Configuracoes().GravarIni(ini);
      EXPECT_EQ(ini.Text(), esperado.Text());

      // A second pass through a new component: what was written must also read back as the same
      // keys, with none moved to another section.
      TDFeTeste lido;
      lido.Configuracoes().LerIni(ini);
      TZeltIniFile deNovo;
      lido.Configuracoes().GravarIni(deNovo);
      EXPECT_EQ(deNovo.Text(), esperado.Text());
      EXPECT_EQ(lido.SSL().TimeOut(), 12000);
    }
  }

  // A field that has no setter to refuse it is refused when written: no file with it.
  PastaTemporaria pasta;
  const std::string arquivo = pasta / "nfce.ini";
  // A good file is written first, so that the refusal further down has something it could damage.
  referencia.Configuracoes().GravarIni(std::filesystem::path(arquivo));
  referencia.ConfNFe().Arquivos().DownloadDFe().PathDownload = "/srv/down" + injecao;
  // The message names the section and the key, not the value, so whoever runs into it knows which
  // setting to correct.
  EXPECT_EQ(MensagemDe([&] { referencia.Configuracoes().GravarIni(std::filesystem::path(arquivo)); }),
            "O valor de [NFe] Download.PathDownload tem quebra de linha e não pode ser gravado");
  // The earlier file is still whole: the value is refused before anything on disk is replaced.
  EXPECT_EQ(LerArquivo(arquivo), esperado.Text());
}

// A time-out read from a file that is no positive number of milliseconds in range reads as the
// default: a send never waits for ever. The deadline of a whole exchange derives from it
// unless it has a value of its own; the deadline of an operation of several exchanges (a
// sale's) is one exchange's plus two time-outs.
TEST(Configuracoes, TimeOutDoArquivoForaDaFaixaLeOPadrao) {
  // Prazo is TimeOutTotal when that is positive and otherwise four time-outs; PrazoOperacao adds
  // two more time-outs. With 12000 and 30000 that gives 30000 and 30000 + 24000 = 54000; with 1500
  // and no total, 6000 and 9000.
  struct Caso { const char* Linhas; int TimeOut; int TimeOutTotal; int Prazo; int PrazoOperacao; };
  // 600001 and 3600001 are already beyond the ranges of the time-out and of the total, and
  // 99999999999 does not fit a 32-bit integer: it must read as out of range and not wrap to some
  // other number. A refused total reads as 0, meaning derived.
  const Caso casos[] = {
      {"Timeout=12000\nTimeoutTotal=30000", 12000, 30000, 30000, 54000},
      {"Timeout=1\nTimeoutTotal=0", 1, 0, 4, 6},
      {"Timeout=0", 5000, 0, 20000, 30000},
      {"Timeout=-5", 5000, 0, 20000, 30000},
      {"Timeout=600001", 5000, 0, 20000, 30000},
      {"Timeout=99999999999", 5000, 0, 20000, 30000},
      {"Timeout=abc", 5000, 0, 20000, 30000},
      {"Timeout=1500\nTimeoutTotal=-1", 1500, 0, 6000, 9000},
      {"Timeout=1500\nTimeoutTotal=3600001", 1500, 0, 6000, 9000},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Linhas);
    TDFeTeste dfe;
    // Neither the default nor a value of the table, so a result of 5000 proves that a bad time-out
    // goes to the default and does not keep what was set.
    dfe.ConfNFe().WebServices().SetTimeOut(7000);
    TZeltIniFile ini;
    ini.SetText(std::string("[NFe]\n") + c.Linhas + "\n");
    dfe.Configuracoes().LerIni(ini);
    EXPECT_EQ(dfe.SSL().TimeOut(), c.TimeOut);
    EXPECT_EQ(dfe.SSL().TimeOutTotal(), c.TimeOutTotal);
    EXPECT_EQ(dfe.SSL().TempoLimiteDaTroca(), c.Prazo);
    EXPECT_EQ(dfe.SSL().TempoLimiteDaOperacao(), c.PrazoOperacao);
  }
  // Keys that are not there keep what is set; set in code, TimeOut 0 still means "none".
  TDFeTeste dfe;
  dfe.ConfNFe().WebServices().SetTimeOut(7000);
  dfe.ConfNFe().WebServices().SetTimeOutTotal(9000);
  // An empty file changes nothing. The total of 9000 is now a value of its own, so an operation
  // gets 9000 + 2 * 7000 = 23000.
  dfe.Configuracoes().LerIni(TZeltIniFile());
  EXPECT_EQ(dfe.SSL().TimeOut(), 7000);
  EXPECT_EQ(dfe.SSL().TempoLimiteDaTroca(), 9000);
  EXPECT_EQ(dfe.SSL().TempoLimiteDaOperacao(), 23000);
  // A total of 0 goes back to deriving the deadline. With TimeOut at 0 as well, the derivation
  // uses the default 5000, so an exchange still ends after 20000 ms and an operation after 30000.
  dfe.SSL().SetTimeOutTotal(0);
  dfe.SSL().SetTimeOut(0);
  EXPECT_EQ(dfe.SSL().TimeOut(), 0);
  EXPECT_EQ(dfe.SSL().TempoLimiteDaTroca(), 20000);
  EXPECT_EQ(dfe.SSL().TempoLimiteDaOperacao(), 30000);
}

// The parse bounds are a setting of the configuration, read by the facade's signer: a text
// beyond them is refused before it is parsed.
TEST(Configuracoes, LimitesDeLeituraXml) {
  TDFeTeste dfe;
  TGeralConf& g = dfe.ConfNFe().Geral();
  EXPECT_EQ(g.LimitesXml().TamanhoMaximo, TZeltXmlLimites().TamanhoMaximo);
  EXPECT_EQ(g.LimitesXml().AtributosPorElemento, TZeltXmlLimites().AtributosPorElemento);
  g.SetLimitesXml(TZeltXmlLimites{0, 0});  // no bound at all is no setting: the defaults
  EXPECT_EQ(g.LimitesXml().TamanhoMaximo, TZeltXmlLimites().TamanhoMaximo);

  TZeltIniFile ini;
  ini.SetText("[NFe]\nLimiteXml.TamanhoMaximo=-1\nLimiteXml.AtributosPorElemento=abc\n");
  // Set after the defaults were checked and before the reading, so that kept values can be told
  // from restored ones. Unlike the time-out, a bad limit in the file leaves the present one.
  g.SetLimitesXml(TZeltXmlLimites{4096, 8});
  dfe.Configuracoes().LerIni(ini);
  EXPECT_EQ(g.LimitesXml().TamanhoMaximo, 4096u);  // not a positive number: kept
  EXPECT_EQ(g.LimitesXml().AtributosPorElemento, 8u);

  // A new configuration has no signing library chosen, and the facade needs one before it can be
  // asked to verify anything.
  dfe.ConfNFe().Geral().SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  // The markup before the text takes 23 bytes and the markup after it 15, which with the 5000
  // letters gives the 5038 bytes named in the message.
  const std::string grande = "<NFe><infNFe Id=\"NFe1\">" + std::string(5000, 'a') + "</infNFe></NFe>";
  std::string erro;
  // The document has no signature and would fail anyway, so the text of the error is what shows
  // that the size limit stopped it.
  EXPECT_FALSE(dfe.SSL().VerificarAssinatura(grande, erro, "infNFe"));
  EXPECT_NE(erro.find("Documento XML com 5038 bytes excede o limite de 4096 bytes"), std::string::npos) << erro;
}

TEST(Configuracoes, AssignCopiaTudo) {
  TConfiguracoesNFe a;
  PreencherTudo(a);
  // PreencherTudo leaves this list alone, so an item is added by hand and its copy is checked by
  // the count below.
  a.Arquivos().OrdenacaoPath().New().Item = TTagOrdenacaoPath::opIE;
  TDFeTeste dfe;
  // Called through the reference to the base class, yet the fields that only the NF-e
  // configuration has must be copied too; the comparison of the two INI texts covers them.
  dfe.Configuracoes().Assign(a);
  TZeltIniFile ia, ib;
  a.GravarIni(ia);
  dfe.Configuracoes().GravarIni(ib);
  EXPECT_EQ(ib.Text(), ia.Text());
  EXPECT_EQ(dfe.ConfNFe().Arquivos().OrdenacaoPath().Count(), 1);
  // The facade follows at once, since it keeps no copy of its own that would need refreshing after
  // Assign.
  EXPECT_EQ(dfe.SSL().ProxyHost(), "proxy.local");
  EXPECT_EQ(dfe.SSL().SSLHttpLib(), TSSLHttpLib::httpWinINet);
}

TEST(Configuracoes, ParametrosDeServicos) {
  PastaTemporaria pasta;
  TConfiguracoesNFe c;
  // Here a missing file is an error, because the caller named it; the version without a path,
  // further down, falls back instead.
  EXPECT_EQ(MensagemDe([&] { c.LerParams(pasta / "falta.ini"); }),
            "Arquivo de Parâmetro não encontrado: " + (pasta / "falta.ini"));
  // Written with CR LF to check that the lines come out without the CR, and that the final line
  // end adds no empty entry.
  GravarArquivo(pasta / "param.ini", "[NFe_SP_H]\r\nNfeStatusServico_4.00=https://a\r\n");
  c.LerParams(pasta / "param.ini");
  EXPECT_EQ(c.WebServices().Params(),
            (std::vector<std::string>{"[NFe_SP_H]", "NfeStatusServico_4.00=https://a"}));

  // WebServices.LerParams: the file IniServicos first, the built-in text when it gives nothing.
  c.WebServices().SetResourceName("ZeltServicosDeTeste");
  // The missing file is not reported this time. The search goes on to the built-in text, and only
  // when that is lacking as well does the error name the resource.
  c.Arquivos().SetIniServicos(pasta / "nao-existe.ini");
  EXPECT_EQ(MensagemDe([&] { c.WebServices().LerParams(); }),
            "Recurso ZeltServicosDeTeste não encontrado");
  // Registered in capitals while ResourceName holds mixed case: the name must be found regardless
  // of case.
  RegistrarRecurso("ZELTSERVICOSDETESTE", "[Embutido]\nX=1\n");
  c.WebServices().LerParams();
  EXPECT_EQ(c.WebServices().Params().front(), "[Embutido]");
  // With the resource still registered, the file now wins. Its section being the first entry also
  // shows that each reading replaces the parameters and does not append to them.
  c.Arquivos().SetIniServicos(pasta / "param.ini");
  c.WebServices().LerParams();
  EXPECT_EQ(c.WebServices().Params().front(), "[NFe_SP_H]");
}

}  // namespace
}  // namespace zelt
