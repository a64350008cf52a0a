// bench/xmlimport_bench.cpp
// Dunvar's import of a 990-item NF-e (the most items a document may carry; some 50,000
// elements) into the shop's tables with a CADPRO of 100,000 products, every item found there.
//   BM_Achatar               libxml2's parse and the walk that makes the NFE_TEXT rows.
//   BM_GravarNfeText/0,1,2   those rows appended to NFE_TEXT: /0 the fixed fields only, /1 with
//                            the memo, /2 with the memo and the UPPER(CHAVE) tag kept up to date
//                            (the program's way); the differences are the memo's and the
//                            index's share.
//   BM_GravarNfeText/3       the rows with the memo, the tag built once after them (the
//                            program's way now: the same keys in the same order).
//   BM_ImportacaoCompleta    Preparar and ImportarItens as the program runs them (the 990
//                            lookups of each of the 11 values, 990 CADPRO seeks, 990 item and
//                            990 movement records, the earlier movements marked deleted).
//   BM_ImportacaoCpu         the whole import by the thread's CPU time, in interleaved rounds
//                            with the work table written both ways: importacao_s (median, with
//                            min and max) is the figure the aim is about; depois/por_chave is the
//                            work table with its tag built after the rows over the same kept
//                            key by key.
// Aim: a 990-item import within 0.4 s of CPU. CADPRO is written as raw records and indexed
// once, not through 100,000 appends. Build with -DZELT_BENCH=ON (Release for figures that mean
// something).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/xmlimport/xmlimport.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "razoes.hpp"
#include "tests/apps/xmlimport/tabelas_loja.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelt;
using namespace zelt::xmlimport;

constexpr int kItens = 990;
constexpr int kProdutos = 100000;

std::string CodigoFornecedor(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "F%06d", i);
  return b;
}

std::string NfeGrande() {
  std::string x =
      R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)"
      R"(<NFe><infNFe versao="4.00" Id="NFe35240312345678000195550010000012341000012345">)"
      R"(<ide><cUF>35</cUF><natOp>Venda de mercadoria</natOp><mod>55</mod><serie>1</serie><nNF>1234</nNF></ide>)"
      R"(<emit><CNPJ>12345678000195</CNPJ><xNome>Distribuidora Exemplo Ltda</xNome></emit>)"
      R"(<dest><CNPJ>98765432000198</CNPJ><xNome>Padaria São João</xNome></dest>)";
  for (int i = 1; i <= kItens; ++i) {
    const std::string n = std::to_string(i);
    x += "<det nItem=\"" + n + "\"><prod><cProd>" + CodigoFornecedor(i * 100) +
         "</cProd><cEAN>SEM GTIN</cEAN>"
         "<xProd>Produto de exemplo número " +
         n +
         "</xProd><NCM>19059090</NCM><CFOP>5102</CFOP><uCom>un</uCom>"
         "<qCom>2.0000</qCom><vUnCom>4.2000000000</vUnCom><vProd>8.40</vProd><cEANTrib>SEM "
         "GTIN</cEANTrib>"
         "<uTrib>un</uTrib><qTrib>2.0000</qTrib><vUnTrib>4.2000000000</vUnTrib><vDesc>0.10</"
         "vDesc><indTot>1</indTot></prod>"
         "<imposto><vTotTrib>1.23</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</"
         "modBC><vBC>8.40</vBC>"
         "<pICMS>18.00</pICMS><vICMS>1.51</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</"
         "CST><vBC>8.40</vBC>"
         "<pPIS>1.65</pPIS><vPIS>0.14</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</"
         "CST><vBC>8.40</vBC>"
         "<pCOFINS>7.60</pCOFINS><vCOFINS>0.64</vCOFINS></COFINSAliq></COFINS></imposto></det>";
  }
  x += "<total><ICMSTot><vNF>8316.00</vNF></ICMSTot></total><pag><detPag><tPag>01</"
       "tPag><vPag>8316.00</vPag></detPag></pag>"
       "</infNFe></NFe><protNFe "
       "versao=\"4.00\"><infProt><nProt>135240000000001</nProt></infProt></protNFe></nfeProc>";
  return x;
}

// The shop's folder: CADPRO of 100,000 products written as raw records from one made by the
// table layer, then indexed once; the XML beside it.
class TLojaGrande {
 public:
  TLojaGrande() {
    std::string modelo = (fs::temp_directory_path() / "zelt_xmlimport_bench_XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    FPasta = modelo;
    teste::CriarCadpro(FPasta,
                       {{.Codigo = "000000", .CodFor = CodigoFornecedor(0), .PercVista = 30}});
    std::string registro, cabecalho;
    std::size_t campoCodigo = 0, campoCodFor = 0;
    {
      auto t = TDbfTabela::Abrir(FPasta / "CADPRO", {.Modo = TDbfModo::Exclusivo});
      t->Ir(1);
      registro = std::string(t->BytesDoRegistro());
      campoCodigo = t->Campo("CODIGO").Deslocamento;
      campoCodFor = t->Campo("CODFOR").Deslocamento;
      t->Fechar();
    }
    const fs::path dbf = FPasta / "CADPRO.DBF";
    std::string arquivo;
    {
      std::ifstream in(dbf, std::ios::binary);
      arquivo.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t inicio =
        static_cast<unsigned char>(arquivo[8]) | (static_cast<unsigned char>(arquivo[9]) << 8);
    arquivo.resize(inicio);
    arquivo.reserve(inicio + registro.size() * kProdutos + 1);
    for (int i = 0; i < kProdutos; ++i) {
      char codigo[8];
      std::snprintf(codigo, sizeof codigo, "%06d", i);
      std::memcpy(registro.data() + campoCodigo, codigo, 6);
      const std::string cf = CodigoFornecedor(i);
      std::memcpy(registro.data() + campoCodFor, cf.data(), cf.size());
      arquivo += registro;
    }
    arquivo += '\x1A';
    for (int b = 0; b < 4; ++b) arquivo[4 + b] = static_cast<char>((kProdutos >> (8 * b)) & 0xFF);
    std::ofstream(dbf, std::ios::binary | std::ios::trunc) << arquivo;
    auto t = TDbfTabela::Abrir(FPasta / "CADPRO", {.Modo = TDbfModo::Exclusivo});
    t->CriarTag({.Nome = "CODFOR2", .Chave = "CODFOR"}, FPasta / "CADPRO.cdx");
    t->CriarTag({.Nome = "CADPRO", .Chave = "CODIGO"}, FPasta / "CADPRO.cdx");
    t->Fechar();
    std::ofstream(FPasta / "nota.xml", std::ios::binary) << NfeGrande();
  }
  ~TLojaGrande() {
    std::error_code ec;
    fs::remove_all(FPasta, ec);
  }
  const fs::path& Pasta() const { return FPasta; }

 private:
  fs::path FPasta;
};

const TLojaGrande& Loja() {
  static const TLojaGrande l;
  return l;
}

void BM_Achatar(benchmark::State& state) {
  const std::string xml = NfeGrande();
  std::size_t linhas = 0;
  for (auto _ : state) linhas = AchatarXml(xml).Linhas.size();
  state.counters["elementos"] = static_cast<double>(linhas);
  state.counters["bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_Achatar)->Unit(benchmark::kMillisecond);

// NFE_TEXT written from the rows: modo 0 fixed fields only, 1 with the memo, 2 with the memo
// and the tag kept up to date through the appends, 3 with the memo and the tag built after.
void GravarNfeText(const std::vector<TLinhaNfe>& linhas, int modo) {
  const fs::path tabela = Loja().Pasta() / "BENCH_TX.DBF";
  const fs::path bag = Loja().Pasta() / "tmpBENCH_TX.cdx";
  std::error_code ec;
  fs::remove(bag, ec);
  auto t = TDbfTabela::Criar(
      tabela, {{"CAMPO", 'C', 20}, {"TIPO", 'C', 20}, {"CONTEUDO", 'M', 10}, {"CHAVE", 'C', 150}},
      {.Substituir = true, .Abertura = {.Modo = TDbfModo::Exclusivo, .FsyncNoCommit = false}});
  if (modo == 2) {
    t->CriarTag({.Nome = "TMPNFE_TEX", .Chave = "UPPER(CHAVE)"}, bag);
    t->DefinirOrdem(0);
  }
  for (const auto& l : linhas) {
    t->Acrescentar();
    t->GravarTexto("CAMPO", l.Campo);
    t->GravarTexto("TIPO", l.Tipo);
    if (modo >= 1) t->GravarMemo("CONTEUDO", l.Conteudo);
    t->GravarTexto("CHAVE", l.Chave);
  }
  if (modo == 3) t->CriarTag({.Nome = "TMPNFE_TEX", .Chave = "UPPER(CHAVE)"}, bag);
  t->Fechar();
}

void BM_GravarNfeText(benchmark::State& state) {
  const auto linhas = AchatarXml(NfeGrande()).Linhas;
  for (auto _ : state) GravarNfeText(linhas, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_GravarNfeText)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ImportacaoCompleta(benchmark::State& state) {
  const fs::path pasta = Loja().Pasta();
  int mensagens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    teste::CriarMovimentoEItens(pasta, 990);  // the earlier import's movements to mark deleted
    state.ResumeTiming();
    TImportador imp(TVariante::Saida, pasta, {[&](const std::string&) { ++mensagens; }});
    if (!imp.Preparar(pasta / "nota.xml") || !imp.ImportarItens()) std::abort();
  }
  if (mensagens != 0) std::abort();  // every item is in CADPRO
  auto m = TDbfTabela::Abrir(pasta / "LANCTO2", {.SomenteLeitura = true});
  state.counters["movimentos"] = static_cast<double>(m->QuantidadeRegistros());
}
BENCHMARK(BM_ImportacaoCompleta)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportacaoCpu(benchmark::State& state) {
  const fs::path pasta = Loja().Pasta();
  const auto linhas = AchatarXml(NfeGrande()).Linhas;
  bench::TRodadas r;
  std::vector<double> importacoes;
  for (auto _ : state) {
    r.Medir("por_chave", [&] { GravarNfeText(linhas, 2); });
    teste::CriarMovimentoEItens(pasta, 990);
    importacoes.push_back(r.Medir("importacao", [&] {
      TImportador imp(TVariante::Saida, pasta, {[](const std::string&) { std::abort(); }});
      if (!imp.Preparar(pasta / "nota.xml") || !imp.ImportarItens()) std::abort();
    }));
    r.Medir("depois", [&] { GravarNfeText(linhas, 3); });
  }
  state.counters["importacao_s"] = r.Mediana("importacao") / 1e6;
  state.counters["importacao_min_s"] = *std::min_element(importacoes.begin(), importacoes.end()) / 1e6;
  state.counters["importacao_max_s"] = *std::max_element(importacoes.begin(), importacoes.end()) / 1e6;
  state.counters["por_chave_ms"] = r.Mediana("por_chave") / 1e3;
  state.counters["depois_ms"] = r.Mediana("depois") / 1e3;
  state.counters["depois/por_chave"] = r.Razao("depois", "por_chave");
}
BENCHMARK(BM_ImportacaoCpu)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
