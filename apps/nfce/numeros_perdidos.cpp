// apps/nfce/numeros_perdidos.cpp
#include "apps/nfce/numeros_perdidos.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/documento_nfce.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/sql/sql_conexao.hpp"

namespace zelt::nfce {

namespace {

// Whether the save folder's look found a document of that number it has still to settle.
bool NaPastaAConferir(TSqlConexao& conexao, int nNF) {
  if (!conexao.ColunaExiste(kTabelaDisco, "NNF")) return false;
  TSqlComando q = conexao.Preparar(std::string("SELECT 1 FROM ") + kTabelaDisco + " WHERE NNF = :NNF AND SITUACAO <> 'outro_caixa'");
  q.Bind("NNF", nNF);
  return q.Proximo();
}

// A document of this till the authority holds under that number, recorded as a note without a
// sale, with its number in the ledger, in one transaction.
void RegistrarPerdida(TControladorNFCe& c, const TSerieNFCe& serie, const TDesfechoEnvio& d,
                      const std::string& chave) {
  TSqlConexao& conexao = *c.FDConnection1();
  const int nNF = static_cast<int>(LerInteiroDef(chave.substr(25, 9), 0));
  const bool cancelada = d.Situacao == TSituacaoNFCe::Cancelada;
  const bool denegada = d.Situacao == TSituacaoNFCe::Denegada;
  const std::string texto =
      std::string(kRetornoPerdida) + ": o número " + std::to_string(nNF) + " é deste caixa no "
      "arquivo de numeração, mas o banco de dados e a pasta dos XML não o conhecem (o caixa foi "
      "posto de volta de uma cópia); na SEFAZ ele é desta NFC-e, " +
      (cancelada ? "cancelada" : denegada ? "denegada" : "autorizada") +
      (d.Protocolo.empty() ? std::string() : ", protocolo " + d.Protocolo) +
      ". O XML dela não está na pasta dos XML e não se sabe de que venda ela é.";
  TNotaSubstituida n;
  n.NUMNF = std::to_string(nNF);
  n.CHAVE_ACESSO = chave;
  n.CNOTA = static_cast<int>(LerInteiroDef(chave.substr(35, 8), 0));
  n.RETORNO = texto;
  n.CANCELADA = cancelada ? 1 : denegada ? kNotaDenegada : 0;
  n.PROTOCOLO_EMISSAO = cancelada ? d.ProtocoloAutorizacao : d.Protocolo;
  if (cancelada) n.PROTOCOLO_CANCELAMENTO = d.Protocolo;
  pGaranteLivro(conexao);
  conexao.Executar(std::string("CREATE TABLE IF NOT EXISTS ") + kTabelaPerdidas +
                   " (CHAVE VARCHAR(44) PRIMARY KEY, NNF INTEGER NOT NULL, " + kColunaConferida +
                   " TEXT)");
  TSqlTransacao transacao(conexao);
  const std::int64_t id = registrarNotaSubstituida(n, conexao, c.Relogio().Agora());
  TSqlComando p = conexao.Preparar(std::string("INSERT OR IGNORE INTO ") + kTabelaPerdidas +
                                   " (CHAVE, NNF) VALUES (:CHAVE, :NNF)");
  p.Bind("CHAVE", chave).Bind("NNF", nNF).Executar();
  pLivroRegistra(conexao, chave, serie.Ambiente,
                 cancelada  ? TEstadoNumero::Cancelado
                 : denegada ? TEstadoNumero::Denegado
                            : TEstadoNumero::Autorizado,
                 id, texto);
  transacao.Commit();
  c.GravarLog("NFC-e " + n.NUMNF + " [" + chave + "] registrada no banco de dados: " + texto);
}

// Which lost documents hold new sales: authorized ones the shop's word has not released. A table
// of an earlier version, from before the word was recorded, has none released.
std::string PerdidasQueRetem(TSqlConexao& conexao) {
  return std::string("EXISTS (SELECT 1 FROM nota WHERE nota.CHAVE_ACESSO = p.CHAVE AND "
                     "nota.CANCELADA = 0)") +
         (conexao.ColunaExiste(kTabelaPerdidas, kColunaConferida)
              ? std::string(" AND p.") + kColunaConferida + " IS NULL"
              : std::string());
}

// The lost documents holding new sales, as the answer names them: a few rows of their own
// table, whatever the store's size; none in a store that never lost any.
std::vector<std::pair<std::string, std::string>> PerdidasVivas(TSqlConexao& conexao) {
  std::vector<std::pair<std::string, std::string>> r;
  if (!conexao.ColunaExiste(kTabelaPerdidas, "CHAVE")) return r;
  TSqlComando q = conexao.Preparar(std::string("SELECT p.NNF, p.CHAVE FROM ") + kTabelaPerdidas +
                                   " p WHERE " + PerdidasQueRetem(conexao) + " ORDER BY p.NNF");
  while (q.Proximo()) r.emplace_back(std::to_string(q.Inteiro(0)), Trim(q.Texto(1)));
  return r;
}

// The shop's word NumerosConferidos=<n> read live: the lost documents up to n that hold sales now
// (those an earlier answer showed the shop) are recorded as checked, then the word is spent in
// nfce.ini, in that order: a cut between leaves the word live, and read again it releases no
// more than the store holds then. A document learnt later holds sales again until a new word. A word that is no
// number is left as it is, said in aviso for the hold's answer. Why the sale is held for the
// word ("" when it is not): a word that could not be spent would keep acting, so the sale waits
// for the shop to delete it.
std::string SeguirNumerosConferidos(TControladorNFCe& c, TSqlConexao& conexao, std::string& aviso) {
  const std::string palavra = Trim(NumerosConferidos(c.PastaPrograma()));
  if (palavra.empty()) return {};
  const std::string linha = std::string(kChaveNumerosConferidos) + "=" + palavra;
  int conferidos = 0;
  if (!LerInteiro(palavra, conferidos)) {
    aviso = " A linha " + linha + " do nfce.ini não é um número e não foi seguida.";
    return {};
  }
  int marcadas = 0;
  if (conexao.ColunaExiste(kTabelaPerdidas, "CHAVE")) {
    pAdicionaColuna(kTabelaPerdidas, kColunaConferida, "TEXT", conexao);
    TSqlComando q = conexao.Preparar(
        std::string("UPDATE ") + kTabelaPerdidas + " SET " + kColunaConferida + " = :R WHERE CHAVE "
        "IN (SELECT p.CHAVE FROM " + kTabelaPerdidas + " p WHERE p.NNF <= :C AND " +
        PerdidasQueRetem(conexao) + ")");
    q.Bind("R", std::string(kChaveNumerosConferidos) + "=" + c.RegistroDaPalavraSeguida(palavra))
        .Bind("C", conferidos);
    marcadas = q.Executar();
  }
  c.GravarLog("Números perdidos: " + std::to_string(marcadas) + " NFC-e perdida(s) até o número " +
              std::to_string(conferidos) + " registrada(s) no banco de dados como conferida(s) "
              "pela loja (" + linha + " do nfce.ini).");
  std::string falha = c.GastarPalavraDaLoja(kChaveNumerosConferidos, palavra, "Números perdidos");
  if (falha.empty() && !Trim(NumerosConferidos(c.PastaPrograma())).empty())
    falha = "ela continua no nfce.ini";
  if (falha.empty()) return {};
  return "A venda não foi emitida: a linha " + linha + " do nfce.ini foi seguida (as NFC-e perdidas "
         "até o número " + std::to_string(conferidos) + " ficaram conferidas no banco de dados), "
         "mas não pôde ser marcada como seguida (" + falha + "), e continuaria a valer para NFC-e "
         "perdidas que a loja ainda não conferiu. Apague essa linha do nfce.ini e envie a venda "
         "de novo.";
}

}  // namespace

std::string ConferirNumerosPerdidos(TControladorNFCe& c, TConfiguracaoIniNFCe& configuracao) {
  if (c.FDConnection1() == nullptr) return {};
  TSqlConexao& conexao = *c.FDConnection1();
  const TSerieNFCe serie = SerieDoEmitente(configuracao.Valores().Emitente.CNPJ, kModeloNFCe,
                                           kSerieNFCe, configuracao.Homologacao() ? 2 : 1);
  const std::string segura = " Para não emitir uma venda duas vezes, nenhum número foi tomado e a "
                             "NFC-e não foi emitida.";
  std::string semResposta;
  try {
    const std::optional<std::filesystem::path> arquivo = c.ArquivoDaNumeracaoSeHouver();
    const TMarcasDaNumeracao marcas =
        arquivo ? LerMarcasDaNumeracao(*arquivo) : TMarcasDaNumeracao{};
    // Only a mark this very till wrote here: one written at another place under this identity
    // is another till's (a copy of this one), which the numbering's own checks refuse.
    const auto m = marcas.Caixas.find(c.IdCaixa());
    const auto lugar = marcas.Lugares.find(c.IdCaixa());
    const std::string aqui = LugarDoCaixa(c.PastaPrograma());
    const bool daqui = lugar != marcas.Lugares.end() &&
                       (lugar->second == aqui || lugar->second == LugarNumaLinha(aqui));
    const int marca = m == marcas.Caixas.end() || !daqui ? 0 : m->second.first;
    // A ledger not yet filled from an earlier version's notes knows none of its numbers: the
    // reservation fills it first, and the next sale looks.
    if (!conexao.ColunaExiste("NFCE_LIVRO", "ESTADO") ||
        (fVersaoDaLoja(conexao) & kVersaoLivroDasNotas) == 0)
      return {};
    // The shop's word first: it speaks of the lost documents an earlier answer showed, never of
    // those this sale is about to learn.
    std::string aviso;
    if (const std::string retida = SeguirNumerosConferidos(c, conexao, aviso); !retida.empty())
      return retida + segura;
    const int topo = fUltimoNumeroUsado(conexao, serie, 0);
    // The till's last reservation beside its documents (vendas_do_caixa.hpp) is written before
    // the file's mark moves: a mark above it and above the ledger means the save folder went
    // back with the store. A store put back or made new alone is behind the folder, whose own
    // recovery takes its documents back (recuperacao_nfce.hpp); a home of an earlier version
    // without the record says nothing.
    const std::optional<TReservaDoCaixa> ultima =
        UltimaReservaDoCaixa(configuracao.PastaDosXml(), c.IdCaixa());
    const int conhecido = ultima ? std::max(topo, ultima->Numero) : marca;
    // A mark far above (written by something else) is the numbering's own checks' to refuse.
    if (marca > conhecido && marca - conhecido <= kSaltoMaximoDaMarca) {
      const int cUF = CodigoIBGEDaUF(configuracao.Valores().Emitente.UF);
      int perguntas = 0;
      // Oldest first: each number asked is recorded, so the next sale goes on from the ledger's
      // new top.
      for (int n = conhecido + 1; n <= marca; ++n) {
        // A number given back whose give-back the file never heard of is no lost number.
        if (fNumeroNoLivro(conexao, serie, n) || NaPastaAConferir(conexao, n)) continue;
        if (perguntas == kSondasPorVenda) {
          semResposta = "este caixa está conferindo na SEFAZ os números " + std::to_string(n) +
                        " a " + std::to_string(marca) + ", que são dele no arquivo de numeração e "
                        "que o banco de dados e a pasta dos XML não conhecem (o caixa foi posto de "
                        "volta de uma cópia?). Envie a venda de novo: cada envio confere mais " +
                        std::to_string(kSondasPorVenda) + ".";
          break;
        }
        ++perguntas;
        // A key of that number with a numeric code of its own: the authority names the key
        // that holds the number, if any.
        const std::string sonda = MontarChaveDeAcesso(cUF, serie.CNPJ, serie.Serie,
                                                      c.Relogio().Agora(), n, 1,
                                                      SortearCodigoNumerico(n, 8), serie.Modelo);
        TDesfechoEnvio d = ConsultarChave(configuracao.Componentes().NFe, sonda);
        std::string chave = sonda;
        if (d.Situacao == TSituacaoNFCe::NaoEncontrada && EhChaveDeAcesso(d.ChaveCitada)) {
          chave = d.ChaveCitada;
          d = ConsultarChave(configuracao.Componentes().NFe, chave);
        }
        c.GravarLog("Numeração: o número " + std::to_string(n) + " é deste caixa no arquivo de "
                    "numeração e o banco de dados não o conhece; consulta na SEFAZ: " +
                    NomeDaSituacao(d.Situacao) + " " + d.Motivo);
        std::error_code ec;
        // Its document is in the save folder: not lost. The till's record of its sales names
        // it, and the folder's own recovery gives it to its sale.
        if (std::filesystem::exists(ArquivoDaNFCe(configuracao.PastaDosXml(), chave), ec)) continue;
        if (d.Situacao == TSituacaoNFCe::Autorizada || d.Situacao == TSituacaoNFCe::Cancelada ||
            d.Situacao == TSituacaoNFCe::Denegada) {
          RegistrarPerdida(c, serie, d, chave);
        } else if (d.Situacao == TSituacaoNFCe::NaoEncontrada && chave == sonda) {
          // No document at the authority holds it: a gap of this till's, or a contingency
          // document whose XML went with the copy. Only the shop may void it.
          const std::string texto =
              "Número " + std::to_string(n) + " " + kAInutilizarAConfirmar + ": é deste caixa no "
              "arquivo de numeração, mas o banco de dados e a pasta dos XML não o conhecem (o "
              "caixa foi posto de volta de uma cópia) e nenhuma NFC-e o usa na SEFAZ. Se ele era "
              "de uma NFC-e em contingência, o cupom dela nunca terá valor" +
              kSoAPalavraDaLojaInutiliza;
          pLivroReserva(conexao, serie, n, sonda, texto, c.IdCaixa(), std::string());
          RegistrarReservaAInutilizar(conexao, serie, sonda, texto, c.Relogio().Agora());
          c.GravarLog(texto);
        } else {
          semResposta = "o número " + std::to_string(n) + " é deste caixa no arquivo de "
                        "numeração, mas o banco de dados e a pasta dos XML não o conhecem (o "
                        "caixa foi posto de volta de uma cópia?), e a SEFAZ não pôde dizer agora "
                        "se alguma NFC-e o usa. Envie a venda de novo quando a SEFAZ responder.";
          break;
        }
      }
    }
    if (!semResposta.empty()) return "A venda não foi emitida: " + semResposta + segura;
    const auto perdidas = PerdidasVivas(conexao);
    if (perdidas.empty()) return {};
    std::string lista;
    for (std::size_t i = 0; i < perdidas.size() && i < 10; ++i)
      lista += (i == 0 ? "" : "; ") + perdidas[i].first + " [" + perdidas[i].second + "]";
    if (perdidas.size() > 10) lista += " e mais " + std::to_string(perdidas.size() - 10);
    return "A venda não foi emitida: este caixa perdeu NFC-e autorizadas na SEFAZ (o banco de "
           "dados e a pasta dos XML foram postos de volta de uma cópia, e o arquivo de numeração "
           "diz que o caixa tomou os números delas): " + lista + ". Não se sabe de que vendas "
           "elas são, e esta venda pode ser uma delas." + segura + " Confira cada uma no portal "
           "da SEFAZ pela chave: se uma delas é desta venda, a venda já tem a sua NFC-e e não deve "
           "ser enviada de novo. Se nenhuma delas é de uma venda a enviar de novo, escreva no "
           "nfce.ini, seção [Caixa], a linha " + std::string(kChaveNumerosConferidos) + "=" +
           perdidas.back().first + " e envie a venda de novo." + aviso;
  } catch (const std::exception& e) {
    return "A venda não foi emitida: não foi possível conferir os números deste caixa no arquivo "
           "de numeração (" + std::string(e.what()) + ")." + segura;
  }
}

}  // namespace zelt::nfce
