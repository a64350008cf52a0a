// tests/e2e/nfce_numero_tomado_test.cpp
// A number another till already authorized, end to end (caixas_nfce.hpp: two program folders,
// one Gorvel folder, the authority simulator, the real program): the shop's numbering file put
// back from the morning's copy, or written back by a sales system with an older Numero and
// without the tills' marks, while the authority is out of reach or its authorization answers
// HTTP 500. Till 2's document then takes till 1's authorized number; it is settled, never left
// open: a contingency receipt refused 539 at its transmission is held while nothing on the till
// knows the document the authority names, and once the person at the panel says that document is
// another sale's, the sale gets a new number and document and the shop is told to hand over the
// new receipt; an online attempt on the taken
// number, replaced by a contingency document, closes as another document's number. Judged at
// the authority and in every store.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/reemissao.hpp"
#include "apps/nfce/regularizacao.hpp"
#include "e2e/caixas_nfce.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

// The authority out of reach while a sale goes into contingency: its receipt is printed.
constexpr const char* kForaDoAr = R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
                                  R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})";

class NumeroTomado : public CaixasDaLoja {
 protected:
  fs::path Numeracao() const { return Gorvel() / kArquivoNumeracao; }

  // The sale's note on till c: NUMNF, the key's emission form, OFF_LINE and IMPRESSA.
  std::string Venda(int c, const std::string& venda) const {
    return teste::Sqlite(Base(c), "SELECT NUMNF || '|' || substr(CHAVE_ACESSO, 35, 1) || '|' || "
                                  "OFF_LINE || '|' || IFNULL(IMPRESSA, '') FROM nota WHERE NUMERO = '" +
                                      venda + "' AND CANCELADA = 0");
  }
  std::string Estado(int c, int nNF) const {
    return teste::Sqlite(Base(c), "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = " + std::to_string(nNF));
  }
  // Till c's contingency sale on a number till 1 authorized is transmitted once the authority is
  // back: refused 539, the sale gets the next number, online, and the shop is told to hand over
  // the new receipt.
  void TransmitidaComNovoNumero(int c, const std::string& venda, int tomado, int novo) {
    SCOPED_TRACE("venda " + venda);
    ASSERT_EQ(Venda(c, venda), std::to_string(tomado) + "|9|1|1") << Log(c);
    const std::string recusada =
        teste::Sqlite(Base(c), "SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = '" + venda + "'");
    // Nothing on this till knows the document the authority names: the person at the panel who
    // decides later leaves the sale waiting for the shop's answer, nothing issued; once the
    // person there says it is another sale's, the sale gets a new number.
    {
      Configurar(c);
      Retaguarda r(Caixa(c), Base(c));
      r.Dialogos.Acrescentar("reissue.number-of-other", "Cancelar");
      const std::string id = teste::Sqlite(
          Base(c), "SELECT ID FROM nota WHERE NUMERO = '" + venda + "' AND CANCELADA = 0");
      EXPECT_NO_THROW(pEmiteNFCeOffline(*r.Controlador, *r.Conf, std::stoll(id), std::to_string(tomado)));
      EXPECT_TRUE(r.Dialogos.Falhas().empty());
    }
    ASSERT_EQ(Venda(c, venda), std::to_string(tomado) + "|9|1|1") << Log(c);
    EXPECT_NE(teste::Sqlite(Base(c), "SELECT RECUSA_CSTAT || '|' || RETORNO FROM nota WHERE NUMERO = '" +
                                         venda + "'")
                  .find("539|A NFC-e em contingência " + std::to_string(tomado) + " da venda " + venda +
                        " aguarda a resposta da loja"),
              std::string::npos);
    RegularizarNoPainel(c, {{"reissue.number-of-other", "Sim"}});
    EXPECT_EQ(Venda(c, venda), std::to_string(novo) + "|1|0|1") << Log(c);
    EXPECT_EQ(Estado(c, tomado), "outra_nfce");
    EXPECT_EQ(Estado(c, novo), "autorizado");
    // The refused document's own row says it is never valid, and which document replaced it.
    const std::string linha = teste::Sqlite(
        Base(c), "SELECT CANCELADA || '|' || NUMNF || '|' || (CHAVE_CONTINGENCIA = (SELECT "
                 "CHAVE_ACESSO FROM nota WHERE NUMERO = '" + venda + "' AND CANCELADA = 0)) || '|' || "
                 "RETORNO FROM nota WHERE CHAVE_ACESSO = '" + recusada + "'");
    EXPECT_EQ(linha.rfind("1|" + std::to_string(tomado) + "|1|", 0), 0u) << linha;
    EXPECT_NE(linha.find("nunca terá valor"), std::string::npos) << linha;
    const std::string aviso = "Venda " + venda + ": o cupom entregue ao consumidor é da NFC-e " +
                              std::to_string(tomado) + " [" + recusada + "], que nunca terá valor";
    EXPECT_NE(Log(c).find(aviso), std::string::npos) << Log(c);
    EXPECT_NE(Log(c).find("Entregue ao consumidor o novo cupom, impresso agora"), std::string::npos);
  }
};

// Both ways a numbering file goes back: a copy of the morning's put back (its marks of that
// time), then a sales system writing an older Numero alone. Each time till 2 prints a
// contingency receipt on a number till 1 authorized meanwhile.
TEST_F(NumeroTomado, ContingenciaRecusada539GanhaNovoNumeroEONovoCupom) {
  PrepararLoja(2, {{"501", "11.00"}, {"502", "12.00"}, {"503", "13.00"}, {"504", "14.00"},
                   {"505", "15.00"}});
  Rodar(0, "501");
  const std::string manha = teste::LerArquivo(Numeracao());
  Rodar(0, "503");  // nNF 2, authorized

  teste::GravarArquivo(Numeracao(), manha);
  FSim->Roteiro(kForaDoAr);
  Rodar(1, "502");
  FSim->Roteiro("{}");
  TransmitidaComNovoNumero(1, "502", 2, 3);

  Rodar(0, "504");  // nNF 4, above till 2's new number
  ASSERT_EQ(Venda(0, "504"), "4|1|0|1");
  teste::GravarArquivo(Numeracao(), "[NFCe]\r\nNumero=3\r\n");
  FSim->Roteiro(kForaDoAr);
  Rodar(1, "505");
  FSim->Roteiro("{}");
  TransmitidaComNovoNumero(1, "505", 4, 5);

  RegularizarNoPainel(0);
  EXPECT_TRUE(NumerosInutilizados().empty());
  JulgarLoja([](const std::string& v) { return v == "502" || v == "505" ? 1 : 0; });
}

// The authorization answers HTTP 500 (the document never registered): till 2's online attempt
// on till 1's authorized number is consulted, and the authority names till 1's document as its
// number's; the sale goes on in contingency with the next number, the attempt "a regularizar".
// The panel's rounds cannot close it before the contingency document is authorized; its
// transmission closes it as another document's number, nothing voided, and a later round finds
// nothing open.
TEST_F(NumeroTomado, TentativaOnlineNoNumeroDeOutroCaixaSeFecha) {
  PrepararLoja(2, {{"501", "11.00"}, {"502", "12.00"}});
  Rodar(0, "501");
  teste::GravarArquivo(Numeracao(), "[NFCe]\r\nNumero=0\r\n");
  FSim->Roteiro(R"({"NFeAutorizacao4": {"http_status": 500, "times": -1}})");
  Rodar(1, "502");
  FSim->Roteiro("{}");
  ASSERT_EQ(Venda(1, "502"), "2|9|1|1") << Log(1);
  ASSERT_EQ(teste::Sqlite(Base(1), "SELECT CANCELADA FROM nota WHERE NUMNF = '1'"), "3");
  EXPECT_NE(Log(1).find("[562]"), std::string::npos) << Log(1);

  const auto rodada = [&] {
    Configurar(1);
    TRegularizacaoDoPainel painel(Caixa(1), Base(1).string(), RelogioDoSistema());
    std::atomic<bool> parar{false};
    return painel.Executar({}, parar, std::chrono::seconds(60));
  };
  EXPECT_NE(rodada().find("1 NFC-e continuam a regularizar"), std::string::npos) << Log(1);
  RegularizarNoPainel(1);
  EXPECT_EQ(rodada(), "Regularização concluída: nenhuma NFC-e a regularizar.") << Log(1);

  EXPECT_EQ(Venda(1, "502"), "2|9|0|1");
  EXPECT_EQ(Estado(1, 1), "outra_nfce");
  const std::string linha =
      teste::Sqlite(Base(1), "SELECT CANCELADA || '|' || RETORNO FROM nota WHERE NUMNF = '1'");
  EXPECT_EQ(linha.rfind("1|", 0), 0u) << linha;
  EXPECT_NE(linha.find("é de outra NFC-e"), std::string::npos) << linha;
  RegularizarNoPainel(0);
  EXPECT_TRUE(NumerosInutilizados().empty());
  for (const teste::RequisicaoRegistrada& r : FSim->Requisicoes())
    EXPECT_NE(r.Caminho(), "/ws/NFeInutilizacao4");
  JulgarLoja([](const std::string& v) { return v == "502" ? 1 : 0; });
}

}  // namespace
}  // namespace zelt::nfce
