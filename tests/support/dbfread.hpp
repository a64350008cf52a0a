// tests/support/dbfread.hpp
// A table as python3-dbfread (a reader we did not write) sees it, one line per record: the
// deletion flag, then each value (C as dbfread trims it, N with the field's decimals, D in ISO
// form, L as T/F, memo with CR and LF escaped), "|" between them. Live records first, then the
// deleted ones, each in file order. A table dbfread cannot read fails the calling test with
// dbfread's own report.
//   EXPECT_EQ(Dbfread(pasta / "VENDA8.DBF"), " |ANA|1.50|2024-01-02|memo\n");
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt::teste {

inline constexpr const char* kDumpDbfread = R"PY(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], encoding='cp850', char_decode_errors='strict', load=True)
dec = {f.name: f.decimal_count for f in t.fields}
tipo = {f.name: f.type for f in t.fields}
def texto(nome, v):
    if v is None: return ''
    if tipo[nome] in 'NF': return '%.*f' % (dec[nome], v)
    if tipo[nome] == 'L': return 'T' if v else 'F'
    if tipo[nome] == 'D': return v.isoformat()
    return str(v).replace('\r', '\\r').replace('\n', '\\n')
for flag, recs in ((' ', t.records), ('*', t.deleted)):
    for r in recs:
        sys.stdout.write(flag + '|' + '|'.join(texto(k, v) for k, v in r.items()) + '\n')
)PY";

inline std::string Dbfread(const std::filesystem::path& tabela) {
  const auto r = ExecutarComando(Python() + " -c " + Aspas(kDumpDbfread) + " " + Aspas(tabela) + " 2>&1");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  return r.texto;
}

// The same for many tables in one run of Python (its start costs more than a small table's
// read): one text per table, in order.
inline std::vector<std::string> DbfreadVarias(const std::vector<std::filesystem::path>& tabelas) {
  constexpr const char* kVarias =
      "import sys\nsrc = sys.argv[1]\nfor p in sys.argv[2:]:\n    sys.argv = ['dump', p]\n"
      "    exec(compile(src, 'dump', 'exec'), {'__name__': '__main__'})\n    sys.stdout.write('\\x1e\\n')\n";
  std::string comando = Python() + " -c " + Aspas(kVarias) + " " + Aspas(kDumpDbfread);
  for (const auto& t : tabelas) comando += " " + Aspas(t);
  const auto r = ExecutarComando(comando + " 2>&1");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  std::vector<std::string> textos;
  std::size_t i = 0;
  for (std::size_t f; (f = r.texto.find("\x1e\n", i)) != std::string::npos; i = f + 2) textos.push_back(r.texto.substr(i, f - i));
  textos.resize(tabelas.size());
  return textos;
}

}  // namespace zelt::teste
