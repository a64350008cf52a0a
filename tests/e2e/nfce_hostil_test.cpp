// tests/e2e/nfce_hostil_test.cpp
// The real nfce program ("nfce E 1 VENDA8.DBF", as a sales system runs it) in hostile
// surroundings, judged from outside: links planted under its log's name, a permissive umask,
// leftovers under the names of its answer file's temporary slots, an answer file that cannot be
// written, texts that would forge log lines, an answer too long for the sales system's INI
// reader, a NUL inside a field of the sale, an answer from another state's authority and a
// server that trickles every answer. The log and Retorno.ini are read byte for byte and with
// Python's configparser, the store with the sqlite3 command, modes with stat.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/apoio_nfce.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/numeracao.hpp"
#include "e2e/nfce_processo.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;
using teste::ItemVenda;
using teste::SistemaVendas;

// A shop pointed at a simulator of its own; the receipt on a file; the Gorvel sales system.
class LojaHostil : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::OpcoesSimulador o;
    o.Schemas = "PL_009_V4";
    FSim = std::make_unique<teste::SimuladorAutoridade>(o);
    teste::PrepararPastaNfce(*FPasta, FSim->Url("/ws/"));
    fs::create_directories(Gorvel());
    Configurar({});
  }

  void Configurar(const std::vector<teste::AjusteIni>& ajustes) {
    std::vector<teste::AjusteIni> todos = {{"DANFE", "TipoDANFCE", "1"},
                                           {"PosPrinter", "Porta", (FPasta / "cupom.txt").string()},
                                           {"Alias", "pathgorvel", Gorvel().string()}};
    todos.insert(todos.end(), ajustes.begin(), ajustes.end());
    teste::GravarConfiguracaoNfce(*FPasta, todos);
  }

  // A sale of its own number: one item (two when segundo is given: the first item's
  // description the homologation environment replaces in the document).
  void Vender(const std::string& numero, const std::string& segundo = "") {
    ItemVenda item;
    item.Numero = numero;
    std::vector<ItemVenda> itens = {item};
    if (!segundo.empty()) {
      item.Descricao = segundo;
      itens.push_back(item);
    }
    teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, itens);
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel,
                        {{numero, "CD", segundo.empty() ? "10.00" : "20.00"}});
  }

  // A simulator that does not hold its answers to the official schema (a reason with a line
  // break in it), at a new address the service table follows.
  void SimuladorSemSchemas() {
    const std::string antiga = FSim->Url("/ws/");
    FSim = std::make_unique<teste::SimuladorAutoridade>();
    const fs::path tabela = FPasta / "ZeltNFeServicos.ini";
    teste::GravarArquivo(tabela, SubstituirTudo(teste::LerArquivo(tabela), antiga, FSim->Url("/ws/")));
  }

  // "nfce E 1 VENDA8.DBF" to its end: "" when it ended with status 0, else its status and output.
  std::string Emitir() { return teste::RodarNfce(*FPasta, {"E", "1", "VENDA8.DBF"}); }

  // Retorno.ini as the sales system's INI reader takes it (Python's configparser).
  std::pair<std::string, std::string> Retorno() const {
    const teste::RetornoLido r = teste::LerRetorno(FPasta / kArquivoRetorno);
    return {r.Resultado, r.Mensagem};
  }

  std::string Log() const { return teste::LerArquivo(FPasta / kArquivoLog); }
  fs::path Gorvel() const { return FPasta / "gorvel"; }
  fs::path Base() const { return FPasta / "Base" / "NFCe.sqlite"; }
  std::string Saida() const { return teste::LerArquivo(FPasta / "saida.txt"); }

  teste::PastaDescartavel FPasta{"zelt_e2e_hostil"};
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
};

unsigned Modo(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A link planted under the log's name is never followed: not to a file of someone else's (its
// bytes and mode stay), not dangling (nothing is created where it points). The lines go to the
// program's output as failures; the sale is issued and answered all the same.
TEST_F(LojaHostil, LogNuncaAtravesDeUmLink) {
  struct Caso {
    const char* nome;
    bool alvoExiste;
  };
  int venda = 7100;
  for (const Caso& c : {Caso{"link para um arquivo alheio", true}, Caso{"link pendente", false}}) {
    SCOPED_TRACE(c.nome);
    const fs::path alvo = FPasta / "alheio.txt";
    fs::remove(alvo);
    fs::remove(FPasta / kArquivoLog);
    if (c.alvoExiste) {
      teste::GravarArquivo(alvo, "de outro\n");
      ASSERT_EQ(::chmod(alvo.c_str(), 0644), 0);
    }
    fs::create_symlink(alvo, FPasta / kArquivoLog);
    Vender(std::to_string(++venda));
    ASSERT_EQ(Emitir(), "");
    EXPECT_EQ(Retorno().first, "true");
    EXPECT_TRUE(fs::is_symlink(FPasta / kArquivoLog));
    EXPECT_EQ(fs::exists(alvo), c.alvoExiste);
    if (c.alvoExiste) {
      EXPECT_EQ(teste::LerArquivo(alvo), "de outro\n");
      EXPECT_EQ(Modo(alvo), 0644u);
    }
    EXPECT_NE(Saida().find("Erro ao gravar log: " + (FPasta / kArquivoLog).string() +
                           ": o arquivo é um link simbólico"),
              std::string::npos)
        << Saida();
  }
}

// Under umask 000 the folders the program makes for its proofs (the XML and PDF folders, and
// the folders of the saved requests) are the owner's alone; with [Linux] PastasDoGrupo=1, the
// group's to read. Whatever it writes in them is owner-only.
TEST_F(LojaHostil, PastasDasProvasSoDoDonoQualquerQueSejaAUmask) {
  struct Caso {
    const char* nome;
    const char* grupo;
    unsigned modo;
  };
  int venda = 7200;
  for (const Caso& c : {Caso{"padrão", "0", 0700}, Caso{"PastasDoGrupo", "1", 0750}}) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(FPasta / "nfe");
    fs::remove_all(FPasta / "pdf");
    // The A4 DANFE makes a PDF of every authorized sale; no printer is there to print it.
    Configurar({{"DANFE", "TipoDANFCE", "2"}, {"Linux", "PastasDoGrupo", c.grupo}});
    Vender(std::to_string(++venda));
    const mode_t anterior = ::umask(0);
    const std::string falha = Emitir();
    ::umask(anterior);
    ASSERT_EQ(falha, "");
    ASSERT_EQ(Retorno().first, "true") << Retorno().second;
    for (const char* pasta : {"nfe", "pdf"}) {
      SCOPED_TRACE(pasta);
      ASSERT_TRUE(fs::is_directory(FPasta / pasta));
      EXPECT_EQ(Modo(FPasta / pasta), c.modo);
      std::size_t arquivos = 0;
      for (const auto& e : fs::recursive_directory_iterator(FPasta / pasta)) {
        if (e.is_directory()) {
          EXPECT_EQ(Modo(e.path()), c.modo) << e.path();
        } else {
          EXPECT_EQ(Modo(e.path()) & 077, 0u) << e.path();
          ++arquivos;
        }
      }
      EXPECT_GT(arquivos, 0u);
    }
  }
}

// Whatever was left under the names of Retorno.ini's temporary slots (folders, here all eight),
// the answer file of an authorized sale is written and the run ends with status 0. When
// Retorno.ini itself cannot be written, the exit status says so (3) and the log says why.
TEST_F(LojaHostil, SobrasNoLugarDoTemporarioNaoImpedemORetorno) {
  for (int i = 0; i < 8; ++i) {
    const fs::path vaga = FPasta / ("Retorno.ini.tmp-" + std::to_string(i));
    fs::create_directories(vaga / "dentro");
  }
  Vender("7301");
  ASSERT_EQ(Emitir(), "");
  EXPECT_EQ(Retorno(), (std::pair<std::string, std::string>{"true", "Operação efetuada com sucesso!"}));

  // A folder of that name, with something in it, where the answer file goes.
  fs::remove(FPasta / kArquivoRetorno);
  fs::create_directories(FPasta / kArquivoRetorno / "dentro");
  Vender("7302");
  const std::string falha = Emitir();
  EXPECT_EQ(falha.rfind("nfce terminou com " + std::to_string(TControladorNFCe::kSaidaSemRetorno) + ":", 0), 0u)
      << falha;
  const std::vector<std::string> log = teste::LinhasDoLog(FPasta / kArquivoLog);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("Falha ao gravar o Retorno.ini: Não foi possível gravar o arquivo: ", 0) == 0;
  }));
}

// Texts that carry CR LF stay on their line: an authority's reason and a description of the
// sale, each holding a whole forged log line, end up escaped inside the line that quotes them;
// every line of the log still starts with its date or is the opening separator.
TEST_F(LojaHostil, TextosNaoForjamLinhasDoLog) {
  const std::string forjada = "01/01/2024 00:00:00 - [1] NFCe 1 autorizada";
  SimuladorSemSchemas();
  FSim->Roteiro(R"({"NFeAutorizacao4": {"protNFe": {"cStat": 297, "xMotivo": "Rejeição\r\n)" + forjada +
                R"("}}})");
  Vender("7401", "FEIJAO\r\n" + forjada);
  ASSERT_EQ(Emitir(), "");
  EXPECT_EQ(Retorno().first, "false");

  const std::string log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(teste::LinhasDoLog(FPasta / kArquivoLog).size()));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\r'), std::count(log.begin(), log.end(), '\n'));
  for (const std::string& linha : teste::LinhasDoLog(FPasta / kArquivoLog))
    EXPECT_EQ(linha.rfind("01/01/2024", 0), std::string::npos) << linha;
  std::size_t quebras = 0;
  for (std::size_t inicio = 0; inicio < log.size();) {
    const std::size_t fim = log.find("\r\n", inicio);
    ASSERT_NE(fim, std::string::npos) << log.substr(inicio, 200);
    const std::string linha = log.substr(inicio, fim - inicio);
    EXPECT_TRUE(linha == std::string(56, '*') || (linha.size() > 22 && linha.compare(19, 4, " - [") == 0))
        << linha.substr(0, 120);
    if (linha.find("\\n" + forjada) != std::string::npos) ++quebras;
    inicio = fim + 2;
  }
  EXPECT_GE(quebras, 1u);  // the forged text is there, escaped
}

// An answer of megabytes with Unicode line breaks in it: Mensagem is one line of UTF-8 and at
// most kMensagemRetornoMaxima bytes, as the sales system's INI reader takes it; the whole
// message stays in the log.
TEST_F(LojaHostil, MensagemDeUmaLinhaEDeTamanhoLimitado) {
  std::string corpo;
  while (corpo.size() < 200000) corpo += "Servidor\\u2028ocupado\\u0085 ";
  // The send and its consultation fail with the page; the status is answered.
  const std::string pagina = R"({"http_status": 500, "body": ")" + corpo + R"("})";
  FSim->Roteiro(R"({"NFeAutorizacao4": )" + pagina + R"(, "NFeConsultaProtocolo4": )" + pagina + "}");
  Vender("7501");
  ASSERT_EQ(Emitir(), "");
  const std::string bruto = teste::LerArquivo(FPasta / kArquivoRetorno);
  const std::size_t a = bruto.find("\r\nMensagem=") + 11;
  const std::string mensagem = bruto.substr(a, bruto.find("\r\nChaveXML=") - a);
  EXPECT_TRUE(Utf8Valido(mensagem));
  EXPECT_LE(mensagem.size(), kMensagemRetornoMaxima);
  EXPECT_EQ(mensagem.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(mensagem.find("\u2028"), std::string::npos);
  EXPECT_EQ(Retorno().second, mensagem);  // configparser reads the same single line
  ASSERT_TRUE(mensagem.ends_with(kMarcaMensagemCortada)) << mensagem;
  const std::vector<std::string> log = teste::LinhasDoLog(FPasta / kArquivoLog);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
    return l.rfind("Mensagem completa do Retorno.ini: ", 0) == 0 && l.size() > mensagem.size();
  }));
}

// A NUL inside a field of the sale is no place to cut the text: the store, the document and
// the receipt hold the same description, the NUL a blank.
TEST_F(LojaHostil, NULNoCampoFicaIgualNaBaseENoXml) {
  Vender("7601", std::string("ARROZ\0TIPO 1", 12));
  ASSERT_EQ(Emitir(), "");
  const auto [resultado, mensagem] = Retorno();
  ASSERT_EQ(resultado, "true") << mensagem;
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT hex(DESCRICAO), length(DESCRICAO) FROM notaItens ORDER BY ID"),
            "4152524F5A205449504F203120354B47|16\n"  // ARROZ TIPO 1 5KG
            "4152524F5A205449504F2031|12");         // ARROZ TIPO 1
  const std::string chave = TZeltIniFile(FPasta / kArquivoRetorno).ReadString("Retorno", "ChaveXML");
  const std::string xml = teste::LerArquivo(FPasta / "nfe" / (chave + "-nfe.xml"));
  EXPECT_NE(xml.find("<xProd>ARROZ TIPO 1</xProd>"), std::string::npos);
}

// An answer from another state's authority authorizes nothing: the authority authorizes the SP
// sale, but its answer and the consultation's both come under cUF 41 (PR). The sale is not
// reported authorized, nor stored as such: it stays pending, to be settled with the authority
// of its own state.
TEST_F(LojaHostil, RespostaDeOutraUFNaoAutoriza) {
  FSim->Roteiro(R"({"NFeAutorizacao4": {"cUF": 41}, "NFeConsultaProtocolo4": {"cUF": 41, "times": -1}})");
  Vender("7701");
  ASSERT_EQ(Emitir(), "");
  EXPECT_EQ(Retorno().first, "false");
  // The sale pending in contingency, and the online number it gave up open to be settled.
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT OFF_LINE, PROTOCOLO_EMISSAO, CANCELADA FROM nota ORDER BY ID"),
            "1||0\n0||3");
  const std::string recusa = "Resposta do webservice inválida: a resposta é da UF 41 (PR), e o pedido foi para a "
                             "UF 35 (SP)";
  const std::string log = Log();
  EXPECT_NE(log.find(recusa), std::string::npos) << log;
  EXPECT_EQ(log.find("Operação efetuada com sucesso!"), std::string::npos) << log;
}

// A server that trickles every answer holds a sale no longer than the operation's deadline
// (TempoLimiteDaOperacao: the exchange's deadline plus two time-outs, 12 s at a 2 s TimeOut),
// not each call's own again and again: the send ends by a limit, the consultation that must
// follow gets only what is left of the operation's (or nothing, when the status query and the
// send took it all), and the sale goes on in contingency, its online number left to be settled.
// Which limit ends the send depends on how busy the machine is, so any of them will do; what
// never happens is the consultation given a whole exchange's deadline of its own, or sent
// again. Nothing is timed here.
TEST_F(LojaHostil, ServidorContaGotasNaoEsticaAVenda) {
  Configurar({{"WebService", "TimeOut", "2000"}});
  FSim->Roteiro(R"({"NFeAutorizacao4": {"processar": true, "drip": 0.05},)"
                R"( "NFeConsultaProtocolo4": {"processar": true, "drip": 0.05, "times": -1}})");
  Vender("7801");
  ASSERT_EQ(Emitir(), "");
  EXPECT_EQ(Retorno().first, "false");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT OFF_LINE, PROTOCOLO_EMISSAO, CANCELADA FROM nota ORDER BY ID"),
            "1||0\n0||3");
  const std::vector<std::string> log = teste::LinhasDoLog(FPasta / kArquivoLog);
  const auto linha = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.find("sem resposta conclusiva (") != std::string::npos;
  });
  ASSERT_NE(linha, log.end()) << teste::LerArquivo(FPasta / kArquivoLog);
  const std::size_t consulta = linha->find("; consulta: ");
  ASSERT_NE(consulta, std::string::npos) << *linha;
  const auto terminouPor = [](const std::string& texto, std::initializer_list<const char*> limites) {
    return std::any_of(limites.begin(), limites.end(),
                       [&](const char* l) { return texto.find(l) != std::string::npos; });
  };
  const char* kPrazoDaOperacao = "o prazo da operação terminou";
  const char* kSilencio[] = {"não respondeu a tempo: a resposta parou por 2 s.",
                             "não respondeu a tempo: o pedido foi enviado e nenhuma resposta chegou em 2 s."};
  const std::string envio = linha->substr(0, consulta);
  EXPECT_TRUE(terminouPor(envio, {"não respondeu a tempo: a troca não terminou em 8 s.", kPrazoDaOperacao,
                                  kSilencio[0], kSilencio[1]}))
      << *linha;
  const std::string depois = linha->substr(consulta);
  EXPECT_TRUE(terminouPor(depois, {kPrazoDaOperacao, kSilencio[0], kSilencio[1]})) << *linha;
  EXPECT_EQ(depois.find("a troca não terminou em"), std::string::npos) << *linha;
  std::size_t consultas = 0;
  for (const teste::RequisicaoRegistrada& r : FSim->Requisicoes())
    if (r.Caminho().ends_with("/NFeConsultaProtocolo4")) ++consultas;
  EXPECT_LE(consultas, 1u);
}

}  // namespace
}  // namespace zelt::nfce
