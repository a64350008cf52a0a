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
//     folder put back from a copy gets it a second document;
//   - a machine put back whole (its XML files copied back): the contingency document on the
//     number of the sale's own online NFC-e, refused 539 naming it, adopts that one, reprints
//     it, and issues nothing;
//   - the record of the sales lost: the save folder put back from a copy of its XML files alone
//     with the store put back, or a till of a version that kept no records whose store is made
//     new at the upgrade: the run rebuilds the records before any number, a sale sent again is
//     answered with its own document, authorized or pending, and nothing is sent, numbered or
//     transmitted twice;
//   - marks in the till's home left by something else (a link, a key anywhere) and a rebuild
//     killed at its first mark: the records rebuilt all the same, the listing not paid twice;
//   - a sale's facts as it means them: the CPF on any payment row, the rows in any order, the
//     unit prices among the facts;
//   - a never-valid mark planted beside a printed contingency document, naming a genuine document
//     of its sale that the till's ledger does not show drawn after it: the contingency document is
//     transmitted as it is.
// Each ends judged at the authority and in every store (JulgarLoja).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/numeros_perdidos.hpp"
#include "apps/nfce/painel_nfce.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/registro_do_caixa.hpp"
#include "apps/nfce/regularizacao.hpp"
#include "apps/nfce/trava_pasta.hpp"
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
  // The store's note of the key: its sale, total, cancellation and the items' quantities.
  std::string NotaDaChave(int c, const std::string& chave) const {
    return teste::Sqlite(Base(c), "SELECT NUMERO || '|' || VALOR_CONTABIL || '|' || CANCELADA || "
                                  "'|' || (SELECT group_concat(QTDE) FROM notaItens WHERE ID_NF = "
                                  "CAST(nota.ID AS TEXT)) FROM nota WHERE CHAVE_ACESSO = '" + chave + "'");
  }
  // Till c's save folder put back from a backup of its XML files alone (no Caixa-<id>/).
  void SalvosPostosDeVoltaSoComOsXml(int c) {
    const fs::path copia = FPasta / ("copia-dos-xml-" + std::to_string(c));
    fs::create_directories(copia);
    for (const auto& e : fs::directory_iterator(Salvos(c)))
      if (e.path().filename().string().ends_with(".xml")) fs::copy(e.path(), copia);
    fs::remove_all(Salvos(c));
    fs::copy(copia, Salvos(c));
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

// How many times the authority was asked to authorize documents (that key's, when given).
int PedidosDeAutorizacao(const teste::SimuladorAutoridade& sim, const std::string& chave = "") {
  int n = 0;
  for (const teste::RequisicaoRegistrada& r : sim.Requisicoes())
    n += r.Caminho() == "/ws/NFeAutorizacao4" &&
         (chave.empty() || r.Corpo.find("Id=\"NFe" + chave + "\"") != std::string::npos);
  return n;
}

// The authority out of reach: its status paralysed, its authorization and consultation down.
constexpr const char* kSefazInalcancavel = R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
                                  R"("NFeAutorizacao4": {"http_status": 500, "times": -1}, )"
                                  R"("NFeConsultaProtocolo4": {"http_status": 500, "times": -1}})";

// Two tills, each with a sale authorized at the authority whose run died before it heard the
// answer (its nfeProc saved: the engine keeps the authorized document as it comes). Till 1's sale
// is sent again while the authority is out of reach: the authorization on file answers it with
// its own NFC-e, nothing issued in contingency nor cancelled by substitution; the store then made
// new, the sale sent again is answered with it too. Till 2's save folder is put back from a copy
// taken before its sale: the sale sent again finds its document authorized by consultation and
// records it (protocol, ledger row closed), so the panel re-signs nothing.
TEST_F(VendaPropria, RespostaPerdidaSemSegundaNFCe) {
  PrepararLoja(2, {{"5100", "30.00"}, {"5101", "31.00"}, {"5102", "32.00"}});
  FSim->Roteiro("{}");
  Vender(1, "5100");
  const fs::path copiaSalvos = FPasta / "salvos-caixa2";
  fs::copy(Salvos(1), copiaSalvos, fs::copy_options::recursive);
  RodarEMatar(0, "5101", "resposta da SEFAZ");
  RodarEMatar(1, "5102", "resposta da SEFAZ");
  const std::string online5101 =
      teste::Sqlite(Base(0), "SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = '5101'");
  const std::string online5102 =
      teste::Sqlite(Base(1), "SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = '5102'");
  ASSERT_EQ(online5101.size(), 44u) << Log(0);
  ASSERT_EQ(online5102.size(), 44u) << Log(1);

  {
    SCOPED_TRACE("venda 5101 enviada de novo com a SEFAZ fora do ar");
    ASSERT_NE(teste::LerArquivo(Salvos(0) / (online5101 + "-nfe.xml")).find("<cStat>100</cStat>"),
              std::string::npos);
    FSim->Roteiro(kSefazInalcancavel);
    const int pedidos = PedidosDeAutorizacao(*FSim);
    Rodar(0, "5101");
    EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << "\n" << Log(0);
    EXPECT_EQ(ChaveDoRetorno(0), online5101);
    EXPECT_EQ(PedidosDeAutorizacao(*FSim), pedidos) << Log(0);
    EXPECT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM nota WHERE NUMERO = '5101'"), "1");
    FSim->Roteiro("{}");
  }
  {
    SCOPED_TRACE("venda 5102 enviada de novo, pasta dos XML posta de volta");
    fs::remove_all(Salvos(1));
    fs::copy(copiaSalvos, Salvos(1), fs::copy_options::recursive);
    EXPECT_EQ(Vender(1, "5102"), online5102);
    EXPECT_EQ(teste::Sqlite(Base(1), "SELECT length(PROTOCOLO_EMISSAO) || '|' || OFF_LINE FROM nota "
                                     "WHERE CHAVE_ACESSO = '" + online5102 + "'"),
              "15|0")
        << Log(1);
  }
  {
    SCOPED_TRACE("venda 5101 enviada de novo sobre um banco novo");
    Repor(Reposicao::BancoNovo, Caixa(0), {});
    EXPECT_EQ(Vender(0, "5101"), online5101);
  }
  const int antes = PedidosDeAutorizacao(*FSim);
  RegularizarNoPainel(1);
  EXPECT_EQ(PedidosDeAutorizacao(*FSim), antes) << "caixa 2 emitiu de novo";
  RegularizarNoPainel(0);
  {
    // The customer's receipt is the online document's, which stays authorized.
    Retaguarda r(Caixa(0), Base(0));
    EXPECT_EQ(r.Situacao(online5101).first, 100);
  }
  JulgarLoja([](const std::string& v) { return v == "5101" ? 0 : 1; });
}

// One till, the shop's data folder on it. Its machine is put back whole from last night's image
// (program folder, store, Caixa.ini, the numbering file, the save folder with its record of the
// sales) after a sale was authorized with its answer lost; the shop copies the day's XML files
// back from the accountant's copy. The sale sent again while the authority is out of reach goes
// on in contingency on the same number; its transmission is refused 539 naming the sale's own
// online NFC-e, whose file names this till, this sale and its basket: that one is adopted, the
// contingency document is never valid, and nothing is issued again.
TEST_F(VendaPropria, MaquinaPostaDeVoltaAdotaAPropriaNFCe) {
  PrepararLoja(1, {{"5201", "41.00"}, {"5202", "42.00"}});
  FSim->Roteiro("{}");
  Vender(0, "5201");
  const CopiaDaPasta imagem = CopiarPasta(Caixa(0), FPasta / "imagem");
  const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  fs::copy(Salvos(0), imagem.Pasta / "nfe", fs::copy_options::recursive);
  RodarEMatar(0, "5202", "resposta da SEFAZ");
  const std::string online = teste::Sqlite(Base(0), "SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = '5202'");
  ASSERT_EQ(online.size(), 44u) << Log(0);

  const fs::path contador = FPasta / "contador";
  fs::create_directories(contador);
  for (const auto& e : fs::directory_iterator(Salvos(0)))
    if (e.path().filename().string().ends_with("-nfe.xml")) fs::copy(e.path(), contador);
  Repor(Reposicao::PastaDeVolta, Caixa(0), imagem);
  teste::GravarArquivo(Gorvel() / kArquivoNumeracao, numeracao);
  fs::remove_all(Salvos(0));
  fs::copy(imagem.Pasta / "nfe", Salvos(0), fs::copy_options::recursive);
  fs::copy(contador, Salvos(0), fs::copy_options::recursive | fs::copy_options::skip_existing);
  ASSERT_TRUE(fs::exists(Salvos(0) / (online + "-nfe.xml")));

  FSim->Roteiro(kSefazInalcancavel);
  Rodar(0, "5202");
  const std::string contingencia = ChaveDoRetorno(0);
  ASSERT_EQ(contingencia.size(), 44u) << Log(0);
  EXPECT_EQ(contingencia[34], '9');
  EXPECT_EQ(contingencia.substr(25, 9), online.substr(25, 9)) << "o mesmo número";
  FSim->Roteiro("{}");
  const int antes = PedidosDeAutorizacao(*FSim);
  RegularizarNoPainel(0);
  EXPECT_EQ(PedidosDeAutorizacao(*FSim) - antes, 1)
      << "só a NFC-e em contingência, recusada; nada emitido de novo\n" << Log(0);
  EXPECT_NE(Log(0).find("é a NFC-e desta venda"), std::string::npos) << Log(0);
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT CHAVE_ACESSO || '|' || length(PROTOCOLO_EMISSAO) FROM nota "
                                   "WHERE NUMERO = '5202' AND CANCELADA = 0"),
            online + "|15");
  {
    Retaguarda r(Caixa(0), Base(0));
    EXPECT_EQ(r.Situacao(online).first, 100);
    EXPECT_EQ(r.Situacao(contingencia).first, 562);  // never valid: its number is the online one's
  }
  // The customer's receipt is of the contingency document: the sale's own is printed in its place.
  EXPECT_NE(Log(0).find("Entregue ao consumidor o cupom da NFC-e " + online + ", impresso agora"),
            std::string::npos)
      << Log(0);
  JulgarLoja([](const std::string&) { return 0; });
}

// The same machine put back whole, and no copy of the day's XML files to bring back: nothing
// on the till knows the sale's own online NFC-e that the authority names (539) when the
// contingency document of the sale sent again is transmitted. The panel asks the shop only once
// the authority says it is authorized; "Cancelar" leaves the sale waiting for that answer, and
// the panel's round and the sale sent again say so; "Não" (this sale's) adopts it with its
// protocol, prints its receipt from what the till holds (the sale's items, its key, its protocol,
// the online QR code) and issues nothing; the sales system's "nfce C" then cancels it.
TEST_F(VendaPropria, MaquinaPostaDeVoltaSemOXmlPerguntaALoja) {
  PrepararLoja(1, {{"5401", "61.00"}, {"5402", "62.00"}});
  FSim->Roteiro("{}");
  Vender(0, "5401");
  const CopiaDaPasta imagem = CopiarPasta(Caixa(0), FPasta / "imagem");
  const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  fs::copy(Salvos(0), imagem.Pasta / "nfe", fs::copy_options::recursive);
  RodarEMatar(0, "5402", "resposta da SEFAZ");
  const std::string online = teste::Sqlite(Base(0), "SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = '5402'");
  ASSERT_EQ(online.size(), 44u) << Log(0);
  Repor(Reposicao::PastaDeVolta, Caixa(0), imagem);
  teste::GravarArquivo(Gorvel() / kArquivoNumeracao, numeracao);
  fs::remove_all(Salvos(0));
  fs::copy(imagem.Pasta / "nfe", Salvos(0), fs::copy_options::recursive);

  FSim->Roteiro(kSefazInalcancavel);
  Rodar(0, "5402");
  const std::string contingencia = ChaveDoRetorno(0);
  ASSERT_EQ(contingencia.size(), 44u) << Log(0);
  ASSERT_EQ(contingencia.substr(25, 9), online.substr(25, 9)) << "o mesmo número";
  FSim->Roteiro("{}");
  const int antes = PedidosDeAutorizacao(*FSim);
  RegularizarNoPainel(0, {{"reissue.number-of-other", "Cancelar"}});
  // Held by this version, then as the previous version left it (pending, its own words, no
  // refusal code; the store not yet opened by this one): both said the same way.
  for (const bool anterior : {false, true}) {
    SCOPED_TRACE(anterior ? "retida pela versão anterior" : "retida por esta versão");
    if (anterior) {
      const int versao = std::stoi(teste::Sqlite(Base(0), "PRAGMA user_version"));
      const std::string n = std::to_string(std::stoi(contingencia.substr(25, 9)));
      teste::Sqlite(Base(0), "UPDATE nota SET RECUSA_CSTAT = NULL, RETORNO = 'A SEFAZ recusou a NFC-e em "
                             "contingência " + n + " [" + contingencia + "] da venda 5402 (539): o número " +
                             n + " é da NFC-e " + online + ", que este caixa não conhece. A NFC-e em "
                             "contingência continua pendente; nada foi emitido.' WHERE CHAVE_ACESSO = '" +
                             contingencia + "'; PRAGMA user_version = " + std::to_string(versao & ~16) + ";");
    }
    Rodar(0, "5402");
    EXPECT_EQ(Retorno(0).first, "false");
    EXPECT_NE(Retorno(0).second.find("aguarda a resposta da loja no painel de NFC-e"), std::string::npos)
        << Retorno(0).second;
    EXPECT_EQ(Retorno(0).second.find("pendente de transmissão"), std::string::npos) << Retorno(0).second;
    Configurar(0);
    TRegularizacaoDoPainel painel(Caixa(0), Base(0).string(), RelogioDoSistema());
    std::atomic<bool> parar{false};
    EXPECT_NE(painel.Executar({}, parar, std::chrono::seconds(60)).find("aguarda a resposta da loja"),
              std::string::npos)
        << Log(0);
  }

  RegularizarNoPainel(0, {{"reissue.number-of-other", "Nao"}, {"reissue.reprint", "OK"}});
  EXPECT_EQ(PedidosDeAutorizacao(*FSim) - antes, 2) << "só a NFC-e em contingência, recusada\n" << Log(0);
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT CHAVE_ACESSO || '|' || length(PROTOCOLO_EMISSAO) || '|' || "
                                   "IMPRESSA FROM nota WHERE NUMERO = '5402' AND CANCELADA = 0"),
            online + "|15|1");
  // The sale's own receipt, printed from what the till holds: its key, normal emission, its
  // protocol and the online QR code; nothing of it saved as if it were its signed XML.
  EXPECT_NE(Log(0).find("Entregue ao consumidor o cupom da NFC-e " + online + ", impresso agora"),
            std::string::npos)
      << Log(0);
  const std::string protocolo =
      teste::Sqlite(Base(0), "SELECT PROTOCOLO_EMISSAO FROM nota WHERE CHAVE_ACESSO = '" + online + "'");
  ASSERT_FALSE(FImpressosNoPainel.empty());
  const std::string impresso = FImpressosNoPainel.back();
  EXPECT_EQ(impresso.rfind(online + "|1|" + protocolo + "|https://", 0), 0u) << impresso;
  EXPECT_NE(impresso.find("qrcode?p=" + online + "|2|"), std::string::npos) << impresso;
  EXPECT_FALSE(fs::exists(Salvos(0) / (online + "-nfe.xml")));
  // The sales system's "nfce C" cancels the sale's live NFC-e, never the contingency one.
  Cancelar(0);
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << "\n" << Log(0);
  EXPECT_EQ(ChaveDoRetorno(0), online);
  {
    Retaguarda r(Caixa(0), Base(0));
    EXPECT_EQ(r.Situacao(online).first, 101);
  }
  FTotais.erase("5402");
  FCanceladasPelaLoja.insert(online);
  JulgarLoja([](const std::string&) { return 0; });
}

// A sale authorized whose answer was lost, its nfeProc (cStat 100) in the save folder, sent again
// while the authority's consultation and authorization answer HTTP 500 (its status paralysed):
// the document's own authorization answers the sale, whatever the store remembers. Each case
// ends with the sale answered with its online NFC-e, nothing sent for authorization, no number
// taken, no receipt printed again, and, the authority back, no NFC-e cancelled by substitution.
// One whose protocol is not bound to the document (its digVal forged) holds the sale, issuing
// nothing, until the authority can be asked.
TEST_F(VendaPropria, AutorizacaoNoArquivoRespondeAVendaComASefazFora) {
  struct Caso {
    const char* nome;
    bool cortadaAntesDoBanco;  // the run killed after the nfeProc was saved, before the store
    Reposicao reposicao;       // else: sold to its end, then the store put back or made new
    bool protocoloForjado;
  };
  const Caso casos[] = {
      {"cortada depois do nfeProc, banco mantido", true, Reposicao::Nenhuma, false},
      {"banco posto de volta de antes da venda", false, Reposicao::BancoDeVolta, false},
      {"pasta do programa posta de volta", false, Reposicao::PastaDeVolta, false},
      {"banco novo", false, Reposicao::BancoNovo, false},
      {"digVal do protocolo forjado, banco de antes da venda", false, Reposicao::BancoDeVolta, true},
  };
  std::map<std::string, std::string> totais;
  for (int i = 0; i < static_cast<int>(std::size(casos)); ++i)
    totais["56" + std::to_string(10 + i)] = std::to_string(70 + i) + ".00";
  PrepararLoja(1, totais);
  FSim->Roteiro("{}");
  for (int i = 0; i < static_cast<int>(std::size(casos)); ++i) {
    const Caso& k = casos[i];
    SCOPED_TRACE(k.nome);
    const std::string venda = "56" + std::to_string(10 + i);
    const CopiaDaPasta antes = CopiarPasta(Caixa(0), FPasta / ("antes-" + venda));
    std::string online;
    if (k.cortadaAntesDoBanco) {
      RodarEMatar(0, venda, "emissão concluída");
      online = teste::Sqlite(Base(0), "SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = '" + venda + "'");
    } else {
      online = Vender(0, venda);
    }
    ASSERT_EQ(online.size(), 44u) << Log(0);
    const fs::path arquivo = Salvos(0) / (online + "-nfe.xml");
    std::string xml = teste::LerArquivo(arquivo);
    ASSERT_NE(xml.find("<cStat>100</cStat>"), std::string::npos) << xml;
    if (k.protocoloForjado) {
      const std::size_t a = xml.find("<digVal>") + 8;
      xml.replace(a, xml.find("</digVal>") - a, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
      teste::GravarArquivo(arquivo, xml);
    }
    Repor(k.reposicao, Caixa(0), antes);

    FSim->Roteiro(kSefazInalcancavel);
    const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
    const int pedidos = PedidosDeAutorizacao(*FSim);
    const std::string cupom = teste::LerArquivo(Caixa(0) / "cupom.txt");
    const std::size_t inicio = Log(0).size();
    Rodar(0, venda);
    const std::string log = Log(0).substr(inicio);
    EXPECT_EQ(Retorno(0).first, k.protocoloForjado ? "false" : "true") << Retorno(0).second << "\n" << log;
    EXPECT_EQ(ChaveDoRetorno(0), online) << log;
    if (k.protocoloForjado) {
      EXPECT_NE(Retorno(0).second.find("Nada foi emitido nem impresso"), std::string::npos)
          << Retorno(0).second;
    }
    EXPECT_EQ(PedidosDeAutorizacao(*FSim), pedidos) << log;
    EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao) << log;
    EXPECT_EQ(log.find("contingência"), std::string::npos) << log;
    if (const std::string agora = teste::LerArquivo(Caixa(0) / "cupom.txt"); !agora.empty()) {
      EXPECT_EQ(agora, cupom) << "cupom impresso de novo";
    }
    EXPECT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM nota WHERE NUMERO = '" + venda + "'"), "1");

    FSim->Roteiro("{}");
    Rodar(0, venda);
    EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second;
    EXPECT_EQ(ChaveDoRetorno(0), online);
    Retaguarda r(Caixa(0), Base(0));
    EXPECT_EQ(r.Situacao(online).first, 100);
  }
  RegularizarNoPainel(0);
  JulgarLoja([](const std::string&) { return 0; });
}

// The sales system's "nfce C" whose event answer is lost (HTTP 500) and whose follow-up
// consultation fails too: the run says in Portuguese that the NFC-e may be cancelled, the store
// keeps the cancellation as begun, and nothing answers the sale as valid while it is unknown
// (the sale sent again is held, the panel's round names it). Once the authority answers, the
// panel's round, "Emitir Offline" on its note or the sale sent again settles it by consultation: cancelled when the authority
// registered the event (the store records it, the sale sent again is told so, nothing issued),
// still authorized when it never did (the sale keeps its NFC-e).
TEST_F(VendaPropria, CancelamentoSemRespostaConferidoAteSaber) {
  enum class Acerto { Rodada, Venda, EmitirOffline };  // the panel's round, the sale sent again
  struct Caso {
    const char* nome;
    bool registrado;  // the authority registered the event before the answer was lost
    Acerto acerto;
  };
  const Caso casos[] = {
      {"evento registrado, acertado pela rodada do painel", true, Acerto::Rodada},
      {"evento registrado, acertado pela venda enviada de novo", true, Acerto::Venda},
      {"evento não registrado, acertado pela venda enviada de novo", false, Acerto::Venda},
      {"evento registrado, acertado pelo Emitir Offline", true, Acerto::EmitirOffline},
  };
  std::map<std::string, std::string> totais;
  for (int i = 0; i < static_cast<int>(std::size(casos)); ++i)
    totais["57" + std::to_string(10 + i)] = std::to_string(80 + i) + ".00";
  PrepararLoja(1, totais);
  for (int i = 0; i < static_cast<int>(std::size(casos)); ++i) {
    const Caso& k = casos[i];
    SCOPED_TRACE(k.nome);
    const std::string venda = "57" + std::to_string(10 + i);
    FSim->Roteiro("{}");
    const std::string chave = Vender(0, venda);
    const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
    const int pedidos = PedidosDeAutorizacao(*FSim);
    const std::string retornoAntes =
        teste::Sqlite(Base(0), "SELECT RETORNO FROM nota WHERE CHAVE_ACESSO = '" + chave + "'");
    FSim->Roteiro(std::string(R"({"NFeRecepcaoEvento4": {"http_status": 500)") +
                  (k.registrado ? R"(, "processar": true)" : "") +
                  R"(}, "NFeConsultaProtocolo4": {"http_status": 500, "times": -1}})");
    Cancelar(0);
    EXPECT_EQ(Retorno(0).first, "false");
    EXPECT_EQ(ChaveDoRetorno(0), chave);
    EXPECT_NE(Retorno(0).second.find("A NFC-e pode estar cancelada"), std::string::npos)
        << Retorno(0).second;
    EXPECT_EQ(teste::Sqlite(Base(0), "SELECT CANCELADA FROM nota WHERE CHAVE_ACESSO = '" + chave + "'"), "0");
    {
      SCOPED_TRACE("venda enviada de novo, SEFAZ sem consulta");
      Rodar(0, venda);
      EXPECT_EQ(Retorno(0).first, "false") << Retorno(0).second;
      EXPECT_EQ(ChaveDoRetorno(0), chave);
      EXPECT_EQ(Retorno(0).second.find("já emitida"), std::string::npos) << Retorno(0).second;
      EXPECT_NE(Retorno(0).second.find("pode estar cancelada"), std::string::npos) << Retorno(0).second;
      Configurar(0);
      TRegularizacaoDoPainel painel(Caixa(0), Base(0).string(), RelogioDoSistema());
      std::atomic<bool> parar{false};
      EXPECT_NE(painel.Executar({}, parar, std::chrono::seconds(60)).find(
                    "Cancelamento sem resposta da SEFAZ, a conferir de novo: NFC-e " + chave),
                std::string::npos)
          << Log(0);
    }
    FSim->Roteiro("{}");
    if (k.acerto == Acerto::Rodada) {
      Configurar(0);
      TRegularizacaoDoPainel painel(Caixa(0), Base(0).string(), RelogioDoSistema());
      std::atomic<bool> parar{false};
      EXPECT_EQ(painel.Executar({}, parar, std::chrono::seconds(60)),
                "Regularização concluída: nenhuma NFC-e a regularizar.")
          << Log(0);
    } else if (k.acerto == Acerto::EmitirOffline) {
      Configurar(0);
      Retaguarda r(Caixa(0), Base(0));
      r.Dialogos.Acrescentar("reissue.cancellation-settled", "OK");
      EXPECT_NO_THROW(pEmiteNFCeOffline(
          *r.Controlador, *r.Conf,
          std::stoll(teste::Sqlite(Base(0), "SELECT ID FROM nota WHERE CHAVE_ACESSO = '" + chave + "'")),
          "1"))
          << Log(0);
      ASSERT_EQ(r.Dialogos.Transcricao().size(), 1u);
      EXPECT_EQ(r.Dialogos.Transcricao()[0].Id, "reissue.cancellation-settled");
      EXPECT_NE(r.Dialogos.Transcricao()[0].Texto.find("está cancelada na SEFAZ"), std::string::npos)
          << r.Dialogos.Transcricao()[0].Texto;
    } else {
      Rodar(0, venda);
      EXPECT_EQ(ChaveDoRetorno(0), chave);
      EXPECT_EQ(Retorno(0).first, k.registrado ? "false" : "true") << Retorno(0).second;
      EXPECT_NE(Retorno(0).second.find(k.registrado ? "está cancelada na SEFAZ" : "já emitida"),
                std::string::npos)
          << Retorno(0).second;
    }
    EXPECT_EQ(teste::Sqlite(Base(0), "SELECT CANCELADA || '|' || RETORNO FROM nota WHERE "
                                     "CHAVE_ACESSO = '" + chave + "'"),
              k.registrado ? std::string("1|Cancelamento da NFCe por erro na emissão") : "0|" + retornoAntes);
    {
      Retaguarda r(Caixa(0), Base(0));
      EXPECT_EQ(r.Situacao(chave).first, k.registrado ? 101 : 100);
    }
    EXPECT_EQ(PedidosDeAutorizacao(*FSim), pedidos) << Log(0);
    EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao);
    if (k.registrado) {
      FTotais.erase(venda);  // cancelled: no live document
      FCanceladasPelaLoja.insert(chave);
    }
  }
  JulgarLoja([](const std::string&) { return 0; });
}

// Three cancellations sent without a known outcome while the authority can be asked of nothing
// (each consultation may last the settings' TimeOut): the panel's round, with a sale's run
// waiting for the program folder, asks one of them and lets the sale go first, instead of
// asking every one while the sale waits. The others stay begun, for a later step.
TEST_F(VendaPropria, CancelamentosSemRespostaNaRodadaDoPainelDeixamAVendaIr) {
  const std::map<std::string, std::string> totais = {{"5801", "81.00"}, {"5802", "82.00"}, {"5803", "83.00"}};
  PrepararLoja(1, totais);
  // From the first sale on: each run's settlement asks the cancellations begun before it too.
  FSim->Roteiro(R"({"NFeRecepcaoEvento4": {"http_status": 500, "times": -1}, "NFeConsultaProtocolo4": {"http_status": 500, "times": -1}})");
  for (const auto& [venda, total] : totais) {
    Vender(0, venda);
    Cancelar(0);
    ASSERT_NE(Retorno(0).second.find("A NFC-e pode estar cancelada"), std::string::npos) << Retorno(0).second;
  }
  ASSERT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM NFCE_CANCELAMENTO"), "3");
  // The sale's run waiting for the folder, as it says so (nfce.vez).
  const int vez = ::open((Caixa(0) / kArquivoVezDaPasta).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(vez, 0);
  ASSERT_EQ(::flock(vez, LOCK_SH), 0);
  const std::size_t desde = FSim->QuantasRequisicoes();
  Configurar(0);
  TRegularizacaoDoPainel painel(Caixa(0), Base(0).string(), RelogioDoSistema());
  std::atomic<bool> parar{false};
  painel.Executar({}, parar, std::chrono::seconds(60));
  ::close(vez);
  int consultas = 0;
  for (const teste::RequisicaoRegistrada& r : FSim->Requisicoes(desde))
    consultas += r.Caminho() == "/ws/NFeConsultaProtocolo4";
  EXPECT_EQ(consultas, 1) << Log(0);
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM NFCE_CANCELAMENTO"), "3");
  FSim->Roteiro("{}");
  JulgarLoja([](const std::string&) { return 0; });
}

// One till put back whole from last night's copy (program folder, store, Caixa.ini, its own save
// folder) after sale 5902 was authorized with its answer lost and a run of 5903 was killed with
// number 3 reserved, while the shop's numbering file, with the sales system, was not: the file
// says the till took numbers 2 and 3, which nothing on the till knows. The sale sent again is not
// issued as new: with the authority out of reach it is held (nothing can say whether those
// numbers hold a document); with the authority back, the till learns the document on number 2
// (its key, authorized) and that none holds 3 ("a inutilizar, a confirmar"), and holds every new
// sale, 5902 and 5903 alike, naming the document and the way out; once the shop's word (nfce.ini
// NumerosConferidos=2) says it is no sale to send again, 5903 is issued on number 4, the word
// recorded in the store and spent in nfce.ini (NumerosConferidosUsada=). The program folder put
// back from the same copy once more, nfce.ini with the word live again: the word is spent before
// the till learns numbers 2 and 4 again, and releases neither, though its value covers 2; the
// spent line a copy of the folder carries releases nothing either; a word that is no number is
// said and left as it is; a store of an earlier version (its lost documents' table without the
// shop's marks) takes the new word NumerosConferidos=4, and 5904 is issued on 5. 5902 and 5903
// keep their one NFC-e each; 3 is voided at the panel.
TEST_F(VendaPropria, CaixaPostoDeVoltaSemANumeracaoAprendeOsNumeros) {
  PrepararLoja(1, {{"5901", "91.00"}, {"5902", "92.00"}, {"5903", "93.00"}, {"5904", "94.00"}});
  FSim->Roteiro("{}");
  Vender(0, "5901");
  const CopiaDaPasta imagem = CopiarPasta(Caixa(0), FPasta / "imagem");
  fs::copy(Salvos(0), imagem.Pasta / "nfe", fs::copy_options::recursive);
  const std::string online = Vender(0, "5902");
  ASSERT_EQ(online.substr(25, 9), "000000002");
  RodarEMatar(0, "5903", "número reservado no arquivo de numeração");  // 3: no document
  Repor(Reposicao::PastaDeVolta, Caixa(0), imagem);
  fs::remove_all(Salvos(0));
  fs::copy(imagem.Pasta / "nfe", Salvos(0), fs::copy_options::recursive);
  std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  int pedidos = PedidosDeAutorizacao(*FSim);
  // Held, nothing numbered, sent or printed, whatever the reason.
  const auto retida = [&](const std::string& venda, const std::string& motivo) {
    Rodar(0, venda);
    EXPECT_EQ(Retorno(0).first, "false") << Retorno(0).second << "\n" << Log(0);
    EXPECT_NE(Retorno(0).second.find(motivo), std::string::npos) << Retorno(0).second;
    EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao);
    EXPECT_EQ(PedidosDeAutorizacao(*FSim), pedidos);
    EXPECT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM nota WHERE NUMERO = '" + venda + "'"), "0");
  };
  FSim->Roteiro(kSefazInalcancavel);
  retida("5902", "a SEFAZ não pôde dizer agora se alguma NFC-e o usa");
  FSim->Roteiro("{}");
  retida("5902", online);
  EXPECT_NE(Retorno(0).second.find("NumerosConferidos=2"), std::string::npos) << Retorno(0).second;
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT CANCELADA || '|' || length(PROTOCOLO_EMISSAO) FROM nota "
                                   "WHERE CHAVE_ACESSO = '" + online + "'"),
            "0|15");
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT NNF || '|' || ESTADO FROM NFCE_LIVRO ORDER BY NNF"),
            "1|autorizado\n2|autorizado\n3|a_inutilizar");
  retida("5903", online);

  const std::string gasta = std::string(kChaveNumerosConferidos) + kSufixoPalavraGasta;
  // nfce.ini as the run left it: the word spent, naming the day, the computer and the till.
  const auto palavraGasta = [&](const std::string& valor) {
    const TZeltIniFile ini(Caixa(0) / "nfce.ini");
    EXPECT_EQ(ini.ReadString("Caixa", kChaveNumerosConferidos, ""), "");
    const std::string usada = ini.ReadString("Caixa", gasta, "");
    EXPECT_TRUE(usada.starts_with(valor + " (seguida em ")) << usada;
    EXPECT_NE(usada.find("caixa " + Identidade(0) + ")"), std::string::npos) << usada;
    return usada;
  };
  const auto conferidas = [&] {
    return teste::Sqlite(Base(0), std::string("SELECT NNF FROM ") + kTabelaPerdidas + " WHERE " +
                                      kColunaConferida + " IS NOT NULL ORDER BY NNF");
  };

  FAjustesDoCaixa[0].push_back({"Caixa", kChaveNumerosConferidos, "2"});
  const std::string nova = Vender(0, "5903");
  EXPECT_EQ(nova.substr(25, 9), "000000004");
  const std::string usada = palavraGasta("2");
  EXPECT_EQ(conferidas(), "2");

  // The program folder put back from the same copy, nfce.ini with the word live as it was.
  Repor(Reposicao::PastaDeVolta, Caixa(0), imagem);
  fs::remove_all(Salvos(0));
  fs::copy(imagem.Pasta / "nfe", Salvos(0), fs::copy_options::recursive);
  numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  pedidos = PedidosDeAutorizacao(*FSim);
  for (const char* copiada : {"linha viva", "linha gasta"}) {
    SCOPED_TRACE(copiada);
    retida("5904", online);
    EXPECT_NE(Retorno(0).second.find(nova), std::string::npos) << Retorno(0).second;
    EXPECT_NE(Retorno(0).second.find(std::string(kChaveNumerosConferidos) + "=4"), std::string::npos)
        << Retorno(0).second;
    EXPECT_EQ(conferidas(), "");
    palavraGasta("2");
    FAjustesDoCaixa[0].back() = {"Caixa", gasta, usada};
  }
  {
    SCOPED_TRACE("palavra que não é um número");
    FAjustesDoCaixa[0].push_back({"Caixa", kChaveNumerosConferidos, "quatro"});
    retida("5904", "A linha NumerosConferidos=quatro do nfce.ini não é um número e não foi seguida.");
    EXPECT_EQ(TZeltIniFile(Caixa(0) / "nfce.ini").ReadString("Caixa", kChaveNumerosConferidos, ""),
              "quatro");
    EXPECT_EQ(conferidas(), "");
  }
  // The store as an earlier version left its lost documents' table.
  teste::Sqlite(Base(0), std::string("ALTER TABLE ") + kTabelaPerdidas + " DROP COLUMN " +
                             kColunaConferida);
  FAjustesDoCaixa[0].back() = {"Caixa", kChaveNumerosConferidos, "4"};
  const std::string depois = Vender(0, "5904");
  EXPECT_EQ(depois.substr(25, 9), "000000005");
  palavraGasta("4");
  EXPECT_EQ(conferidas(), "2\n4");
  RegularizarNoPainel(0);
  JulgarLoja([](const std::string&) { return 0; });
}

// One till whose record of its sales beside the documents is lost; each sale sent again is
// answered with its own document, found before any number is taken.
//   - Sale 5303 authorized with its answer lost; then the save folder put back from a backup of
//     its XML files alone (no Caixa-<id>/: no record of any sale), the store from a copy taken
//     before the sale, its upgrade's mark taken out (as the previous version left it), Caixa.ini
//     kept: sent again, the run first rebuilds the till's records from the folder (every
//     document of the till read for its sale), and 5303 finds its own NFC-e; nothing sent, no
//     number taken. The records of 5301 (authorized) and 5302 (issued in contingency, its
//     document pending) are rebuilt with it.
//   - The store then made new with the records whole: 5301 sent again is answered by its record,
//     and nothing is rebuilt.
//   - Then the till as a version that kept no records left it (no Caixa-<id>/, its count in
//     Caixa.ini) and its store made new at the upgrade, before the new version ever ran on the
//     old store: 5302 sent again rebuilds the records first and is answered with its
//     contingency document, nothing sent or numbered, and that document is transmitted once,
//     by the panel.
TEST_F(VendaPropria, RegistroDasVendasPerdidoSemSegundaNFCe) {
  PrepararLoja(1, {{"5301", "51.00"}, {"5302", "52.00"}, {"5303", "53.00"}});
  FSim->Roteiro("{}");
  const std::string chave5301 = Vender(0, "5301");
  FSim->Roteiro(kSefazInalcancavel);
  Rodar(0, "5302");
  const std::string chave5302 = ChaveDoRetorno(0);
  const std::string emContingencia = Retorno(0).first;
  ASSERT_EQ(chave5302.size(), 44u) << Log(0);
  ASSERT_EQ(chave5302[34], '9') << Log(0);
  const int tentativas5302 = PedidosDeAutorizacao(*FSim, chave5302);  // refused 500 while down
  FSim->Roteiro("{}");
  const CopiaDaPasta antes = CopiarPasta(Caixa(0), FPasta / "antes");
  RodarEMatar(0, "5303", "resposta da SEFAZ");
  const std::string chave5303 =
      teste::Sqlite(Base(0), "SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = '5303'");
  ASSERT_EQ(chave5303.size(), 44u) << Log(0);
  ASSERT_TRUE(fs::is_directory(PastaDasVendas(Salvos(0), Identidade(0))));
  const auto numeracao = [&] { return teste::LerArquivo(Gorvel() / kArquivoNumeracao); };
  // Sent again: answered with that key as it was answered before, nothing sent for
  // authorization, no number taken; the log of this run alone is returned.
  const auto semNadaEmitido = [&](const std::string& venda, const std::string& chave,
                                  const std::string& resultado) {
    const std::string numero = numeracao();
    const int pedidos = PedidosDeAutorizacao(*FSim);
    const std::size_t inicio = Log(0).size();
    Rodar(0, venda);
    const std::string log = Log(0).substr(inicio);
    EXPECT_EQ(Retorno(0).first, resultado) << Retorno(0).second << "\n" << log;
    EXPECT_EQ(ChaveDoRetorno(0), chave) << log;
    EXPECT_EQ(PedidosDeAutorizacao(*FSim), pedidos) << log;
    EXPECT_EQ(numeracao(), numero);
    return log;
  };

  {
    SCOPED_TRACE("pasta dos XML posta de volta só com os XML, banco de antes da venda");
    SalvosPostosDeVoltaSoComOsXml(0);
    Repor(Reposicao::BancoDeVolta, Caixa(0), antes);
    teste::Sqlite(Base(0), std::string("DROP TABLE IF EXISTS ") + kTabelaVendasRegistradas);
    const std::string log = semNadaEmitido("5303", chave5303, "true");
    EXPECT_NE(log.find("Registro das vendas refeito: "), std::string::npos) << log;
    EXPECT_NE(log.find("Registrada no banco de dados como a NFC-e da venda 5303."), std::string::npos)
        << log;
    EXPECT_EQ(ChavesDaVenda(Salvos(0), Identidade(0), "5303"), std::vector<std::string>{chave5303});
    EXPECT_EQ(ChavesDaVenda(Salvos(0), Identidade(0), "5301"), std::vector<std::string>{chave5301});
    EXPECT_EQ(ChavesDaVenda(Salvos(0), Identidade(0), "5302"), std::vector<std::string>{chave5302});
  }
  {
    SCOPED_TRACE("banco novo, registros completos, venda 5301 enviada de novo");
    Repor(Reposicao::BancoNovo, Caixa(0), {});
    const std::string log = semNadaEmitido("5301", chave5301, "true");
    EXPECT_EQ(log.find("Refazendo o registro das vendas"), std::string::npos) << log;
  }
  {
    SCOPED_TRACE("versão sem registros, banco novo na atualização, venda 5302 enviada de novo");
    fs::remove_all(PastaDasVendas(Salvos(0), Identidade(0)));
    GravarDocumentosDoCaixa(Caixa(0), 3);
    Repor(Reposicao::BancoNovo, Caixa(0), {});
    const std::string log = semNadaEmitido("5302", chave5302, emContingencia);
    EXPECT_NE(log.find("Registro das vendas refeito: "), std::string::npos) << log;
  }
  RegularizarNoPainel(0);
  EXPECT_EQ(PedidosDeAutorizacao(*FSim, chave5302), tentativas5302 + 1) << Log(0);
  JulgarLoja([](const std::string&) { return 0; });
}

// Sale 5403 authorized with its answer lost; then the save folder put back from a backup of its
// XML files alone and the store from a copy taken before the sale, with marks in the till's home
// left by something else: Registros a link to a file saying "completos", Refazendo a key of 44
// digits (5403's own). Neither is taken: the run sent again rebuilds the records, and is killed
// at its first mark (the folder's listing kept); the next run goes on with that listing, and
// 5403 is answered with its own NFC-e: nothing sent for authorization, no number taken.
TEST_F(VendaPropria, MarcasForjadasERefacaoCortadaSemSegundaNFCe) {
  PrepararLoja(1, {{"5401", "54.01"}, {"5402", "54.02"}, {"5403", "54.03"}});
  FSim->Roteiro("{}");
  const std::string chave5401 = Vender(0, "5401");
  const std::string chave5402 = Vender(0, "5402");
  const CopiaDaPasta antes = CopiarPasta(Caixa(0), FPasta / "antes");
  RodarEMatar(0, "5403", "resposta da SEFAZ");
  const std::string chave5403 =
      teste::Sqlite(Base(0), "SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = '5403'");
  ASSERT_EQ(chave5403.size(), 44u) << Log(0);
  SalvosPostosDeVoltaSoComOsXml(0);
  Repor(Reposicao::BancoDeVolta, Caixa(0), antes);
  const fs::path casa = PastaDasVendas(Salvos(0), Identidade(0));
  fs::create_directories(casa);
  teste::GravarArquivo(FPasta / "completos", "completos\n");
  fs::create_symlink(FPasta / "completos", casa / kArquivoRegistrosDoCaixa);
  teste::GravarArquivo(casa / kArquivoRefazendoDoCaixa, chave5403 + "\n");
  const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  const int pedidos = PedidosDeAutorizacao(*FSim);

  std::size_t inicio = Log(0).size();
  RodarEMatar(0, "5403", "marco da refação do registro");
  std::string log = Log(0).substr(inicio);
  EXPECT_NE(log.find("não é de uma refação deste caixa"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_regular_file(PastaNaMaquina(0) / kArquivoListaDoRegistro)) << log;
  EXPECT_EQ(ChaveRefeitaNaPastaDoCaixa(Salvos(0), Identidade(0)), kNadaRefeito);

  inicio = Log(0).size();
  Rodar(0, "5403");
  log = Log(0).substr(inicio);
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << "\n" << log;
  EXPECT_EQ(ChaveDoRetorno(0), chave5403) << log;
  EXPECT_EQ(PedidosDeAutorizacao(*FSim), pedidos) << log;
  EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao);
  EXPECT_NE(log.find("Continua com a lista de documentos da execução anterior."), std::string::npos) << log;
  EXPECT_EQ(log.find("documento(s) desta numeração na pasta dos XML"), std::string::npos) << log;
  EXPECT_NE(log.find("Registro das vendas refeito: "), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(PastaNaMaquina(0) / kArquivoListaDoRegistro));
  EXPECT_TRUE(RegistrosCompletosNaPastaDoCaixa(Salvos(0), Identidade(0)));
  EXPECT_FALSE(fs::is_symlink(casa / kArquivoRegistrosDoCaixa));
  for (const auto& [venda, chave] : std::map<std::string, std::string>{
           {"5401", chave5401}, {"5402", chave5402}, {"5403", chave5403}})
    EXPECT_EQ(ChavesDaVenda(Salvos(0), Identidade(0), venda), std::vector<std::string>{chave}) << venda;
  JulgarLoja([](const std::string&) { return 0; });
}

// A sale read as the sale means it. Sale 5501 is paid in two rows, the customer's CPF on the
// card's row only, listed second: its NFC-e names the CPF, and the sale sent again with its rows
// in the other order is answered with that NFC-e, nothing sent. Sale 5502 is sold, then its
// number used again for the same codes, quantities, payment and total at other unit prices:
// another sale, with an NFC-e of its own.
TEST_F(VendaPropria, FatosDaVendaEmQualquerOrdemEComPrecos) {
  PrepararLoja(1, {{"5501", "30.00"}, {"5502", "20.00"}});
  const auto pagamentos = [&](bool cpfPrimeiro) {
    teste::PagamentoVenda dinheiro{"5501", "CD", "10.00"};
    teste::PagamentoVenda cartao{"5501", "CA", "20.00"};
    cartao.CpfCgc = "123.456.789-09";
    std::vector<teste::PagamentoVenda> p = cpfPrimeiro ? std::vector{cartao, dinheiro}
                                                       : std::vector{dinheiro, cartao};
    p.push_back({"5502", "CD", "20.00"});
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", teste::SistemaVendas::Gorvel, p);
  };
  const auto cesta5502 = [&](const char* arroz, const char* feijao) {
    teste::ItemVenda a, f;
    a.Numero = f.Numero = "5502";
    a.PrUnit = arroz;
    f.Codigo = "7896000000017";
    f.Descricao = "FEIJAO 1KG";
    f.PrUnit = feijao;
    teste::GravarItens(Gorvel() / "VENDA5502.DBF", teste::SistemaVendas::Gorvel, {a, f});
  };
  pagamentos(false);
  cesta5502("12.00", "8.00");
  FSim->Roteiro("{}");
  const std::string chave = Vender(0, "5501");
  const std::string xml = teste::LerArquivo(Salvos(0) / (chave + "-nfe.xml"));
  EXPECT_NE(xml.find("<CPF>12345678909</CPF>"), std::string::npos) << xml;
  {
    SCOPED_TRACE("venda 5501 enviada de novo com as linhas de pagamento em outra ordem");
    pagamentos(true);
    const int pedidos = PedidosDeAutorizacao(*FSim);
    EXPECT_EQ(Vender(0, "5501"), chave) << Log(0);
    EXPECT_NE(Retorno(0).second.find("Venda 5501 já emitida"), std::string::npos) << Retorno(0).second;
    EXPECT_EQ(PedidosDeAutorizacao(*FSim), pedidos) << Log(0);
  }
  {
    SCOPED_TRACE("número 5502 usado de novo a outros preços, o mesmo total");
    const std::string antiga = Vender(0, "5502");
    FCestasAnteriores.emplace_back("5502", "20.00");
    cesta5502("8.00", "12.00");
    const std::string nova = Vender(0, "5502");
    EXPECT_NE(nova, antiga) << Log(0);
    EXPECT_NE(Log(0).find("a outro preço"), std::string::npos) << Log(0);
  }
  JulgarLoja([](const std::string&) { return 0; });
}

// The contingency document whose receipt the customer holds, with a never-valid mark planted
// beside it: the mark names as its replacement a genuine document of this till and sale that
// the till's own ledger does not show drawn after it. Sale 5601's own online NFC-e, sent with
// its answer lost and replaced by that contingency document; sale 5602's older NFC-e, of the
// basket the sales system sold before under the same number (the mark naming none, the sale's
// record rewritten to list it last). Each contingency document is transmitted as it is and
// authorized; nothing says it was replaced, and each sale ends with one live NFC-e.
TEST_F(VendaPropria, MarcaSemValorPlantadaNaoDerrubaOCupom) {
  PrepararLoja(1, {{"5601", "71.00"}, {"5602", "72.00"}});
  FSim->Roteiro("{}");
  const std::string antiga5602 = Vender(0, "5602");
  NovaCestaNoNumero("5602", "2", "37.00", "74.00");
  std::map<std::string, std::string> contingencia;
  // 5601's online NFC-e authorized at the authority while the till heard nothing of it, neither
  // from the send nor from the consultation: the sale goes on in contingency.
  FSim->Roteiro(R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, )"
                R"("NFeConsultaProtocolo4": {"http_status": 500, "times": -1}})");
  Rodar(0, "5601");
  contingencia["5601"] = ChaveDoRetorno(0);
  const std::string online5601 = LerChaveOnline(Salvos(0), contingencia["5601"]);
  ASSERT_EQ(online5601.size(), 44u) << Log(0);
  FSim->Roteiro(kSefazInalcancavel);
  Rodar(0, "5602");
  contingencia["5602"] = ChaveDoRetorno(0);
  for (const auto& [venda, chave] : contingencia) {
    ASSERT_EQ(chave.size(), 44u) << venda << "\n" << Log(0);
    ASSERT_EQ(chave[34], '9') << venda << "\n" << Log(0);
  }
  MarcarSemValor(Salvos(0), contingencia["5601"], "Substituída.", online5601, 539);
  MarcarSemValor(Salvos(0), contingencia["5602"], "Substituída.");
  teste::GravarArquivo(ArquivoDaVenda(Salvos(0), Identidade(0), "5602"),
                       contingencia["5602"] + "\n" + antiga5602 + "\n");
  FSim->Roteiro("{}");
  RegularizarNoPainel(0);
  EXPECT_EQ(Log(0).find("já substituída"), std::string::npos) << Log(0);
  Retaguarda r(Caixa(0), Base(0));
  for (const auto& [venda, chave] : contingencia) {
    SCOPED_TRACE(venda);
    EXPECT_GE(PedidosDeAutorizacao(*FSim, chave), 1) << Log(0);
    EXPECT_EQ(r.Situacao(chave).first, 100) << Log(0);
    EXPECT_FALSE(SemValor(Salvos(0), chave));
  }
  EXPECT_EQ(r.Situacao(antiga5602).first, 100);
  JulgarLoja([](const std::string&) { return 0; });
}

}  // namespace
}  // namespace zelt::nfce
