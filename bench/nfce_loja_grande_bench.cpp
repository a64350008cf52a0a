// bench/nfce_loja_grande_bench.cpp
// Whether a sale costs more as the shop's store grows. One "nfce E 1 VENDA8.DBF" as a till runs
// it (the program started afresh, spawn to exit, against the authority simulator on loopback)
// on a store holding 0, 10,000, 100,000 and 300,000 settled notes: a year of a busy till, each note
// authorized and printed, with its access key of the shop's own CNPJ (model 65, series 1,
// numbers 1..N), its protocol and protNFe, 5 items, 2 payments and its ledger row
// ("autorizado"), as the program leaves them. Reported per store size, each the median of the
// rounds, from wait4 and the clock:
//   cpu_ms        the program's own CPU time per sale (user + system; the simulator and this
//                 process excluded)
//   parede_ms     spawn to exit per sale (the benchmark's time: the mean of the same)
//   cpu_vazia_ms  the same sale's CPU time on an empty store, timed in the same rounds
//   paginas       the store's pages the program read from the disk per sale (SQLite's cache
//                 misses, which the program reports beside its phase marks); paginas_vazia the
//                 same on the empty store, and paginas/vazia their ratio round by round
//   cpu/vazia     CPU on this store over CPU on the empty one, round by round: the median, with
//                 _min and _max (aim: <= 1.1 on 100,000 and 300,000 notes). The pages cannot keep
//                 to that against an empty store, whose every table and index is one page deep: a
//                 sale's look-ups and inserts read one page more per level the trees grow
//                 (logarithmic); the aim for them is the same count at 100,000 and 300,000 notes
//                 within 1.1 (a query that reads the ledger's rows grows with them instead). The machine may be shared, so
//                 each round runs the empty store's sale and this store's one after the other
//                 and the ratio compares runs made under the same load; on the 0-note store it
//                 compares two empty stores, which shows how far the ratio moves by chance.
//   inicio_ms, emissao_ms, gravacao_ms, fim_ms: wall time of the program's phases (its marks,
//                 ZELT_NFCE_FASES): spawn to its first mark; items read to issue done; the
//                 store's transaction of the sale; its last mark to exit.
// Also a run that stops at once ("nfce E 1 NAOEXISTE.DBF": no such item table, the answer is
// false), per store size, with the same counters, of the phases only inicio_ms and fim_ms: what
// starting and ending cost on a store of that size.
// Each store gets one sale first that is not counted (an older store's upgrade does its
// once-only work there). Each sale is a new one, of a sale number of its own (a sale sent again
// would be answered from the till's record beside the documents, never issued). Build with -DCMAKE_BUILD_TYPE=Release
// -DZELT_BENCH=ON; the stores are made once per size in the temporary folder (100,000 notes:
// about 185 MB, made in some 4 s), and removed at the end.
#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "execucao_nfce.hpp"
#include "razoes.hpp"

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/danfe_gravador.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "printing/device/pos_printer.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/sql/sql_conexao.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/loja_nfce.hpp"
#include "support/processo_filho.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zelt;
using bench::Agora;
using bench::Marca;
using bench::Simulador;

// The time of its first mark of all, and of its last.
double PrimeiraMarca(const std::string& saida) {
  const std::size_t p = saida.find("fase ");
  return p == std::string::npos ? 0 : std::strtod(saida.c_str() + p + 5, nullptr);
}
double UltimaMarca(const std::string& saida) {
  const std::size_t p = saida.rfind("fase ");
  return p == std::string::npos ? 0 : std::strtod(saida.c_str() + p + 5, nullptr);
}

// One run of the program, as this process saw it.
struct TRodada {
  double CpuMs = 0, ParedeMs = 0;
  double RespostaMs = 0;  // spawn to Retorno.ini written (its mark): what the sales system waits
  bool Contingencia = false;  // the answer's document was issued in contingency
  double Paginas = 0;  // the store's pages the run read from the disk (its "paginas-lidas")
  double InicioMs = 0, EmissaoMs = 0, GravacaoMs = 0, FimMs = 0;
  double AcertoMs = 0;  // exit to the end of the settlement the run left to a process of its own
};

// What the store's notes carry of the shop's settings: the issuer as its keys hold it.
struct TEmitente {
  int CodigoUF = 0;
  std::string CNPJ;
  int Ambiente = 2;  // as the ledger keeps it: 1 production, 2 homologation
};

TEmitente EmitenteDaLoja(const fs::path& pasta) {
  TZeltIniFile ini(pasta / "nfce.ini");
  TEmitente e;
  e.CodigoUF = CodigoIBGEDaUF(ini.ReadString("Emitente", "UF", ""));
  for (const char c : ini.ReadString("Emitente", "CNPJ", ""))
    if (c >= '0' && c <= '9') e.CNPJ += c;
  // nfce.ini keeps the combo's position: 0 production, 1 homologation.
  e.Ambiente = ini.ReadString("WebService", "Ambiente", "1") == "0" ? 1 : 2;
  if (e.CodigoUF <= 0 || e.CNPJ.size() != 14)
    throw std::runtime_error("nfce.ini sem o emitente (UF, CNPJ)");
  return e;
}

// A deterministic numeric code for note n that the key's rules accept.
int CodigoDaNota(int n) {
  int codigo = 10000000 + static_cast<int>((static_cast<std::int64_t>(n) * 7919 + 4241) % 89999999);
  while (!CodigoNumericoAceito(codigo, n, 8)) ++codigo;
  return codigo;
}

// Fills an empty store with notas settled sales: note i has number i and is dated so that the
// notes spread evenly over the last 365 days, oldest first; its sale number is 100000 + i. The
// notes go in one by one (each key needs its check digit), their items, payments and ledger rows
// in one statement each, all in one transaction.
void PreencherLoja(const fs::path& arquivo, int notas, const TEmitente& emitente) {
  if (notas <= 0) return;
  TSqlConexao c(arquivo);
  TSqlTransacao transacao(c);
  const TDateTime hoje = RelogioDoSistema().Agora();
  TSqlComando nota = c.Preparar(
      "INSERT INTO nota (ID, NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, CNOTA, RETORNO, CHAVE_ACESSO, "
      "PROTOCOLO_EMISSAO, VALOR_CONTABIL, CANCELADA, XML_PROTOCOLO, PENDENCIA, IMPRESSA) VALUES "
      "(:ID, :NUMNF, :DATA_EMISSAO, '0', :NUMERO, :CNOTA, :RETORNO, :CHAVE_ACESSO, "
      ":PROTOCOLO_EMISSAO, 50, 0, :XML_PROTOCOLO, 0, 1)");
  char protocolo[32];
  char digest[32];
  for (int i = 1; i <= notas; ++i) {
    const int diasAtras = static_cast<int>(static_cast<std::int64_t>(notas - i) * 365 / notas);
    const TDateTime dia = hoje.IncDays(-diasAtras);
    const std::string data = dia.ToIsoDate();
    const int codigo = CodigoDaNota(i);
    const std::string chave =
        MontarChaveDeAcesso(emitente.CodigoUF, emitente.CNPJ, 1, dia, i, 1, codigo, 65);
    std::snprintf(protocolo, sizeof protocolo, "1%02d%s%010d", emitente.CodigoUF,
                  data.substr(2, 2).c_str(), i);
    std::snprintf(digest, sizeof digest, "%020dAbCdEfG=", i);
    const std::string xml =
        "<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infProt Id=\"ID" +
        std::string(protocolo) + "\"><tpAmb>" + std::to_string(emitente.Ambiente) +
        "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave + "</chNFe><dhRecbto>" +
        data + "T12:00:00-03:00</dhRecbto><nProt>" + protocolo + "</nProt><digVal>" + digest +
        "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da "
        "NF-e</xMotivo></infProt></protNFe>";
    nota.Reiniciar();
    nota.Bind("ID", i)
        .Bind("NUMNF", std::to_string(i))
        .Bind("DATA_EMISSAO", data)
        .Bind("NUMERO", std::to_string(100000 + i))
        .Bind("CNOTA", codigo)
        .Bind("RETORNO", "Operação efetuada com sucesso!")
        .Bind("CHAVE_ACESSO", chave)
        .Bind("PROTOCOLO_EMISSAO", std::string(protocolo))
        .Bind("XML_PROTOCOLO", xml)
        .Executar();
  }
  c.Executar("WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 5)"
             " INSERT INTO notaItens (NUMERO, DESCRICAO, CODIGO, QTDE, PR_UNIT, PRECO, NCM, "
             "CFOPEST, NRCAIXA,"
             " xCST_ICMS, ALIQ_ICMS, ORIGEM, VALNAC, VALIMP, ALIQ_IPI, xCSOSN, UNIDADE, "
             "PIS_COFINS, CEST, NUMNF, ID_NF)"
             " SELECT NUMERO, 'PRODUTO ' || j, '789100031550' || j, 1, 10, 10, '10063021', 5102, "
             "3, '000', 18,"
             " '0', 1, 1, 0, '0102', 'UN', '01', '', NUMNF, ID FROM nota, k ORDER BY ID, j;"
             "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 2)"
             " INSERT INTO forpag (NUMERO, FORMA, PAGO, NOME, BANDEIRA_CARTAO, NUMNF, ID_NF)"
             " SELECT NUMERO, CASE j WHEN 1 THEN 'CD' ELSE 'CI' END, 25, 'CONSUMIDOR FINAL',"
             " CASE j WHEN 1 THEN '' ELSE 'visa' END, NUMNF, ID FROM nota, k ORDER BY ID, j;");
  TSqlComando livro = c.Preparar(
      "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, ID_NOTA, MOTIVO,"
      " ATUALIZADO) SELECT substr(CHAVE_ACESSO, 7, 14), 65, 1, :AMBIENTE, CAST(NUMNF AS INTEGER),"
      " CHAVE_ACESSO, 'autorizado', ID, RETORNO, DATA_EMISSAO || ' 12:00:00' FROM nota ORDER BY "
      "ID");
  livro.Bind("AMBIENTE", emitente.Ambiente).Executar();
  transacao.Commit();
  // The whole store went through the write-ahead log; a till's store has its log applied.
  c.Executar("PRAGMA wal_checkpoint(TRUNCATE)");
}

// A shop whose store holds that many settled notes, its Gorvel sale of two items (cash and
// card) ready, its receipt going to a file port, its NFC-e numbers running on from numeroBase.
class TLoja {
 public:
  // A run started and not yet waited for: its process, when it started, where its marks go.
  struct TEmAndamento {
    pid_t Pid = 0;
    double Inicio = 0;
    fs::path Marcas;
  };

  TLoja(int notas, int numeroBase, int arquivosDeOutroCaixa = 0) {
    const fs::path gorvel = FPasta / "gorvel";
    fs::create_directories(gorvel);
    teste::PrepararPastaNfce(*FPasta, Simulador().Url("/ws/"));
    teste::GravarConfiguracaoNfce(*FPasta,
                                  {{"DANFE", "TipoDANFCE", "1"},
                                   {"PosPrinter", "Porta", (FPasta / "cupom.txt").string()},
                                   {"Alias", "pathgorvel", gorvel.string()}});
    teste::GravarArquivo(FPasta / "roteiro", "");  // no box waits for anyone
    // The store as an installation makes it, for a store made new later.
    fs::copy_file(Base(), FPasta / "banco-novo.sqlite");
    // Above every note of the store; each shop from its own base, as the simulator, shared by
    // all of them, refuses a number twice.
    teste::GravarArquivo(gorvel / "NumUltimaNFCeEmitida.ini",
                         "[NFCe]\r\nNumero=" + std::to_string(numeroBase) + "\r\n");
    PreencherLoja(Base(), notas, EmitenteDaLoja(*FPasta));
    EncherPastaDosXml(arquivosDeOutroCaixa);
    FAmbiente = bench::AmbienteDaVenda(*FPasta, true);
    // Not counted: the first run on a store may upgrade it once.
    std::string erro;
    Vender(erro);
    if (!erro.empty()) throw std::runtime_error("primeira venda: " + erro);
    TSqlComando q =
        TSqlConexao(Base()).Preparar("SELECT (SELECT COUNT(*) FROM nota), (SELECT COUNT(*) FROM "
                                     "NFCE_LIVRO WHERE ESTADO = 'autorizado'),"
                                     " (SELECT MAX(CAST(NUMNF AS INTEGER)) FROM nota)");
    if (!q.Proximo() || q.Inteiro(0) != notas + 1 || q.Inteiro(1) != notas + 1 ||
        q.Inteiro(2) != numeroBase + 1)
      throw std::runtime_error("a primeira venda não ficou na loja como esperado");
  }

  // A new sale (two items, cash and card), issued and authorized; erro says why not.
  TRodada Vender(std::string& erro) {
    PrepararVenda();
    TRodada r = Rodar("VENDA8.DBF", erro);
    if (!erro.empty()) return r;
    Conferir(r, erro);
    return r;
  }

  // The last sale sent again as it was (its tables as PrepararVenda left them), as the sales
  // system does when the answer says to; refazendo true (and no error) when the answer held it
  // while the till's records are rebuilt.
  TRodada VenderDeNovo(bool& refazendo, std::string& erro) {
    TRodada r = Rodar("VENDA8.DBF", erro);
    refazendo = false;
    if (!erro.empty()) return r;
    const std::string retorno = teste::LerArquivo(FPasta / "Retorno.ini");
    if (retorno.find("Resultado=false") != std::string::npos &&
        retorno.find("refazendo o registro das suas vendas") != std::string::npos) {
      refazendo = true;
      return r;
    }
    Conferir(r, erro);
    return r;
  }

  // The sales system's tables of a new sale (two items, cash and card).
  void PrepararVenda() {
    const std::string numero = std::to_string(++FVenda);
    const fs::path gorvel = FPasta / "gorvel";
    teste::ItemVenda arroz;
    arroz.Numero = numero;
    arroz.Qtde = "2";
    teste::ItemVenda feijao;
    feijao.Numero = numero;
    feijao.Descricao = "FEIJAO CARIOCA 1KG";
    feijao.Cst = "40";
    teste::GravarItens(gorvel / "VENDA8.DBF", teste::SistemaVendas::Gorvel, {arroz, feijao});
    teste::GravarForpag(gorvel / "FORPAG.DBF", teste::SistemaVendas::Gorvel,
                        {{numero, "CD", "20.00"}, {numero, "CI", "10.00", "VISA CREDITO"}});
  }

  // The sale's answer, as the sales system reads it: authorized, online or in contingency.
  void Conferir(TRodada& r, std::string& erro) {
    const std::string retorno = teste::LerArquivo(FPasta / "Retorno.ini");
    if (retorno.find("Resultado=true") == std::string::npos) {
      erro = "a NFC-e não foi autorizada: " + retorno + " " + FSaida;
      return;
    }
    // The key's emission form: 1 normal, 9 contingency.
    const std::size_t chave = retorno.find("ChaveXML=");
    r.Contingencia = chave == std::string::npos || retorno.size() < chave + 9 + 44 ||
                     retorno[chave + 9 + 34] != '1';
    r.EmissaoMs = (Marca(FSaida, "emissão concluída") - Marca(FSaida, "itens lidos")) * 1e3;
    r.GravacaoMs = (Marca(FSaida, "venda gravada") - Marca(FSaida, "emissão concluída")) * 1e3;
  }

  // What another till of the shop does with a sale of its own between two of this till's: the
  // shared numbering file moves on by one, and its document lands in the shared save folder.
  void OutroCaixaVendeu() {
    const fs::path numeracao = FPasta / "gorvel" / "NumUltimaNFCeEmitida.ini";
    const int numero = std::stoi(TZeltIniFile(numeracao).ReadString("NFCe", "Numero", "0")) + 1;
    teste::GravarArquivo(numeracao, "[NFCe]\r\nNumero=" + std::to_string(numero) + "\r\n");
    GravarDocumentoDeOutroCaixa(numero);
  }

  // A new sale started and not waited for (its answer written while it goes on): Colher
  // waits for it.
  TEmAndamento VenderAoFundo(std::string& erro) {
    PrepararVenda();
    return Lancar("VENDA8.DBF", "fases-ao-fundo.txt", erro);
  }
  TRodada TerminarAoFundo(const TEmAndamento& e, std::string& erro) { return Colher(e, erro); }

  // Whether the answer of the run started last is written.
  bool Respondida() {
    std::error_code ec;
    return fs::exists(FPasta / "Retorno.ini", ec) &&
           teste::LerArquivo(FPasta / "Retorno.ini").find("Resultado=") != std::string::npos;
  }

  // Whether the settlement of the save folder has settled or read anything yet.
  bool AcertoComecou() {
    try {
      TSqlConexao c(Base());
      TSqlComando q = c.Preparar(
          "SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO <> 'a_conferir' OR CONSULTAR = 1");
      return q.Proximo() && q.Inteiro(0) > 0;
    } catch (const std::exception&) {
      return false;
    }
  }

  // The save folder's files the program's one look left to settle in later runs.
  int ArquivosAConferir() {
    try {
      TSqlConexao c(Base());
      TSqlComando q = c.Preparar("SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir'");
      return q.Proximo() ? static_cast<int>(q.Inteiro(0)) : 0;
    } catch (const std::exception&) {
      return 0;  // no table: nothing left
    }
  }

  // Fills the save folder with that many documents of another till, numbered below the store's.
  void EncherPastaDosXml(int arquivos) {
    for (int n = 1; n <= arquivos; ++n) GravarDocumentoDeOutroCaixa(n);
  }

  // And with that many of this till's own, each naming a sale of its own, numbered from
  // primeiro: what a till's folder holds after a year of its sales, once a sale made its
  // identity (Caixa.ini).
  void EncherComDocumentosDoCaixa(int arquivos, int primeiro) {
    const std::string caixa = TZeltIniFile(FPasta / "Caixa.ini").ReadString("Caixa", "Id", "");
    if (caixa.empty()) throw std::runtime_error("o caixa não tem identidade (Caixa.ini)");
    for (int i = 0; i < arquivos; ++i)
      GravarDocumento(primeiro + i, caixa, "<obsCont xCampo=\"Venda\"><xTexto>A" +
                                               std::to_string(primeiro + i) + "</xTexto></obsCont>");
  }

  // And with that many documents of this till signed as the till signs them (copies of its first
  // sale's document under the numbers from primeiro), each authorized at the authority (the
  // simulator's seed): documents whose state only the authority can tell, one consultation each.
  void EncherComDocumentosAssinados(int arquivos, int primeiro) {
    std::string modelo;
    for (const fs::directory_entry& e : fs::directory_iterator(FPasta / "nfe")) {
      if (!e.is_regular_file() || !e.path().string().ends_with("-nfe.xml")) continue;
      std::string texto = teste::LerArquivo(e.path());
      if (texto.find("<Signature") != std::string::npos) {
        modelo = std::move(texto);
        break;
      }
    }
    const std::size_t a = modelo.find("<NFe"), b = modelo.find("</NFe>");
    if (b == std::string::npos) throw std::runtime_error("nenhum documento assinado do caixa");
    const std::string assinado =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + modelo.substr(a, b + 6 - a);
    TZeltNFe nfe;
    TZeltPosPrinter impressora;
    nfce::PrepararImpressoraInicial(impressora);
    teste::TDanfesGravadores danfes;
    nfce::TCorreioNFCe correio;
    nfce::TConfiguracaoIniNFCe conf(*FPasta, nfce::TComponentesNFCe{nfe, impressora, danfes, correio});
    conf.pCarregaConfiguracaoIni();
    const auto campo = [](const std::string& texto, const std::string& tag) {
      const std::size_t i = texto.find("<" + tag + ">");
      const std::size_t f = texto.find("</" + tag + ">", i);
      return i == std::string::npos || f == std::string::npos
                 ? std::string()
                 : texto.substr(i + tag.size() + 2, f - i - tag.size() - 2);
    };
    std::string semente = R"({"protocolos": [)";
    TNotasFiscais& notas = nfe.NotasFiscais();
    for (int i = 0; i < arquivos; ++i) {
      notas.Clear();
      if (!notas.LoadFromString(assinado, false)) throw std::runtime_error("modelo ilegível");
      notas[0].NFe().Ide.nNF = primeiro + i;
      notas[0].Assinar();
      const std::string xml = notas[0].XMLOriginal();
      const std::string chave = notas[0].NumID();
      teste::GravarArquivo(FPasta / "nfe" / (chave + "-nfe.xml"), xml);
      char protocolo[24];
      std::snprintf(protocolo, sizeof protocolo, "135%012d", primeiro + i);
      semente += std::string(i > 0 ? "," : "") + R"({"chave": ")" + chave + R"(", "nProt": ")" +
                 protocolo + R"(", "digVal": ")" + campo(xml, "DigestValue") +
                 R"(", "dhRecbto": "2026-01-05T10:20:30-03:00"})";
    }
    Simulador().Semear(semente + "]}");
  }

  // The store made new beside the folder, as a shop that lost it does: the installation's
  // empty store in its place (Caixa.ini, the save folder and the numbering file kept).
  void FazerBancoNovo() {
    std::error_code ec;
    for (const char* fim : {"-wal", "-shm"}) fs::remove(Base().string() + fim, ec);
    fs::copy_file(FPasta / "banco-novo.sqlite", Base(), fs::copy_options::overwrite_existing);
  }

  // The save folder put back from a copy of its XML files alone: the till's home beside the
  // documents (Caixa-<id>/: its records, its count) is gone.
  void PerderPastaDoCaixa() {
    const std::string caixa = TZeltIniFile(FPasta / "Caixa.ini").ReadString("Caixa", "Id", "");
    if (caixa.empty()) throw std::runtime_error("o caixa não tem identidade (Caixa.ini)");
    fs::remove_all(FPasta / "nfe" / ("Caixa-" + caixa));
  }

  // A run whose item table does not exist: it answers false at once.
  TRodada VenderSemTabela(std::string& erro) {
    TRodada r = Rodar("NAOEXISTE.DBF", erro);
    if (erro.empty() &&
        teste::LerArquivo(FPasta / "Retorno.ini").find("Resultado=false") == std::string::npos)
      erro =
          "a execução sem tabela não respondeu false: " + teste::LerArquivo(FPasta / "Retorno.ini");
    return r;
  }

 private:
  fs::path Base() const { return FPasta / "Base" / "NFCe.sqlite"; }

  // A document of the shop's numbering signed by another till: its name is all a look at the
  // folder reads before it; a small body that names the other till.
  void GravarDocumentoDeOutroCaixa(int numero) { GravarDocumento(numero, "0123456789abcdef", ""); }

  void GravarDocumento(int numero, const std::string& caixa, const std::string& mais) {
    if (!FEmitente) FEmitente = EmitenteDaLoja(*FPasta);
    const std::string chave = MontarChaveDeAcesso(FEmitente->CodigoUF, FEmitente->CNPJ, 1,
                                                  RelogioDoSistema().Agora(), numero, 1,
                                                  CodigoDaNota(numero), 65);
    fs::create_directories(FPasta / "nfe");
    teste::GravarArquivo(FPasta / "nfe" / (chave + "-nfe.xml"),
                         "<NFe><infNFe Id=\"NFe" + chave +
                             "\"><infAdic><obsCont xCampo=\"Caixa\"><xTexto>" + caixa +
                             "</xTexto></obsCont>" + mais + "</infAdic></infNFe></NFe>");
  }

  TRodada Rodar(const std::string& tabela, std::string& erro) {
    TEmAndamento e = Lancar(tabela, "fases.txt", erro);
    return erro.empty() ? Colher(e, erro) : TRodada{};
  }

  TEmAndamento Lancar(const std::string& tabela, const char* marcas, std::string& erro) {
    erro.clear();
    const std::string exe = (teste::PastaDoPrograma() / "nfce").string();
    std::vector<char*> envp;
    for (std::string& v : FAmbiente) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string a0 = exe, a1 = "E", a2 = "1", a3 = tabela;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    TEmAndamento e;
    e.Marcas = FPasta / marcas;
    fs::remove(FPasta / "Retorno.ini");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, e.Marcas.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    e.Inicio = Agora();
    const int falhaSpawn = ::posix_spawn(&e.Pid, exe.c_str(), &acoes, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (falhaSpawn != 0) erro = "posix_spawn";
    return e;
  }

  TRodada Colher(const TEmAndamento& e, std::string& erro) {
    TRodada r;
    rusage uso{};
    int status = 0;
    const bool terminou = ::wait4(e.Pid, &status, 0, &uso) == e.Pid;
    const double t1 = Agora();
    FSaida = teste::LerArquivo(e.Marcas);
    if (!terminou || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      erro = "nfce falhou: " + FSaida;
      return r;
    }
    const auto ms = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3;
    };
    r.CpuMs = ms(uso.ru_utime) + ms(uso.ru_stime);
    r.ParedeMs = (t1 - e.Inicio) * 1e3;
    r.InicioMs = (PrimeiraMarca(FSaida) - e.Inicio) * 1e3;
    if (const double resposta = Marca(FSaida, "Retorno.ini gravado"); resposta > 0)
      r.RespostaMs = (resposta - e.Inicio) * 1e3;
    for (std::size_t p = FSaida.find("paginas-lidas "); p != std::string::npos;
         p = FSaida.find("paginas-lidas ", p + 1))
      r.Paginas = std::max(r.Paginas, std::strtod(FSaida.c_str() + p + 14, nullptr));
    r.FimMs = (t1 - UltimaMarca(FSaida)) * 1e3;
    // What the run left to a settlement of its own ends before the next run (not counted).
    r.AcertoMs = (EsperarAcerto() - t1) * 1e3;
    return r;
  }

  // Waits until no settlement of the program folder runs (its lock free, apps/nfce/
  // acerto_separado.hpp); the time it ended.
  double EsperarAcerto() {
    const int fd = ::open((FPasta / "nfce.acerto").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      ::close(fd);
    }
    return Agora();
  }

  teste::PastaDescartavel FPasta{"zelt_bench_loja_grande"};
  std::optional<TEmitente> FEmitente;
  std::vector<std::string> FAmbiente;
  std::string FSaida;  // the program's marks of the last run
  int FVenda = 1233;   // the last sale's number
};

// A store of that many notes (-1: the empty store the others are compared with), made on first
// use; nullptr and the reason when it could not be.
TLoja* LojaCom(int notas, std::string& erro) {
  static std::map<int, std::unique_ptr<TLoja>> lojas;
  static std::map<int, std::string> erros;
  static int proximaBase = 1000000;
  if (!lojas.count(notas) && !erros.count(notas)) {
    // Each store numbers from a million of its own, above its notes.
    const int numeros = std::max(notas, 0);
    const int base = proximaBase + numeros;
    proximaBase += 1000000 + numeros;
    try {
      lojas[notas] = std::make_unique<TLoja>(numeros, base);
    } catch (const std::exception& e) {
      erros[notas] = e.what();
    }
  }
  erro = erros.count(notas) ? erros[notas] : "";
  return lojas.count(notas) ? lojas[notas].get() : nullptr;
}

// Rounds of one run on the floor's shop and one on the measured shop (antes, when given, done
// to both before each round); the second's wall time is the benchmark's, and every counter is
// the median of the rounds.
template <class Executar, class Antes>
void MedirRodadas(benchmark::State& state, TLoja& vazia, TLoja& loja, Executar executar,
                  std::initializer_list<const char*> fases, Antes antes) {
  std::string erro;
  bench::TRodadas r;
  for (auto _ : state) {
    antes(vazia);
    antes(loja);
    const TRodada base = executar(vazia, erro);
    if (!erro.empty()) {
      state.SkipWithError(("loja vazia: " + erro).c_str());
      return;
    }
    const TRodada medida = executar(loja, erro);
    if (!erro.empty()) {
      state.SkipWithError(erro.c_str());
      return;
    }
    state.SetIterationTime(medida.ParedeMs / 1e3);
    r.Registrar("vazia", base.CpuMs);
    r.Registrar("paginas", medida.Paginas);
    r.Registrar("paginas_vazia", base.Paginas);
    r.Registrar("cpu_ms", medida.CpuMs);
    r.Registrar("parede_ms", medida.ParedeMs);
    r.Registrar("inicio_ms", medida.InicioMs);
    r.Registrar("emissao_ms", medida.EmissaoMs);
    r.Registrar("gravacao_ms", medida.GravacaoMs);
    r.Registrar("fim_ms", medida.FimMs);
  }
  for (const char* nome : {"cpu_ms", "parede_ms"}) state.counters[nome] = r.Mediana(nome);
  state.counters["cpu_vazia_ms"] = r.Mediana("vazia");
  r.Contar(state, "cpu/vazia", "cpu_ms", "vazia");
  state.counters["paginas"] = r.Mediana("paginas");
  state.counters["paginas_vazia"] = r.Mediana("paginas_vazia");
  r.Contar(state, "paginas/vazia", "paginas", "paginas_vazia");
  for (const char* nome : fases) state.counters[nome] = r.Mediana(nome);
}

// The same on the empty store and the store of range(0) notes.
template <class Executar>
void MedirContraVazia(benchmark::State& state, Executar executar,
                      std::initializer_list<const char*> fases) {
  std::string erro;
  TLoja* vazia = LojaCom(-1, erro);
  TLoja* loja = vazia ? LojaCom(static_cast<int>(state.range(0)), erro) : nullptr;
  if (loja == nullptr) {
    state.SkipWithError(erro.c_str());
    return;
  }
  MedirRodadas(state, *vazia, *loja, executar, fases, [](TLoja&) {});
}

void BM_NfceVendaNaLojaGrande(benchmark::State& state) {
  MedirContraVazia(state, [](TLoja& l, std::string& erro) { return l.Vender(erro); },
                   {"inicio_ms", "emissao_ms", "gravacao_ms", "fim_ms"});
}
BENCHMARK(BM_NfceVendaNaLojaGrande)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_NfceSemTabelaNaLojaGrande(benchmark::State& state) {
  MedirContraVazia(state, [](TLoja& l, std::string& erro) { return l.VenderSemTabela(erro); },
                   {"inicio_ms", "fim_ms"});
}
BENCHMARK(BM_NfceSemTabelaNaLojaGrande)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Whether the save folder costs a sale anything when another till shares the shop: a store of
// no notes beside a save folder of range(0) documents of another till (0 or 50,000), and, before
// each round, a sale of that other till (the shared numbering file one ahead of this till's
// ledger, one more document in the folder), as at a till of a shop of two. Each round runs the
// same on a shop whose folder holds nothing, under the same load; cpu/vazia, its CPU time over
// that one's, round by round (aim: <= 1.1 at 50,000 files). The other counters as above.
// Each shop is made with its first sales not counted: the store is new, so its first sale
// looks at the folder once, and the next ones settle what that look left, a step after each
// answer, until nothing is left.
TLoja* LojaComPastaDosXml(int arquivos, std::string& erro) {
  static std::map<int, std::unique_ptr<TLoja>> lojas;
  static int proximaBase = 50000000;
  erro.clear();
  if (!lojas.count(arquivos)) {
    try {
      auto l = std::make_unique<TLoja>(0, proximaBase + arquivos, arquivos);
      // The one look at the folder (the store's first sale) and the settlement of what it left,
      // a step after each answer, as in a shop's first sales on a new store: not counted.
      for (int i = 0; i < 40 && l->ArquivosAConferir() > 0 && erro.empty(); ++i) l->Vender(erro);
      if (!erro.empty()) return nullptr;
      lojas[arquivos] = std::move(l);
    } catch (const std::exception& e) {
      erro = e.what();
      return nullptr;
    }
    proximaBase += 1000000;
  }
  return lojas[arquivos].get();
}

void BM_NfceVendaComOutroCaixaNaPastaDosXml(benchmark::State& state) {
  std::string erro;
  TLoja* vazia = LojaComPastaDosXml(-1, erro);
  TLoja* loja = vazia ? LojaComPastaDosXml(static_cast<int>(state.range(0)), erro) : nullptr;
  if (loja == nullptr) {
    state.SkipWithError(erro.c_str());
    return;
  }
  MedirRodadas(state, *vazia, *loja, [](TLoja& l, std::string& e) { return l.Vender(e); },
               {"inicio_ms", "emissao_ms", "gravacao_ms", "fim_ms"},
               [](TLoja& l) { l.OutroCaixaVendeu(); });
}
BENCHMARK(BM_NfceVendaComOutroCaixaNaPastaDosXml)
    ->Arg(0)
    ->Arg(50000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first sale after a store made new beside a save folder of range(0) documents, half of
// them this till's own (each naming a sale of its own) and half another till's: the store knows
// none of them, so the run looks through the folder, and that look must wait until the sale is
// answered. Each round makes the store new and sells once, online (an answer in contingency is
// an error: the look took the sale's deadline), then sells once on the shop of the empty store
// and folder, where a sale costs what it usually does, under the same load. Medians of the
// rounds:
//   resposta_ms        spawn to Retorno.ini written (the program's mark), the first sale's: what
//                      the sales system waits
//   resposta_usual_ms  the same of the usual sale
//   resposta/usual     their ratio round by round, with _min and _max (aim: <= 1.1 at 200,000)
//   cpu_ms, parede_ms  the first sale's whole run, spawn to exit
//   depois_ms          the first sale's run from its answer to its exit (the look after the
//                      answer and the settlement of the files it left go on in a process of
//                      their own: BM_NfceFimDaExecucaoDepoisDaResposta)
//   acerto_ms          the first sale's exit to the end of that settlement (it lists the folder
//                      once; no file needs the authority here); a next sale sent meanwhile waits
//                      for the look alone, and for the file being read
//                      (BM_NfceAcertoDaPastaDeBancoNovo: resposta_ms)
TLoja* LojaParaAcertar(int arquivos, int assinados, std::string& erro);
// Half another till's documents, half this till's unsigned ones: the look's listing alone.
TLoja* LojaComDocumentosDoCaixa(int arquivos, std::string& erro) {
  return LojaParaAcertar(arquivos, 0, erro);
}

// The sends a sale took until it was answered with its NFC-e.
struct TEnvios {
  TRodada Ultimo;       // the send answered with it
  int Envios = 1;
  double MaiorRespostaMs = 0, TotalMs = 0;  // the longest answer; every send's run added up
};

// One send of a new sale.
TEnvios UmEnvio(TLoja& l, std::string& erro) {
  TEnvios e;
  e.Ultimo = l.Vender(erro);
  e.MaiorRespostaMs = e.Ultimo.RespostaMs;
  e.TotalMs = e.Ultimo.ParedeMs;
  return e;
}

// Rounds of a first sale (enviar: its sends) after what repor does to the shop of range(0)
// files, each beside a usual sale under the same load; the counters above, and with
// porEnvios the benchmark's time being every send's run (else the first sale's answer).
void MedirPrimeiraVenda(benchmark::State& state, const std::function<void(TLoja&)>& repor,
                        const std::function<TEnvios(TLoja&, std::string&)>& enviar = UmEnvio,
                        bool porEnvios = false) {
  std::string erro;
  TLoja* usual = LojaCom(-1, erro);
  TLoja* loja = usual ? LojaComDocumentosDoCaixa(static_cast<int>(state.range(0)), erro) : nullptr;
  if (loja == nullptr) {
    state.SkipWithError(erro.c_str());
    return;
  }
  bench::TRodadas r;
  for (auto _ : state) {
    repor(*loja);
    const TEnvios envios = enviar(*loja, erro);
    const TRodada& primeira = envios.Ultimo;
    if (erro.empty() && primeira.Contingencia) erro = "a primeira venda foi para a contingência";
    if (!erro.empty()) {
      state.SkipWithError(erro.c_str());
      return;
    }
    const TRodada base = usual->Vender(erro);
    if (!erro.empty()) {
      state.SkipWithError(("venda usual: " + erro).c_str());
      return;
    }
    state.SetIterationTime((porEnvios ? envios.TotalMs : primeira.RespostaMs) / 1e3);
    r.Registrar("resposta_ms", primeira.RespostaMs);
    r.Registrar("usual", base.RespostaMs);
    r.Registrar("cpu_ms", primeira.CpuMs);
    r.Registrar("parede_ms", primeira.ParedeMs);
    r.Registrar("depois_ms", primeira.ParedeMs - primeira.RespostaMs);
    r.Registrar("acerto_ms", primeira.AcertoMs);
    r.Registrar("envios", envios.Envios);
    r.Registrar("resposta_max_ms", envios.MaiorRespostaMs);
    r.Registrar("total_ms", envios.TotalMs);
  }
  for (const char* nome : {"resposta_ms", "cpu_ms", "parede_ms", "depois_ms", "acerto_ms"})
    state.counters[nome] = r.Mediana(nome);
  if (porEnvios)
    for (const char* nome : {"envios", "resposta_max_ms", "total_ms"}) state.counters[nome] = r.Mediana(nome);
  state.counters["resposta_usual_ms"] = r.Mediana("usual");
  r.Contar(state, "resposta/usual", "resposta_ms", "usual");
}

void BM_NfcePrimeiraVendaDeBancoNovo(benchmark::State& state) {
  MedirPrimeiraVenda(state, [](TLoja& l) { l.FazerBancoNovo(); });
}
BENCHMARK(BM_NfcePrimeiraVendaDeBancoNovo)
    ->Arg(1000)
    ->Arg(200000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first sale after a restore beside a save folder of range(0) documents, half of them this
// till's own (each naming a sale of its own) and half another till's: the store made new and the
// save folder put back from a copy of its XML files alone (no Caixa-<id>/: the till's records of
// its sales gone). The run rebuilds the records from the folder, newest first, before the sale's
// number, for at most its share of the run (kPrazoDaRefacaoNaVenda), and then holds the sale
// saying how far it is; the sales system sends it again until it is answered with its NFC-e, each
// send going on where the last stopped. Each round puts the shop back so and sends the sale until
// then, then sells once on the shop of the empty store and folder, under the same load. Medians
// of the rounds:
//   envios             the sends the sale took (1: answered in the first)
//   resposta_max_ms    the longest of those sends' answers, spawn to Retorno.ini written: what a
//                      sales system that gives a run 30 seconds must wait at most (aim: under
//                      30,000 at every size)
//   resposta_ms        the last send's answer (the rebuild's rest and the sale); cpu_ms,
//                      parede_ms and depois_ms of that send as above
//   total_ms           every send's run added up, spawn to exit: the restore's cost in all
//   resposta_usual_ms  the usual sale's answer
// The benchmark's time is total_ms. Long to prepare (a million files): a benchmark for a release
// build by hand; the suite only lists it.
void BM_NfcePrimeiraVendaDepoisDaReposicao(benchmark::State& state) {
  MedirPrimeiraVenda(
      state,
      [](TLoja& l) {
        l.FazerBancoNovo();
        l.PerderPastaDoCaixa();
      },
      [](TLoja& l, std::string& erro) {
        TEnvios e = UmEnvio(l, erro);
        // The first send is a new sale held (its error says so) or the sale itself.
        bool refazendo = erro.find("refazendo o registro das suas vendas") != std::string::npos;
        if (refazendo) erro.clear();
        while (erro.empty() && refazendo && e.Envios < 100000) {
          e.Ultimo = l.VenderDeNovo(refazendo, erro);
          ++e.Envios;
          e.MaiorRespostaMs = std::max(e.MaiorRespostaMs, e.Ultimo.RespostaMs);
          e.TotalMs += e.Ultimo.ParedeMs;
        }
        return e;
      },
      true);
}
BENCHMARK(BM_NfcePrimeiraVendaDepoisDaReposicao)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// After a store made new beside a save folder of range(0) files, the sales until the folder is
// settled, the authority answering each consultation in range(2) ms. The folder: range(1)
// documents of this till signed as it signs, each authorized at the authority (one consultation
// each), the rest half this till's documents that are no signed document (set aside unread, as
// a file cut short is) and half another till's. Each round makes the store new and sells: the
// first sale's answer starts the settlement of its own process, which looks at the folder and
// settles it; once that settlement has begun, a second sale is sent, as a till's next customer,
// which the settlement lets go first (it waits only for the consultations already begun) and
// then goes on after; then, should files be left (a key whose consultation failed waits before
// its next try), sales one after another, each with its settlement ended, until no file is
// left. Counters, of the last round:
//   execucoes       the sales it took (they do not follow the folder's size: the settlement
//                   goes on in its own process, in turn with the sales)
//   resposta_ms     the second sale's time from its start to its answer: what a customer's
//                   sale waits behind the settlement (a usual sale's time, plus at most the
//                   consultations begun)
//   consultas_s     signed documents settled per second of the whole settlement (about
//                   kConsultasSimultaneas over the answer's time)
// The benchmark's time is the round's, from the store made new to the folder settled (about
// range(1) x range(2) / kConsultasSimultaneas). Long to prepare and to run (66,000 files and
// 6,600 signatures answered in 2.5 s: over an hour): the large rows are a release build's, by
// hand (the suite only lists them).
TLoja* LojaParaAcertar(int arquivos, int assinados, std::string& erro) {
  static std::map<std::pair<int, int>, std::unique_ptr<TLoja>> lojas;
  static int proximaBase = 200000000;
  erro.clear();
  const std::pair<int, int> chave{arquivos, assinados};
  if (!lojas.count(chave)) {
    try {
      const int doOutro = (arquivos - assinados) / 2;
      const int semAssinatura = arquivos - assinados - doOutro;
      auto l = std::make_unique<TLoja>(0, proximaBase + arquivos, doOutro);
      l->EncherComDocumentosDoCaixa(semAssinatura, doOutro + 1);
      if (assinados > 0) l->EncherComDocumentosAssinados(assinados, doOutro + semAssinatura + 1);
      lojas[chave] = std::move(l);
    } catch (const std::exception& e) {
      erro = e.what();
      return nullptr;
    }
    proximaBase += 1000000 + arquivos;
  }
  return lojas[chave].get();
}

void BM_NfceAcertoDaPastaDeBancoNovo(benchmark::State& state) {
  std::string erro;
  TLoja* loja = LojaParaAcertar(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), erro);
  if (loja == nullptr) {
    state.SkipWithError(erro.c_str());
    return;
  }
  const double atraso = static_cast<double>(state.range(2)) / 1e3;
  Simulador().Roteiro(R"({"NFeConsultaProtocolo4": {"delay": )" + std::to_string(atraso) +
                      R"(, "times": -1}})");
  const auto falhou = [&](const std::string& e) {
    Simulador().Roteiro("{}");
    state.SkipWithError(e.c_str());
  };
  for (auto _ : state) {
    loja->FazerBancoNovo();
    const double inicio = Agora();
    // The first sale, and the settlement its answer starts.
    const TLoja::TEmAndamento primeira = loja->VenderAoFundo(erro);
    if (!erro.empty()) return falhou(erro);
    const double limite = Agora() + 600;
    while (!loja->Respondida() || !loja->AcertoComecou()) {
      timespec pausa{0, 20 * 1000 * 1000};
      ::nanosleep(&pausa, nullptr);
      if (Agora() > limite) return falhou("o acerto da pasta não começou");
    }
    // The next customer's sale, sent while the settlement runs.
    const TRodada segunda = loja->Vender(erro);
    if (!erro.empty()) return falhou(erro);
    loja->TerminarAoFundo(primeira, erro);
    if (!erro.empty()) return falhou(erro);
    int execucoes = 2;
    while (loja->ArquivosAConferir() > 0 && execucoes < 100000) {
      loja->Vender(erro);
      if (!erro.empty()) return falhou(erro);
      ++execucoes;
    }
    const double duracao = Agora() - inicio;
    state.SetIterationTime(duracao);
    state.counters["execucoes"] = execucoes;
    state.counters["resposta_ms"] = segunda.RespostaMs;
    state.counters["consultas_s"] = static_cast<double>(state.range(1)) / duracao;
  }
  Simulador().Roteiro("{}");
}
// The time from a sale's answer to its process's end, by the save folder's size: what a sales
// system that waits for the process to end (as the program's original form required) waits
// past the answer. The first sale after a store made new beside range(0) files, range(1) of them
// this till's signed documents the authority answers for in 2.5 s each (the rest as in
// BM_NfceAcertoDaPastaDeBancoNovo): all of them the settlement's, which used to go on in that
// run and now goes on in a process of its own. Each round makes the store new, sells once, and
// waits for that settlement to end (not counted). Medians of the rounds:
//   depois_ms    the answer (Retorno.ini written, its mark) to the process's end: the
//                benchmark's time (aim: the same at every size, a few hundred ms at most)
//   resposta_ms  spawn to answer
//   acerto_s     the process's end to the settlement's end
void BM_NfceFimDaExecucaoDepoisDaResposta(benchmark::State& state) {
  std::string erro;
  TLoja* loja = LojaParaAcertar(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), erro);
  if (loja == nullptr) {
    state.SkipWithError(erro.c_str());
    return;
  }
  Simulador().Roteiro(R"({"NFeConsultaProtocolo4": {"delay": 2.5, "times": -1}})");
  bench::TRodadas r;
  for (auto _ : state) {
    loja->FazerBancoNovo();
    const TRodada venda = loja->Vender(erro);
    if (!erro.empty()) {
      Simulador().Roteiro("{}");
      state.SkipWithError(erro.c_str());
      return;
    }
    const double depois = venda.ParedeMs - venda.RespostaMs;
    state.SetIterationTime(depois / 1e3);
    r.Registrar("depois_ms", depois);
    r.Registrar("resposta_ms", venda.RespostaMs);
    r.Registrar("acerto_s", venda.AcertoMs / 1e3);
  }
  Simulador().Roteiro("{}");
  for (const char* nome : {"depois_ms", "resposta_ms", "acerto_s"}) state.counters[nome] = r.Mediana(nome);
}
BENCHMARK(BM_NfceFimDaExecucaoDepoisDaResposta)
    ->ArgNames({"arquivos", "assinados"})
    ->Args({1000, 100})
    ->Args({10000, 1000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_NfceAcertoDaPastaDeBancoNovo)
    ->ArgNames({"arquivos", "assinados", "atraso_ms"})
    ->Args({1000, 100, 500})
    ->Args({10000, 1000, 500})
    ->Args({10000, 1000, 2500})
    ->Args({66000, 6600, 500})
    ->Args({66000, 6600, 2500})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
