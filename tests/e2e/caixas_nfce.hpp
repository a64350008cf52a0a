// tests/e2e/caixas_nfce.hpp
// A shop of several tills, end to end: a program folder per till (its own store, receipt printer
// on a file, and its own save folder, or one save folder for all of them), one Gorvel data folder
// holding the shop's numbering file and the sales (VENDA<sale>.DBF, one FORPAG), one authority
// simulator, and the real nfce program run as the sales system runs it; the panel's "Emitir
// Offline" run in this process. JulgarLoja reads the end state at the authority and in every
// store. A till's runs may start behind a command of its own (Maquina: another machine, as
// nfce_maquinas_test.cpp makes one) that shows the program folder at another path.
//   class MeuTeste : public CaixasDaLoja { ... };
//   PrepararLoja(2, {{"501", "11.00"}, {"502", "12.00"}});
//   Rodar(0, "501");                       // till 1 sells 501 to its end
//   auto p = Iniciar(1, "502", "número reservado no livro");   // stops itself there
//   NovaCestaNoNumero("501", "2", "5.50", "11.00");   // the sales system numbers 501 again
//   Cancelar(0);                                      // "nfce C" on till 1
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/reemissao.hpp"
#include "e2e/nfce_processo.hpp"
#include "e2e/retaguarda_nfce.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/processo_filho.hpp"
#include "support/queda_de_energia.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"

namespace zelt::nfce {

using VariaveisDoCaixa = std::vector<std::pair<std::string, std::string>>;

// The value of the document's obsCont of that xCampo, as the till wrote it; "" without one.
inline std::string ObservacaoDoContribuinte(const std::string& documento, const std::string& campo) {
  std::smatch m;
  const std::regex r("<obsCont xCampo=\"" + campo + "\">\\s*<xTexto>([^<]*)</xTexto>");
  return std::regex_search(documento, m, r) ? m[1].str() : std::string();
}

class CaixasDaLoja : public ::testing::Test {
 protected:
  // The simulator, the tills' folders and the sales: one item and one cash payment each, of
  // its own total (so its documents are told by their vNF).
  void PrepararLoja(int caixas, const std::map<std::string, std::string>& totais) {
    FSim = SimuladorDaLoja();
    FTotais = totais;
    std::filesystem::create_directories(Gorvel());
    for (int c = 0; c < caixas; ++c) {
      FCaixas.push_back(FPasta / ("caixa" + std::to_string(c + 1)));
      std::filesystem::create_directories(Caixa(c));
      teste::PrepararPastaNfce(Caixa(c), FSim->Url("/ws/"));
    }
    for (const auto& [venda, total] : totais) {
      teste::ItemVenda item;
      item.Numero = venda;
      item.PrUnit = total;
      teste::GravarItens(Gorvel() / ("VENDA" + venda + ".DBF"), teste::SistemaVendas::Gorvel,
                         {item});
    }
    GravarPagamentos();
  }

  // The sales system (reinstalled, or put back from a copy) uses the sale's number again for
  // another customer's basket: qtde of the same item at prUnit, of that total. The basket sold
  // before stays a sale of its own, judged beside the new one.
  void NovaCestaNoNumero(const std::string& venda, const std::string& qtde,
                         const std::string& prUnit, const std::string& total) {
    FCestasAnteriores.emplace_back(venda, FTotais.at(venda));
    FTotais[venda] = total;
    teste::ItemVenda item;
    item.Numero = venda;
    item.Qtde = qtde;
    item.PrUnit = prUnit;
    teste::GravarItens(Gorvel() / ("VENDA" + venda + ".DBF"), teste::SistemaVendas::Gorvel, {item});
    GravarPagamentos();
  }

  // FORPAG: one cash payment of each sale's total.
  void GravarPagamentos() const {
    std::vector<teste::PagamentoVenda> pagamentos;
    for (const auto& [venda, total] : FTotais) pagamentos.push_back({venda, "CD", total});
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", teste::SistemaVendas::Gorvel, pagamentos);
  }

  std::filesystem::path Caixa(int c) const { return FCaixas.at(static_cast<std::size_t>(c)); }
  std::filesystem::path Base(int c) const { return Caixa(c) / "Base" / "NFCe.sqlite"; }
  std::filesystem::path Gorvel() const { return FPasta / "gorvel"; }
  // The till's save folder (Arquivos/PathNFe).
  std::filesystem::path Salvos(int c) const {
    return FPastaComum ? FPasta / "xml-da-loja" : Caixa(c) / "nfe";
  }
  // The till's identity, as its program folder keeps it.
  std::string Identidade(int c) const {
    return TZeltIniFile(Caixa(c) / kArquivoCaixa).ReadString("Caixa", "Id", "");
  }
  std::string Log(int c) const { return teste::LerArquivo(Caixa(c) / kArquivoLog); }
  // dbconfig.txt naming the till's own store (a program folder moved or copied names the old one).
  void ApontarBanco(int c) const {
    teste::GravarArquivo(Caixa(c) / kArquivoDbConfig, Base(c).string() + "\r\n");
  }

  // Written before each run: the in-process transmission saves the settings too.
  void Configurar(int c) {
    std::vector<teste::AjusteIni> ajustes = {{"Arquivos", "Salvar", "1"},
                                   {"Arquivos", "PathNFe", Salvos(c).string()},
                                   {"Arquivos", "SalvarPathEvento", "1"},
                                   {"Arquivos", "PathEvento", (Caixa(c) / "eventos").string()},
                                   {"Arquivos", "PathInu", (Caixa(c) / "inu").string()},
                                   {"DANFE", "TipoDANFCE", "1"},
                                   {"PosPrinter", "Modelo", "0"},
                                   {"PosPrinter", "Porta", (Caixa(c) / "cupom.txt").string()},
                                   {"Alias", "pathgorvel", Gorvel().string()},
                                   {"WebService", "TimeOut", "15000"}};
    const auto mais = FAjustesDoCaixa.find(c);
    if (mais != FAjustesDoCaixa.end()) ajustes.insert(ajustes.end(), mais->second.begin(), mais->second.end());
    teste::GravarConfiguracaoNfce(Caixa(c), ajustes);
    // Settings the shop wrote at another moment than this run (a copy keeps the original's).
    if (const auto escrito = FAjustesEscritosEm.find(c); escrito != FAjustesEscritosEm.end())
      std::filesystem::last_write_time(Caixa(c) / "nfce.ini", escrito->second);
    teste::GravarArquivo(Caixa(c) / "roteiro", "");
  }

  // The till's machine: the command its runs start behind (none: this machine) and the path
  // its program folder has there (NFCE_HOME).
  virtual std::vector<std::string> Maquina(int) const { return {}; }
  virtual std::filesystem::path PastaNaMaquina(int c) const { return Caixa(c); }

  // "nfce E 1 VENDA<venda>.DBF" started on the till; with parada, it stops itself at that mark.
  std::unique_ptr<teste::ProcessoFilho> Iniciar(int c, const std::string& venda,
                                                const std::string& parada = "",
                                                const VariaveisDoCaixa& extra = {}) {
    return IniciarComando(c, {"E", "1", "VENDA" + venda + ".DBF"}, "saida-" + venda + ".txt",
                          parada, extra);
  }

  // The sales system's "nfce C" on the till: its last sale cancelled.
  void Cancelar(int c) {
    const auto p = IniciarComando(c, {"C"}, "saida-C.txt");
    Terminar(*p);
  }

  // nfce with those arguments started on the till as the sales system starts it, its output in
  // the program folder's file saida.
  std::unique_ptr<teste::ProcessoFilho> IniciarComando(int c, std::vector<std::string> argumentos,
                                                       const std::string& saida,
                                                       const std::string& parada = "",
                                                       const VariaveisDoCaixa& extra = {}) {
    Configurar(c);
    VariaveisDoCaixa v = {{"NFCE_HOME", PastaNaMaquina(c).string()},
                          {"QT_QPA_PLATFORM", "offscreen"},
                          {"ZELT_UI_ROTEIRO", (Caixa(c) / "roteiro").string()},
                          {"ZELT_UI_TRANSCRICAO", (Caixa(c) / "transcricao").string()},
                          {"XDG_DATA_HOME", (Caixa(c) / "xdg").string()},
                          {"CUPS_SERVER", (Caixa(c) / "sem-cups.sock").string()},
                          teste::SaidaDoAcerto(PastaNaMaquina(c))};
    if (!parada.empty()) {
      v.push_back({"ZELT_NFCE_FASES", "1"});
      v.push_back({"ZELT_NFCE_PARAR_EM", parada});
    }
    v.insert(v.end(), extra.begin(), extra.end());
    teste::AmbienteAplicado ambiente(v);
    std::vector<std::string> comando = Maquina(c);
    comando.push_back(ZELT_NFCE_EXE);
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    return std::make_unique<teste::ProcessoFilho>(comando, Caixa(c) / saida);
  }

  // Waits for the run's end (a bound for one that hangs, not a measure of anything), and then
  // for what the tills' runs left to settlements of their own (teste::EsperarAcerto).
  void Terminar(teste::ProcessoFilho& p) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (p.Vivo() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(p.Vivo()) << "nfce não terminou:\n" << p.Saida();
    ASSERT_EQ(p.Parar(), 0) << p.Saida();
    for (const std::filesystem::path& caixa : FCaixas) EXPECT_EQ(teste::EsperarAcerto(caixa), "");
  }

  void Rodar(int c, const std::string& venda) {
    const auto p = Iniciar(c, venda);
    Terminar(*p);
  }

  // A run stopped at that mark of its road, then killed (its machine's power stays on).
  void RodarEMatar(int c, const std::string& venda, const std::string& parada) {
    const auto p = Iniciar(c, venda, parada);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (p->Vivo() && !p->Parado() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(p->Vivo()) << "nfce terminou antes da parada:\n" << p->Saida();
    p->Matar();
  }

  // The sales system's answer file of the till's last run: (Resultado, Mensagem).
  std::pair<std::string, std::string> Retorno(int c) const {
    TZeltIniFile r;
    r.SetText(teste::LerArquivo(Caixa(c) / kArquivoRetorno));
    return {r.ReadString("Retorno", "Resultado", ""), r.ReadString("Retorno", "Mensagem", "")};
  }

  // The key Retorno.ini names (ChaveXML).
  std::string ChaveDoRetorno(int c) const {
    TZeltIniFile r;
    r.SetText(teste::LerArquivo(Caixa(c) / kArquivoRetorno));
    return r.ReadString("Retorno", "ChaveXML", "");
  }

  // As the shop does at the panel of each till: every pending document transmitted, every open
  // settlement retried, every number to void voided ("Emitir Offline").
  // A number shown "A inutilizar, a confirmar" is the shop's to decide: having looked at every
  // till's save folder (no document of that number anywhere), it voids it on the operations
  // window's "Inutilização" page, which records what the authority answered (voided now, or
  // voided before by the till whose number it is); one a document holds stays shown.
  void RegularizarNoPainel(int c, const std::vector<TRespostaRoteiro>& respostas = {}) {
    Configurar(c);
    Retaguarda r(Caixa(c), Base(c));
    for (const TRespostaRoteiro& resposta : respostas) r.Dialogos.Acrescentar(resposta.Id, resposta.Resposta);
    {
      std::stringstream aConfirmar(teste::Sqlite(
          Base(c), "SELECT CHAVE_ACESSO FROM nota WHERE CANCELADA IN (3, 4) AND RETORNO LIKE '%" +
                       std::string(kAInutilizarAConfirmar) + "%'"));
      const std::map<std::string, std::string> documentos = DocumentosAssinados();
      for (std::string chave; aConfirmar >> chave;) {
        if (chave.size() != 44) continue;
        bool usado = false;
        for (const auto& [outra, documento] : documentos)
          usado = usado || outra.compare(6, 28, chave, 6, 28) == 0;
        if (usado) continue;
        const int numero = std::stoi(chave.substr(25, 9)), serie = std::stoi(chave.substr(22, 3));
        const int modelo = std::stoi(chave.substr(20, 2));
        const std::string justificativa = "Numero nao utilizado, conferido pela loja";
        TNFeInutilizacao& inu = r.NFe.WebServices().Inutilizacao();
        inu.Clear();
        try {
          r.NFe.WebServices().Inutiliza(chave.substr(6, 14), justificativa,
                                        2000 + std::stoi(chave.substr(2, 2)), modelo, serie, numero,
                                        numero);
        } catch (const std::exception& e) {
          // Voided already, by the till whose number it is: the authority's answer settles it.
          EXPECT_EQ(inu.cStat(), 563) << "caixa " << c + 1 << ", número " << numero << ": " << e.what();
        }
        RegistrarInutilizacaoDaLoja(*r.Controlador, *r.Conf, inu, justificativa);
      }
    }
    std::stringstream notas(teste::Sqlite(
        Base(c), "SELECT ID || ' ' || NUMNF FROM nota WHERE (OFF_LINE = '1' AND CANCELADA = 0 "
                 "AND IFNULL(CHAVE_ACESSO, '') <> '') OR CANCELADA IN (3, 4) ORDER BY ID"));
    for (std::string id, numnf; notas >> id >> numnf;) {
      // As the panel does, a note an earlier one settled meanwhile is no longer offered.
      if (teste::Sqlite(Base(c), "SELECT count(*) FROM nota WHERE ID = " + id +
                                     " AND ((OFF_LINE = '1' AND CANCELADA = 0) OR CANCELADA IN (3, 4))") == "0")
        continue;
      EXPECT_NO_THROW(pEmiteNFCeOffline(*r.Controlador, *r.Conf, std::stoll(id), numnf))
          << "caixa " << c + 1 << ", nota " << id << "\n"
          << Log(c);
    }
    for (const teste::TDanfeGravador* d : {&r.Danfes.Fortes, &r.Danfes.EscPos, &r.Danfes.A4})
      FImpressosNoPainel.insert(FImpressosNoPainel.end(), d->Impressos.begin(), d->Impressos.end());
  }

  // The keys of the receipts the till's printer took, as the store records them (IMPRESSA is
  // set once the printer took the receipt, never before).
  std::vector<std::string> ChavesImpressas(int c) const {
    std::vector<std::string> chaves;
    std::stringstream s(teste::Sqlite(Base(c), "SELECT CHAVE_ACESSO FROM nota WHERE IMPRESSA = 1"));
    for (std::string chave; s >> chave;) chaves.push_back(chave);
    return chaves;
  }

  // Every document a till signed: as the authority received it, and as saved (one never sent is
  // known only in its save folder). Key -> the NFe's infNFe.
  std::map<std::string, std::string> DocumentosAssinados() const {
    std::map<std::string, std::string> documentos;
    const std::regex idNFe("<infNFe[^>]*Id=\"NFe(\\d{44})\"");
    for (const teste::RequisicaoRegistrada& r : FSim->Requisicoes()) {
      if (r.Caminho() != "/ws/NFeAutorizacao4") continue;
      for (std::sregex_iterator i(r.Corpo.begin(), r.Corpo.end(), idNFe), fim; i != fim; ++i) {
        const std::size_t inicio = static_cast<std::size_t>(i->position());
        documentos.emplace((*i)[1].str(),
                           r.Corpo.substr(inicio, r.Corpo.find("</infNFe>", inicio) - inicio));
      }
    }
    std::set<std::filesystem::path> pastas;
    for (std::size_t c = 0; c < FCaixas.size(); ++c) pastas.insert(Salvos(static_cast<int>(c)));
    for (const std::filesystem::path& pasta : pastas) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(pasta, ec)) {
        const std::string nome = e.path().filename().string();
        if (nome.size() == 52 && nome.ends_with("-nfe.xml"))
          documentos.emplace(nome.substr(0, 44), teste::LerArquivo(e.path()));
      }
    }
    return documentos;
  }

  // The numbers voided at the authority (each once).
  std::set<int> NumerosInutilizados() const {
    std::set<int> inutilizados;
    const std::regex faixa("<nNFIni>(\\d+)</nNFIni><nNFFin>(\\d+)</nNFFin>");
    for (const teste::RequisicaoRegistrada& r : FSim->Requisicoes()) {
      if (r.Caminho() != "/ws/NFeInutilizacao4" ||
          r.Resumo.find("<cStat>102</cStat>") == std::string::npos)
        continue;
      std::smatch m;
      if (!std::regex_search(r.Corpo, m, faixa)) {
        ADD_FAILURE() << "inutilização sem faixa: " << r.Corpo;
        continue;
      }
      for (int n = std::stoi(m[1]); n <= std::stoi(m[2]); ++n)
        EXPECT_TRUE(inutilizados.insert(n).second) << "número " << n << " inutilizado duas vezes";
    }
    return inutilizados;
  }

  // The end state, at the authority and in every store: each sale of FTotais (and each earlier
  // basket of a number used again, FCestasAnteriores) has one live authorized NFC-e, of its
  // total, naming that sale and the till caixaDaVenda says sold it (as that till's identity
  // stands now, or as FIdentidadeDaVenda names it); no number is on two authorized documents nor
  // voided; every receipt printed is of an authorized document (or of one the sales system
  // cancelled, FCanceladasPelaLoja); and, with semAbertos, no ledger keeps a number open.
  template <class CaixaDaVenda>
  void JulgarLoja(CaixaDaVenda caixaDaVenda, bool semAbertos = true) {
    const std::map<std::string, std::string> documentos = DocumentosAssinados();
    Retaguarda retaguarda(Caixa(0), Base(0));
    std::map<std::string, std::multiset<std::string>> cestas;  // sale -> the totals of its baskets
    for (const auto& [venda, total] : FTotais) cestas[venda].insert(total);
    for (const auto& [venda, total] : FCestasAnteriores) cestas[venda].insert(total);
    std::map<std::string, int> situacao;
    std::map<int, std::vector<std::string>> autorizadasPorNumero;
    std::map<std::string, std::multiset<std::string>> autorizadasPorVenda;  // sale -> their vNF
    for (const auto& [chave, documento] : documentos) {
      const int cStat = retaguarda.Situacao(chave).first;
      situacao[chave] = cStat;
      if (cStat != 100) continue;
      autorizadasPorNumero[std::stoi(chave.substr(25, 9))].push_back(chave);
      const std::string venda = ObservacaoDoContribuinte(documento, "Venda");
      autorizadasPorVenda[venda].insert(Valor(documento, "vNF"));
      if (cestas.count(venda) == 0) continue;
      const auto assinada = FIdentidadeDaVenda.find(venda);
      EXPECT_EQ(ObservacaoDoContribuinte(documento, "Caixa"),
                assinada != FIdentidadeDaVenda.end() ? assinada->second
                                                     : Identidade(caixaDaVenda(venda)))
          << "NFC-e " << chave << " da venda " << venda;
    }
    std::string livros;
    for (std::size_t c = 0; c < FCaixas.size(); ++c)
      livros += "caixa " + std::to_string(c + 1) + ":\n" +
                teste::Sqlite(Base(static_cast<int>(c)),
                              "SELECT NNF, ESTADO FROM NFCE_LIVRO ORDER BY NNF") + "\n";
    for (const auto& [numero, chaves] : autorizadasPorNumero)
      EXPECT_EQ(chaves.size(), 1u) << "número " << numero << " em duas NFC-e autorizadas\n" << livros;
    for (const auto& [venda, totais] : cestas)
      EXPECT_EQ(autorizadasPorVenda[venda], totais)
          << "venda " << venda << ": os totais das NFC-e autorizadas dela\n" << livros;
    EXPECT_EQ(autorizadasPorVenda.size(), cestas.size()) << "NFC-e autorizada de nenhuma venda";
    for (const int n : NumerosInutilizados())
      EXPECT_EQ(autorizadasPorNumero.count(n), 0u) << "número " << n << " inutilizado e autorizado";
    for (std::size_t c = 0; c < FCaixas.size(); ++c) {
      const int caixa = static_cast<int>(c);
      for (const std::string& chave : ChavesImpressas(caixa))
        EXPECT_EQ(situacao[chave], FCanceladasPelaLoja.count(chave) != 0 ? 101 : 100)
            << "cupom impresso no caixa " << c + 1 << " da NFC-e " << chave;
      if (!semAbertos) continue;
      EXPECT_EQ(teste::Sqlite(Base(caixa),
                              "SELECT count(*) FROM NFCE_LIVRO WHERE ESTADO IN ('reservado', "
                              "'registrado', 'contingencia', 'a_regularizar', 'a_inutilizar')"),
                "0")
          << livros;
    }
  }

  teste::PastaDescartavel FPasta{"zelt_e2e_caixas"};
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
  std::vector<std::filesystem::path> FCaixas;
  std::map<std::string, std::string> FTotais;
  std::vector<std::pair<std::string, std::string>> FCestasAnteriores;  // (sale, total) sold before
  std::map<int, std::vector<teste::AjusteIni>> FAjustesDoCaixa;  // settings of one till's own
  std::map<int, std::filesystem::file_time_type> FAjustesEscritosEm;  // when they were written
  bool FPastaComum = false;
  // The receipts the panel's "Emitir Offline" printed, as TDanfeGravador::Impressos says them.
  std::vector<std::string> FImpressosNoPainel;
  // Documents the sales system cancelled ("nfce C"): their receipts were valid when printed.
  std::set<std::string> FCanceladasPelaLoja;
  // Sales signed under an identity their till has left since (sale -> identity).
  std::map<std::string, std::string> FIdentidadeDaVenda;
};

}  // namespace zelt::nfce
