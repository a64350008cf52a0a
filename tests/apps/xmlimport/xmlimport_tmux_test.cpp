// dunvar and korvesh as the user runs them: the real programs in a tmux pane, copied into a
// scratch folder with the shop's tables (their "C:\" is the program's folder, so the XML lies
// in a folder "nfe" there), driven by keys and judged by the screen and by python3-dbfread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/xmlimport/xmlimport.hpp"
#include "platform/tui/sessao_tmux.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"
#include "tabelas_loja.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::Aspas;
using teste::GravarArquivo;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

// The shop's folder with one program, its tables and the given files under "nfe".
struct TLoja {
  PastaDescartavel Pasta{"zelt_xmlimport_tmux"};
  std::string Programa;

  TLoja(const char* executavel, const std::vector<std::pair<std::string, std::string>>& xmls) {
    Programa = (*Pasta / fs::path(executavel).filename()).string();
    fs::copy_file(executavel, Programa);
    teste::CriarTabelasLoja(*Pasta, {{.Codigo = "000101", .CodFor = "P1", .PercVista = 30}});
    fs::create_directory(Pasta / "nfe");
    for (const auto& [nome, texto] : xmls) GravarArquivo(Pasta / "nfe" / nome, texto);
  }
  TSessaoTmux Abrir() { return TSessaoTmux(Programa, {}, {"ZELT_XMLIMPORT_HOJE=20260306"}, 80, 25, (*Pasta).string()); }

  // python3-dbfread's count of live and deleted records, and the first live CODFOR or CODIGO.
  std::string Contagem(const std::string& tabela, const std::string& campo) {
    GravarArquivo(Pasta / "conta.py",
                  "import sys\nfrom dbfread import DBF\nt = DBF(sys.argv[1], encoding='cp850', load=True)\n"
                  "print(len(t.records), len(t.deleted), t.records[0][sys.argv[2]] if t.records else '-')\n");
    return teste::SaidaDoComando(teste::Python() + " -W ignore " + Aspas(Pasta / "conta.py") + " " +
                                 Aspas(Pasta / tabela) + " " + campo);
  }
};

const char* kNota =
    R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc versao="4.00"><NFe><infNFe versao="4.00">)"
    R"(<ide><natOp>Venda</natOp><nNF>77</nNF></ide><dest><CNPJ>1</CNPJ><xNome>Cliente</xNome></dest>)"
    R"(<det nItem="1"><prod><cProd>P1</cProd><xProd>pão</xProd><qCom>2</qCom><vUnCom>3</vUnCom></prod></det>)"
    R"(<det nItem="2"><prod><cProd>Z5</cProd><xProd>cola</xProd><qCom>1</qCom></prod></det>)"
    R"(</infNFe></NFe></nfeProc>)";

TEST(ProgramaTmux, DunvarImportaONfeEscolhidoNaLista) {
  TLoja loja(ZELT_DUNVAR_EXE, {{"nota.xml", kNota}, {"outra.txt", "x"}});
  auto s = loja.Abrir();
  ASSERT_TRUE(s.Esperar("LOCAL DO ARQUIVO......:"));
  EXPECT_NE(s.Tela().find("Localiza Arquivo XML"), std::string::npos);
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("nota.xml"));
  EXPECT_EQ(s.Tela().find("outra.txt"), std::string::npos);
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Anote este Produto: Z5 / COLA e ajuste no Estoque"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Processo de Importação do XML concluído com Sucesso!!!"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("SAIDA 0"));
  EXPECT_EQ(loja.Contagem("XML_SAI.DBF", "CODIGO"), "2 0 P1");
  EXPECT_EQ(loja.Contagem("LANCTO2.DBF", "CODFOR"), "1 2 P1");
  EXPECT_EQ(loja.Contagem("LANCTO.DBF", "CODFOR"), "2 0 ANTIGO0");  // korvesh's pair untouched
}

TEST(ProgramaTmux, EscOuArquivoRuimNaoTocaNasTabelas) {
  TLoja loja(ZELT_KORVESH_EXE, {{"ruim.xml", "<NFe>\n<infNFe>\n</NFe>"}});
  {
    auto s = loja.Abrir();
    ASSERT_TRUE(s.Esperar("DIRETORIO ORIGEM......:"));
    s.Teclas({"Enter", "Enter"});
    ASSERT_TRUE(s.Esperar("ruim.xml"));
    s.Teclas({"Escape"});
    ASSERT_TRUE(s.Esperar("O diretório de origem esta vazio, Favor Verificar!"));
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("SAIDA 0"));
  }
  {
    auto s = loja.Abrir();
    ASSERT_TRUE(s.Esperar("DIRETORIO ORIGEM......:"));
    s.Teclas({"Enter", "Enter", "Enter"});
    ASSERT_TRUE(s.Esperar("Erro ao processar o arquivo: Na linha: 3"));
    EXPECT_NE(s.Tela().find("Tag Erro na tag: infNFe"), std::string::npos) << s.Tela();
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("SAIDA 0"));
    EXPECT_EQ(s.Tela().find("Processo Concluido com Sucesso!!!"), std::string::npos);
  }
  EXPECT_EQ(loja.Contagem("LANCTO.DBF", "CODFOR"), "2 0 ANTIGO0");
  EXPECT_EQ(loja.Contagem("XML_ENT.DBF", "CODIGO"), "1 0 VELHO");
}

}  // namespace
}  // namespace zelt
