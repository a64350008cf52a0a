// tests/apps/nfce/livro_nfce_test.cpp
// The ledger of NFC-e numbers decides the next number with the numbering file: a number a
// killed run recorded but never wrote to the file is never offered again, a number given back
// is offered again even when the file's give-back was cut off, and other series and
// environments do not count. The reservation and the give-back of the numbering file ask it
// under the file's lock; a refused number leaves the store with its note in one transaction.
#include "apps/nfce/livro_nfce.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apoio_nfce.hpp"
#include "apps/nfce/armazem.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/numeracao.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;
using teste::Sqlite;

// A valid-looking key of the shop's CNPJ: the ledger reads the issuer, model, series and number
// from their positions.
std::string Chave(int nNF, char tpEmis = '1', int serie = 1) {
  char serieTexto[4], numero[10];
  std::snprintf(serieTexto, sizeof serieTexto, "%03d", serie);
  std::snprintf(numero, sizeof numero, "%09d", nNF);
  const std::string semDigito =
      std::string("35240512345678000195") + "65" + serieTexto + numero + tpEmis + "12345678";
  int digito = 0;
  DigitoDaChaveDeAcesso(semDigito, digito);
  return semDigito + static_cast<char>('0' + digito);
}

class Livro : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::CriarBase(FArquivo);
    FConexao = std::make_unique<TSqlConexao>(FArquivo);
  }

 public:
  void Registrar(int nNF, TEstadoNumero estado, int ambiente = 2, int serie = 1) {
    pLivroRegistra(*FConexao, Chave(nNF, '1', serie), ambiente, estado, 0, "");
  }
  TSerieNFCe Serie() const { return SerieDoEmitente("12.345.678/0001-95", 65, 1, 2); }

 protected:

  teste::PastaDescartavel FPasta{"zelt_livro"};
  fs::path FArquivo = FPasta / "NFCe.sqlite";
  std::unique_ptr<TSqlConexao> FConexao;
};

TEST_F(Livro, UltimoNumeroUsadoComOArquivo) {
  struct Caso {
    const char* nome;
    std::function<void(Livro&)> livro;
    int doArquivo, esperado;
    int marca = 0;  // this till's mark in the file
  };
  const Caso casos[] = {
      {"livro vazio: o arquivo", [](Livro&) {}, 7, 7},
      {"venda gravada e arquivo não atualizado", [](Livro& l) { l.Registrar(8, TEstadoNumero::Contingencia); }, 7, 8},
      {"arquivo adiante (número digitado)", [](Livro& l) { l.Registrar(8, TEstadoNumero::Autorizado); }, 20, 20},
      {"devolução gravada no livro e não no arquivo",
       [](Livro& l) {
         l.Registrar(8, TEstadoNumero::Autorizado);
         l.Registrar(9, TEstadoNumero::Devolvido);
       },
       9, 8, 9},
      // The give-back was written (the mark went with it) and another till took the number.
      {"devolvido e tomado por outro caixa",
       [](Livro& l) {
         l.Registrar(8, TEstadoNumero::Autorizado);
         l.Registrar(9, TEstadoNumero::Devolvido);
       },
       9, 9},
      {"arquivo adiante: outro caixa vendeu", [](Livro& l) { l.Registrar(8, TEstadoNumero::Autorizado); }, 30, 30, 8},
      {"número reservado conta como usado", [](Livro& l) { l.Registrar(9, TEstadoNumero::Reservado); }, 8, 9},
      {"número devolvido abaixo de um usado", 
       [](Livro& l) {
         l.Registrar(9, TEstadoNumero::Devolvido);
         l.Registrar(10, TEstadoNumero::Registrado);
       },
       9, 10},
      {"número a inutilizar conta como usado", [](Livro& l) { l.Registrar(12, TEstadoNumero::AInutilizar); }, 11, 12},
      {"outra série e produção não contam",
       [](Livro& l) {
         l.Registrar(50, TEstadoNumero::Autorizado, 1);
         l.Registrar(60, TEstadoNumero::Autorizado, 2, 2);
       },
       3, 3},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    FConexao->Executar("DELETE FROM NFCE_LIVRO");
    k.livro(*this);
    EXPECT_EQ(fUltimoNumeroUsado(*FConexao, Serie(), k.doArquivo, k.marca), k.esperado);
  }
  // A store from before the ledger: the file alone.
  FConexao->Executar("DROP TABLE NFCE_LIVRO");
  EXPECT_EQ(fUltimoNumeroUsado(*FConexao, Serie(), 7), 7);
  EXPECT_EQ(fContaNumerosAbertos(*FConexao), 0);
}

// The reservation under the numbering file's lock asks the ledger; a give-back tells the store
// first, and a store that refuses leaves the file as it was.
TEST_F(Livro, ReservaEDevolucaoDoArquivo) {
  const fs::path arquivo = FPasta / kArquivoNumeracao;
  ControlarNumeroNFCe(arquivo, "7", false);
  Registrar(8, TEstadoNumero::Registrado);
  const TUltimoNumeroUsado usado = [&](int doArquivo, int marca) {
    return fUltimoNumeroUsado(*FConexao, Serie(), doArquivo, marca);
  };
  {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, usado);
    EXPECT_EQ(r.Numero(), 9);
    r.Confirmar();
  }
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", false), 9);

  EXPECT_THROW(DevolverNumeroNFCe(arquivo, 9, 8, std::chrono::seconds(1),
                                  [](bool) { throw EZeltException("banco travado"); }),
               EZeltException);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", false), 9);
  bool devolvido = false;
  EXPECT_TRUE(DevolverNumeroNFCe(arquivo, 9, 8, std::chrono::seconds(1),
                                 [&](bool d) { devolvido = d; }));
  EXPECT_TRUE(devolvido);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", false), 8);
  // Another run took a number since: nothing given back, the store told so.
  ControlarNumeroNFCe(arquivo, "10", false);
  EXPECT_FALSE(DevolverNumeroNFCe(arquivo, 9, 8, std::chrono::seconds(1),
                                  [&](bool d) { devolvido = d; }));
  EXPECT_FALSE(devolvido);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", false), 10);
}

// A refused number: its note, items and payments leave the store and the ledger says what the
// number is now, all or nothing.
TEST_F(Livro, NumeroRecusadoDescartadoComANota) {
  TMovimento venda;
  venda.NumNota = "8";
  venda.NumPedido = "77";
  venda.Offline = true;
  venda.ChaveAcessoNFCE = Chave(8);
  venda.Det.New().MovimentoItens.CodigoBarras = "07891000315507";
  venda.FormasPagtos.New().SiglaForma = "CD";
  const std::int64_t id = registrarNFCe(venda, *FConexao, TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 0));
  pLivroRegistra(*FConexao, venda.ChaveAcessoNFCE, 2, TEstadoNumero::Registrado, id, "");

  // A store that refuses half-way keeps everything.
  Sqlite(FArquivo, "CREATE TRIGGER recusa BEFORE UPDATE ON NFCE_LIVRO BEGIN "
                   "SELECT RAISE(ABORT, 'recusado'); END;");
  EXPECT_ANY_THROW(pDescartaNumeroRecusado(*FConexao, venda.ChaveAcessoNFCE, true, "recusada"));
  EXPECT_EQ(Sqlite(FArquivo, "SELECT (SELECT count(*) FROM nota) || '|' || (SELECT count(*) FROM "
                             "notaItens) || '|' || (SELECT ESTADO FROM NFCE_LIVRO)"),
            "1|1|registrado");

  Sqlite(FArquivo, "DROP TRIGGER recusa");
  EXPECT_EQ(pDescartaNumeroRecusado(*FConexao, venda.ChaveAcessoNFCE, false, "inutilizar"), 1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT (SELECT count(*) FROM nota) || '|' || (SELECT count(*) FROM "
                             "notaItens) || '|' || (SELECT count(*) FROM forpag) || '|' || "
                             "(SELECT ESTADO || ':' || MOTIVO FROM NFCE_LIVRO)"),
            "0|0|0|a_inutilizar:inutilizar");
  EXPECT_EQ(fContaNumerosAbertos(*FConexao), 1);
}

// The ledger shows one document drawn after another for a sale only by its own rows: entered
// later, not given back, naming that sale or none yet (reserved). A key it lacks, the same key,
// or one entered before proves nothing, whatever a shared folder says.
TEST_F(Livro, TiradaDepoisSoPeloLivro) {
  Registrar(10, TEstadoNumero::Autorizado);     // the sale's online document
  pLivroRegistra(*FConexao, Chave(12, '9'), 2, TEstadoNumero::Contingencia, 0, "");  // its replacement
  Registrar(13, TEstadoNumero::Reservado);
  Registrar(14, TEstadoNumero::Registrado);
  pLivroIdentifica(*FConexao, Chave(14), "77", "caixa");
  Registrar(15, TEstadoNumero::Registrado);
  pLivroIdentifica(*FConexao, Chave(15), "78", "caixa");
  Registrar(16, TEstadoNumero::Devolvido);
  const std::string recusada = Chave(12, '9');
  struct Caso {
    const char* nome;
    std::string antes, depois;
    bool comprovada;
  };
  const Caso casos[] = {
      {"reservada depois, sem venda ainda", recusada, Chave(13), true},
      {"registrada depois para a venda", recusada, Chave(14), true},
      {"registrada depois para outra venda", recusada, Chave(15), false},
      {"devolvida", recusada, Chave(16), false},
      {"a online que ela substituiu", recusada, Chave(10), false},
      {"a mesma chave", recusada, recusada, false},
      {"fora do livro", recusada, Chave(20), false},
      {"a recusada fora do livro", Chave(21, '9'), Chave(14), false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(fDepoisNoLivro(*FConexao, k.antes, k.depois, " 77 "), k.comprovada);
  }
}

// A store of a version before the ledger (or a ledger of a version before its notes were all in
// it) gets every number its notes hold, each in the state its columns say and in the
// environment its document says, once: the next number is above every note's, and a pending
// contingency note's number is never handed to another sale.
TEST_F(Livro, NotasDeUmaVersaoAnteriorEntramNoLivroUmaVez) {
  struct Caso {
    int nNF;
    char tpEmis;
    const char* colunas;  // OFF_LINE, CANCELADA, PROTOCOLO_EMISSAO, PROTOCOLO_CANCELAMENTO,
                          // CHAVE_CONTINGENCIA as SQL values
    const char* estado;
  };
  const Caso casos[] = {
      {1, '1', "'0', 0, '135240000000001', '', NULL", "autorizado"},
      {2, '1', "'0', 1, '135240000000002', '135240000000099', NULL", "cancelado"},
      {3, '1', "'0', 2, '135240000000003', '', NULL", "denegado"},
      {4, '1', "'0', 3, '', '', 'x'", "a_regularizar"},
      {5, '9', "'1', 0, '', '', NULL", "contingencia"},
      {6, '1', "'1', 0, '', '', NULL", "registrado"},
      {7, '1', "'0', 1, '', '135240000000077', NULL", "inutilizado"},
      {8, '1', "'0', 1, '135240000000008', '135240000000088', 'x'", "substituido"},
      {9, '1', "'0', 4, '', '', NULL", "a_inutilizar"},
  };
  for (const Caso& k : casos)
    Sqlite(FArquivo, "INSERT INTO nota (NUMNF, OFF_LINE, CANCELADA, PROTOCOLO_EMISSAO, "
                     "PROTOCOLO_CANCELAMENTO, CHAVE_CONTINGENCIA, CHAVE_ACESSO, NUMERO) VALUES (" +
                         std::to_string(k.nNF) + ", " + k.colunas + ", '" + Chave(k.nNF, k.tpEmis) +
                         "', 'V" + std::to_string(k.nNF) + "')");
  // A note whose number the ledger holds already (entered by the version before) stays as the
  // ledger says; a note without a key holds no number of a document.
  Registrar(1, TEstadoNumero::Cancelado);
  Sqlite(FArquivo,
         "INSERT INTO nota (NUMNF, OFF_LINE, CANCELADA, CHAVE_ACESSO) VALUES (10, '1', 0, '')");
  // Note 6's document is a homologation one; the others say nothing (no file): the settings'.
  const fs::path xml = FPasta / "nfe";
  fs::create_directories(xml);
  teste::GravarArquivo(ArquivoDaNFCe(xml, Chave(6)),
                       "<NFe><infNFe><ide><tpAmb>2</tpAmb></ide></infNFe></NFe>");
  Sqlite(FArquivo, "PRAGMA user_version = 0");

  EXPECT_EQ(pAtualizaLivroDaLoja(*FConexao, 1, xml), 8);
  std::string esperado;
  for (const Caso& k : casos)
    esperado += std::to_string(k.nNF) + "|" +
                (k.nNF == 6   ? "2"
                 : k.nNF == 1 ? "2"
                              : "1") +
                "|" + (k.nNF == 1 ? "cancelado" : k.estado) + "|" + Chave(k.nNF, k.tpEmis) + "\n";
  esperado.pop_back();
  EXPECT_EQ(Sqlite(FArquivo, "SELECT NNF, AMBIENTE, ESTADO, CHAVE FROM NFCE_LIVRO ORDER BY NNF"),
            esperado);
  EXPECT_EQ(fVersaoDaLoja(*FConexao) & kVersaoLivroDasNotas, kVersaoLivroDasNotas);
  // The next production number comes above every note's.
  EXPECT_EQ(fUltimoNumeroUsado(*FConexao, SerieDoEmitente("12.345.678/0001-95", 65, 1, 1), 3), 9);

  // Once: a note added later by hand is not entered by another start.
  Sqlite(FArquivo,
         "INSERT INTO nota (NUMNF, OFF_LINE, CANCELADA, CHAVE_ACESSO) VALUES (11, '0', 0, '" +
             Chave(11) + "')");
  EXPECT_EQ(pAtualizaLivroDaLoja(*FConexao, 1, xml), 0);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT count(*) FROM NFCE_LIVRO WHERE NNF = 11"), "0");
}

// A voiding of a range (the panel, the operations window): the till's open numbers in it become
// voided, in the ledger and on their notes; a number used by a document the authority holds, one
// of another series or environment, or one outside the range stays as it is.
TEST_F(Livro, NumerosInutilizadosNaFaixa) {
  struct Caso {
    int nNF, ambiente;
    TEstadoNumero antes;
    const char* nota;  // OFF_LINE, CANCELADA
    const char* depois;
    const char* notaDepois;
  };
  const Caso casos[] = {
      {4, 2, TEstadoNumero::AInutilizar, "'0', 4", "a_inutilizar", "0|4|"},  // outside the range
      {5, 2, TEstadoNumero::AInutilizar, "'0', 4", "inutilizado", "0|1|135260000000009"},
      {6, 2, TEstadoNumero::Contingencia, "'1', 0", "inutilizado", "0|1|135260000000009"},
      {7, 2, TEstadoNumero::Autorizado, "'0', 0", "autorizado", "0|0|"},
      {8, 1, TEstadoNumero::AInutilizar, "'0', 4", "a_inutilizar", "0|4|"},  // production
  };
  for (const Caso& k : casos) {
    Sqlite(FArquivo,
           "INSERT INTO nota (NUMNF, OFF_LINE, CANCELADA, CHAVE_ACESSO, PROTOCOLO_CANCELAMENTO) "
           "VALUES (" +
               std::to_string(k.nNF) + ", " + k.nota + ", '" +
               Chave(k.nNF, k.antes == TEstadoNumero::Contingencia ? '9' : '1') + "', '')");
    pLivroRegistra(*FConexao, Chave(k.nNF, k.antes == TEstadoNumero::Contingencia ? '9' : '1'),
                   k.ambiente, k.antes, 0, "");
  }
  EXPECT_EQ(pRegistraNumerosInutilizados(*FConexao, "12345678000195", 65, 1, 2, 5, 8,
                                         "135260000000009", "inutilizado pela janela de operações"),
            2);
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nNF);
    EXPECT_EQ(
        Sqlite(FArquivo, "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = " + std::to_string(k.nNF)),
        k.depois);
    EXPECT_EQ(
        Sqlite(FArquivo, "SELECT OFF_LINE || '|' || CANCELADA || '|' || PROTOCOLO_CANCELAMENTO "
                         "FROM nota WHERE NUMNF = '" +
                             std::to_string(k.nNF) + "'"),
        k.notaDepois);
  }
}

}  // namespace
}  // namespace zelt::nfce

namespace zelt::nfce {
namespace {

// What SQLite plans for a statement: the details of its EXPLAIN QUERY PLAN, one a line.
std::string Plano(TSqlConexao& conexao, const std::string& sql) {
  TSqlComando q = conexao.Preparar("EXPLAIN QUERY PLAN " + sql);
  std::string plano;
  while (q.Proximo()) plano += q.Texto(3) + "\n";
  return plano;
}

// The per-sale queries by state read only the rows in that state, on the index led by the
// state, however many numbers the ledger holds: every statement they run over the ledger,
// caught as it runs, is planned on it. A ledger of an earlier version, whose index of the
// states was on the state alone, gets the new one.
// The store's count of the till's documents stops at its stated top, as the one beside the
// documents: set past it, or counted at it, it stays 999,999,999,999.
TEST_F(Livro, ContagemDoCaixaParaNoTeto) {
  const std::string caixa = "0123456789abcdef";
  EXPECT_EQ(pContaDocumentoDoCaixa(*FConexao, caixa), 1);
  pDefineDocumentosDoCaixa(*FConexao, caixa, 999999999998LL);
  EXPECT_EQ(pContaDocumentoDoCaixa(*FConexao, caixa), 999999999999LL);
  EXPECT_EQ(pContaDocumentoDoCaixa(*FConexao, caixa), 999999999999LL);
  pDefineDocumentosDoCaixa(*FConexao, caixa, 5000000000000LL);
  EXPECT_EQ(fDocumentosDoCaixa(*FConexao, caixa), 999999999999LL);
}

TEST_F(Livro, ConsultasPorEstadoNoIndiceDoEstado) {
  FConexao->Executar("DROP INDEX IF EXISTS ix_livro_estado;"
                     "CREATE INDEX ix_livro_estado ON NFCE_LIVRO(ESTADO)");
  pGaranteLivro(*FConexao);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT COUNT(*) FROM pragma_index_info('ix_livro_estado')"), "6");
  {
    TSqlTransacao t(*FConexao);
    for (int n = 1; n <= 3000; ++n) Registrar(n, TEstadoNumero::Autorizado);
    t.Commit();
  }
  pLivroReserva(*FConexao, Serie(), 3001, Chave(3001), "", "00000000000000aa", "0123456789abcdef");
  FConexao->Executar("ANALYZE");

  std::vector<std::string> comandos;
  sqlite3_trace_v2(
      FConexao->Handle(), SQLITE_TRACE_STMT,
      [](unsigned, void* ctx, void* p, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
        if (sql != nullptr) static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
        return 0;
      },
      &comandos);
  const std::vector<TReservaAberta> reservas = fNumerosReservados(*FConexao, Serie());
  ASSERT_EQ(reservas.size(), 1u);
  EXPECT_EQ(reservas[0].NNF, 3001);
  EXPECT_EQ(reservas[0].CAIXA, "00000000000000aa");
  EXPECT_EQ(reservas[0].PROVA, "0123456789abcdef");
  EXPECT_EQ(fProvaDaReserva(*FConexao, Chave(3001)), "0123456789abcdef");
  EXPECT_EQ(fContaNumerosAbertos(*FConexao), 0);
  sqlite3_trace_v2(FConexao->Handle(), 0, nullptr, nullptr);

  int porEstado = 0;
  for (const std::string& sql : comandos) {
    if (sql.find("NFCE_LIVRO") == std::string::npos || sql.find("ESTADO") == std::string::npos ||
        sql.find("WHERE") == std::string::npos)
      continue;
    ++porEstado;
    const std::string plano = Plano(*FConexao, sql);
    EXPECT_NE(plano.find("INDEX ix_livro_estado (ESTADO"), std::string::npos)
        << sql << "\n" << plano;
  }
  EXPECT_EQ(porEstado, 2);
}

}  // namespace
}  // namespace zelt::nfce
