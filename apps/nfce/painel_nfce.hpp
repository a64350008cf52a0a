// apps/nfce/painel_nfce.hpp
// What the panel of stored NFC-e ("Painel NFC-e") reads from and writes to the local store,
// without its window: the notes of a period with their payments and items, the totals of a
// list, the texts and colours of a row, the corrections of a note's number and of an item, and
// the file that names the database.
//   TFiltroPainel f{"", TDateTime::EncodeDate(2026, 12, 1), TDateTime::EncodeDate(2026, 12, 31), -1};
//   std::vector<TNotaPainel> notas = pAbreNotasPeriodo(conexao, f);   // newest first
//   TTotaisPainel t = pAtualizatotais(notas);
//   pGravaNota(conexao, notas[0], "124");   // the note and its children, one transaction
// A note is matched by its ID; its items and payments by ID_NF, or by the number for rows
// written before ID_NF existed. Store failures raise EZeltSqlException (platform/sql) after
// rolling back what the call wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/sql/sql_conexao.hpp"

namespace zelt::nfce {

// One `nota` row.
struct TNotaPainel {
  std::int64_t ID = 0;
  std::string NUMNF;
  std::string DATA_EMISSAO;  // as stored: "yyyy-mm-dd"
  std::string OFF_LINE;      // as stored, as text: "1" pending, anything else sent
  std::string NUMERO;        // the sale's number in the sales system
  std::string RETORNO;
  std::int64_t CANCELADA = 0;
  std::int64_t CNOTA = 0;
  std::string PROTOCOLO_EMISSAO;
  std::string PROTOCOLO_CANCELAMENTO;
  std::string CHAVE_ACESSO;
  Currency VALOR_CONTABIL;
  std::int64_t RECUSA_CSTAT = 0;  // 0 when none is recorded
  std::string CHAVE_CONTINGENCIA;  // the sale's document that replaced this one, if any

  bool Pendente() const { return OFF_LINE == "1"; }
  // Pending, and its contingency document refused by the authority at its transmission
  // ("Recusada"): RETORNO says the code, the reason and what to mend; "Emitir Offline" on it
  // generates the document again once the shop mended the cause.
  bool RecusadaNaTransmissao() const { return Pendente() && RECUSA_CSTAT != 0; }
  // Pending, its contingency document refused as another document's number that nothing here
  // knows ("Aguarda a loja"): "Emitir Offline" on it asks whose that document is.
  bool AguardaALoja() const { return Pendente() && RECUSA_CSTAT == kRecusaAguardaALoja; }
  // The number of a refused sale that went back to no numbering file ("A inutilizar").
  bool AInutilizar() const { return CANCELADA == kNotaAInutilizar; }
  // Denied by the authority: no total counts it, and it is neither issued again nor cancelled.
  bool Denegada() const { return CANCELADA == kNotaDenegada; }
  // The online number of a sale that went on in contingency, still to be settled at the
  // authority ("a regularizar"): "Emitir Offline" on it retries the settlement.
  bool EmAcerto() const { return CANCELADA == kNotaEmAcerto; }
  // Its cancellation was sent without a known outcome: "Emitir Offline" on it asks the
  // authority (cancelamento.hpp).
  bool CancelamentoSemResposta() const;
  // Never valid: a document the authority refused at its transmission for its number, whose
  // sale went on in another document (CHAVE_CONTINGENCIA names it): cancelled with neither an
  // authorization nor an event protocol ("Sem valor"). It counts in no total, cancelled ones included.
  bool SemValor() const;
  // Sent and live, but told to the shop to cancel if no customer took it (an earlier document
  // of a sale sent again with other facts: RETORNO begins with kRetornoACancelar): "A cancelar",
  // never the green mark of a sale that is done.
  bool ACancelar() const;
  // DATA_EMISSAO as "dd/mm/yyyy"; "" when it is no ISO date.
  std::string DescDataEmissao() const;
  // The protocol of the note's event: its cancellation's, when it was cancelled; else none (the
  // authorization's is PROTOCOLO_EMISSAO, a column of its own).
  std::string descProtocolo() const;
};

// One `forpag` row.
struct TPagamentoPainel {
  std::string NUMERO, FORMA, NOME, CPFCGC, BANDEIRA_CARTAO, NUMNF;
  Currency PAGO;
};

// One `notaItens` row; the fields the panel lets the user correct are marked.
struct TItemPainel {
  std::int64_t ID = 0;
  std::string NUMERO, NUMNF, CODIGO, DESCRICAO;
  std::string NCM;                              // editable
  std::string CFOPEST;                          // editable
  std::string xCST_ICMS, xCSOSN;                // editable
  Currency QTDE, PR_UNIT, PRECO, ALIQ_ICMS;     // QTDE, PR_UNIT, ALIQ_ICMS editable
};

// The search of the panel. Dates are whole days: from DataIni at 00:00 to DataFim at 23:59:59.
struct TFiltroPainel {
  std::string Numero;   // "" all numbers; compared after trimming
  TDateTime DataIni;
  TDateTime DataFim;
  int Offline = -1;     // -1 all, 1 pending only, 0 sent only
};

struct TTotaisPainel {
  int Qtde = 0, QtdeOffline = 0, QtdeCanceladas = 0;
  Currency Valor, ValorOffline, ValorCanceladas;
};

// The offline filter of an entry of the "Offline:" list ("Todos", "Somente Offline (1)",
// "Somente Online (0)"); -1 for no selection.
int OfflineDoFiltro(int indice);

// The notes of the filter, newest (highest ID) first.
std::vector<TNotaPainel> pAbreNotasPeriodo(TSqlConexao& conexao, const TFiltroPainel& filtro);
// The note of that ID as it is stored now; false when it is gone.
bool LerNota(TSqlConexao& conexao, std::int64_t id, TNotaPainel& nota);

// The payments and the items of a sale's number and NFC-e number, in the order written.
std::vector<TPagamentoPainel> pAbreFormasPagtoNota(TSqlConexao& conexao, std::string_view numero,
                                                   std::string_view numnf);
std::vector<TItemPainel> pAbreItensNota(TSqlConexao& conexao, std::string_view numero,
                                        std::string_view numnf);

// Sorts the notes into sent, pending and cancelled counts and values (VALOR_CONTABIL). A
// cancelled note counts as cancelled whatever OFF_LINE says; a CANCELADA other than 0 and 1,
// and a document never valid (SemValor), count nowhere.
TTotaisPainel pAtualizatotais(const std::vector<TNotaPainel>& notas);

// The payment code's description ("CD" "Dinheiro" ... "AC" "Acréscimo"); "" for other codes.
std::string DescForma(std::string_view forma);

// Counts as the panel shows them ("1.234") and values ("1.234,56").
std::string FormatarQtde(int qtde);
std::string FormatarValor(Currency valor);

struct TCorRGB {
  int R = 0, G = 0, B = 0;
  friend bool operator==(TCorRGB, TCorRGB) = default;
};
// The background of a row of the note list: (245,245,245) for an odd row number (the first row
// is 1), white for an even one; a cancelled row is averaged with (255,180,180).
TCorRGB CorDaNota(int numeroDaLinha, bool cancelada);

// The note's new NFC-e number, with its payments and items moved to it, in one transaction;
// nota.NUMNF becomes the new number. Children go by ID_NF, or by the old number when they
// have none.
void pGravaNota(TSqlConexao& conexao, TNotaPainel& nota, const std::string& novoNumero);
// The children of note idNota to the number numnf (by ID_NF, or numeroAntigo without ID_NF).
void pRenumeraFilhosNota(std::int64_t idNota, const std::string& numnf,
                         const std::string& numeroAntigo, TSqlConexao& conexao);
// Writes the item's correctable fields and its total (PRECO) to its row.
void pGravaItensNota(TSqlConexao& conexao, const TItemPainel& item);
// PRECO after a change of PR_UNIT or QTDE: their product, to the column's 3 decimals.
Currency TotalDoItem(Currency prUnit, Currency qtde);

// A note's RETORNO as the panel shows it: one line, and each SOAP envelope a failed service
// answered with (an HTTP 500 quoted whole in the failure's text) replaced by the reason it
// gives ("falha SOAP da SEFAZ: <Reason Text or faultstring>"). The store keeps the text as
// written; the log has it whole. The success of an authorization reads one way whichever road
// stored it ("Operacao efetuada com sucesso", as the transmission stores it, reads as the sale's
// "Operação efetuada com sucesso!").
//   TextoDoRetorno("Erro HTTP: 500\r\n<?xml ...?><soap:Envelope>...<soap:Text>Falha</soap:Text>...")
//     // "Erro HTTP: 500 | falha SOAP da SEFAZ: Falha"
std::string TextoDoRetorno(std::string_view retorno);

// The cancellation reason typed: "" when it can be sent, else the warning to show.
std::string ValidarJustificativa(std::string_view justificativa);

// Why "Excluir Venda" must not delete the note: "" when it may. A note whose document the
// authority must still receive or settle is kept, whatever the panel showed: pending with a
// document (a contingency document whose receipt the customer holds, or an online one sent
// without a final answer), an online number whose settlement is open, a number to void; and
// so is any note whose number the ledger holds open (livro_nfce.hpp). The text says why and
// what to do, in the panel's words.
std::string MotivoParaNaoExcluir(TSqlConexao& conexao, const TNotaPainel& nota);
// "Excluir Venda": the note of that ID as stored now is deleted with its children
// (ExcluirNotaComFilhos), in one transaction with the check above, unless it must be kept:
// then nothing is deleted and recusa says why. Returns the notes deleted (0 also for a note
// that is gone).
int pExcluiNotaDoPainel(TSqlConexao& conexao, std::int64_t id, std::string& recusa);

// Writes the database's path as the only line of the database-path file.
void SalvarCaminhoBanco(const std::filesystem::path& arquivo, std::string_view caminho);

}  // namespace zelt::nfce
