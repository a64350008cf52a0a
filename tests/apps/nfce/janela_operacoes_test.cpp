// tests/apps/nfce/janela_operacoes_test.cpp
// The operations window in-process on Qt's offscreen platform, its boxes answered by a script,
// against the authority simulator over HTTPS: each button sends the request its service takes
// (read back from the simulator's log) and shows the answer on the pages the window names;
// typed input that is no number ends the operation before anything is sent; the sample
// documents pass the official schema (xmllint); the certificate and hash tools agree with the
// openssl command on the same certificate and text; the HTTPS test reaches a loopback service
// without a client certificate and leaves the certificate flag as it was; the library boxes
// keep each other in step; the test buttons follow the environment each time the settings are
// applied; no operation can start while another one runs; and the actions that once ended
// without a word say what they did.
#include "apps/nfce/programa/janela_principal.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apoio_nfce.hpp"
#include "apps/nfce/armazem.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/correio_nfce.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/programa/paginas_operacoes.hpp"
#include "danfe_gravador.hpp"
#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/formats/nfe_ini_formatos.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/formats/nfe_txt_reader.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/services/nfe_formatos.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_mail.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"
#include "platform/sql/sql_conexao.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "printing/device/pos_printer.hpp"
#include "printing/documents/danfe_escpos.hpp"
#include "support/aplicacao_qt.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/chave_de_referencia.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "support/repositorio_aia.hpp"
#include "support/servidor_smtp.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/textos_da_janela.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCSCOperacoes = "0123456789ABCDEF0123456789ABCDEF0123";

// The process's one application object, shared with the other window tests: a second one
// would orphan the first.
QApplication& Aplicacao() { return teste::AplicacaoDeTeste(); }

// The script's boxes, with a look at the window each time one comes up.
class DialogosObservados : public TDialogosRoteiro {
 public:
  std::function<void()> AoAbrir;
  bool Entrada(std::string_view id, std::string_view titulo, std::string_view rotulo,
               std::string& valor, bool mascarado) override {
    if (AoAbrir) AoAbrir();
    return TDialogosRoteiro::Entrada(id, titulo, rotulo, valor, mascarado);
  }
};

// The issue and cancel runs as the test buttons call them.
class ExecucoesGravadas : public IExecucoesNFCe {
 public:
  std::vector<std::string> Chamadas;
  bool fColetaDadosNFCe(const std::string& s, const std::string& b) override {
    Chamadas.push_back("coleta " + s + " " + b);
    return true;
  }
  bool fCancelaUltimaNFCe(const std::string& x, const std::string& j) override {
    Chamadas.push_back("cancela " + x + " " + j);
    return true;
  }
};

struct Ajuste {
  const char* secao;
  const char* chave;
  std::string valor;
};

// A shop's window: program folder with the schema package, settings of the test PKI in
// homologation, an NFC-e issuer of SP, and the simulator's addresses.
struct Janela {
  teste::PastaDescartavel Pasta{"zelt_operacoes"};
  TZeltNFe NFe;
  TZeltPosPrinter Impressora;
  teste::TDanfesGravadores Danfes;
  TCorreioNFCe Correio;
  DialogosObservados Dialogos;
  teste::ConectividadeFalsa Rede;
  ExecucoesGravadas Execucoes;
  std::unique_ptr<TConfiguracaoIniNFCe> Conf;
  std::unique_ptr<TCertificadoDoComponente> Certificado;
  std::unique_ptr<TJanelaPrincipal> Principal;
  std::unique_ptr<TControladorNFCe> Controlador;

  explicit Janela(const std::string& base = "https://127.0.0.1:9/ws/",
                  const std::vector<Ajuste>& ajustes = {}) {
    Aplicacao();
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(v);
    fs::create_directories(Pasta / "Schemas");
    fs::create_directory_symlink(teste::PastaDosSchemas() / "PL_009_V4",
                                 Pasta / "Schemas" / "ve400");
    TZeltIniFile ini;
    const std::vector<Ajuste> padrao = {
        {"Certificado", "SSLLib", "1"},
        {"Certificado", "Caminho", (teste::PkiTeste() / "a1.pfx").string()},
        {"Certificado", "Senha", "1234"},
        {"Certificado", "NumSerie", "8A1B2C3D4E5F6071"},
        {"Geral", "ModeloDF", "1"},
        {"Geral", "IdToken", "1"},
        {"Geral", "Token", kCSCOperacoes},
        {"Geral", "StatusEmissao", "0"},
        {"WebService", "Ambiente", "1"},
        {"Arquivos", "PathNFe", (Pasta / "nfe").string()},
        {"Emitente", "CNPJ", "12345678000195"},
        {"Emitente", "IE", "111222333444"},
        {"Emitente", "RazaoSocial", "EMPRESA TESTE LTDA"},
        {"Emitente", "Fantasia", "LOJA TESTE"},
        {"Emitente", "CEP", "01234567"},
        {"Emitente", "Logradouro", "RUA DAS FLORES"},
        {"Emitente", "Numero", "100"},
        {"Emitente", "Bairro", "CENTRO"},
        {"Emitente", "CodCidade", "3550308"},
        {"Emitente", "Cidade", "SAO PAULO"},
        {"Emitente", "UF", "SP"},
        {"Emitente", "CRT", "2"},
        {"PosPrinter", "Porta", (Pasta / "cupom.txt").string()},
        // The test CA signs like an ICP-Brasil authority, named as the shop would.
        {"Linux", "CaminhoCAAssinatura", (teste::PkiTeste() / "ca.pem").string()},
    };
    for (const auto& lista : {padrao, ajustes})
      for (const Ajuste& a : lista) ini.WriteString(a.secao, a.chave, a.valor);
    teste::GravarArquivo(Pasta / "nfce.ini", ini.Text());

    PrepararImpressoraInicial(Impressora);
    Conf = std::make_unique<TConfiguracaoIniNFCe>(
        *Pasta, TComponentesNFCe{NFe, Impressora, Danfes, Correio});
    Certificado = std::make_unique<TCertificadoDoComponente>(NFe);
    Principal = std::make_unique<TJanelaPrincipal>(*Conf);
    Controlador = std::make_unique<TControladorNFCe>(TDependenciasNFCe{
        Dialogos, *Principal, *Conf, *Certificado, Rede, RelogioDoSistema(), *Pasta});
    Controlador->DefinirExecucoes(&Execucoes);
    Conf->AoMudar = [this] { Principal->MostrarConfiguracao(); };
    Principal->Ligar(*Controlador, {});
    Principal->FormCreate(Impressora);
    Controlador->FormCreate();
    // What the settings pages do not hold: the authorities' CA and the address table.
    NFe.Configuracoes().WebServices().SetCaminhoCA((teste::PkiTeste() / "ca.pem").string());
    NFe.Configuracoes().WebServices().SetParamsTexto(Tabela(base));
  }

  static std::string Tabela(const std::string& base) {
    std::string t = "[NFCe_SP_H]\r\n";
    for (const char* s :
         {"NfeStatusServico_4.00=NFeStatusServico4", "NfeAutorizacao_4.00=NFeAutorizacao4",
          "NfeRetAutorizacao_4.00=NFeRetAutorizacao4",
          "NfeConsultaProtocolo_4.00=NFeConsultaProtocolo4",
          "NfeInutilizacao_4.00=NFeInutilizacao4", "NfeConsultaCadastro_4.00=CadConsultaCadastro4",
          "AdministrarCSCNFCe_1.00=CscNFCe", "RecepcaoEvento_4.00=NFeRecepcaoEvento4",
          "EventoEPEC_1.00=RecepcaoEPEC"}) {
      const std::string linha = s;
      const std::size_t igual = linha.find('=');
      t += linha.substr(0, igual + 1) + base + linha.substr(igual + 1) + "\r\n";
    }
    t += "URL-QRCode_2.00=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\r\n"
         "URL-ConsultaNFCe_2.00=https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\r\n";
    for (const char* secao : {"[NFCe_AN_H]\r\n", "[NFe_AN_H]\r\n", "[NFCe_SVRS_H]\r\n"})
      t += std::string(secao) + "RecepcaoEvento_4.00=" + base + "NFeRecepcaoEvento4\r\n" +
           "NFeDistribuicaoDFe_1.01=" + base + "NFeDistribuicaoDFe\r\n";
    return t;
  }

  template <class W>
  W* Controle(const char* nome) {
    W* w = Principal->findChild<W*>(nome);
    if (w == nullptr) ADD_FAILURE() << "sem o controle " << nome;
    return w;
  }
  void Clicar(const char* botao) { Controle<QPushButton>(botao)->click(); }
  // "Gerar XML" of the sample NFC-e numbered numero; the file it saved.
  std::string GerarExemplo(const std::string& numero) {
    Dialogos.Acrescentar("ops.exemplo.numero", "OK:" + numero);
    Dialogos.Acrescentar("ops.gerar-nfe.gerado", "OK");
    Clicar("btnGerarXML");
    return Dialogos.Transcricao().back().Texto.substr(19);
  }
  std::string Memo(const char* nome) {
    return Controle<QPlainTextEdit>(nome)->toPlainText().toStdString();
  }
  std::string PaginaResposta() {
    auto* p = Controle<QTabWidget>("pgRespostas");
    return p->tabText(p->currentIndex()).toStdString();
  }
  // The texts of the boxes shown since the given one, "id: text" each.
  std::vector<std::string> Caixas(std::size_t desde = 0) const {
    std::vector<std::string> v;
    const auto& t = Dialogos.Transcricao();
    for (std::size_t i = desde; i < t.size(); ++i) v.push_back(t[i].Id + ": " + t[i].Texto);
    return v;
  }
  // Selects an item of a pick list as a person would.
  void Escolher(const char* caixa, int indice) {
    auto* c = Controle<QComboBox>(caixa);
    c->setCurrentIndex(indice);
    emit c->activated(indice);
  }
};

// The text as a JSON string's content.
std::string Json(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r;
}

bool Contem(const std::string& texto, const std::string& trecho) {
  return texto.find(trecho) != std::string::npos;
}

teste::OpcoesSimulador ComSchemasOperacoes() {
  teste::OpcoesSimulador o;
  o.Schemas = "PL_009_V4";
  return o;
}

// ---- the buttons against the simulator ----

struct CasoBotao {
  const char* nome;  // the row
  const char* botao;
  std::vector<TRespostaRoteiro> roteiro;
  const char* servico;                // the path's service the simulator logged; "" nothing sent
  std::vector<std::string> pedido;    // fragments of the request it received
  const char* pagina;                 // the answer page read ("MemoDados", "MemoResp"...)
  std::vector<std::string> mostrado;  // lines that page shows
  const char* ativa;                  // the answer page in front afterwards; "" not checked
  const char* erro;                   // the error box's text; "" none
};

TEST(JanelaOperacoes, BotoesContraOSimulador) {
  teste::SimuladorAutoridade sim(ComSchemasOperacoes());
  Janela j(sim.Url("/ws/"));
  const std::string chave = teste::ChaveComDigito("3526121234567800019565001000000077112345670");

  const CasoBotao casos[] = {
      {"status",
       "btnStatusServ",
       {},
       "NFeStatusServico4",
       {"<consStatServ", "<tpAmb>2</tpAmb>", "<cUF>35</cUF>"},
       "MemoDados",
       {"Status Serviço", "tpAmb: 2", "cStat: 107", "xMotivo: Serviço em Operação", "cUF: 35",
        "Relógio do computador: ", "tMed: 1"},
       "XML Resposta",
       ""},
      {"cadastro por CNPJ com máscara",
       "btnConsCad",
       {{"ops.consulta-cadastro.uf", "OK:SP"},
        {"ops.consulta-cadastro.documento", "OK:12.345.678/0001-95"}},
       "CadConsultaCadastro4",
       {"<CNPJ>12345678000195</CNPJ>", "<UF>SP</UF>"},
       "MemoDados",
       {"Consulta Cadastro", "cStat: 111", "Dados da Empresa:", "CNPJ: 12345678000195"},
       "XML Resposta",
       ""},
      {"cadastro por CPF com máscara",
       "btnConsCad",
       {{"ops.consulta-cadastro.uf", "OK:SP"},
        {"ops.consulta-cadastro.documento", "OK:123.456.789-09"}},
       "CadConsultaCadastro4",
       {"<CPF>12345678909</CPF>"},
       "MemoDados",
       {"CPF: 12345678909"},
       "XML Resposta",
       ""},
      {"cadastro cancelado na UF",
       "btnConsCad",
       {{"ops.consulta-cadastro.uf", "Cancelar"}},
       "",
       {},
       "MemoDados",
       {},
       "",
       ""},
      {"CSC: operação desconhecida consulta, id inválido vai 0",
       "btnAdministrarCSC",
       {{"ops.csc.operacao", "OK:7"}, {"ops.csc.id", "OK:x"}, {"ops.csc.codigo", "OK"}},
       "CscNFCe",
       {"<indOp>1</indOp>", "<raizCNPJ>12345678</raizCNPJ>"},
       "MemoDados",
       {"Administrar CSC - Código de Segurança do Contribuinte", "tpAmb  : 2", "cStat  : 150",
        "idCsc    : 1", "idCsc    : 2"},
       "",
       ""},
      {"inutilização",
       "btnInutilizar",
       {{"ops.inutilizar.ano", "OK:26"},
        {"ops.inutilizar.modelo", "OK:65"},
        {"ops.inutilizar.serie", "OK:1"},
        {"ops.inutilizar.inicial", "OK:5"},
        {"ops.inutilizar.final", "OK:7"},
        {"ops.inutilizar.justificativa", "OK:Numeração pulada por falha do sistema"}},
       "NFeInutilizacao4",
       {"<mod>65</mod>", "<nNFIni>5</nNFIni>", "<nNFFin>7</nNFFin>"},
       "MemoDados",
       {"Inutilização", "cStat: 102", "Ano: 26", "CNPJ: 12345678000195", "Modelo: 65", "Serie: 1",
        "NumeroInicial: 5", "NumeroFinal: 7"},
       "XML Resposta",
       ""},
      {"ano que não é número, recusado onde foi digitado: nada sai",
       "btnInutilizar",
       {{"ops.inutilizar.ano", "OK:abc"},
        {"ops.inutilizar.invalido", "OK"},
        {"ops.inutilizar.ano", "Cancelar"}},
       "",
       {},
       "MemoDados",
       {},
       "",
       ""},
      {"consulta pela chave",
       "btnConsultarChave",
       {{"ops.consultar-chave.chave", "OK:" + chave}},
       "NFeConsultaProtocolo4",
       {"<chNFe>" + chave + "</chNFe>"},
       "MemoResp",
       {"<cStat>217</cStat>"},
       "",
       ""},
      {"recibo",
       "btnConsultarRecibo",
       {{"ops.consultar-recibo.recibo", "OK:351000000012345"}},
       "NFeRetAutorizacao4",
       {"<nRec>351000000012345</nRec>"},
       "MemoDados",
       {"Consultar Recibo", "cStat: 106", "Recibo: 351000000012345"},
       "XML Resposta",
       ""},
      {"criar e enviar: lote com letra no fim",
       "btnCriarEnviar",
       {{"ops.exemplo.numero", "OK:31"}, {"ops.exemplo.lote", "OK:12x"}},
       "NFeAutorizacao4",
       {"<idLote>12</idLote>", "<indSinc>1</indSinc>", "<nNF>31</nNF>", "<mod>65</mod>"},
       "MemoDados",
       {"Envio NFe/NFCe", "cStat: 100", "tpAmb: 2"},
       "XML Resposta",
       ""},
      {"criar e enviar: lote só de letras",
       "btnCriarEnviar",
       {{"ops.exemplo.numero", "OK:32"},
        {"ops.exemplo.lote", "OK:abc"},
        {"ops.exemplo.lote-invalido", "OK"}},
       "",
       {},
       "MemoDados",
       {},
       "",
       ""},
  };
  for (const CasoBotao& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::size_t pedidosAntes = sim.Requisicoes().size();
    const std::size_t caixasAntes = j.Dialogos.Transcricao().size();
    const std::string paginaAntes = j.Memo(c.pagina);
    for (const TRespostaRoteiro& r : c.roteiro) j.Dialogos.Acrescentar(r.Id, r.Resposta);
    j.Clicar(c.botao);

    const auto pedidos = sim.Requisicoes();
    if (std::string(c.servico).empty()) {
      EXPECT_EQ(pedidos.size(), pedidosAntes);
    } else {
      ASSERT_EQ(pedidos.size(), pedidosAntes + 1);
      EXPECT_EQ(pedidos.back().Caminho(), std::string("/ws/") + c.servico);
      for (const std::string& f : c.pedido) EXPECT_TRUE(Contem(pedidos.back().Corpo, f)) << f;
    }
    const std::string pagina = j.Memo(c.pagina);
    if (c.mostrado.empty()) {
      EXPECT_EQ(pagina, paginaAntes);
    }
    for (const std::string& l : c.mostrado) EXPECT_TRUE(Contem(pagina, l)) << l;
    if (*c.ativa) {
      EXPECT_EQ(j.PaginaResposta(), c.ativa);
    }
    const auto caixas = j.Caixas(caixasAntes);
    const bool comErro = std::any_of(caixas.begin(), caixas.end(), [&](const std::string& cx) {
      return cx.rfind("app.unhandled: ", 0) == 0 && Contem(cx, c.erro);
    });
    EXPECT_EQ(comErro, *c.erro != '\0') << (caixas.empty() ? std::string() : caixas.back());
  }
  EXPECT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
  EXPECT_TRUE(j.Dialogos.Restantes().empty());
  // The log page holds the component's lines of those calls; temp.xml the last answer shown.
  // in log words, not the component's class names
  EXPECT_TRUE(Contem(j.Memo("memoLog"), "Início: consulta do status do serviço"));
  EXPECT_FALSE(Contem(j.Memo("memoLog"), "TNFeStatusServico"));
  EXPECT_TRUE(fs::exists(j.Pasta / "temp.xml"));
  EXPECT_TRUE(
      Contem(j.Controle<QTextBrowser>("WBResposta")->toPlainText().toStdString(), "<cStat>"))
      << j.Controle<QTextBrowser>("WBResposta")->toPlainText().toStdString();
  // "Lote só de letras" said so in its box.
  const auto caixas = j.Caixas();
  EXPECT_NE(std::find(caixas.begin(), caixas.end(),
                      "ops.exemplo.lote-invalido: Número do Lote inválido."),
            caixas.end());
}

std::string ErroDoXmllintProc(const fs::path& arquivo);

// ---- samples ----

std::string ErroDoXmllint(const fs::path& arquivo) {
  const teste::TSaidaComando r = teste::ExecutarComando(
      "xmllint --noout --schema " +
      teste::Aspas(teste::PastaDosSchemas() / "PL_009_V4" / "nfe_v4.00.xsd") + " " +
      teste::Aspas(arquivo) + " 2>&1");
  return r.codigo == 0 ? std::string() : r.texto;
}

std::string ErroDoXmllintProc(const fs::path& arquivo) {
  const teste::TSaidaComando r = teste::ExecutarComando(
      "xmllint --noout --schema " +
      teste::Aspas(teste::PastaDosSchemas() / "PL_009_V4" / "procNFe_v4.00.xsd") + " " +
      teste::Aspas(arquivo) + " 2>&1");
  return r.codigo == 0 ? std::string() : r.texto;
}

TEST(JanelaOperacoes, ExemplosPassamNoSchema) {
  struct Caso {
    const char* nome;
    const char* modelo;  // ModeloDF: 0 NF-e, 1 NFC-e
    const char* crt;
    std::vector<std::string> noXml;
  };
  const Caso casos[] = {
      {"NFC-e Simples Nacional",
       "1",
       "0",
       {"<mod>65</mod>", "<CSOSN>102</CSOSN>", "<vBC>0.00</vBC>", "<vNF>100.00</vNF>",
        "<tPag>01</tPag>", "<obsCont xCampo=\"ObsCont\"><xTexto>Texto</xTexto></obsCont>",
        "<qrCode>"}},
      {"NFC-e Regime Normal",
       "1",
       "2",
       {"<CST>00</CST>", "<vBC>100.00</vBC>", "<pICMS>18.00", "<vICMS>18.00</vICMS>"}},
      {"NF-e Regime Normal",
       "0",
       "2",
       {"<mod>55</mod>", "<CST>20</CST>", "<vICMSDeson>8.00</vICMSDeson>", "<nDup>001</nDup>",
        "<nDup>002</nDup>", "<vDup>50.00</vDup>", "<qVol>1</qVol>", "<CNPJ>11222333000181</CNPJ>",
        "<tBand>01</tBand>", "<cAut>1234567890123456</cAut>"}},
      {"NF-e Simples Nacional", "0", "0", {"<CSOSN>101</CSOSN>", "<pCredSN>5.00"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Janela j("https://127.0.0.1:9/ws/",
             {{"Geral", "ModeloDF", c.modelo}, {"Emitente", "CRT", c.crt}});
    j.Dialogos.Acrescentar("ops.exemplo.numero", "OK:77");
    j.Dialogos.Acrescentar("ops.gerar-nfe.gerado", "OK");
    j.Clicar("btnGerarXML");
    ASSERT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
    ASSERT_EQ(j.Dialogos.Transcricao().size(), 2u) << j.Caixas().back();
    const std::string texto = j.Dialogos.Transcricao()[1].Texto;
    ASSERT_EQ(texto.rfind("Arquivo gerado em: ", 0), 0u) << texto;
    const fs::path arquivo = texto.substr(19);
    EXPECT_EQ(ErroDoXmllint(arquivo), "");
    const std::string xml = teste::LerArquivo(arquivo);
    for (const std::string& f : c.noXml) EXPECT_TRUE(Contem(xml, f)) << f << "\n" << xml;
    EXPECT_TRUE(Contem(j.Memo("MemoDados"), texto));
    EXPECT_EQ(j.PaginaResposta(), "XML Resposta");
  }

  // A number that is no integer: the conversion error, the partly filled sample left in the list.
  Janela j;
  j.Dialogos.Acrescentar("ops.exemplo.numero", "OK:doze");
  j.Dialogos.Acrescentar("app.unhandled", "OK");
  j.Clicar("btnGerarXML");
  EXPECT_EQ(j.Dialogos.Transcricao().back().Texto, "'doze' não é um valor inteiro válido");
  ASSERT_EQ(j.NFe.NotasFiscais().Count(), 1);
  EXPECT_EQ(j.NFe.NotasFiscais()[0].NFe().Ide.natOp, "VENDA");
}

// ---- events, distribution and the loaded-document operations against the simulator ----

TEST(JanelaOperacoes, EventosEDocumentoCarregado) {
  teste::SimuladorAutoridade sim(ComSchemasOperacoes());
  Janela j(sim.Url("/ws/"));
  // An authorized sample, saved with its protocol under an upper-case "-NFE.XML" name.
  j.Dialogos.Acrescentar("ops.exemplo.numero", "OK:51");
  j.Dialogos.Acrescentar("ops.exemplo.lote", "OK:5");
  j.Clicar("btnCriarEnviar");
  ASSERT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
  const TNFe& autorizada = j.NFe.NotasFiscais()[0].NFe();
  const std::string chave = SomenteNumeros(autorizada.infNFe.ID);
  const std::string protocolo = autorizada.procNFe.nProt;
  ASSERT_EQ(chave.size(), 44u);
  sim.Roteiro(R"({"RecepcaoEPEC": [{"http_status": 500}]})");
  ASSERT_FALSE(protocolo.empty());
  const fs::path xml = j.Pasta / (chave + "-NFE.XML");
  j.NFe.NotasFiscais()[0].GravarXML(xml.string());
  // The delivery attempt's picture and its hash (Base64 of the SHA-1 of the key followed by the
  // file's Base64), made with the openssl command.
  const fs::path imagem = j.Pasta / "entrega.jpg";
  teste::GravarArquivo(imagem, "\xFF\xD8\xFF\xE0 foto da tentativa");
  const std::string hashImagem =
      teste::SaidaDoComando("(printf %s " + chave + "; base64 -w0 " + teste::Aspas(imagem) +
                            ") | openssl dgst -sha1 -binary | base64 -w0");

  struct Caso {
    const char* nome;
    const char* botao;
    std::vector<TRespostaRoteiro> roteiro;
    const char* servico;  // "" nothing sent
    std::vector<std::string> pedido;
    std::vector<std::string> dados;  // lines appended to "Dados" by this row
    const char* erro;                // the error box's text; "" none
  };
  const std::string k = "OK:" + chave;
  const Caso casos[] = {
      {"carta de correção pela chave",
       "btnCartadeCorrecao",
       {{"ops.evento.chave", k},
        {"ops.evento.lote", "OK:3"},
        {"ops.evento.autor", "OK"},
        {"ops.evento.sequencia", "OK:2"},
        {"ops.cce.correcao", "OK"}},
       "NFeRecepcaoEvento4",
       {"<idLote>3</idLote>", "<tpEvento>110110</tpEvento>", "<nSeqEvento>2</nSeqEvento>",
        "<CNPJ>12345678000195</CNPJ>", "<xCorrecao>Corre", "a ser considerada, texto livre."},
       {"Retorno do Evento", "cStat......: 135", "tpEvento...: 110110", "chNFe......: " + chave,
        "nSeqEvento.: 2"},
       ""},
      {"sequência que não é número",
       "btnCartadeCorrecao",
       {{"ops.evento.chave", k},
        {"ops.evento.lote", "OK"},
        {"ops.evento.autor", "OK"},
        {"ops.evento.sequencia", "OK:dois"},
        {"ops.cce.correcao", "OK"},
        {"app.unhandled", "OK"}},
       "",
       {},
       {},
       "'dois' não é um valor inteiro válido"},
      {"ciência: a justificativa de modelo vai sem ser pedida",
       "btnManifDestCiencia",
       {{"ops.evento.chave", k},
        {"ops.evento.lote", "OK:7"},
        {"ops.evento.autor", "OK:11222333000181"}},
       "NFeRecepcaoEvento4",
       {"<tpEvento>210210</tpEvento>", "<cOrgao>91</cOrgao>", "<CNPJ>11222333000181</CNPJ>"},
       {"tpEvento...: 210210"},
       ""},
      {"cancelamento do XML carregado: chave, autor e protocolo do documento",
       "btnCancelarXML",
       {{"ops.evento-xml.arquivo", "OK:" + xml.string()},
        {"ops.evento.lote", "OK:4"},
        {"ops.cancelamento.justificativa", "OK:Cancelamento por erro de digitação"}},
       "NFeRecepcaoEvento4",
       {"<idLote>4</idLote>", "<tpEvento>110111</tpEvento>", "<nProt>" + protocolo + "</nProt>",
        "<chNFe>" + chave + "</chNFe>", "<xJust>Cancelamento por erro de digita"},
       {"cStat......: 135", "tpEvento...: 110111"},
       ""},
      {"segundo cancelamento pela chave: recusado",
       "btnCancelarChave",
       {{"ops.evento.chave", k},
        {"ops.evento.lote", "OK"},
        {"ops.evento.autor", "OK"},
        {"ops.cancelamento.protocolo", "OK:" + protocolo},
        {"ops.cancelamento.justificativa", "OK"},
        {"app.unhandled", "OK"}},
       "NFeRecepcaoEvento4",
       {"<xJust>Justificativa do Cancelamento</xJust>"},
       {},
       "Duplicidade de Evento"},
      {"ator interessado",
       "btnAtorInterNFeTransp",
       {{"ops.evento.lote", "OK:8"},
        {"ops.evento.chave", k},
        {"ops.evento.autor", "OK"},
        {"ops.evento.sequencia", "OK:x"},
        {"ops.ator.uf", "OK"},
        {"ops.ator.tipo-autor", "OK"},
        {"ops.ator.versao", "OK"},
        {"ops.ator.autorizado", "OK:11222333000181"},
        {"ops.ator.autorizacao", "OK:1"}},
       "NFeRecepcaoEvento4",
       {"<tpEvento>110150</tpEvento>", "<nSeqEvento>1</nSeqEvento>",
        "<cOrgaoAutor>35</cOrgaoAutor>", "<tpAutor>1</tpAutor>", "<verAplic>1.00</verAplic>",
        "<autXML><CNPJ>11222333000181</CNPJ></autXML>", "<tpAutorizacao>1</tpAutorizacao>"},
       {"tpEvento...: 110150"},
       ""},
      {"conciliação financeira do XML carregado",
       "btnEventoECONF",
       {{"ops.evento-xml.arquivo", "OK:" + xml.string()}},
       "NFeRecepcaoEvento4",
       {"<tpEvento>110750</tpEvento>", "<cOrgao>92</cOrgao>", "<tPag>01</tPag>",
        "<vPag>100.00</vPag>"},
       {"tpEvento...: 110750"},
       ""},
      {"insucesso na entrega",
       "btnInsucessoEntrega",
       {{"ops.evento-xml.arquivo", "OK:" + xml.string()},
        {"ops.insucesso.data", "OK:10/12/2026"},
        {"ops.insucesso.hora", "OK:14:30:00"},
        {"ops.insucesso.tentativa", "OK:2"},
        {"ops.insucesso.justificativa", "OK:Destinatario ausente no endereco"},
        {"ops.insucesso.imagem", "OK:" + imagem.string()}},
       "NFeRecepcaoEvento4",
       {"<tpEvento>110192</tpEvento>", "<cOrgao>92</cOrgao>", "<nTentativa>002</nTentativa>",
        "<dhTentativaEntrega>2026-12-10T14:30:00",
        "<hashTentativaEntrega>" + hashImagem + "</hashTentativaEntrega>"},
       {"tpEvento...: 110192"},
       ""},
      {"EPEC: valor digitado com vírgula; o serviço de São Paulo falha",
       "btnEventoEPEC",
       {{"ops.evento.chave", k},
        {"ops.evento.lote", "OK:9"},
        {"ops.evento.autor", "OK"},
        {"ops.epec.ie", "OK:111222333444"},
        {"ops.epec.valor", "OK:1.234,56"},
        {"ops.epec.destinatario", "OK:12345678909"},
        {"ops.epec.uf-destinatario", "OK:SP"},
        {"app.unhandled", "OK"}},
       "RecepcaoEPEC",
       {"<tpEvento>110140</tpEvento>", "<cOrgaoAutor>35</cOrgaoAutor>", "<tpAutor>1</tpAutor>",
        "<tpNF>1</tpNF>", "<IE>111222333444</IE>", "<vNF>1234.56</vNF>", "<UF>SP</UF>",
        "<CPF>12345678909</CPF>"},
       {},
       "Erro HTTP: 500"},
      {"consultar carregando XML",
       "btnConsultar",
       {{"ops.consultar-xml.arquivo", "OK:" + xml.string()}, {"ops.consultar-xml.protocolo", "OK"}},
       "NFeConsultaProtocolo4",
       {"<chNFe>" + chave + "</chNFe>"},
       {},
       ""},
      {"distribuição por último NSU digitado",
       "btnDistrDFePorUltNSU",
       {{"ops.distribuicao.arquivo", "Cancelar"},
        {"ops.distribuicao.uf", "OK"},
        {"ops.distribuicao.cnpj", "OK"},
        {"ops.distribuicao.ultnsu", "OK:0"}},
       "NFeDistribuicaoDFe",
       {"<cUFAutor>35</cUFAutor>", "<CNPJ>12345678000195</CNPJ>",
        "<ultNSU>000000000000000</ultNSU>"},
       {"Atenção...: Este é o último lote de registros disponíveis para distribuição.",
        "Atenção...: Aguarde 1 hora para a próxima consulta.", "Qtde Documentos Retornados: 4",
        "Status....: 138", "1 NSU: 000000000000001 (Resumo Nota) Chave: ",
        "2 NSU: 000000000000002 (Resumo Evento) Chave: ",
        "3 NSU: 000000000000003 (Nota Completa) Chave: ",
        "4 NSU: 000000000000004 (Evento Completo) ID: ID110111"},
       ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::size_t pedidosAntes = sim.Requisicoes().size();
    const std::size_t caixasAntes = j.Dialogos.Transcricao().size();
    const std::size_t dadosAntes = j.Memo("MemoDados").size();
    for (const TRespostaRoteiro& r : c.roteiro) j.Dialogos.Acrescentar(r.Id, r.Resposta);
    j.Clicar(c.botao);
    const auto pedidos = sim.Requisicoes();
    if (*c.servico == '\0') {
      EXPECT_EQ(pedidos.size(), pedidosAntes);
    } else {
      ASSERT_GT(pedidos.size(), pedidosAntes) << j.Caixas().back();
      EXPECT_EQ(pedidos.back().Caminho(), std::string("/ws/") + c.servico);
      for (const std::string& f : c.pedido) EXPECT_TRUE(Contem(pedidos.back().Corpo, f)) << f;
    }
    const std::string novos = j.Memo("MemoDados").substr(dadosAntes);
    for (const std::string& l : c.dados) EXPECT_TRUE(Contem(novos, l)) << l << "\n" << novos;
    const auto caixas = j.Caixas(caixasAntes);
    const bool comErro = std::any_of(caixas.begin(), caixas.end(), [&](const std::string& cx) {
      return cx.rfind("app.unhandled: ", 0) == 0 && Contem(cx, c.erro);
    });
    EXPECT_EQ(comErro, *c.erro != '\0') << (caixas.empty() ? std::string() : caixas.back());
    EXPECT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
  }

  // The protocol box of "Consultar carregando XML" and the file "Adicionar Protocolo" writes.
  // (the protocol box shows the cancellation's protocol now that the document is cancelled)
  const auto caixas = j.Caixas();
  EXPECT_TRUE(std::any_of(caixas.begin(), caixas.end(), [](const std::string& cx) {
    return cx.rfind("ops.consultar-xml.protocolo: 1", 0) == 0;
  }));
  j.Dialogos.Acrescentar("ops.adicionar-protocolo.arquivo", "OK:" + xml.string());
  j.Dialogos.Acrescentar("ops.consultar-xml.protocolo", "OK");
  j.Dialogos.Acrescentar("ops.adicionar-protocolo.gravado", "OK");
  j.Clicar("btnAdicionarProtocolo");
  const fs::path comProtocolo = j.Pasta / (chave + "-procNfe.xml");
  EXPECT_TRUE(fs::exists(comProtocolo));
  EXPECT_TRUE(Contem(j.Memo("memoLog"), "Arquivo gravado em: " + comProtocolo.string()));
  EXPECT_EQ(ErroDoXmllintProc(comProtocolo), "");

  // A saved distribution answer is read as if it came from the service: no call.
  fs::path salvo;
  for (const auto& e : fs::recursive_directory_iterator(*j.Pasta))
    if (TerminaCom(e.path().filename().string(), "-dist-dfe.xml") &&
        !TerminaCom(e.path().filename().string(), "-con-dist-dfe.xml"))
      salvo = e.path();
  ASSERT_FALSE(salvo.empty());
  const std::size_t pedidosAntes = sim.Requisicoes().size();
  const std::size_t dadosAntes = j.Memo("MemoDados").size();
  j.Dialogos.Acrescentar("ops.distribuicao.arquivo", "OK:" + salvo.string());
  j.Clicar("btnDistrDFePorUltNSU");
  EXPECT_EQ(sim.Requisicoes().size(), pedidosAntes);
  // (its own four entries, not added to those of the call before)
  const std::string simulado = j.Memo("MemoDados").substr(dadosAntes);
  EXPECT_TRUE(Contem(simulado, "Qtde Documentos Retornados: 4")) << simulado;
  EXPECT_FALSE(Contem(simulado, "\n5 NSU: ")) << simulado;
  EXPECT_EQ(j.PaginaResposta(), "Dados");

  // Validations of the loaded document.
  for (const auto& [botao, id] : std::vector<std::pair<const char*, const char*>>{
           {"btnValidarAssinatura", "ops.validar-assinatura.arquivo"},
           {"btnValidarXML", "ops.validar-xml.arquivo"}}) {
    j.Dialogos.Acrescentar(id, "OK:" + xml.string());
    j.Dialogos.Acrescentar(std::string(botao) == "btnValidarXML" ? "ops.validacao.valida"
                                                                 : "ops.validar-assinatura.valida",
                           "OK");
    j.Clicar(botao);
  }
  EXPECT_TRUE(
      Contem(j.Memo("MemoResp"),
             "OK: Assinatura Válida\nAssinado por: EMPRESA TESTE LTDA\nCNPJ: 12345678000195"));
  EXPECT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
}

// ---- documents from files (the readers the program links are stand-ins here) and e-mail ----

// A TXT reader: a file opening "NOTA FISCAL|" is an NF-e TXT file whose number it takes.
class TxtFalso : public TNFeRTXTClass {
 public:
  using TNFeRTXTClass::TNFeRTXTClass;
  bool CarregarArquivo(const fs::path& arquivo) override {
    FTexto = teste::LerArquivo(arquivo);
    return true;
  }
  bool LerTxt() override {
    if (FTexto.rfind("NOTA FISCAL|", 0) != 0) return false;
    FNFe.Ide.nNF = 88;
    return true;
  }

 private:
  std::string FTexto;
};

// An INI reader that fills the document as a model document stands.
class IniFalso : public TNFeIniReaderClass {
 public:
  IniFalso(TNFe& nfe, const TNFe& modelo) : TNFeIniReaderClass(nfe), FModelo(modelo) {}
  bool LerIni(const std::string& texto) override {
    FNFe = FModelo;
    FNFe.Ide.nNF = std::stoi(texto.substr(texto.find('=') + 1));
    return true;
  }

 private:
  const TNFe& FModelo;
};

// "Importar TXT/XML" with the TXT reader the program links: the sample NF-e's 4.00 file fills
// the one document of the list, and no box is shown.
TEST(JanelaOperacoes, ImportarTxtComOLeitorDoPrograma) {
  Janela j;
  TNotasFiscais& notas = j.NFe.NotasFiscais();
  notas.Formatos().RTXT = [](TNFe& n) { return std::make_unique<TNFeRTXT>(n); };
  const fs::path txt = fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/nfe_txt/nfe_exemplo_4.00.txt";
  const std::size_t antes = j.Dialogos.Transcricao().size();
  j.Dialogos.Acrescentar("ops.importar.arquivo", "OK:" + txt.string());
  j.Clicar("btnImportarXML");
  EXPECT_EQ(j.Dialogos.Transcricao().size(), antes + 1);
  ASSERT_EQ(notas.Count(), 1);
  EXPECT_EQ(notas[0].NFe().infNFe.ID, "NFe35240534567890000130550010000045211739201458");
  EXPECT_EQ(notas[0].NFe().Ide.nNF, 4521);
  EXPECT_EQ(notas[0].NFe().Det.Count(), 3);
}

class CorreioFalso : public TZeltMail {
 public:
  std::vector<TMensagemMail> Enviados;
  void Enviar(const TMensagemMail& email) override { Enviados.push_back(email); }
};

TEST(JanelaOperacoes, DocumentosDeArquivoEEmail) {
  Janela j("https://127.0.0.1:9/ws/", {{"Email", "Assunto", "Sua NFC-e"}});
  j.Dialogos.Acrescentar("ops.exemplo.numero", "OK:61");
  j.Dialogos.Acrescentar("ops.gerar-nfe.gerado", "OK");
  j.Clicar("btnGerarXML");
  const fs::path xml = j.Dialogos.Transcricao().back().Texto.substr(19);
  const TNFe modelo = j.NFe.NotasFiscais()[0].NFe();
  TNotasFiscais& notas = j.NFe.NotasFiscais();
  notas.Formatos().RTXT = [](TNFe& n) { return std::make_unique<TxtFalso>(n); };
  notas.Formatos().IniReader = [&modelo](TNFe& n) { return std::make_unique<IniFalso>(n, modelo); };

  // "Importar TXT/XML": a TXT file fills the document without the XML reader; an XML file is
  // read as XML; anything else is "Arquivo NFe Inválido".
  const fs::path txt = j.Pasta / "nota.txt";
  teste::GravarArquivo(txt, "NOTA FISCAL|1|\r\nA|4.00|\r\n");
  const fs::path lixo = j.Pasta / "lixo.xml";
  teste::GravarArquivo(lixo, "isto não é uma nota");
  const struct {
    fs::path arquivo;
    int nNF;  // 0: nothing read
    const char* caixa;
  } importacoes[] = {{txt, 88, ""}, {xml, 61, ""}, {lixo, 0, "ops.importar.invalido"}};
  for (const auto& c : importacoes) {
    SCOPED_TRACE(c.arquivo.filename().string());
    const std::size_t antes = j.Dialogos.Transcricao().size();
    j.Dialogos.Acrescentar("ops.importar.arquivo", "OK:" + c.arquivo.string());
    if (*c.caixa) j.Dialogos.Acrescentar(c.caixa, "OK");
    j.Clicar("btnImportarXML");
    EXPECT_EQ(j.Dialogos.Transcricao().size(), antes + (*c.caixa ? 2u : 1u));
    ASSERT_EQ(notas.Count(), c.nNF == 0 ? 0 : 1);
    if (c.nNF != 0) {
      EXPECT_EQ(notas[0].NFe().Ide.nNF, c.nNF);
    }
  }

  // "Ler Arquivo INI/Gerar XML": read, signed, saved, valid.
  const fs::path ini = j.Pasta / "nota.ini";
  teste::GravarArquivo(ini, "nNF=62\n");
  j.Dialogos.Acrescentar("ops.ler-ini.arquivo", "OK:" + ini.string());
  j.Dialogos.Acrescentar("ops.validacao.valida", "OK");
  j.Clicar("btnLerArqINI");
  ASSERT_EQ(notas.Count(), 1) << j.Caixas().back();
  EXPECT_TRUE(Contem(j.Memo("memoLog"), "Arquivo gerado em: " + notas[0].NomeArq()));
  EXPECT_EQ(ErroDoXmllint(notas[0].NomeArq()), "");

  // "Enviar XML Email": the loaded document to the typed address with the settings' subject,
  // its XML attached by its key and the DANFE's PDF.
  CorreioFalso correio;
  j.NFe.SetMAIL(&correio);
  j.Dialogos.Acrescentar("ops.enviar-email.para", "OK:cliente@example.com");
  j.Dialogos.Acrescentar("ops.enviar-email.arquivo", "OK:" + xml.string());
  j.Clicar("btnEnviarEmail");
  ASSERT_EQ(correio.Enviados.size(), 1u) << j.Caixas().back();
  EXPECT_EQ(correio.Enviados[0].Para, std::vector<std::string>{"cliente@example.com"});
  EXPECT_EQ(correio.Enviados[0].Assunto, "Sua NFC-e");
  EXPECT_EQ(correio.Enviados[0].Anexos.at(0).Nome, SomenteNumeros(modelo.infNFe.ID) + "-nfe.xml");
  EXPECT_EQ(j.Danfes.Fortes.Chamadas.back(), "ImprimirDANFEPDF 61 assinada");
  j.NFe.SetMAIL(nullptr);

  // "Validar Regras de Negócio" of the saved sample, whose issuer's IE is no valid one of SP:
  // the errors on "Dados", the box with the time in "hh:nn:ss:zzz".
  j.Dialogos.Acrescentar("ops.validar-regras.arquivo", "OK:" + xml.string());
  j.Dialogos.Acrescentar("ops.validar-regras.erros", "OK");
  j.Clicar("btnValidarRegrasNegocio");
  const std::string regras = j.Dialogos.Transcricao().back().Texto;
  EXPECT_EQ(regras.rfind("Erros encontrados\nTempo: 00:00:", 0), 0u) << regras;
  EXPECT_EQ(regras.size(), std::string("Erros encontrados\nTempo: 00:00:00:000").size());
  EXPECT_TRUE(Contem(j.Memo("MemoDados"), "209-Rejeição: IE do emitente inválida"));

  EXPECT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
}

// "Enviar XML Email" through the program's own mail component and the settings' "Email" page,
// to a real SMTP server (STARTTLS required, AUTH LOGIN): the document's XML under its key and
// the DANFE's PDF arrive byte for byte. A refused login reaches the user with its message and
// nothing is sent.
TEST(JanelaOperacoes, EmailPeloServidorSmtp) {
  teste::ServidorSmtp smtp(true, "loja@example.com", "s3nha");
  for (const char* senha : {"s3nha", "errada"}) {
    SCOPED_TRACE(senha);
    Janela j("https://127.0.0.1:9/ws/",
             {{"Email", "Host", "localhost"}, {"Email", "Port", std::to_string(smtp.Porta())},
              {"Email", "User", "loja@example.com"}, {"Email", "Pass", senha},
              {"Email", "SSL", "1"}, {"Email", "Assunto", "Sua NFC-e"}});
    j.Dialogos.Acrescentar("ops.exemplo.numero", "OK:61");
    j.Dialogos.Acrescentar("ops.gerar-nfe.gerado", "OK");
    j.Clicar("btnGerarXML");
    const fs::path xml = j.Dialogos.Transcricao().back().Texto.substr(19);
    TZeltMailNFCe mail(j.Correio);
    mail.CaminhoCA = smtp.CA();
    j.NFe.SetMAIL(&mail);
    j.Danfes.Fortes.PastaPDF = (*j.Pasta).string();

    const std::size_t antes = smtp.Mensagens().size();
    const std::size_t caixas = j.Dialogos.Transcricao().size();
    j.Dialogos.Acrescentar("ops.enviar-email.para", "OK:cliente@example.com");
    j.Dialogos.Acrescentar("ops.enviar-email.arquivo", "OK:" + xml.string());
    if (std::string(senha) == "errada") j.Dialogos.Acrescentar("app.unhandled", "OK");
    j.Clicar("btnEnviarEmail");
    const std::vector<std::string> recebidas = smtp.Mensagens();
    if (std::string(senha) == "errada") {
      EXPECT_EQ(recebidas.size(), antes);
      EXPECT_EQ(j.Caixas(caixas).back(), "app.unhandled: O servidor de e-mail recusou o usuário ou a senha");
      continue;
    }
    ASSERT_EQ(recebidas.size(), antes + 1) << j.Caixas().back() << smtp.Saida();
    const std::string& m = recebidas.back();
    const TNFe& nfe = j.NFe.NotasFiscais()[0].NFe();
    for (const std::string& linha :
         {std::string("auth: LOGIN loja@example.com"), std::string("tls: yes"),
          std::string("rcpt: cliente@example.com"),
          std::string("header From: Projeto Zelt - ZeltNFe <loja@example.com>"),
          std::string("header Subject: Sua NFC-e"),
          "attachment: " + SomenteNumeros(nfe.infNFe.ID) + "-nfe.xml " +
              ParaHex(j.NFe.NotasFiscais()[0].XMLOriginal()),
          "attachment: danfe-61.pdf " + ParaHex(teste::TDanfeGravador::ConteudoPDF(nfe))})
      EXPECT_NE(m.find(linha + "\n"), std::string::npos) << linha << "\n" << m;
    EXPECT_TRUE(fs::exists(*j.Pasta / "danfe-61.pdf"));  // the button keeps the PDF
    EXPECT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
    j.NFe.SetMAIL(nullptr);
  }
}

// "Gerar Arquivo INI": the INI of the sample, saved with a byte-order mark; after a cancelled
// save dialog only the log line, with an empty name.
class IniGravadorFalso : public TNFeIniWriterClass {
 public:
  using TNFeIniWriterClass::TNFeIniWriterClass;
  std::string GravarIni() override {
    return "[Identificacao]\nnNF=" + std::to_string(FNFe.Ide.nNF) + "\n";
  }
};

TEST(JanelaOperacoes, GerarArquivoIni) {
  Janela j;
  j.NFe.NotasFiscais().Formatos().IniWriter = [](TNFe& n) {
    return std::make_unique<IniGravadorFalso>(n);
  };
  const fs::path destino = j.Pasta / "exemplo.ini";
  j.Dialogos.Acrescentar("ops.gerar-ini.numero", "OK:9");
  j.Dialogos.Acrescentar("ops.gerar-ini.arquivo", "OK:" + destino.string());
  j.Clicar("btnGerarArqINI");
  EXPECT_EQ(teste::LerArquivo(destino), "\xEF\xBB\xBF[Identificacao]\nnNF=9\n");
  j.Dialogos.Acrescentar("ops.gerar-ini.numero", "OK");
  j.Dialogos.Acrescentar("ops.gerar-ini.arquivo", "Cancelar");
  j.Clicar("btnGerarArqINI");
  EXPECT_TRUE(
      Contem(j.Memo("memoLog"), "Arquivo Salvo: " + destino.string() + "\nArquivo Salvo: "));
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// With the program's own INI codecs: "Gerar Arquivo INI" writes the sample's INI and "Ler
// Arquivo INI/Gerar XML" reads it back into a signed, saved and valid document.
TEST(JanelaOperacoes, ArquivoIniDeIdaEVolta) {
  Janela j;
  OferecerFormatosIni(j.NFe.NotasFiscais().Formatos());
  const fs::path destino = j.Pasta / "exemplo.ini";
  j.Dialogos.Acrescentar("ops.gerar-ini.numero", "OK:9");
  j.Dialogos.Acrescentar("ops.gerar-ini.arquivo", "OK:" + destino.string());
  j.Clicar("btnGerarArqINI");
  const std::string ini = teste::LerArquivo(destino);
  EXPECT_EQ(ini.rfind("\xEF\xBB\xBF[infNFe]\r\nID=NFe", 0), 0u) << ini.substr(0, 80);
  EXPECT_TRUE(Contem(ini, "\r\nnNF=9\r\n"));

  TNotasFiscais& notas = j.NFe.NotasFiscais();
  j.Dialogos.Acrescentar("ops.ler-ini.arquivo", "OK:" + destino.string());
  j.Dialogos.Acrescentar("ops.validacao.valida", "OK");
  j.Clicar("btnLerArqINI");
  ASSERT_EQ(notas.Count(), 1) << j.Caixas().back();
  EXPECT_EQ(notas[0].NFe().Ide.nNF, 9);
  EXPECT_TRUE(Contem(j.Memo("memoLog"), "Arquivo gerado em: " + notas[0].NomeArq()));
  EXPECT_EQ(ErroDoXmllint(notas[0].NomeArq()), "");
  EXPECT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
}

// ---- certificate and hash tools against the openssl command ----

TEST(JanelaOperacoes, FerramentasDoCertificadoComoOOpenssl) {
  Janela j;
  const fs::path pki = teste::PkiTeste();
  const std::string texto = j.Controle<QLineEdit>("Edit1")->text().toStdString();
  ASSERT_EQ(texto.size(), 28u);
  const fs::path dados = j.Pasta / "dados.txt";
  teste::GravarArquivo(dados, texto);

  // SHA-256 of the text, then the RSA signature of it with the certificate's key.
  j.Controle<QCheckBox>("cbAssinar")->setChecked(false);
  j.Clicar("btnSha256");
  j.Controle<QCheckBox>("cbAssinar")->setChecked(true);
  j.Clicar("btnSha256");
  const std::string digest = teste::SaidaDoComando("openssl dgst -sha256 -binary " +
                                                   teste::Aspas(dados) + " | base64 -w0");
  const std::string assinatura =
      teste::SaidaDoComando("openssl dgst -sha256 -sign " + teste::Aspas(pki / "a1.key") + " " +
                            teste::Aspas(dados) + " | base64 -w0");
  EXPECT_EQ(digest.size(), 44u);
  EXPECT_EQ(j.Memo("MemoResp"), digest + "\n" + assinatura);
  EXPECT_EQ(j.PaginaResposta(), "Respostas");

  // The certificate's data in boxes; the expiry with "/" and ":" in a fixed form.
  for (const char* b :
       {"btnDataValidade", "btnNumSerie", "btnSubName", "btnCNPJ", "btnIssuerName"}) {
    j.Dialogos.Acrescentar(
        std::string("ops.certificado.") + (std::string(b) == "btnDataValidade" ? "validade"
                                           : std::string(b) == "btnNumSerie"   ? "serie"
                                           : std::string(b) == "btnSubName"    ? "titular"
                                           : std::string(b) == "btnCNPJ"       ? "cnpj"
                                                                               : "emissor"),
        "OK");
    j.Clicar(b);
  }
  ASSERT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
  const auto& t = j.Dialogos.Transcricao();
  ASSERT_EQ(t.size(), 5u);
  // notAfter=2027-05-06 10:00:00Z -> 06/05/2027 10:00:00
  const std::string fim = teste::SaidaDoComando(
      "openssl x509 -noout -enddate -dateopt iso_8601 -in " + teste::Aspas(pki / "a1.pem"));
  const std::string iso = fim.substr(fim.find('=') + 1);
  EXPECT_EQ(t[0].Texto, iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + " " +
                            iso.substr(11, 8));
  const std::string serie =
      teste::SaidaDoComando("openssl x509 -noout -serial -in " + teste::Aspas(pki / "a1.pem"));
  EXPECT_EQ(t[1].Texto, serie.substr(serie.find('=') + 1));
  EXPECT_TRUE(Contem(t[2].Texto,
                     "EMPRESA TESTE LTDA:12345678000195\r\n\r\nRazão Social: EMPRESA TESTE LTDA"));
  EXPECT_EQ(t[3].Texto, "12345678000195");
  EXPECT_TRUE(Contem(t[4].Texto, "AC ZELT TESTE RFB v5\r\n\r\nCertificadora: "));

  // "Leitura de X509" of a PEM pasted on "Dados", and of the Base64 of the same DER.
  const std::string versao = teste::SaidaDoComando("openssl version");
  j.Clicar("btVersao");
  EXPECT_TRUE(Contem(j.Memo("MemoResp"), versao.substr(8, versao.find(' ', 8) - 8))) << versao;
  for (const std::string& certificado :
       {teste::LerArquivo(pki / "outra.pem"),
        teste::SaidaDoComando("openssl x509 -outform DER -in " + teste::Aspas(pki / "outra.pem") +
                              " | base64")}) {
    j.Controle<QPlainTextEdit>("MemoDados")->setPlainText(QString::fromStdString(certificado));
    j.Controle<QPlainTextEdit>("MemoResp")->clear();
    j.Clicar("btnLeituraX509");
    const std::string r = j.Memo("MemoResp");
    EXPECT_TRUE(Contem(r, "AC ZELT TESTE RFB v5\n")) << r;
    EXPECT_TRUE(Contem(r, "OUTRA EMPRESA SA\n")) << r;
    EXPECT_TRUE(Contem(r, "11222333000181\n")) << r;
    EXPECT_TRUE(Contem(r, "\n11")) << r;  // the serial, 0x11
  }
  // Text that is no certificate ends the tool with an error.
  j.Controle<QPlainTextEdit>("MemoDados")->setPlainText("não é um certificado");
  j.Dialogos.Acrescentar("app.unhandled", "OK");
  j.Clicar("btnLeituraX509");
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

TEST(JanelaOperacoes, HttpsSemCertificadoNoServicoDeCep) {
  teste::OpcoesSimulador o;
  o.CertificadoCliente = "none";
  teste::SimuladorAutoridade cep(o);
  const std::string resposta =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<ns2:consultaCEPResponse "
      "xmlns:ns2=\"http://cliente.bean.master.sigep.bsb.correios.com.br/\">"
      "<return><bairro>Bela Vista</bairro><cep>01310100</cep></return></ns2:consultaCEPResponse>"
      "</soap:Body></soap:Envelope>";
  cep.Roteiro(R"({"AtendeCliente": [{"body": ")" + Json(resposta) +
              R"(", "content_type": "text/xml; charset=utf-8"}, {"http_status": 500}]})");
  Janela j("https://127.0.0.1:9/ws/",
           {{"WebService", "URLConsultaCEP", cep.Url("/cep/AtendeCliente")}});
  ASSERT_TRUE(j.NFe.SSL().UseCertificateHTTP());

  j.Clicar("btnHTTPS");
  ASSERT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
  EXPECT_EQ(j.Memo("MemoResp"), resposta);
  EXPECT_EQ(j.PaginaResposta(), "Respostas");
  const auto pedidos = cep.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_TRUE(Contem(pedidos[0].Corpo, "<cli:consultaCEP><cep>01310100</cep></cli:consultaCEP>"));
  EXPECT_EQ(pedidos[0].CampoResumo("cliente_cn"), "");  // no client certificate went
  EXPECT_TRUE(j.NFe.SSL().UseCertificateHTTP());

  // A failed call: the error box, the flag restored all the same.
  j.Dialogos.Acrescentar("app.unhandled", "OK");
  j.Clicar("btnHTTPS");
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
  EXPECT_TRUE(Contem(j.Dialogos.Transcricao().back().Texto, "Erro HTTP: 500"));
  EXPECT_TRUE(j.NFe.SSL().UseCertificateHTTP());
}

// ---- library boxes ----

TEST(JanelaOperacoes, CaixasDeBibliotecaEmSintonia) {
  Janela j;
  j.Escolher("cbSSLLib", static_cast<int>(TSSLLib::libWinCrypt));
  EXPECT_EQ(j.Controle<QComboBox>("cbCryptLib")->currentIndex(),
            static_cast<int>(TSSLCryptLib::cryWinCrypt));
  EXPECT_EQ(j.Controle<QComboBox>("cbHttpLib")->currentIndex(),
            static_cast<int>(TSSLHttpLib::httpWinHttp));
  EXPECT_EQ(j.Controle<QComboBox>("cbXmlSignLib")->currentIndex(),
            static_cast<int>(TSSLXmlSignLib::xsLibXml2));
  EXPECT_TRUE(j.Controle<QComboBox>("cbSSLType")->isEnabled());
  EXPECT_EQ(j.NFe.Configuracoes().Geral().SSLHttpLib(), TSSLHttpLib::httpWinHttp);

  j.Escolher("cbHttpLib", static_cast<int>(TSSLHttpLib::httpWinINet));
  EXPECT_EQ(j.Controle<QComboBox>("cbSSLLib")->currentIndex(),
            static_cast<int>(TSSLLib::libCustom));
  EXPECT_FALSE(j.Controle<QComboBox>("cbSSLType")->isEnabled());
  EXPECT_EQ(j.NFe.Configuracoes().Geral().SSLHttpLib(), TSSLHttpLib::httpWinINet);

  // A library this build lacks: the Linux provider that serves it is shown as chosen.
  j.Escolher("cbXmlSignLib", static_cast<int>(TSSLXmlSignLib::xsMsXml));
  EXPECT_EQ(j.Controle<QComboBox>("cbXmlSignLib")->currentText().toStdString(), "LibXml2");
  EXPECT_EQ(j.NFe.Configuracoes().Geral().SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);

  // Back to the OpenSSL preset: the other three follow.
  j.Escolher("cbSSLLib", static_cast<int>(TSSLLib::libOpenSSL));
  EXPECT_EQ(j.Controle<QComboBox>("cbHttpLib")->currentIndex(),
            static_cast<int>(TSSLHttpLib::httpOpenSSL));
  EXPECT_TRUE(j.Controle<QComboBox>("cbSSLType")->isEnabled());
  EXPECT_EQ(j.Conf->Valores().Certificado.SSLLib, static_cast<int>(TSSLLib::libOpenSSL));
  // "SSLType" acts on the component at once.
  j.Escolher("cbSSLType", static_cast<int>(TSSLType::LT_TLSv1_3));
  EXPECT_EQ(j.NFe.SSL().SSLType(), TSSLType::LT_TLSv1_3);
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// ---- test buttons, the status window, one operation at a time ----

TEST(JanelaOperacoes, BotoesDeTesteSeguemOAmbiente) {
  Janela j;
  QPushButton* teste = j.Controle<QPushButton>("Button1");
  QPushButton* cancelar = j.Controle<QPushButton>("Button2");
  EXPECT_FALSE(teste->isHidden());
  EXPECT_FALSE(cancelar->isHidden());

  // "Quesno" passes "2"; the cancellation takes the "C" run's arguments.
  j.Escolher("cbSistema", 1);
  j.Controle<QLineEdit>("edtBaseTeste")->setText("VENDA9.dbf");
  j.Conf->Valores().Principal.BaseTeste = "VENDA9.dbf";
  teste->click();
  cancelar->click();
  EXPECT_EQ(j.Execucoes.Chamadas,
            (std::vector<std::string>{
                "coleta 2 VENDA9.dbf",
                "cancela Ultimavenda.ini Cancelamento da NFCe por erro na emissão"}));

  // Production applied: the buttons go; homologation applied again: they come back.
  for (QRadioButton* b : j.Controle<QWidget>("rgTipoAmb")->findChildren<QRadioButton*>())
    if (b->text() == QString::fromUtf8("Produção")) b->click();
  j.Dialogos.Acrescentar("settings.saved", "OK");
  j.Clicar("btnSalvarConfig");
  ASSERT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
  EXPECT_TRUE(teste->isHidden());
  for (QRadioButton* b : j.Controle<QWidget>("rgTipoAmb")->findChildren<QRadioButton*>())
    if (b->text() == QString::fromUtf8("Homologação")) b->click();
  j.Dialogos.Acrescentar("settings.saved", "OK");
  j.Clicar("btnSalvarConfig");
  EXPECT_FALSE(teste->isHidden());

  // The hidden tabs and buttons stay hidden; the visible pages in their order.
  j.Principal->OcultarAbasAvancadas();
  auto* abas = j.Controle<QTabWidget>("pgcBotoes");
  std::vector<std::string> visiveis;
  for (int i = 0; i < abas->count(); ++i)
    if (abas->isTabVisible(i)) visiveis.push_back(abas->tabText(i).toStdString());
  EXPECT_EQ(visiveis,
            (std::vector<std::string>{"Principal", "Envios", "Consultas", "Inutilização"}));
  EXPECT_TRUE(j.Controle<QPushButton>("btnCriarEnviar")->isHidden());
  EXPECT_FALSE(j.Controle<QPushButton>("btnGerarPDF")->isHidden());
}

TEST(JanelaOperacoes, UmaOperacaoPorVezEJanelaDeStatus) {
  teste::SimuladorAutoridade sim(ComSchemasOperacoes());
  Janela j(sim.Url("/ws/"), {{"Geral", "StatusEmissao", "1"}});
  auto* botoes = j.Controle<QTabWidget>("pgcBotoes");
  bool desabilitados = false;
  int caixasDuranteAOperacao = -1;
  bool observado = false;
  j.Dialogos.AoAbrir = [&] {
    if (observado) return;
    observado = true;
    desabilitados = !botoes->isEnabled() && !j.Controle<QWidget>("btnSalvarConfig")->isEnabled();
    // A click that arrives now (the status window lets events through) starts nothing.
    const std::size_t antes = j.Dialogos.Transcricao().size();
    j.Controle<QPushButton>("btnStatusServ")->click();
    j.Controle<QPushButton>("btnConsCad")->click();
    caixasDuranteAOperacao = static_cast<int>(j.Dialogos.Transcricao().size() - antes);
  };
  j.Dialogos.Acrescentar("ops.consultar-chave.chave", "Cancelar");
  j.Clicar("btnConsultarChave");
  EXPECT_TRUE(desabilitados);
  EXPECT_EQ(caixasDuranteAOperacao, 0);
  EXPECT_TRUE(sim.Requisicoes().empty());
  EXPECT_TRUE(botoes->isEnabled());

  // The status window showed the service's text while the call ran, and hides at stIdle.
  j.Clicar("btnStatusServ");
  EXPECT_EQ(j.Controle<QLabel>("lblStatus")->text().toStdString(),
            "Verificando Status do serviço...");
  EXPECT_FALSE(j.Controle<QDialog>("frmStatus")->isVisible());
  // Unticked: never shown, its text unchanged.
  j.Controle<QLabel>("lblStatus")->clear();
  j.Controle<QCheckBox>("cbxStatus")->setChecked(false);
  j.Clicar("btnStatusServ");
  EXPECT_EQ(j.Controle<QLabel>("lblStatus")->text().toStdString(), "");
  EXPECT_EQ(sim.Requisicoes().size(), 2u);
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

TEST(JanelaOperacoes, GerarPdfDeVariasNotas) {
  Janela j;
  // Two saved documents of the sample.
  std::vector<std::string> arquivos;
  for (const char* n : {"41", "42"}) {
    j.Dialogos.Acrescentar("ops.exemplo.numero", std::string("OK:") + n);
    j.Dialogos.Acrescentar("ops.gerar-nfe.gerado", "OK");
    j.Clicar("btnGerarXML");
    arquivos.push_back(j.Dialogos.Transcricao().back().Texto.substr(19));
  }
  j.Danfes.Fortes.Chamadas.clear();
  for (const auto& [id, resposta] : std::vector<std::pair<std::string, std::string>>{
           {"ops.gerar-pdf.arquivo", "OK:" + arquivos[0]},
           {"ops.gerar-pdf.mais", "Sim"},
           {"ops.gerar-pdf.arquivo", "Cancelar"},
           {"ops.gerar-pdf.mais", "Sim"},
           {"ops.gerar-pdf.arquivo", "OK:" + arquivos[1]},
           {"ops.gerar-pdf.mais", "Nao"},
           {"ops.gerar-pdf.gerado", "OK"}})
    j.Dialogos.Acrescentar(id, resposta);
  j.Clicar("btnGerarPDF");
  EXPECT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
  EXPECT_EQ(j.Dialogos.Transcricao().back().Texto, "PDF gerado.");
  EXPECT_EQ(j.Danfes.Fortes.Chamadas, std::vector<std::string>{"ImprimirDANFEPDF lista"});
  ASSERT_EQ(j.NFe.NotasFiscais().Count(), 2);
  EXPECT_EQ(j.NFe.NotasFiscais()[0].NFe().Ide.nNF, 41);
  EXPECT_EQ(j.NFe.NotasFiscais()[1].NFe().Ide.nNF, 42);
}

// Actions that once ended without a word (or wrote over a file without asking) now tell the
// shop owner what happened, each through its box.
// "Imprimir Evento" and "Inutilizar Imprimir" read their files into the component and print
// through its DANFE: with the receipt printer's, on the printer's port.
TEST(JanelaOperacoes, EventoEInutilizacaoNaImpressoraDeCupom) {
  Janela j;
  const std::string xml = j.GerarExemplo("41");
  ASSERT_TRUE(fs::exists(xml)) << xml;

  const fs::path cupom = j.Pasta / "eventos.prn";
  j.Impressora.Desativar();
  j.Impressora.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
  j.Impressora.SetPorta(cupom.string());
  j.Impressora.SetPaginaDeCodigo(TZeltPosPaginaCodigo::pcUTF8);
  j.Impressora.Ativar();
  TZeltNFeDANFeESCPOS escpos;
  escpos.SetPosPrinter(&j.Impressora);
  j.NFe.SetDANFE(&escpos);

  j.Dialogos.Acrescentar("ops.imprimir-evento.nfe", "OK:" + xml);
  j.Dialogos.Acrescentar("ops.imprimir-evento.evento",
                         "OK:" + (fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/eventos/cancelamento.xml").string());
  j.Clicar("btnImprimirEvento");
  std::string impresso = teste::LerArquivo(cupom);
  for (const char* parte : {"Evento:    110111", "JUSTIFICATIVA", "Erro na digitacao dos dados da venda",
                            "Número: 000000041 Série: 001"})
    EXPECT_TRUE(Contem(impresso, parte)) << parte;

  const fs::path inut = j.Pasta / "inutilizacao.xml";
  teste::GravarArquivo(
      inut,
      "<procInutNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><inutNFe versao=\"4.00\">"
      "<infInut Id=\"ID35241234567800019565001000000010000000015\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ>"
      "<cUF>35</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni>"
      "<nNFFin>15</nNFFin><xJust>Numeracao pulada por falha do sistema</xJust></infInut></inutNFe>"
      "<retInutNFe versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>102</cStat>"
      "<xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>24</ano>"
      "<CNPJ>12345678000195</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>15</nNFFin>"
      "<dhRecbto>2024-05-06T11:30:00-03:00</dhRecbto><nProt>135240000000888</nProt></infInut>"
      "</retInutNFe></procInutNFe>");
  j.Dialogos.Acrescentar("ops.inutilizar-imprimir.arquivo", "OK:" + inut.string());
  j.Clicar("btnInutilizarImprimir");
  impresso = teste::LerArquivo(cupom);
  for (const char* parte : {"INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", "NUM. INUTILIZADA: 10 a 15",
                            "STATUS:           102 - Inutilizacao de numero homologado",
                            "NÚM. PROTOCOLO:   135240000000888"})
    EXPECT_TRUE(Contem(impresso, parte)) << parte;
}

// "Validar Assinatura" says "ASSINATURA VÁLIDA" only for a document intact, signed by an
// ICP-Brasil certificate (the test CA named as extra trust) valid when it was signed and of the
// shop's CNPJ root, whose protocols are its own; otherwise its box names what failed. The
// sample the window generates (a1, dated now) is signed again as each row says.
TEST(JanelaOperacoes, ValidarAssinaturaDizQuemAssinou) {
  Janela j;
  const std::string gerado = teste::LerArquivo(j.GerarExemplo("41"));
  const fs::path pki = teste::PkiTeste();
  const auto assinadoCom = [&](const char* pfx) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    ssl.SetArquivoPFX((pki / pfx).string());
    ssl.SetSenha("1234");
    return ssl.Assinar(gerado, "NFe", "infNFe");
  };
  std::string der = teste::LerArquivo(pki / "a1.der");
  const std::string a1 = CodificarBase64(der);
  der.back() = static_cast<char>(der.back() ^ 0x01);
  const std::string genuino = assinadoCom("a1.pfx");
  const std::string chave = SomenteNumeros(genuino.substr(genuino.find("Id=\"NFe") + 4, 47));
  const std::string digest = genuino.substr(genuino.find("<DigestValue>") + 13, 28);
  const std::string outraChave = chave.substr(0, 25) + "000000999" + chave.substr(34);
  const std::string comProtocoloDe = [&] {
    return "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" +
           genuino.substr(genuino.find("<NFe")) + "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb>"
           "<verAplic>SP</verAplic><chNFe>" + outraChave + "</chNFe><dhRecbto>2024-05-06T10:20:35-03:00"
           "</dhRecbto><nProt>135240000123456</nProt><digVal>" + digest + "</digVal><cStat>100</cStat>"
           "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
  }();

  struct Caso {
    const char* nome;
    std::string xml;
    const char* caixa;  // the box shown; "" none
    std::vector<std::string> linhas;  // in the answers page and, after its title, in the box
  };
  const std::string naoIcp = "certificado não emitido pela ICP-Brasil";
  const Caso casos[] = {
      {"genuína", genuino, "ops.validar-assinatura.valida",
       {"OK: Assinatura Válida", "Assinado por: EMPRESA TESTE LTDA", "CNPJ: 12345678000195"}},
      {"autoassinada com o nome da loja", assinadoCom("autoassinado.pfx"), "ops.validar-assinatura.nao-confiavel",
       {naoIcp + " (certificado autoassinado)", "Assinado por: EMPRESA TESTE LTDA", "CNPJ: 12345678000195"}},
      {"de outro CNPJ", assinadoCom("outra.pfx"), "ops.validar-assinatura.nao-confiavel",
       {"CNPJ do certificado diferente do emitente (certificado 11222333000181, emitente 12345678000195)",
        "Assinado por: OUTRA EMPRESA SA"}},
      {"vencida na assinatura", assinadoCom("expirado.pfx"), "ops.validar-assinatura.nao-confiavel",
       {"certificado vencido na data da assinatura", "válido até 01/01/2021"}},
      {"assinatura da AC quebrada", SubstituirTudo(genuino, a1, CodificarBase64(der)),
       "ops.validar-assinatura.nao-confiavel",
       {naoIcp + " (a assinatura da autoridade certificadora no certificado não confere)"}},
      {"protocolo de outra chave", comProtocoloDe, "ops.validar-assinatura.nao-confiavel",
       {"Protocolo 135240000123456 não é deste documento: chave \"" + outraChave + "\""}},
      {"alterada", SubstituirTudo(genuino, "<nNF>41</nNF>", "<nNF>42</nNF>"), "",
       {"Erro: Falha na validação da assinatura da nota: 42", "DigestValue não confere"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path arquivo = j.Pasta / "conferir.xml";
    teste::GravarArquivo(arquivo, c.xml);
    const std::size_t caixasAntes = j.Dialogos.Transcricao().size();
    const std::size_t respostasAntes = j.Memo("MemoResp").size();
    j.Dialogos.Acrescentar("ops.validar-assinatura.arquivo", "OK:" + arquivo.string());
    if (*c.caixa) j.Dialogos.Acrescentar(c.caixa, "OK");
    j.Clicar("btnValidarAssinatura");
    ASSERT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
    const std::string respostas = j.Memo("MemoResp").substr(respostasAntes);
    const auto caixas = j.Caixas(caixasAntes + 1);  // after the file's box
    ASSERT_EQ(caixas.size(), *c.caixa ? 1u : 0u);
    for (const std::string& linha : c.linhas) {
      EXPECT_TRUE(Contem(respostas, linha)) << linha << "\n" << respostas;
      const bool doAssinante = ComecaCom(linha, "Assinado por") || ComecaCom(linha, "CNPJ:");
      if (*c.caixa && !doAssinante && !ComecaCom(linha, "OK:")) {
        EXPECT_TRUE(Contem(caixas[0], linha)) << caixas[0];
      }
    }
    if (*c.caixa) {
      const char* titulo = ComecaCom(c.linhas[0], "OK:") ? "ASSINATURA VÁLIDA" : "ASSINATURA NÃO CONFIÁVEL";
      EXPECT_TRUE(ComecaCom(caixas[0], std::string(c.caixa) + ": " + titulo)) << caixas[0];
    }
  }
}

// "Validar Assinatura" never freezes the window: the signer's authority, which nothing ships,
// is fetched beside it from the address the certificate names (a repository on loopback that
// does not answer), while the window goes on handling its events and says it is checking; the
// box then reads "ASSINATURA NÃO VERIFICADA", the authority not had within the deadline.
TEST(JanelaOperacoes, ValidarAssinaturaNaoCongelaAJanela) {
  teste::RepositorioAia repo;
  Janela j("https://127.0.0.1:9/ws/", {{"Linux", "CaminhoCAAssinatura", (repo.Pki() / "raiz.pem").string()}});
  j.NFe.SSL().SetBuscaAutoridadesEmLoopback(true);
  j.NFe.SSL().SetTempoLimiteBuscaAutoridadesMs(1500);
  const std::string gerado = teste::LerArquivo(j.GerarExemplo("41"));
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  ssl.SetArquivoPFX((repo.Pki() / "s-lento.pfx").string());
  ssl.SetSenha("1234");
  const fs::path arquivo = j.Pasta / "conferir.xml";
  teste::GravarArquivo(arquivo, ssl.Assinar(gerado, "NFe", "infNFe"));

  // What the window did while the verdict ran: its timer's turns, and whether it said so.
  int voltas = 0;
  bool avisou = false;
  QTimer relogio;
  relogio.setInterval(20);
  QObject::connect(&relogio, &QTimer::timeout, [&] {
    ++voltas;
    avisou = avisou || Contem(j.Memo("MemoResp"), "Verificando a assinatura");
  });
  relogio.start();
  const std::size_t caixasAntes = j.Dialogos.Transcricao().size();
  j.Dialogos.Acrescentar("ops.validar-assinatura.arquivo", "OK:" + arquivo.string());
  j.Dialogos.Acrescentar("ops.validar-assinatura.nao-confiavel", "OK");
  j.Clicar("btnValidarAssinatura");
  relogio.stop();
  ASSERT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();
  EXPECT_GT(voltas, 5);
  EXPECT_TRUE(avisou);
  const auto caixas = j.Caixas(caixasAntes + 1);
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_EQ(caixas[0], "ops.validar-assinatura.nao-confiavel: ASSINATURA NÃO VERIFICADA\ncadeia não verificada: AC "
                       "TESTE AIA RFB v5 não disponível (não foi possível obtê-la de " + repo.Base() +
                       "/lento/inter.crt: tempo esgotado (1500 ms))");
}

TEST(JanelaOperacoes, AcoesDizemOQueFizeram) {
  Janela j;
  // A saved sample document whose PDF is already in the PDF folder.
  const std::string xml = j.GerarExemplo("41");
  ASSERT_TRUE(fs::exists(xml)) << xml;
  j.Conf->Valores().Arquivos.PathPDF = (j.Pasta / "pdf").string();
  j.Conf->pAplicaConfiguracaoNFe();
  const std::string nome = fs::path(xml).filename().string();  // "<key>-nfe.xml"
  const fs::path pdf = j.Pasta / "pdf" / (nome.substr(0, nome.size() - 4) + ".pdf");
  fs::create_directories(pdf.parent_path());
  teste::GravarArquivo(pdf, "%PDF anterior");

  // "Painel NFCe": the panel opens modal; fazer acts on it, then it is closed.
  const auto painel = [&j](std::function<void(QDialog&)> fazer) {
    return [&j, fazer] {
      QTimer::singleShot(0, [&j, fazer] {
        auto* p = j.Principal->findChild<QDialog*>("frmPainelNfce");
        if (p == nullptr) {
          ADD_FAILURE() << "o painel não abriu";
          return;
        }
        if (fazer) fazer(*p);
        p->reject();
      });
      j.Clicar("Button3");
    };
  };
  const std::string sumiu = (j.Pasta / "sumiu.sqlite").string();
  const std::string semBanco =
      "panel.no-store: Nenhum banco de dados aberto. Informe o caminho do banco na página "
      "\"Configuração\" e clique em \"Testar Conexão\".";
  const std::string substituir =
      "ops.gerar-pdf.substituir: O arquivo " + pdf.string() + " já existe. Deseja substituí-lo?";
  const std::vector<TRespostaRoteiro> escolherPdf = {{"ops.gerar-pdf.arquivo", "OK:" + xml},
                                                     {"ops.gerar-pdf.mais", "Nao"}};
  const auto mais = [](std::vector<TRespostaRoteiro> a, std::vector<TRespostaRoteiro> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  struct Caso {
    const char* nome;
    std::function<void()> acao;
    std::vector<TRespostaRoteiro> roteiro;
    std::vector<std::string> caixas;  // "id: text" of each message box, in order
    std::vector<std::string> pdfs;    // what the DANFE was asked to write
  };
  const Caso casos[] = {
      {"Salvar Configurações", [&j] { j.Clicar("btnSalvarConfig"); },
       {{"settings.saved", "OK"}},
       {"settings.saved: Configurações salvas em " + (j.Pasta / "nfce.ini").string() + "."},
       {}},
      {"Teste emissão sem tabela", [&j] { j.Clicar("Button1"); },
       {{"ops.teste-emissao.sem-base", "OK"}},
       {"ops.teste-emissao.sem-base: Informe a \"Base de teste\" (a tabela de itens da venda) "
        "antes do teste de emissão."},
       {}},
      {"Gerar PDF sobre um existente: Não", [&j] { j.Clicar("btnGerarPDF"); },
       mais(escolherPdf, {{"ops.gerar-pdf.substituir", "Nao"}, {"ops.gerar-pdf.nenhum", "OK"}}),
       {"ops.gerar-pdf.mais: Carregar mais Notas?", substituir,
        "ops.gerar-pdf.nenhum: Nenhum PDF gerado: nenhuma nota a gerar."},
       {}},
      {"Gerar PDF sobre um existente: Sim", [&j] { j.Clicar("btnGerarPDF"); },
       mais(escolherPdf, {{"ops.gerar-pdf.substituir", "Sim"}, {"ops.gerar-pdf.gerado", "OK"}}),
       {"ops.gerar-pdf.mais: Carregar mais Notas?", substituir,
        "ops.gerar-pdf.gerado: PDF gerado."},
       {"ImprimirDANFEPDF lista"}},
      {"Painel sem banco", painel(nullptr), {{"panel.no-store", "OK"}}, {semBanco}, {}},
      {"Testar Conexão com um arquivo que não existe",
       painel([&sumiu](QDialog& p) {
         p.findChild<QLineEdit*>("edtDBPath")->setText(QString::fromStdString(sumiu));
         p.findChild<QPushButton*>("btnTestarConexao")->click();
       }),
       {{"panel.no-store", "OK"}, {"panel.db-missing", "OK"}},
       {semBanco, "panel.db-missing: O arquivo " + sumiu + " não existe."},
       {}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::size_t desde = j.Dialogos.Transcricao().size();
    j.Danfes.Fortes.Chamadas.clear();
    for (const TRespostaRoteiro& r : k.roteiro) j.Dialogos.Acrescentar(r.Id, r.Resposta);
    k.acao();
    std::vector<std::string> caixas;
    const auto& t = j.Dialogos.Transcricao();
    for (std::size_t i = desde; i < t.size(); ++i)
      if (t[i].Tipo == "Informacao" || t[i].Tipo == "Aviso" || t[i].Tipo == "Erro" ||
          t[i].Tipo == "Confirmacao")
        caixas.push_back(t[i].Id + ": " + t[i].Texto);
    EXPECT_EQ(caixas, k.caixas);
    EXPECT_EQ(j.Danfes.Fortes.Chamadas, k.pdfs);
    EXPECT_TRUE(j.Dialogos.Restantes().empty());
  }
  EXPECT_TRUE(j.Execucoes.Chamadas.empty());  // no issue run over an unnamed table
  EXPECT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas().front();

  // Each of them is in the log, by the name the person clicked.
  const std::vector<std::string> log = teste::LinhasDoLog(j.Pasta / kArquivoLog);
  const auto registrada = [&log](const std::string& linha) {
    return std::find(log.begin(), log.end(), linha) != log.end();
  };
  for (const char* linha : {"Ação na janela: Salvar Configurações", "Ação na janela: Teste emissão",
                            "Ação na janela: Gerar PDF", "Ação na janela: Painel NFCe",
                            "Ação no painel: Testar Conexão"})
    EXPECT_TRUE(registrada(linha)) << linha;
}

// "Inutilizar Numeração" checks each value in its own box: a wrong one is named with what it
// takes, the box comes back, nothing is sent; a value put right goes out as typed.
TEST(JanelaOperacoes, InutilizacaoConfereCadaCampoOndeEDigitado) {
  teste::SimuladorAutoridade sim(ComSchemasOperacoes());
  Janela j(sim.Url("/ws/"));
  const std::vector<std::pair<std::string, std::string>> bons = {
      {"ops.inutilizar.ano", "26"},    {"ops.inutilizar.modelo", "65"},
      {"ops.inutilizar.serie", "1"},   {"ops.inutilizar.inicial", "5"},
      {"ops.inutilizar.final", "7"},   {"ops.inutilizar.justificativa", "Numeração pulada por falha do sistema"}};
  struct Caso {
    std::size_t campo;  // position in bons
    const char* digitado;
    const char* aviso;
  };
  const Caso casos[] = {
      {0, "abc", "Ano: informe o ano com 2 ou 4 dígitos, como 26 ou 2026 (foi digitado \"abc\")."},
      {0, "126", "Ano: informe o ano com 2 ou 4 dígitos, como 26 ou 2026 (foi digitado \"126\")."},
      {1, "1", "Modelo: informe 55 (NF-e) ou 65 (NFC-e) (foi digitado \"1\")."},
      {2, "-1", "Série: informe um número de 0 a 999 (foi digitado \"-1\")."},
      {2, "1000", "Série: informe um número de 0 a 999 (foi digitado \"1000\")."},
      {3, "0", "Número Inicial: informe um número de 1 a 999999999 (foi digitado \"0\")."},
      {4, "1000000000", "Número Final: informe um número de 1 a 999999999 (foi digitado \"1000000000\")."},
      {4, "4", "Número Final: informe um número igual ou maior que o Número Inicial (5)."},
      {5, "pulada", "Justificativa: escreva de 15 a 255 caracteres (foram 6)."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.digitado);
    const std::size_t pedidos = sim.Requisicoes().size();
    const std::size_t antes = j.Dialogos.Transcricao().size();
    for (std::size_t i = 0; i < c.campo; ++i) j.Dialogos.Acrescentar(bons[i].first, "OK:" + bons[i].second);
    j.Dialogos.Acrescentar(bons[c.campo].first, std::string("OK:") + c.digitado);
    j.Dialogos.Acrescentar("ops.inutilizar.invalido", "OK");
    j.Dialogos.Acrescentar(bons[c.campo].first, "Cancelar");
    j.Clicar("btnInutilizar");
    const std::vector<std::string> caixas = j.Caixas(antes);
    ASSERT_EQ(caixas.size(), c.campo + 3);
    EXPECT_EQ(caixas[c.campo + 1], std::string("ops.inutilizar.invalido: ") + c.aviso);
    EXPECT_EQ(sim.Requisicoes().size(), pedidos);
    EXPECT_TRUE(j.Dialogos.Restantes().empty());
  }

  // Put right in the box that refused it, the value is the one sent; the prompts say what each
  // field takes, "Série" with its accent.
  const std::size_t antes = j.Dialogos.Transcricao().size();
  j.Dialogos.Acrescentar("ops.inutilizar.ano", "OK:2026");
  j.Dialogos.Acrescentar("ops.inutilizar.modelo", "OK:1");
  j.Dialogos.Acrescentar("ops.inutilizar.invalido", "OK");
  for (std::size_t i = 1; i < bons.size(); ++i) j.Dialogos.Acrescentar(bons[i].first, "OK:" + bons[i].second);
  j.Clicar("btnInutilizar");
  ASSERT_FALSE(sim.Requisicoes().empty());
  EXPECT_TRUE(Contem(sim.Requisicoes().back().Corpo, "<mod>65</mod>"));
  EXPECT_TRUE(Contem(sim.Requisicoes().back().Corpo, "<ano>26</ano>"));
  const std::string prompts = [&] {
    std::string r;
    for (const std::string& cx : j.Caixas(antes)) r += cx + "\n";
    return r;
  }();
  for (const char* rotulo : {"Ano (2 ou 4 dígitos, ex.: 26 ou 2026)", "Modelo (55 = NF-e, 65 = NFC-e)", "Série (0 a 999)",
                             "Número Inicial (1 a 999999999)", "Número Final (1 a 999999999)",
                             "Justificativa (15 a 255 caracteres)"})
    EXPECT_TRUE(Contem(prompts, rotulo)) << rotulo << " em:\n" << prompts;
  EXPECT_EQ(j.Controle<QPushButton>("btnInutilizarImprimir")->text().toStdString(), "Imprimir Inutilização");
}

// "Inutilizar Numeração" records what the authority says of the range in the till's store: voided
// now, or voided before (563: the number's own till voided it first, while this till kept a note
// "A inutilizar, a confirmar" of it); every open number of the range is then settled. A refusal
// for any other reason records nothing, and the note stays shown.
TEST(JanelaOperacoes, InutilizacaoRegistraNoBancoOQueASefazResponde) {
  teste::SimuladorAutoridade sim(ComSchemasOperacoes());
  Janela j(sim.Url("/ws/"));
  const fs::path base = j.Pasta / "Base" / "NFCe.sqlite";
  fs::create_directories(base.parent_path());
  const teste::TSaidaComando criado = teste::ExecutarComando(
      "sqlite3 " + teste::Aspas(base) + " < " +
      teste::Aspas(fs::path(ZELT_SOURCE_DIR) / "apps/nfce/sql/nfce_base.sql") + " 2>&1");
  ASSERT_EQ(criado.codigo, 0) << criado.texto;
  j.Controlador->vPathBD = base.string();
  j.Controlador->AbrirConexao();
  const TSerieNFCe serie{"12345678000195", 65, 1, j.Conf->Homologacao() ? 2 : 1};
  const auto anotar = [&](int numero) {
    const std::string chave = MontarChaveDeAcesso(35, serie.CNPJ, 1, RelogioDoSistema().Agora(),
                                                  numero, 1, 12340000 + numero, 65);
    TSqlConexao conexao(base);
    pLivroReserva(conexao, serie, numero, chave, "a confirmar", "a1b2c3d4e5f60718", std::string());
    RegistrarReservaAInutilizar(conexao, serie, chave,
                                "Número " + std::to_string(numero) + " " + kAInutilizarAConfirmar,
                                RelogioDoSistema().Agora());
    return chave;
  };
  // recusada: the authority's refusal comes back as the window's box of an unhandled failure.
  const auto inutilizar = [&](int numero, bool recusada) {
    for (const auto& [id, valor] : std::vector<std::pair<std::string, std::string>>{
             {"ops.inutilizar.ano", "26"}, {"ops.inutilizar.modelo", "65"},
             {"ops.inutilizar.serie", "1"}, {"ops.inutilizar.inicial", std::to_string(numero)},
             {"ops.inutilizar.final", std::to_string(numero)},
             {"ops.inutilizar.justificativa", "Numero nao utilizado, conferido pela loja"}})
      j.Dialogos.Acrescentar(id, "OK:" + valor);
    if (recusada) j.Dialogos.Acrescentar("app.unhandled", "OK");
    j.Clicar("btnInutilizar");
  };
  const auto situacao = [&](const std::string& chave) {
    return teste::Sqlite(base, "SELECT n.CANCELADA || '|' || l.ESTADO FROM nota n JOIN NFCE_LIVRO l "
                               "ON l.CHAVE = n.CHAVE_ACESSO WHERE n.CHAVE_ACESSO = '" + chave + "'");
  };
  const std::string aConfirmar = std::to_string(kNotaAInutilizar) + "|a_inutilizar";

  // Voided here, and voided first by another till.
  const std::string aqui = anotar(5), antes = anotar(6);
  j.NFe.WebServices().Inutiliza(serie.CNPJ, "Numero nao utilizado, inutilizado pelo outro caixa", 2026,
                                65, 1, 6, 6);
  inutilizar(5, false);
  EXPECT_EQ(situacao(aqui), "1|inutilizado");
  inutilizar(6, true);
  EXPECT_EQ(situacao(antes), "1|inutilizado");
  EXPECT_NE(teste::Sqlite(base, "SELECT RETORNO FROM nota WHERE CHAVE_ACESSO = '" + antes + "'")
                .find("já inutilizado na SEFAZ antes"),
            std::string::npos);
  // Refused as used, or unreachable: nothing known of the number, which stays to confirm.
  const std::string recusada = anotar(7);
  for (const char* roteiro : {R"({"NFeInutilizacao4": {"cStat": 241}})", R"({"NFeInutilizacao4": {"http_status": 500}})"}) {
    SCOPED_TRACE(roteiro);
    sim.Roteiro(roteiro);
    inutilizar(7, true);
    EXPECT_EQ(situacao(recusada), aConfirmar);
  }
  EXPECT_TRUE(j.Dialogos.Restantes().empty());
}

// An authority nobody answers at: the box says so once, in Portuguese, with the address and the
// codes, and neither it nor the log carries the network library's English text.
TEST(JanelaOperacoes, AutoridadeInalcancavelEmPortugues) {
  Janela j("https://127.0.0.1:1/ws/");
  j.Dialogos.Acrescentar("app.unhandled", "OK");
  j.Clicar("btnStatusServ");
  const std::vector<std::string> caixas = j.Caixas();
  ASSERT_EQ(caixas.size(), 1u);
  const std::string& caixa = caixas[0];
  // one sentence: the address and what failed, once; no engine code, no HTTP status
  EXPECT_EQ(caixa,
            "app.unhandled: Não foi possível conectar ao servidor da SEFAZ em "
            "https://127.0.0.1:1/ws/NFeStatusServico4: o servidor recusou a conexão.");
  for (const char* codigo : {"12029", "Erro HTTP", "Erro Interno"})
    EXPECT_EQ(caixa.find(codigo), std::string::npos) << codigo;
  EXPECT_EQ(j.Memo("memoLog").rfind("Início: consulta do status do serviço", 0), 0u) << j.Memo("memoLog");
  const std::string log = teste::LerArquivo(j.Pasta / kArquivoLog);
  for (const std::string& texto : {caixa, log})
    for (const char* ingles : {"curl", "Failed", "Couldn't", "Connection refused", "connect to"})
      EXPECT_EQ(texto.find(ingles), std::string::npos) << ingles << " em: " << texto;
  EXPECT_NE(log.find("Ação na janela: Status de Serviço"), std::string::npos);
}

// The words the shop reads, in the window and in the boxes its buttons open, are Portuguese
// with their accents: no layout named after a report engine, no "Path Alias", no "WebServices".
TEST(JanelaOperacoes, PalavrasDaJanelaEDasCaixasEmPortugues) {
  Janela j;
  const struct {
    const char* botao;
    const char* caixa;
    const char* texto;  // title | label of the first box
  } casos[] = {
      {"btnConsultarChave", "ops.consultar-chave.chave", "Consultar NF-e | Chave da NF-e:"},
      {"btnConsCad", "ops.consulta-cadastro.uf",
       "Consulta de Cadastro | UF do Documento a ser Consultado:"},
      {"btnInutilizar", "ops.inutilizar.ano",
       "Inutilização de Numeração | Ano (2 ou 4 dígitos, ex.: 26 ou 2026)"},
      {"btnCancelarChave", "ops.evento.chave", "Evento: Cancelamento | Chave da NF-e"},
      {"btnCartadeCorrecao", "ops.evento.chave", "Evento: Carta de Correção | Chave da NF-e"},
      {"btnGerarXML", "ops.exemplo.numero", "Enviar NF-e | Número da Nota"},
      {"btnDistrDFePorChave", "ops.distribuicao.uf",
       "Distribuição DF-e por Chave | Código da UF do Autor"},
      {"btnDistrDFePorNSU", "ops.distribuicao.uf",
       "Distribuição DF-e por NSU | Código da UF do Autor"},
  };
  std::vector<std::string> textos;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.botao);
    j.Dialogos.Acrescentar(c.caixa, "Cancelar");
    j.Clicar(c.botao);
    ASSERT_FALSE(j.Dialogos.Transcricao().empty());
    EXPECT_EQ(j.Dialogos.Transcricao().back().Texto, c.texto);
    textos.push_back(j.Dialogos.Transcricao().back().Texto);
  }
  // The window's title as a run sets it, every label, button, group, tab and list item of
  // every page.
  j.Principal->DefinirTitulo(TControladorNFCe::TituloJanela());
  for (std::string& t : teste::TextosDaJanela(*j.Principal)) textos.push_back(std::move(t));
  EXPECT_EQ(j.Controle<QPushButton>("Button2")->text().toStdString(), "Cancelar última venda");
  // The scan reaches the settings pages' lists and the tabs.
  for (const char* visto : {"TLS 1.3", "Homologação", "Distribuição DF-e"})
    EXPECT_NE(std::find(textos.begin(), textos.end(), visto), textos.end()) << visto;
  // English words, a protocol that is no TLS version, abbreviations, "DFe" without its hyphen
  // and a capital "Por" inside a name.
  const QRegularExpression errada(
      R"(Path Alias|WebServices|Fortes|FastReport|\b(ultima|Numero|servico|nao|build|by|prop)\b|SSH|\bDFe\b|\S Por\b)");
  for (const std::string& t : textos) {
    EXPECT_FALSE(errada.match(QString::fromStdString(t)).hasMatch()) << t;
    EXPECT_EQ(t, Trim(t)) << "blank at an end: \"" << t << "\"";
  }
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

}  // namespace
}  // namespace zelt::nfce
