// tests/fiscal/dfe/zelt_dfe_test.cpp
// The base component: service-address lookup, schema files, Gravar, the log and error funnel,
// secrets kept out of log lines, and the configured time zone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "apoio_dfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/recursos.hpp"

namespace zelt {
namespace {

using teste::MensagemDe;
using teste::PastaTemporaria;
using teste::TDFeTeste;

// A small address table in the shipped format (CR LF lines, ";" comments).
constexpr std::string_view kTabela =
    "; tabela de teste\r\n"
    "[NFe_SP_H]\r\n"
    "NfeStatusServico_2.00=https://sp/status200\r\n"
    "NfeStatusServico_3.10=https://sp/status310\r\n"
    "NfeStatusServico_4.00=https://sp/status400\r\n"
    "NfeStatusServico=https://sp/status\r\n"
    "NfeConsultaCadastro_4.00=https://sp/cad400\r\n"
    "Usar=NFe_SVRS_H\r\n"
    "WSDL=WSDL_NFe\r\n"
    "SoapAction=SOAP_NFe\r\n"
    "\r\n"
    "[WSDL_NFe]\r\n"
    "NfeStatusServico_4.00=http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\r\n"
    "[SOAP_NFe]\r\n"
    "NfeStatusServico_4.00=http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\r\n"
    "[NFe_SVRS_H]\r\n"
    "NfeAutorizacao_4.00=https://svrs/aut400\r\n"
    "NfeConsultaCadastro=https://svrs/cad\r\n"
    "[NFe_RJ_H]\r\n"
    "Usar=NFe_SVRS_H\r\n"
    "[NFe_MG_H]\r\n"
    "NfeInutilizacao_4.00=https://mg/inu400\r\n"
    "[NFe_PE_H]\r\n"
    "NfeConsultaCadastro_4.00=\r\n"
    "NfeConsultaCadastro_2.00=https://pe/cad200\r\n"
    "Usar=NFe_SVRS_H\r\n"
    "[NFe_AA_H]\r\n"
    "Usar=NFe_BB_H\r\n"
    "[NFe_BB_H]\r\n"
    "Usar=NFe_AA_H\r\n";

struct CasoServico {
  const char* uf;
  TpcnTipoAmbiente ambiente;
  const char* servico;
  double versaoPedida;
  const char* url;        // empty: a failure with the message below
  double versaoObtida;
  const char* mensagem;
};

const CasoServico kServicos[] = {
    {"SP", TpcnTipoAmbiente::taHomologacao, "NfeStatusServico", 4.00, "https://sp/status400", 4.00, ""},
    {"SP", TpcnTipoAmbiente::taHomologacao, "nfestatusservico", 4.00, "https://sp/status400", 4.00, ""},
    {"SP", TpcnTipoAmbiente::taHomologacao, "NfeStatusServico", 3.50, "https://sp/status310", 3.10, ""},
    {"SP", TpcnTipoAmbiente::taHomologacao, "NfeStatusServico", 1.00, "https://sp/status", 1.00, ""},
    // No version and no bare key in SP: the lookup follows "Usar".
    {"SP", TpcnTipoAmbiente::taHomologacao, "NfeConsultaCadastro", 1.00, "https://svrs/cad", 1.00, ""},
    {"SP", TpcnTipoAmbiente::taHomologacao, "NfeAutorizacao", 4.00, "https://svrs/aut400", 4.00, ""},
    {"RJ", TpcnTipoAmbiente::taHomologacao, "NfeAutorizacao", 4.00, "https://svrs/aut400", 4.00, ""},
    {"MG", TpcnTipoAmbiente::taHomologacao, "NfeAutorizacao", 4.00, "", 0,
     "URL para o serviço \"NfeAutorizacao\" não encontrada na sessão \"NFe_MG_H\" no arquivo "
     "\"ZeltNFeServicos\""},
    {"XX", TpcnTipoAmbiente::taHomologacao, "NfeAutorizacao", 4.00, "", 0,
     "Sessão \"NFe_XX_H\", não encontrada no arquivo \"ZeltNFeServicos\""},
    {"SP", TpcnTipoAmbiente::taProducao, "NfeAutorizacao", 4.00, "", 0,
     "Sessão \"NFe_SP_P\", não encontrada no arquivo \"ZeltNFeServicos\""},
    {"AA", TpcnTipoAmbiente::taHomologacao, "NfeAutorizacao", 4.00, "", 0,
     "Redirecionamento circular detectado: Sessão \"NFe_AA_H\" no arquivo \"ZeltNFeServicos\""},
    {"", TpcnTipoAmbiente::taHomologacao, "NfeAutorizacao", 4.00, "", 0, "UF não pode ser vazia"},
};

TEST(ZeltDFe, EnderecoDosServicos) {
  TZeltDFe dfe;  // the base: no schema of its own, so versions come from the table only
  dfe.Configuracoes().WebServices().SetResourceName("ZeltNFeServicos");
  dfe.Configuracoes().WebServices().SetParamsTexto(kTabela);
  for (const CasoServico& k : kServicos) {
    SCOPED_TRACE(std::string(k.uf) + " " + k.servico);
    double versao = k.versaoPedida;
    std::string url, servico, soap;
    if (*k.url) {
      dfe.LerServicoDeParams("NFe", k.uf, k.ambiente, k.servico, versao, url, servico, soap);
      EXPECT_EQ(url, k.url);
      EXPECT_DOUBLE_EQ(versao, k.versaoObtida);
    } else {
      EXPECT_EQ(MensagemDe([&] {
                  dfe.LerServicoDeParams("NFe", k.uf, k.ambiente, k.servico, versao, url);
                }),
                k.mensagem);
    }
  }
  EXPECT_EQ(MensagemDe([&] {
              dfe.LerURLDeParams("", "SP", TpcnTipoAmbiente::taHomologacao, "X", 4);
            }),
            "ModeloDFe não pode ser vazio");

  // WSDL namespace and SOAP action from the sections SP names.
  double versao = 4.00;
  std::string url, servico, soap;
  dfe.LerServicoDeParams("NFe", "SP", TpcnTipoAmbiente::taHomologacao, "NfeStatusServico",
                         versao, url, servico, soap);
  EXPECT_EQ(servico, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4");
  EXPECT_EQ(soap, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
  versao = 4.00;
  dfe.LerServicoDeParams("NFe", "RJ", TpcnTipoAmbiente::taHomologacao, "NfeAutorizacao", versao,
                         url, servico, soap);
  EXPECT_EQ(servico, "");  // SVRS names no WSDL section
  EXPECT_DOUBLE_EQ(dfe.LerVersaoDeParams("NFe", "SP", TpcnTipoAmbiente::taHomologacao,
                                         "NfeStatusServico", 3.99),
                   3.10);

  // A key listed with no address: no address at that version, whatever older key or
  // redirection the section has; below it the older key still answers.
  struct Vazia { double pedida; const char* url; double obtida; };
  for (const Vazia& k : {Vazia{4.00, "", 4.00}, Vazia{5.00, "", 4.00}, Vazia{3.10, "https://pe/cad200", 2.00}}) {
    SCOPED_TRACE(k.pedida);
    versao = k.pedida;
    url = "x";
    dfe.LerServicoDeParams("NFe", "PE", TpcnTipoAmbiente::taHomologacao, "NfeConsultaCadastro",
                           versao, url);
    EXPECT_EQ(url, k.url);
    EXPECT_DOUBLE_EQ(versao, k.obtida);
  }

  // One key lookup: with version 0 asked no versioned key is chosen.
  double zero = 0;
  dfe.LerServicoChaveDeParams("NFe_SP_H", "NfeStatusServico", zero, url);
  EXPECT_EQ(url, "https://sp/status");
  EXPECT_DOUBLE_EQ(zero, 0);
  dfe.LerServicoChaveDeParams("Inexistente", "NfeStatusServico", versao, url);
  EXPECT_EQ(url, "");
}

TEST(ZeltDFe, TabelaLidaUmaVezDaFonteCerta) {
  PastaTemporaria pasta;
  const std::string arquivo = pasta / "servicos.ini";
  GravarArquivo(arquivo, "[NFCe_SP_H]\nNfeStatusServico_4.00=https://arquivo\n");
  RegistrarRecurso("ZeltServicosTabelaTeste", "[NFCe_SP_H]\nNfeStatusServico_4.00=https://embutido\n");

  struct Caso { const char* nome; bool params; bool arquivo; const char* url; };
  for (const Caso& k : {Caso{"Params", true, true, "https://params"},
                        Caso{"arquivo", false, true, "https://arquivo"},
                        Caso{"embutido", false, false, "https://embutido"}}) {
    SCOPED_TRACE(k.nome);
    TZeltDFe dfe;
    TConfiguracoes& c = dfe.Configuracoes();
    c.WebServices().SetResourceName("ZeltServicosTabelaTeste");
    c.Arquivos().SetIniServicos(k.arquivo ? arquivo : pasta / "nao-ha.ini");
    if (k.params) c.WebServices().SetParamsTexto("[NFCe_SP_H]\nNfeStatusServico_4.00=https://params\n");
    EXPECT_EQ(dfe.LerURLDeParams("NFCe", "SP", TpcnTipoAmbiente::taHomologacao, "NfeStatusServico", 4),
              k.url);
    // Loaded once: a later change of the source does not reach this component.
    c.WebServices().SetParamsTexto("[NFCe_SP_H]\nNfeStatusServico_4.00=https://depois\n");
    EXPECT_EQ(dfe.LerURLDeParams("NFCe", "SP", TpcnTipoAmbiente::taHomologacao, "NfeStatusServico", 4),
              k.url);
  }
}

TEST(ZeltDFe, VersaoDoArquivoDeSchemaPrevalece) {
  PastaTemporaria pasta;
  GravarArquivo(pasta / "consStatServ_v3.10.xsd", "<xs:schema/>");
  TDFeTeste dfe;
  dfe.Configuracoes().Arquivos().SetPathSchemas(pasta.Texto());
  dfe.Configuracoes().WebServices().SetParamsTexto(kTabela);
  double versao = 4.00;
  std::string url;
  dfe.LerServicoDeParams("NFe", "SP", TpcnTipoAmbiente::taHomologacao, "NfeStatusServico",
                         versao, url);
  EXPECT_EQ(url, "https://sp/status400");
  EXPECT_DOUBLE_EQ(versao, 3.10);
}

TEST(ZeltDFe, CaminhoSchema) {
  PastaTemporaria pasta;
  for (const char* nome : {"nfe_v3.10.xsd", "nfe_v4.00.xsd", "leiauteInutNFe_v4.00_MT.xsd",
                           "envEvento_v1.00.xsd", "notas.txt"})
    GravarArquivo(pasta / nome, "<xs:schema/>");
  TZeltDFe dfe;
  dfe.Configuracoes().Arquivos().SetPathSchemas(pasta.Texto());
  const std::string base = pasta.Texto() + "/";

  struct Caso { const char* nome; double pedida; const char* arquivo; double obtida; };
  for (const Caso& k : {Caso{"nfe", 4.00, "nfe_v4.00.xsd", 4.00},
                        Caso{"NFE", 4.00, "nfe_v4.00.xsd", 4.00},  // the file's own spelling
                        Caso{"nfe", 3.50, "nfe_v3.10.xsd", 3.10},
                        Caso{"nfe", 9.00, "nfe_v4.00.xsd", 4.00},
                        Caso{"nfe", 2.00, "", 0},
                        Caso{"nfe", 0, "", 0},
                        Caso{"leiauteInutNFe", 4.00, "", 0},  // "4.00_MT" is no version
                        Caso{"envEvento", 1.00, "envEvento_v1.00.xsd", 1.00}}) {
    SCOPED_TRACE(std::string(k.nome) + " " + std::to_string(k.pedida));
    double versao = k.pedida;
    const std::string obtido = dfe.CaminhoSchema(k.nome, versao);
    EXPECT_EQ(obtido, *k.arquivo ? base + k.arquivo : std::string());
    EXPECT_DOUBLE_EQ(versao, k.obtida);
  }
  double versao = 4.00;
  EXPECT_EQ(dfe.CaminhoSchema("", versao), "");
  EXPECT_DOUBLE_EQ(versao, 4.00);

  struct CasoNome { const char* arquivo; const char* versao; };
  for (const CasoNome& k : {CasoNome{"nfe_v4.00.xsd", "4.00"},
                            CasoNome{"retEnvAverb_v1.00_1.xsd", "1.00_1"},
                            CasoNome{"e112120_v1.00 .xsd", "1.00 "},
                            CasoNome{"semversao.xsd", ""}}) {
    EXPECT_EQ(dfe.VersaoDoNomeSchema(k.arquivo), k.versao) << k.arquivo;
  }
  EXPECT_EQ(dfe.VersaoParaTexto(4), "4.00");
  EXPECT_EQ(dfe.VersaoParaTexto(0), "");
  EXPECT_DOUBLE_EQ(dfe.TextoParaVersao("1.00 "), 0);

  // The list follows the folder; an empty folder fails every lookup.
  PastaTemporaria vazia;
  dfe.Configuracoes().Arquivos().SetPathSchemas(vazia.Texto());
  EXPECT_EQ(MensagemDe([&] { dfe.CaminhoSchema("nfe", versao); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia.Texto() + "/");
}

TEST(ZeltDFe, GravarDeclaracaoEPasta) {
  PastaTemporaria pasta;
  TZeltDFe dfe;
  dfe.Configuracoes().Arquivos().SetPathSalvar(pasta / "Docs");
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

  struct Caso { const char* nome; std::string texto; bool utf8; std::string esperado; };
  const Caso casos[] = {
      {"declara UTF-8", decl + "<a>é</a>", true, decl + "<a>é</a>"},
      {"declara utf-8 minusculo", "<?xml version='1.0' encoding='utf-8'?><a/>", false,
       "<?xml version='1.0' encoding='utf-8'?><a/>"},
      {"sem declaracao", "<a>é</a>", true, decl + "<a>é</a>"},
      {"sem declaracao, nao UTF-8", "<a>\xE9</a>", false, decl + "<a>é</a>"},
      {"outra codificacao", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", false,
       decl + "<a>é</a>"},
      // One declaration only, also when the caller says the text is UTF-8.
      {"declaracao sem codificacao", "<?xml version=\"1.0\"?><a/>", true, decl + "<a/>"},
      {"marcas removidas", "<a><-><->x<-><-></a>", true, decl + "<a>x</a>"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    ASSERT_TRUE(dfe.Gravar("doc.xml", k.texto, "", k.utf8));
    EXPECT_EQ(LerArquivo(pasta / "Docs/doc.xml"), k.esperado);
  }
  struct stat st {};
  ASSERT_EQ(::stat((pasta / "Docs/doc.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The folder: the name's own, else aPath (created when missing).
  EXPECT_TRUE(dfe.Gravar(pasta / "a/b/c.xml", "<c/>"));
  EXPECT_TRUE(std::filesystem::exists(pasta / "a/b/c.xml"));
  EXPECT_TRUE(dfe.Gravar("d.xml", "<d/>", pasta / "novo"));
  EXPECT_TRUE(std::filesystem::exists(pasta / "novo/d.xml"));
}

TEST(ZeltDFe, FunilDeErros) {
  PastaTemporaria pasta;
  GravarArquivo(pasta / "arquivo-comum", "x");
  TDFeTeste dfe;
  dfe.CapturarLog();

  // Not handled: the error is logged and raised.
  EXPECT_EQ(MensagemDe([&] { dfe.Gravar("", "<a/>"); }), "Nome de arquivo não informado");
  EXPECT_EQ(dfe.Linhas.back(), "ERRO: Nome de arquivo não informado");
  const std::string falha = MensagemDe([&] { dfe.Gravar(pasta / "arquivo-comum/x.xml", "<a/>"); });
  EXPECT_EQ(falha.rfind("Erro ao salvar.\r\n", 0), 0u) << falha;
  EXPECT_EQ(dfe.Linhas.back(), "ERRO: " + falha);
  std::runtime_error causa("causa");
  EXPECT_EQ(MensagemDe([&] { dfe.GerarException("Falhou", &causa); }), "Falhou\r\ncausa");
  EXPECT_EQ(MensagemDe([&] { dfe.GerarException("", &causa); }), "causa");
  EXPECT_EQ(dfe.Linhas.back(), "ERRO: causa");

  // Handled: a plain return, or false from Gravar.
  dfe.Tratar = true;
  EXPECT_NO_THROW(dfe.GerarException("Falhou"));
  EXPECT_EQ(dfe.Linhas.back(), "ERRO: Falhou");
  EXPECT_FALSE(dfe.Gravar("", "<a/>"));
  EXPECT_FALSE(dfe.Gravar(pasta / "arquivo-comum/x.xml", "<a/>"));

  // An empty line is not offered; no handler means nothing is handled.
  const std::size_t n = dfe.Linhas.size();
  bool tratado = true;
  dfe.FazerLog("", tratado);
  EXPECT_FALSE(tratado);
  EXPECT_EQ(dfe.Linhas.size(), n);
  TZeltDFe semHandler;
  EXPECT_THROW(semHandler.GerarException("x"), EZeltDFeException);
}

// Secrets set in the configuration never reach a log line, even when an error text from a
// library or a peer carries them.
TEST(ZeltDFe, SegredosNuncaVaoParaOLog) {
  PastaTemporaria pasta;
  TDFeTeste dfe;
  dfe.CapturarLog();
  dfe.Tratar = true;
  TConfiguracoesNFe& c = dfe.ConfNFe();
  const std::vector<std::string> segredos = {"S3nh@-do-A1", "Pr0xy=Segr3do", "CSC-SEGREDO-0001",
                                             "CSRT-SEGREDO-77", "chave-do-ini"};
  c.Certificados().SetSenha(segredos[0]);
  c.WebServices().SetProxyPass(segredos[1]);
  c.Geral().SetCSC(segredos[2]);
  c.RespTec().SetCSRT(segredos[3]);
  c.SetChaveCryptINI(segredos[4]);
  c.Arquivos().SetPathSalvar(pasta.Texto());

  c.GravarIni(std::filesystem::path(pasta / "conf.ini"));
  c.LerIni(std::filesystem::path(pasta / "conf.ini"));
  c.WebServices().SetVerificarCertificadoServidor(false);
  for (const std::string& s : segredos) dfe.GerarException("Falha do servidor: " + s + " recusado");
  dfe.Gravar("", "<a/>");
  dfe.SSL().SetArquivoPFX(pasta / "nao-ha.pfx");
  try {
    dfe.SSL().CarregarCertificado();
  } catch (const EZeltDFeException& e) {
    dfe.GerarException("Certificado", &e);
  }
  dfe.Tratar = false;
  const std::string levantado =
      MensagemDe([&] { dfe.GerarException("senha " + segredos[0] + " errada"); });
  EXPECT_EQ(levantado, "senha **** errada");

  ASSERT_GE(dfe.Linhas.size(), 8u);
  for (const std::string& linha : dfe.Linhas)
    for (const std::string& s : segredos) EXPECT_EQ(linha.find(s), std::string::npos) << linha;
  EXPECT_EQ(dfe.Linhas[1], "ERRO: Falha do servidor: **** recusado");
}

// A short numeric password is masked where it stands as a value of its own, never inside
// the longer runs of digits and letters that keys, CNPJs and Ids are: the authority's
// messages keep their keys whole while the password itself never shows.
TEST(ZeltDFe, SegredoCurtoMascaradoSoComoValor) {
  TDFeTeste dfe;
  dfe.CapturarLog();
  dfe.Tratar = true;
  TConfiguracoesNFe& c = dfe.ConfNFe();
  c.Certificados().SetSenha("1234");
  c.WebServices().SetProxyPass("=Px9=");  // a secret that begins and ends with punctuation
  const std::string chave = "35261212345678000195650010000012341123456788";
  struct Caso { const char* nome; std::string texto, mascarado; };
  const Caso casos[] = {
      // Keys, CNPJs, Ids and numbers holding the digits: other values, left whole.
      {"chave na mensagem", "Rejeição: Duplicidade de NF-e [chNFe:" + chave + "]", ""},
      {"CNPJ", "CNPJ 12345678000195 e 00012345000111", ""},
      {"Id e protocolo", "<infProt Id=\"ID135261234000001\"><nProt>135261234000001</nProt>", ""},
      {"palavra com os dígitos", "Lote1234 x12345 1234a a1234", ""},
      // The password as a value: settings lines, parameters, saved envelopes, whole tokens.
      {"linha de configuração", "Senha=1234\r\nNumeroSerie=1A2B", "Senha=****\r\nNumeroSerie=1A2B"},
      {"linha com espaços", "  Senha = 1234  ", "  Senha = ****  "},
      {"parâmetros", "--senha 1234 -p:1234 ?senha=1234&lote=7", "--senha **** -p:**** ?senha=****&lote=7"},
      {"envelope salvo", "<soap12:Body><senha>1234</senha><chNFe>" + chave + "</chNFe></soap12:Body>",
       "<soap12:Body><senha>****</senha><chNFe>" + chave + "</chNFe></soap12:Body>"},
      {"entre aspas e repetida", "\"1234\" '1234' (1234) 1234-1234", "\"****\" '****' (****) ****-****"},
      {"o texto todo", "1234", "****"},
      {"junto a letras acentuadas", "senha:1234ção", ""},  // a run that goes on: not the password
      {"chave e senha juntas", "[chNFe:" + chave + "] senha 1234.", "[chNFe:" + chave + "] senha ****."},
      // A secret whose ends are punctuation is masked wherever it occurs.
      {"pontuação nas pontas", "proxy a=Px9=b", "proxy a****b"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string esperado = k.mascarado.empty() ? k.texto : k.mascarado;
    EXPECT_EQ(dfe.MascararSegredos(k.texto), esperado);
    dfe.GerarException(k.texto);
    EXPECT_EQ(dfe.Linhas.back(), "ERRO: " + esperado);
  }
}

TEST(ZeltDFe, AgoraNoFusoConfigurado) {
  // 15:00 UTC on the machine's clock (machine offset +00:00).
  TRelogioFixo relogio(TDateTime::EncodeDateTime(2024, 5, 6, 15, 0, 0));
  TZeltDFe dfe;
  TTimeZoneConf& tz = dfe.Configuracoes().WebServices().TimeZoneConf();
  EXPECT_EQ(AgoraNoFusoConfigurado(dfe, relogio), relogio.Agora());  // system mode
  tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  tz.SetTimeZoneStr("-05:00");
  EXPECT_EQ(AgoraNoFusoConfigurado(dfe, relogio).Format("hh:nn"), "10:00");
  tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  dfe.Configuracoes().WebServices().SetUF("AM");
  EXPECT_EQ(AgoraNoFusoConfigurado(dfe, relogio).Format("hh:nn"), "11:00");
}

}  // namespace
}  // namespace zelt
