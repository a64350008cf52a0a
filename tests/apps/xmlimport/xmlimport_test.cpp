// The NF-e import of Dunvar and Korvesh on the shop's tables written by the table layer: the
// flattening of the file, the item and movement records, the messages, and what stays
// untouched after a failure. The tables are read back by our reader and by python3-dbfread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "apps/tableutil/outro_programa.hpp"
#include "apps/xmlimport/xmlimport.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/bytes_lidos.hpp"
#include "support/dbfread.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/filho_com_prazo.hpp"
#include "support/morto_na_alteracao.hpp"
#include "support/processo_filho.hpp"
#include "support/processo_interrompido.hpp"
#include "support/queda_na_tabela.hpp"
#include "tabelas_loja.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using namespace xmlimport;
using teste::Aspas;
using teste::GravarArquivo;
using teste::PastaDescartavel;
using teste::Trocar;

using TLinhaVisivel = std::tuple<std::string, std::string, std::string>;  // CAMPO, TIPO, CHAVE

std::vector<TLinhaVisivel> Visiveis(const std::vector<TLinhaNfe>& linhas) {
  std::vector<TLinhaVisivel> r;
  for (const auto& l : linhas) r.emplace_back(l.Campo, l.Tipo, l.Chave);
  return r;
}

TEST(Achatamento, CadaElementoComChaveESufixoDoItem) {
  const auto r = AchatarXml(
      R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe versao="4.00" Id="NFe35">)"
      R"(<det nItem="3"><prod><cProd>a1</cProd></prod><detExport><nDraw>1</nDraw></detExport>)"
      R"(<imposto><vTotTrib>2</vTotTrib></imposto></det><det><x/></det>)"
      R"(<total><vNF>9</vNF></total><pag><detPag><tPag>01</tPag></detPag></pag></infNFe></NFe>)");
  ASSERT_EQ(r.Erro, "");
  const std::vector<TLinhaVisivel> esperado{
      {"NFE", "{ \"XMLNS\" => \"HTTP:/", "/NFE"},
      {"INFNFE", "{ \"VERSAO\" => \"4.00\"", "/NFE/INFNFE"},
      {"DET", "{ \"NITEM\" => \"3\" }", "/NFE/INFNFE/DET003"},
      {"PROD", "HASH()", "/NFE/INFNFE/DET/PROD003"},
      {"CPROD", "HASH()", "/NFE/INFNFE/DET/PROD/CPROD003"},
      // A group whose name begins with DET takes the item suffix over.
      {"DETEXPORT", "HASH()", "/NFE/INFNFE/DET/DETEXPORT000"},
      {"NDRAW", "HASH()", "/NFE/INFNFE/DET/DETEXPORT/NDRAW000"},
      {"IMPOSTO", "HASH()", "/NFE/INFNFE/DET/IMPOSTO000"},
      {"VTOTTRIB", "HASH()", "/NFE/INFNFE/DET/IMPOSTO/VTOTTRIB000"},
      {"DET", "HASH()", "/NFE/INFNFE/DET000"},
      {"X", "HASH()", "/NFE/INFNFE/DET/X000"},
      {"TOTAL", "HASH()", "/NFE/INFNFE/TOTAL"},
      {"VNF", "HASH()", "/NFE/INFNFE/TOTAL/VNF"},
      {"PAG", "HASH()", "/NFE/INFNFE/PAG"},
      {"DETPAG", "HASH()", "/NFE/INFNFE/PAG/DETPAG000"},
      {"TPAG", "HASH()", "/NFE/INFNFE/PAG/DETPAG/TPAG000"},
  };
  EXPECT_EQ(Visiveis(r.Linhas), esperado);
  EXPECT_EQ(r.Linhas[4].Conteudo, "a1");  // the text as in the file, not upper-cased
}

TEST(Achatamento, NfeProcDaAsMesmasLinhasQueANfe) {
  const std::string nfe =
      R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe versao="4.00"><ide><nNF>7</nNF></ide>)"
      R"(<det nItem="1"><prod><xProd>Pão</xProd></prod></det></infNFe></NFe>)";
  const auto nua = AchatarXml(nfe);
  const auto proc = AchatarXml(
      R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc versao="4.00">)" + nfe +
      R"(<protNFe versao="4.00"><infProt><nProt>1</nProt></infProt></protNFe></nfeProc>)");
  ASSERT_EQ(nua.Erro, "");
  ASSERT_EQ(proc.Erro, "");
  auto soNfe = [](const std::vector<TLinhaNfe>& ls) {
    std::vector<TLinhaNfe> r;
    for (const auto& l : ls)
      if (l.Chave.starts_with("/NFE/")) r.push_back(l);
    return r;
  };
  EXPECT_EQ(soNfe(proc.Linhas), soNfe(nua.Linhas));
  EXPECT_EQ(soNfe(nua.Linhas).size(), nua.Linhas.size() - 1);  // all but the NFe element itself
}

// A file that cannot be read says in Portuguese what is wrong and where: the four lines (the
// first error's line, the reason with its column, the element open there and its first line),
// and the item of the note when the place is inside one. A DOCTYPE is refused whatever it
// declares, before any of it is read.
TEST(Achatamento, ArquivoIlegivelDizOQueEOnde) {
  const std::string ns = R"( xmlns="http://www.portalfiscal.inf.br/nfe")";
  const std::string nfe = "<NFe" + ns + ">\n<infNFe>\n<det nItem=\"1\"><prod><xProd>ok</xProd></prod></det>\n"
                          "<det nItem=\"2\">\n<prod><xProd>%</xProd></prod></det></infNFe></NFe>";
  const std::string doctype =
      "O arquivo traz uma declaração <!DOCTYPE> (linha 2), que uma NF-e não tem: um arquivo recebido com ela "
      "não é lido, porque suas definições (entidades, DTD) mudariam ou esconderiam os valores da nota.";
  // The shop's four lines: where (line), what (with the column), the element and its first line;
  // then the note's item, when the place lies in one.
  const auto linhas = [](int linha, const std::string& erro, int coluna, const std::string& tag,
                         const std::string& inicio, const std::string& item = "") {
    return "Erro ao processar o arquivo: Na linha: " + std::to_string(linha) + "\r\nErro: " + erro + " (coluna " +
           std::to_string(coluna) + ")\r\nTag Erro na tag: " + tag + "\r\nTag Início na linha: " + inicio +
           (item.empty() ? std::string() : "\r\nNo item " + item + " da nota (det da linha 4).");
  };
  const struct {
    const char* nome;
    std::string xml;
    std::string erro;
  } casos[] = {
      {"tag trocada", "<NFe>\n<infNFe>\n<ide><nNF>1</nNF>\n</infNFe>\n</NFe>",
       linhas(4, "a tag de fechamento </infNFe> não fecha a tag <ide> aberta na linha 3", 10, "ide", "3")},
      {"Windows-1252 num item", Trocar(nfe, "%", "P\xE3o de a\xE7\xFA" "car"),
       linhas(5,
              "texto que não é UTF-8 válido (byte 0xE3): o arquivo foi gravado em outra codificação (como "
              "Windows-1252) e declara UTF-8, ou não declara nenhuma",
              15, "xProd", "5", "2")},
      {"entidade não definida", Trocar(nfe, "%", "a&nbsp;b"),
       linhas(5, "a entidade &nbsp; não existe (só &amp; &lt; &gt; &quot; &apos; e as referências numéricas)", 21,
              "xProd", "5", "2")},
      {"& solto", Trocar(nfe, "%", "a & b"),
       linhas(5, "'&' sem uma referência completa (no texto, o caractere & se escreve &amp;)", 17, "xProd", "5", "2")},
      // The element whose start tag holds the fault is named, and the item when it is a det or
      // lies in one, though the reader had not opened it yet.
      {"atributo sem aspas", Trocar(nfe, "<det nItem=\"2\">", "<det nItem=2>"),
       linhas(4, "valor de atributo sem aspas", 12, "det", "4", "2")},
      {"prefixo não declarado no det", Trocar(nfe, "<det nItem=\"2\">", "<x:det nItem=\"2\">"),
       linhas(4, "o prefixo x da tag det não foi declarado (xmlns:x)", 17, "x:det", "4", "2")},
      {"prefixo não declarado num atributo", Trocar(nfe, "<prod><xProd>%", "<prod x:a=\"1\"><xProd>%"),
       linhas(5, "o prefixo x do atributo x:a da tag prod não foi declarado (xmlns:x)", 14, "prod", "5", "2")},
      {"atributo repetido", Trocar(nfe, "<xProd>%", "<xProd a=\"1\" a=\"2\">%"),
       linhas(5, "o atributo a aparece duas vezes na mesma tag", 25, "xProd", "5", "2")},
      {"namespace vazio", Trocar(nfe, "<prod><xProd>%", "<prod xmlns:p=\"\"><xProd>%"),
       linhas(5, "a declaração xmlns:p está vazia: um prefixo precisa do endereço de um namespace", 17, "prod", "5",
              "2")},
      {"aninhamento fundo demais",
       Trocar(nfe, "%",
              [] {
                std::string s;
                for (int i = 0; i < 300; ++i) s += "<a>";
                return s;
              }()),
       linhas(5, "elementos demais uns dentro dos outros (mais de 256 níveis): nenhuma NF-e tem tantos", 770, "a", "5",
              "2")},
      {"tag de fechamento sem '>'", nfe.substr(0, nfe.size() - 1),
       linhas(5, "a tag de fechamento </NFe> não termina com '>'", 50, "NFe", "1")},
      {"tag depois da raiz", Trocar(nfe, "%", "x") + "\n<NFe/>",
       linhas(6, "há texto ou outra tag depois do fim do elemento raiz", 1, "NFe", "6")},
      // Outside every element there is no tag to name.
      {"só espaços", " \n ", linhas(2, "não há nenhuma tag: o texto não começa com '<'", 2, "(nenhuma)", "-")},
      {"versão 2.0", "<?xml version=\"2.0\"?>\n" + Trocar(nfe, "%", "x"),
       linhas(1, "a declaração <?xml ...?> traz a versão 2.0 do XML; uma NF-e é XML 1.0", 20, "(nenhuma)", "-")},
      {"vazio", "", "O arquivo está vazio (0 bytes): não há nenhuma NF-e nele."},
      {"caractere nulo", std::string("<NFe>\0</NFe>", 12),
       "Erro ao processar o arquivo: Documento XML com caractere nulo (byte 6)."},
      {"DOCTYPE simples", "<?xml version=\"1.0\"?>\n<!DOCTYPE NFe>" + Trocar(nfe, "%", "x"), doctype},
      {"DOCTYPE com entidade interna",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE NFe [<!ENTITY p \"Pão\">]>" + Trocar(nfe, "%", "&p; doce"), doctype},
      {"DOCTYPE com entidade externa",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE NFe [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + Trocar(nfe, "%", "&x;"),
       doctype},
      {"DOCTYPE com DTD externa", "<?xml version=\"1.0\"?>\n<!DOCTYPE NFe SYSTEM \"http://127.0.0.1:9/nfe.dtd\">" +
                                      Trocar(nfe, "%", "x"),
       doctype},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto r = AchatarXml(c.xml);
    EXPECT_EQ(r.Erro, c.erro);
    EXPECT_TRUE(r.Linhas.empty());
  }
}

// Elements of the NF-e namespace key by their local name whatever their prefix: the rows of a
// prefixed file are those of the plain one, but for the root's namespace declaration; an
// element of another namespace keeps its prefix.
TEST(Achatamento, PrefixoDoNamespaceNaoMudaAsChaves) {
  const std::string nfe =
      R"(<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00"><NFe><infNFe versao="4.00">)"
      R"(<det nItem="2"><prod><cProd>a1</cProd></prod></det><total/></infNFe>)"
      R"(<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo/></ds:Signature>)"
      R"(</NFe></nfeProc>)";
  const auto simples = AchatarXml(nfe);
  const auto prefixado = AchatarXml(teste::ComPrefixoNfe(nfe));
  ASSERT_EQ(simples.Erro, "");
  ASSERT_EQ(prefixado.Erro, "");
  ASSERT_EQ(prefixado.Linhas.size(), 9u);
  EXPECT_EQ(std::vector(prefixado.Linhas.begin() + 1, prefixado.Linhas.end()),
            std::vector(simples.Linhas.begin() + 1, simples.Linhas.end()));
  EXPECT_EQ(Visiveis({prefixado.Linhas[3], prefixado.Linhas[7]}),
            (std::vector<TLinhaVisivel>{{"DET", "{ \"NITEM\" => \"2\" }", "/NFE/INFNFE/DET002"},
                                        {"DS:SIGNATURE", "{ \"XMLNS:DS\" => \"HTT", "/NFE/DS:SIGNATURE"}}));
  EXPECT_EQ(prefixado.Documento, TReconhecimento::NFe);
}

// Only an NF-e (bare or in nfeProc, in its namespace under any prefix) with an item the import
// reads is taken.
TEST(Achatamento, ReconheceANfeComItens) {
  const std::string ns = R"( xmlns="http://www.portalfiscal.inf.br/nfe")";
  const std::string inf = R"(<infNFe versao="4.00"><det nItem="7"><prod/></det></infNFe>)";
  const struct {
    std::string xml;
    TReconhecimento documento;
    const char* raiz;
  } casos[] = {
      {"<NFe" + ns + ">" + inf + "</NFe>", TReconhecimento::NFe, "NFe"},
      {"<nfeProc" + ns + "><NFe>" + inf + "</NFe><protNFe/></nfeProc>", TReconhecimento::NFe, "nfeProc"},
      {teste::ComPrefixoNfe("<nfeProc" + ns + "><NFe>" + inf + "</NFe></nfeProc>"), TReconhecimento::NFe, "nfe:nfeProc"},
      {"<NFe>" + inf + "</NFe>", TReconhecimento::OutroDocumento, "NFe"},
      {"<nfeProc><NFe" + ns + ">" + inf + "</NFe></nfeProc>", TReconhecimento::OutroDocumento, "nfeProc"},
      {"<procEventoNFe" + ns + "><evento/></procEventoNFe>", TReconhecimento::OutroDocumento, "procEventoNFe"},
      {R"(<CTe xmlns="http://www.portalfiscal.inf.br/cte"><infCte><det nItem="1"/></infCte></CTe>)",
       TReconhecimento::OutroDocumento, "CTe"},
      {"<foo/>", TReconhecimento::OutroDocumento, "foo"},
      {"<NFe" + ns + "><infNFe><ide/><total/></infNFe></NFe>", TReconhecimento::NFeSemItens, "NFe"},
      {"<NFe" + ns + "><infNFe><det><prod/></det></infNFe></NFe>", TReconhecimento::NFeSemItens, "NFe"},
      {"<NFe" + ns + R"(><infNFe><det nItem="1000"/><det nItem="99999999999999999999"/></infNFe></NFe>)",
       TReconhecimento::NFeSemItens, "NFe"},
      {"<NFe" + ns + R"(><infNFe><x:det xmlns:x="urn:outro" nItem="1"/></infNFe></NFe>)",
       TReconhecimento::NFeSemItens, "NFe"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.xml);
    const auto r = AchatarXml(c.xml);
    ASSERT_EQ(r.Erro, "");
    EXPECT_EQ(r.Documento, c.documento);
    EXPECT_EQ(r.Raiz, c.raiz);
  }
}

TEST(Textos, MaiusculasENumeros) {
  EXPECT_EQ(MaiusculasUtf8("  pão de açúcar ÿ "), "PÃO DE AÇÚCAR ÿ");
  const std::vector<std::pair<std::string, double>> casos{
      {"", 0},     {" 12.50 ", 12.5}, {"abc", 0}, {"3x", 3},   {"-2.5", -2.5}, {"1e5", 1},
      {"0x10", 0}, {"nan", 0},        {"inf", 0}, {".5", 0.5}, {"1.2.3", 1.2}, {"-", 0}};
  for (const auto& [t, v] : casos) EXPECT_DOUBLE_EQ(ValorNumerico(t), v) << t;
}

// A shop's NF-e: items 1, 2, 5, 6, 7 and 1000 (never read); 1 is in CADPRO, 2 and 5 share a
// missing code, 6 is the beginning of that code, 7 only begins a longer code of CADPRO.
std::string NfeDaLoja(bool proc) {
  auto item = [](int n, const std::string& cod, const std::string& resto) {
    return "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" + cod + "</cProd>" + resto +
           "</det>";
  };
  const std::string nfe =
      R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe versao="4.00" Id="NFe3524">)"
      R"(<ide><natOp>Venda de mercadoria</natOp><nNF>1234</nNF></ide>)"
      R"(<dest><CNPJ>12345678000195</CNPJ><xNome>Padaria São João</xNome></dest>)" +
      item(1, "P1",
           "<xProd>Pão de "
           "açúcar</xProd><NCM>19059090</NCM><CFOP>5102</CFOP><uCom>kg</uCom><qCom>2.5000</qCom>"
           "<vUnCom>4.2000000000</vUnCom><vProd>10.50</vProd><vDesc>0.50</vDesc></prod>"
           "<imposto><vTotTrib>1.23</vTotTrib></imposto>") +
      item(2, "X9",
           "<xProd>parafuso</xProd><CFOP>5102</CFOP><uCom>un</uCom><qCom>1</qCom><vUnCom>1</vUnCom>"
           "<vProd>1.00</vProd></prod><imposto><vTotTrib>0.10</vTotTrib></imposto>") +
      item(5, "X9",
           "<xProd>parafuso</xProd><uCom>un</uCom><qCom>3</qCom><vUnCom>1</vUnCom><vProd>3.00</"
           "vProd></prod>") +
      item(6, "X", "<xProd>arruela</xProd><uCom>un</uCom><qCom>1</qCom></prod>") +
      item(7, "LONG", "<xProd>cabo</xProd><uCom>m</uCom><qCom>1</qCom></prod>") +
      item(1000, "P1", "<xProd>mil</xProd></prod>") +
      R"(<total><ICMSTot><vNF>14.50</vNF></ICMSTot></total></infNFe></NFe>)";
  if (!proc) return nfe;
  return R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)" +
         nfe + "<protNFe versao=\"4.00\"><infProt><nProt>135</nProt></infProt></protNFe></nfeProc>";
}

const std::vector<teste::TProdutoLoja> kProdutos{
    {.Codigo = "000101",
     .CodFor = "P1",
     .Fatore = 12,
     .PrecoCusto = 3.1,
     .MarVista = 0,
     .MarPrazo = 40,
     .MarAtaca = 0,
     .PercVista = 30,
     .PercPrazo = 45,
     .PercAtaca = 20},
    {.Codigo = "000102", .CodFor = "LONGER"},
};

struct TExecucao {
  std::vector<std::string> Mensagens;
  bool Preparado = false;
  bool Importado = false;
};

TExecucao Importar(TVariante v, const fs::path& pasta, const fs::path& xml) {
  TExecucao r;
  const TRelogioFixo relogio(TDateTime::EncodeDate(2026, 3, 6));
  TImportador imp(v, pasta, {[&](const std::string& m) { r.Mensagens.push_back(m); }}, relogio);
  r.Preparado = imp.Preparar(xml);
  if (r.Preparado) r.Importado = imp.ImportarItens();
  return r;
}

struct TLeitura {
  std::vector<std::string> Vivos;  // values of the live records, "|"-joined
  int Excluidos = 0;
};

TLeitura Ler(const fs::path& tabela, const std::vector<std::string>& campos) {
  TLeitura r;
  auto t = TDbfTabela::Abrir(tabela, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  t->PercorrerRegistros(
      [&](std::uint32_t, std::string_view bytes) { r.Excluidos += bytes[0] == '*'; });
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) {
    if (t->Excluido()) continue;
    std::string linha;
    for (const auto& c : campos) {
      const char tipo = t->Campo(c).Tipo;
      std::string v = tipo == 'N'   ? std::to_string(t->Numero(c))
                      : tipo == 'D' ? t->Texto(c)
                                    : t->TextoUtf8(c);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      if (tipo == 'N') {
        while (v.back() == '0') v.pop_back();
        if (v.back() == '.') v.pop_back();
      }
      linha += (linha.empty() ? "" : "|") + v;
    }
    r.Vivos.push_back(linha);
  }
  return r;
}

TEST(Importacao, DunvarGravaItensEMovimentosDosProdutosConhecidos) {
  for (const auto& [nome, xml] : {std::pair{"NFe", NfeDaLoja(false)}, std::pair{"nfeProc", NfeDaLoja(true)},
                                  std::pair{"nfe:nfeProc", teste::ComPrefixoNfe(NfeDaLoja(true))}}) {
    SCOPED_TRACE(nome);
    PastaDescartavel pasta("zelt_xmlimport");
    teste::CriarTabelasLoja(*pasta, kProdutos);
    GravarArquivo(pasta / "nota.xml", xml);
    const auto exec = Importar(TVariante::Saida, *pasta, pasta / "nota.xml");
    ASSERT_TRUE(exec.Importado);
    EXPECT_EQ(exec.Mensagens,
              (std::vector<std::string>{"Anote este Produto: X9 / PARAFUSO e ajuste no Estoque",
                                        "Anote este Produto: LONG / CABO e ajuste no Estoque"}));

    const auto itens = Ler(pasta / "XML_SAI", {"CODIGO", "DESCRICAO", "QTDE", "UNIDADE", "PRECO",
                                               "TOTAL", "VL_UNITA", "NCM", "CFOP", "NOTA",
                                               "IMPOSTOS", "CLIENTE", "CGC", "COMAUTOR", "NATOP"});
    EXPECT_EQ(itens.Excluidos, 0);  // the old record went with the zap
    const std::string doc = "|1234";
    const std::string dest = "|PADARIA SÃO JOÃO|12345678000195";
    EXPECT_EQ(itens.Vivos,
              (std::vector<std::string>{
                  "P1|PÃO DE AÇÚCAR|2.5|KG|4.2|10.5|4.2|19059090|5102" + doc + "|1.23" + dest +
                      "|0.5|VENDA DE MERCADORIA",
                  "X9|PARAFUSO|1|UN|1|1|1||5102" + doc + "|0.1" + dest + "|0|VENDA DE MERCADORIA",
                  "X9|PARAFUSO|3|UN|1|3|1||" + doc + "|0" + dest + "|0|VENDA DE MERCADORIA",
                  "X|ARRUELA|1|UN|0|0|0||" + doc + "|0" + dest + "|0|VENDA DE MERCADORIA",
                  "LONG|CABO|1|M|0|0|0||" + doc + "|0" + dest + "|0|VENDA DE MERCADORIA"}));

    const auto mov =
        Ler(pasta / "LANCTO2",
            {"CODFOR",    "CODIGO",     "DESCRICAO", "QTDE",      "EMBALAGEM", "GRUPO",
             "QTBALCAO",  "PRECO_ESTO", "QTNF",      "CF",        "VL_CUES",   "SERIE_NF",
             "EMITENTE",  "CST",        "IPI_AL",    "MAR_VISTA", "MAR_PRAZO", "MAR_ATACA",
             "PERCVISTA", "IMPOSTOS",   "COMAUTOR",  "DATA",      "NOTA"});
    EXPECT_EQ(mov.Excluidos, 2);  // the earlier import's movements, marked deleted, not packed
    EXPECT_EQ(mov.Vivos, (std::vector<std::string>{
                             "P1|000101|PÃO DE AÇÚCAR|2.5|12|G1|2.5|3.1|2.5|T18|4.2|1|P|060|5|"
                             "30|40|20|30|1.23|0.5|20260306|1234"}));
  }
}

TEST(Importacao, KorveshGravaSoOsCamposDaEntrada) {
  PastaDescartavel pasta("zelt_xmlimport");
  teste::CriarTabelasLoja(*pasta, kProdutos);
  GravarArquivo(pasta / "nota.xml", NfeDaLoja(true));
  const auto exec = Importar(TVariante::Entrada, *pasta, pasta / "nota.xml");
  ASSERT_TRUE(exec.Importado);
  EXPECT_EQ(exec.Mensagens.size(), 2u);
  const auto itens = Ler(pasta / "XML_ENT", {"CODIGO", "QTDE", "NOTA"});
  EXPECT_EQ(itens.Vivos, (std::vector<std::string>{"P1|2.5|1234", "X9|1|1234", "X9|3|1234",
                                                   "X|1|1234", "LONG|1|1234"}));
  const auto mov = Ler(pasta / "LANCTO", {"CODFOR", "CODIGO", "QTDE"});
  EXPECT_EQ(mov.Vivos, (std::vector<std::string>{"P1|000101|2.5"}));
  EXPECT_EQ(mov.Excluidos, 2);
  // Dunvar's pair is not touched by Korvesh.
  EXPECT_EQ(Ler(pasta / "LANCTO2", {"CODFOR"}).Excluidos, 0);
}

// The shop's files as bytes, all but the work table, its bag and the XML files.
std::map<std::string, std::string> ArquivosDaLoja(const fs::path& pasta) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::directory_iterator(pasta)) {
    const std::string nome = e.path().filename().string();
    if (nome.starts_with("NFE_TEXT") || nome.starts_with("tmpNFE_TEXT") || nome.ends_with(".xml")) continue;
    if (!e.is_regular_file()) {  // a FIFO is never read: its open would wait
      r[nome] = "não é arquivo";
      continue;
    }
    r[nome] = teste::LerArquivo(e.path());
  }
  return r;
}

// A table of the shop made again with other fields (one record, as before).
void RefazerTabela(const fs::path& arquivo, std::vector<TDbfCampo> campos, const std::string& codigo) {
  auto t = TDbfTabela::Criar(arquivo, std::move(campos), {.Substituir = true});
  t->Acrescentar();
  t->GravarTexto(0, codigo);
  t->Fechar();
}

std::vector<TDbfCampo> SemCampo(std::vector<TDbfCampo> campos, const std::string& nome) {
  std::erase_if(campos, [&](const TDbfCampo& c) { return c.Nome == nome; });
  return campos;
}

// Whatever is wrong with the file or the tables, the import says what and that nothing was
// changed, and every file of the shop keeps its bytes: movements, items and their bags.
TEST(Importacao, RecusaNaoAlteraNenhumaTabelaDaLoja) {
  const std::string nfe = NfeDaLoja(false);
  const std::string semDet =
      R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe versao="4.00"><ide><nNF>1</nNF></ide>)"
      R"(<total><ICMSTot><vNF>0</vNF></ICMSTot></total></infNFe></NFe>)";
  const struct Caso {
    const char* nome;
    std::string xml;  // empty: no file at all
    std::function<void(const fs::path&)> tabelas;
    std::string mensagem;  // what the message begins with
  } casos[] = {
      {"malformado", "<NFe><infNFe><det nItem=\"1\"></infNFe></NFe>", {},
       "Erro ao processar o arquivo: Na linha: 1\r\n"},
      {"arquivo ausente", "", {}, "Erro ao tentar abrir o arquivo:"},
      {"prefixo não declarado num item", Trocar(nfe, "<det nItem=\"2\">", "<x:det nItem=\"2\">"), {},
       "Erro ao processar o arquivo: Na linha: 1\r\nErro: o prefixo x da tag det não foi declarado (xmlns:x)"},
      {"evento",
       R"(<procEventoNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00"><evento><infEvento>)"
       R"(<chNFe>35</chNFe></infEvento></evento></procEventoNFe>)",
       {}, "O arquivo nota.xml não é uma NF-e: o documento é <procEventoNFe>,"},
      {"CT-e",
       R"(<cteProc xmlns="http://www.portalfiscal.inf.br/cte"><CTe><infCte><det nItem="1"/></infCte></CTe></cteProc>)",
       {}, "O arquivo nota.xml não é uma NF-e: o documento é <cteProc>,"},
      {"outro XML", "<foo/>", {}, "O arquivo nota.xml não é uma NF-e: o documento é <foo>,"},
      {"NF-e sem namespace", Trocar(nfe, R"( xmlns="http://www.portalfiscal.inf.br/nfe")", ""), {},
       "O arquivo nota.xml não é uma NF-e: o documento é <NFe>,"},
      {"NF-e sem det", semDet, {}, "A NF-e do arquivo nota.xml não tem itens"},
      {"NF-e só com o item 1000", Trocar(semDet, "<total>", "<det nItem=\"1000\"><prod><cProd>A</cProd></prod></det><total>"),
       {}, "A NF-e do arquivo nota.xml não tem itens"},
      {"quantidade larga demais", Trocar(nfe, "<qCom>3</qCom>", "<qCom>123456789.5</qCom>"), {},
       "No item 005 (código X9), o valor \"123456789.5\" de qCom não cabe no campo QTDE (N 12,4) da tabela XML_SAI.DBF."},
      {"valor de 400 dígitos", Trocar(nfe, "<vProd>1.00</vProd>", "<vProd>" + std::string(400, '9') + "</vProd>"),
       {},
       "No item 002 (código X9), o valor \"99999999999999999999...\" (400 caracteres) de vProd não cabe no campo "
       "TOTAL (N 14,2) da tabela XML_SAI.DBF."},
      {"tabela de itens truncada", nfe,
       [](const fs::path& pasta) { fs::resize_file(pasta / "XML_SAI.DBF", fs::file_size(pasta / "XML_SAI.DBF") - 40); },
       "Não foi possível abrir as tabelas da loja. "},
      {"tabela de itens sem NATOP", nfe,
       [](const fs::path& pasta) {
         RefazerTabela(pasta / "XML_SAI.DBF", SemCampo(teste::CamposItens(true), "NATOP"), "VELHO");
       },
       "A tabela XML_SAI.DBF não tem o campo NATOP."},
      {"QTDE de texto", nfe,
       [](const fs::path& pasta) {
         auto campos = teste::CamposItens(true);
         for (auto& c : campos)
           if (c.Nome == "QTDE") c = {"QTDE", 'C', 12};
         RefazerTabela(pasta / "XML_SAI.DBF", campos, "VELHO");
       },
       "O campo QTDE da tabela XML_SAI.DBF é do tipo C, e a importação grava nele um número."},
      {"movimento sem CST", nfe,
       [](const fs::path& pasta) {
         RefazerTabela(pasta / "LANCTO2.DBF", SemCampo(teste::CamposMovimento(true), "CST"), "ANTIGO0");
       },
       "A tabela LANCTO2.DBF não tem o campo CST."},
      {"produto sem PERCVISTA", nfe,
       [](const fs::path& pasta) {
         auto t = TDbfTabela::Abrir(pasta / "CADPRO", {.Modo = TDbfModo::Exclusivo});
         auto campos = SemCampo(t->Campos(), "PERCVISTA");
         t.reset();
         auto novo = TDbfTabela::Criar(pasta / "CADPRO.DBF", campos, {.Substituir = true});
         novo->Acrescentar();
         novo->GravarTexto("CODFOR", "P1");
         novo->CriarTag({.Nome = "CODFOR2", .Chave = "CODFOR"}, pasta / "CADPRO.cdx");
       },
       "Campo PERCVISTA não existe: "},
      {"tabela de itens aberta por outra estação", nfe, {}, "Não foi possível abrir as tabelas da loja. Tabela"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    PastaDescartavel pasta("zelt_xmlimport");
    teste::CriarTabelasLoja(*pasta, kProdutos);
    if (!c.xml.empty()) GravarArquivo(pasta / "nota.xml", c.xml);
    if (c.tabelas) c.tabelas(*pasta);
    std::unique_ptr<TDbfTabela> outra;
    if (std::string(c.nome).find("outra estação") != std::string::npos)
      outra = TDbfTabela::Abrir(pasta / "XML_SAI", {.Modo = TDbfModo::Compartilhado});
    const auto antes = ArquivosDaLoja(*pasta);

    const auto exec = Importar(TVariante::Saida, *pasta, pasta / "nota.xml");
    EXPECT_FALSE(exec.Preparado);
    ASSERT_EQ(exec.Mensagens.size(), 1u);
    const std::string& m = exec.Mensagens[0];
    EXPECT_TRUE(m.starts_with(c.mensagem)) << m;
    EXPECT_TRUE(m.ends_with("\r\nNenhuma tabela da loja foi alterada.")) << m;
    outra.reset();
    EXPECT_TRUE(ArquivosDaLoja(*pasta) == antes);
  }
}

// Both programs refuse a file with a DOCTYPE (whatever it declares: an internal entity would
// have put its text into xProd, or dropped it), an empty file and an item in another encoding,
// each with its reason, and every file of the shop keeps its bytes.
TEST(Importacao, DoctypeArquivoVazioEOutraCodificacaoRecusados) {
  const std::string nfe = NfeDaLoja(false);
  const std::string comDoctype = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE NFe%>\n" + nfe;
  const struct {
    const char* nome;
    std::string xml;
    std::string mensagem;  // what the message begins with
  } casos[] = {
      {"DOCTYPE simples", Trocar(comDoctype, "%", ""), "O arquivo traz uma declaração <!DOCTYPE> (linha 2)"},
      {"entidade interna",
       Trocar(Trocar(comDoctype, "%", " [<!ENTITY doce \"de açúcar\">]"), "Pão de açúcar", "Pão &doce;"),
       "O arquivo traz uma declaração <!DOCTYPE> (linha 2)"},
      {"entidade externa",
       Trocar(Trocar(comDoctype, "%", " [<!ENTITY x SYSTEM \"file:///etc/hostname\">]"), "parafuso", "&x;"),
       "O arquivo traz uma declaração <!DOCTYPE> (linha 2)"},
      {"vazio", "", "O arquivo nota.xml está vazio (0 bytes): não há nenhuma NF-e nele."},
      {"Windows-1252", Trocar(nfe, "Pão de açúcar", "P\xE3o de a\xE7\xFA" "car"),
       "Erro ao processar o arquivo: Na linha: 1\r\nErro: texto que não é UTF-8 válido (byte 0xE3)"},
  };
  for (TVariante v : {TVariante::Saida, TVariante::Entrada}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + (v == TVariante::Saida ? " (Dunvar)" : " (Korvesh)"));
      PastaDescartavel pasta("zelt_xmlimport");
      teste::CriarTabelasLoja(*pasta, kProdutos);
      GravarArquivo(pasta / "nota.xml", c.xml);
      const auto antes = ArquivosDaLoja(*pasta);
      const auto exec = Importar(v, *pasta, pasta / "nota.xml");
      EXPECT_FALSE(exec.Preparado);
      ASSERT_EQ(exec.Mensagens.size(), 1u);
      EXPECT_TRUE(exec.Mensagens[0].starts_with(c.mensagem)) << exec.Mensagens[0];
      EXPECT_TRUE(exec.Mensagens[0].ends_with("\r\nNenhuma tabela da loja foi alterada.")) << exec.Mensagens[0];
      EXPECT_TRUE(ArquivosDaLoja(*pasta) == antes);
    }
  }
}

// Another station holds the work table: its message, nothing read or changed, for both
// programs.
TEST(Importacao, TabelaDeTrabalhoEmOutraEstacao) {
  PastaDescartavel pasta("zelt_xmlimport");
  teste::CriarTabelasLoja(*pasta, kProdutos);
  GravarArquivo(pasta / "nota.xml", NfeDaLoja(false));
  const auto antes = ArquivosDaLoja(*pasta);
  auto outra = TDbfTabela::Criar(pasta / "NFE_TEXT.DBF", {{"CHAVE", 'C', 10}},
                                 {.Abertura = {.Modo = TDbfModo::Compartilhado}});
  for (TVariante v : {TVariante::Saida, TVariante::Entrada}) {
    const auto exec = Importar(v, *pasta, pasta / "nota.xml");
    EXPECT_FALSE(exec.Preparado);
    EXPECT_EQ(exec.Mensagens, (std::vector<std::string>{std::string("Abertura do arquivo NFE_TEXT.DBF") +
                                                        Textos(v).FimMensagemEmUso +
                                                        "\r\nNenhuma tabela da loja foi alterada."}));
  }
  EXPECT_TRUE(ArquivosDaLoja(*pasta) == antes);
}

// A run killed while it built the work table leaves it half-written and its bag damaged; the
// next run makes both anew and imports.
TEST(Importacao, TabelaDeTrabalhoEBagRefeitasAposExecucaoInterrompida) {
  PastaDescartavel pasta("zelt_xmlimport");
  teste::CriarTabelasLoja(*pasta, kProdutos);
  GravarArquivo(pasta / "nota.xml", NfeDaLoja(true));
  ASSERT_TRUE(Importar(TVariante::Saida, *pasta, pasta / "nota.xml").Importado);
  const auto completa = ArquivosDaLoja(*pasta);
  const fs::path bag = pasta / "tmpNFE_TEXT.cdx";
  ASSERT_TRUE(fs::exists(bag));
  for (const auto& estrago : {std::function<void()>([&] { fs::resize_file(bag, fs::file_size(bag) / 2 + 100); }),
                              std::function<void()>([&] {
                                GravarArquivo(bag, std::string(1024, '\xFF'));
                                fs::resize_file(pasta / "NFE_TEXT.DBF", 700);
                              })}) {
    estrago();
    const auto exec = Importar(TVariante::Saida, *pasta, pasta / "nota.xml");
    EXPECT_TRUE(exec.Importado);
    EXPECT_EQ(exec.Mensagens.size(), 2u);  // the two missing products, nothing else
    auto a = ArquivosDaLoja(*pasta);
    // The movements of the earlier runs pile up marked deleted: compare the live ones.
    EXPECT_EQ(Ler(pasta / "LANCTO2", {"CODFOR", "QTDE"}).Vivos, (std::vector<std::string>{"P1|2.5"}));
    EXPECT_EQ(a["XML_SAI.DBF"].substr(32), completa.at("XML_SAI.DBF").substr(32));  // past the header's date
  }
}

TEST(Importacao, MovimentoTravadoPorOutraEstacaoNaoAlteraNada) {
  PastaDescartavel pasta("zelt_xmlimport");
  teste::CriarTabelasLoja(*pasta, kProdutos, 3);
  GravarArquivo(pasta / "nota.xml", NfeDaLoja(false));
  const auto antes = ArquivosDaLoja(*pasta);
  auto outra = TDbfTabela::Abrir(pasta / "LANCTO2", {.Modo = TDbfModo::Compartilhado});
  ASSERT_TRUE(outra->TravarRegistro(2));
  const auto exec = Importar(TVariante::Saida, *pasta, pasta / "nota.xml");
  EXPECT_TRUE(exec.Preparado);
  EXPECT_FALSE(exec.Importado);
  // The boxes come first, before anything is locked or written.
  EXPECT_EQ(exec.Mensagens,
            (std::vector<std::string>{"Anote este Produto: X9 / PARAFUSO e ajuste no Estoque",
                                      "Anote este Produto: LONG / CABO e ajuste no Estoque",
                                      "O registro 2 de LANCTO2.DBF está em uso em outra estação.\r\n"
                                      "Nenhuma tabela da loja foi alterada."}));
  outra.reset();
  EXPECT_TRUE(ArquivosDaLoja(*pasta) == antes);
  // Once the other station lets go, the import goes through.
  EXPECT_TRUE(Importar(TVariante::Saida, *pasta, pasta / "nota.xml").Importado);
  EXPECT_EQ(Ler(pasta / "LANCTO2", {"CODFOR"}).Vivos, (std::vector<std::string>{"P1"}));
}

// --- an import killed half-way ------------------------------------------------------------------

// A note of these items (codes), nItem 1, 2 ...; quantity n and price 2.5 each.
std::string NotaComItens(const std::vector<std::string>& codigos) {
  std::string itens;
  for (std::size_t i = 0; i < codigos.size(); ++i) {
    const std::string n = std::to_string(i + 1), c = codigos[i];
    itens += "<det nItem=\"" + n + "\"><prod><cProd>" + c + "</cProd><xProd>Produto " + c +
             "</xProd><CFOP>5102</CFOP><uCom>un</uCom><qCom>" + n + "</qCom><vUnCom>2.5</vUnCom><vProd>" +
             std::to_string(2.5 * (i + 1)) + "</vProd></prod><imposto><vTotTrib>0.10</vTotTrib></imposto></det>";
  }
  return R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe versao="4.00"><ide><natOp>Venda</natOp>)"
         R"(<nNF>555</nNF></ide><dest><CNPJ>11222333000181</CNPJ><xNome>Cliente</xNome></dest>)" +
         itens + "<total/></infNFe></NFe>";
}

// A shop in pasta/nome with two earlier movements and a note: by default of four items, two of
// them known to the shop (P1, P2), two not (X9, X8); or of the given products, all known.
fs::path LojaComNota(const PastaDescartavel& raiz, const std::string& nome, int produtos = 0) {
  const fs::path p = raiz / nome;
  fs::create_directory(p);
  std::vector<teste::TProdutoLoja> cadastro{{.Codigo = "000101", .CodFor = "P1"}, {.Codigo = "000102", .CodFor = "P2"}};
  std::vector<std::string> codigos{"P1", "X9", "P2", "X8"};
  if (produtos > 0) {
    cadastro.clear();
    codigos.clear();
    for (int i = 1; i <= produtos; ++i) {
      codigos.push_back("Q" + std::to_string(i));
      cadastro.push_back({.Codigo = std::to_string(100000 + i), .CodFor = codigos.back()});
    }
  }
  teste::CriarTabelasLoja(p, cadastro, 2);
  GravarArquivo(p / "nota.xml", NotaComItens(codigos));
  return p;
}

// Dunvar's import of the note, told of each stop: each "Anote" box ('A') and each write of
// its writing step ('G').
bool ImportarComParadas(const fs::path& pasta, const std::function<void(char)>& parada) {
  const TRelogioFixo relogio(TDateTime::EncodeDate(2026, 3, 6));
  TImportador imp(TVariante::Saida, pasta, {[&](const std::string&) { parada('A'); }, [&] { parada('G'); }},
                  relogio);
  return imp.Preparar(pasta / "nota.xml") && imp.ImportarItens();
}

// The run killed (SIGKILL) at its n-th stop.
bool MortaNaParada(const std::function<void(const std::function<void(char)>&)>& execucao, int n) {
  return teste::MortoNoPonto([&](const auto& aqui) {
    int paradas = 0;
    execucao([&](char) {
      if (++paradas == n) aqui();
    });
  });
}

bool ConcluirComParadas(const fs::path& pasta, const std::function<void(char)>& parada,
                        std::vector<std::string>* mensagens = nullptr) {
  return ConcluirImportacaoInterrompida(
      pasta, {[&](const std::string& m) { if (mensagens != nullptr) mensagens->push_back(m); }, [&] { parada('G'); }});
}

// The live rows of the item and movement tables of each folder, as python3-dbfread reads them,
// by folder name.
std::map<std::string, std::string> LinhasVivas(const std::vector<fs::path>& pastas) {
  const fs::path script = pastas.front().parent_path() / "vivas.py";
  GravarArquivo(script,
                "import sys, os\nfrom dbfread import DBF\n"
                "for p in sys.argv[1:]:\n"
                "    l = [n + repr([list(r.values()) for r in DBF(p + '/' + n + '.DBF', encoding='cp850')])\n"
                "         for n in ('XML_SAI', 'LANCTO2')]\n"
                "    print(os.path.basename(p), ' '.join(l))\n");
  std::string comando = teste::Python() + " -W ignore " + Aspas(script);
  for (const auto& p : pastas) comando += " " + Aspas(p);
  std::map<std::string, std::string> r;
  std::istringstream saida(teste::SaidaDoComando(comando));
  for (std::string linha; std::getline(saida, linha);) r[linha.substr(0, linha.find(' '))] = linha.substr(linha.find(' ') + 1);
  return r;
}

// Dunvar killed at every stop: at a box nothing has changed and there is no journal; from the
// journal on, the next start finishes the import (even when that start is killed too, at one of
// its own stops: the deletions, the zap, the items ...), and the tables hold exactly the rows of the complete import; killed after the
// journal is gone, the import is complete and nothing is left to do.
TEST(ImportacaoInterrompida, MortaEmCadaParadaTerminaComoAImportacaoCompleta) {
  PastaDescartavel raiz("zelt_xmlimport_morta");
  const fs::path completa = LojaComNota(raiz, "completa"), nova = LojaComNota(raiz, "nova");
  std::string paradas;
  ASSERT_TRUE(ImportarComParadas(completa, [&](char c) { paradas += c; }));
  // The two boxes, then the journal, two deletions, the zap, four items, two movements, the
  // commit and the journal's removal.
  ASSERT_EQ(paradas, "AA" + std::string(12, 'G'));

  std::vector<fs::path> pastas{completa, nova};
  for (int n = 1; n <= static_cast<int>(paradas.size()); ++n) {
    SCOPED_TRACE("parada " + std::to_string(n));
    const fs::path p = LojaComNota(raiz, std::to_string(n));
    pastas.push_back(p);
    const auto antes = ArquivosDaLoja(p);
    ASSERT_TRUE(MortaNaParada([&](const auto& parada) { ImportarComParadas(p, parada); }, n));
    const fs::path diario = ArquivoDoDiario(p, TVariante::Saida);
    const bool pendente = fs::exists(diario);
    if (paradas[static_cast<std::size_t>(n - 1)] == 'A') {
      EXPECT_TRUE(ArquivosDaLoja(p) == antes);
    }
    EXPECT_EQ(pendente, n > 2 && n < static_cast<int>(paradas.size()));
    if (pendente && n % 3 == 0) {  // a few of them killed again while finishing
      const int n2 = 1 + n % 6;
      EXPECT_TRUE(MortaNaParada([&](const auto& parada) { ConcluirComParadas(p, parada); }, n2)) << n2;
      EXPECT_TRUE(fs::exists(diario));
    }
    // Killed inside its writing step, the import leaves the movements' bag marked (it stays
    // marked, synced, for the whole step): the next start builds it again and says so.
    const bool marcada = teste::LerArquivo(p / "LANCTO2.cdx").substr(16, 4) == "ZPND";
    if (n > 3 && n < static_cast<int>(paradas.size()) - 1) {
      EXPECT_TRUE(marcada) << "a marca do índice não ficou";
    }
    std::vector<std::string> mensagens;
    EXPECT_TRUE(ConcluirComParadas(p, [](char) {}, &mensagens));
    EXPECT_FALSE(fs::exists(diario));
    if (pendente) {
      ASSERT_EQ(mensagens.size(), 1u);
      EXPECT_EQ(mensagens[0],
                "A importação da nota 555 (arquivo nota.xml) no Dunvar foi interrompida antes do "
                "fim e foi concluída agora: XML_SAI e LANCTO2 têm todos os itens e movimentos "
                "dessa nota." +
                    std::string(marcada ? "\r\nÍndice LANCTO2.cdx reconstruído: um programa interrompido o "
                                          "deixou incompleto."
                                        : "") +
                    "\r\nOs índices de LANCTO2 conferem com os registros.");
    } else {
      EXPECT_TRUE(mensagens.empty());
    }
  }
  const auto linhas = LinhasVivas(pastas);
  ASSERT_EQ(linhas.size(), pastas.size());
  ASSERT_NE(linhas.at("completa"), linhas.at("nova"));
  for (int n = 1; n <= static_cast<int>(paradas.size()); ++n)
    EXPECT_EQ(linhas.at(std::to_string(n)), linhas.at(paradas[static_cast<std::size_t>(n - 1)] == 'A' ? "nova" : "completa"))
        << "parada " << n;
}

// Dunvar killed at any instant of its writing, inside the table layer's writes as well as
// between the importer's: the next start finishes the import all the same.
TEST(ImportacaoInterrompida, MortaNumInstanteQualquerDaEscrita) {
  PastaDescartavel raiz("zelt_xmlimport_morta");
  std::vector<fs::path> pastas{LojaComNota(raiz, "completa", 60)};
  ASSERT_TRUE(ImportarComParadas(pastas[0], [](char) {}));
  for (const int atraso : {0, 3, 10, 30}) {
    SCOPED_TRACE(std::to_string(atraso) + " ms");
    const fs::path p = LojaComNota(raiz, std::to_string(atraso), 60);
    pastas.push_back(p);
    int pronto[2];
    ASSERT_EQ(::pipe(pronto), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pronto[0]);
      ImportarComParadas(p, [&](char c) {
        if (c == 'G') (void)::write(pronto[1], "x", 1);  // the journal on the disk, and each write after it
      });
      ::_exit(0);
    }
    ::close(pronto[1]);
    char c = 0;
    ASSERT_EQ(::read(pronto[0], &c, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(atraso));
    ::kill(pid, SIGKILL);
    ::close(pronto[0]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(ConcluirComParadas(p, [](char) {}));
    EXPECT_FALSE(fs::exists(ArquivoDoDiario(p, TVariante::Saida)));
  }
  const auto linhas = LinhasVivas(pastas);
  for (const auto& p : pastas) EXPECT_EQ(linhas.at(p.filename().string()), linhas.at("completa")) << p;
}

// --- every change the table layer makes, killed -------------------------------------------------

// What a program that seeks in the tables an import of that variant wrote would meet: a bag
// whose trees or entries do not match the records, or one left marked unfinished; a code of a
// live movement whose seek lands elsewhere than on a record holding it (SET DELETED OFF: a key
// left on a blank record is found before the live one) or, skipping deleted records, elsewhere
// than on the first live record holding it.
std::vector<std::string> ProblemasDosIndices(const fs::path& pasta, TVariante v) {
  std::vector<std::string> r;
  const std::string movimento = Textos(v).TabelaMovimento;
  for (const std::string& nome : {movimento, std::string(Textos(v).TabelaItens)}) {
    auto t =
        TDbfTabela::Abrir(pasta / nome, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
    if (nome == movimento) t->AbrirIndice(pasta / nome);
    for (std::size_t i = 0; i < t->QuantidadeBags(); ++i) {
      if (t->Bag(i).Interrompida()) r.push_back(nome + ": índice marcado como incompleto");
      for (const std::string& p : VerificarCdx(t->Bag(i), *t)) r.push_back(nome + ": " + p);
    }
  }
  for (const bool deleted : {false, true}) {
    const TDbfAmbiente ambiente{.Deleted = deleted};
    auto t = TDbfTabela::Abrir(
        pasta / movimento,
        {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true, .Ambiente = &ambiente});
    t->AbrirIndice(pasta / movimento);
    std::map<std::string, std::uint32_t> vivos;  // each code's first live record
    for (std::uint32_t k = 1; k <= t->QuantidadeRegistros(); ++k) {
      t->Ir(k);
      if (!t->Excluido() && !t->Vazio("CODIGO")) vivos.try_emplace(Trim(t->Texto("CODIGO")), k);
    }
    t->DefinirOrdemPorNome("CODIGO");
    for (const auto& [codigo, registro] : vivos) {
      const bool achou = t->Buscar(codigo, false);
      const std::string onde = achou ? "registro " + std::to_string(t->Registro()) + " (\"" +
                                           Trim(t->Texto("CODIGO")) + "\"" +
                                           (t->Excluido() ? ", excluído)" : ")")
                                     : "nenhum registro";
      if (!achou || Trim(t->Texto("CODIGO")) != codigo || (deleted && t->Registro() != registro))
        r.push_back("a busca de " + codigo + (deleted ? " (SET DELETED ON)" : "") + " dá " + onde);
    }
  }
  return r;
}

// The live records of the item and movement tables, as our reader reads them.
std::pair<TLeitura, TLeitura> ItensEMovimentos(const fs::path& pasta, TVariante v) {
  return {Ler(pasta / Textos(v).TabelaItens, {"CODIGO", "QTDE", "NOTA"}),
          Ler(pasta / Textos(v).TabelaMovimento, {"CODFOR", "CODIGO", "QTDE"})};
}

// The live lines of a table as python3-dbfread reads it.
std::string LinhasVivasDoDbfread(const std::string& texto) {
  std::string r;
  std::istringstream linhas(texto);
  for (std::string l; std::getline(linhas, l);)
    if (l.starts_with(' ')) r += l + "\n";
  return r;
}

// The import of a variant, run where a kill counts only the shop's tables: making the work
// table from the file changes nothing of the shop's, and a run killed there is a run never made.
void ImportarSemContarATabelaDeTrabalho(TVariante v, const fs::path& pasta) {
  const TRelogioFixo relogio(TDateTime::EncodeDate(2026, 3, 6));
  TImportador imp(v, pasta, {[](const std::string&) {}}, relogio);
  const TAntesDeAlterarArquivo gancho = GAntesDeAlterarArquivo;
  GAntesDeAlterarArquivo = nullptr;
  const bool preparado = imp.Preparar(pasta / "nota.xml");
  GAntesDeAlterarArquivo = gancho;
  if (!preparado || !imp.ImportarItens()) throw std::runtime_error("importação recusada");
}

// The next start's recovery, with its messages.
std::pair<bool, std::vector<std::string>> Recuperar(const fs::path& pasta) {
  std::vector<std::string> mensagens;
  const bool concluida = ConcluirImportacaoInterrompida(
      pasta, {[&](const std::string& m) { mensagens.push_back(m); }});
  return {concluida, mensagens};
}

// The temporary file of a journal's write that died (a slot "….JNL.tmp-<n>") goes at the next
// start, which says so; one a running write holds (its lock) stays. It used to stay beside the
// tables until the next import of that program wrote its journal.
TEST(Importacao, TemporarioDoDiarioRemovidoNaPartida) {
  PastaDescartavel pasta("zelt_xmlimport");
  const fs::path diario = ArquivoDoDiario(*pasta, TVariante::Saida);
  const fs::path morto = diario.string() + ".tmp-0", vivo = diario.string() + ".tmp-1";
  GravarArquivo(morto, "ZELT IMPORTACAO XML 1\nmeio");
  GravarArquivo(vivo, "");
  const int escrevendo = ::open(vivo.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(escrevendo, LOCK_EX), 0);
  const auto [concluida, mensagens] = Recuperar(*pasta);
  ::close(escrevendo);
  EXPECT_TRUE(concluida);
  EXPECT_EQ(mensagens,
            (std::vector<std::string>{"Removido o arquivo temporário IMPORTACAO_XML_SAI.JNL.tmp-0, "
                                      "deixado por uma importação interrompida."}));
  EXPECT_FALSE(fs::exists(morto));
  EXPECT_TRUE(fs::exists(vivo));
}

// What the recovery of a killed import of that variant tells first, and last (between them,
// what it mended: an index rebuilt).
std::pair<std::string, std::string> ConclusaoDiz(TVariante v) {
  const TTextos& t = Textos(v);
  return {std::string("A importação da nota 555 (arquivo nota.xml) no ") + t.Programa +
              " foi interrompida antes do fim e foi concluída agora: " + t.TabelaItens + " e " +
              t.TabelaMovimento + " têm todos os itens e movimentos dessa nota.",
          std::string("\r\nOs índices de ") + t.TabelaMovimento + " conferem com os registros."};
}

// The import of a variant killed before every change the table layer makes to a file in the
// writing step (an append is several: the record, the count, the marks and pages of its key),
// and then the next start's recovery, itself killed before each of its own changes for every
// passoDaConclusao-th of those kill points (0: none; both programs share the recovery's code,
// so one of them runs that table): at the end, every item and movement of the note once, as the
// complete import writes them, every index key matching its record and every live record
// keyed, the seek of each code landing on its live movement, the tables read by
// python3-dbfread.
void MortaEmCadaAlteracaoEConcluida(TVariante v, int passoDaConclusao) {
  PastaDescartavel raiz("zelt_xmlimport_alteracao");
  const fs::path modelo = LojaComNota(raiz, "modelo");
  std::vector<fs::path> tabelas;  // every table the check ends with, for one run of dbfread
  std::vector<std::string> esperadas;
  {
    const TTextos& textos = Textos(v);
    const auto copia = [&](const std::string& nome) {
      const fs::path p = raiz / (std::string(textos.Programa) + "_" + nome);
      fs::copy(modelo, p, fs::copy_options::recursive);
      return p;
    };
    const fs::path completa = copia("completa");
    ImportarSemContarATabelaDeTrabalho(v, completa);
    const auto esperado = ItensEMovimentos(completa, v);
    ASSERT_EQ(esperado.first.Vivos.size(), 4u);
    ASSERT_EQ(esperado.second.Vivos.size(), 2u);
    const std::string dbfreadCompleta =
        LinhasVivasDoDbfread(
            teste::Dbfread(completa / (std::string(textos.TabelaItens) + ".DBF"))) +
        "|" +
        LinhasVivasDoDbfread(
            teste::Dbfread(completa / (std::string(textos.TabelaMovimento) + ".DBF")));

    // The tables of a run killed and finished: as the complete import's.
    const auto conferir = [&](const fs::path& p, const std::string& onde) {
      SCOPED_TRACE(onde);
      const auto obtido = ItensEMovimentos(p, v);
      EXPECT_EQ(obtido.first.Vivos, esperado.first.Vivos);
      EXPECT_EQ(obtido.second.Vivos, esperado.second.Vivos);
      EXPECT_EQ(ProblemasDosIndices(p, v), std::vector<std::string>{});
      tabelas.insert(tabelas.end(), {p / (std::string(textos.TabelaItens) + ".DBF"),
                                     p / (std::string(textos.TabelaMovimento) + ".DBF")});
      esperadas.push_back(onde + "\n" + dbfreadCompleta);
    };

    int pontos = 0;
    for (int n = 1;; ++n) {
      const fs::path p = copia(std::to_string(n));
      if (!teste::MortoNaAlteracao(n, [&] { ImportarSemContarATabelaDeTrabalho(v, p); })) {
        conferir(p, "sem morte");
        break;
      }
      ++pontos;
      const bool pendente = fs::exists(ArquivoDoDiario(p, v));
      // The recovery killed at each of its own changes: each leaves the journal, and the start
      // after finishes.
      if (pendente && passoDaConclusao > 0 && n % passoDaConclusao == 1) {
        const fs::path base = raiz / (std::string(textos.Programa) + "_base");
        fs::copy(p, base, fs::copy_options::recursive);
        for (int n2 = 1;; ++n2) {
          const fs::path q = raiz / (std::string(textos.Programa) + "_" + std::to_string(n) + "_" +
                                     std::to_string(n2));
          fs::copy(base, q, fs::copy_options::recursive);
          if (!teste::MortoNaAlteracao(n2, [&] { Recuperar(q); })) break;
          EXPECT_TRUE(fs::exists(ArquivoDoDiario(q, v))) << n << " " << n2;
          const auto [concluida, mensagens] = Recuperar(q);
          EXPECT_TRUE(concluida) << n << " " << n2;
          conferir(q, "morta na alteração " + std::to_string(n) + ", a conclusão na " +
                          std::to_string(n2));
        }
        fs::remove_all(base);
      }
      const auto [concluida, mensagens] = Recuperar(p);
      EXPECT_TRUE(concluida) << n;
      EXPECT_FALSE(fs::exists(ArquivoDoDiario(p, v))) << n;
      if (pendente) {
        EXPECT_EQ(mensagens.size(), 1u) << n;
        if (!mensagens.empty()) {
          EXPECT_TRUE(mensagens[0].starts_with(ConclusaoDiz(v).first) &&
                      mensagens[0].ends_with(ConclusaoDiz(v).second))
              << n << ": " << mensagens[0];
        }
      } else {
        EXPECT_EQ(mensagens, std::vector<std::string>{}) << n;
      }
      conferir(p, "morta na alteração " + std::to_string(n));
    }
    // The writing step of a note of four items: journal-guarded deletions, a zap, four items
    // and two movements with their keys, and the commit.
    EXPECT_GT(pontos, 10);
  }
  const auto lidas = teste::DbfreadVarias(tabelas);
  for (std::size_t i = 0; i < esperadas.size(); ++i) {
    const std::string onde = esperadas[i].substr(0, esperadas[i].find('\n'));
    EXPECT_EQ(LinhasVivasDoDbfread(lidas[2 * i]) + "|" + LinhasVivasDoDbfread(lidas[2 * i + 1]),
              esperadas[i].substr(onde.size() + 1))
        << onde;
  }
}

TEST(ImportacaoInterrompida, DunvarMortoEmCadaAlteracaoDasTabelasEConcluidoComIndicesConferidos) {
  MortaEmCadaAlteracaoEConcluida(TVariante::Saida, 20);
}

TEST(ImportacaoInterrompida, KorveshMortoEmCadaAlteracaoDasTabelasEConcluidoComIndicesConferidos) {
  MortaEmCadaAlteracaoEConcluida(TVariante::Entrada, 0);
}

// A key left on a blank record after the journal's count, as an append killed by an earlier
// version of the table layer left it (the bag unmarked).
void ChaveNumRegistroEmBranco(const fs::path& pasta, const std::string& codigo) {
  auto t = TDbfTabela::Abrir(pasta / "LANCTO2", {.Modo = TDbfModo::Compartilhado});
  TDbfCdx& bag = t->AbrirIndice(pasta / "LANCTO2");
  ASSERT_TRUE(t->Acrescentar());
  t->Commit();
  const std::string branco(t->BytesDoRegistro());
  std::string comCodigo = branco;
  comCodigo.replace(t->Campo("CODIGO").Deslocamento, codigo.size(), codigo);
  bag.TagPorNome("CODIGO")->Alterado(t->Registro(), branco, comCodigo);
  t->Fechar();
}

// The work killed at the first change that leaves the bag of pasta's LANCTO2 marked
// unfinished (inside a record's change), from the folder as it is now.
void MortoComIndiceMarcado(const fs::path& pasta, const std::function<void()>& trabalho) {
  const fs::path modelo = pasta.string() + "_modelo";
  fs::copy(pasta, modelo, fs::copy_options::recursive);
  for (int n = 1;; ++n) {
    fs::remove_all(pasta);
    fs::copy(modelo, pasta, fs::copy_options::recursive);
    ASSERT_TRUE(teste::MortoNaAlteracao(n, trabalho));
    auto t = TDbfTabela::Abrir(pasta / "LANCTO2",
                               {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
    if (t->AbrirIndice(pasta / "LANCTO2").Interrompida()) break;
  }
  fs::remove_all(modelo);
}

void ImportacaoMortaComIndiceMarcado(const fs::path& pasta) {
  MortoComIndiceMarcado(pasta,
                        [&] { ImportarSemContarATabelaDeTrabalho(TVariante::Saida, pasta); });
}

// The movements' index out of step with its records when the next start finds the journal: a
// key on a blank record (a seek of its code would land there before the live movement) or a
// bag marked unfinished. The recovery builds it again before its first write and says so; with
// the table open at another station it cannot: the journal and every file stay as they were,
// the message names the note to import again, and once that station closes the next start
// finishes.
TEST(ImportacaoInterrompida, IndiceForaDosRegistrosReconstruidoAntesDaConclusao) {
  PastaDescartavel raiz("zelt_xmlimport_indice");
  const fs::path completa = LojaComNota(raiz, "completa");
  ASSERT_TRUE(ImportarComParadas(completa, [](char) {}));
  const std::string inicio = "A importação da nota 555 (arquivo nota.xml) no Dunvar foi "
                             "interrompida antes do fim e não pôde ser concluída: ";
  const std::string fim = ".\r\nAs tabelas XML_SAI e LANCTO2 estão incompletas. Abra o programa de "
                          "novo para concluí-la, ou importe essa "
                          "nota outra vez no Dunvar.";
  const auto [primeira, ultima] = ConclusaoDiz(TVariante::Saida);
  const std::string naoConferia =
      "\r\nÍndice LANCTO2.cdx reconstruído: não conferia com os registros de LANCTO2.DBF.";
  const std::string marcado =
      "\r\nÍndice LANCTO2.cdx reconstruído: um programa interrompido o deixou incompleto.";
  const struct {
    const char* nome;
    std::function<void(const fs::path&)> morte;
    bool outraEstacao;
    std::string impedida;      // the message while the other station has the table open
    std::string reconstruido;  // the line of the finishing message that says so
  } casos[] = {
      {"chave num registro em branco",
       [](const fs::path& p) {
         ASSERT_TRUE(MortaNaParada([&](const auto& parada) { ImportarComParadas(p, parada); }, 4));
         ChaveNumRegistroEmBranco(p, "000101");
         ASSERT_FALSE(ProblemasDosIndices(p, TVariante::Saida).empty());
       },
       false, "", naoConferia},
      {"chave num registro em branco, tabela aberta em outra estação",
       [](const fs::path& p) {
         ASSERT_TRUE(MortaNaParada([&](const auto& parada) { ImportarComParadas(p, parada); }, 4));
         ChaveNumRegistroEmBranco(p, "000101");
       },
       true,
       inicio +
           "o índice LANCTO2.cdx não confere com os registros de LANCTO2.DBF, e só pode ser "
           "reconstruído com "
           "essa tabela fechada nas outras estações" +
           fim,
       naoConferia},
      {"índice marcado", ImportacaoMortaComIndiceMarcado, false, "", marcado},
      {"índice marcado, tabela aberta em outra estação", ImportacaoMortaComIndiceMarcado, true,
       inicio +
           "o índice LANCTO2.cdx não confere com os registros de LANCTO2.DBF, e só pode ser "
           "reconstruído com "
           "essa tabela fechada nas outras estações" +
           fim,
       marcado},
  };
  int i = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path p = LojaComNota(raiz, std::to_string(++i));
    c.morte(p);
    if (c.outraEstacao) {
      const auto antes = ArquivosDaLoja(p);
      auto outra = TDbfTabela::Abrir(p / "LANCTO2", {.Modo = TDbfModo::Compartilhado});
      const auto [concluiu, mensagens] = Recuperar(p);
      EXPECT_FALSE(concluiu);
      EXPECT_EQ(mensagens, std::vector<std::string>{c.impedida});
      EXPECT_TRUE(ArquivosDaLoja(p) == antes);
    }
    const auto [concluiu, mensagens] = Recuperar(p);
    EXPECT_TRUE(concluiu);
    EXPECT_EQ(mensagens, std::vector<std::string>{primeira + c.reconstruido + ultima});
    EXPECT_EQ(ProblemasDosIndices(p, TVariante::Saida), std::vector<std::string>{});
    EXPECT_EQ(ItensEMovimentos(p, TVariante::Saida).first.Vivos,
              ItensEMovimentos(completa, TVariante::Saida).first.Vivos);
    EXPECT_EQ(ItensEMovimentos(p, TVariante::Saida).second.Vivos,
              ItensEMovimentos(completa, TVariante::Saida).second.Vivos);
  }
}

// The movements' bag left marked by another program killed inside an append, with no import
// pending: the import's open builds it again and its first box says so; the import goes on.
TEST(Importacao, IndiceDeixadoPorOutroProgramaMortoReconstruidoEDito) {
  PastaDescartavel raiz("zelt_xmlimport_indice");
  const fs::path p = LojaComNota(raiz, "loja");
  MortoComIndiceMarcado(p, [&] {
    auto t = TDbfTabela::Abrir(p / "LANCTO2", {.Modo = TDbfModo::Compartilhado});
    t->AbrirIndice(p / "LANCTO2");
    if (!t->Acrescentar()) throw std::runtime_error("acréscimo recusado");
    t->GravarTexto("CODIGO", "000777");
    t->Fechar();
  });
  const auto exec = Importar(TVariante::Saida, p, p / "nota.xml");
  EXPECT_TRUE(exec.Importado);
  ASSERT_FALSE(exec.Mensagens.empty());
  EXPECT_NE(exec.Mensagens[0].find(
                "Índice LANCTO2.cdx reconstruído: um programa interrompido o deixou incompleto."),
            std::string::npos)
      << exec.Mensagens[0];
  EXPECT_EQ(ProblemasDosIndices(p, TVariante::Saida), std::vector<std::string>{});
}

// A movement another station appended after the kill is its own: kept, with the note's
// movements around it.
TEST(ImportacaoInterrompida, MovimentoDeOutraEstacaoDepoisDaMorteFica) {
  PastaDescartavel raiz("zelt_xmlimport_morta");
  const fs::path completa = LojaComNota(raiz, "completa"), p = LojaComNota(raiz, "loja");
  ASSERT_TRUE(ImportarComParadas(completa, [](char) {}));
  // Killed after the first of the two movements.
  ASSERT_TRUE(MortaNaParada([&](const auto& parada) { ImportarComParadas(p, parada); }, 2 + 1 + 2 + 1 + 4 + 1));
  const std::vector<std::string> campos{"CODFOR", "CODIGO", "QTDE", "NOTA"};
  ASSERT_EQ(Ler(p / "LANCTO2", campos).Vivos.size(), 1u);
  {
    auto outra = TDbfTabela::Abrir(p / "LANCTO2", {.Modo = TDbfModo::Compartilhado});
    outra->AbrirIndice(p / "LANCTO2");
    ASSERT_TRUE(outra->Acrescentar());
    outra->GravarTexto("CODFOR", "OUTRA");
    outra->Fechar();
  }
  EXPECT_TRUE(ConcluirComParadas(p, [](char) {}));
  auto esperado = Ler(completa / "LANCTO2", campos).Vivos;
  esperado.insert(esperado.begin() + 1, "OUTRA||0|");
  EXPECT_EQ(Ler(p / "LANCTO2", campos).Vivos, esperado);
  EXPECT_EQ(Ler(p / "XML_SAI", {"CODIGO", "QTDE"}).Vivos, Ler(completa / "XML_SAI", {"CODIGO", "QTDE"}).Vivos);
}

// The journal with a line changed and its digest made again for it: whole, as a journal written
// by another program or version would be.
std::string Reassinado(const std::string& diario, const std::string& de, const std::string& para) {
  const std::string linhas = Trocar(diario.substr(0, diario.rfind("FIM ")), de, para);
  return linhas + "FIM " + ParaHex(SHA256(linhas)) + "\n";
}

// What keeps the next start from finishing the import: the work table held by another station
// (its import is running: left to it, without a word); a movement locked elsewhere, or a
// damaged journal (the message names the note to import again, the journal stays). Once the
// obstacle is gone the next start finishes it, and importing the note again changes nothing.
TEST(ImportacaoInterrompida, ConclusaoImpedidaDizQualNotaImportarDeNovo) {
  PastaDescartavel raiz("zelt_xmlimport_morta");
  const fs::path completa = LojaComNota(raiz, "completa"), p = LojaComNota(raiz, "loja");
  ASSERT_TRUE(ImportarComParadas(completa, [](char) {}));
  // Killed after the first earlier movement was deleted.
  ASSERT_TRUE(MortaNaParada([&](const auto& parada) { ImportarComParadas(p, parada); }, 4));
  const fs::path diario = ArquivoDoDiario(p, TVariante::Saida);
  const std::string texto = teste::LerArquivo(diario);
  const auto antes = ArquivosDaLoja(p);
  const std::string inicio =
      "A importação da nota 555 (arquivo nota.xml) no Dunvar foi interrompida antes do fim e não pôde ser concluída: ";
  const std::string fim =
      ".\r\nAs tabelas XML_SAI e LANCTO2 estão incompletas. Abra o programa de novo para concluí-la, ou importe essa "
      "nota outra vez no Dunvar.";
  const struct {
    const char* nome;
    std::function<std::unique_ptr<TDbfTabela>()> obstaculo;
    std::string diario;  // what the journal holds meanwhile
    bool concluida;
    std::string mensagem;  // "" none
  } casos[] = {
      {"tabela de trabalho em uso",
       [&] { return TDbfTabela::Abrir(p / "NFE_TEXT", {.Modo = TDbfModo::Compartilhado}); }, texto,
       true, ""},
      {"movimento travado",
       [&] {
         auto t = TDbfTabela::Abrir(p / "LANCTO2", {.Modo = TDbfModo::Compartilhado});
         EXPECT_TRUE(t->TravarRegistro(2));
         return t;
       },
       // The kill inside the writing step left the movements' bag marked: with another station
       // holding the table it cannot be built again, and that stops the conclusion first.
       texto, false,
       inicio +
           "o índice LANCTO2.cdx não confere com os registros de LANCTO2.DBF, e só pode ser "
           "reconstruído com essa "
           "tabela fechada nas outras estações" +
           fim},
      {"diário danificado",
       {},
       texto.substr(0, texto.size() / 2),
       false,
       inicio + "o registro dessa importação (IMPORTACAO_XML_SAI.JNL) está danificado" + fim},
      {"diário alterado",
       {},
       Trocar(texto, "QTDE N =3", "QTDE N =4"),
       false,
       inicio + "o registro dessa importação (IMPORTACAO_XML_SAI.JNL) está danificado" + fim},
      // Whole, but not this name's import: its records would go to the other kind's tables.
      {"diário de Korvesh com o nome do de Dunvar",
       {},
       Reassinado(texto, "VARIANTE SAIDA", "VARIANTE ENTRADA"),
       false,
       inicio + "o registro dessa importação (IMPORTACAO_XML_SAI.JNL) está danificado" + fim},
      {"diário de tipo desconhecido",
       {},
       Reassinado(texto, "VARIANTE SAIDA", "VARIANTE DEVOLUCAO"),
       false,
       inicio + "o registro dessa importação (IMPORTACAO_XML_SAI.JNL) está danificado" + fim},
      // Whole, but its records name a field the item table does not have: another table's.
      {"diário com campo de outra tabela",
       {},
       Reassinado(texto, "V CODIGO C =", "V CODPRO2 C ="),
       false,
       inicio +
           "o registro dessa importação (IMPORTACAO_XML_SAI.JNL) não é dela: ele grava no campo "
           "CODPRO2, que a tabela XML_SAI.DBF não tem" +
           fim},
      {"diário cortado no fim de uma linha",
       {},
       texto.substr(0, texto.rfind("FIM ")),
       false,
       inicio + "o registro dessa importação (IMPORTACAO_XML_SAI.JNL) está danificado" + fim},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    GravarArquivo(diario, c.diario);
    const auto obstaculo = c.obstaculo ? c.obstaculo() : nullptr;
    std::vector<std::string> mensagens;
    EXPECT_EQ(ConcluirComParadas(p, [](char) {}, &mensagens), c.concluida);
    EXPECT_EQ(mensagens, c.mensagem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.mensagem});
    EXPECT_EQ(teste::LerArquivo(diario), c.diario);
    auto depois = ArquivosDaLoja(p);
    depois[diario.filename().string()] = texto;
    EXPECT_TRUE(depois == antes);
  }
  GravarArquivo(diario, texto);
  EXPECT_TRUE(ConcluirComParadas(p, [](char) {}));
  const auto linhas = LinhasVivas({completa, p});
  EXPECT_EQ(linhas.at("loja"), linhas.at("completa"));
  ASSERT_TRUE(ImportarComParadas(p, [](char) {}));
  EXPECT_EQ(LinhasVivas({completa, p}), linhas);
}

// Something that is no import's journal under a journal's name, of either kind: a FIFO (whose
// open would wait for a writer for ever), a folder, a link to a whole journal outside the folder
// (never followed), a file of 512 MB of one line (once read whole at every start: minutes and
// gigabytes). None is read: the start says what it is at once, not a byte of it read, and
// nothing of the shop changes, the journal's name included. Bounded: a wait fails the case.
TEST(ImportacaoInterrompida, DiarioQueNaoEArquivoNaoELidoNemEspera) {
  PastaDescartavel raiz("zelt_xmlimport_fifo");
  PastaDescartavel fora("zelt_xmlimport_fora");
  const fs::path p = LojaComNota(raiz, "loja");
  const auto antes = ArquivosDaLoja(p);
  const struct {
    const char* caso;
    std::function<void(const fs::path&)> preparar;
    std::string natureza;
  } casos[] = {
      {"FIFO", [](const fs::path& d) { ASSERT_EQ(::mkfifo(d.c_str(), 0600), 0); },
       " é uma FIFO (pipe nomeado), não um arquivo comum"},
      {"pasta", [](const fs::path& d) { fs::create_directory(d); }, " é uma pasta, não um arquivo"},
      {"link para um diário inteiro fora da pasta",
       [&](const fs::path& d) {
         const std::string linhas = "ZELT IMPORTACAO XML 1\nVARIANTE SAIDA\n";
         GravarArquivo(*fora / d.filename(), linhas + "FIM " + ParaHex(SHA256(linhas)) + "\n");
         fs::create_symlink(*fora / d.filename(), d);
       },
       " é um atalho (link simbólico) para outro arquivo"},
      {"512 MB de uma linha",
       [](const fs::path& d) {
         GravarArquivo(d, "ZELT IMPORTACAO XML 1");
         fs::resize_file(d, std::uintmax_t{512} << 20);
       },
       " tem 536870912 bytes, muito mais do que o registro de uma importação"},
  };
  for (const TVariante v : {TVariante::Saida, TVariante::Entrada}) {
    for (const auto& c : casos) {
      const fs::path diario = ArquivoDoDiario(p, v);
      SCOPED_TRACE(diario.filename().string() + ", " + c.caso);
      c.preparar(diario);
      struct stat st {};
      ASSERT_EQ(::lstat(diario.c_str(), &st), 0);
      const std::string dito = teste::EmFilhoComPrazo([&] {
        std::vector<std::string> mensagens;
        const std::uint64_t lidos = teste::BytesLidos();
        const bool concluida = ConcluirComParadas(
            p, [](char) {}, &mensagens);
        std::string r = concluida ? "concluída" : "não concluída";
        for (const std::string& m : mensagens) r += "|" + m;
        // The shop's tables are opened and read; the journal never.
        if (teste::BytesLidos() - lidos > (std::uint64_t{4} << 20)) r += "|lido demais";
        return r;
      });
      EXPECT_EQ(dito, "não concluída|O registro de importação " + diario.filename().string() + c.natureza +
                          ": não foi lido, e nenhuma tabela foi alterada.\r\nRemova-o da pasta das tabelas.");
      struct stat depois {};
      ASSERT_EQ(::lstat(diario.c_str(), &depois), 0);
      EXPECT_EQ(depois.st_ino, st.st_ino);
      EXPECT_EQ(depois.st_mode, st.st_mode);
      EXPECT_EQ(depois.st_size, st.st_size);
      fs::remove(diario);
      EXPECT_TRUE(ArquivosDaLoja(p) == antes);
    }
  }
}

// Dunvar's import cut by a power failure at sampled changes of its writing step while another
// station holds LANCTO2 open (each file back to its last sync; or the tables, or the bag,
// written back whole). The next start, the station still there, finishes the import (every
// item and movement once, each key on its record) or stops and says why; once the station lets
// go, the start after finishes it. A cut before the journal leaves the tables as they were.
TEST(ImportacaoInterrompida, QuedaDeEnergiaAoLadoDeOutraEstacaoConcluiOuDizPorQue) {
  PastaDescartavel raiz("zelt_xmlimport_queda");
  const fs::path modelo = LojaComNota(raiz, "modelo");
  const auto antes = ItensEMovimentos(modelo, TVariante::Saida);
  const fs::path completa = raiz / "completa";
  fs::copy(modelo, completa);
  ImportarSemContarATabelaDeTrabalho(TVariante::Saida, completa);
  const auto esperado = ItensEMovimentos(completa, TVariante::Saida);
  const auto segurarMovimento = [](const fs::path& p) {
    return std::make_unique<TOutroPrograma>([p] {
      static std::unique_ptr<TDbfTabela> mantida;
      mantida = TDbfTabela::Abrir(p / "LANCTO2", {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
    });
  };
  int n = 1, paradas = 0, ditas = 0;
  for (;; n += 3) {
    SCOPED_TRACE("queda na alteração " + std::to_string(n));
    const fs::path p = raiz / ("q" + std::to_string(n));
    fs::copy(modelo, p);
    const teste::QuedaNaTabela corte({p / "LANCTO2.DBF", p / "LANCTO2.cdx", p / "XML_SAI.DBF"});
    bool parou = false;
    {
      const auto outro = segurarMovimento(p);
      parou = teste::MortoNaAlteracao(n, [&] {
        teste::QuedaNaTabela::Acompanhar();
        ImportarSemContarATabelaDeTrabalho(TVariante::Saida, p);
      });
    }
    if (!parou) break;
    int k = 0;
    for (const std::set<std::string>& escritos :
         {std::set<std::string>{}, std::set<std::string>{".DBF"}, std::set<std::string>{".cdx"}}) {
      const fs::path d = raiz / ("q" + std::to_string(n) + "c" + std::to_string(k++));
      corte.Cortar(p, d, escritos);
      SCOPED_TRACE(d.filename().string());
      const bool pendente = fs::exists(ArquivoDoDiario(d, TVariante::Saida));
      {
        const auto outro = segurarMovimento(d);
        const auto [concluida, mensagens] = Recuperar(d);
        if (!concluida) {
          ++paradas;
          ASSERT_EQ(mensagens.size(), 1u);
          EXPECT_NE(mensagens[0].find("não pôde ser concluída"), std::string::npos) << mensagens[0];
          EXPECT_TRUE(fs::exists(ArquivoDoDiario(d, TVariante::Saida)));
        } else if (pendente) {
          EXPECT_EQ(ItensEMovimentos(d, TVariante::Saida).second.Vivos, esperado.second.Vivos);
        }
        ditas += !mensagens.empty();
      }
      EXPECT_TRUE(Recuperar(d).first);
      EXPECT_FALSE(fs::exists(ArquivoDoDiario(d, TVariante::Saida)));
      const auto obtido = ItensEMovimentos(d, TVariante::Saida);
      if (pendente) {
        EXPECT_EQ(obtido.first.Vivos, esperado.first.Vivos);
        EXPECT_EQ(obtido.second.Vivos, esperado.second.Vivos);
      } else {
        EXPECT_TRUE(obtido.second.Vivos == esperado.second.Vivos || obtido.second.Vivos == antes.second.Vivos);
      }
      EXPECT_EQ(ProblemasDosIndices(d, TVariante::Saida), std::vector<std::string>{});
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(n, 10) << "a importação não chegou a gravar";
  // Cut inside the writing step, the movements' bag keeps its mark: with the station there,
  // the next start cannot build it again and stops, saying so.
  EXPECT_GT(paradas, 0);
  EXPECT_GT(ditas, paradas);
}

// --- CADPRO changed beside the sales system ------------------------------------------------

// Supplier code -> own code as CADPRO's records give it (read in record order, the first
// record of a code; no index): what every movement of that code must carry.
std::map<std::string, std::string> CodigosDoCadpro(const fs::path& pasta) {
  std::map<std::string, std::string> r;
  auto t = TDbfTabela::Abrir(pasta / "CADPRO", {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  for (std::uint32_t i = 1; i <= t->QuantidadeRegistros(); ++i) {
    t->Ir(i);
    r.emplace(Trim(t->Texto("CODFOR")), Trim(t->Texto("CODIGO")));
  }
  return r;
}

// The import after CADPRO changed: either stopped, with a word, or every item whose code
// CADPRO has got a movement with CADPRO's product, and "Anote este Produto" only for codes
// CADPRO lacks.
void ConferirMovimentos(const fs::path& pasta, const TExecucao& exec) {
  const auto cadpro = CodigosDoCadpro(pasta);
  if (!exec.Importado) {
    EXPECT_FALSE(exec.Mensagens.empty()) << "a importação parou sem dizer por quê";
    return;
  }
  std::map<std::string, std::string> movimentos;
  for (const std::string& linha : Ler(pasta / "LANCTO2", {"CODFOR", "CODIGO"}).Vivos) {
    const auto barra = linha.find('|');
    EXPECT_TRUE(movimentos.emplace(linha.substr(0, barra), linha.substr(barra + 1)).second) << linha;
  }
  EXPECT_EQ(movimentos, cadpro) << "movimento com o produto errado ou faltando, e a importação concluída";
  for (const std::string& m : exec.Mensagens) {
    constexpr std::string_view kAnote = "Anote este Produto: ";
    if (m.starts_with(kAnote)) {
      EXPECT_EQ(cadpro.count(m.substr(kAnote.size(), m.find(' ', kAnote.size()) - kAnote.size())), 0u) << m;
    }
  }
}

// The other program: CADPRO open, as the sales system keeps it all day.
std::unique_ptr<TOutroPrograma> SegurarCadpro(const fs::path& pasta) {
  return std::make_unique<TOutroPrograma>([pasta] {
    static std::unique_ptr<TDbfTabela> mantida;
    mantida = TDbfTabela::Abrir(pasta / "CADPRO", {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  });
}

// Malvik's REPLACE ALL of CADPRO's supplier codes (reversed: Q1 goes to the product of Q6),
// shared, the bag open as a view opens it, while another program holds CADPRO; killed at
// sampled changes, or cut by a power failure (each file back to its last sync; or the table,
// or the bag, written back whole). Then Dunvar imports a note of Q1 ... Q6 with the other
// program still there: every movement with the product CADPRO gives its code, or a stop that
// says why; never "Sucesso" with a wrong or missing movement.
class ImportacaoAposParadaNoCadpro : public ::testing::TestWithParam<bool> {};

TEST_P(ImportacaoAposParadaNoCadpro, MovimentoSempreComOProdutoQueOCadproDa) {
  const bool queda = GetParam();
  PastaDescartavel raiz("zelt_xmlimport_cadpro");
  int n = 1;
  for (;; n += 2) {
    SCOPED_TRACE("parada na alteração " + std::to_string(n));
    const fs::path p = LojaComNota(raiz, "p" + std::to_string(n), 6);
    std::optional<teste::QuedaNaTabela> corte;
    if (queda) corte.emplace(std::vector<fs::path>{p / "CADPRO.DBF", p / "CADPRO.cdx"});
    bool parou = false;
    {
      const auto outro = SegurarCadpro(p);
      parou = teste::MortoNaAlteracao(n, [&] {
        if (queda) teste::QuedaNaTabela::Acompanhar();
        auto t = TDbfTabela::Abrir(p / "CADPRO", {.Modo = TDbfModo::Compartilhado});
        t->AbrirIndice(p / "CADPRO.cdx");
        Substituir(*t, {{"CODFOR", "'Q' + STR(7 - VAL(SUBSTR(CODFOR, 2)), 1)"}}, {},
                   TDbfContextoExpressao{.Tabela = t.get()});
        t->Fechar();
      });
    }
    std::vector<fs::path> depois{p};
    if (queda) {
      depois.clear();
      for (const std::set<std::string>& escritos :
           {std::set<std::string>{}, std::set<std::string>{".DBF"}, std::set<std::string>{".cdx"}}) {
        depois.push_back(raiz / ("p" + std::to_string(n) + "c" + std::to_string(depois.size())));
        corte->Cortar(p, depois.back(), escritos);
      }
    }
    for (const fs::path& d : depois) {
      SCOPED_TRACE(d.filename().string());
      const auto outro = SegurarCadpro(d);
      ConferirMovimentos(d, Importar(TVariante::Saida, d, d / "nota.xml"));
    }
    if (!parou || ::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(n, 5) << "a substituição não chegou a gravar";
}

INSTANTIATE_TEST_SUITE_P(MortaOuQuedaDeEnergia, ImportacaoAposParadaNoCadpro, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "QuedaDeEnergia" : "Morte"; });

// CADPRO's bag is a separate one (not flagged structural): a Replace in a view without it
// leaves it behind, without a mark. The import finds the products in the table all the same
// and says the bag does not match.
TEST(Importacao, BagSeparadaDesatualizadaNaoDaOProdutoErrado) {
  PastaDescartavel raiz("zelt_xmlimport_cadpro");
  const fs::path p = LojaComNota(raiz, "loja", 6);
  {
    auto t = TDbfTabela::Abrir(p / "CADPRO", {.Modo = TDbfModo::Compartilhado});
    Substituir(*t, {{"CODFOR", "'Q' + STR(7 - VAL(SUBSTR(CODFOR, 2)), 1)"}}, {}, TDbfContextoExpressao{.Tabela = t.get()});
    t->Fechar();
  }
  const auto exec = Importar(TVariante::Saida, p, p / "nota.xml");
  ConferirMovimentos(p, exec);
  EXPECT_TRUE(exec.Importado);
  ASSERT_FALSE(exec.Mensagens.empty());
  EXPECT_NE(exec.Mensagens[0].find("Índice CADPRO.cdx não confere com os registros de CADPRO.DBF"), std::string::npos)
      << exec.Mensagens[0];
}

TEST(Importacao, TabelasLidasPeloDbfread) {
  PastaDescartavel pasta("zelt_xmlimport");
  teste::CriarTabelasLoja(*pasta, kProdutos);
  GravarArquivo(pasta / "nota.xml", NfeDaLoja(true));
  ASSERT_TRUE(Importar(TVariante::Saida, *pasta, pasta / "nota.xml").Importado);
  const std::string script = R"PY(
import sys
from dbfread import DBF
t = DBF(sys.argv[1] + '/NFE_TEXT.DBF', encoding='utf-8', load=True)
r = [x for x in t.records if x['CHAVE'] == '/NFE/INFNFE/DET/PROD/XPROD001'][0]
print(r['CAMPO'], r['CONTEUDO'], len(t.records))
m = DBF(sys.argv[1] + '/LANCTO2.DBF', encoding='cp850', load=True)
print(len(m.records), len(m.deleted), m.records[0]['DESCRICAO'])
)PY";
  GravarArquivo(pasta / "ler.py", script);
  const auto saida = teste::SaidaDoComando(teste::Python() + " -W ignore " +
                                           Aspas(pasta / "ler.py") + " " + Aspas(*pasta));
  const int linhas = static_cast<int>(AchatarXml(NfeDaLoja(true)).Linhas.size());
  EXPECT_EQ(saida, "XPROD Pão de açúcar " + std::to_string(linhas) + "\n1 2 PÃO DE AÇÚCAR");
}

}  // namespace
}  // namespace zelt
