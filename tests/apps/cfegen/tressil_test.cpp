// The sale-to-CF-e program run as the sales side runs it: the real binary, copied into a
// scratch folder (its "C:\" is the program's folder), on tables written by the table layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/cfegen/tressil.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::Aspas;
using teste::ExecutarComando;
using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaDescartavel;

// Every byte of code page 850 against Python's own tables: printable ASCII stays, a letter whose
// compatibility decomposition begins with an ASCII letter (an accent, a cedilla, a tilde, the
// ordinal's bar) becomes that letter, and everything else goes.
TEST(Acentuacao, CadaByteComoAPaginaDeCodigo850Diz) {
  // The table of words pins hand-picked folds. A literal breaks after an escape such as \xE9 when
  // the next letter is a hex digit, since a hex escape takes every hex digit after it: "\xE9CAR"
  // would take the C and the A too. The last row drops all of its bytes, E1 and 91 among them:
  // they are letters, but neither decomposes to an ASCII letter.
  const struct {
    std::string texto, dobrado;
  } casos[] = {
      {"JO\xC7O", "JOAO"}, {"S\xC7O PAULO", "SAO PAULO"}, {"A\x80\xE9" "CAR", "ACUCAR"}, {"N\xA7 1\xA6", "No 1a"},
      {"p\xC6o a\x87\xA3" "car", "pao acucar"}, {"A\tB\r\n\x01\x1F\x7F" "C", "ABC"}, {"\xB0\xCD\xFE\xF8\xE1\x91", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(tressil::ACENTUACAO(c.texto), c.dobrado) << c.texto;

  // One line for each byte value, holding its fold or nothing, so both sides stay aligned byte by
  // byte. Byte 0x0A folds to nothing and therefore adds no line of its own.
  std::string nossos;
  // The string is built with an explicit length of 1 so that byte 0 is passed as a character and
  // not taken as the end of the text.
  for (int b = 0; b < 256; ++b) nossos += tressil::ACENTUACAO(std::string(1, static_cast<char>(b))) + "\n";
  PastaDescartavel pasta("zelt_tressil");
  // The oracle checks the category of the character as well as its base: FD, a superscript two,
  // decomposes to the ASCII digit 2 but is no letter, so its line is empty.
  GravarArquivo(pasta / "oraculo.py", R"PY(
import unicodedata
for b in range(256):
    if 0x20 <= b < 0x7F:
        print(chr(b))
        continue
    c = bytes([b]).decode('cp850')
    base = unicodedata.normalize('NFKD', c)[0]
    print(base if b >= 0x80 and unicodedata.category(c).startswith('L') and base.isascii() and base.isalpha() else '')
)PY");
  while (!nossos.empty() && nossos.back() == '\n') nossos.pop_back();  // as the command's output is given
  EXPECT_EQ(nossos, teste::SaidaDoComando(teste::Python() + " " + Aspas(pasta / "oraculo.py")));
}

// Case matters in this argument: ACERTO selects the table keyed by PEDIDO, while acerto selects
// the one keyed by NUMERO, like a name of another kind. The sale by number below depends on this.
TEST(Acentuacao, LayoutPeloSegundoArgumento) {
  EXPECT_EQ(tressil::LayoutDoArgumento("ACERTO"), tressil::TLayoutItens::Pedido);
  EXPECT_EQ(tressil::LayoutDoArgumento("ACERTO2"), tressil::TLayoutItens::Pedido);
  EXPECT_EQ(tressil::LayoutDoArgumento("acerto"), tressil::TLayoutItens::Numero);
  EXPECT_EQ(tressil::LayoutDoArgumento("LOJA"), tressil::TLayoutItens::Numero);
}

// One record of the item table. The total is stored as given, never worked out from qtde and
// unitario, so a test must pass figures that agree if it wants them to. With excluido the record
// is written and then marked deleted.
struct TItem {
  double chave;
  std::string codigo, descricao;
  double total, qtde, unitario;
  bool excluido = false;
};

// The sales side's three tables in pasta, for one sale (key 77, NUNOTA 1234).
class Tressil : public ::testing::Test {
 protected:
  // Runs before each test, in that test's own folder. The tables go in a subfolder, so a document
  // written beside the program cannot be mistaken for one written beside the tables. The company
  // name carries an ampersand and angle brackets, so each full document compared also checks the
  // escaping.
  void SetUp() override {
    fs::copy_file(ZELT_TRESSIL_EXE, FPasta / "tressil");
    fs::create_directory(FPasta / "dados");
    CriarAcerto("ACERTO", "A&B <MERCADO> S\x80O JO\xC7O");
    CriarForpag({{"77", "1234"}});
  }

  fs::path Dados() const { return FPasta / "dados"; }
  // The file name carries the NUNOTA of the payment record, not the sale's key: key 77 gives
  // CFESENVIADOS1234.XML.
  fs::path Saida(const std::string& nunota = "1234") const { return FPasta / ("CFESENVIADOS" + nunota + ".XML"); }

  void CriarAcerto(const std::string& nome, const std::string& firma) {
    auto t = TDbfTabela::Criar(Dados() / (nome + ".DBF"),
                               {{"CGC", 'C', 18}, {"FIRMA", 'C', 40}, {"ENDERECO", 'C', 40}, {"NUM_END", 'C', 6},
                                {"BAIRRO", 'C', 20}, {"CIDADE", 'C', 20}, {"CEP", 'C', 9}, {"IE", 'C', 15}});
    t->Acrescentar();
    t->GravarTexto("CGC", "11222333000181");
    t->GravarTexto("FIRMA", firma);
    // The two leading blanks are there to be trimmed, and the lower-case marked letters (87 and
    // C6) must keep their case: the document reads RUA DA CONCEIcaO.
    t->GravarTexto("ENDERECO", "  RUA DA CONCEI\x87\xC6O");
    t->GravarTexto("NUM_END", "100");
    t->GravarTexto("BAIRRO", "CENTRO");
    t->GravarTexto("CIDADE", "S\xC7O PAULO");
    t->GravarTexto("CEP", "01001000");
    t->GravarTexto("IE", "111111111111");
    t->Fechar();
  }

  // Each pair is a sale key and its NUNOTA. The key fills both PEDIDO and NUMERO, so one record
  // serves a sale in either item layout.
  void CriarForpag(const std::vector<std::pair<std::string, std::string>>& linhas) {
    auto t = TDbfTabela::Criar(Dados() / "FORPAG.DBF",
                               {{"PEDIDO", 'N', 8}, {"NUMERO", 'N', 8}, {"NUNOTA", 'N', 9}},
                               {.Substituir = true});
    for (const auto& [chave, nunota] : linhas) {
      t->Acrescentar();
      // Right-aligns the digits as raw bytes: "77" becomes six blanks and 77. A key may have at
      // most 8 characters and a nunota at most 9, because the unsigned subtraction would wrap
      // around and the string constructor would throw.
      t->GravarBytes("PEDIDO", std::string(8 - chave.size(), ' ') + chave);
      t->GravarBytes("NUMERO", std::string(8 - chave.size(), ' ') + chave);
      t->GravarBytes("NUNOTA", std::string(9 - nunota.size(), ' ') + nunota);
    }
    // Closed before the program runs, since a FORPAG still open elsewhere makes it stop with an
    // error.
    t->Fechar();
  }

  // The item table of either layout; nome empty for a sale without a customer.
  void CriarVendas(const std::string& arquivo, bool pedido, const std::vector<TItem>& itens,
                   const std::string& nome = "") {
    // The layouts differ in the names of the key, code, description and amount columns, and just
    // the one keyed by PEDIDO has UNIDADE. The remaining columns are common and are appended after
    // these.
    std::vector<TDbfCampo> campos;
    if (pedido) {
      campos = {{"PEDIDO", 'N', 8}, {"CODIGO", 'C', 13}, {"DESCRICAO", 'C', 40}, {"UNIDADE", 'C', 3},
                {"PRECO", 'N', 12, 2}};
    } else {
      campos = {{"NUMERO", 'N', 8}, {"CODPRIN", 'C', 13}, {"DESCPRIN", 'C', 40}, {"VALOR", 'N', 12, 2}};
    }
    for (TDbfCampo c : std::vector<TDbfCampo>{{"NCM", 'C', 8},     {"CFOPEST", 'N', 5},  {"QTDE", 'N', 10, 3},
                                              {"PR_UNIT", 'N', 12, 2}, {"ORIGEM", 'C', 1}, {"CST_ICMS", 'C', 3},
                                              {"SITUTRIB", 'C', 1}, {"NRCAIXA", 'N', 3}, {"NOME", 'C', 40}})
      campos.push_back(c);
    // Replacing lets a test write the same table again between two runs of the program.
    auto t = TDbfTabela::Criar(Dados() / arquivo, campos, {.Substituir = true});
    for (const TItem& i : itens) {
      t->Acrescentar();
      t->GravarNumero(pedido ? "PEDIDO" : "NUMERO", i.chave);
      t->GravarTexto(pedido ? "CODIGO" : "CODPRIN", i.codigo);
      t->GravarTexto(pedido ? "DESCRICAO" : "DESCPRIN", i.descricao);
      // The other layout has no unit column, and its documents are expected to say UN.
      if (pedido) t->GravarTexto("UNIDADE", "KG");
      t->GravarNumero(pedido ? "PRECO" : "VALOR", i.total);
      t->GravarTexto("NCM", "22021000");
      // Four digits in a column 5 wide: the expected CFOP keeps the leading blank, " 5102". In the
      // same way "40" in the 3-wide CST_ICMS comes out as "40 ".
      t->GravarNumero("CFOPEST", 5102);
      t->GravarNumero("QTDE", i.qtde);
      t->GravarNumero("PR_UNIT", i.unitario);
      t->GravarTexto("ORIGEM", "0");
      t->GravarTexto("CST_ICMS", "40");
      t->GravarTexto("SITUTRIB", "1");
      t->GravarNumero("NRCAIXA", 3);
      t->GravarTexto("NOME", nome);
      // Deletion marks the record just written, so it has to follow the field writes.
      if (i.excluido) t->Excluir();
    }
    t->Fechar();
  }

  // Runs from the tables' folder, so that bare table names resolve there. The fixed day makes dEmi
  // predictable, and joining the error stream to the output lets a test compare whatever the
  // program says in one text.
  teste::TSaidaComando Rodar(const std::string& argumentos) const {
    return ExecutarComando("cd " + Aspas(Dados()) + " && ZELT_TRESSIL_HOJE=20261214 " +
                           Aspas(FPasta / "tressil") + " " + argumentos + " 2>&1");
  }

  PastaDescartavel FPasta{"zelt_tressil"};
};

// The expected text of one item. Nothing is escaped or folded here, so the caller passes names as
// they must appear in the document; valor fills both vProd and vItem.
std::string Det(int n, const std::string& cProd, const std::string& xProd, const std::string& uCom,
                const std::string& qCom, const std::string& vUnCom, const std::string& valor) {
  return "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" + cProd + "</cProd><xProd>" + xProd +
         "</xProd><NCM>22021000</NCM><CFOP> 5102</CFOP><uCom>" + uCom + "</uCom><qCom>" + qCom +
         "</qCom><vUnCom>" + vUnCom + "</vUnCom><vProd>" + valor + "</vProd><indRegra>A</indRegra><vItem>" +
         valor + "</vItem></prod><imposto><ICMS><ICMS40><Orig>0</Orig><CST>40 </CST></ICMS40></ICMS>"
         "<PIS><PISSN><CST>49</CST></PISSN></PIS><COFINS><COFINSSN><CST>49</CST></COFINSSN></COFINS>"
         "</imposto></det>";
}

// The whole expected document as a single line without breaks. The company's data repeats what
// SetUp writes, with its name already folded and escaped. The total fills both vProd and vCFe,
// while 8.15 stays the same for the totals compared here: 13.75, 12.00 and 18.00.
std::string Documento(const std::string& xNome, const std::string& dets, const std::string& total) {
  return R"(<CFe><infCFe Id="CFe" versao="0.03" versaoDadosEnt="0.06" versaoSB="000003">)"
         "<ide><cUF>35</cUF><cNF>1234</cNF><mod>59</mod><nserieSAT>123456789</nserieSAT><nCFe>000000</nCFe>"
         "<dEmi>20261214</dEmi><hEmi>000000</hEmi><cDV>0</cDV><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ>"
         "<numeroCaixa>3</numeroCaixa></ide>"
         "<emit><CNPJ>11222333000181</CNPJ><xNome>A&amp;B &lt;MERCADO&gt; SCO JOAO</xNome><enderEmit>"
         "<xLgr>RUA DA CONCEIcaO</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><xMun>SAO PAULO</xMun>"
         "<CEP>01001000</CEP></enderEmit><IE>111111111111</IE><cRegTrib>1</cRegTrib>"
         "<indRatISSQN>N</indRatISSQN></emit><dest><xNome>" +
         xNome + "</xNome></dest>" + dets + "<total><ICMSTot><vICMS>0.00</vICMS><vProd>" + total +
         "</vProd><vDesc>0.00</vDesc><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vPISST>0.00</vPISST>"
         "<vCOFINSST>0.00</vCOFINSST><vOutro>0.00</vOutro></ICMSTot><vCFe>" +
         total + "</vCFe><vCFeLei12741>8.15</vCFeLei12741></total><pgto><vTroco>0.00</vTroco></pgto></infCFe></CFe>";
}

// The record marked deleted still counts: it is item 3 of the document, and its 1.00 is in the
// total, 10.50 + 2.25 + 1.00 = 13.75.
TEST_F(Tressil, VendaPorPedidoComItemExcluidoEEmpresaComMarcacao) {
  CriarVendas("VENDA8.DBF", true,
              {{77, "789100", "REFRIGERANTE LAT\x8E", 10.5, 3, 3.5},
               {77, "789200", "P\xC7O FRANC\x90S", 2.25, 0.25, 9},
               {77, "789300", "ITEM EXCLU\xD6" "DO", 1, 1, 1, true}});
  const auto r = Rodar("VENDA8 ACERTO");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(r.texto, "");

  const std::string esperado =
      Documento("CONSUMIDOR FINAL",
                Det(1, "789100", "REFRIGERANTE LATA", "KG", "3.000", "3.50", "10.50") +
                    Det(2, "789200", "PAO FRANCES", "KG", "0.250", "9.00", "2.25") +
                    Det(3, "789300", "ITEM EXCLUIDO", "KG", "1.000", "1.00", "1.00"),
                "13.75");
  const std::string xml = LerArquivo(Saida());
  EXPECT_EQ(xml, esperado);

  // The index of the run stays beside the tables, as the sales side expects.
  EXPECT_TRUE(fs::exists(Dados() / "tmpXML.NTX"));
  // Folded and escaped values keep the text a well-formed document.
  EXPECT_EQ(ExecutarComando("xmllint --noout " + Aspas(Saida()) + " 2>&1").texto, "");
}

// The lower-case second argument selects the layout by NUMERO yet still finds ACERTO.DBF, just as
// VENDA9 finds venda9.dbf.
TEST_F(Tressil, VendaPorNumeroComClienteESegundaExecucaoSubstitui) {
  CriarVendas("venda9.dbf", false, {{77, "555", "CAF\x90", 12, 2, 6}}, "MARIA DA SILVA");
  ASSERT_EQ(Rodar("VENDA9 acerto").codigo, 0);
  const std::string primeiro = LerArquivo(Saida());
  EXPECT_EQ(primeiro, Documento("MARIA DA SILVA", Det(1, "555", "CAFE", "UN", "2.000", "6.00", "12.00"), "12.00"));

  // Same sale and same NUNOTA, with 3 units at 6.00 in place of 2. The full comparison with the
  // 18.00 document shows that the second run replaces the file, neither keeping the 12.00 one nor
  // adding to it.
  CriarVendas("venda9.dbf", false, {{77, "555", "CAF\x90", 18, 3, 6}}, "MARIA DA SILVA");
  const auto r = Rodar("VENDA9 acerto");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(LerArquivo(Saida()), Documento("MARIA DA SILVA", Det(1, "555", "CAFE", "UN", "3.000", "6.00", "18.00"), "18.00"));
}

TEST_F(Tressil, MensagensSemArquivo) {
  CriarVendas("VENDA8.DBF", true, {{88, "1", "X", 1, 1, 1}});
  // Each text is compared whole, so a run may print one message and nothing more. The extension is
  // added to the argument as typed, which turns VENDA8.DBF into VENDA8.DBF.DBF. In that case
  // neither argument names a file, and the sales table is the one reported.
  const struct {
    std::string argumentos, mensagem;
  } casos[] = {
      {"", "Modo de uso: EXECUTAVEL VENDAS.DBF ACERTO.DBF\n"},
      {"VENDA8", "Modo de uso: EXECUTAVEL VENDAS.DBF ACERTO.DBF\n"},
      {"VENDA8.DBF ACERTO.DBF", "Arquivo VENDA8.DBF.DBF não foi encontrado no diretório\n"},
      {"NADA ACERTO", "Arquivo NADA.DBF não foi encontrado no diretório\n"},
      {"VENDA8 LOJA", "Arquivo LOJA.DBF não foi encontrado no diretório\n"},
      // The sale's key (88) has no payment record.
      {"VENDA8 ACERTO", "Pagamento não localizado\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos);
    const auto r = Rodar(c.argumentos);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(r.texto, c.mensagem);
  }
  // Looks for the name's beginning rather than one full name, because a sale without a payment
  // record has no NUNOTA to predict the rest from.
  for (const auto& e : fs::directory_iterator(*FPasta))
    EXPECT_NE(e.path().filename().string().rfind("CFESENVIADOS", 0), 0u) << e.path();
}

TEST_F(Tressil, TabelaEmUsoPorOutroProgramaNaoGeraArquivo) {
  CriarVendas("VENDA8.DBF", true, {{77, "1", "X", 1, 1, 1}});
  // The handle must live until the program has ended; closing it earlier would remove the conflict
  // this test is about.
  auto emUso = TDbfTabela::Abrir(Dados() / "FORPAG.DBF");  // shared, as the sales system keeps it
  const auto r = Rodar("VENDA8 ACERTO");
  EXPECT_EQ(r.codigo, 1);
  EXPECT_NE(r.texto.find("FORPAG"), std::string::npos) << r.texto;
  EXPECT_FALSE(fs::exists(Saida()));
}

// Names with code page 850's marks and control bytes, as the sales side types them: each
// document is 7-bit, read by xmllint, and its names are the letters without their marks.
TEST_F(Tressil, NomesComAcentosEBytesDeControleDaoXmlQueOXmllintLe) {
  // The expected names are plain text, with & and angle brackets unescaped, because xmllint gives
  // back the decoded value. The last name needs its explicit length, as a plain literal would end
  // at the first zero byte; its three bytes fold to nothing, so the default customer name appears.
  const struct {
    std::string nome, xNome;
  } casos[] = {
      {"JO\xC7O DA SILVA", "JOAO DA SILVA"},
      {"S\xC7O PAULO", "SAO PAULO"},
      {"A\x80\xE9" "CAR UNI\xC7O", "ACUCAR UNIAO"},
      {"RUA X N\xA7 10, 1\xA6 ANDAR", "RUA X No 10, 1a ANDAR"},
      {"A\x01" "B\x1F\x7F" "C\tD\x0B", "ABCD"},
      {"CAF\x90 & P\xC7O <BOM>", "CAFE & PAO <BOM>"},
      {"\xB0\xB1\xB2MERCADO\xFE\xF8", "MERCADO"},
      {std::string("\0\0\0", 3), "CONSUMIDOR FINAL"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.xNome);
    CriarVendas("VENDA8.DBF", true, {{77, "789100", "P\xC7O", 1, 1, 1}}, c.nome);
    const auto r = Rodar("VENDA8 ACERTO");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    const std::string xml = LerArquivo(Saida());
    // Line breaks fail this check as well. A byte from 0x80 up fails whether char is signed (it is
    // negative, below 0x20) or unsigned (it is above 0x7E).
    EXPECT_TRUE(std::all_of(xml.begin(), xml.end(), [](char b) { return b >= 0x20 && b < 0x7F; })) << xml;
    const auto lido = ExecutarComando("xmllint --xpath 'string(/CFe/infCFe/dest/xNome)' " + Aspas(Saida()) + " 2>&1");
    EXPECT_EQ(lido.codigo, 0);
    EXPECT_EQ(lido.texto, c.xNome + "\n");
  }
}

// An amount 128 bits cannot hold once scaled (a total mixing 30 places with 30 digits, a text
// number of 40 digits) is refused as the table layer refuses a value, and no document is
// written; the largest amounts that fit are summed exactly.
TEST_F(Tressil, ValorForaDoAlcanceRecusadoSemArquivo) {
  // 10 to the power -30: a zero, the point, 29 zeros and a 1, which makes 30 decimal places.
  const std::string trinta = "0." + std::string(29, '0') + "1";
  // First case: 30 nines brought to 30 places need about 10^60, while 128 bits end near 3.4 x
  // 10^38 even unsigned; record 1 fits alone, so record 2 is named. Second: 40 ones are about 1.1
  // x 10^39, too large by themselves. Third: twice -(10^36 - 1) is -(2 x 10^36 - 2), a 1, 35 nines
  // and an 8. Fourth: the sum keeps all 30 places, with no rounding to cents.
  const struct {
    std::vector<std::string> precos;
    std::string mensagem;  // empty: written, with this total in vProd
    std::string total;
  } casos[] = {
      {{trinta, std::string(30, '9')}, "Total da venda fora do alcance no campo PRECO do registro 2: ", ""},
      {{std::string(40, '1')}, "Valor numérico fora do alcance no campo PRECO do registro 1: ", ""},
      {{"-" + std::string(36, '9'), "-" + std::string(36, '9')}, "",
       "-1" + std::string(35, '9') + "8"},
      {{trinta, "1"}, "", "1." + std::string(29, '0') + "1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem + c.total);
    // Without this, a document from an earlier case could be taken for the output of this one.
    fs::remove(Saida());
    {
      // Built here and not with CriarVendas because PRECO must be text 60 wide: the numeric column
      // there, 12 wide, cannot hold these amounts. Just the key and the price are filled in.
      auto t = TDbfTabela::Criar(Dados() / "VENDA8.DBF",
                                 {{"PEDIDO", 'N', 8}, {"CODIGO", 'C', 13}, {"DESCRICAO", 'C', 40}, {"UNIDADE", 'C', 3},
                                  {"PRECO", 'C', 60}, {"NCM", 'C', 8}, {"CFOPEST", 'N', 5}, {"QTDE", 'N', 10, 3},
                                  {"PR_UNIT", 'N', 12, 2}, {"ORIGEM", 'C', 1}, {"CST_ICMS", 'C', 3},
                                  {"SITUTRIB", 'C', 1}, {"NRCAIXA", 'N', 3}, {"NOME", 'C', 40}},
                                 {.Substituir = true});
      for (const std::string& preco : c.precos) {
        t->Acrescentar();
        t->GravarNumero("PEDIDO", 77);
        t->GravarTexto("PRECO", preco);
      }
      t->Fechar();
    }
    const auto r = Rodar("VENDA8 ACERTO");
    if (!c.mensagem.empty()) {
      EXPECT_EQ(r.codigo, 1);
      EXPECT_TRUE(r.texto.starts_with(c.mensagem)) << r.texto;
      // The table's name must follow somewhere after the opening words; the text past the
      // parenthesis is left open.
      EXPECT_NE(r.texto.find("VENDA8.DBF ("), std::string::npos) << r.texto;
      EXPECT_FALSE(fs::exists(Saida()));
    } else {
      ASSERT_EQ(r.codigo, 0) << r.texto;
      // The vDesc after it ties the match to the sale's total, since an item's vProd is followed
      // by indRegra.
      EXPECT_NE(LerArquivo(Saida()).find("<vProd>" + c.total + "</vProd><vDesc>"), std::string::npos);
    }
  }
}

// A symbolic link where the index or the document goes is replaced by the file, never written
// through: the file it pointed at, outside the folder, keeps its bytes.
TEST_F(Tressil, NuncaGravaAtravesDeLinkSimbolico) {
  CriarVendas("VENDA8.DBF", true, {{77, "1", "X", 1, 1, 1}});
  GravarArquivo(FPasta / "fora_indice.txt", "do outro");
  GravarArquivo(FPasta / "fora_xml.txt", "tambem do outro");
  fs::create_directory(FPasta / "outra");
  // The links are in place before the run, one for each file the program writes: the index beside
  // the tables and the document beside the program.
  fs::create_symlink(FPasta / "fora_indice.txt", Dados() / "tmpXML.NTX");
  fs::create_symlink(FPasta / "fora_xml.txt", Saida());
  const auto r = Rodar("VENDA8 ACERTO");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(LerArquivo(FPasta / "fora_indice.txt"), "do outro");
  EXPECT_EQ(LerArquivo(FPasta / "fora_xml.txt"), "tambem do outro");
  // Unchanged targets alone would also fit a run that wrote nothing, so the names must now be
  // regular files with the new content.
  EXPECT_FALSE(fs::is_symlink(Dados() / "tmpXML.NTX"));
  EXPECT_FALSE(fs::is_symlink(Saida()));
  EXPECT_TRUE(LerArquivo(Saida()).starts_with("<CFe>"));
  EXPECT_EQ(LerArquivo(Dados() / "tmpXML.NTX").substr(22, 6), "PEDIDO");  // the key expression
}

}  // namespace
}  // namespace zelt
