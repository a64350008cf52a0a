// tests/support/tabelas_vendas.hpp
// The sales systems' tables as the tests write them (with platform/dbf): the item table of one
// sale and the payments table FORPAG, in Gorvel's layout or Quesno's. The field widths are
// ours (the sales systems' own are not known); the names and types are theirs.
//   ItemVenda arroz{.Numero = "1234", .Descricao = "ARROZ 5KG", .Qtde = "2", .PrUnit = "10.00"};
//   GravarItens(pasta / "VENDA8.DBF", SistemaVendas::Gorvel, {arroz});
//   GravarForpag(pasta / "FORPAG.DBF", SistemaVendas::Gorvel, {{"1234", "CD", "20.00"}});
// Every text is UTF-8 here and CP850 in the table. A row with Excluido set is written and
// marked deleted.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf/dbf_tabela.hpp"

namespace zelt::teste {

enum class SistemaVendas { Gorvel, Quesno };

struct ItemVenda {
  std::string Numero = "1234";  // NUMERO (Gorvel) or PEDIDO (Quesno)
  std::string Descricao = "ARROZ TIPO 1 5KG";
  std::string Codigo = "7891000315507";
  std::string Qtde = "1";
  std::string PrUnit = "10.00";
  std::string Ncm = "10063021";
  std::string Cfop = "5102";
  std::string Caixa = "3";  // NRCAIXA; "" for blank
  std::string Origem = "0";
  std::string Cst = "00";
  std::string Icms = "18.00";
  std::string ValNac = "1.00";
  std::string ValImp = "0.50";
  std::string Csosn = "102";
  std::string PisCofins = "01";
  std::string Cest = "";
  std::string Unidade = "UN";  // Quesno only
  bool Excluido = false;
};

struct PagamentoVenda {
  std::string Numero = "1234";
  std::string Forma = "CD";
  std::string Pago = "10.00";
  std::string Bandeira = "";  // BAND_CART (Gorvel only)
  std::string CpfCgc = "";
  std::string Nome = "";
  std::string Rua = "";
  bool Excluido = false;
};

namespace tabelas_detalhe {

inline TDbfCampo C(const char* nome, int largura) {
  return {nome, 'C', static_cast<std::uint16_t>(largura), 0, 0};
}
inline TDbfCampo N(const char* nome, int largura, int decimais) {
  return {nome, 'N', static_cast<std::uint16_t>(largura), static_cast<std::uint8_t>(decimais), 0};
}

inline void Numero(TDbfTabela& t, const char* campo, const std::string& valor) {
  if (valor.empty()) return;  // stays blank
  t.GravarNumero(campo, std::stod(valor));
}

}  // namespace tabelas_detalhe

inline void GravarItens(const std::filesystem::path& arquivo, SistemaVendas sistema,
                        const std::vector<ItemVenda>& itens) {
  using namespace tabelas_detalhe;
  const bool gorvel = sistema == SistemaVendas::Gorvel;
  std::vector<TDbfCampo> campos;
  if (gorvel)
    campos = {C("NUMERO", 10), C("DESCPRIN", 30), C("CODPRIN", 14), N("QTDE", 8, 3),
              N("PR_UNIT", 14, 2), N("VALOR", 14, 3)};
  else
    campos = {N("PEDIDO", 10, 0), C("DESCRICAO", 30), C("CODIGO", 14), N("QTDE", 8, 3),
              C("UNIDADE", 4), N("PR_UNIT", 14, 2), N("VALORVD", 14, 3)};
  for (const TDbfCampo& c : {C("NCM", 11), N("CFOPEST", 4, 0), N("NRCAIXA", 3, 0), C("ORIGEM", 1),
                             C("CST_ICMS", 2), N("ICMS", 5, 2), N("VALNAC", 14, 2), N("VALIMP", 14, 2),
                             N("IPI", 5, 2), C("CSOSN", 3), C("PIS_COFINS", 2), C("CEST", 7)})
    campos.push_back(c);
  TDbfOpcoesCriacao o;
  o.Substituir = true;
  auto t = TDbfTabela::Criar(arquivo, campos, o);
  for (const ItemVenda& i : itens) {
    t->Acrescentar();
    if (gorvel) {
      t->GravarTextoUtf8("NUMERO", i.Numero);
      t->GravarTextoUtf8("DESCPRIN", i.Descricao);
      t->GravarTextoUtf8("CODPRIN", i.Codigo);
    } else {
      Numero(*t, "PEDIDO", i.Numero);
      t->GravarTextoUtf8("DESCRICAO", i.Descricao);
      t->GravarTextoUtf8("CODIGO", i.Codigo);
      t->GravarTextoUtf8("UNIDADE", i.Unidade);
    }
    Numero(*t, "QTDE", i.Qtde);
    Numero(*t, "PR_UNIT", i.PrUnit);
    Numero(*t, gorvel ? "VALOR" : "VALORVD", std::to_string(std::stod(i.Qtde) * std::stod(i.PrUnit)));
    t->GravarTextoUtf8("NCM", i.Ncm);
    Numero(*t, "CFOPEST", i.Cfop);
    Numero(*t, "NRCAIXA", i.Caixa);
    t->GravarTextoUtf8("ORIGEM", i.Origem);
    t->GravarTextoUtf8("CST_ICMS", i.Cst);
    Numero(*t, "ICMS", i.Icms);
    Numero(*t, "VALNAC", i.ValNac);
    Numero(*t, "VALIMP", i.ValImp);
    t->GravarTextoUtf8("CSOSN", i.Csosn);
    t->GravarTextoUtf8("PIS_COFINS", i.PisCofins);
    t->GravarTextoUtf8("CEST", i.Cest);
    if (i.Excluido) t->Excluir();
  }
  t->Fechar();
}

// FORPAG with the unused columns of the sales systems too. At most 'registrosAntes' unrelated
// sales (one cash row each) come before the rows given, as a payments table that has grown.
inline void GravarForpag(const std::filesystem::path& arquivo, SistemaVendas sistema,
                         const std::vector<PagamentoVenda>& pagamentos, int registrosAntes = 0) {
  using namespace tabelas_detalhe;
  const bool gorvel = sistema == SistemaVendas::Gorvel;
  std::vector<TDbfCampo> campos = {gorvel ? C("NUMERO", 10) : N("PEDIDO", 10, 0),
                                   C("SITUACAO", 1), N("CONTROLE", 10, 0), N("COMANDA", 10, 0),
                                   N("PAGO", 14, 3), C("FORMA", 2), N("CHEQUE", 6, 0),
                                   C("NOME", 30), C("RUA", 30), C("BAIRRO", 30), C("CIDADE", 30),
                                   C("TELEFONE", 30), C("CPFCGC", 14), C("UF", 2)};
  if (gorvel) campos.push_back(C("BAND_CART", 30));
  TDbfOpcoesCriacao o;
  o.Substituir = true;
  o.Abertura.FsyncNoCommit = false;
  auto t = TDbfTabela::Criar(arquivo, campos, o);
  const auto chave = [&](const std::string& numero) {
    if (gorvel)
      t->GravarTextoUtf8("NUMERO", numero);
    else
      Numero(*t, "PEDIDO", numero);
  };
  for (int n = 0; n < registrosAntes; ++n) {
    t->Acrescentar();
    chave(std::to_string(900000 + n));
    t->GravarTextoUtf8("FORMA", "CD");
    t->GravarNumero("PAGO", 1.0);
  }
  for (const PagamentoVenda& p : pagamentos) {
    t->Acrescentar();
    chave(p.Numero);
    t->GravarBytes("FORMA", p.Forma);
    Numero(*t, "PAGO", p.Pago);
    if (gorvel) t->GravarTextoUtf8("BAND_CART", p.Bandeira);
    t->GravarTextoUtf8("CPFCGC", p.CpfCgc);
    t->GravarTextoUtf8("NOME", p.Nome);
    t->GravarTextoUtf8("RUA", p.Rua);
    if (p.Excluido) t->Excluir();
  }
  t->Fechar();
}

}  // namespace zelt::teste
