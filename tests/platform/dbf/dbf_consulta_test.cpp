// tests/platform/dbf/dbf_consulta_test.cpp
// The sales tables as their ODBC driver showed them: deleted records hidden, "field = value"
// on character fields ignoring trailing blanks, on numeric fields by value whatever form the
// writer used.
#include "platform/dbf/dbf_consulta.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/dbf/dbf_erros.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using teste::PastaDescartavel;

// The records a filter lets through, as their numbers ("1 3 ").
std::string Registros(TDbfTabela& t) {
  std::string r;
  for (t.IrPrimeiro(); !t.Eof(); t.Pular()) r += std::to_string(t.Registro()) + " ";
  return r;
}

TEST(TDbfIgualdade, ComoODriverOdbc) {
  PastaDescartavel pasta("zelt_dbf");
  {
    auto t = TDbfTabela::Criar(pasta / "FORPAG.DBF", {{"NUMERO", 'C', 10}, {"PEDIDO", 'N', 10, 0}, {"PAGO", 'N', 8, 2}});
    // How each record's fields were written, as bytes (other programs' forms included).
    const struct {
      const char* numero;
      const char* pedido;
      const char* pago;
      bool excluido;
    } linhas[] = {
        {"123", "       123", "   10.50", false},  // 1
        {"1234", "      1234", "   10.5 ", false},  // 2
        {" 123", "0000000123", "  +10.50", false},  // 3
        {"123", "       123", "   10.50", true},   // 4: deleted
        {"SÃO", "     123.0", "       0", false},  // 5 (NUMERO set below, in the code page)
        {"", "", "", false},                          // 6
    };
    for (const auto& l : linhas) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTextoUtf8("NUMERO", l.numero);
      t->GravarBytes("PEDIDO", l.pedido);
      t->GravarBytes("PAGO", l.pago);
      if (l.excluido) t->Excluir();
    }
  }
  auto t = AbrirParaConsulta(pasta / "forpag");
  EXPECT_THROW(t->Acrescentar(), EZeltDbfException);  // read-only
  struct Caso {
    std::string nome;
    TDbfIgualdade filtro;
    std::string registros;
  };
  const Caso casos[] = {
      {"C 123", TDbfIgualdade(*t, "NUMERO", "123"), "1 "},
      {"C '123  '", TDbfIgualdade(*t, "NUMERO", "123  "), "1 "},  // trailing blanks ignored
      {"C ' 123'", TDbfIgualdade(*t, "NUMERO", " 123"), "3 "},    // leading ones count
      {"C SÃO", TDbfIgualdade(*t, "NUMERO", "SÃO"), "5 "},
      {"C longo", TDbfIgualdade(*t, "NUMERO", "12345678901"), ""},
      {"C vazio", TDbfIgualdade(*t, "NUMERO", ""), "6 "},
      {"N 123", TDbfIgualdade(*t, "PEDIDO", 123), "1 3 5 "},
      {"N 1234", TDbfIgualdade(*t, "PEDIDO", 1234), "2 "},
      {"N 0", TDbfIgualdade(*t, "PEDIDO", 0), "6 "},
      {"N 10.5", TDbfIgualdade(*t, "PAGO", 10.5), "1 2 3 "},
      {"N 0 em 8,2", TDbfIgualdade(*t, "PAGO", 0), "5 6 "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    t->DefinirFiltro(c.filtro);
    EXPECT_EQ(Registros(*t), c.registros);
  }
  EXPECT_THROW(TDbfIgualdade(*t, "PEDIDO", "123"), EZeltDbfException);
  EXPECT_THROW(TDbfIgualdade(*t, "NUMERO", 123.0), EZeltDbfException);
}

}  // namespace
}  // namespace zelt
