// tests/platform/dbf/dbf_tabela_test.cpp
// The table layer on its own: field rules of new tables, values written and read back, numbers
// rounded or refused, navigation with BOF/EOF, SET DELETED and filters, memos reused or
// appended, damaged files refused by name, the header patch, names in any letter case, and the
// hooks an index uses.
#include "platform/dbf/dbf_tabela.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"
#include "support/falhas_dbf.hpp"

namespace zelt {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;
using teste::EsperarFalha;
using teste::PastaDescartavel;

const TRelogioFixo kRelogio(TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 0));

std::vector<TDbfCampo> CamposVenda() {
  return {{"NUMERO", 'C', 10}, {"DESCPRIN", 'C', 30}, {"QTDE", 'N', 8, 3}, {"PR_UNIT", 'N', 14, 2},
          {"DATA", 'D'},       {"PAGO", 'L'},         {"OBS", 'M'}};
}

TDbfOpcoesCriacao Criacao() {
  TDbfOpcoesCriacao o;
  o.Abertura.Relogio = &kRelogio;
  return o;
}

TEST(TDbfTabela, CriaGravaELeDeVolta) {
  PastaDescartavel pasta("zelt_dbf");
  {
    auto t = TDbfTabela::Criar(pasta / "VENDA8.DBF", CamposVenda(), Criacao());
    EXPECT_EQ(t->Versao(), 0xF5);  // a memo field makes it a FoxPro table with an FPT file
    EXPECT_EQ(t->DriverIdioma(), 0x02);
    EXPECT_EQ(t->PaginaCodigo(), 850);
    EXPECT_EQ(t->TamanhoRegistro(), 1 + 10 + 30 + 8 + 14 + 8 + 1 + 10);
    EXPECT_TRUE(t->Eof());
    EXPECT_TRUE(t->Bof());
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NUMERO", "123");
    t->GravarTextoUtf8("descprin", "AÇÚCAR SÃO JOSÉ");
    t->GravarNumero("QTDE", 1.5);
    t->GravarCurrency("PR_UNIT", Currency::FromString("10.005"));
    t->GravarData("DATA", TDateTime::EncodeDate(2024, 1, 31));
    t->GravarLogico("PAGO", true);
    t->GravarMemoUtf8("OBS", "linha 1\r\nlinha 2 ção");
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto(0, "124");
    t->Excluir();
    t->Commit();
    t->Fechar();
  }
  auto t = TDbfTabela::Abrir(pasta / "VENDA8.DBF");
  EXPECT_EQ(t->QuantidadeRegistros(), 2u);
  EXPECT_EQ(t->UltimaAtualizacao(), TDateTime::EncodeDate(2024, 5, 6));
  EXPECT_EQ(t->Registro(), 1u);
  EXPECT_EQ(t->Bytes("NUMERO"), "123       ");  // untrimmed, as stored
  EXPECT_EQ(t->Texto("DESCPRIN").substr(0, 5), "A\x80\xE9" "CA");  // CP850 bytes
  EXPECT_EQ(t->TextoUtf8("DESCPRIN"), "AÇÚCAR SÃO JOSÉ" + std::string(15, ' '));
  EXPECT_EQ(t->Bytes("QTDE"), "   1.500");
  EXPECT_EQ(t->Numero("QTDE"), 1.5);
  EXPECT_EQ(t->Bytes("PR_UNIT"), "         10.01");  // halves away from zero
  EXPECT_EQ(t->ComoCurrency("PR_UNIT"), Currency::FromString("10.01"));
  EXPECT_EQ(t->Data("DATA"), TDateTime::EncodeDate(2024, 1, 31));
  EXPECT_TRUE(t->Logico("PAGO"));
  EXPECT_EQ(t->MemoUtf8("OBS"), "linha 1\r\nlinha 2 ção");
  EXPECT_FALSE(t->Excluido());
  t->Pular();
  EXPECT_TRUE(t->Excluido());
  EXPECT_TRUE(t->Vazio("OBS"));
  EXPECT_EQ(t->Memo("OBS"), "");
  EXPECT_EQ(t->Data("DATA"), TDateTime());
  EXPECT_FALSE(t->Logico("PAGO"));
  EXPECT_EQ(t->Numero("QTDE"), 0.0);
  t->Pular();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->Registro(), 3u);  // the phantom record
  EXPECT_EQ(t->Bytes("NUMERO"), std::string(10, ' '));

  EsperarFalha([&] { t->Numero("NUMERO"); }, {"Campo NUMERO é do tipo C"});
  EsperarFalha([&] { t->Bytes("NAO_HA"); }, {"Campo NAO_HA não existe", "VENDA8.DBF"});
}

TEST(TDbfTabela, RegrasDosCamposNovos) {
  PastaDescartavel pasta("zelt_dbf");
  struct Caso {
    TDbfCampo campo;
    std::string erro;  // "" = accepted
  };
  const Caso casos[] = {
      {{"nome", 'C', 10}, ""},  // upper-cased
      {{"A_1", 'C', 1024}, ""},
      {{"A", 'C', 1025}, "tamanho de 1 a 1024"},
      {{"A", 'C', 0}, "tamanho de 1 a 1024"},
      {{"", 'C', 5}, "de 1 a 10 caracteres"},
      {{"ABCDEFGHIJK", 'C', 5}, "de 1 a 10 caracteres"},
      {{"1A", 'C', 5}, "começar por uma letra"},
      {{"_A", 'C', 5}, "começar por uma letra"},
      {{"A-B", 'C', 5}, "letras, dígitos e _"},
      {{"V", 'N', 19, 15}, ""},
      {{"V", 'N', 20}, "tamanho de 1 a 19"},
      {{"V", 'N', 2, 1}, "decimais demais"},
      {{"V", 'N', 5, 4}, "decimais demais"},  // at most width - 2
      {{"V", 'N', 19, 16}, "decimais demais"},
      {{"V", 'N', 3, 1}, ""},
      {{"V", 'X', 3}, "tipo 'X' não pode ser criado"},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo.Nome + " " + c.campo.Tipo);
    const auto arquivo = pasta / ("T" + std::to_string(++n) + ".DBF");
    if (c.erro.empty()) {
      auto t = TDbfTabela::Criar(arquivo, {c.campo});
      EXPECT_EQ(t->Campos()[0].Nome, MaiusculasAscii(c.campo.Nome));
    } else {
      EsperarFalha([&] { TDbfTabela::Criar(arquivo, {c.campo}); }, {c.erro, arquivo.string()});
      EXPECT_FALSE(std::filesystem::exists(arquivo));
    }
  }
  EsperarFalha([&] { TDbfTabela::Criar(pasta / "D.DBF", {{"A", 'C', 1}, {"a", 'N', 2}}); }, {"campo A repetido"});
  TDbfTabela::Criar(pasta / "E.DBF", {{"A", 'C', 1}});
  EsperarFalha([&] { TDbfTabela::Criar(pasta / "e.dbf", {{"A", 'C', 1}}); }, {"Tabela já existe", "E.DBF"});
}

// A C field wider than 255 keeps the high byte of its width in the decimals byte.
TEST(TDbfTabela, CaractereLargo) {
  PastaDescartavel pasta("zelt_dbf");
  const std::string longo = std::string(299, 'x') + "y";
  {
    auto t = TDbfTabela::Criar(pasta / "L.DBF", {{"TEXTO", 'C', 300}});
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("TEXTO", longo + "cortado");
  }
  const std::string bytes = LerArquivo(pasta / "L.DBF");
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 16]), 300 % 256);
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 17]), 1);
  auto t = TDbfTabela::Abrir(pasta / "L.DBF");
  EXPECT_EQ(t->Campo("TEXTO").Tamanho, 300);
  EXPECT_EQ(t->Texto("TEXTO"), longo);
}

TEST(TDbfTabela, NumerosArredondadosOuRecusados) {
  PastaDescartavel pasta("zelt_dbf");
  auto t = TDbfTabela::Criar(pasta / "N.DBF", {{"N50", 'N', 5, 0}, {"N62", 'N', 6, 2}, {"N83", 'N', 8, 3}});
  ASSERT_TRUE(t->Acrescentar());
  struct Caso {
    const char* campo;
    double valor;
    std::string texto;  // "" = refused
  };
  const Caso casos[] = {
      {"N50", 2.5, "    3"},   {"N50", -2.5, "   -3"}, {"N50", 99999, "99999"}, {"N50", 100000, ""},
      {"N50", -9999, "-9999"},  {"N50", -10000, ""},   {"N62", 1.005, "  1.01"}, {"N62", -1.005, " -1.01"},
      {"N62", 999.99, "999.99"}, {"N62", 999.995, ""},  // 1000.00 does not fit
      {"N62", -0.001, "  0.00"}, {"N83", 0.0005, "   0.001"}, {"N83", 2.675, "   2.675"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.campo) + " " + std::to_string(c.valor));
    if (c.texto.empty()) {
      const std::string antes(t->Bytes(c.campo));
      EsperarFalha([&] { t->GravarNumero(c.campo, c.valor); }, {"Valor não cabe no campo", c.campo});
      EXPECT_EQ(t->Bytes(c.campo), antes);  // nothing written
    } else {
      t->GravarNumero(c.campo, c.valor);
      EXPECT_EQ(t->Bytes(c.campo), c.texto);
    }
  }
  EsperarFalha([&] { t->GravarNumero("N50", std::nan("")); }, {"Valor não numérico"});
  EsperarFalha([&] { t->GravarCurrency("N50", Currency::FromInt(123456)); }, {"Valor não cabe"});
  t->GravarCurrency("N62", Currency::FromString("-12.345"));
  EXPECT_EQ(t->Bytes("N62"), "-12.35");
}

// What other programs leave in fields: read as xBase reads it; money reads strictly.
TEST(TDbfTabela, LeituraDeValoresGravadosPorOutros) {
  PastaDescartavel pasta("zelt_dbf");
  auto t = TDbfTabela::Criar(pasta / "V.DBF", {{"N", 'N', 8, 2}, {"D", 'D'}, {"L", 'L'}});
  ASSERT_TRUE(t->Acrescentar());
  struct CasoN {
    std::string bytes;
    double numero;
  };
  for (const CasoN& c : std::vector<CasoN>{{"        ", 0}, {"   12.50", 12.5}, {"  -0.25 ", -0.25},
                                           {"********", 0}, {"   +3.00", 3}, {"  1,50  ", 0}}) {
    SCOPED_TRACE(c.bytes);
    t->GravarBytes("N", c.bytes);
    EXPECT_EQ(t->Numero("N"), c.numero);
  }
  t->GravarBytes("N", "********");
  EsperarFalha([&] { t->ComoCurrency("N"); }, {"Valor numérico inválido no campo N do registro 1", "********"});
  for (const auto& [bytes, data] : std::vector<std::pair<std::string, TDateTime>>{
           {"20240229", TDateTime::EncodeDate(2024, 2, 29)}, {"20230229", TDateTime()}, {"        ", TDateTime()},
           {"2024-1-1", TDateTime()}}) {
    SCOPED_TRACE(bytes);
    t->GravarBytes("D", bytes);
    EXPECT_EQ(t->Data("D"), data);
  }
  for (const auto& [byte, valor] : std::vector<std::pair<std::string, bool>>{
           {"T", true}, {"t", true}, {"Y", true}, {"y", true}, {"F", false}, {"N", false}, {" ", false}, {"?", false}}) {
    SCOPED_TRACE(byte);
    t->GravarBytes("L", byte);
    EXPECT_EQ(t->Logico("L"), valor);
  }
}

// Five records, 2 and 4 deleted.
std::unique_ptr<TDbfTabela> CincoRegistros(const std::filesystem::path& arquivo, const TDbfAmbiente* ambiente) {
  {
    auto t = TDbfTabela::Criar(arquivo, {{"N", 'N', 3, 0}});
    for (int i = 1; i <= 5; ++i) {
      if (!t->Acrescentar()) throw std::logic_error("acrescentar");
      t->GravarNumero("N", i);
      if (i == 2 || i == 4) t->Excluir();
    }
  }
  TDbfOpcoes o;
  o.Ambiente = ambiente;
  return TDbfTabela::Abrir(arquivo, o);
}

TEST(TDbfTabela, NavegacaoComDeletedEFiltro) {
  PastaDescartavel pasta("zelt_dbf");
  TDbfAmbiente ambiente;
  auto t = CincoRegistros(pasta / "NAV.DBF", &ambiente);
  const auto posicao = [&] {
    return std::to_string(t->Registro()) + (t->Bof() ? " bof" : "") + (t->Eof() ? " eof" : "");
  };
  // SET DELETED OFF: every record.
  t->IrPrimeiro();
  EXPECT_EQ(posicao(), "1");
  t->Pular(-1);
  EXPECT_EQ(posicao(), "1 bof");
  t->Pular(4);
  EXPECT_EQ(posicao(), "5");
  t->Pular();
  EXPECT_EQ(posicao(), "6 eof");
  t->Pular();
  EXPECT_EQ(posicao(), "6 eof");
  t->Pular(-1);
  EXPECT_EQ(posicao(), "5");
  t->Ir(9);
  EXPECT_EQ(posicao(), "6 eof");
  t->Ir(4);
  EXPECT_EQ(posicao(), "4");  // GOTO ignores SET DELETED

  ambiente.Deleted = true;  // SET DELETED ON
  t->IrPrimeiro();
  EXPECT_EQ(posicao(), "1");
  t->Pular();
  EXPECT_EQ(posicao(), "3");
  t->Pular(2);
  EXPECT_EQ(posicao(), "6 eof");
  t->IrUltimo();
  EXPECT_EQ(posicao(), "5");
  t->Pular(-1);
  EXPECT_EQ(posicao(), "3");
  t->Pular(-5);
  EXPECT_EQ(posicao(), "1 bof");

  t->DefinirFiltro([](TDbfTabela& x) { return x.Numero("N") > 2; });
  t->IrPrimeiro();
  EXPECT_EQ(posicao(), "3");
  t->Pular(-1);
  EXPECT_EQ(posicao(), "3 bof");
  t->DefinirFiltro([](TDbfTabela&) { return false; });
  t->IrPrimeiro();
  EXPECT_EQ(posicao(), "6 bof eof");
  t->IrUltimo();
  EXPECT_EQ(posicao(), "6 bof eof");
}

TEST(TDbfTabela, MemoReaproveitadoOuAcrescentado) {
  PastaDescartavel pasta("zelt_dbf");
  auto t = TDbfTabela::Criar(pasta / "M.DBF", {{"OBS", 'M'}});
  const auto tamanho = [&] { return std::filesystem::file_size(t->ArquivoMemo()); };
  EXPECT_EQ(t->ArquivoMemo(), pasta / "M.FPT");
  EXPECT_EQ(tamanho(), 512u);
  ASSERT_TRUE(t->Acrescentar());
  t->GravarMemo("OBS", "");  // an empty memo writes nothing
  EXPECT_EQ(tamanho(), 512u);
  EXPECT_EQ(t->Bytes("OBS"), std::string(10, ' '));
  t->GravarMemo("OBS", std::string(50, 'a'));  // 8 + 50 bytes: one 64-byte block
  EXPECT_EQ(tamanho(), 512u + 64);
  EXPECT_EQ(t->Bytes("OBS"), "         8");
  t->GravarMemo("OBS", std::string(56, 'b'));  // still fits the block: rewritten in place
  EXPECT_EQ(tamanho(), 512u + 64);
  EXPECT_EQ(t->Memo("OBS"), std::string(56, 'b'));
  t->GravarMemo("OBS", std::string(57, 'c'));  // needs two blocks: appended
  EXPECT_EQ(tamanho(), 512u + 64 + 128);
  EXPECT_EQ(t->Bytes("OBS"), "         9");
  EXPECT_EQ(t->Memo("OBS"), std::string(57, 'c'));
  const std::string fpt = LerArquivo(pasta / "M.FPT");
  EXPECT_EQ(fpt.substr(0, 8), std::string("\0\0\0\x0B\0\0\0\x40", 8));  // next free block 11, block size 64

  t->Zap();
  EXPECT_EQ(t->QuantidadeRegistros(), 0u);
  EXPECT_EQ(tamanho(), 512u);
  EXPECT_EQ(std::filesystem::file_size(pasta / "M.DBF"), t->TamanhoCabecalho() + 1u);
}

TEST(TDbfTabela, PackRemoveOsExcluidos) {
  PastaDescartavel pasta("zelt_dbf");
  {
    auto t = CincoRegistros(pasta / "P.DBF", nullptr);
  }
  TDbfOpcoes o;
  o.Modo = TDbfModo::Exclusivo;
  auto t = TDbfTabela::Abrir(pasta / "P.DBF", o);
  t->Pack();
  EXPECT_EQ(t->QuantidadeRegistros(), 3u);
  std::string vistos;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) vistos += t->Texto("N");
  EXPECT_EQ(vistos, "  1  3  5");
  EXPECT_EQ(std::filesystem::file_size(pasta / "P.DBF"), t->TamanhoCabecalho() + 3u * 4 + 1);
}

// A table of many read blocks, one of them deleted whole: what is kept closes up in order.
TEST(TDbfTabela, PackDeMuitosBlocos) {
  PastaDescartavel pasta("zelt_dbf");
  const auto excluido = [](int i) { return i % 3 == 0 || (i >= 2600 && i <= 5200); };
  std::vector<std::string> esperados;
  {
    auto t = TDbfTabela::Criar(pasta / "G.DBF", {{"X", 'C', 100}});
    for (int i = 1; i <= 6000; ++i) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("X", std::to_string(i));
      if (excluido(i)) t->Excluir();
      else esperados.push_back(std::to_string(i));
    }
    t->Pack();
  }
  auto t = TDbfTabela::Abrir(pasta / "G.DBF");
  ASSERT_EQ(t->QuantidadeRegistros(), esperados.size());
  std::vector<std::string> vistos;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) vistos.push_back(Trim(t->Texto("X")));
  EXPECT_EQ(vistos, esperados);
  EXPECT_EQ(std::filesystem::file_size(pasta / "G.DBF"), t->TamanhoCabecalho() + esperados.size() * 101 + 1);
}

// Damaged files: each refused with its name, never read short.
TEST(TDbfTabela, ArquivosDanificados) {
  PastaDescartavel pasta("zelt_dbf");
  {
    auto t = TDbfTabela::Criar(pasta / "BOA.DBF", {{"NOME", 'C', 10}, {"OBS", 'M'}});
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", "nome");
      t->GravarMemo("OBS", "texto do memo");
    }
  }
  const std::string boa = LerArquivo(pasta / "BOA.DBF");
  const std::string fpt = LerArquivo(pasta / "BOA.FPT");
  const std::size_t cab = 32 * 3 + 1;
  auto mudar = [&](std::size_t pos, std::string bytes) {
    std::string s = boa;
    s.replace(pos, bytes.size(), bytes);
    return s;
  };
  struct Caso {
    std::string nome, bytes;
    std::vector<std::string> fragmentos;
  };
  const std::vector<Caso> casos = {
      {"vazio", "", {"Tabela truncada"}},
      {"curto", boa.substr(0, 20), {"Tabela truncada", "20 bytes"}},
      {"sem_registro", boa.substr(0, boa.size() - 1 - 21 - 5), {"Tabela truncada", "3 registros de 21 bytes"}},
      {"contagem", mudar(4, std::string("\x10\0\0\0", 4)), {"Tabela truncada", "16 registros"}},
      {"contagem_enorme", mudar(4, "\xFF\xFF\xFF\xFF"), {"Tabela truncada", "4294967295 registros"}},
      {"cabecalho_longo", mudar(8, std::string("\xFF\x7F", 2)), {"Tabela truncada", "32767 bytes"}},
      {"cabecalho_curto", mudar(8, std::string("\x20\0", 2)), {"Cabeçalho de tabela dBASE inválido"}},
      {"registro_curto", mudar(10, std::string("\x05\0", 2)), {"os campos somam 21 bytes e o registro tem 5"}},
      {"sem_fim_campos", mudar(cab - 1, " "), {"sem o marcador de fim"}},
      {"versao", mudar(0, "<"), {"Cabeçalho de tabela dBASE inválido", "versão 60"}},
      {"texto", std::string(200, 'x'), {"Cabeçalho de tabela dBASE inválido"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto arquivo = pasta / (c.nome + ".DBF");
    GravarArquivo(arquivo, c.bytes);
    GravarArquivo(pasta / (c.nome + ".FPT"), fpt);
    auto fragmentos = c.fragmentos;
    fragmentos.push_back(arquivo.string());
    EsperarFalha([&] { TDbfTabela::Abrir(arquivo); }, fragmentos);
  }

  // A memo block past the end of the memo file holds no text: it reads empty.
  const auto arquivo = pasta / "MEMO.DBF";
  GravarArquivo(arquivo, boa);
  GravarArquivo(pasta / "MEMO.FPT", fpt.substr(0, fpt.size() - 64));  // the third memo is gone
  {
    auto t = TDbfTabela::Abrir(arquivo);
    EXPECT_EQ(t->Memo("OBS"), "texto do memo");
    t->Ir(3);
    EXPECT_EQ(t->Memo("OBS"), "");
  }
  std::string fptCurto = fpt;
  fptCurto[512 + 6] = '\x10';  // the first memo claims 4,109 bytes
  GravarArquivo(pasta / "MEMO.FPT", fptCurto);
  {
    auto t = TDbfTabela::Abrir(arquivo);
    EsperarFalha([&] { t->Memo("OBS"); }, {"MEMO.FPT", "4109 bytes além do fim do arquivo"});
  }
  std::filesystem::remove(pasta / "MEMO.FPT");
  EsperarFalha([&] { TDbfTabela::Abrir(arquivo); }, {"Arquivo de memo não encontrado", "MEMO.FPT"});
}

// A damaged memo header never makes a write grow the file: the next free block is checked
// against the file's size (inside the header is damage, and nothing is written; past the end,
// as a writer cut between its header and its memo or garbage leaves it, the next free block is
// taken from the file's end), and a block whose stated length runs past the file is not reused
// in place.
TEST(TDbfTabela, CabecalhoDeMemoDanificado) {
  PastaDescartavel pasta("zelt_dbf");
  {
    auto t = TDbfTabela::Criar(pasta / "BOA.DBF", {{"OBS", 'M'}});
    for (const char* m : {"primeiro", "segundo", "terceiro"}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarMemo("OBS", m);
    }
  }
  const std::string dbf = LerArquivo(pasta / "BOA.DBF");
  const std::string fpt = LerArquivo(pasta / "BOA.FPT");  // next free block 11 of 64 bytes: 704 bytes
  const auto comProximo = [&](std::string_view be) {
    std::string s = fpt;
    s.replace(0, 4, be);
    return s;
  };
  const struct {
    const char* nome;
    std::string fpt;
    const char* detalhe;  // "" when the write goes through
  } kCasos[] = {
      {"lixo", comProximo("\x7F\xFF\xFF\xFF"), ""},
      {"um_alem", comProximo(std::string("\0\0\0\x0C", 4)), ""},
      {"no_cabecalho", comProximo(std::string("\0\0\0\x03", 4)), "dentro do cabeçalho"},
      {"no_fim", comProximo(std::string("\0\0\0\x0B", 4)), ""},
      {"antes_do_fim", comProximo(std::string("\0\0\0\x0A", 4)), ""},  // a lost tail is written over
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    const auto arquivo = pasta / (std::string(c.nome) + ".DBF");
    GravarArquivo(arquivo, dbf);
    GravarArquivo(pasta / (std::string(c.nome) + ".FPT"), c.fpt);
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Exclusivo});
    t->Ir(1);
    EXPECT_EQ(t->Memo("OBS"), "primeiro");  // reading needs no free block
    const auto escrever = [&] { t->GravarMemo("OBS", std::string(100, 'x')); };
    if (std::string_view(c.detalhe).empty()) {
      escrever();
      t->Commit();
      EXPECT_EQ(t->Memo("OBS"), std::string(100, 'x'));
      EXPECT_LE(std::filesystem::file_size(t->ArquivoMemo()), 704u + 128);
    } else {
      EsperarFalha(escrever, {"Arquivo de memo inválido", std::string(c.nome) + ".FPT", c.detalhe});
      EXPECT_EQ(LerArquivo(t->ArquivoMemo()), c.fpt);
      EXPECT_EQ(teste::Dbfread(arquivo), " |primeiro\n |segundo\n |terceiro\n");  // a reader we did not write
    }
    t->Ir(2);
    EXPECT_EQ(t->Memo("OBS"), "segundo");
  }

  // The first memo claims 4,109 bytes: a new text that would "fit" them goes to a new block and
  // the memos behind it stay whole.
  std::string longo = fpt;
  longo[512 + 6] = '\x10';
  GravarArquivo(pasta / "LONGO.DBF", dbf);
  GravarArquivo(pasta / "LONGO.FPT", longo);
  auto t = TDbfTabela::Abrir(pasta / "LONGO.DBF", {.Modo = TDbfModo::Exclusivo});
  t->Ir(1);
  t->GravarMemo("OBS", std::string(200, 'y'));
  EXPECT_EQ(t->Memo("OBS"), std::string(200, 'y'));
  EXPECT_EQ(t->Bytes("OBS"), "        11");
  t->Ir(2);
  EXPECT_EQ(t->Memo("OBS"), "segundo");
  t->Ir(3);
  EXPECT_EQ(t->Memo("OBS"), "terceiro");
}

// A table's memo file and structural index go by its name without extension, so CUSTOMER.DBF
// and CUSTOMER.VEW (or CUSTOMER.BAK) would share them: creating or replacing one never touches
// the memo file the other owns, and a new table with memos there is refused.
TEST(TDbfTabela, MemoDeOutraTabelaIntocado) {
  PastaDescartavel pasta("zelt_dbf");
  {
    auto t = TDbfTabela::Criar(pasta / "CUSTOMER.DBF", {{"NOME", 'C', 10}, {"OBS", 'M'}});
    for (const char* nome : {"ANA", "BIA"}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", nome);
      t->GravarMemo("OBS", std::string("memo de ") + nome);
    }
    t->CriarTag({.Nome = "NOME", .Chave = "NOME"});  // CUSTOMER.cdx, flag set
  }
  const std::string fpt = LerArquivo(pasta / "CUSTOMER.FPT");
  const std::string dbfread = teste::Dbfread(pasta / "CUSTOMER.DBF");
  ASSERT_EQ(dbfread, " |ANA|memo de ANA\n |BIA|memo de BIA\n");
  TDbfOpcoesCriacao substituir;
  substituir.Substituir = true;
  const std::vector<TDbfCampo> vista = {{"ITEM_NAME", 'C', 10}, {"CONTENTS", 'C', 10}};
  // A view file, new and then replaced: no memo of its own, the other's untouched.
  TDbfTabela::Criar(pasta / "CUSTOMER.VEW", vista, substituir)->Fechar();
  TDbfTabela::Criar(pasta / "customer.vew", vista, substituir)->Fechar();
  // A copy with memos under the same name: refused before anything is written.
  EsperarFalha([&] { TDbfTabela::Criar(pasta / "CUSTOMER.BAK", {{"OBS", 'M'}}, substituir); },
               {"Arquivo de memo de outra tabela", "CUSTOMER.FPT", "CUSTOMER.DBF"});
  EXPECT_FALSE(std::filesystem::exists(pasta / "CUSTOMER.BAK"));
  EXPECT_EQ(LerArquivo(pasta / "CUSTOMER.FPT"), fpt);
  EXPECT_EQ(teste::Dbfread(pasta / "CUSTOMER.DBF"), dbfread);

  const struct {
    const char* arquivo;
    const char* exceto;
    const char* dona;
  } kDonos[] = {
      {"CUSTOMER.FPT", "CUSTOMER.VEW", "CUSTOMER.DBF"},
      {"customer.fpt", "NOVA.DBF", "CUSTOMER.DBF"},
      {"CUSTOMER.FPT", "CUSTOMER.DBF", ""},       // its own
      {"CUSTOMER.cdx", "CUSTOMER.BAK", "CUSTOMER.DBF"},
      {"CUSTOMER.NTX", "CUSTOMER.BAK", ""},       // no table owns an NTX by name
      {"CUSTOMER.VEW", "X.DBF", ""},
      {"OUTRA.FPT", "OUTRA.DBF", ""},
  };
  for (const auto& d : kDonos) {
    SCOPED_TRACE(d.arquivo);
    const std::filesystem::path dona = TabelaDona(pasta / d.arquivo, pasta / d.exceto);
    EXPECT_EQ(dona.filename().string(), d.dona);
  }
  // Replacing the table that owns it by one without memos takes the memo file with it.
  TDbfTabela::Criar(pasta / "CUSTOMER.DBF", {{"NOME", 'C', 10}}, substituir)->Fechar();
  EXPECT_FALSE(std::filesystem::exists(pasta / "CUSTOMER.FPT"));
}

TEST(TDbfTabela, NomesEmQualquerCaixa) {
  PastaDescartavel pasta("zelt_dbf");
  TDbfTabela::Criar(pasta / "VENDA8.DBF", {{"A", 'C', 1}, {"OBS", 'M'}});
  std::filesystem::rename(pasta / "VENDA8.FPT", pasta / "venda8.fpt");
  for (const char* nome : {"VENDA8.DBF", "venda8.dbf", "venda8", "Venda8.Dbf"}) {
    SCOPED_TRACE(nome);
    auto t = TDbfTabela::Abrir(pasta / nome);
    EXPECT_EQ(t->Arquivo(), pasta / "VENDA8.DBF");
    EXPECT_EQ(t->ArquivoMemo(), pasta / "venda8.fpt");
  }
  EsperarFalha([&] { TDbfTabela::Abrir(pasta / "VENDA9"); }, {"Tabela não encontrada", "VENDA9.DBF"});
  EsperarFalha([&] { TDbfTabela::Abrir(pasta / "VENDA8.DBF.DBF"); }, {"Tabela não encontrada"});
}

TEST(LimparIndicadorDeIndice, SoEmTabelaValida) {
  PastaDescartavel pasta("zelt_dbf");
  {
    TDbfOpcoesCriacao o;
    o.DriverIdioma = 0x03;
    auto t = TDbfTabela::Criar(pasta / "VENDA8.DBF", {{"A", 'C', 1}}, o);
  }
  std::string bytes = LerArquivo(pasta / "VENDA8.DBF");
  bytes[28] = '\x01';
  GravarArquivo(pasta / "VENDA8.DBF", bytes);
  EXPECT_TRUE(TDbfTabela::Abrir(pasta / "VENDA8.DBF")->IndiceEstrutural());
  EXPECT_TRUE(LimparIndicadorDeIndice(pasta / "VENDA8.DBF"));
  const std::string depois = LerArquivo(pasta / "VENDA8.DBF");
  EXPECT_EQ(depois[28], '\0');
  EXPECT_EQ(depois[29], '\x03');  // the language driver stays
  bytes[28] = '\0';
  EXPECT_EQ(depois, bytes);  // nothing else changed
  EXPECT_FALSE(TDbfTabela::Abrir(pasta / "VENDA8.DBF")->IndiceEstrutural());

  EXPECT_FALSE(LimparIndicadorDeIndice(pasta / "NAO_HA.DBF"));
  const std::string texto(64, 'x');
  GravarArquivo(pasta / "TEXTO.DBF", texto);
  EsperarFalha([&] { LimparIndicadorDeIndice(pasta / "TEXTO.DBF"); }, {"inválido", "TEXTO.DBF"});
  EXPECT_EQ(LerArquivo(pasta / "TEXTO.DBF"), texto);  // never patched
}

// A key-ordered index kept in memory: shows that the table keeps an attached index current and
// navigates through it.
class TIndicePorCampo : public TDbfIndice {
 public:
  TIndicePorCampo(std::size_t deslocamento, std::size_t tamanho) : FDesl(deslocamento), FTam(tamanho) {}
  void Acrescentado(std::uint32_t r, std::string_view b) override { FChaves.emplace(Chave(b), r); }
  void Alterado(std::uint32_t r, std::string_view antes, std::string_view depois) override {
    FChaves.erase(Achar(r, antes));
    FChaves.emplace(Chave(depois), r);
  }
  void Reconstruir(TDbfTabela&) override { FChaves.clear(); }
  std::uint32_t Primeiro() override { return FChaves.empty() ? 0 : FChaves.begin()->second; }
  std::uint32_t Ultimo() override { return FChaves.empty() ? 0 : FChaves.rbegin()->second; }
  std::uint32_t Seguinte(std::uint32_t r, std::string_view b) override {
    auto it = std::next(Achar(r, b));
    return it == FChaves.end() ? 0 : it->second;
  }
  std::uint32_t Anterior(std::uint32_t r, std::string_view b) override {
    auto it = Achar(r, b);
    return it == FChaves.begin() ? 0 : std::prev(it)->second;
  }

 private:
  std::string Chave(std::string_view b) const { return std::string(b.substr(FDesl, FTam)); }
  std::multimap<std::string, std::uint32_t>::iterator Achar(std::uint32_t r, std::string_view b) {
    auto [ini, fim] = FChaves.equal_range(Chave(b));
    for (auto it = ini; it != fim; ++it)
      if (it->second == r) return it;
    throw std::logic_error("registro fora do índice");
  }
  std::size_t FDesl, FTam;
  std::multimap<std::string, std::uint32_t> FChaves;
};

TEST(TDbfTabela, IndiceAnexadoAcompanhaAsAlteracoes) {
  PastaDescartavel pasta("zelt_dbf");
  auto t = TDbfTabela::Criar(pasta / "I.DBF", {{"NOME", 'C', 5}});
  const std::size_t ordem = t->AnexarIndice(std::make_unique<TIndicePorCampo>(1, 5));
  t->DefinirOrdem(ordem);
  for (const char* nome : {"pera", "uva", "caju", "figo"}) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", nome);
  }
  t->Ir(2);
  t->GravarTexto("NOME", "abiu");  // uva moves to the front
  std::string vistos;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) vistos += TrimDireita(t->Texto("NOME")) + " ";
  EXPECT_EQ(vistos, "abiu caju figo pera ");
  vistos.clear();
  for (t->IrUltimo(); !t->Bof(); t->Pular(-1)) vistos += std::to_string(t->Registro());
  EXPECT_EQ(vistos, "1432");
  EXPECT_THROW(t->DefinirOrdem(2), EZeltDbfException);
}

// Appends to an exclusive table wait in memory and go to the file in large pieces: a run of
// them longer than one piece, changed, deleted and read back while waiting, is in the file with
// its count and end byte when the table closes, and a zap drops what waited.
TEST(TDbfTabela, AcrescimosExclusivosEmBloco) {
  PastaDescartavel pasta("zelt_dbf");
  const auto arquivo = pasta / "LOTE.DBF";
  constexpr std::uint32_t kN = 12000;  // 121-byte records: more than one 1 MB piece
  {
    auto t = TDbfTabela::Criar(arquivo, {{"NUMERO", 'C', 10}, {"VALOR", 'N', 10, 2}, {"RESTO", 'C', 100}}, Criacao());
    for (std::uint32_t i = 1; i <= kN; ++i) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NUMERO", std::to_string(i));
      t->GravarNumero("VALOR", i / 4.0);
      if (i % 1000 == 0) t->Excluir();
      if (i == 5000) {
        // A look back while appends wait: the earlier record, then on appending.
        t->Ir(17);
        EXPECT_EQ(Trim(t->Texto("NUMERO")), "17");
        t->GravarTexto("RESTO", "mudado");
      }
    }
    EXPECT_EQ(t->QuantidadeRegistros(), kN);
    t->Ir(kN - 1);
    EXPECT_EQ(t->Numero("VALOR"), (kN - 1) / 4.0);
    t->Fechar();
  }
  const std::string bytes = LerArquivo(arquivo);
  const std::size_t cabecalho = 32 * 4 + 1;
  ASSERT_EQ(bytes.size(), cabecalho + std::size_t{kN} * 121 + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  std::uint32_t contados = 0;
  std::memcpy(&contados, bytes.data() + 4, 4);
  EXPECT_EQ(contados, kN);
  auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Exclusivo});
  for (const std::uint32_t r : {1u, 17u, 1000u, 8700u, 8701u, kN}) {
    t->Ir(r);
    EXPECT_EQ(Trim(t->Texto("NUMERO")), std::to_string(r));
    EXPECT_EQ(t->Numero("VALOR"), r / 4.0);
    EXPECT_EQ(t->Excluido(), r % 1000 == 0) << r;
  }
  t->Ir(17);
  EXPECT_EQ(Trim(t->Texto("RESTO")), "mudado");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->Acrescentar());
  t->Zap();
  EXPECT_EQ(t->QuantidadeRegistros(), 0u);
  t->Fechar();
  EXPECT_EQ(LerArquivo(arquivo).size(), cabecalho + 1);
}

// A companion file of the copy (its memo file, an index) that is, through a hard link, a
// symbolic link or a hard link in a subfolder, a file of the open source table: every write
// over it is refused with both names, and the source's memos stay whole (dbfread judges them).
TEST(TDbfTabelaLigacoes, ArquivoDeOutraTabelaAbertaNuncaESobrescrito) {
  PastaDescartavel pasta("zelt_dbf_ligacao");
  namespace fs = std::filesystem;
  auto origem = TDbfTabela::Criar(pasta / "SRC.DBF", {{"NOME", 'C', 10}, {"OBS", 'M'}});
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(origem->Acrescentar());
    origem->GravarTexto("NOME", "R" + std::to_string(i));
    origem->GravarMemo("OBS", std::string(500 + i, static_cast<char>('a' + i)));
  }
  origem->Commit();
  const fs::path memo = origem->ArquivoMemo();
  const std::string antes = LerArquivo(memo);
  fs::create_directory(pasta / "sub");
  const struct {
    const char* Caso;
    fs::path Alvo;  // the companion name that leads to the source's memo file
    std::function<void()> Escrita;
  } casos[] = {
      {"hard link at the copy's memo", pasta / "COPIA.FPT",
       [&] { TDbfTabela::Criar(pasta / "COPIA", origem->Campos(), {.Substituir = true}); }},
      {"symbolic link at the copy's memo", pasta / "LINK.FPT",
       [&] { TDbfTabela::Criar(pasta / "LINK", origem->Campos(), {.Substituir = true}); }},
      {"hard link in a subfolder", pasta / "sub" / "SRC.FPT",
       [&] { TDbfTabela::Criar(pasta / "sub" / "SRC", origem->Campos(), {.Substituir = true}); }},
      {"an index bag", pasta / "BAG.CDX", [&] { TDbfCdx::Criar(*origem, pasta / "BAG.CDX"); }},
      {"the data file of a new table", pasta / "OUTRA.DBF",
       [&] { TDbfTabela::Criar(pasta / "OUTRA.DBF", {{"A", 'C', 1}}, {.Substituir = true}); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    if (std::string_view(c.Caso).starts_with("symbolic")) fs::create_symlink(memo, c.Alvo);
    else fs::create_hard_link(memo, c.Alvo);
    try {
      c.Escrita();
      ADD_FAILURE() << "no refusal";
    } catch (const EZeltDbfArquivoEmUso& e) {
      EXPECT_EQ(e.Codigo(), TDbfCodigoErro::ArquivoEmUsoPorOutraTabela);
      EXPECT_NE(std::string(e.what()).find(c.Alvo.filename().string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(memo.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(LerArquivo(memo), antes);
  }
  origem->Fechar();
  // Once the source is closed, a copy named after it whose memo is a hard link is still its
  // memo file: refused when the source is named.
  EXPECT_THROW(ExigirArquivoLivre(pasta / "COPIA.FPT", nullptr, {pasta / "SRC.FPT"}), EZeltDbfArquivoEmUso);
  EXPECT_NO_THROW(ExigirArquivoLivre(pasta / "COPIA.FPT"));
  EXPECT_NO_THROW(ExigirArquivoLivre(pasta / "NADA.FPT", nullptr, {memo}));
  const std::string lido = teste::Dbfread(pasta / "SRC.DBF");
  for (int i = 0; i < 20; ++i)
    EXPECT_NE(lido.find(" |R" + std::to_string(i) + "|" + std::string(500 + i, static_cast<char>('a' + i)) + "\n"),
              std::string::npos);
}

// Names typed in upper case (an entry that upper-cases) find folders and files of any letter
// case; a new file goes into the folder that is there, under the name as typed.
TEST(TDbfTabelaLigacoes, PastasEArquivosEmQualquerCaixa) {
  PastaDescartavel pasta("zelt_dbf_caixa");
  namespace fs = std::filesystem;
  fs::create_directories(pasta / "sub" / "Dados");
  TDbfTabela::Criar(pasta / "sub" / "Dados" / "vendas.dbf", {{"A", 'C', 1}});
  const struct {
    fs::path Digitado;
    fs::path Achado;
  } casos[] = {
      {pasta / "SUB" / "DADOS" / "VENDAS", pasta / "sub" / "Dados" / "vendas.dbf"},
      {pasta / "sub" / "Dados" / "VENDAS.DBF", pasta / "sub" / "Dados" / "vendas.dbf"},
      {pasta / "SUB" / "COPYC", pasta / "sub" / "COPYC.DBF"},
      {pasta / "NADA" / "X", pasta / "NADA" / "X.DBF"},
  };
  for (const auto& c : casos) EXPECT_EQ(LocalizarArquivo(c.Digitado, ".DBF"), c.Achado) << c.Digitado;
  TDbfTabela::Criar(pasta / "SUB" / "COPYC", {{"A", 'C', 1}})->Fechar();
  EXPECT_TRUE(fs::exists(pasta / "sub" / "COPYC.DBF"));
  EXPECT_NO_THROW(TDbfTabela::Abrir(pasta / "SUB" / "DADOS" / "VENDAS"));
}

}  // namespace
}  // namespace zelt
