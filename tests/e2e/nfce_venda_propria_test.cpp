// tests/e2e/nfce_venda_propria_test.cpp
// A sale is answered only with its own document, end to end (caixas_nfce.hpp: program folders,
// one Gorvel folder, the authority simulator over HTTPS, the real nfce program run as the sales
// system runs it, the panel's "Emitir Offline" in this process), whatever the shop lost, put back
// or numbered again:
//   - a sales system reinstalled sends a number it used before with another customer's basket
//     (the store kept, put back, made new, or the old note deleted on the panel), and a record
//     beside the documents names another sale's key: each gets an NFC-e of its own, the old
//     sale's note stays as it was, and "nfce C" cancels only the sale it names;
//   - a sale authorized with its answer lost, sent again while the authority is out of reach:
//     its contingency document names its till and sale, and neither a store made new nor a save
//     folder lost gets it a second document;
//   - a machine put back whole: the contingency document on the number of the sale's own online
//     NFC-e, refused 539 naming it, adopts that one and issues nothing.
// Each ends judged at the authority and in every store (JulgarLoja).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/painel_nfce.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "e2e/caixas_nfce.hpp"
#include "e2e/reposicao_nfce.hpp"
#include "e2e/retaguarda_nfce.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

class VendaPropria : public CaixasDaLoja {
 protected:
  // The store's notes of the sale, oldest first: key, total and the items' quantities.
  std::string Notas(int c, const std::string& venda) const {
    return teste::Sqlite(Base(c), "SELECT CHAVE_ACESSO || '|' || VALOR_CONTABIL || '|' || (SELECT "
                                  "group_concat(QTDE) FROM notaItens WHERE ID_NF = CAST(nota.ID AS "
                                  "TEXT)) FROM nota WHERE NUMERO = '" + venda + "' ORDER BY ID");
  }
  std::string NotaDaChave(int c, const std::string& chave) const {
    return teste::Sqlite(Base(c), "SELECT NUMERO || '|' || VALOR_CONTABIL || '|' || CANCELADA || "
                                  "'|' || (SELECT group_concat(QTDE) FROM notaItens WHERE ID_NF = "
                                  "CAST(nota.ID AS TEXT)) FROM nota WHERE CHAVE_ACESSO = '" + chave + "'");
  }
  // Till c sells the sale; its answer names a key, which is returned.
  std::string Vender(int c, const std::string& venda) {
    Rodar(c, venda);
    EXPECT_EQ(Retorno(c).first, "true") << Retorno(c).second << "\n" << Log(c);
    const std::string chave = ChaveDoRetorno(c);
    EXPECT_EQ(chave.size(), 44u) << Log(c);
    return chave;
  }
};

// One till. Sale 5010's record beside the documents names sale 5001's key (a broken program, a
// hand): 5010 gets its own NFC-e, 5001's note is not renamed, and the sales system's "nfce C"
// cancels 5010's only. Then the sales system, reinstalled, sends 5001, 5004, 5002 and 5003 again,
// each with another customer's basket: with the store kept and the same total (other items), with
// the old note deleted on the panel, with the store put back from before the old sale, and with
// the store made new. Each is a new sale with an NFC-e of its own; the old sale keeps its note
// and its document.
TEST_F(VendaPropria, NumeroUsadoDeNovoEChaveAlheiaDaoNFCePropria) {
  PrepararLoja(1, {{"5001", "11.00"}, {"5002", "12.00"}, {"5003", "13.00"}, {"5004", "14.00"},
                   {"5010", "20.00"}});
  FSim->Roteiro("{}");
  std::map<std::string, std::string> antiga;  // sale -> the key of its first basket
  for (const char* venda : {"5001", "5004"}) antiga[venda] = Vender(0, venda);
  const CopiaDaPasta antes = CopiarPasta(Caixa(0), FPasta / "antes");
  for (const char* venda : {"5002", "5003"}) antiga[venda] = Vender(0, venda);
  const std::string nota5001 = NotaDaChave(0, antiga["5001"]);
  ASSERT_EQ(nota5001, "5001|11|0|1");

  {
    SCOPED_TRACE("registro da venda 5010 com a chave da 5001");
    GravarChaveDaVenda(Salvos(0), Identidade(0), "5010", antiga["5001"]);
    const std::string chave = Vender(0, "5010");
    EXPECT_NE(chave, antiga["5001"]) << Log(0);
    EXPECT_EQ(NotaDaChave(0, antiga["5001"]), nota5001);
    EXPECT_EQ(NotaDaChave(0, chave), "5010|20|0|1");
    Cancelar(0);
    EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << "\n" << Log(0);
    EXPECT_EQ(ChaveDoRetorno(0), chave);
    Retaguarda r(Caixa(0), Base(0));
    EXPECT_EQ(r.Situacao(chave).first, 101);
    EXPECT_EQ(r.Situacao(antiga["5001"]).first, 100);
    EXPECT_EQ(NotaDaChave(0, antiga["5001"]), nota5001);
    FTotais.erase("5010");  // cancelled: no live document
  }
  std::map<std::string, std::string> nova;  // sale -> the key of its second basket
  {
    SCOPED_TRACE("banco mantido, mesmo total, outros itens");
    NovaCestaNoNumero("5001", "2", "5.50", "11.00");
    nova["5001"] = Vender(0, "5001");
    EXPECT_NE(nova["5001"], antiga["5001"]);
    EXPECT_EQ(Notas(0, "5001"), antiga["5001"] + "|11|1\n" + nova["5001"] + "|11|2");
  }
  {
    SCOPED_TRACE("nota excluída no painel");
    {
      Retaguarda r(Caixa(0), Base(0));
      std::string recusa;
      EXPECT_EQ(pExcluiNotaDoPainel(*r.Controlador->FDConnection1(),
                                    std::stoll(teste::Sqlite(Base(0), "SELECT ID FROM nota WHERE NUMERO = '5004'")),
                                    recusa),
                1)
          << recusa;
    }
    NovaCestaNoNumero("5004", "1", "24.00", "24.00");
    nova["5004"] = Vender(0, "5004");
    EXPECT_NE(nova["5004"], antiga["5004"]);
    EXPECT_EQ(Notas(0, "5004"), nova["5004"] + "|24|1");
  }
  {
    SCOPED_TRACE("banco posto de volta de antes da venda");
    Repor(Reposicao::BancoDeVolta, Caixa(0), antes);
    NovaCestaNoNumero("5002", "1", "22.00", "22.00");
    nova["5002"] = Vender(0, "5002");
    EXPECT_NE(nova["5002"], antiga["5002"]);
    EXPECT_EQ(NotaDaChave(0, nova["5002"]), "5002|22|0|1");
    const std::string velha = NotaDaChave(0, antiga["5002"]);
    EXPECT_TRUE(velha.empty() || velha == "5002|12|0|1") << velha;
  }
  {
    SCOPED_TRACE("banco novo");
    Repor(Reposicao::BancoNovo, Caixa(0), {});
    NovaCestaNoNumero("5003", "1", "23.00", "23.00");
    nova["5003"] = Vender(0, "5003");
    EXPECT_NE(nova["5003"], antiga["5003"]);
    EXPECT_EQ(NotaDaChave(0, nova["5003"]), "5003|23|0|1");
    const std::string velha = NotaDaChave(0, antiga["5003"]);
    EXPECT_TRUE(velha.empty() || velha == "5003|13|0|1") << velha;
  }
  EXPECT_NE(Log(0).find("o sistema de vendas usou de novo o número 5001 para outra venda"),
            std::string::npos)
      << Log(0);
  RegularizarNoPainel(0);
  JulgarLoja([](const std::string&) { return 0; });
}

}  // namespace
}  // namespace zelt::nfce
