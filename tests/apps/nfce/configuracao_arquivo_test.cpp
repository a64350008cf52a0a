// tests/apps/nfce/configuracao_arquivo_test.cpp
// The settings file read into the working copy and applied to real components (an issuing
// component, a receipt printer on a file port, recording DANFEs): a first start without a file,
// a file the Windows program wrote, the rule of seconds and its conversion error, the library
// presets, the DANFE link, the state list, load -> save -> load, and the certificate's expiry.
#include "apps/nfce/configuracao_arquivo.hpp"

#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"
#include "printing/device/pos_printer.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "danfe_gravador.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

// The program's components around one settings file in a scratch folder.
struct Ambiente {
  teste::PastaDescartavel Pasta{"zelt_conf"};
  TZeltNFe NFe;
  TZeltPosPrinter Impressora;
  teste::TDanfesGravadores Danfes;
  TCorreioNFCe Correio;
  std::unique_ptr<TConfiguracaoIniNFCe> Conf;

  Ambiente() {
    PrepararImpressoraInicial(Impressora);
    Conf = std::make_unique<TConfiguracaoIniNFCe>(*Pasta, TComponentesNFCe{NFe, Impressora, Danfes, Correio});
  }
  void Arquivo(const std::string& texto, const char* nome = "nfce.ini") {
    teste::GravarArquivo(Pasta / nome, texto);
  }
  TConfiguracaoNFCe& V() { return Conf->Valores(); }
  TConfiguracoesNFe& C() { return NFe.Configuracoes(); }
};

unsigned Modo(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
}

// The shop's time is its state's once the settings are applied (a machine on UTC, a shop in
// Amazonas, -04:00; in São Paulo, -03:00); before that, the machine's.
TEST(ConfiguracaoArquivo, HoraDaLojaNoFusoDoEstado) {
  const TRelogioFixo utc(TDateTime::EncodeDateTime(2024, 5, 6, 12, 0, 0));
  struct Caso {
    const char* uf;
    int hora;
  };
  for (const Caso& c : {Caso{"AM", 8}, Caso{"SP", 9}}) {
    SCOPED_TRACE(c.uf);
    Ambiente a;
    EXPECT_EQ(a.Conf->AgoraNaLoja(utc), utc.Agora());
    a.Arquivo(std::string("[WebService]\nUF=") + c.uf + "\n");
    a.Conf->pCarregaConfiguracaoIni();
    EXPECT_EQ(a.Conf->AgoraNaLoja(utc).Format("dd/mm/yyyy hh:nn:ss"),
              "06/05/2024 0" + std::to_string(c.hora) + ":00:00");
  }
}

TEST(ConfiguracaoArquivo, PrimeiroInicioSemArquivo) {
  Ambiente a;
  a.Conf->pCarregaConfiguracaoIni();
  EXPECT_EQ(a.Conf->ArquivoLido(), "");
  EXPECT_FALSE(fs::exists(a.Pasta / "nfce.ini"));  // reading writes nothing

  // the pages: libWinCrypt with its preset, layout 4.00, QR version 2, SP, production
  const TConfiguracaoNFCe& v = a.V();
  EXPECT_EQ(v.Certificado.SSLLib, 4);
  EXPECT_EQ(v.Certificado.CryptLib, 3);    // cryWinCrypt
  EXPECT_EQ(v.Certificado.HttpLib, 2);     // httpWinHttp
  EXPECT_EQ(v.Certificado.XmlSignLib, 4);  // xsLibXml2
  EXPECT_EQ(v.Geral.VersaoDF, 3);
  EXPECT_EQ(v.Geral.VersaoQRCode, 2);
  EXPECT_EQ(v.WebService.UF, "SP");
  EXPECT_EQ(v.WebService.Ambiente, 0);
  EXPECT_EQ(v.WebService.TimeOut, 5000);
  EXPECT_EQ(v.WebService.SSLType, 5);
  EXPECT_EQ(v.WebService.Tentativas, "5");
  EXPECT_EQ(v.WebService.Aguardar, "0");
  EXPECT_EQ(v.WebService.Intervalo, "0");
  EXPECT_EQ(v.Certificado.AlertaVencimento, "10");
  EXPECT_EQ(v.Geral.PathSchemas, (a.Pasta / "Schemas" / "ve400").string());
  EXPECT_EQ(v.Geral.PathSalvar, (a.Pasta / "Logs").string());
  EXPECT_EQ(v.PosPrinter.Modelo, 1);
  EXPECT_EQ(v.PosPrinter.Porta, "");  // no port until the shop chooses one
  EXPECT_EQ(v.PosPrinter.PaginaDeCodigo, 2);
  EXPECT_EQ(v.PosPrinter.LinhasEntreCupons, 5);
  EXPECT_EQ(v.PosPrinter.EspacoLinhas, 30);
  EXPECT_EQ(v.NFCe.ultNFCeEmitida, "0");

  // the component
  TConfiguracoesNFe& c = a.C();
  EXPECT_EQ(c.Geral().SSLLib(), TSSLLib::libWinCrypt);
  EXPECT_EQ(c.Geral().SSLHttpLib(), TSSLHttpLib::httpWinHttp);
  EXPECT_EQ(c.Geral().VersaoDF(), TpcnVersaoDF::ve400);
  EXPECT_EQ(c.Geral().ModeloDF(), TpcnModeloDF::moNFe);
  EXPECT_EQ(c.WebServices().UF(), "SP");
  EXPECT_EQ(c.WebServices().Ambiente(), TpcnTipoAmbiente::taProducao);
  EXPECT_EQ(c.WebServices().AguardarConsultaRet(), 0u);
  EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u);
  EXPECT_EQ(c.WebServices().Tentativas(), 5);
  EXPECT_EQ(c.WebServices().TimeOut(), 5000);
  EXPECT_EQ(c.WebServices().SSLType(), TSSLType::LT_TLSv1_2);
  EXPECT_EQ(c.Arquivos().PathSchemas(), (a.Pasta / "Schemas" / "ve400").string() + "/");
  EXPECT_TRUE(c.Arquivos().SalvarApenasNFeProcessadas());
  // saved requests and answers go to the document folder, not to the Logs key
  EXPECT_EQ(c.Arquivos().PathSalvar(), c.Arquivos().GetPathNFe({}, {}, {}, 0));
  // model NF-e: its DANFE, with the pages' print settings
  EXPECT_EQ(a.NFe.DANFE(), &a.Danfes.NFe);
  EXPECT_EQ(a.Danfes.NFe.TipoDANFE(), TpcnTipoImpressao::tiRetrato);
  EXPECT_FALSE(a.Danfes.NFe.MostraPreview());
  EXPECT_EQ(a.Correio.FromName, "Projeto Zelt - ZeltNFe");
}

// Each row: the three wait fields as typed; what the component takes and what the fields then
// show (an empty field shows the component's value instead of being applied).
TEST(ConfiguracaoArquivo, RegraDosSegundos) {
  struct Caso {
    const char *aguardar, *tentativas, *intervalo;
    std::uint32_t aguardarMs;
    int tentativasAplicadas;
    std::uint32_t intervaloMs;
    const char *aguardarMostrado, *tentativasMostradas, *intervaloMostrado;
  };
  const Caso casos[] = {
      {"15", "3", "2", 15000, 3, 2000, "15", "3", "2"},
      {"15000", "5", "1000", 15000, 5, 1000, "15000", "5", "1000"},
      {"999", "5", "999", 999000, 5, 999000, "999", "5", "999"},
      {"1000", "0", "0", 1000, 5, 1000, "1000", "0", "0"},
      {" 7 ", "5", "5", 7000, 5, 5000, " 7 ", "5", "5"},
      // empty fields: the component's current values (here those of the row above)
      {"", "", "", 7000, 5, 5000, "7000", "5", "5000"},
  };
  Ambiente a;
  a.Conf->pCarregaConfiguracaoIni();
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.aguardar) + "/" + c.tentativas + "/" + c.intervalo);
    a.V().WebService.Aguardar = c.aguardar;
    a.V().WebService.Tentativas = c.tentativas;
    a.V().WebService.Intervalo = c.intervalo;
    a.Conf->pAplicaConfiguracaoNFe();
    EXPECT_EQ(a.C().WebServices().AguardarConsultaRet(), c.aguardarMs);
    EXPECT_EQ(a.C().WebServices().Tentativas(), c.tentativasAplicadas);
    EXPECT_EQ(a.C().WebServices().IntervaloTentativas(), c.intervaloMs);
    EXPECT_EQ(a.V().WebService.Aguardar, c.aguardarMostrado);
    EXPECT_EQ(a.V().WebService.Tentativas, c.tentativasMostradas);
    EXPECT_EQ(a.V().WebService.Intervalo, c.intervaloMostrado);
  }
}

// A wait that is no number stops the applying: what came before it is in force, what comes
// after it (time-out, proxy, files, DANFE, the e-mail settings) is not.
TEST(ConfiguracaoArquivo, EsperaNaoNumericaInterrompe) {
  Ambiente a;
  a.Arquivo(
      "[WebService]\nUF=RS\nAmbiente=1\nAguardar=15s\nTimeOut=9000\n"
      "[Proxy]\nHost=proxy.loja\n[Email]\nHost=smtp.loja\n[DANFE]\nTipo=1\n");
  try {
    a.Conf->pCarregaConfiguracaoIni();
    ADD_FAILURE() << "sem exceção";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'15s' não é um valor inteiro válido");
  }
  EXPECT_EQ(a.V().WebService.UF, "RS");  // the values were read
  EXPECT_EQ(a.C().WebServices().UF(), "RS");
  EXPECT_EQ(a.C().WebServices().Ambiente(), TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(a.C().WebServices().TimeOut(), 5000);
  EXPECT_EQ(a.C().WebServices().ProxyHost(), "");
  EXPECT_EQ(a.Correio.Host, "");
  EXPECT_EQ(a.Danfes.NFe.TipoDANFE(), TpcnTipoImpressao::tiRetrato);
}

// The library lists: a preset sets the other three; libCustom keeps them (and names the preset
// they make up); a library this build lacks keeps its choice on the pages and in the file while
// the component uses the Linux provider in its place.
TEST(ConfiguracaoArquivo, BibliotecasEPresets) {
  struct Caso {
    const char* nome;
    int ssl, crypt, http, sign;             // in the file
    int vSsl, vCrypt, vHttp, vSign;         // on the pages
    TSSLLib lib;                            // the component's
    TSSLCryptLib cryptLib;
    TSSLHttpLib httpLib;
    TSSLXmlSignLib signLib;
  };
  using L = TSSLLib;
  using C = TSSLCryptLib;
  using H = TSSLHttpLib;
  using X = TSSLXmlSignLib;
  const Caso casos[] = {
      {"WinCrypt vence o HttpLib guardado", 4, 0, 1, 0, 4, 3, 2, 4, L::libWinCrypt, C::cryWinCrypt,
       H::httpWinHttp, X::xsLibXml2},
      {"OpenSSL", 1, 0, 0, 0, 1, 1, 3, 4, L::libOpenSSL, C::cryOpenSSL, H::httpOpenSSL, X::xsLibXml2},
      {"Custom que forma o OpenSSL", 5, 1, 3, 4, 1, 1, 3, 4, L::libOpenSSL, C::cryOpenSSL,
       H::httpOpenSSL, X::xsLibXml2},
      {"Custom mantém as três", 5, 3, 1, 4, 5, 3, 1, 4, L::libCustom, C::cryWinCrypt, H::httpWinINet,
       X::xsLibXml2},
      {"Capicom indisponível", 2, 0, 0, 0, 2, 2, 1, 3, L::libCustom, C::cryWinCrypt, H::httpWinINet,
       X::xsLibXml2},
      {"MSXML indisponível", 5, 1, 3, 2, 5, 1, 3, 2, L::libOpenSSL, C::cryOpenSSL, H::httpOpenSSL,
       X::xsLibXml2},
      {"SSLLib fora da lista", 9, 1, 3, 4, 1, 1, 3, 4, L::libOpenSSL, C::cryOpenSSL, H::httpOpenSSL,
       X::xsLibXml2},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Ambiente a;
    a.Arquivo("[Certificado]\nSSLLib=" + std::to_string(k.ssl) + "\nCryptLib=" + std::to_string(k.crypt) +
              "\nHttpLib=" + std::to_string(k.http) + "\nXmlSignLib=" + std::to_string(k.sign) + "\n");
    a.Conf->pCarregaConfiguracaoIni();
    const TSecaoCertificado& v = a.V().Certificado;
    EXPECT_EQ(v.SSLLib, k.vSsl);
    EXPECT_EQ(v.CryptLib, k.vCrypt);
    EXPECT_EQ(v.HttpLib, k.vHttp);
    EXPECT_EQ(v.XmlSignLib, k.vSign);
    const TGeralConf& g = a.C().Geral();
    EXPECT_EQ(g.SSLLib(), k.lib);
    EXPECT_EQ(g.SSLCryptLib(), k.cryptLib);
    EXPECT_EQ(g.SSLHttpLib(), k.httpLib);
    EXPECT_EQ(g.SSLXmlSignLib(), k.signLib);
    // the choice stays in the file as it was made
    a.Conf->pSalvaConfiguracaoIni();
    TZeltIniFile gravado(a.Pasta / "nfce.ini");
    EXPECT_EQ(gravado.ReadInteger("Certificado", "SSLLib", -9), k.vSsl);
    EXPECT_EQ(gravado.ReadInteger("Certificado", "XmlSignLib", -9), k.vSign);
  }
  // what the lists mark "(indisponível)"
  EXPECT_TRUE(SSLLibDisponivel(1));
  EXPECT_FALSE(SSLLibDisponivel(2));
  EXPECT_FALSE(SSLLibDisponivel(3));
  EXPECT_TRUE(SSLLibDisponivel(4));
  EXPECT_TRUE(SSLLibDisponivel(5));
  EXPECT_FALSE(CryptLibDisponivel(2));
  EXPECT_TRUE(CryptLibDisponivel(3));
  for (int i = 0; i <= 4; ++i) EXPECT_TRUE(HttpLibDisponivel(i)) << i;
  EXPECT_FALSE(XmlSignLibDisponivel(1));
  EXPECT_FALSE(XmlSignLibDisponivel(2));
  EXPECT_FALSE(XmlSignLibDisponivel(3));
  EXPECT_TRUE(XmlSignLibDisponivel(4));
}

// ModeloDF x TipoDANFCE: which DANFE the component links, and how it is prepared.
TEST(ConfiguracaoArquivo, LigacaoEPreparoDoDanfe) {
  struct Caso {
    const char* nome;
    const char* modeloDF;
    const char* tipoDANFCE;
    const char* ligado;  // NomeClasse of the linked DANFE
    bool impressora;     // the receipt printer opened
  };
  const Caso casos[] = {
      {"NF-e", "0", "1", "TZeltNFeDANFeRL", false},
      {"NFC-e em bobina", "1", "0", "TZeltNFeDANFCeFortes", false},
      {"NFC-e na impressora de cupom", "1", "1", "TZeltNFeDANFeESCPOS", true},
      {"NFC-e em A4", "1", "2", "TZeltNFeDANFCeFortesA4", false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Ambiente a;
    const std::string porta = (a.Pasta / "cupom.txt").string();
    a.Arquivo(std::string("[Geral]\nModeloDF=") + k.modeloDF + "\n[DANFE]\nTipoDANFCE=" + k.tipoDANFCE +
              "\nTipo=2\nLogoMarca=/opt/nfce/logo.bmp\nMostraPreview=1\n[Arquivos]\nPathPDF=" +
              (a.Pasta / "pdf").string() + "\n[PosPrinter]\nModelo=0\nPorta=" + porta +
              "\nPaginaDeCodigo=6\nColunas=42\nEspacoLinhas=10\nLinhasEntreCupons=7\nCortarPapel=0\n"
              "[Fortes]\nLargura=80\nMargemTopo=2\nMargemFundo=3\nMargemEsquerda=4\nMargemDireita=5\n"
              "[Printer]\nName=Bobina\n");
    a.Conf->pCarregaConfiguracaoIni();
    ASSERT_NE(a.NFe.DANFE(), nullptr);
    const TZeltDFeDANFeReport& d = *a.NFe.DANFE();
    EXPECT_EQ(d.NomeClasse(), k.ligado);
    EXPECT_EQ(d.TipoDANFE(), TpcnTipoImpressao::tiSimplificado);
    EXPECT_EQ(d.Logo(), "/opt/nfce/logo.bmp");
    EXPECT_EQ(d.PathPDF(), (a.Pasta / "pdf").string() + "/");
    EXPECT_TRUE(d.MostraPreview());
    EXPECT_EQ(a.Impressora.Ativo(), k.impressora);
    if (k.impressora) {
      EXPECT_EQ(a.Impressora.Modelo(), TZeltPosPrinterModelo::ppTexto);
      EXPECT_EQ(a.Impressora.Porta(), porta);
      EXPECT_EQ(a.Impressora.PaginaDeCodigo(), TZeltPosPaginaCodigo::pc1252);
      EXPECT_EQ(a.Impressora.ColunasFonteNormal(), 42);
      EXPECT_EQ(a.Impressora.EspacoEntreLinhas(), 10);
      EXPECT_EQ(a.Impressora.LinhasEntreCupons, 7);
      EXPECT_FALSE(a.Impressora.CortaPapel);
      EXPECT_TRUE(a.Danfes.Ajustes.empty());
      // every save closes and opens the port again
      a.Conf->pSalvaConfiguracaoIni();
      EXPECT_TRUE(a.Impressora.Ativo());
    } else {
      // the roll report takes its settings whichever DANFE is linked
      ASSERT_EQ(a.Danfes.Ajustes.size(), 1u);
      EXPECT_EQ(a.Danfes.Ajustes[0], (TAjustesRelatorioRolo{"/opt/nfce/logo.bmp", 80, 2, 3, 4, 5}));
      EXPECT_EQ(a.Danfes.Impressoras, std::vector<std::string>{"Bobina"});
    }
  }

  // A choice outside the list keeps the link; a printer that is gone is no error.
  Ambiente a;
  a.Arquivo("[Geral]\nModeloDF=1\n[DANFE]\nTipoDANFCE=0\n[Printer]\nName=Sumiu\n");
  a.Danfes.ImpressoraInexistente = true;
  a.Conf->pCarregaConfiguracaoIni();
  EXPECT_EQ(a.NFe.DANFE(), &a.Danfes.Fortes);
  a.V().DANFE.TipoDANFCE = -1;
  a.Conf->pAplicaConfiguracaoNFe();
  EXPECT_EQ(a.NFe.DANFE(), &a.Danfes.Fortes);
  EXPECT_EQ(a.Danfes.Impressoras.size(), 2u);
}

// [PosPrinter] Colunas outside what a receipt printer prints, or no number, is not applied: the
// printer keeps the default width and the reading says which setting held which value.
TEST(ConfiguracaoArquivo, ColunasQueAImpressoraNaoImprime) {
  struct Caso {
    const char* valor;
    int colunas;  // on the printer once applied
    bool aviso;
  };
  const Caso casos[] = {
      {"-1", 48, true}, {"0", 48, true}, {"23", 48, true}, {"24", 24, false}, {"32", 32, false},
      {"255", 255, false}, {"256", 48, true}, {"4294967344", 48, true}, {"abc", 48, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    Ambiente a;
    a.Arquivo(std::string("[Geral]\nModeloDF=1\n[DANFE]\nTipoDANFCE=1\n[PosPrinter]\nPorta=") +
              (a.Pasta / "cupom.txt").string() + "\nColunas=" + c.valor + "\n");
    a.Conf->pCarregaConfiguracaoIni();
    EXPECT_EQ(a.V().PosPrinter.Colunas, c.colunas);
    EXPECT_EQ(a.Impressora.ColunasFonteNormal(), c.colunas);
    const std::vector<std::string> avisos = a.Conf->AvisosDaLeitura();
    ASSERT_EQ(avisos.size(), c.aviso ? 1u : 0u);
    if (c.aviso) {
      EXPECT_EQ(avisos[0], std::string("A configuração [PosPrinter] Colunas=") + c.valor +
                               " não é uma largura que a impressora de cupom imprima (de 24 a 255 "
                               "colunas): o cupom é impresso com 48 colunas. Corrija-a na página da "
                               "impressora das configurações.");
    }
  }
}

// A state that is not one of the 27 leaves the list without selection; the component keeps its.
TEST(ConfiguracaoArquivo, EstadoForaDaLista) {
  Ambiente a;
  a.C().WebServices().SetUF("RS");
  a.Arquivo("[WebService]\nUF=XX\n");
  a.Conf->pCarregaConfiguracaoIni();
  EXPECT_EQ(a.V().WebService.UF, "");
  EXPECT_EQ(a.C().WebServices().UF(), "RS");
  a.Conf->pSalvaConfiguracaoIni();
  EXPECT_EQ(TZeltIniFile(a.Pasta / "nfce.ini").ReadString("WebService", "UF", "?"), "");
}

// Every key with a value other than its default, a section the program does not know, and the
// e-mail body: read, written, read again gives the same settings; the file is the program's
// own name, owner-only, UTF-8, with the unknown section kept and the sections in their order.
TEST(ConfiguracaoArquivo, LerGravarLerIdentico) {
  Ambiente a;
  const std::string porta = (a.Pasta / "cupom.txt").string();
  a.Arquivo(
      "[Linux]\nDriveMap=C:=/srv/nfce\n"
      "[Certificado]\nSSLLib=1\nURL=https://certs.loja/a1.pfx\nCaminho=C:\\NFCe\\a1.pfx\nSenha=s3nh@\n"
      "NumSerie=8A1B2C3D4E5F6071\nAlertaVencimento=30\nModuloPKCS11=/usr/lib/libeToken.so\n"
      "[Geral]\nAtualizarXML=0\nExibirErroSchema=0\nStatusEmissao=0\nFormatoAlerta=%MSG%\n"
      "FormaEmissao=8\nModeloDF=1\nVersaoDF=2\nVersaoQRCode=3\nIdToken=000001\nToken=CSC-SEGREDO\n"
      "Salvar=0\nRetirarAcentos=0\nPathSalvar=/var/log/nfce\nPathSchemas=/opt/schemas\n"
      "[WebService]\nUF=BA\nAmbiente=1\nVisualizar=1\nSalvarSOAP=1\nAjustarAut=1\nAguardar=15\n"
      "Tentativas=3\nIntervalo=2\nTimeOut=30000\nSSLType=6\n"
      "[Proxy]\nHost=proxy.loja\nPorta=3128\nUser=loja\nPass=proxysenha\n"
      "[Arquivos]\nSalvar=1\nPastaMensal=1\nAddLiteral=1\nEmissaoPathNFe=1\nSalvarPathEvento=1\n"
      "SepararPorCNPJ=0\nSepararPorModelo=1\nPathNFe=" + (a.Pasta / "nfe").string() + "\nPathInu=" +
      (a.Pasta / "inu").string() + "\nPathEvento=" + (a.Pasta / "evento").string() + "\nPathPDF=" +
      (a.Pasta / "pdf").string() + "\n"
      "[Emitente]\nCNPJ=12345678000195\nIE=111222333444\nRazaoSocial=EMPRESA TESTE LTDA\n"
      "Fantasia=LOJA TESTE\nFone=1133334444\nCEP=01234-567\nLogradouro=RUA DAS FLORES\nNumero=100\n"
      "Complemento=SALA 2\nBairro=CENTRO\nCodCidade=3550308\nCidade=SAO PAULO\nUF=SP\nCRT=0\n"
      "AutXML=11222333000181\n"
      "[RespTecnico]\nIdCSRT=01\nCSRT=CSRT-SEGREDO\n"
      "[Email]\nHost=smtp.loja\nPort=587\nUser=nfce@loja\nPass=mailsenha\nAssunto=Sua NFC-e\nSSL=1\n"
      "Mensagem=4F6CE10D0A0D0A4F627269676164610D0A\n"
      "[DANFE]\nTipo=1\nLogoMarca=/opt/logo.bmp\nTipoDANFCE=2\nMostraPreview=1\n"
      "[PosPrinter]\nModelo=3\nPorta=" + porta + "\nPaginaDeCodigo=4\nParamsString=BAUD=19200\n"
      "Colunas=42\nEspacoLinhas=12\nLinhasEntreCupons=8\nCortarPapel=0\n"
      "[Fortes]\nLargura=72\nMargemTopo=1\nMargemFundo=2\nMargemEsquerda=3\nMargemDireita=4\n"
      "[Printer]\nName=Bobina\n[Alias]\npathgorvel=Z:\\Gorvel\npathquesno=/srv/quesno\n"
      "[NFCe]\nultNFCeEmitida=120\n[Principal]\nBaseTeste=VENDA9.dbf\nSistemaTeste=1\n");
  a.Conf->pCarregaConfiguracaoIni();
  const TConfiguracaoNFCe lido = a.V();
  EXPECT_EQ(lido.Email.Mensagem, (std::vector<std::string>{"Olá", "", "Obrigada"}));
  EXPECT_EQ(lido.Emitente.CEP, "01234-567");
  EXPECT_EQ(lido.Certificado.Caminho, "C:\\NFCe\\a1.pfx");  // shown as the file holds it
  EXPECT_EQ(a.C().Certificados().ArquivoPFX(), PastaDoPrograma() + "NFCe/a1.pfx");
  // the token maker's library reaches the certificate store
  EXPECT_EQ(a.NFe.SSL().ModuloPKCS11(), "/usr/lib/libeToken.so");
  EXPECT_EQ(a.Conf->PathGorvel(), PastaDoPrograma() + "Gorvel");
  EXPECT_EQ(a.Impressora.Device().Baud(), 19200);
  EXPECT_EQ(a.Correio.Username, "nfce@loja");
  EXPECT_EQ(a.Correio.From, "nfce@loja");
  EXPECT_TRUE(a.Correio.SetSSL);
  EXPECT_TRUE(a.Correio.SetTLS);
  EXPECT_EQ(a.C().RespTec().IdCSRT(), 1);
  EXPECT_EQ(a.C().Geral().IdCSC(), "000001");

  a.Conf->pSalvaConfiguracaoIni();
  const fs::path gravado = a.Pasta / "nfce.ini";
  EXPECT_EQ(Modo(gravado), 0600u);
  const std::string texto = teste::LerArquivo(gravado);
  EXPECT_TRUE(Utf8Valido(texto));
  TZeltIniFile ini(gravado);
  EXPECT_EQ(ini.ReadString("Linux", "DriveMap"), "C:=/srv/nfce");
  const std::vector<std::string> secoes = ini.Sections();
  EXPECT_EQ(secoes, (std::vector<std::string>{"Linux", "Certificado", "Geral", "WebService", "Proxy",
                                              "Arquivos", "Emitente", "RespTecnico", "Email", "DANFE",
                                              "PosPrinter", "Fortes", "Printer", "Alias", "NFCe",
                                              "Principal"}));

  Ambiente b;
  teste::GravarArquivo(b.Pasta / "nfce.ini", texto);
  b.Conf->pCarregaConfiguracaoIni();
  TConfiguracaoNFCe relido = b.V();
  // the folders of the first were set with its scratch folder's name
  EXPECT_EQ(relido, lido);
}

// A file the Windows program wrote: Windows-1252 text, the older name NFCe.ini. Saving writes
// nfce.ini in UTF-8 and leaves the old file alone.
TEST(ConfiguracaoArquivo, ArquivoDoProgramaAntigo) {
  Ambiente a;
  // "SÃO PAULO" and "Olá" in Windows-1252 (C3 is Ã, E1 is á)
  a.Arquivo("[Emitente]\r\nCidade=S\xC3O PAULO\r\n[Email]\r\nMensagem=4F6CE10D0A\r\n"
            "[Alias]\r\npathgorvel=C:\\Vendas\\Gorvel\\\r\n[NFCe]\r\nultNFCeEmitida=77\r\n",
            "NFCe.ini");
  a.Conf->pCarregaConfiguracaoIni();
  EXPECT_EQ(a.Conf->ArquivoLido(), a.Pasta / "NFCe.ini");
  EXPECT_EQ(a.V().Emitente.Cidade, "SÃO PAULO");
  EXPECT_EQ(a.V().Email.Mensagem, std::vector<std::string>{"Olá"});
  EXPECT_EQ(a.Conf->PathGorvel(), PastaDoPrograma() + "Vendas/Gorvel/");
  EXPECT_EQ(a.Conf->UltimaNFCeEmitida(), "77");

  a.Conf->pSalvaConfiguracaoIni();
  TZeltIniFile novo(a.Pasta / "nfce.ini");
  EXPECT_EQ(novo.ReadString("Emitente", "Cidade"), "SÃO PAULO");
  EXPECT_EQ(novo.ReadString("Email", "Mensagem"), "4F6CE10D0A");
  EXPECT_EQ(teste::LerArquivo(a.Pasta / "NFCe.ini").find("S\xC3O PAULO") != std::string::npos, true);

  // from now on the program's own file is the one read
  Ambiente b;
  teste::GravarArquivo(b.Pasta / "NFCe.ini", "[NFCe]\nultNFCeEmitida=1\n");
  teste::GravarArquivo(b.Pasta / "nfce.ini", "\xEF\xBB\xBF[NFCe]\nultNFCeEmitida=5\n");
  b.Conf->pCarregaConfiguracaoIni();
  EXPECT_EQ(b.Conf->UltimaNFCeEmitida(), "5");

  // saved as "Unicode" by a Windows editor: UTF-16 little-endian with its mark
  std::string utf16 = "\xFF\xFE";
  for (char16_t u : std::u16string(u"[Alias]\r\npathquesno=/srv/Cotação\r\n")) {
    utf16 += static_cast<char>(u & 0xFF);
    utf16 += static_cast<char>(u >> 8);
  }
  teste::GravarArquivo(b.Pasta / "nfce.ini", utf16);
  b.Conf->pCarregaConfiguracaoIni();
  EXPECT_EQ(b.Conf->PathQuesno(), "/srv/Cotação");
}

// Changed folder switches take effect on the next apply, not only at the next start.
TEST(ConfiguracaoArquivo, PastasSeguemAsOpcoes) {
  Ambiente a;
  a.Arquivo("[Geral]\nModeloDF=1\n[Arquivos]\nPathNFe=" + (a.Pasta / "nfe").string() + "\n");
  a.Conf->pCarregaConfiguracaoIni();
  EXPECT_EQ(a.C().Arquivos().PathSalvar(), (a.Pasta / "nfe").string() + "/");
  a.V().Arquivos.PastaMensal = true;
  a.Conf->pSalvaConfiguracaoIni();
  const std::string mes = RelogioDoSistema().Agora().Format("yyyymm");
  EXPECT_EQ(a.C().Arquivos().PathSalvar(), (a.Pasta / "nfe" / mes).string() + "/");
}

TEST(ConfiguracaoArquivo, VencimentoDoCertificadoPeloComponente) {
  Ambiente a;
  a.Arquivo("[Certificado]\nSSLLib=1\nCaminho=" + (teste::PkiTeste() / "a1.pfx").string() +
            "\nSenha=1234\nNumSerie=8A1B2C3D4E5F6071\n");
  a.Conf->pCarregaConfiguracaoIni();
  EXPECT_EQ(a.Conf->NumSerie(), "8A1B2C3D4E5F6071");
  TCertificadoDoComponente certificado(a.NFe);
  const TDateTime vencimento = certificado.DataVencimento();
  EXPECT_TRUE(a.NFe.SSL().CertificadoLido());

  // openssl's notAfter (UTC), on this machine's clock
  const std::string texto = teste::SaidaDoComando(
      "openssl x509 -noout -enddate -dateopt iso_8601 -in " +
      teste::Aspas(teste::PkiTeste() / "a1.pem"));  // notAfter=2025-05-06 10:00:00Z
  ASSERT_EQ(texto.rfind("notAfter=", 0), 0u) << texto;
  struct tm utc = {};
  ASSERT_NE(strptime(texto.c_str() + 9, "%Y-%m-%d %H:%M:%S", &utc), nullptr) << texto;
  const time_t instante = timegm(&utc);
  struct tm local = {};
  localtime_r(&instante, &local);
  EXPECT_EQ(vencimento, TDateTime::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                  local.tm_hour, local.tm_min, local.tm_sec));

  // applying again unloads it: the next use loads it with the settings then in force
  a.V().Certificado.Caminho = (a.Pasta / "nao-existe.pfx").string();
  a.Conf->pAplicaConfiguracaoNFe();
  EXPECT_FALSE(a.NFe.SSL().CertificadoLido());
  EXPECT_THROW(certificado.DataVencimento(), EZeltException);
}

}  // namespace
}  // namespace zelt::nfce
