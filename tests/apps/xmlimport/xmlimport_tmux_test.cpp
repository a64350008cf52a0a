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

// The shop's folder with one program, its tables and the given files under "nfe"; without
// files, the sample that ships with the tests (tests/fixtures/xmlimport, the README's).
struct TLoja {
  PastaDescartavel Pasta{"zelt_xmlimport_tmux"};
  std::string Programa;

  TLoja(const char* executavel, const std::vector<std::pair<std::string, std::string>>& xmls = {}) {
    Programa = (*Pasta / fs::path(executavel).filename()).string();
    fs::copy_file(executavel, Programa);
    if (xmls.empty()) {
      fs::copy(fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/xmlimport", *Pasta,
               fs::copy_options::recursive);
      return;
    }
    teste::CriarTabelasLoja(*Pasta, {{.Codigo = "000101", .CodFor = "P1", .PercVista = 30}});
    fs::create_directory(Pasta / "nfe");
    for (const auto& [nome, texto] : xmls) GravarArquivo(Pasta / "nfe" / nome, texto);
  }
  TSessaoTmux Abrir() {
    return TSessaoTmux(Programa, {}, {"ZELT_XMLIMPORT_HOJE=20260306"}, 80, 25, (*Pasta).string());
  }

  // python3-dbfread's count of live and deleted records, and the given fields of the first
  // live record.
  std::string Contagem(const std::string& tabela, const std::string& campos) {
    GravarArquivo(
        Pasta / "conta.py",
        "import sys\nfrom dbfread import DBF\nt = DBF(sys.argv[1], encoding='cp850', load=True)\n"
        "r = t.records[0] if t.records else {}\n"
        "print(len(t.records), len(t.deleted), *[r.get(c, '-') for c in "
        "sys.argv[2].split(',')])\n");
    return teste::SaidaDoComando(teste::Python() + " -W ignore " + Aspas(Pasta / "conta.py") + " " +
                                 Aspas(Pasta / tabela) + " " + campos);
  }
};

TEST(ProgramaTmux, DunvarImportaONfeEscolhidoNaLista) {
  TLoja loja(ZELT_DUNVAR_EXE);
  GravarArquivo(loja.Pasta / "nfe" / "outra.txt", "x");
  auto s = loja.Abrir();
  ASSERT_TRUE(s.Esperar("LOCAL DO ARQUIVO......:"));
  EXPECT_NE(s.Titulo().find("Importador de Arquivo XML - Saída"), std::string::npos) << s.Titulo();
  EXPECT_NE(s.Tela().find("Localiza Arquivo XML"), std::string::npos);
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("nota.xml"));
  EXPECT_EQ(s.Tela().find("outra.txt"), std::string::npos);
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Anote este Produto: Z5 / COLA BRANCA e ajuste no Estoque"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Processo de Importação do XML concluído com Sucesso!!!"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("SAIDA 0"));
  EXPECT_EQ(loja.Contagem("XML_SAI.DBF", "CODIGO,DESCRICAO,COMAUTOR,CLIENTE"),
            "2 0 P1 PÃO DE AÇÚCAR 0.5 PADARIA SÃO JOÃO");
  EXPECT_EQ(loja.Contagem("LANCTO2.DBF", "CODFOR,CODIGO,MAR_VISTA,MAR_PRAZO,DATA,NOTA"),
            "1 2 P1 000101 30.0 40.0 2026-03-06 77");
  EXPECT_EQ(loja.Contagem("LANCTO.DBF", "CODFOR"), "2 0 ANTIGO0");  // korvesh's pair untouched
  EXPECT_NE(fs::file_size(loja.Pasta / "NFE_TEXT.FPT"), 0u);
}

TEST(ProgramaTmux, KorveshImportaAAmostra) {
  TLoja loja(ZELT_KORVESH_EXE);
  auto s = loja.Abrir();
  ASSERT_TRUE(s.Esperar("LOCAL DO ARQUIVO......:"));
  // A resized terminal repaints the dialog and starts its round again; nothing ends.
  s.Redimensionar(100, 30);
  ASSERT_TRUE(s.Esperar("DIRETORIO ORIGEM......:"));
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("nota.xml"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Anote este Produto: Z5 / COLA BRANCA e ajuste no Estoque"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Processo Concluido com Sucesso!!!"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("SAIDA 0"));
  EXPECT_EQ(loja.Contagem("XML_ENT.DBF", "CODIGO,QTDE,NOTA"), "2 0 P1 2.5 77");
  EXPECT_EQ(loja.Contagem("LANCTO.DBF", "CODFOR,EMBALAGEM"), "1 2 P1 12.0");
  EXPECT_EQ(loja.Contagem("LANCTO2.DBF", "CODFOR"), "2 0 ANTIGO0");
}

TEST(ProgramaTmux, EscOuArquivoRuimNaoTocaNasTabelas) {
  TLoja loja(ZELT_KORVESH_EXE, {{"ruim.xml", "<NFe>\n<infNFe>\n</NFe>"}});
  {
    auto s = loja.Abrir();
    ASSERT_TRUE(s.Esperar("DIRETORIO ORIGEM......:"));
    // The folder typed in lower case finds "nfe" all the same (the entry upper-cases it).
    s.Teclas({"Enter"});
    s.Digitar("nfe");
    s.Teclas({"Enter"});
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
