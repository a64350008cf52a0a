// dunvar and korvesh as the user runs them: the real programs in a tmux pane, copied into a
// scratch folder with the shop's tables (their "C:\" is the program's folder, so the XML lies
// in a folder "nfe" there), driven by keys and judged by the screen and by python3-dbfread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "apps/xmlimport/xmlimport.hpp"
#include "platform/core/text.hpp"
#include "platform/tui/sessao_tmux.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"
#include "support/processo_interrompido.hpp"
#include "tabelas_loja.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::Aspas;
using teste::GravarArquivo;
using teste::PastaDescartavel;
using teste::TSessaoTmux;
using teste::Trocar;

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

  // Every record of the shop's tables as python3-dbfread reads them: the live ones, and with
  // comDeletados the deleted ones too.
  std::string Tabelas(bool comDeletados = true) {
    GravarArquivo(Pasta / "tabelas.py",
                  "import sys\nfrom dbfread import DBF\n"
                  "for nome in ('CADPRO', 'XML_SAI', 'XML_ENT', 'LANCTO', 'LANCTO2'):\n"
                  "    t = DBF(sys.argv[1] + '/' + nome + '.DBF', encoding='cp850', load=True)\n"
                  "    print(nome, [list(r.values()) for r in t.records])\n"
                  "    if sys.argv[2] == '1': print(nome, 'deleted', [list(r.values()) for r in t.deleted])\n");
    return teste::SaidaDoComando(teste::Python() + " -W ignore " + Aspas(Pasta / "tabelas.py") + " " +
                                 Aspas(*Pasta) + (comDeletados ? " 1" : " 0"));
  }

  // Chooses the one file of "nfe" in the program just opened: the dialog's defaults.
  void Escolher(TSessaoTmux& s) {
    EXPECT_TRUE(s.Esperar("LOCAL DO ARQUIVO......:"));
    s.Teclas({"Enter", "Enter"});
    EXPECT_TRUE(s.Esperar(".xml"));
    s.Teclas({"Enter"});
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
  ASSERT_TRUE(s.Esperar("DIRETÓRIO ORIGEM......:"));
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("nota.xml"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Anote este Produto: Z5 / COLA BRANCA e ajuste no Estoque"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Processo Concluído com Sucesso!!!"));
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
    ASSERT_TRUE(s.Esperar("DIRETÓRIO ORIGEM......:"));
    // The folder typed in lower case finds "nfe" all the same (the entry upper-cases it).
    s.Teclas({"Enter"});
    s.Digitar("nfe");
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("ruim.xml"));
    s.Teclas({"Escape"});
    ASSERT_TRUE(s.Esperar("O diretório de origem está vazio, Favor Verificar!"));
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("SAIDA 0"));
  }
  {
    auto s = loja.Abrir();
    ASSERT_TRUE(s.Esperar("DIRETÓRIO ORIGEM......:"));
    s.Teclas({"Enter", "Enter", "Enter"});
    ASSERT_TRUE(s.Esperar("Erro ao processar o arquivo: Na linha: 3"));
    EXPECT_NE(s.Tela().find("Tag Erro na tag: infNFe"), std::string::npos) << s.Tela();
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("SAIDA 0"));
    EXPECT_EQ(s.Tela().find("Processo Concluído com Sucesso!!!"), std::string::npos);
  }
  EXPECT_EQ(loja.Contagem("LANCTO.DBF", "CODFOR"), "2 0 ANTIGO0");
  EXPECT_EQ(loja.Contagem("XML_ENT.DBF", "CODIGO"), "1 0 VELHO");
}

// The alert box breaks a message only where the program broke it: the reader's advice keeps its
// "&amp;)" on one row, and each part the program put on a line of its own starts a row.
TEST(ProgramaTmux, CaixaQuebraSoOndeOProgramaQuebrou) {
  for (const char* programa : {ZELT_DUNVAR_EXE, ZELT_KORVESH_EXE}) {
    SCOPED_TRACE(programa);
    TLoja loja(
        programa,
        {{"amp.xml", "<NFe>\n<infNFe>\n<xProd>PÃO & LEITE; INTEGRAL</xProd>\n</infNFe>\n</NFe>"}});
    auto s = loja.Abrir();
    loja.Escolher(s);
    ASSERT_TRUE(s.EsperarNaCaixa("o caractere & se escreve &amp;)"));
    std::vector<std::string> linhas;  // the box's rows, without frame and margins
    for (const std::string& linha : Dividir(s.Tela(), '\n')) {
      const auto a = linha.find("║");
      const auto b = linha.rfind("║");
      if (a != std::string::npos && a != b) linhas.push_back(Trim(linha.substr(a + 3, b - a - 3)));
    }
    for (const char* inicio :
         {"Erro ao processar o arquivo: Na linha: 3", "Erro: '&' sem uma referência completa",
          "Tag Erro na tag: xProd", "Tag Início na linha: 3"})
      EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(),
                              [&](const std::string& l) { return l.rfind(inicio, 0) == 0; }),
                1)
          << inicio << "\n"
          << s.Tela();
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("SAIDA 0"));
  }
}

// The shop's NF-e of the sample with its items (P1 known to CADPRO, Z5 not).
std::string NotaDaAmostra() { return teste::LerArquivo(fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/xmlimport/nfe/nota.xml"); }

// A file that is no NF-e with items, or a value or a table the import cannot take: the message
// in its box, then the program ends, and every table reads as before, deleted records too.
TEST(ProgramaTmux, RecusasDeixamAsTabelasComoEstavam) {
  const std::string nota = NotaDaAmostra();
  const struct {
    const char* programa;
    std::string xml;
    bool truncarItens;
    const char* mensagem;
  } casos[] = {
      {ZELT_DUNVAR_EXE,
       R"(<procEventoNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00"><evento/></procEventoNFe>)", false,
       "O arquivo nota.xml não é uma NF-e: o documento é <procEventoNFe>,"},
      {ZELT_KORVESH_EXE, R"(<cteProc xmlns="http://www.portalfiscal.inf.br/cte"><CTe/></cteProc>)", false,
       "não é uma NF-e: o documento é <cteProc>,"},
      {ZELT_DUNVAR_EXE, "<foo/>", false, "não é uma NF-e: o documento é <foo>,"},
      {ZELT_KORVESH_EXE, std::regex_replace(nota, std::regex(R"(<det nItem="\d">[^]*?</det>)"), ""), false,
       "A NF-e do arquivo nota.xml não tem itens"},
      {ZELT_DUNVAR_EXE, Trocar(nota, "<qCom>1.0000</qCom>", "<qCom>123456789.5</qCom>"), false,
       "No item 002 (código Z5), o valor \"123456789.5\" de qCom não cabe no campo QTDE (N 12,4) da tabela "
       "XML_SAI.DBF."},
      {ZELT_KORVESH_EXE, Trocar(nota, "<vProd>10.50</vProd>", "<vProd>" + std::string(400, '7') + "</vProd>"), false,
       "de vProd não cabe no campo TOTAL (N 14,2) da tabela XML_ENT.DBF."},
      {ZELT_KORVESH_EXE, nota, true, "Não foi possível abrir as tabelas da loja."},
      {ZELT_DUNVAR_EXE,
       Trocar(nota, "<nfeProc", "<!DOCTYPE nfeProc [<!ENTITY doce \"de açúcar\">]>\n<nfeProc"), false,
       "O arquivo traz uma declaração <!DOCTYPE>"},
      {ZELT_KORVESH_EXE, "", false, "O arquivo nota.xml está vazio (0 bytes)"},
      {ZELT_DUNVAR_EXE, Trocar(nota, "Pão", "P\xE3o"), false, "texto que não é UTF-8 válido (byte 0xE3)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    TLoja loja(c.programa, {{"nota.xml", c.xml}});
    if (c.truncarItens) fs::resize_file(loja.Pasta / "XML_ENT.DBF", fs::file_size(loja.Pasta / "XML_ENT.DBF") - 40);
    const std::string antes = loja.Tabelas();
    ASSERT_NE(antes.find("ANTIGO1"), std::string::npos) << antes;
    auto s = loja.Abrir();
  loja.Escolher(s);
    ASSERT_TRUE(s.EsperarNaCaixa(c.mensagem));
    EXPECT_NE(s.TextoDaCaixa().find("Nenhuma tabela da loja foi alterada."), std::string::npos);
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("SAIDA 0"));
    EXPECT_EQ(s.Tela().find("Sucesso"), std::string::npos);
    EXPECT_EQ(loja.Tabelas(), antes);
  }
}

// The file chosen in the list is gone when Enter is pressed: the dialog says so and that nothing
// was changed, and starts over; Esc then ends the program with every table as it was.
TEST(ProgramaTmux, ArquivoRemovidoDepoisDeListado) {
  TLoja loja(ZELT_DUNVAR_EXE, {{"nota.xml", NotaDaAmostra()}});
  const std::string antes = loja.Tabelas();
  auto s = loja.Abrir();
  ASSERT_TRUE(s.Esperar("LOCAL DO ARQUIVO......:"));
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("nota.xml"));
  fs::remove(loja.Pasta / "nfe" / "nota.xml");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.EsperarNaCaixa("O Local Indicado não existe, Favor verificar, Obrigado!"));
  EXPECT_NE(s.TextoDaCaixa().find("Nenhuma tabela da loja foi alterada."), std::string::npos) << s.TextoDaCaixa();
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("LOCAL DO ARQUIVO......:"));
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("SAIDA 0"));
  EXPECT_EQ(loja.Tabelas(), antes);
}

// A FIFO under a journal's name (whose open would wait for a writer for ever) holds neither
// program's start, whichever kind's journal it stands for: the box says what it is and that no
// table changed, and the program goes on to its dialog; the FIFO stays for the shop to remove.
TEST(ProgramaTmux, FifoComNomeDeDiarioNaoPrendeAPartida) {
  for (const char* programa : {ZELT_DUNVAR_EXE, ZELT_KORVESH_EXE}) {
    for (const std::string diario : {"IMPORTACAO_XML_SAI.JNL", "IMPORTACAO_XML_ENT.JNL"}) {
      SCOPED_TRACE(fs::path(programa).filename().string() + ", " + diario);
      TLoja loja(programa);
      ASSERT_EQ(::mkfifo((loja.Pasta / diario).c_str(), 0600), 0);
      const std::string antes = loja.Tabelas();
      auto s = loja.Abrir();
      ASSERT_TRUE(s.EsperarNaCaixa(
          "O registro de importação " + diario +
          " é uma FIFO (pipe nomeado), não um arquivo comum: não foi lido, e nenhuma "
          "tabela foi alterada. Remova-o da pasta das tabelas."));
      s.Teclas({"Enter"});
      ASSERT_TRUE(s.Esperar("LOCAL DO ARQUIVO......:"));
      s.Teclas({"Escape"});
      ASSERT_TRUE(s.Esperar("SAIDA 0"));
      EXPECT_EQ(loja.Tabelas(), antes);
      struct stat st {};
      EXPECT_TRUE(::lstat((loja.Pasta / diario).c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
  }
}

// An NF-e whose elements carry the namespace's prefix imports as the same file without one.
TEST(ProgramaTmux, NfeComPrefixoImportaComoSemPrefixo) {
  const std::string nota = NotaDaAmostra();
  std::vector<std::string> tabelas;
  for (const std::string& xml : {nota, teste::ComPrefixoNfe(nota)}) {
    TLoja loja(ZELT_DUNVAR_EXE, {{"nota.xml", xml}});
    auto s = loja.Abrir();
  loja.Escolher(s);
    ASSERT_TRUE(s.EsperarNaCaixa("Anote este Produto: Z5 / COLA BRANCA e ajuste no Estoque"));
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("Processo de Importação do XML concluído com Sucesso!!!"));
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("SAIDA 0"));
    tabelas.push_back(loja.Tabelas());
  }
  EXPECT_NE(tabelas[0].find("'P1', '000101', 'PÃO DE AÇÚCAR'"), std::string::npos) << tabelas[0];
  EXPECT_EQ(tabelas[1], tabelas[0]);
}

// A run whose terminal is closed half-way, and the work table's bag left damaged as a run
// killed while building it leaves it: the next run imports, and the tables read as after one
// complete import (the earlier runs' movements stay marked deleted).
TEST(ProgramaTmux, ExecucaoInterrompidaSeguidaDeUmaNormal) {
  TLoja completa(ZELT_KORVESH_EXE);
  {
    auto s = completa.Abrir();
    completa.Escolher(s);
    ASSERT_TRUE(s.EsperarNaCaixa("Anote este Produto"));
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("Processo Concluído com Sucesso!!!"));
  }
  TLoja loja(ZELT_KORVESH_EXE);
  const std::string antes = loja.Tabelas();
  {
    auto s = loja.Abrir();
  loja.Escolher(s);
    ASSERT_TRUE(s.EsperarNaCaixa("Anote este Produto"));
  }  // the tmux server goes, and the program with its terminal
  // The box comes before the first write: nothing changed, nothing to finish.
  EXPECT_EQ(loja.Tabelas(), antes);
  EXPECT_FALSE(fs::exists(xmlimport::ArquivoDoDiario(loja.Pasta / "", xmlimport::TVariante::Entrada)));
  const fs::path bag = loja.Pasta / "tmpNFE_TEXT.cdx";
  ASSERT_TRUE(fs::exists(bag));
  fs::resize_file(bag, fs::file_size(bag) / 2);
  auto s = loja.Abrir();
  loja.Escolher(s);
  ASSERT_TRUE(s.EsperarNaCaixa("Anote este Produto"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Processo Concluído com Sucesso!!!"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("SAIDA 0"));
  EXPECT_EQ(loja.Tabelas(false), completa.Tabelas(false));
}

// Dunvar's import of the sample, by the library, on the shop's folder (its clock that of the
// programs' runs here); with a stop, killed (SIGKILL) at the n-th write of its writing step.
void ImportarDunvar(const fs::path& pasta, int morrerNaEscrita = 0) {
  const auto importar = [&](const std::function<void()>& aposGravar) {
    const TRelogioFixo relogio(TDateTime::EncodeDate(2026, 3, 6));
    xmlimport::TImportador imp(xmlimport::TVariante::Saida, pasta, {[](const std::string&) {}, aposGravar}, relogio);
    return imp.Preparar(pasta / "nfe" / "nota.xml") && imp.ImportarItens();
  };
  if (morrerNaEscrita == 0) {
    ASSERT_TRUE(importar({}));
    return;
  }
  ASSERT_TRUE(teste::MortoNoPonto([&](const auto& aqui) {
    int escritas = 0;
    importar([&] {
      if (++escritas == morrerNaEscrita) aqui();
    });
  }));
}

// Dunvar killed in the middle of its writing (the earlier movements deleted, the item table
// emptied, one item written): the next start, of Korvesh, finishes that import first and says
// so, then opens its own dialog; the tables read as after Dunvar's complete import.
TEST(ProgramaTmux, KorveshConcluiAImportacaoInterrompidaDoDunvar) {
  TLoja completa(ZELT_KORVESH_EXE), loja(ZELT_KORVESH_EXE);
  ImportarDunvar(completa.Pasta / "");
  ImportarDunvar(loja.Pasta / "", 5);
  const fs::path diario = xmlimport::ArquivoDoDiario(loja.Pasta / "", xmlimport::TVariante::Saida);
  ASSERT_TRUE(fs::exists(diario));
  ASSERT_NE(loja.Tabelas(false), completa.Tabelas(false));
  auto s = loja.Abrir();
  ASSERT_TRUE(s.EsperarNaCaixa("A importação da nota 77 (arquivo nota.xml) no Dunvar foi interrompida antes do fim e "
                               "foi concluída agora: XML_SAI e LANCTO2 têm todos os itens e movimentos dessa nota."));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("LOCAL DO ARQUIVO......:"));
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("SAIDA 0"));
  EXPECT_FALSE(fs::exists(diario));
  EXPECT_EQ(loja.Tabelas(false), completa.Tabelas(false));
}

}  // namespace
}  // namespace zelt
