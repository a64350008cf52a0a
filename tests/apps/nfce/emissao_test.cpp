// tests/apps/nfce/emissao_test.cpp
// The NFC-e issue. First the document as the sale and the issuer settings fill it (GTIN rule,
// tax codes, issuer, customer, every payment form, change, contingency fields). Then whole
// issues in-process against the authority simulator (tools/authority-sim over HTTPS with the
// test PKI's certificate), with the real settings file, components and controller, scripted
// boxes and recording DANFEs: authorized, the status road to offline contingency (whose XML
// xmllint and xmlsec1 then judge), rejection, duplicity, signing failure, no serial number, a
// bad city code, the preview question, failures after the authorization, and the silent aborts.
// Last, a sale stored as pending issued again from the store's rows.
#include "apps/nfce/emissao.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include "apps/nfce/cancelamento.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/armazem.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/execucoes.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/painel_nfce.hpp"
#include "apps/nfce/programa/janela_principal.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/reemissao.hpp"
#include "apps/nfce/registro_do_caixa.hpp"
#include "apps/nfce/trava_pasta.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "printing/device/pos_printer.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/cortado_na_sincronia.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/pki_de_teste.hpp"
#include "support/processo_interrompido.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"
#include "support/aplicacao_qt.hpp"
#include "e2e/nfce_processo.hpp"
#include "apoio_nfce.hpp"
#include "danfe_gravador.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCSC = "0123456789ABCDEF0123456789ABCDEF0123";
constexpr const char* kEanValido = "7891000315507";  // check digit 7

Currency MoedaEmissao(const char* v) { return Currency::FromString(v); }

TMovimentoItens Item(const char* descricao, const char* codigo, const char* qtde, const char* preco,
                     const char* cst) {
  TMovimentoItens i;
  i.Descricao = descricao;
  i.CodigoBarras = codigo;
  i.NCM = "10063021";
  i.CFOP = "5102";
  i.UN = "UN";
  i.QtdeAtual = MoedaEmissao(qtde);
  i.PrecoUn = MoedaEmissao(preco);
  i.ValorSubTotal = (MoedaEmissao(qtde) * MoedaEmissao(preco)).RoundTo(2);
  i.PrecoTot = i.ValorSubTotal;
  i.CstICMS = cst;
  i.Csosn = "0102";
  return i;
}

// A sale of two items and one cancelled, paid in cash and by a VISA credit card, with change.
TMovimento Venda(const std::string& numero) {
  TMovimento m;
  m.NumNota = numero;
  m.Destinatario.Nome = "CONSUMIDOR FINAL";
  TMovimentoItens arroz = Item("ARROZ 5KG", (std::string("0") + kEanValido).c_str(), "2", "10.00", "000");
  arroz.AliqIcms = MoedaEmissao("18");
  arroz.BcIcms = MoedaEmissao("20.00");
  arroz.ValorIcms = MoedaEmissao("3.60");
  arroz.CstPis = "01";
  arroz.AliqPis = MoedaEmissao("0.65");
  arroz.BcPis = MoedaEmissao("20.00");
  arroz.ValorPIS = MoedaEmissao("0.13");
  arroz.CstCofins = "01";
  arroz.AliqCofins = MoedaEmissao("3.00");
  arroz.BcCofins = MoedaEmissao("20.00");
  arroz.ValorCofins = MoedaEmissao("0.60");
  arroz.ValorAproxImposto = MoedaEmissao("2.00");
  TMovimentoItens feijao = Item("FEIJAO 1KG", kEanValido, "1", "8.50", "040");
  feijao.CstPis = "06";
  feijao.CstCofins = "06";
  TMovimentoItens cancelado = Item("CANCELADO", "123", "1", "5.00", "000");
  cancelado.Cancelado = true;
  for (const TMovimentoItens* i : {&arroz, &cancelado, &feijao}) m.Det.New().MovimentoItens = *i;

  TFormaPagto& dinheiro = m.FormasPagtos.New();
  dinheiro.FormaPagamento = TFormaPagamento::fDinheiro;
  dinheiro.SiglaForma = "CD";
  dinheiro.ValorPagto = MoedaEmissao("20.00");
  TFormaPagto& cartao = m.FormasPagtos.New();
  cartao.FormaPagamento = TFormaPagamento::fCartaoCredito;
  cartao.SiglaForma = "CI";
  cartao.SetBandeiraFromString("visa");
  cartao.ValorPagto = MoedaEmissao("10.00");
  m.FormasPagtos.ValorTotalPedido = m.GetTotalItem();
  m.FormasPagtos.Troco = MoedaEmissao("30.00") - m.FormasPagtos.ValorTotalPedido;
  return m;
}

TConfiguracaoNFCe Emitente(int crt = 2) {
  TConfiguracaoNFCe c;
  TSecaoEmitente& e = c.Emitente;
  e.CNPJ = "12345678000195";
  e.IE = "111222333444";
  e.RazaoSocial = "EMPRESA TESTE LTDA";
  e.Fantasia = "LOJA TESTE";
  e.Fone = "1133334444";
  e.CEP = "01234-567";
  e.Logradouro = "RUA DAS FLORES";
  e.Numero = "100";
  e.Bairro = "CENTRO";
  e.CodCidade = "3550308";
  e.Cidade = "SAO PAULO";
  e.UF = "SP";
  e.CRT = crt;
  return c;
}

TNFe Preenchida(TMovimento& venda, const TConfiguracaoNFCe& c, bool offline = false) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.0;
  TDadosIdentificacao d;
  d.nNF = 77;
  d.cNF = 12345670;
  d.Offline = offline;
  d.dhCont = TDateTime::EncodeDateTime(2026, 12, 5, 10, 0, 0);
  d.Agora = TDateTime::EncodeDateTime(2026, 12, 5, 10, 0, 30);
  d.verProc = "07102025";
  d.cMunFG = 3550308;
  PreencherNFCe(nfe, venda, c, d);
  return nfe;
}

// ---- the document ----

TEST(PreencherNFCe, IdentificacaoEmitenteETotais) {
  TMovimento venda = Venda("77");
  TConfiguracaoNFCe c = Emitente();
  c.Emitente.AutXML = "11222333000181";
  TNFe nfe = Preenchida(venda, c);
  EXPECT_EQ(nfe.Ide.natOp, "VENDA DE MERCADORIA");
  EXPECT_EQ(nfe.Ide.nNF, 77);
  EXPECT_EQ(nfe.Ide.cNF, 12345670);
  EXPECT_EQ(nfe.Ide.serie, 1);
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_EQ(nfe.Ide.tpEmis, TpcnTipoEmissao::teNormal);
  EXPECT_EQ(nfe.Ide.tpImp, TpcnTipoImpressao::tiNFCe);
  EXPECT_EQ(nfe.Ide.cUF, 35);
  EXPECT_EQ(nfe.Ide.verProc, "07102025");
  EXPECT_TRUE(nfe.Ide.dhCont.IsUnset());
  ASSERT_EQ(nfe.autXML.Count(), 1);
  EXPECT_EQ(nfe.autXML[0].CNPJCPF, "11222333000181");
  EXPECT_EQ(nfe.Emit.CRT, TpcnCRT::crtRegimeNormal);
  EXPECT_EQ(nfe.Emit.EnderEmit.CEP, 1234567);  // typed with its hyphen
  EXPECT_EQ(nfe.Emit.IE, "111222333444");
  EXPECT_EQ(nfe.InfAdic.infCpl, "");
  EXPECT_EQ(nfe.Transp.modFrete, TpcnModalidadeFrete::mfSemFrete);
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, MoedaEmissao("28.50"));
  EXPECT_EQ(nfe.Total.ICMSTot.vProd, MoedaEmissao("28.50"));
  EXPECT_EQ(nfe.Total.ICMSTot.vBC, MoedaEmissao("20.00"));
  EXPECT_EQ(nfe.Total.ICMSTot.vICMS, MoedaEmissao("3.60"));
  EXPECT_EQ(nfe.Total.ICMSTot.vPIS, MoedaEmissao("0.13"));
  EXPECT_EQ(nfe.Total.ICMSTot.vCOFINS, MoedaEmissao("0.60"));
  EXPECT_EQ(nfe.Total.ICMSTot.vTotTrib, MoedaEmissao("2.00"));
  EXPECT_EQ(nfe.pag.vTroco, MoedaEmissao("1.50"));
  // no document number: no recipient group is written for an NFC-e, the name is kept
  EXPECT_EQ(nfe.Dest.xNome, "CONSUMIDOR FINAL");

  // the cancelled item stays out; the others are numbered 1, 2
  ASSERT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det[0].Prod.nItem, 1);
  EXPECT_EQ(nfe.Det[1].Prod.nItem, 2);
  EXPECT_EQ(nfe.Det[1].Prod.xProd, "FEIJAO 1KG");

  // blank IE; CEP that is no number
  c.Emitente.IE = "  ";
  EXPECT_EQ(Preenchida(venda, c).Emit.IE, "ISENTO");
  c.Emitente.CEP = "";
  EXPECT_EQ(Preenchida(venda, c).Emit.EnderEmit.CEP, 0);
  c.Emitente.CEP = "01234-5X7";
  EXPECT_THROW(Preenchida(venda, c), EConvertError);

  // Simples Nacional: the regime's text; the ICMS totals stay as the items give them
  TMovimento outra = Venda("78");
  TNFe simples = Preenchida(outra, Emitente(0));
  EXPECT_EQ(simples.Emit.CRT, TpcnCRT::crtSimplesNacional);
  EXPECT_EQ(simples.InfAdic.infCpl,
            "DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL, NAO GERA DIREITO A "
            "CREDITO FISCAL DE IPI.\r\r\n");
  EXPECT_EQ(simples.Total.ICMSTot.vICMS, Currency());
  EXPECT_EQ(simples.Det[0].Imposto.ICMS.CSOSN, TpcnCSOSNIcms::csosn102);
}

TEST(PreencherNFCe, ContingenciaOffline) {
  TMovimento venda = Venda("77");
  TNFe nfe = Preenchida(venda, Emitente(), true);
  EXPECT_EQ(nfe.Ide.tpEmis, TpcnTipoEmissao::teOffLine);
  EXPECT_EQ(nfe.Ide.xJust, "Falha no envio por questões técnicas");
  EXPECT_EQ(nfe.Ide.dhCont, TDateTime::EncodeDateTime(2026, 12, 5, 10, 0, 0));
}

// A document generated again for a refused one may mend anything but what sets the tax, the
// parties and the date: each change of those is named; an NCM, a CFOP, a description are not.
TEST(PreencherNFCe, RegeracaoSoSemMudarValoresPartesOuData) {
  TMovimento venda = Venda("77");
  const TNFe recusada = Preenchida(venda, Emitente(), true);
  struct Caso {
    const char* nome;
    std::function<void(TNFe&)> mudar;
    std::string diferencas;
  };
  const Caso casos[] = {
      {"NCM, CFOP e descrição corrigidos",
       [](TNFe& n) {
         n.Det[0].Prod.NCM = "22030000";
         n.Det[0].Prod.CFOP = "5405";
         n.Det[1].Prod.xProd = "FEIJAO CARIOCA";
       },
       ""},
      {"preço de um item",
       [](TNFe& n) {
         n.Det[1].Prod.vUnCom = 9.5;
         n.Det[1].Prod.vProd = MoedaEmissao("9.50");
         n.Total.ICMSTot.vNF = MoedaEmissao("29.50");
       },
       "o valor unitário do item 2: 8.5 → 9.5; o valor do item 2: 8.50 → 9.50; "
       "o valor total (vNF): 28.50 → 29.50"},
      {"alíquota do ICMS",
       [](TNFe& n) {
         n.Det[0].Imposto.ICMS.pICMS = MoedaEmissao("12");
         n.Det[0].Imposto.ICMS.vICMS = MoedaEmissao("2.40");
         n.Total.ICMSTot.vICMS = MoedaEmissao("2.40");
       },
       "a alíquota do ICMS do item 1: 18.00 → 12.00; o ICMS do item 1: 3.60 → 2.40; "
       "o ICMS (vICMS): 3.60 → 2.40"},
      {"consumidor", [](TNFe& n) { n.Dest.CNPJCPF = "12345678909"; },
       "o CPF/CNPJ do consumidor: \"\" → \"12345678909\""},
      {"data de emissão", [](TNFe& n) { n.Ide.dEmi = n.Ide.dEmi.IncMinutes(1); },
       "a data-hora de emissão: 05/12/2026 10:00:30 → 05/12/2026 10:01:30"},
      {"número e série",
       [](TNFe& n) {
         n.Ide.nNF = 78;
         n.Ide.serie = 2;
       },
       "o número (nNF): 77 → 78; a série: 1 → 2"},
      {"um item a mais", [](TNFe& n) { n.Det.New(); }, "a quantidade de itens: 2 → 3"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TNFe nova = recusada;
    k.mudar(nova);
    EXPECT_EQ(DiferencasDaRegeracao(recusada, nova), k.diferencas);
  }
}

// The till's clock judged by the last authority time the store keeps: in the same boot the
// authority's time now is that time plus the seconds run since, so a clock set wrong since is
// found either way; after a reboot only a clock behind that time is known to be wrong.
TEST(PreencherNFCe, RelogioPeloUltimoHorarioDaSefaz) {
  const auto h = [](int hh, int nn, int ss) { return TDateTime::EncodeDateTime(2026, 12, 15, hh, nn, ss); };
  const THorarioSefaz ultimo{h(10, 0, 0), h(10, 0, 2), "boot-a", 100};
  struct Caso {
    const char* nome;
    TMarcaRelogio agora;
    std::optional<long long> diferenca;
  };
  const Caso casos[] = {
      {"mesmo boot, certo", {h(10, 30, 0), "boot-a", 1900}, 0},
      {"mesmo boot, adiantado depois", {h(12, 30, 30), "boot-a", 1900}, 7230},
      {"mesmo boot, atrasado depois", {h(9, 0, 0), "boot-a", 1900}, -5400},
      {"outro boot, adiantado: nada se sabe", {h(12, 30, 0), "boot-b", 10}, std::nullopt},
      {"outro boot, antes do último horário", {h(9, 0, 0), "boot-b", 10}, -3600},
      {"segundos do boot que voltaram", {h(12, 30, 0), "boot-a", 50}, std::nullopt},
      {"boot desconhecido, antes do último horário", {h(9, 0, 0), "", 0}, -3600},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(DiferencaPeloUltimoHorario(ultimo, k.agora), k.diferenca);
  }
  // This machine: its boot id, and seconds since boot that only go forward.
  const TMarcaRelogio a = MarcaDoRelogio(h(10, 0, 0));
  const TMarcaRelogio b = MarcaDoRelogio(h(10, 0, 0));
  EXPECT_EQ(a.Boot.size(), 36u) << a.Boot;
  EXPECT_EQ(a.Boot, b.Boot);
  EXPECT_GE(b.SegundosBoot, a.SegundosBoot);
  EXPECT_GT(a.SegundosBoot, 0);
}

// A code is the GTIN only as "0" + a valid EAN-13; otherwise "SEM GTIN" in layout 4.00. A blank
// EAN takes the product code.
TEST(PreencherNFCe, RegraDoGtin) {
  struct Caso {
    const char *codigo, *ean, *eanTrib, *cEAN, *cEANTrib;
  };
  const std::string zero = std::string("0") + kEanValido;
  const Caso casos[] = {
      {zero.c_str(), "", "", zero.c_str(), zero.c_str()},
      {kEanValido, "", "", "SEM GTIN", "SEM GTIN"},
      {"123", zero.c_str(), " ", zero.c_str(), "SEM GTIN"},
      {"123", "07891000315508", zero.c_str(), "SEM GTIN", zero.c_str()},  // wrong check digit
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(std::string(k.codigo) + "/" + k.ean + "/" + k.eanTrib);
    TMovimento venda = Venda("1");
    TMovimentoItens& i = venda.Det[0].MovimentoItens;
    i.CodigoBarras = k.codigo;
    i.EAN = k.ean;
    i.EANTrib = k.eanTrib;
    const TNFe nfe = Preenchida(venda, Emitente());
    EXPECT_EQ(nfe.Det[0].Prod.cProd, k.codigo);
    EXPECT_EQ(nfe.Det[0].Prod.cEAN, k.cEAN);
    EXPECT_EQ(nfe.Det[0].Prod.cEANTrib, k.cEANTrib);
  }
  TMovimento venda = Venda("1");
  TNFe nfe;
  nfe.infNFe.Versao = 3.10;
  PreencherNFCe(nfe, venda, Emitente(), {});
  EXPECT_EQ(nfe.Det[1].Prod.cEAN, "");
}

// The tax codes of an item: CSOSN under the Simples Nacional, CST otherwise (with the benefit
// code for the CSTs that carry one), origin, base determination, relief, PIS and COFINS.
TEST(PreencherNFCe, CodigosDeImposto) {
  struct Caso {
    int crt;
    const char *cstIcms, *csosn, *modBC, *motDes, *cstPis;
    TpcnCSTIcms cst;
    TpcnCSOSNIcms csosnEsperado;
    bool beneficio;
    TpcnOrigemMercadoria orig;
    TpcnDeterminacaoBaseIcms modBCEsperado;
    bool reducao;
    TpcnMotivoDesoneracaoICMS motivo;
    TpcnCstPis pis;
  };
  using I = TpcnCSTIcms;
  using S = TpcnCSOSNIcms;
  using O = TpcnOrigemMercadoria;
  using B = TpcnDeterminacaoBaseIcms;
  using M = TpcnMotivoDesoneracaoICMS;
  using P = TpcnCstPis;
  const Caso casos[] = {
      {2, "000", "", "3", "", "01", I::cst00, S::csosnVazio, false, O::oeNacional, B::dbiValorOperacao, false,
       M::mdiTaxi, P::pis01},
      {2, "120", "", "", "9", "49", I::cst20, S::csosnVazio, true, O::oeEstrangeiraImportacaoDireta,
       B::dbiMargemValorAgregado, true, M::mdiDeficienteCondutor, P::pis49},
      {1, "230", "", "7", "", "99", I::cst30, S::csosnVazio, true, O::oeEstrangeiraAdquiridaBrasil,
       B::dbiMargemValorAgregado, false, M::mdiTaxi, P::pis99},
      {2, "040", "", "", "", "06", I::cst40, S::csosnVazio, true, O::oeNacional, B::dbiMargemValorAgregado, false,
       M::mdiTaxi, P::pis06},
      {2, "751", "", "", "", "", I::cst51, S::csosnVazio, true,
       O::oeEstrangeiraAdquiridaBrasilSemSimilar, B::dbiMargemValorAgregado, false, M::mdiTaxi, P::pis01},
      {2, "070", "", "", "12", "", I::cst70, S::csosnVazio, true, O::oeNacional, B::dbiMargemValorAgregado, true,
       M::mdiTaxi, P::pis01},  // relief reason 12 is none of the list: unchanged
      {2, "890", "", "", "", "", I::cst90, S::csosnVazio, true, O::oeNacional, B::dbiMargemValorAgregado, false,
       M::mdiTaxi, P::pis01},  // origin 8 is no origin of the list: unchanged
      {2, "060", "", "", "0", "", I::cst60, S::csosnVazio, false, O::oeNacional, B::dbiMargemValorAgregado,
       false, M::mdiTaxi, P::pis01},
      {2, "0AB", "", "", "", "", I::cstVazio, S::csosnVazio, false, O::oeNacional, B::dbiMargemValorAgregado,
       false, M::mdiTaxi, P::pis01},
      {0, "000", "0500", "", "", "", I::cst00, S::csosn500, false, O::oeNacional, B::dbiMargemValorAgregado,
       false, M::mdiTaxi, P::pis01},
      {0, "000", "0999", "", "", "", I::cst00, S::csosnVazio, false, O::oeNacional,
       B::dbiMargemValorAgregado, false, M::mdiTaxi, P::pis01},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(std::string(k.cstIcms) + "/" + k.csosn);
    TMovimento venda = Venda("1");
    TMovimentoItens& i = venda.Det[0].MovimentoItens;
    i.CstICMS = k.cstIcms;
    i.Csosn = k.csosn;
    i.ModIcmsSt = k.modBC;
    i.MotDesICMS = k.motDes;
    i.CstPis = k.cstPis;
    i.CstCofins = k.cstPis;
    i.CodBeneficio = "SP810001";
    i.AliqRedBC = MoedaEmissao("33.33");
    i.ValorIcmsDesonerado = MoedaEmissao("1.25");
    const TNFe nfe = Preenchida(venda, Emitente(k.crt));
    const TDetCollectionItem& d = nfe.Det[0];
    EXPECT_EQ(d.Imposto.ICMS.CST, k.cst);
    EXPECT_EQ(d.Imposto.ICMS.CSOSN, k.csosnEsperado);
    EXPECT_EQ(d.Prod.cBenef, k.beneficio ? "SP810001" : "");
    EXPECT_EQ(d.Imposto.ICMS.orig, k.orig);
    EXPECT_EQ(d.Imposto.ICMS.modBC, k.modBCEsperado);
    EXPECT_EQ(d.Imposto.ICMS.pRedBC, k.reducao ? MoedaEmissao("33.33") : Currency());
    EXPECT_EQ(d.Imposto.ICMS.vICMSDeson, *k.motDes ? MoedaEmissao("1.25") : Currency());
    EXPECT_EQ(d.Imposto.ICMS.motDesICMS, k.motivo);
    EXPECT_EQ(d.Imposto.PIS.CST, k.pis);
    EXPECT_EQ(static_cast<int>(d.Imposto.COFINS.CST), static_cast<int>(k.pis));
  }
}

// Every form of payment has its entry (store credit and the vouchers too); a zero payment has
// none; a card carries its brand (none for a brand outside the table); change is never
// negative.
TEST(PreencherNFCe, Pagamentos) {
  struct Caso {
    TFormaPagamento forma;
    TpcnFormaPagamento tPag;
  };
  using F = TFormaPagamento;
  using T = TpcnFormaPagamento;
  const Caso casos[] = {
      {F::fDinheiro, T::fpDinheiro},           {F::fCheque, T::fpCheque},
      {F::fCartaoCredito, T::fpCartaoCredito}, {F::fCartaoDebito, T::fpCartaoDebito},
      {F::fCreditoLoja, T::fpCreditoLoja},     {F::fValeAlimentacao, T::fpValeAlimentacao},
      {F::fValeRefeicao, T::fpValeRefeicao},   {F::fValePresente, T::fpValePresente},
      {F::fValeCombustivel, T::fpValeCombustivel}, {F::fOutros, T::fpOutro},
  };
  TMovimento venda = Venda("1");
  venda.FormasPagtos.Clear();
  for (const Caso& k : casos) {
    TFormaPagto& p = venda.FormasPagtos.New();
    p.FormaPagamento = k.forma;
    p.ValorPagto = MoedaEmissao("1.00");
    if (k.forma == F::fCartaoDebito) p.SetBandeiraFromString("ELO CREDITO");  // -1
  }
  venda.FormasPagtos.New().ValorPagto = Currency();  // a discount row: no entry
  venda.FormasPagtos.Troco = MoedaEmissao("-18.50");             // underpaid
  const TNFe nfe = Preenchida(venda, Emitente());
  ASSERT_EQ(nfe.pag.Count(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nfe.pag[i].tPag, casos[i].tPag);
    EXPECT_EQ(nfe.pag[i].vPag, MoedaEmissao("1.00"));
  }
  EXPECT_EQ(nfe.pag[2].tpIntegra, TtpIntegra::tiPagNaoIntegrado);
  EXPECT_EQ(nfe.pag[2].tBand, TpcnBandeiraCartao::bcVisa);  // a new payment's brand index is 0
  EXPECT_EQ(nfe.pag[3].tpIntegra, TtpIntegra::tiPagNaoIntegrado);
  EXPECT_EQ(nfe.pag[3].tBand, bcNaoInformado);
  EXPECT_EQ(nfe.pag[0].tpIntegra, TtpIntegra::tiNaoInformado);
  EXPECT_EQ(nfe.pag[9].xPag, "Pagamento Outros");
  EXPECT_EQ(nfe.pag.vTroco, Currency());
}

TEST(PreencherNFCe, Destinatario) {
  TMovimento venda = Venda("1");
  venda.TipoCliente = TTipoCliente::comDadosInf;
  venda.Destinatario.CPFCNPJ = "11144477735";
  venda.Destinatario.Nome = "FULANO";
  venda.Destinatario.Logradouro = "RUA A";
  venda.Destinatario.Cep = "x";
  venda.Destinatario.CodMunicipio = "";
  venda.Destinatario.Municipio = "  ";
  venda.Destinatario.UF = " RJ ";
  venda.Destinatario.Email = "fulano@example.com";
  TNFe nfe = Preenchida(venda, Emitente());
  EXPECT_EQ(nfe.Dest.CNPJCPF, "11144477735");
  EXPECT_EQ(nfe.Dest.indIEDest, TpcnindIEDest::inNaoContribuinte);
  EXPECT_EQ(nfe.Dest.EnderDest.CEP, 0);
  EXPECT_EQ(nfe.Dest.EnderDest.cMun, 3550308);   // the issuer's
  EXPECT_EQ(nfe.Dest.EnderDest.xMun, "SAO PAULO");
  EXPECT_EQ(nfe.Dest.EnderDest.UF, "RJ");
  EXPECT_EQ(nfe.Dest.Email, "fulano@example.com");

  venda.TipoCliente = TTipoCliente::comDadosInfParcial;
  nfe = Preenchida(venda, Emitente());
  EXPECT_EQ(nfe.Dest.xNome, "FULANO");
  EXPECT_EQ(nfe.Dest.EnderDest.xLgr, "");

  venda.TipoCliente = TTipoCliente::semDadosInf;
  nfe = Preenchida(venda, Emitente());
  EXPECT_EQ(nfe.Dest.CNPJCPF, "");
  EXPECT_EQ(nfe.Dest.xNome, "");
}

// A document is its sale's by every fact the sale carries, in any order: the same sale number
// for another customer, paid otherwise or with another basket is another sale (a sales system
// reinstalled numbers its sales again); its items or payments listed in another order are the
// same sale. What differs is said without the customer's CPF, amounts and quantities as the shop
// writes them ("28,50"; "2", never "2.000", which reads as two thousand).
TEST(PreencherNFCe, DocumentoDaVendaPorCadaFato) {
  TMovimento daNota = Venda("1");
  const TNFe nfe = Preenchida(daNota, Emitente());
  struct Caso {
    const char* nome;
    std::function<void(TMovimento&)> muda;
    const char* diferenca;
  };
  const Caso casos[] = {
      {"a mesma venda", [](TMovimento&) {}, ""},
      {"os itens em outra ordem", [](TMovimento& v) { teste::Inverter(v.Det); }, ""},
      {"os pagamentos em outra ordem", [](TMovimento& v) { teste::Inverter(v.FormasPagtos); }, ""},
      {"um CPF que a NFC-e não tem", [](TMovimento& v) { v.Destinatario.CPFCNPJ = "12345678909"; },
       "a venda identifica o consumidor e a NFC-e não"},
      {"débito onde foi dinheiro",
       [](TMovimento& v) { v.FormasPagtos[0].FormaPagamento = TFormaPagamento::fCartaoDebito; },
       "os pagamentos da NFC-e são dinheiro 20,00, cartão de crédito 10,00 e os da venda cartão de "
       "crédito 10,00, cartão de débito 20,00"},
      {"um item a mais, o mesmo total",
       [](TMovimento& v) { v.Det.New().MovimentoItens = Item("CAFE", "7896000000017", "1", "5.00", "000"); },
       "a venda tem 7896000000017 × 1 que a NFC-e não tem"},
      {"outra quantidade", [](TMovimento& v) { v.Det[2].MovimentoItens.QtdeAtual = MoedaEmissao("2"); },
       "a venda tem 7891000315507 × 2 que a NFC-e não tem"},
      {"outro total", [](TMovimento& v) { v.FormasPagtos.ValorTotalPedido = MoedaEmissao("30.00"); },
       "o total da NFC-e é 28,50 e o da venda 30,00"},
      {"os mesmos itens e total a outro preço", [](TMovimento& v) { v.Det[0].MovimentoItens.PrecoUn = MoedaEmissao("9.50"); },
       "a venda tem 07891000315507 × 2 a 9,50 e a NFC-e o tem a outro preço"},
      {"um preço de quatro casas", [](TMovimento& v) { v.Det[2].MovimentoItens.PrecoUn = MoedaEmissao("8.4999"); },
       "a venda tem 7891000315507 × 1 a 8,4999 e a NFC-e o tem a outro preço"},
      {"o passaporte de um estrangeiro", [](TMovimento& v) { v.Destinatario.CPFCNPJ = "AB123456"; },
       "a venda identifica o consumidor e a NFC-e não"},
      // A version that read FORPAG's first row alone recorded the sale without its consumer: the
      // same sale sent again after the upgrade is still that document's.
      {"o CPF numa linha depois da primeira, a NFC-e de antes sem ele",
       [](TMovimento& v) {
         v.Destinatario.CPFCNPJ = "12345678909";
         v.CPFCNPJDaPrimeiraLinha = "";
       },
       ""},
      {"o CPF na primeira linha, a NFC-e sem ele",
       [](TMovimento& v) {
         v.Destinatario.CPFCNPJ = "12345678909";
         v.CPFCNPJDaPrimeiraLinha = "123.456.789-09";
       },
       "a venda identifica o consumidor e a NFC-e não"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TMovimento venda = Venda("1");
    k.muda(venda);
    EXPECT_EQ(DiferencaDoConteudo(nfe, venda), k.diferenca);
  }
  // The consumer as the document writes it: a CPF with its punctuation or without its leading
  // zero is the same consumer; a CNPJ is another.
  TMovimento comCpf = Venda("1");
  comCpf.Destinatario.CPFCNPJ = "012.345.678-90";
  const TNFe nfeComCpf = Preenchida(comCpf, Emitente());
  for (const char* mesmo : {"01234567890", "1234567890", " 012.345.678-90 "}) {
    comCpf.Destinatario.CPFCNPJ = mesmo;
    EXPECT_EQ(DiferencaDoConteudo(nfeComCpf, comCpf), "") << mesmo;
  }
  comCpf.Destinatario.CPFCNPJ = "11222333000181";
  EXPECT_EQ(DiferencaDoConteudo(nfeComCpf, comCpf), "a NFC-e e a venda identificam consumidores diferentes");
  // A document that names the consumer never takes a sale read without one, whatever its first
  // row says.
  comCpf.Destinatario.CPFCNPJ = "";
  comCpf.CPFCNPJDaPrimeiraLinha = "";
  EXPECT_EQ(DiferencaDoConteudo(nfeComCpf, comCpf), "a NFC-e identifica o consumidor e a venda não");
}

// The sales tables mark a foreigner only by the id in CPFCGC: digits are a CPF or a CNPJ (a CPF
// with wrong check digits too: the authority says so), 12 letters and digits and two check
// digits an alphanumeric CNPJ; anything else is a foreign document, written as idEstrangeiro, and one sale's id reads
// the same from its table, its note and its document.
TEST(PreencherNFCe, ConsumidorEstrangeiro) {
  struct Caso {
    const char* cpfcgc;
    const char* estrangeiro;  // IdEstrangeiroDoConsumidor
    const char* consumidor;   // ConsumidorComoNoDocumento
  };
  constexpr Caso kCasos[] = {
      {"", "", ""},
      {"123.456.789-09", "", "12345678909"},
      {"12345678900", "", "12345678900"},              // wrong check digits: still a CPF
      {"1234567", "", "00001234567"},
      {"11.222.333/0001-81", "", "11222333000181"},
      {"12ABC34501DE35", "", "12ABC34501DE35"},        // alphanumeric CNPJ
      {"AB123456", "AB123456", "estrangeiro AB123456"},
      {"AB1234567890CD", "AB1234567890CD", "estrangeiro AB1234567890CD"},  // 14, no check digits
      {" ab-1234.56 ", "ab123456", "estrangeiro ab123456"},
      {"123456789012345", "123456789012345", "estrangeiro 123456789012345"},
  };
  for (const Caso& c : kCasos) {
    SCOPED_TRACE(c.cpfcgc);
    EXPECT_EQ(IdEstrangeiroDoConsumidor(c.cpfcgc), c.estrangeiro);
    EXPECT_EQ(ConsumidorComoNoDocumento(c.cpfcgc), c.consumidor);
    TMovimento venda = Venda("1");
    venda.Destinatario.CPFCNPJ = c.cpfcgc;
    const TNFe nfe = Preenchida(venda, Emitente());
    EXPECT_EQ(nfe.Dest.idEstrangeiro, c.estrangeiro);
    EXPECT_EQ(nfe.Dest.CNPJCPF, *c.estrangeiro ? "" : c.cpfcgc);
    EXPECT_EQ(DiferencaDoConteudo(nfe, venda), "");
    // the note keeps CPFCGC as the sale read it
    TMovimento todos = venda;
    std::vector<TItemGuardado> itens;
    for (const auto& d : todos.Det)
      itens.push_back({d.MovimentoItens.CodigoBarras, d.MovimentoItens.QtdeAtual, d.MovimentoItens.PrecoUn});
    EXPECT_EQ(DiferencaDaNota(venda.FormasPagtos.ValorTotalPedido, itens,
                              {{"CD", MoedaEmissao("20.00"), c.cpfcgc}, {"CI", MoedaEmissao("10.00"), c.cpfcgc}},
                              venda),
              "");
  }
}

// A note's unit prices are facts of the sale where the store keeps them; a row without one (a
// store written without it) is compared by its code and quantity alone, never taken as another
// price.
TEST(PreencherNFCe, NotaComparadaPelosPrecosQueGuarda) {
  const TMovimento venda = Venda("1");
  const std::string arroz = std::string("0") + kEanValido;
  const std::vector<TPagamentoGuardado> pagamentos = {{"CI", MoedaEmissao("10.00"), ""},
                                                      {"CD", MoedaEmissao("20.00"), ""}};
  struct Caso {
    const char* nome;
    std::optional<Currency> arroz, feijao;
    const char* diferenca;
  };
  const Caso casos[] = {
      {"os preços da venda", MoedaEmissao("10.00"), MoedaEmissao("8.50"), ""},
      {"outros preços, o mesmo total", MoedaEmissao("9.00"), MoedaEmissao("10.50"),
       "a venda tem 07891000315507 × 2 a 10,00 e a NFC-e o tem a outro preço"},
      {"um preço que a nota não guarda", std::nullopt, MoedaEmissao("8.50"), ""},
      {"nenhum preço guardado", std::nullopt, std::nullopt, ""},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::vector<TItemGuardado> itens = {{kEanValido, MoedaEmissao("1"), k.feijao},
                                              {arroz, MoedaEmissao("2"), k.arroz}};
    EXPECT_EQ(DiferencaDaNota(venda.FormasPagtos.ValorTotalPedido, itens, pagamentos, venda), k.diferenca);
    EXPECT_EQ(ItensGuardadosDaVenda(itens, venda), *k.diferenca == '\0');
  }
}

// The day and time of a document as the shop reads them: its dhEmi moved to the issuer state's
// zone, the year named only when it is not this year's.
TEST(PreencherNFCe, QuandoFoiEmitidaNoFusoDoEstado) {
  const TDateTime agora = TDateTime::EncodeDateTime(2026, 12, 16, 9, 0, 0);
  struct Caso {
    const char* dhEmi;
    int minutosDoFuso;
    const char* quando;
  };
  for (const Caso& k : {Caso{"2026-12-13T10:02:30-03:00", -180, "13/12 às 10:02"},
                        Caso{"2026-12-13T10:02:30-03:00", -240, "13/12 às 09:02"},
                        Caso{"2026-12-13T13:02:00Z", -180, "13/12 às 10:02"},
                        Caso{"2026-12-14T01:00:00+00:00", -180, "13/12 às 22:00"},
                        Caso{"2025-12-31T23:30:00-03:00", -180, "31/12/2025 às 23:30"},
                        Caso{"ontem", -180, ""}}) {
    SCOPED_TRACE(k.dhEmi);
    EXPECT_EQ(QuandoFoiEmitida(std::string("<NFe><ide><dhEmi>") + k.dhEmi + "</dhEmi></ide></NFe>",
                               agora, k.minutosDoFuso),
              k.quando);
  }
  EXPECT_EQ(QuandoFoiEmitida("<NFe/>", agora, -180), "");
}

TEST(Emissao, XmlSemDeclaracaoEUltimaVenda) {
  EXPECT_EQ(XmlSemDeclaracao("<?xml version=\"1.0\" encoding=\"utf-8\"?><NFe/>"), "<NFe/>");
  EXPECT_EQ(XmlSemDeclaracao("<NFe/>"), "<NFe/>");
  teste::PastaDescartavel pasta("zelt_emissao");
  EXPECT_EQ(fRetornaXmlUltimaVenda(pasta / kArquivoUltimaVenda), "");
  teste::GravarArquivo(pasta / kArquivoUltimaVenda, "[NFCe]\nNomeArqXml=velho\n[Outra]\nx=1\n");
  pCriaArquivoUltimavenda(*pasta, "35261212345678000195650010000000771123456701");
  EXPECT_EQ(fRetornaXmlUltimaVenda(pasta / kArquivoUltimaVenda),
            "35261212345678000195650010000000771123456701-nfe.xml");
  EXPECT_EQ(TZeltIniFile(pasta / kArquivoUltimaVenda).ReadString("Outra", "x"), "1");
  pCriaArquivoUltimavenda(*pasta, "");
  EXPECT_EQ(fRetornaXmlUltimaVenda(pasta / kArquivoUltimaVenda), "-nfe.xml");
}

// ---- whole issues against the simulator ----

// A shop: its program folder (settings, log, return files, the schema package as
// Schemas/ve400), its sales data folder, its components, and a controller whose boxes follow a
// script. Each shop numbers its sales from a base of its own, so that the simulator, which
// remembers every number, sees no duplicity between shops.
struct Loja {
  struct TAjuste {
    const char* secao;
    const char* chave;
    std::string valor;
  };

  teste::PastaDescartavel Pasta{"zelt_emissao"};
  TZeltNFe NFe;
  TZeltPosPrinter Impressora;
  teste::TDanfesGravadores Danfes;
  TCorreioNFCe Correio;
  TDialogosRoteiro Dialogos;
  teste::JanelaFalsa Janela;
  teste::ConectividadeFalsa Rede;
  std::unique_ptr<TConfiguracaoIniNFCe> Conf;
  std::unique_ptr<TCertificadoDoComponente> Certificado;
  std::unique_ptr<TControladorNFCe> Controlador;
  std::unique_ptr<TEmissaoNFCe> Emissao;

  Loja(const teste::SimuladorAutoridade& sim, const std::vector<TAjuste>& ajustes = {},
       const TRelogio& relogio = RelogioDoSistema()) {
    teste::SemProxyNoAmbiente();
    fs::create_directories(Pasta / "Schemas");
    fs::create_directory_symlink(teste::PastaDosSchemas() / "PL_009_V4", Pasta / "Schemas" / "ve400");
    fs::create_directories(Dados());
    static int base = 0;
    base += 1000;
    teste::GravarArquivo(Dados() / kArquivoNumeracao, "[NFCe]\nNumero=" + std::to_string(base) + "\n");

    // A simulator on a machine running several suites at once has been seen to take over the
    // default 5 s to take a connection: a case that is not about time-outs gives it 15 s (the
    // ones that are set their own).
    std::vector<teste::AjusteIni> todos = {{"Geral", "Token", kCSC},
                                           {"PosPrinter", "Porta", (Pasta / "cupom.txt").string()},
                                           {"Alias", "pathgorvel", Dados().string()},
                                           {"WebService", "TimeOut", "15000"}};
    for (const TAjuste& a : ajustes) todos.push_back({a.secao, a.chave, a.valor});
    teste::GravarConfiguracaoNfce(*Pasta, todos);

    PrepararImpressoraInicial(Impressora);
    Conf = std::make_unique<TConfiguracaoIniNFCe>(*Pasta, TComponentesNFCe{NFe, Impressora, Danfes, Correio});
    Certificado = std::make_unique<TCertificadoDoComponente>(NFe);
    Controlador = std::make_unique<TControladorNFCe>(TDependenciasNFCe{
        Dialogos, Janela, *Conf, *Certificado, Rede, relogio, *Pasta});
    Conf->pCarregaConfiguracaoIni();
    // What the settings pages do not hold: the authorities' CA and the address table.
    NFe.Configuracoes().WebServices().SetCaminhoCA((teste::PkiTeste() / "ca.pem").string());
    NFe.Configuracoes().WebServices().SetParamsTexto(Tabela(sim.Url("/ws/")));
    Controlador->vVersao = TControladorNFCe::kVersao;
    Controlador->vPathDados = Dados().string() + "/";
    Emissao = std::make_unique<TEmissaoNFCe>(*Controlador, *Conf);
    Emissao->GravarUltimaVenda = true;  // as the sales system's issue run has it
  }

  fs::path Dados() const { return Pasta / "vendas"; }

  static std::string Tabela(const std::string& base) {
    return "[NFCe_SP_H]\r\nNfeStatusServico_4.00=" + base + "NFeStatusServico4\r\n" +
           "NfeAutorizacao_4.00=" + base + "NFeAutorizacao4\r\n" +
           "NfeConsultaProtocolo_4.00=" + base + "NFeConsultaProtocolo4\r\n" +
           "RecepcaoEvento_4.00=" + base + "NFeRecepcaoEvento4\r\n" +
           "NfeInutilizacao_4.00=" + base + "NFeInutilizacao4\r\n" +
           "URL-QRCode_2.00=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\r\n" +
           "URL-ConsultaNFCe_2.00=https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\r\n";
  }

  // The sale with the next number, taken as the issue run takes it.
  TMovimento NovaVenda() { return Venda(std::to_string(Controlador->fControleNumNFCe("", true))); }
  const TRetornoNFCe& Retorno() const { return Controlador->vRetornoNFCe; }
  std::vector<std::string> Log() const { return teste::LinhasDoLog(Pasta / "log_operacoes.txt"); }
  bool NoLog(const std::string& linha) const {
    const auto l = Log();
    return std::find(l.begin(), l.end(), linha) != l.end();
  }
  // Whether a line of the log holds that text.
  bool NoLogTrecho(const std::string& trecho) const {
    const auto l = Log();
    return std::any_of(l.begin(), l.end(),
                       [&](const std::string& linha) { return linha.find(trecho) != std::string::npos; });
  }
  std::string UltimaVenda() const { return fRetornaXmlUltimaVenda(Pasta / kArquivoUltimaVenda); }
  std::string NumeroGuardado() const {
    return TZeltIniFile(Dados() / kArquivoNumeracao).ReadString("NFCe", "Numero");
  }
  fs::path XmlSalvo(const TMovimento& venda) const {
    return Pasta / "nfe" / (venda.ChaveAcessoNFCE + "-nfe.xml");
  }
};

// How many documents ("<key>-nfe.xml") a save folder holds.
int DocumentosGuardados(const fs::path& pasta) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pasta, ec))
    n += e.path().filename().string().ends_with("-nfe.xml");
  return n;
}

// How many requests of a service the simulator received.
int Pedidos(const teste::SimuladorAutoridade& sim, const std::string& servico) {
  int n = 0;
  for (const auto& r : sim.Requisicoes())
    if (r.Caminho() == "/ws/" + servico) ++n;
  return n;
}

// xmlsec1's verdict on the signature of infNFe in a saved file, signed under the test CA; ""
// when it verifies.
std::string ErroDoXmlsec1(const fs::path& arquivo) {
  return teste::ErrosDoXmlsec1NoArquivo(arquivo, "infNFe", teste::PkiTeste() / "ca.pem");
}

teste::OpcoesSimulador ComSchemas() {
  teste::OpcoesSimulador o;
  o.Schemas = "PL_009_V4";
  return o;
}

TEST(EmissaoSimulador, Autorizada) {
  teste::SimuladorAutoridade sim(ComSchemas());
  Loja l(sim);
  TMovimento venda = l.NovaVenda();
  ASSERT_TRUE(l.Emissao->fEmiteNFCe(venda)) << l.Retorno().Mesagem;
  EXPECT_TRUE(l.Dialogos.Transcricao().empty());

  EXPECT_TRUE(l.Retorno().Resultado);
  EXPECT_EQ(l.Retorno().Mesagem, "Operação efetuada com sucesso!");
  EXPECT_EQ(l.Retorno().ChaveXml, venda.ChaveAcessoNFCE);
  ASSERT_EQ(venda.ChaveAcessoNFCE.size(), 44u);
  EXPECT_EQ(venda.ChaveAcessoNFCE.substr(34, 1), "1");  // tpEmis normal
  EXPECT_EQ(venda.NumProtocoloNFCE.size(), 15u);
  EXPECT_NE(venda.cNota, 0);
  EXPECT_EQ(venda.XmlNFCe.rfind("<nfeProc", 0), 0u);
  EXPECT_TRUE(l.NoLog("Operação efetuada com sucesso![" + venda.ChaveAcessoNFCE + "]"));

  // the authorized XML, judged by the official schema and xmlsec1
  const fs::path xml = l.XmlSalvo(venda);
  ASSERT_TRUE(fs::exists(xml));
  EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(xml), teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
  EXPECT_EQ(ErroDoXmlsec1(xml), "");

  // printed once, its PDF made
  EXPECT_EQ(l.Danfes.Fortes.Chamadas,
            (std::vector<std::string>{"ImprimirDANFE lista", "ImprimirDANFEPDF " + venda.NumNota + " assinada"}));
  // the final step: the number, the last sale, the settings rewritten and applied again
  EXPECT_EQ(l.NumeroGuardado(), venda.NumNota);
  EXPECT_EQ(l.Conf->UltimaNFCeEmitida(), venda.NumNota);
  EXPECT_EQ(l.UltimaVenda(), venda.ChaveAcessoNFCE + "-nfe.xml");
  EXPECT_EQ(TZeltIniFile(l.Pasta / "nfce.ini").ReadString("NFCe", "ultNFCeEmitida"), venda.NumNota);
  EXPECT_EQ(Pedidos(sim, "NFeStatusServico4"), 1);
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), 1);
}

// The status road: the answer text compared without accents and letter case; a second request
// when it is not "in operation"; offline contingency when it still is not; no request without a
// network. An offline NFC-e carries when the run switched and why, and is still sent.
// A foreigner's passport in CPFCGC goes as idEstrangeiro: the authority authorizes the sale and
// the official schema takes the document (written as a CPF, it refused it).
TEST(EmissaoSimulador, ConsumidorEstrangeiroAutorizado) {
  teste::SimuladorAutoridade sim(ComSchemas());
  sim.Roteiro("{}");
  Loja l(sim);
  TMovimento venda = l.NovaVenda();
  venda.Destinatario.CPFCNPJ = "AB1234567";
  ASSERT_TRUE(l.Emissao->fEmiteNFCe(venda)) << l.Retorno().Mesagem;
  const std::string xml = teste::LerArquivo(l.XmlSalvo(venda));
  EXPECT_NE(xml.find("<dest><idEstrangeiro>AB1234567</idEstrangeiro>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<CPF>"), std::string::npos) << xml;
  EXPECT_EQ(teste::ErrosDoXmllint(xml, teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
}

TEST(EmissaoSimulador, StatusEContingencia) {
  teste::SimuladorAutoridade sim(ComSchemas());
  struct Caso {
    const char* nome;
    const char* roteiro;
    bool rede;
    int pedidos;
    bool offline;
    std::vector<Loja::TAjuste> ajustes = {};
  };
  const Caso casos[] = {
      {"em operação", "[]", true, 1, false},
      {"contingência offline nas configurações", "[]", true, 0, true, {{"Geral", "FormaEmissao", "8"}}},
      // no other form exists for an NFC-e: issued as normal
      {"SVC-AN nas configurações", "[]", true, 1, false, {{"Geral", "FormaEmissao", "5"}}},
      {"sem acentos, em maiúsculas", R"([{"xMotivo": "SERVICO EM OPERAÇÃO"}])", true, 1, false},
      {"108 e depois 107", R"([{"cStat": 108}])", true, 2, false},
      {"ponto final duas vezes", R"([{"xMotivo": "Serviço em Operação.", "times": 2}])", true, 2, true},
      {"108 duas vezes", R"([{"cStat": 108, "times": 2}])", true, 2, true},
      {"HTTP 500 duas vezes", R"([{"http_status": 500, "times": 2}])", true, 2, true},
      {"sem rede", "[]", false, 0, false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Loja l(sim, k.ajustes);
    l.Rede.Conectado = k.rede;
    sim.Roteiro(std::string(R"({"NFeStatusServico4": )") + k.roteiro + "}");
    const int antes = Pedidos(sim, "NFeStatusServico4");
    TMovimento venda = l.NovaVenda();
    // The shop's own time (São Paulo), whatever the machine's zone.
    const TDateTime inicio = AgoraNoFusoConfigurado(l.NFe).IncSeconds(-1);
    ASSERT_TRUE(l.Emissao->fEmiteNFCe(venda)) << l.Retorno().Mesagem;
    const TDateTime fim = AgoraNoFusoConfigurado(l.NFe).IncSeconds(1);
    EXPECT_EQ(Pedidos(sim, "NFeStatusServico4") - antes, k.pedidos);

    const TNFe& nfe = l.NFe.NotasFiscais()[0].NFe();
    EXPECT_EQ(nfe.Ide.tpEmis, k.offline ? TpcnTipoEmissao::teOffLine : TpcnTipoEmissao::teNormal);
    EXPECT_EQ(venda.ChaveAcessoNFCE.substr(34, 1), k.offline ? "9" : "1");
    // the settings were applied again: the next sale starts as they say
    EXPECT_EQ(static_cast<int>(l.NFe.Configuracoes().Geral().FormaEmissao()),
              l.Conf->Valores().Geral.FormaEmissao);
    if (!k.offline) {
      EXPECT_TRUE(nfe.Ide.dhCont.IsUnset());
      continue;
    }
    EXPECT_GE(nfe.Ide.dhCont, inicio);
    EXPECT_LE(nfe.Ide.dhCont, fim);
    EXPECT_LE(nfe.Ide.dhCont, nfe.Ide.dEmi);
    const std::string xml = teste::LerArquivo(l.XmlSalvo(venda));
    EXPECT_NE(xml.find("<tpEmis>9</tpEmis>"), std::string::npos);
    // written with the shop's offset, not the machine's (the tests run in UTC)
    EXPECT_EQ(std::string(TrechoEntre(xml, "<dhEmi>", "</dhEmi>")).substr(19), "-03:00") << xml;
    EXPECT_GE(nfe.Ide.dEmi, inicio);
    EXPECT_LE(nfe.Ide.dEmi, fim);
    EXPECT_NE(xml.find("<dhCont>" + nfe.Ide.dhCont.Format("yyyy-mm-dd")), std::string::npos);
    EXPECT_NE(xml.find("<xJust>Falha no envio por questoes tecnicas</xJust>"), std::string::npos);
    EXPECT_EQ(teste::ErrosDoXmllint(xml, teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
    EXPECT_EQ(ErroDoXmlsec1(l.XmlSalvo(venda)), "");
  }
}

// The till's clock against the authority's: the status answer's time more than 5 minutes away
// refuses the sale before it is signed, saying how far and which way (the authority would
// refuse the document's date, online and in contingency alike): nothing sent, printed, kept or
// numbered, the difference in the log. Within the tolerance the sale goes.
TEST(EmissaoSimulador, RelogioForaDaToleranciaRecusaAntesDeAssinar) {
  EXPECT_EQ(DescreverDiferencaDoRelogio(7200), "2 h 00 min adiantado");
  EXPECT_EQ(DescreverDiferencaDoRelogio(-7199), "2 h 00 min atrasado");
  EXPECT_EQ(DescreverDiferencaDoRelogio(3929), "1 h 05 min adiantado");
  EXPECT_EQ(DescreverDiferencaDoRelogio(-400), "6 min 40 s atrasado");
  EXPECT_EQ(DescreverDiferencaDoRelogio(-3), "3 s atrasado");
  EXPECT_EQ(RecusaPorRelogio(300), "");
  EXPECT_EQ(RecusaPorRelogio(-300), "");
  EXPECT_NE(RecusaPorRelogio(301), "");
  EXPECT_NE(RecusaPorRelogio(-301), "");
  EXPECT_EQ(DiferencaDoRelogio(TDateTime::EncodeDateTime(2026, 12, 15, 12, 0, 0),
                               TDateTime::EncodeDateTime(2026, 12, 15, 10, 0, 0)),
            7200);

  teste::SimuladorAutoridade sim(ComSchemas());
  struct Caso {
    const char* nome;
    int relogioDaSefaz;    // seconds the authority's clock is ahead of the till's
    const char* diferenca; // what the message says; "" authorized
  };
  const Caso casos[] = {
      {"computador 2 h adiantado", -7200, "2 h 00 min adiantado"},
      {"computador 2 h atrasado", 7200, "2 h 00 min atrasado"},
      {"computador 7 min atrasado", 420, " atrasado"},  // 7 min, less the answer's way
      {"dentro da tolerância", 200, ""},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Loja l(sim);
    sim.Roteiro(R"({"NFeStatusServico4": [{"relogio": )" + std::to_string(k.relogioDaSefaz) +
                ", \"times\": 2}]}");
    const int antes = Pedidos(sim, "NFeAutorizacao4");
    const std::string numeroAntes = l.NumeroGuardado();
    TMovimento venda = Venda("");
    l.Emissao->NumerarVenda = true;
    if (*k.diferenca == '\0') {
      EXPECT_TRUE(l.Emissao->fEmiteNFCe(venda)) << l.Retorno().Mesagem;
      EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4") - antes, 1);
      continue;
    }
    l.Dialogos.Acrescentar("issue.clock", "OK");
    EXPECT_FALSE(l.Emissao->fEmiteNFCe(venda));
    EXPECT_EQ(l.Dialogos.Ids(), std::vector<std::string>{"issue.clock"});
    EXPECT_TRUE(l.Emissao->RecusadaLocalmente());
    const std::string& m = l.Retorno().Mesagem;
    EXPECT_EQ(m.rfind("O relógio do computador está ", 0), 0u) << m;
    EXPECT_NE(m.find(std::string(k.diferenca) +
                     " em relação ao horário da SEFAZ (tolerância de 5 minutos): acerte o relógio "
                     "do computador. A NFC-e não foi emitida."),
              std::string::npos)
        << m;
    EXPECT_EQ(l.Retorno().ChaveXml, "");
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4") - antes, 0);
    EXPECT_EQ(l.NumeroGuardado(), numeroAntes);
    EXPECT_EQ(venda.NumNota, "");
    EXPECT_EQ(DocumentosGuardados(l.Pasta / "nfe"), 0);
    EXPECT_TRUE(l.Danfes.Fortes.Chamadas.empty());
    const auto log = l.Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& linha) {
      return linha.find("Relógio do computador ") != std::string::npos &&
             linha.find(std::string(k.diferenca) + " em relação à SEFAZ") != std::string::npos;
    }));
  }
}

// What the authority refuses and what the shop's own checks refuse before the send. An online
// document refused for its content is no contingency: false with the code, nothing printed or
// kept, and its number given back. One the service could not process now (656) goes on in
// contingency with its own number, printed. A local refusal sends and prints nothing and uses
// no number: the issue run's sale (numbered by the issue) leaves the numbering file as it was.
TEST(EmissaoSimulador, RecusasEFalhas) {
  teste::SimuladorAutoridade sim(ComSchemas());
  struct Caso {
    const char* nome;
    std::vector<Loja::TAjuste> ajustes;
    const char* roteiro;            // of NFeAutorizacao4
    const char* ncm;                // of the first item
    const char* mensagem;           // the start of Retorno's message
    std::vector<std::string> boxes;
    int envios;
    const char* impressao;          // what the DANFE printed; "" nothing
  };
  const Caso casos[] = {
      {"rejeitada", {}, R"({"protNFe": {"cStat": 297}})", "10063021",
       "Motivo:  [Rejeição: Assinatura difere do calculado] Código 297 da SEFAZ", {"issue.refused"},
       1, ""},
      {"lote fora do schema", {}, R"({"cStat": 225})", "10063021",
       "Motivo:  [Rejeição: Falha no Schema XML da NFe] Código 225 da SEFAZ", {"issue.refused"}, 1,
       ""},
      {"consumo indevido", {}, R"({"cStat": 656})", "10063021",
       "Operacao efetuada em contingencia! + motivo: Rejeição: Consumo Indevido", {}, 1,
       "ImprimirDANFE lista"},
      {"sem número de série", {{"Certificado", "NumSerie", ""}}, "{}", "10063021",
       "Certificado digital não configurado", {"issue.no-certificate"}, 0, ""},
      {"NCM fora do schema", {}, "{}", "1234", "NFC-e recusada na validação do schema: ",
       {"issue.schema"}, 0, ""},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Loja l(sim, k.ajustes);
    for (const std::string& id : k.boxes) l.Dialogos.Acrescentar(id, "OK");
    sim.Roteiro(std::string(R"({"NFeAutorizacao4": )") + k.roteiro + "}");
    const int antes = Pedidos(sim, "NFeAutorizacao4");
    // Numbered by the issue, as the issue run's sale is.
    const std::string numeroAntes = l.NumeroGuardado();
    TMovimento venda = Venda("");
    venda.Det[0].MovimentoItens.NCM = k.ncm;
    l.Emissao->NumerarVenda = true;
    EXPECT_FALSE(l.Emissao->fEmiteNFCe(venda));
    EXPECT_EQ(l.Dialogos.Ids(), k.boxes);
    EXPECT_TRUE(l.Dialogos.Falhas().empty());
    EXPECT_FALSE(l.Retorno().Resultado);
    EXPECT_EQ(l.Retorno().Mesagem.rfind(k.mensagem, 0), 0u) << l.Retorno().Mesagem;
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4") - antes, k.envios);
    EXPECT_EQ(l.Emissao->RecusadaLocalmente(), k.envios == 0);
    EXPECT_EQ(l.Emissao->RecusadaPelaSefaz(), k.envios == 1 && *k.impressao == '\0');
    if (*k.impressao == '\0') {
      EXPECT_EQ(venda.ChaveAcessoNFCE, "");
      EXPECT_EQ(venda.NumNota, "");
      EXPECT_EQ(l.Retorno().ChaveXml, "");
      EXPECT_EQ(l.NumeroGuardado(), numeroAntes);
      EXPECT_EQ(DocumentosGuardados(l.Pasta / "nfe"), 0);  // no document kept either
      EXPECT_TRUE(l.Danfes.Fortes.Chamadas.empty());
      const auto log = l.Log();
      EXPECT_EQ(std::any_of(log.begin(), log.end(), [](const std::string& s) {
                  return s.rfind("Falha: Motivo:  [", 0) == 0;
                }),
                k.envios == 1);
    } else {
      // The receipt is the contingency document's, kept on file for its later transmission,
      // with the refused document's number: the authority holds nothing of that one.
      ASSERT_EQ(venda.ChaveAcessoNFCE.size(), 44u);
      EXPECT_EQ(venda.ChaveAcessoNFCE.substr(34, 1), "9");
      EXPECT_EQ(l.Retorno().ChaveXml, venda.ChaveAcessoNFCE);
      EXPECT_EQ(venda.NumNota, std::to_string(std::stoi(numeroAntes) + 1));
      EXPECT_EQ(l.NumeroGuardado(), venda.NumNota);
      EXPECT_NE(teste::LerArquivo(l.XmlSalvo(venda)).find("<tpEmis>9</tpEmis>"), std::string::npos);
      EXPECT_EQ(LerChaveOnline(l.Pasta / "nfe", venda.ChaveAcessoNFCE), "");
      EXPECT_EQ(l.Danfes.Fortes.Chamadas, std::vector<std::string>{k.impressao});
      const auto log = l.Log();
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& s) {
        // The document follows the reason on the same log line, its line breaks escaped.
        return s.rfind("Falha: Motivo:  [", 0) == 0 && s.find("\\n\\n<NFe") != std::string::npos;
      }));
    }
    // The sales system's last sale: the contingency document the customer took, or none.
    EXPECT_EQ(l.UltimaVenda(), *k.impressao == '\0' ? std::string("-nfe.xml")
                                                     : venda.ChaveAcessoNFCE + "-nfe.xml");
  }

  // A certificate of another company than the issuer is the shop's configuration error, not
  // the authority's: checked before the issue, nothing at all goes out; met while signing, the
  // run stops with its reason, nothing sent, printed or recorded as the last sale.
  Loja l(sim, {{"Emitente", "CNPJ", "11222333000181"}});
  const std::size_t recebidas = sim.Requisicoes().size();
  l.Dialogos.Acrescentar("issue.certificate", "OK");
  EXPECT_FALSE(l.Emissao->fConfereCertificado());
  EXPECT_EQ(sim.Requisicoes().size(), recebidas);
  EXPECT_EQ(l.Retorno().Mesagem,
            "Certificado digital: O CNPJ do Documento é diferente do CNPJ do Certificado Digital "
            "(certificado: 12345678000195; emitente: 11222333000181). Nada foi enviado à SEFAZ.");
  l.Dialogos.Acrescentar("issue.sign-failed", "OK");
  const int antes = Pedidos(sim, "NFeAutorizacao4");
  TMovimento venda = l.NovaVenda();
  EXPECT_THROW(l.Emissao->fEmiteNFCe(venda), EAbortSilencioso);
  EXPECT_EQ(l.Dialogos.Ids(), (std::vector<std::string>{"issue.certificate", "issue.sign-failed"}));
  EXPECT_TRUE(l.Dialogos.Falhas().empty());
  EXPECT_FALSE(l.Retorno().Resultado);
  EXPECT_EQ(l.Retorno().Mesagem.rfind("Falha ao assinar a NFC-e: O CNPJ do Documento é diferente", 0), 0u)
      << l.Retorno().Mesagem;
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4") - antes, 0);
  EXPECT_TRUE(l.Danfes.Fortes.Chamadas.empty());
  EXPECT_EQ(l.UltimaVenda(), "");
}

// The NFe element of the last lote the simulator received.
std::string UltimaNFeRecebida(const teste::SimuladorAutoridade& sim) {
  std::string nfe;
  for (const auto& r : sim.Requisicoes()) {
    if (r.Caminho() != "/ws/NFeAutorizacao4") continue;
    const std::size_t a = r.Corpo.find("<NFe");
    const std::size_t b = r.Corpo.find("</NFe>", a);
    if (a != std::string::npos && b != std::string::npos) nfe = r.Corpo.substr(a, b + 6 - a);
  }
  return nfe;
}

// The signed document of a file as it goes in a lote: from "<NFe" to "</NFe>".
std::string NFeDoArquivo(const fs::path& arquivo) {
  const std::string texto = teste::LerArquivo(arquivo);
  const std::size_t a = texto.find("<NFe");
  const std::size_t b = texto.find("</NFe>", a);
  return a == std::string::npos || b == std::string::npos ? "" : texto.substr(a, b + 6 - a);
}

// Sends without a definitive answer: the key is consulted before anything is decided. An
// authorization the authority holds is adopted (nfeProc saved, normal receipt); one it does not
// hold, or an authority that cannot say, sends the sale on as a contingency document with the
// next number, kept on file, with the online key kept to be settled at its transmission; a
// denial is recorded as such.
TEST(EmissaoSimulador, EnviosSemRespostaConclusiva) {
  teste::SimuladorAutoridade sim(ComSchemas());
  enum Fim { Adotada, Contingencia, Denegada };
  struct Caso {
    const char* nome;
    const char* roteiro;  // the whole script
    Fim fim;
    bool chaveOnline;     // the online key is kept beside the contingency document
    int consultas;
  };
  const std::string digValErrado = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const Caso casos[] = {
      {"resposta depois do tempo limite", R"({"NFeAutorizacao4": {"processar": true, "delay": 5}})", Adotada, false, 1},
      {"conexão derrubada depois do registro", R"({"NFeAutorizacao4": {"processar": true, "close": true}})", Adotada, false, 1},
      {"HTTP 500 depois do registro", R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}})", Adotada, false, 1},
      {"resposta vazia depois do registro", R"({"NFeAutorizacao4": {"processar": true, "empty": true}})", Adotada, false, 1},
      {"digVal errado", R"({"NFeAutorizacao4": {"protNFe": {"digVal": "AAAAAAAAAAAAAAAAAAAAAAAAAAA="}}})", Adotada, false, 1},
      {"protocolo de outra chave",
       R"({"NFeAutorizacao4": {"protNFe": {"chNFe": "35261212345678000195650010000000011000000011"}}})", Adotada, false, 1},
      {"HTTP 500 sem registro", R"({"NFeAutorizacao4": {"http_status": 500}})", Contingencia, true, 1},
      {"autorização e consulta fora do ar",
       R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, "NFeConsultaProtocolo4": {"http_status": 500}})",
       Contingencia, true, 1},
      {"denegada", R"({"NFeAutorizacao4": {"protNFe": {"cStat": 301}}})", Denegada, false, 0},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Loja l(sim, {{"WebService", "TimeOut", "2000"}});
    if (k.fim == Denegada) l.Dialogos.Acrescentar("issue.denied", "OK");
    sim.Roteiro(k.roteiro);
    const int consultas = Pedidos(sim, "NFeConsultaProtocolo4");
    TMovimento venda = l.NovaVenda();
    EXPECT_EQ(l.Emissao->fEmiteNFCe(venda), k.fim == Adotada) << l.Retorno().Mesagem;
    EXPECT_TRUE(l.Dialogos.Falhas().empty());
    EXPECT_EQ(Pedidos(sim, "NFeConsultaProtocolo4") - consultas, k.consultas);
    ASSERT_EQ(venda.ChaveAcessoNFCE.size(), 44u);
    const std::string xml = teste::LerArquivo(l.XmlSalvo(venda));
    switch (k.fim) {
      case Adotada:
        EXPECT_TRUE(l.Retorno().Resultado);
        EXPECT_EQ(l.Retorno().ChaveXml, venda.ChaveAcessoNFCE);
        EXPECT_EQ(venda.ChaveAcessoNFCE.substr(34, 1), "1");
        EXPECT_EQ(venda.NumProtocoloNFCE.size(), 15u);
        EXPECT_NE(xml.find("<nProt>" + venda.NumProtocoloNFCE + "</nProt>"), std::string::npos);
        EXPECT_EQ(xml.find(digValErrado), std::string::npos);
        EXPECT_EQ(teste::ErrosDoXmllint(xml, teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
        EXPECT_EQ(l.UltimaVenda(), venda.ChaveAcessoNFCE + "-nfe.xml");
        EXPECT_EQ(l.Danfes.Fortes.Chamadas.front(), "ImprimirDANFE lista");
        break;
      case Contingencia:
        EXPECT_FALSE(l.Retorno().Resultado);
        EXPECT_EQ(l.Retorno().ChaveXml, venda.ChaveAcessoNFCE);
        EXPECT_EQ(l.Retorno().Mesagem.rfind("Operacao efetuada em contingencia! + motivo: ", 0), 0u)
            << l.Retorno().Mesagem;
        EXPECT_EQ(l.Retorno().Mesagem.find(".."), std::string::npos) << l.Retorno().Mesagem;
        EXPECT_EQ(l.NumeroGuardado(), venda.NumNota);
        EXPECT_EQ(venda.ChaveAcessoNFCE.substr(34, 1), "9");
        EXPECT_EQ(venda.NumProtocoloNFCE, "");
        EXPECT_NE(xml.find("<tpEmis>9</tpEmis>"), std::string::npos);
        EXPECT_NE(xml.find("<dhCont>"), std::string::npos);
        EXPECT_EQ(xml.find("<protNFe"), std::string::npos);
        EXPECT_EQ(ErroDoXmlsec1(l.XmlSalvo(venda)), "");
        EXPECT_EQ(teste::ErrosDoXmllint(NFeDoArquivo(l.XmlSalvo(venda)), teste::Schema("PL_009_V4", "nfe_v4.00.xsd")), "");
        // The sales system's last sale is the contingency document the customer took.
        EXPECT_EQ(l.UltimaVenda(), venda.ChaveAcessoNFCE + "-nfe.xml");
        EXPECT_EQ(l.Danfes.Fortes.Chamadas, std::vector<std::string>{"ImprimirDANFE lista"});
        break;
      case Denegada:
        EXPECT_FALSE(l.Retorno().Resultado);
        EXPECT_TRUE(venda.Denegada);
        EXPECT_FALSE(venda.Offline);
        EXPECT_EQ(venda.ChaveAcessoNFCE.substr(34, 1), "1");
        EXPECT_NE(xml.find("<cStat>301</cStat>"), std::string::npos);
        EXPECT_NE(xml.find("<nProt>" + venda.NumProtocoloNFCE + "</nProt>"), std::string::npos);
        EXPECT_EQ(l.Dialogos.Ids(), std::vector<std::string>{"issue.denied"});
        EXPECT_TRUE(l.Danfes.Fortes.Chamadas.empty());
        break;
    }
    const std::string online = LerChaveOnline(l.Pasta / "nfe", venda.ChaveAcessoNFCE);
    if (k.chaveOnline) {
      ASSERT_EQ(online.size(), 44u);
      EXPECT_EQ(online.substr(34, 1), "1");
      // The same series; the number the one after the online document's, which the
      // authority may hold.
      EXPECT_EQ(online.substr(22, 3), venda.ChaveAcessoNFCE.substr(22, 3));
      EXPECT_EQ(std::stoi(online.substr(25, 9)) + 1, std::stoi(venda.ChaveAcessoNFCE.substr(25, 9)));
      EXPECT_EQ(std::stoi(venda.NumNota), std::stoi(venda.ChaveAcessoNFCE.substr(25, 9)));
      EXPECT_TRUE(fs::exists(ArquivoDaNFCe(l.Pasta / "nfe", online)));
    } else {
      EXPECT_EQ(online, "");
    }
  }
}

// A send that never got a connection (the authorization's address refuses it): no byte of the
// document left the machine, so nothing is asked about and the contingency document keeps the
// sale's number, with no online document to settle; it is printed and stays pending.
TEST(EmissaoSimulador, SemConexaoNaoSaiNadaEONumeroFica) {
  teste::SimuladorAutoridade sim(ComSchemas());
  Loja l(sim);
  std::string tabela = Loja::Tabela(sim.Url("/ws/"));
  tabela.replace(tabela.find(sim.Url("/ws/") + "NFeAutorizacao4"), sim.Url("/ws/").size(),
                 "https://127.0.0.1:1/ws/");
  l.NFe.Configuracoes().WebServices().SetParamsTexto(tabela);
  const int consultas = Pedidos(sim, "NFeConsultaProtocolo4");
  l.Emissao->NumerarVenda = true;
  TMovimento venda = Venda("");
  EXPECT_FALSE(l.Emissao->fEmiteNFCe(venda));
  EXPECT_TRUE(l.Dialogos.Falhas().empty());
  EXPECT_EQ(Pedidos(sim, "NFeConsultaProtocolo4"), consultas);
  ASSERT_EQ(venda.ChaveAcessoNFCE.size(), 44u);
  EXPECT_EQ(venda.ChaveAcessoNFCE.substr(34, 1), "9");
  EXPECT_EQ(l.NumeroGuardado(), venda.NumNota);
  EXPECT_EQ(std::stoi(venda.ChaveAcessoNFCE.substr(25, 9)), std::stoi(venda.NumNota));
  EXPECT_EQ(LerChaveOnline(l.Pasta / "nfe", venda.ChaveAcessoNFCE), "");
  EXPECT_EQ(DocumentosGuardados(l.Pasta / "nfe"), 2);  // the online one, never sent, and its copy
  EXPECT_EQ(l.Retorno().ChaveXml, venda.ChaveAcessoNFCE);
  EXPECT_EQ(l.Retorno().Mesagem.rfind("Operacao efetuada em contingencia! + motivo: ", 0), 0u)
      << l.Retorno().Mesagem;
  EXPECT_EQ(l.Danfes.Fortes.Chamadas, std::vector<std::string>{"ImprimirDANFE lista"});
}

// A number another document holds already (a numbering file restored from a copy): the
// authority refuses it for duplicity with another key (539), which is no contingency. The
// numbering file moves past that number and the sale goes once more, with the next one; when
// that one is taken too, the issue ends false, nothing printed, and the user is told.
TEST(EmissaoSimulador, NumeroDeOutraNFCe) {
  teste::SimuladorAutoridade sim(ComSchemas());
  Loja l(sim);
  TMovimento a = l.NovaVenda(), b = l.NovaVenda();
  ASSERT_TRUE(l.Emissao->fEmiteNFCe(a));
  ASSERT_TRUE(l.Emissao->fEmiteNFCe(b));
  const int n = std::stoi(a.NumNota);
  const auto restaurar = [&](int numero) {
    teste::GravarArquivo(l.Dados() / kArquivoNumeracao, "[NFCe]\nNumero=" + std::to_string(numero) + "\n");
  };
  l.Emissao->NumerarVenda = true;

  // One collision: n + 1 is b's; the sale takes n + 2.
  restaurar(n);
  l.Danfes.Fortes.Chamadas.clear();
  int envios = Pedidos(sim, "NFeAutorizacao4");
  TMovimento c = Venda("");
  ASSERT_TRUE(l.Emissao->fEmiteNFCe(c)) << l.Retorno().Mesagem;
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4") - envios, 2);
  EXPECT_EQ(c.NumNota, std::to_string(n + 2));
  EXPECT_EQ(std::stoi(c.ChaveAcessoNFCE.substr(25, 9)), n + 2);
  EXPECT_EQ(l.NumeroGuardado(), std::to_string(n + 2));
  EXPECT_TRUE(l.Retorno().Resultado);
  EXPECT_EQ(l.Retorno().ChaveXml, c.ChaveAcessoNFCE);
  EXPECT_TRUE(l.Dialogos.Transcricao().empty());
  EXPECT_EQ(l.Danfes.Fortes.Chamadas.front(), "ImprimirDANFE lista");  // once, the authorized one
  EXPECT_EQ(DocumentosGuardados(l.Pasta / "nfe"), 4);  // a, b, c, and the refused one of n + 1

  // Two: n is a's, n + 1 b's.
  restaurar(n - 1);
  l.Danfes.Fortes.Chamadas.clear();
  l.Dialogos.Acrescentar("issue.duplicity", "OK");
  envios = Pedidos(sim, "NFeAutorizacao4");
  TMovimento d = Venda("");
  EXPECT_FALSE(l.Emissao->fEmiteNFCe(d));
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4") - envios, 2);
  ASSERT_EQ(l.Dialogos.Transcricao().size(), 1u);
  EXPECT_EQ(l.Dialogos.Transcricao()[0].Texto,
            "Aviso de Duplicidade: O número de NFC-e " + std::to_string(n + 1) +
                " já foi utilizado em uma emissão anterior. Por favor, verifique a numeração e tente "
                "novamente.");
  EXPECT_EQ(l.Retorno().Mesagem.rfind("Motivo:  [Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso", 0),
            0u)
      << l.Retorno().Mesagem;
  EXPECT_FALSE(l.Retorno().Resultado);
  EXPECT_EQ(l.Retorno().ChaveXml, "");
  EXPECT_EQ(d.ChaveAcessoNFCE, "");
  EXPECT_TRUE(l.Danfes.Fortes.Chamadas.empty());
  // Past both; the final step keeps the last number the window showed (c's).
  EXPECT_EQ(l.NumeroGuardado(), std::to_string(n + 2));
  EXPECT_EQ(l.UltimaVenda(), "-nfe.xml");

  // A 539 that names no key: the number is the authority's all the same, never given back;
  // the sale goes with the next one.
  sim.Roteiro(R"({"NFeAutorizacao4": {"protNFe": {"cStat": 539}}})");
  envios = Pedidos(sim, "NFeAutorizacao4");
  TMovimento e = Venda("");
  ASSERT_TRUE(l.Emissao->fEmiteNFCe(e)) << l.Retorno().Mesagem;
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4") - envios, 2);
  EXPECT_EQ(e.NumNota, std::to_string(n + 4));
  EXPECT_EQ(l.NumeroGuardado(), std::to_string(n + 4));
  EXPECT_EQ(l.Emissao->NumeroAInutilizar(), 0);
}

// The issuer's city code is no number: a warning and nothing else (no send, no print, no final
// step).
TEST(EmissaoSimulador, CodigoDeMunicipioInvalido) {
  teste::SimuladorAutoridade sim(ComSchemas());
  Loja l(sim, {{"Emitente", "CodCidade", "35503O8"}});
  const std::string configuracao = teste::LerArquivo(l.Pasta / "nfce.ini");
  l.Dialogos.Acrescentar("issue.city-code", "OK");
  TMovimento venda = l.NovaVenda();
  EXPECT_FALSE(l.Emissao->fEmiteNFCe(venda));
  EXPECT_EQ(l.Dialogos.Transcricao().at(0).Texto, "Código do município do emitente invalido! Por favor verifique");
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), 0);
  EXPECT_TRUE(l.Danfes.Fortes.Chamadas.empty());
  EXPECT_FALSE(fs::exists(l.Pasta / kArquivoUltimaVenda));
  EXPECT_EQ(teste::LerArquivo(l.Pasta / "nfce.ini"), configuracao);
}

// With the preview option the user is asked; "Sim" prints, "Não" does not. The PDF is made
// either way.
TEST(EmissaoSimulador, PerguntaDePreVisualizacao) {
  teste::SimuladorAutoridade sim(ComSchemas());
  Loja l(sim, {{"DANFE", "MostraPreview", "1"}});
  for (const char* resposta : {"Sim", "Nao"}) {
    SCOPED_TRACE(resposta);
    l.Danfes.Fortes.Chamadas.clear();
    l.Dialogos.Acrescentar("issue.preview", resposta);
    TMovimento venda = l.NovaVenda();
    ASSERT_TRUE(l.Emissao->fEmiteNFCe(venda));
    std::vector<std::string> esperado;
    if (std::string(resposta) == "Sim") esperado.push_back("ImprimirDANFE lista");
    esperado.push_back("ImprimirDANFEPDF " + venda.NumNota + " assinada");
    EXPECT_EQ(l.Danfes.Fortes.Chamadas, esperado);
  }
  EXPECT_TRUE(l.Dialogos.Falhas().empty());
}

// Once authorized, a failing print or PDF is reported but the sale stays authorized (the
// receipt is not taken for printed, and why it did not come out is kept for the sales
// system's answer); the receipt-printer DANFE makes no PDF.
TEST(EmissaoSimulador, FalhasDepoisDaAutorizacao) {
  teste::SimuladorAutoridade sim(ComSchemas());
  {
    Loja l(sim);
    l.Danfes.Fortes.FalhaImpressao = "Impressora desligada";
    l.Danfes.Fortes.FalhaPDF = "Disco cheio";
    l.Dialogos.Acrescentar("issue.print-failed", "OK");
    l.Dialogos.Acrescentar("issue.after-authorization", "OK");
    TMovimento venda = l.NovaVenda();
    EXPECT_TRUE(l.Emissao->fEmiteNFCe(venda));
    EXPECT_TRUE(l.Dialogos.Falhas().empty());
    EXPECT_EQ(l.Dialogos.Transcricao().at(0).Texto, "Falha na impressão do DANFE: Impressora desligada");
    EXPECT_EQ(l.Dialogos.Transcricao().at(1).Texto,
              "A NFC-e foi autorizada, mas houve falha em Geração do PDF: Disco cheio");
    EXPECT_TRUE(l.Retorno().Resultado);
    EXPECT_EQ(l.Retorno().Mesagem, "Operação efetuada com sucesso!");
    EXPECT_EQ(l.Emissao->AvisoDeImpressao(),
              "O cupom não foi impresso (Impressora desligada); ele será impresso quando a venda "
              "for enviada de novo.");
    EXPECT_FALSE(venda.Impressa);
    EXPECT_EQ(l.UltimaVenda(), venda.ChaveAcessoNFCE + "-nfe.xml");
    EXPECT_TRUE(l.NoLog("Falha na impressão do DANFE: Impressora desligada"));
  }
  Loja l(sim, {{"DANFE", "TipoDANFCE", "1"}});
  TMovimento venda = l.NovaVenda();
  EXPECT_TRUE(l.Emissao->fEmiteNFCe(venda));
  EXPECT_EQ(l.Danfes.EscPos.Chamadas, std::vector<std::string>{"ImprimirDANFE lista"});
  EXPECT_TRUE(l.Impressora.Ativo());
  EXPECT_TRUE(venda.Impressa);
}

// The two silent aborts: a sale without a number (no FORPAG row), and a status request that
// fails on the certificate file. The box comes first; nothing is recorded; the taken number
// is logged.
TEST(EmissaoSimulador, AbortosSilenciosos) {
  teste::SimuladorAutoridade sim(ComSchemas());
  {
    Loja l(sim);
    l.Dialogos.Acrescentar("issue.forpag-mismatch", "OK");
    TMovimento venda = Venda("");
    EXPECT_THROW(l.Emissao->fEmiteNFCe(venda), EAbortSilencioso);
    EXPECT_EQ(l.Dialogos.Transcricao().at(0).Texto, "Número do pedido não coincide com a base forpag!");
    EXPECT_FALSE(fs::exists(l.Pasta / kArquivoUltimaVenda));
  }
  Loja l(sim);
  l.Conf->Valores().Certificado.Caminho = (l.Pasta / "sumiu.pfx").string();
  l.Conf->pAplicaConfiguracaoNFe();
  l.Dialogos.Acrescentar("issue.status-schema", "OK");
  TMovimento venda = l.NovaVenda();
  EXPECT_THROW(l.Emissao->fEmiteNFCe(venda), EAbortSilencioso);
  const std::string texto = l.Dialogos.Transcricao().at(0).Texto;
  EXPECT_EQ(texto.rfind("Erro de validação. Detalhes: ", 0), 0u) << texto;
  EXPECT_NE(texto.find("sumiu.pfx"), std::string::npos) << texto;
  EXPECT_TRUE(l.NoLog("Emissão interrompida; a NFC-e número " + venda.NumNota + " não foi emitida."));
  EXPECT_FALSE(fs::exists(l.Pasta / kArquivoUltimaVenda));
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), 0);
}


// ---- re-emission of a pending sale from the store ----

// A shop with its store open and one pending sale in it, as an issue that was not authorized
// left it: note ID 7 with the shop's next number, cNF 12345678, sold on 2026-12-01, its items
// and payments carrying its ID. Note 8 has the same number (used twice) and children of its own.
// Rows are SQL value lists in which '#' stands for the number.
struct LojaComPendente : Loja {
  fs::path Base = Pasta / "NFCe.sqlite";
  std::string Numero;

  explicit LojaComPendente(const teste::SimuladorAutoridade& sim, const std::string& itens = kItens,
                           const std::string& pagamentos = kPagamentos)
      : Loja(sim) {
    Numero = std::to_string(Controlador->fControleNumNFCe("", true));
    teste::CriarBase(Base);
    const std::string sql =
        "INSERT INTO nota (ID, NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, RETORNO, CNOTA, "
        "VALOR_CONTABIL) VALUES (7, '" + Numero + "', '2026-12-01', 1, 'P9', 'Motivo:  [x]', "
        "12345678, 19.12), (8, '" + Numero + "', '2026-12-02', 1, 'P8', '', 0, 1);"
        "INSERT INTO notaItens (NUMERO, DESCRICAO, CODIGO, QTDE, PR_UNIT, PRECO, NCM, CFOPEST, "
        "NRCAIXA, xCST_ICMS, ALIQ_ICMS, ORIGEM, VALNAC, VALIMP, ALIQ_IPI, xCSOSN, UNIDADE, "
        "PIS_COFINS, CEST, NUMNF, ID_NF) VALUES " + itens + ", ('P8', 'OUTRA', "
        "'1', 1, 1, 1, '10063021', 5102, 3, '000', 18, '0', 0, 0, 0, '0102', 'UN', '01', '', "
        "'#', '8');"
        "INSERT INTO forpag (NUMERO, FORMA, PAGO, CPFCGC, NOME, RUA, BANDEIRA_CARTAO, NUMNF, ID_NF) "
        "VALUES " + pagamentos + ", ('P8', 'CD', 1, '', '', '', '', '#', '8');";
    teste::GravarArquivo(Pasta / "pendente.sql", SubstituirTudo(sql, "'#'", "'" + Numero + "'"));
    teste::CriarBase(Base, Pasta / "pendente.sql");
    Controlador->vPathBD = Base.string();
    Controlador->AbrirConexao();
  }
  std::string Sql(const std::string& q) const { return teste::Sqlite(Base, q); }
  void Reemitir() { pEmiteNFCeOffline(*Controlador, *Conf, 7, Numero); }
  TMovimento& Venda() { return Controlador->vPrincipal.Operacao()[0].Movimento; }

  // 0.127 kg at 1.00 (cut to 0.12, as stored sales are re-issued) with an empty checkout, and
  // 2 × 10.00 exempt; paid by card and in cash, both with the brand text "visa", and a discount.
  static constexpr const char* kItens =
      "('P9', 'QUEIJO', '123', 0.127, 1.00, 0.13, '04069000', 5102, NULL, '000', 18, '0', 0.02, "
      "0, 0, '0102', 'KG', '01', '', '#', '7'), ('P9', 'FEIJAO 1KG', '7891000315507', 2, 10.00, "
      "20.00, '07133319', 5102, NULL, '040', 0, '0', 1.5, 0, 0, '0102', 'UN', '06', '', '#', '7')";
  static constexpr const char* kPagamentos =
      "('P9', 'CI', 15, '', 'FULANO', '', 'visa', '#', '7'), ('P9', 'CD', 5, '', 'FULANO', '', "
      "'visa', '#', '7'), ('P9', 'DE', 1, '', 'FULANO', '', '', '#', '7')";
};

// The pending sale rebuilt from its rows and issued again against the simulator: offline
// contingency with the stored number, cNF and sale date, items and payments as stored (unit
// "UN", the subtotal cut, the brand on every payment, checkout "1"); the note becomes sent and
// the other note of the same number stays as it was.
TEST(ReemissaoSimulador, AutorizadaComNumeroECodigoGuardados) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComPendente l(sim);
  l.Dialogos.Acrescentar("reissue.rebuilt", "OK");
  ASSERT_NO_THROW(l.Reemitir()) << l.Retorno().Mesagem;
  // A note stored without its signed document can only be signed again, and the user is told.
  EXPECT_EQ(l.Dialogos.Ids(), std::vector<std::string>{"reissue.rebuilt"});

  TMovimento& venda = l.Venda();
  EXPECT_EQ(l.Controlador->vPrincipal.Operacao()[0].Sistema, TSistema::opOFFLINE);
  EXPECT_EQ(venda.NumCaixa, "1");
  EXPECT_EQ(venda.NumPedido, "P9");
  EXPECT_EQ(venda.NumNota, l.Numero);
  EXPECT_EQ(venda.cNota, 12345678);
  EXPECT_EQ(venda.DataVenda, TDateTime::EncodeDate(2026, 12, 1));
  ASSERT_EQ(venda.Det.Count(), 2);
  const TMovimentoItens& queijo = venda.Det[0].MovimentoItens;
  EXPECT_EQ(queijo.ValorSubTotal, MoedaEmissao("0.12"));
  EXPECT_EQ(queijo.UN, "UN");
  EXPECT_EQ(queijo.BcIcms, MoedaEmissao("0.12") - queijo.ValorDesconto);
  EXPECT_EQ(queijo.CstPis, "01");
  EXPECT_EQ(venda.Det[1].MovimentoItens.CstPis, "");
  EXPECT_EQ(venda.Det[1].MovimentoItens.ValorAproxImposto, MoedaEmissao("1.5"));
  ASSERT_EQ(venda.FormasPagtos.Count(), 3);
  EXPECT_EQ(venda.FormasPagtos[0].GetStringFromBandeira(), "visa");
  EXPECT_EQ(venda.FormasPagtos[1].GetStringFromBandeira(), "visa");  // cash, brand as stored
  EXPECT_EQ(venda.FormasPagtos[2].ValorPagto, Currency());
  EXPECT_EQ(venda.FormasPagtos.Desconto, MoedaEmissao("1.00"));
  EXPECT_EQ(venda.FormasPagtos.ValorTotalPedido, MoedaEmissao("19.12"));
  EXPECT_EQ(venda.FormasPagtos.Troco, MoedaEmissao("0.88"));
  EXPECT_EQ(venda.Destinatario.Nome, "CONSUMIDOR FINAL");

  // the document: offline contingency, dhCont the stored sale date, the stored cNF in its key
  ASSERT_EQ(venda.ChaveAcessoNFCE.size(), 44u);
  EXPECT_EQ(venda.ChaveAcessoNFCE.substr(34, 1), "9");
  EXPECT_EQ(venda.ChaveAcessoNFCE.substr(35, 8), "12345678");
  const std::string xml = teste::LerArquivo(l.XmlSalvo(venda));
  EXPECT_NE(xml.find("<nNF>" + l.Numero + "</nNF>"), std::string::npos);
  EXPECT_NE(xml.find("<tpEmis>9</tpEmis>"), std::string::npos);
  EXPECT_NE(xml.find("<dhCont>2026-12-01T00:00:00"), std::string::npos);
  EXPECT_NE(xml.find("<uCom>UN</uCom>"), std::string::npos);
  EXPECT_EQ(xml.find("<uCom>KG</uCom>"), std::string::npos);
  EXPECT_NE(xml.find("<vProd>0.12</vProd>"), std::string::npos);
  EXPECT_NE(xml.find("<vNF>19.12</vNF>"), std::string::npos);
  EXPECT_EQ(teste::ErrosDoXmllint(xml, teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
  EXPECT_EQ(ErroDoXmlsec1(l.XmlSalvo(venda)), "");

  // the store: the note is sent with its key and protocol; the other one is untouched
  EXPECT_EQ(l.Sql("SELECT OFF_LINE, RETORNO, CHAVE_ACESSO, PROTOCOLO_EMISSAO FROM nota WHERE ID = 7"),
            "0|Operacao efetuada com sucesso|" + venda.ChaveAcessoNFCE + "|" + venda.NumProtocoloNFCE);
  EXPECT_EQ(l.Sql("SELECT OFF_LINE, RETORNO, CHAVE_ACESSO FROM nota WHERE ID = 8"), "1||");
  EXPECT_EQ(l.Sql("SELECT COUNT(*) FROM nota"), "2");
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), 1);
}

// A shop with its store, and a sale of this run left pending by a failed send, recorded as the
// issue run records it.
struct LojaComBase : Loja {
  fs::path Base = Pasta / "NFCe.sqlite";
  TMovimento Pendente;
  std::int64_t Id = 0;

  explicit LojaComBase(const teste::SimuladorAutoridade& sim, const TRelogio& relogio = RelogioDoSistema())
      : Loja(sim, {}, relogio) {
    teste::CriarBase(Base);
    Controlador->vPathBD = Base.string();
    Controlador->AbrirConexao();
  }
  std::string Sql(const std::string& q) const { return teste::Sqlite(Base, q); }
  fs::path Arquivo(const std::string& chave) const { return ArquivoDaNFCe(Pasta / "nfe", chave); }
  void EmitirPendente() {
    Pendente = NovaVenda();
    ASSERT_FALSE(Emissao->fEmiteNFCe(Pendente));
    Pendente.Offline = true;
    Pendente.Retorno = Retorno().Mesagem;
    registrarNFCe(Pendente, *Controlador->FDConnection1(), RelogioDoSistema().Agora());
    Id = std::stoll(Sql("SELECT MAX(ID) FROM nota"));
  }
  void Transmitir() { pEmiteNFCeOffline(*Controlador, *Conf, Id, Pendente.NumNota); }
  // A sale of that number authorized and recorded, its number entered in the ledger as the
  // sale's run enters it; its note's ID in id.
  TMovimento AutorizadaNoBanco(const std::string& pedido, std::int64_t& id) {
    Rede.Conectado = true;
    TMovimento venda = NovaVenda();
    venda.NumPedido = pedido;
    EXPECT_TRUE(Emissao->fEmiteNFCe(venda)) << Retorno().Mesagem;
    TSqlConexao& conexao = *Controlador->FDConnection1();
    id = registrarNFCe(venda, conexao, RelogioDoSistema().Agora());
    pLivroRegistra(conexao, venda.ChaveAcessoNFCE, 2, TEstadoNumero::Autorizado, id, "");
    return venda;
  }
  // The same, its ledger row naming the sale and the till as the sale's run names them.
  TMovimento AutorizadaDaVenda(const std::string& pedido, std::int64_t& id) {
    TMovimento venda = AutorizadaNoBanco(pedido, id);
    pLivroIdentifica(*Controlador->FDConnection1(), venda.ChaveAcessoNFCE, pedido, Controlador->IdCaixa());
    return venda;
  }
  // The sale issued while the authority is out of reach (a contingency document with the sale's
  // own number), recorded pending and entered in the ledger as its run records it; its key.
  std::string ContingenciaDaVenda(teste::SimuladorAutoridade& sim, TMovimento& venda) {
    Rede.Conectado = true;
    sim.Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
                R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})");
    TEmissaoNFCe contingencia(*Controlador, *Conf);
    EXPECT_FALSE(contingencia.fEmiteNFCe(venda)) << Retorno().Mesagem;
    EXPECT_EQ(venda.ChaveAcessoNFCE.substr(34, 1), "9");
    venda.Offline = true;
    venda.Retorno = Retorno().Mesagem;
    Pendente = venda;
    Id = registrarNFCe(venda, *Controlador->FDConnection1(), RelogioDoSistema().Agora());
    pLivroRegistra(*Controlador->FDConnection1(), venda.ChaveAcessoNFCE, 2,
                   TEstadoNumero::Contingencia, Id, "");
    return venda.ChaveAcessoNFCE;
  }
  // A contingency sale made while the authority is out of reach (its receipt printed), its
  // number entered in the ledger as the sale's run enters it; its key.
  std::string EmitirEmContingenciaNoLivro(teste::SimuladorAutoridade& sim) {
    Rede.Conectado = true;
    sim.Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
                R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})");
    EmitirPendente();
    pLivroRegistra(*Controlador->FDConnection1(), Pendente.ChaveAcessoNFCE, 2,
                   TEstadoNumero::Contingencia, Id, "");
    return Pendente.ChaveAcessoNFCE;
  }
};

// The till's own refusals reach the sales system as the till says them, once: not framed as an
// authority's answer ("Motivo:  [...]"), not wrapped in a failure they are not ("Falha ao gravar
// a identidade..." around a refusal that says what to do), the outcome not said twice. A mark
// of the numbering file no NFC-e can carry (refused before any number is reserved, as another
// till under this identity is), a Caixa.ini that is a folder, and a Caixa.ini naming another
// till than the store that issued under its own.
TEST(EmissaoSimulador, RecusasDoCaixaDitasUmaVez) {
  teste::SimuladorAutoridade sim(ComSchemas());
  const std::string outro = "00000000000000aa";
  struct Caso {
    const char* nome;
    const char* caixa;  // the box shown
    std::function<void(LojaComBase&)> preparar;
    std::function<std::string(LojaComBase&)> mensagem;  // Retorno's whole message
  };
  const Caso casos[] = {
      {"marca fora da faixa", "issue.store-failed",
       [&](LojaComBase& l) {
         teste::GravarArquivo(l.Dados() / kArquivoNumeracao, "[NFCe]\nNumero=" + l.NumeroGuardado() +
                                                                 "\n[Caixas]\n" + outro + "=12345678901\n");
       },
       [&](LojaComBase& l) {
         return "O arquivo de numeração " + (l.Dados() / kArquivoNumeracao).string() +
                " guarda, na seção [Caixas], a linha " + outro + "=12345678901 do caixa " + outro +
                ": um número acima do maior que uma NFC-e pode ter (999999999). Corrija essa linha: "
                "escreva nela o último número que o caixa " + outro + " de fato emitiu (o painel "
                "daquele caixa mostra), ou apague a linha se esse caixa não existe mais; nenhum "
                "número foi tomado e a NFC-e não foi emitida.";
       }},
      {"Caixa.ini é uma pasta", "issue.till-id",
       [](LojaComBase& l) { fs::create_directory(l.Pasta / kArquivoCaixa); },
       [](LojaComBase& l) {
         const fs::path arquivo = l.Pasta / kArquivoCaixa;
         return "O arquivo " + arquivo.string() + " " + DescricaoDoArquivoNaoRegular(arquivo) +
                ". Apague-o ou troque-o pelo Caixa.ini deste caixa. A NFC-e não foi emitida.";
       }},
      {"Caixa.ini de outro caixa que o do banco", "issue.till-id",
       [&](LojaComBase& l) {
         TSqlConexao& conexao = *l.Controlador->FDConnection1();
         GravarIdentidadeNaLoja(conexao, outro);
         pContaDocumentoDoCaixa(conexao, outro);
         teste::GravarArquivo(l.Pasta / kArquivoCaixa, "[Caixa]\nId=00000000000000bb\n");
       },
       [&](LojaComBase&) {
         return "O " + std::string(kArquivoCaixa) + " deste caixa traz a identidade 00000000000000bb, "
                "mas o banco de dados é do caixa " + outro + ", que já emitiu NFC-e com ela. Um "
                "dos dois veio de outro caixa. Se o Caixa.ini foi copiado de outro caixa, apague-o "
                "(este caixa retoma a identidade do banco) ou troque o Id dele por " + outro +
                ". Se o banco é que veio de outro caixa, aponte o dbconfig.txt para o banco deste "
                "caixa. Nenhum número foi tomado; a NFC-e não foi emitida.";
       }},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    LojaComBase l(sim);
    k.preparar(l);
    l.Dialogos.Acrescentar(k.caixa, "OK");
    const std::string numeroAntes = l.NumeroGuardado();
    TMovimento venda = Venda("");
    l.Emissao->NumerarVenda = true;
    EXPECT_FALSE(l.Emissao->fEmiteNFCe(venda));
    EXPECT_EQ(l.Dialogos.Ids(), std::vector<std::string>{k.caixa});
    EXPECT_TRUE(l.Emissao->RecusadaLocalmente());
    const std::string esperada = k.mensagem(l);
    EXPECT_EQ(l.Retorno().Mesagem, esperada);
    EXPECT_EQ(l.Dialogos.Transcricao().at(0).Texto, esperada);
    EXPECT_TRUE(l.NoLog(esperada + " Nada foi enviado à SEFAZ nem impresso.")) << teste::LerArquivo(l.Pasta / "log_operacoes.txt");
    EXPECT_EQ(l.NumeroGuardado(), numeroAntes);
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), 0);
  }
}

// Contingency documents on disk that the store lacks (signed while every service was down, the
// store lost): the save folder gives back the one whose number the ledger does not hold, as a
// pending note rebuilt from the document itself (items, payments, total), which "Emitir
// Offline" then transmits byte for byte; the one whose number the ledger holds with another
// document (a copy that document replaced) stays out. Nothing is asked of the authority. The
// document names no sale (the sale had no number): its note has none any sale could take.
TEST(RecuperacaoSimulador, ContingenciaPerdidaVoltaPendenteEACopiaFicaDeFora) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  l.Rede.Conectado = true;
  sim.Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
              R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})");
  TMovimento copia = l.NovaVenda();
  ASSERT_FALSE(l.Emissao->fEmiteNFCe(copia));
  TMovimento perdida = l.NovaVenda();
  ASSERT_FALSE(l.Emissao->fEmiteNFCe(perdida));
  ASSERT_EQ(perdida.ChaveAcessoNFCE.substr(34, 1), "9");
  // The ledger holds the copy's number with another document of it.
  std::string outra = copia.ChaveAcessoNFCE.substr(0, 34) + "187654321";
  int digito = 0;
  ASSERT_TRUE(DigitoDaChaveDeAcesso(outra, digito));
  outra += static_cast<char>('0' + digito);
  pLivroRegistra(*l.Controlador->FDConnection1(), outra, 2, TEstadoNumero::Autorizado, 0, "");
  const std::string assinada = teste::LerArquivo(l.Arquivo(perdida.ChaveAcessoNFCE));

  sim.Roteiro("{}");
  const int consultas = Pedidos(sim, "NFeConsultaProtocolo4");
  const TRecuperacaoDoDisco r = pRecuperaDoDisco(*l.Controlador, *l.Conf);
  EXPECT_TRUE(r.Procurou);
  EXPECT_EQ(r.Registradas, 1);
  EXPECT_EQ(Pedidos(sim, "NFeConsultaProtocolo4"), consultas);
  EXPECT_EQ(l.Sql("SELECT count(*) FROM nota WHERE CHAVE_ACESSO = '" + copia.ChaveAcessoNFCE + "'"), "0");
  const std::string id = l.Sql("SELECT ID FROM nota WHERE CHAVE_ACESSO = '" + perdida.ChaveAcessoNFCE + "'");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(l.Sql("SELECT quote(NUMERO) || '|' || NUMNF || '|' || OFF_LINE || '|' || CANCELADA || '|' || "
                  "VALOR_CONTABIL || '|' || quote(IMPRESSA) FROM nota WHERE ID = " + id),
            "NULL|" + perdida.NumNota + "|1|0|" +
                l.Sql("SELECT " + perdida.FormasPagtos.ValorTotalPedido.Format(2) + " + 0") + "|NULL");
  // the document's items (a cancelled item of the sale is in no document)
  int itens = 0;
  for (std::size_t p = assinada.find("<det "); p != std::string::npos; p = assinada.find("<det ", p + 1)) ++itens;
  EXPECT_EQ(l.Sql("SELECT count(*) FROM notaItens WHERE ID_NF = '" + id + "'"), std::to_string(itens));
  EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + perdida.ChaveAcessoNFCE + "'"),
            "contingencia");
  // Once: the store is the till's now, and the next look reads nothing.
  EXPECT_FALSE(pRecuperaDoDisco(*l.Controlador, *l.Conf).Procurou);

  // "Emitir Offline" sends it as it was signed.
  ASSERT_NO_THROW(pEmiteNFCeOffline(*l.Controlador, *l.Conf, std::stoll(id), perdida.NumNota))
      << l.Retorno().Mesagem;
  const std::vector<teste::RequisicaoRegistrada> todas = sim.Requisicoes();
  ASSERT_FALSE(todas.empty());
  const std::string& corpo = todas.back().Corpo;
  const std::size_t a = assinada.find("<NFe"), b = assinada.find("</NFe>");
  ASSERT_NE(b, std::string::npos);
  EXPECT_NE(corpo.find(assinada.substr(a, b + 6 - a)), std::string::npos);
  EXPECT_EQ(l.Sql("SELECT OFF_LINE FROM nota WHERE ID = " + id), "0");
}

// An authorized sale's note deleted on the panel, its document still in the save folder, and
// the store then put back (of the version before the ledger, with no row of the number; or of
// the version with it, whose row stays): either way the sale, sent again, finds its document by
// the till's record of its sales and its note comes back as that sale's, authorized once the
// authority says so (the nfeProc on file is not taken at its word: one consultation); the look
// at the folder then finds nothing more to take, and the next look reads nothing.
TEST(RecuperacaoSimulador, NotaExcluidaVoltaDoMesmoJeitoEmQualquerVersao) {
  for (const bool comLivro : {false, true}) {
    SCOPED_TRACE(comLivro ? "com o livro" : "antes do livro");
    teste::SimuladorAutoridade sim(ComSchemas());
    LojaComBase l(sim);
    sim.Roteiro("{}");
    std::int64_t id = 0;
    const TMovimento venda = l.AutorizadaNoBanco("4321", id);
    const std::string chave = venda.ChaveAcessoNFCE;
    TSqlConexao& conexao = *l.Controlador->FDConnection1();
    ASSERT_EQ(ExcluirNotaComFilhos(id, conexao), 1);
    if (!comLivro) l.Sql("DROP TABLE NFCE_LIVRO; PRAGMA user_version = 0;");

    const int consultas = Pedidos(sim, "NFeConsultaProtocolo4");
    const TRecuperacaoDoDisco r = pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, venda);
    EXPECT_EQ(r.Registradas, 1);
    EXPECT_EQ(r.ChaveDaVenda, chave);
    EXPECT_NE(r.IdNotaDaVenda, 0);
    EXPECT_EQ(Pedidos(sim, "NFeConsultaProtocolo4"), consultas + 1);
    EXPECT_EQ(l.Sql("SELECT NUMERO || '|' || OFF_LINE || '|' || CANCELADA FROM nota WHERE "
                    "CHAVE_ACESSO = '" + chave + "'"),
              "4321|0|0");
    EXPECT_EQ(l.Sql("SELECT ESTADO || '|' || VENDA FROM NFCE_LIVRO WHERE CHAVE = '" + chave + "'"),
              "autorizado|4321");
    const TRecuperacaoDoDisco procura = pRecuperaDoDisco(*l.Controlador, *l.Conf);
    EXPECT_TRUE(procura.Procurou);
    EXPECT_EQ(procura.Registradas + procura.AConferir, 0);
    EXPECT_FALSE(pRecuperaDoDisco(*l.Controlador, *l.Conf).Procurou);
    EXPECT_EQ(Pedidos(sim, "NFeConsultaProtocolo4"), consultas + 1);
  }
}

// The unreadable files the look leaves to the settlement: it reads the newest few (the signed
// documents first), setting aside at once the unreadable ones among them.
int IlegiveisDeixados(int assinados, int ilegiveis) {
  return ilegiveis - std::min(ilegiveis, std::max(0, kLidosNaProcura - assinados));
}

// A store made new beside a folder of documents, as the look at the folder leaves it: `assinados`
// documents of this till that only the authority can tell of (signed as the till signs, above
// its sale's number, unknown to the authority: each one consultation) and `ilegiveis`
// unreadable files of the same numbering below it (cut short by a crash: none needs the
// authority). Their keys in `chaves`, the signed ones newest first.
void PastaAConferir(LojaComBase& l, int assinados, int ilegiveis, std::vector<std::string>& chaves) {
  teste::GravarArquivo(l.Dados() / kArquivoNumeracao, "[NFCe]\nNumero=50000\n");
  std::int64_t id = 0;
  const TMovimento venda = l.AutorizadaNoBanco("4321", id);
  const std::string modelo = teste::LerArquivo(l.Arquivo(venda.ChaveAcessoNFCE));
  const std::size_t a = modelo.find("<NFe"), b = modelo.find("</NFe>");
  ASSERT_NE(b, std::string::npos);
  const std::string assinado = modelo.substr(a, b + 6 - a);
  const int numero = std::stoi(venda.NumNota);
  TNotasFiscais& notas = l.NFe.NotasFiscais();
  for (int i = assinados; i >= 1; --i) {
    notas.Clear();
    ASSERT_TRUE(notas.LoadFromString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + assinado, false));
    notas[0].NFe().Ide.nNF = numero + i;
    ASSERT_NO_THROW(notas[0].Assinar());
    chaves.push_back(notas[0].NumID());
    teste::GravarArquivo(l.Arquivo(chaves.back()), notas[0].XMLOriginal());
  }
  notas.Clear();
  for (int n = 1; n <= ilegiveis; ++n) {
    std::string chave = venda.ChaveAcessoNFCE.substr(0, 25) + InteiroComZeros(numero - n, 9) + "1" +
                        InteiroComZeros(10000000 + n, 8);
    int digito = 0;
    ASSERT_TRUE(DigitoDaChaveDeAcesso(chave, digito));
    chave += static_cast<char>('0' + digito);
    teste::GravarArquivo(l.Arquivo(chave), modelo.substr(0, modelo.size() / 2));
  }
  // The look reads the newest few (all of them wait for the authority) and leaves the rest.
  ASSERT_TRUE(pRecuperaDoDisco(*l.Controlador, *l.Conf).Procurou);
  ASSERT_EQ(l.Sql("SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir'"),
            std::to_string(assinados + IlegiveisDeixados(assinados, ilegiveis)));
  // The till's certificate is a file (A1): the consultations go side by side.
  ASSERT_FALSE(l.NFe.Configuracoes().Certificados().ArquivoPFX().empty());
}

// How many consultations of each key the simulator received (from its desde-th request on).
std::map<std::string, int> ConsultasPorChave(const teste::SimuladorAutoridade& sim,
                                             const std::vector<std::string>& chaves,
                                             std::size_t desde = 0) {
  std::map<std::string, int> n;
  for (const std::string& c : chaves) n[c] = 0;
  for (const auto& r : sim.Requisicoes(desde))
    if (r.Caminho() == "/ws/NFeConsultaProtocolo4")
      for (const std::string& c : chaves) n[c] += r.Corpo.find(c) != std::string::npos;
  return n;
}

// After a store made new, an authority that answers each consultation later than a step's time
// (2.5 s against 2 s): a consultation begun is let finish and its answer recorded, so the folder
// settles, each key asked once. A step whose caller says another run waits for the folder
// begins nothing more, and what it had begun still finishes and is recorded; what it did not
// begin is left as it was, nothing lost. The unreadable files are settled with their reasons in
// their rows, a few of them logged one by one each step.
TEST(RecuperacaoSimulador, ConferenciaDaPastaComAutoridadeLenta) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  constexpr int kAssinados = 6, kIlegiveis = 40;
  std::vector<std::string> assinados;
  PastaAConferir(l, kAssinados, kIlegiveis, assinados);
  if (HasFatalFailure()) return;
  const std::string total = l.Sql("SELECT count(*) FROM NFCE_DISCO");
  const auto situacao = [&](const std::string& c) {
    return l.Sql("SELECT SITUACAO FROM NFCE_DISCO WHERE CHAVE = '" + c + "'");
  };
  const std::size_t linhasDoLog = l.Log().size();
  sim.Roteiro(R"({"NFeConsultaProtocolo4": {"delay": 2.5, "times": -1}})");

  // Another run waits for the folder once the first consultation reached the authority.
  const std::size_t antes = sim.QuantasRequisicoes();
  const TRecuperacaoDoDisco cedeu = pConfereDisco(*l.Controlador, *l.Conf, kAteConferirTudo,
                                                  [&] { return sim.QuantasRequisicoes() > antes; });
  int perguntadas = 0;
  std::map<std::string, int> consultas = ConsultasPorChave(sim, assinados);
  for (const std::string& c : assinados) {
    SCOPED_TRACE(c);
    const int pedidos = consultas[c];
    EXPECT_LE(pedidos, 1);
    perguntadas += pedidos;
    // asked: its answer recorded; not asked: as it was
    EXPECT_EQ(situacao(c), pedidos == 1 ? "nao_consta" : "a_conferir");
  }
  EXPECT_GE(perguntadas, 1);
  EXPECT_LE(perguntadas, kConsultasSimultaneas);
  EXPECT_EQ(cedeu.Consultas, perguntadas);

  int passos = 1;
  while (l.Sql("SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir'") != "0" && passos < 40) {
    pConfereDisco(*l.Controlador, *l.Conf);
    ++passos;
  }
  EXPECT_EQ(l.Sql("SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir'"), "0");
  EXPECT_EQ(l.Sql("SELECT count(*) FROM NFCE_DISCO"), total);
  consultas = ConsultasPorChave(sim, assinados);
  for (const std::string& c : assinados) {
    SCOPED_TRACE(c);
    EXPECT_EQ(situacao(c), "nao_consta");
    EXPECT_EQ(consultas[c], 1);
  }
  EXPECT_EQ(l.Sql("SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'nao_confere' AND MOTIVO <> ''"),
            std::to_string(IlegiveisDeixados(kAssinados, kIlegiveis)));
  const std::vector<std::string> log = l.Log();
  int umAUm = 0;
  for (std::size_t i = linhasDoLog; i < log.size(); ++i)
    umAUm += log[i].find("deixado de lado (não registrado nem enviado)") != std::string::npos;
  EXPECT_LE(umAUm, 20 * passos);  // the first few of each step, not every file
}

// The save folder's settlement after an answer (its own process: round after round while it
// let a run waiting for the program folder go first) leaves that run the folder: the run takes
// it between two rounds, and the settlement's next round comes after it, instead of taking the
// folder back at once, round after round, while the run waits out its bound.
TEST(RecuperacaoSimulador, AcertoQueCedeuAPastaADeixaParaAOutraExecucao) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  std::vector<std::string> assinados;
  PastaAConferir(l, 6, 10, assinados);
  if (HasFatalFailure()) return;
  sim.Roteiro(R"({"NFeConsultaProtocolo4": {"delay": 0.5, "times": -1}})");
  TExecucoesNFCe execucoes(*l.Controlador, *l.Conf);
  execucoes.DefinirEsperaDaPasta(std::chrono::seconds(60));
  // The other run comes once the settlement's first consultation reached the authority.
  const std::size_t antes = sim.QuantasRequisicoes();
  std::atomic<bool> obtida{false};
  std::thread outraExecucao([&] {
    while (sim.QuantasRequisicoes() == antes) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TTravaDaPasta trava;
    obtida = trava.Obter(*l.Pasta, std::chrono::seconds(60));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  execucoes.pRegularizaPendencias();
  const bool cedeu = execucoes.CedeuAPasta();
  int retomadas = 0;  // rounds that took the folder back while the run still waited
  while (execucoes.CedeuAPasta() && retomadas < 1000) {
    execucoes.pRegularizaPendencias();
    retomadas += execucoes.CedeuAPasta();
  }
  outraExecucao.join();
  EXPECT_TRUE(cedeu);
  EXPECT_TRUE(obtida);
  EXPECT_EQ(retomadas, 0);
  EXPECT_EQ(l.Sql("SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir'"), "0");
}

// One key the authority never answers (its exchange ends by the settings' time-out) holds
// nothing else: the folder's other documents are settled in the same steps, each asked once,
// and that key waits, its try and the moment of the next one kept in its row, not asked again by
// the steps before then. Once its wait is over and the authority answers, it is settled too,
// its answer recorded once.
TEST(RecuperacaoSimulador, ConferenciaDaPastaComUmaChaveSemResposta) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  std::vector<std::string> assinados;
  PastaAConferir(l, 5, 10, assinados);
  if (HasFatalFailure()) return;
  const std::string muda = assinados.front();  // the newest: the first asked
  l.NFe.Configuracoes().WebServices().SetTimeOut(2000);
  sim.Roteiro(R"({"NFeConsultaProtocolo4": {"key_delay": {")" + muda + R"(": 600}, "times": -1}})");
  const auto situacao = [&](const std::string& c) {
    return l.Sql("SELECT SITUACAO FROM NFCE_DISCO WHERE CHAVE = '" + c + "'");
  };
  const auto outrasPendentes = [&] {
    return l.Sql("SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir' AND CHAVE <> '" + muda + "'");
  };
  for (int passo = 0; passo < 40 && outrasPendentes() != "0"; ++passo) pConfereDisco(*l.Controlador, *l.Conf);
  EXPECT_EQ(outrasPendentes(), "0");
  const auto consultasDaMuda = [&] { return ConsultasPorChave(sim, {muda})[muda]; };
  std::map<std::string, int> consultas = ConsultasPorChave(sim, assinados);
  for (std::size_t i = 1; i < assinados.size(); ++i) {
    SCOPED_TRACE(assinados[i]);
    EXPECT_EQ(situacao(assinados[i]), "nao_consta");
    EXPECT_EQ(consultas[assinados[i]], 1);
  }
  const int tentativas = consultas[muda];
  EXPECT_GE(tentativas, 1);
  const long long agora = l.Controlador->Relogio().Agora().ToUnixSeconds();
  EXPECT_EQ(l.Sql("SELECT SITUACAO || '|' || CONSULTAR || '|' || TENTATIVAS || '|' || "
                  "(PROXIMA_TENTATIVA > " + std::to_string(agora) + ") FROM NFCE_DISCO WHERE CHAVE = '" +
                  muda + "'"),
            "a_conferir|1|" + std::to_string(tentativas) + "|1");
  // Before its time it is not asked again.
  pConfereDisco(*l.Controlador, *l.Conf);
  EXPECT_EQ(consultasDaMuda(), tentativas);

  // Its wait over, the authority answering.
  l.Sql("UPDATE NFCE_DISCO SET PROXIMA_TENTATIVA = 0 WHERE CHAVE = '" + muda + "'");
  sim.Roteiro("{}");
  pConfereDisco(*l.Controlador, *l.Conf);
  EXPECT_EQ(situacao(muda), "nao_consta");
  EXPECT_EQ(consultasDaMuda(), tentativas + 1);
  pConfereDisco(*l.Controlador, *l.Conf);
  EXPECT_EQ(consultasDaMuda(), tentativas + 1);
}

// A power cut at each sync of a step of the settlement, its document authorized at the authority
// (the answer recorded as a note, a ledger row, the nfeProc on file and the file's mark): after
// each cut, the settlement run to its end records the document once, and asks the authority
// again only when the cut left its answer unrecorded.
TEST(RecuperacaoSimulador, ConferenciaDaPastaCortadaEmCadaSincronia) {
  teste::SimuladorAutoridade sim;  // the documents' schema is other cases' concern: each round is cheaper
  LojaComBase l(sim);
  sim.Roteiro("{}");
  std::vector<std::string> assinados;
  PastaAConferir(l, 1, 0, assinados);
  if (HasFatalFailure()) return;
  std::string semente = R"({"protocolos": [)";
  for (std::size_t i = 0; i < assinados.size(); ++i) {
    const std::string xml = teste::LerArquivo(l.Arquivo(assinados[i]));
    const std::size_t a = xml.find("<DigestValue>") + 13, b = xml.find("</DigestValue>", a);
    semente += std::string(i > 0 ? "," : "") + R"({"chave": ")" + assinados[i] + R"(", "nProt": "13500000000000)" +
               std::to_string(i) + R"(", "digVal": ")" + xml.substr(a, b - a) +
               R"(", "dhRecbto": "2026-01-05T10:20:30-03:00"})";
  }
  sim.Semear(semente + "]}");
  l.Controlador->FecharConexao();  // each child opens its own
  l.Controlador->AbrirConexao();
  l.Controlador->FecharConexao();  // the store checkpointed whole into its file
  teste::PastaDescartavel copia("zelt_corte_copia");
  fs::copy(*l.Pasta, *copia, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const auto nota = [&](const std::string& c) {
    return l.Sql("SELECT count(*) FROM nota WHERE CHAVE_ACESSO = '" + c + "'");
  };
  std::string cortado = "?";
  for (int n = 0; !cortado.empty(); ++n) {
    ASSERT_LT(n, 60);
    for (const auto& e : fs::directory_iterator(*l.Pasta)) fs::remove_all(e.path());
    fs::copy(*copia, *l.Pasta, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    cortado = teste::CortadoNaSincronia(n, *l.Pasta, teste::QuedaDeEnergia::BaseSqlite(l.Base), [&] {
      l.Controlador->AbrirConexao();
      pConfereDisco(*l.Controlador, *l.Conf);
    });
    SCOPED_TRACE("corte " + std::to_string(n) + (cortado.empty() ? ": nenhum" : " antes da sincronia de " + cortado));
    std::vector<std::string> registradas;  // answers the cut left recorded
    for (const std::string& c : assinados)
      if (nota(c) == "1") registradas.push_back(c);
    const std::size_t desde = sim.QuantasRequisicoes();
    l.Controlador->AbrirConexao();
    for (int passo = 0; passo < 10 && l.Sql("SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir'") != "0";
         ++passo)
      pConfereDisco(*l.Controlador, *l.Conf);
    l.Controlador->FecharConexao();
    std::map<std::string, int> depois = ConsultasPorChave(sim, assinados, desde);
    EXPECT_EQ(l.Sql("SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir'"), "0");
    for (const std::string& c : assinados) {
      SCOPED_TRACE(c);
      EXPECT_EQ(nota(c), "1");
      EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + c + "'"), "autorizado");
      EXPECT_EQ(l.Sql("SELECT SITUACAO FROM NFCE_DISCO WHERE CHAVE = '" + c + "'"), "registrada");
      EXPECT_NE(teste::LerArquivo(l.Arquivo(c)).find("<protNFe"), std::string::npos);
      const bool jaRegistrada = std::find(registradas.begin(), registradas.end(), c) != registradas.end();
      EXPECT_EQ(depois[c], jaRegistrada ? 0 : 1);
    }
  }
}

// A document is a sale's only when it says so and holds the sale's basket, on the record's road
// too. A record of sale 5010 naming sale 4321's key (written by hand or a broken program) gives
// 5010 nothing, and 4321's note keeps its number. Sale 4321 sent again by a sales system put back,
// with another basket of the same total: not the old document's sale, with the store kept or
// made new, and no note takes its items; the sale itself, sent again, still finds its own.
TEST(RecuperacaoSimulador, RegistroDaVendaSoComODocumentoDelaEAMesmaCesta) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  std::int64_t id = 0;
  const TMovimento venda = l.AutorizadaDaVenda("4321", id);
  const std::string chave = venda.ChaveAcessoNFCE;
  TSqlConexao& conexao = *l.Controlador->FDConnection1();
  const fs::path pasta = l.Pasta / "nfe";
  const std::string nota = "SELECT NUMERO || '|' || VALOR_CONTABIL || '|' || (SELECT group_concat(CODIGO) "
                           "FROM notaItens WHERE ID_NF = CAST(nota.ID AS TEXT)) FROM nota WHERE "
                           "CHAVE_ACESSO = '" + chave + "'";
  const std::string antes = l.Sql(nota);

  GravarChaveDaVenda(pasta, l.Controlador->IdCaixa(), "5010", chave);
  TMovimento outraVenda = venda;
  outraVenda.NumPedido = "5010";
  TRecuperacaoDoDisco r = pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, outraVenda);
  EXPECT_EQ(r.IdNotaDaVenda, 0);
  EXPECT_EQ(l.Sql(nota), antes);
  EXPECT_FALSE(fNotaDaVenda(outraVenda, conexao).has_value());

  TMovimento outraCesta = venda;
  outraCesta.Det[0].MovimentoItens.CodigoBarras = "7896000000017";
  for (const bool lojaNova : {false, true}) {
    SCOPED_TRACE(lojaNova ? "banco novo" : "banco mantido");
    if (lojaNova) l.Sql("DELETE FROM nota; DELETE FROM notaItens; DELETE FROM forpag; DELETE FROM NFCE_LIVRO;");
    r = pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, outraCesta);
    EXPECT_EQ(r.IdNotaDaVenda, 0);
    EXPECT_EQ(r.Registradas, 0);
    EXPECT_FALSE(fNotaDaVenda(outraCesta, conexao).has_value());
    EXPECT_EQ(l.Sql(nota), lojaNova ? "" : antes);
  }
  const std::vector<std::string> log = l.Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& linha) {
    return linha.find("o sistema de vendas usou de novo o número 4321 para outra venda") != std::string::npos;
  }));
  r = pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, venda);
  EXPECT_EQ(r.ChaveDaVenda, chave);
  EXPECT_EQ(l.Sql(nota), antes);
  EXPECT_TRUE(fNotaDaVenda(venda, conexao).has_value());
}

// A sale authorized with its answer lost, then the store put back from a copy taken before it
// and the till's folder beside the documents lost with it (the save folder restored from a copy
// of its XML files alone, with the program folder whole or not) or put back from an older copy:
// the sale sent again has no record. Before any number, the run rebuilds the till's records
// from what the folder's documents say, and the sale's road finds its own document by its
// record: one consultation, its note back as the sale's with its ledger row; nothing sent, no
// number taken. The same sale number on another basket is never given that document. With the
// records whole a run rebuilds nothing, a store made new beside them included. A rebuild cut
// short holds the sale and goes on from where it stood, reading nothing twice, and never ends
// in a sale taken as new; while another run holds the pass, the sale is held.
TEST(RecuperacaoSimulador, SemRegistroDaVendaOProprioDocumentoPeloQueEleDiz) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  std::int64_t id = 0;
  const TMovimento antes = l.AutorizadaNoBanco("6000", id);
  const TMovimento venda = l.AutorizadaDaVenda("6001", id);
  l.AutorizadaNoBanco("6002", id);
  const std::string chave = venda.ChaveAcessoNFCE;
  const std::string caixa = l.Controlador->IdCaixa();
  const fs::path pasta = l.Pasta / "nfe";
  TSqlConexao& conexao = *l.Controlador->FDConnection1();
  const std::string livro = "SELECT ESTADO || '|' || VENDA || '|' || CAIXA FROM NFCE_LIVRO WHERE CHAVE = '" + chave + "'";
  const std::string daVenda = l.Sql(livro);
  const auto noLog = [&](const std::string& trecho) {
    const std::vector<std::string> log = l.Log();
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& linha) { return linha.find(trecho) != std::string::npos; });
  };
  struct Caso {
    const char* nome;
    int programa;  // Caixa.ini's count; the store put back counts 2 of the 3 documents
    int pasta;     // the count beside the documents; -1: the till's folder lost
  };
  for (const Caso c : {Caso{"pasta do caixa perdida, banco atrás do Caixa.ini", 3, -1},
                       Caso{"pasta do caixa perdida, pasta do programa inteira", 2, -1},
                       Caso{"pasta do caixa de uma cópia anterior", 3, 2}}) {
    SCOPED_TRACE(c.nome);
    l.Sql("DELETE FROM nota WHERE CHAVE_ACESSO = '" + chave + "'; DELETE FROM NFCE_LIVRO WHERE CHAVE = '" +
          chave + "'");
    pDefineDocumentosDoCaixa(conexao, caixa, 2);
    GravarDocumentosDoCaixa(*l.Pasta, c.programa);
    if (c.pasta < 0) {
      fs::remove_all(PastaDasVendas(pasta, caixa));
    } else {
      fs::remove(ArquivoDaVenda(pasta, caixa, "6001"));
      GravarDocumentosNaPastaDoCaixa(pasta, caixa, c.pasta);
    }
    const std::string numero = l.NumeroGuardado();
    const int consultas = Pedidos(sim, "NFeConsultaProtocolo4");
    const int envios = Pedidos(sim, "NFeAutorizacao4");

    const TRegistroDoCaixa refeito = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf);
    EXPECT_TRUE(refeito.Pronto) << refeito.Motivo;
    EXPECT_TRUE(refeito.Refeito);
    EXPECT_TRUE(RegistrosCompletosNaPastaDoCaixa(pasta, caixa));
    EXPECT_EQ(ChavesDaVenda(pasta, caixa, "6001"), std::vector<std::string>{chave});
    TMovimento outraCesta = venda;
    outraCesta.Det[0].MovimentoItens.CodigoBarras = "7896000000017";
    TRecuperacaoDoDisco r = pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, outraCesta);
    EXPECT_EQ(r.IdNotaDaVenda, 0);
    EXPECT_EQ(r.Registradas, 0);
    EXPECT_FALSE(fNotaDaVenda(outraCesta, conexao).has_value());
    EXPECT_TRUE(noLog("o sistema de vendas usou de novo o número 6001 para outra venda"));

    r = pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, venda);
    EXPECT_EQ(r.ChaveDaVenda, chave);
    EXPECT_NE(r.IdNotaDaVenda, 0);
    const std::optional<TNotaDaVenda> nota = fNotaDaVenda(venda, conexao);
    ASSERT_TRUE(nota.has_value());
    EXPECT_EQ(nota->CHAVE_ACESSO, chave);
    EXPECT_FALSE(nota->Pendente);
    EXPECT_EQ(l.Sql(livro), daVenda);
    EXPECT_EQ(Pedidos(sim, "NFeConsultaProtocolo4"), consultas + 1);
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), envios);
    EXPECT_EQ(l.NumeroGuardado(), numero);
    EXPECT_EQ(ChavesDaVenda(pasta, caixa, "6001"), std::vector<std::string>{chave});
    EXPECT_TRUE(noLog("Registrada no banco de dados como a NFC-e da venda 6001."));
  }

  // The records whole, the store's count in order or the store made new: nothing to rebuild.
  GravarDocumentosDoCaixa(*l.Pasta, 3);
  GravarDocumentosNaPastaDoCaixa(pasta, caixa, 3);
  for (const std::int64_t loja : {3, -1}) {
    if (loja < 0) {
      l.Sql("DELETE FROM NFCE_CAIXA");
    } else {
      pDefineDocumentosDoCaixa(conexao, caixa, loja);
    }
    const TRegistroDoCaixa r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf);
    EXPECT_TRUE(r.Pronto);
    EXPECT_FALSE(r.Refeito) << loja;
    EXPECT_EQ(r.Lidos, 0);
  }

  // The folder behind again, sale 6000's record and note gone: a rebuild cut after two
  // documents (batches of one) holds the sale; while another run holds the pass, the sale is
  // held and nothing is read; then the rebuild goes on from where it stood, reads the one
  // document left, and sale 6000 finds its own.
  l.Sql("DELETE FROM nota WHERE CHAVE_ACESSO = '" + antes.ChaveAcessoNFCE + "'; DELETE FROM NFCE_LIVRO "
        "WHERE CHAVE = '" + antes.ChaveAcessoNFCE + "'");
  fs::remove(ArquivoDaVenda(pasta, caixa, "6000"));
  GravarDocumentosNaPastaDoCaixa(pasta, caixa, 2);
  TRegistroDoCaixa r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf, {.PararApos = 2, .Marco = std::chrono::milliseconds(0)});
  EXPECT_FALSE(r.Pronto);
  EXPECT_NE(r.Motivo.find("envie a venda de novo"), std::string::npos) << r.Motivo;
  EXPECT_FALSE(ChaveRefeitaNaPastaDoCaixa(pasta, caixa).empty());
  {
    TTravaDaPasta outraExecucao;
    ASSERT_TRUE(outraExecucao.Obter(*l.Pasta, std::chrono::milliseconds(0), kArquivoTravaDoRegistro));
    r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf);
    EXPECT_FALSE(r.Pronto);
    EXPECT_EQ(r.Lidos, 0);
    EXPECT_NE(r.Motivo.find("outra execução do NFCe o está fazendo agora"), std::string::npos) << r.Motivo;
  }
  r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf, {.Marco = std::chrono::milliseconds(0)});
  EXPECT_TRUE(r.Pronto) << r.Motivo;
  EXPECT_EQ(r.Lidos, 1);
  EXPECT_TRUE(ChaveRefeitaNaPastaDoCaixa(pasta, caixa).empty());
  EXPECT_EQ(DocumentosNaPastaDoCaixa(pasta, caixa), 3);
  EXPECT_EQ(ChavesDaVenda(pasta, caixa, "6000"), std::vector<std::string>{antes.ChaveAcessoNFCE});
  EXPECT_EQ(pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, antes).ChaveDaVenda, antes.ChaveAcessoNFCE);

  // A folder in the place of one of the rebuild's own marks (where it stopped, that the records
  // are whole, the count): the records are written all the same and the sale goes on; the log
  // names the mark that could not be written and says to delete what stands there.
  for (const char* marca : {kArquivoRegistrosDoCaixa, kArquivoRefazendoDoCaixa, kArquivoDocumentosDoCaixa}) {
    SCOPED_TRACE(marca);
    const fs::path lugar = PastaDasVendas(pasta, caixa) / marca;
    fs::remove_all(PastaDasVendas(pasta, caixa));
    fs::create_directories(lugar / "dentro");
    r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf, {.Marco = std::chrono::milliseconds(0)});
    EXPECT_TRUE(r.Pronto) << r.Motivo;
    EXPECT_TRUE(r.Refeito);
    EXPECT_EQ(ChavesDaVenda(pasta, caixa, "6001"), std::vector<std::string>{chave});
    EXPECT_TRUE(noLog("O arquivo " + lugar.string() + ", um controle do próprio caixa, não pôde ser gravado"));
    EXPECT_TRUE(noLog("Apague o que estiver no lugar dele."));
    EXPECT_TRUE(fs::is_directory(lugar / "dentro"));  // nothing of the shop's removed
  }
}

// The keys of the sales' NFC-e, authorized and recorded in that order.
std::vector<std::string> ChavesDasAutorizadas(LojaComBase& l, std::initializer_list<const char*> vendas) {
  std::int64_t id = 0;
  std::vector<std::string> chaves;
  for (const char* venda : vendas) chaves.push_back(l.AutorizadaDaVenda(venda, id).ChaveAcessoNFCE);
  return chaves;
}

// A copy of a document of the save folder under the key of another number of its numbering,
// naming that sale and till in its obsCont (all the records' rebuild reads of it); its key.
std::string CopiaDoDocumento(const fs::path& pasta, const std::string& chave, int numero,
                             const std::string& venda, const std::string& caixa) {
  char nNF[16];
  std::snprintf(nNF, sizeof nNF, "%09d", numero);
  const std::string chave43 = chave.substr(0, 25) + nNF + chave.substr(34, 9);
  int digito = 0;
  EXPECT_TRUE(DigitoDaChaveDeAcesso(chave43, digito));
  const std::string nova = chave43 + std::to_string(digito);
  std::string texto = teste::LerArquivo(ArquivoDaNFCe(pasta, chave));
  const auto trocar = [&](const char* campo, const std::string& valor) {
    const std::string marca = std::string("<obsCont xCampo=\"") + campo + "\"><xTexto>";
    const std::size_t p = texto.find(marca);
    ASSERT_NE(p, std::string::npos) << campo;
    const std::size_t inicio = p + marca.size();
    texto.replace(inicio, texto.find('<', inicio) - inicio, valor);
  };
  trocar(kCampoVenda, venda);
  trocar(kCampoCaixa, caixa);
  teste::GravarArquivo(ArquivoDaNFCe(pasta, nova), texto);
  return nova;
}

// The records lost with the till's home after a restore, beside a folder of 3 sales authorized,
// 20 more documents of the till (sales 7200..7219) and 5 of another till. A run however short
// keeps what it read: given no time at all, each run lists nothing again, reads one document (the
// newest left: a restore loses the newest sales first), keeps its place and holds the sale
// without a number, saying how far the rebuild is and to send the sale again; the runs together
// read each document once. A document put in the folder while the rebuild is under way is read
// before the records are marked whole; the other till's documents give no sale a record.
TEST(RecuperacaoSimulador, RefacaoDoRegistroAvancaACadaExecucaoDoMaisNovo) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  std::int64_t id = 0;
  std::vector<std::string> chaves;
  for (const char* venda : {"7001", "7002", "7003"}) chaves.push_back(l.AutorizadaDaVenda(venda, id).ChaveAcessoNFCE);
  const std::string caixa = l.Controlador->IdCaixa();
  const fs::path pasta = l.Pasta / "nfe";
  std::map<std::string, std::string> vendaDaChave = {{chaves[0], "7001"}, {chaves[1], "7002"}, {chaves[2], "7003"}};
  for (int i = 0; i < 20; ++i) {
    const std::string venda = std::to_string(7200 + i);
    vendaDaChave[CopiaDoDocumento(pasta, chaves[0], 500 + i, venda, caixa)] = venda;
  }
  for (int i = 0; i < 5; ++i) CopiaDoDocumento(pasta, chaves[0], 900 + i, "7300", "00000000000000ff");
  fs::remove_all(PastaDasVendas(pasta, caixa));
  pDefineDocumentosDoCaixa(*l.Controlador->FDConnection1(), caixa, 3);
  const std::int64_t total = 28;

  const TOpcoesDoRegistro semTempo{.Prazo = std::chrono::milliseconds(0), .Marco = std::chrono::milliseconds(0)};
  std::int64_t lidos = 0;
  int execucoes = 0;
  std::string copiada;
  TRegistroDoCaixa r;
  for (; execucoes < 40; ++execucoes) {
    // Newest first: every sale whose document is newer than the place has its record.
    const std::string lugar = ChaveRefeitaNaPastaDoCaixa(pasta, caixa);
    for (const auto& [chave, venda] : vendaDaChave) {
      if (!lugar.empty() && lugar != kNadaRefeito && chave >= lugar && chave != copiada) {
        EXPECT_EQ(ChavesDaVenda(pasta, caixa, venda), std::vector<std::string>{chave}) << execucoes;
      }
    }
    r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf, semTempo);
    lidos += r.Lidos;
    if (r.Pronto) break;
    EXPECT_EQ(r.Lidos, 1) << r.Motivo;
    EXPECT_TRUE(r.EmAndamento);
    EXPECT_TRUE(fs::is_regular_file(l.Pasta / kArquivoListaDoRegistro));
    for (const std::string& trecho :
         std::vector<std::string>{std::to_string(execucoes + 1) + " de " + std::to_string(total) + " documento(s) lidos",
                                  "Nenhum número foi tomado e nada foi enviado", "Envie a venda de novo"})
      EXPECT_NE(r.Motivo.find(trecho), std::string::npos) << trecho << "\n" << r.Motivo;
    // Copied back into the folder halfway: not in the listing, read at the end.
    if (execucoes == 10) copiada = CopiaDoDocumento(pasta, chaves[0], 50, "7400", caixa);
  }
  ASSERT_TRUE(r.Pronto) << r.Motivo;
  EXPECT_TRUE(r.Refeito);
  EXPECT_EQ(execucoes, total - 1);
  EXPECT_EQ(lidos, total + 1);
  EXPECT_TRUE(RegistrosCompletosNaPastaDoCaixa(pasta, caixa));
  EXPECT_EQ(ChaveRefeitaNaPastaDoCaixa(pasta, caixa), "");
  EXPECT_FALSE(fs::exists(l.Pasta / kArquivoListaDoRegistro));
  EXPECT_EQ(DocumentosNaPastaDoCaixa(pasta, caixa), 3);
  for (const auto& [chave, venda] : vendaDaChave)
    EXPECT_EQ(ChavesDaVenda(pasta, caixa, venda), std::vector<std::string>{chave}) << venda;
  EXPECT_EQ(ChavesDaVenda(pasta, caixa, "7400"), std::vector<std::string>{copiada});
  EXPECT_TRUE(ChavesDaVenda(pasta, caixa, "7300").empty());
}

// Marks in the till's home are hints that may only save work: each forged, linked or stale mark
// below would have skipped or shortened the rebuild, and the record of sale 7101 (lost) would
// have stayed missing. Each is ignored: the rebuild runs and reads every document, and 7101 finds
// its own record. A genuine place left by a rebuild cut short is taken (only what was left read).
TEST(RecuperacaoSimulador, MarcasDaPastaDoCaixaSoPoupamTrabalho) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  std::int64_t id = 0;
  std::vector<std::string> chaves;
  for (const char* venda : {"7101", "7102", "7103"}) chaves.push_back(l.AutorizadaDaVenda(venda, id).ChaveAcessoNFCE);
  const std::string caixa = l.Controlador->IdCaixa();
  const fs::path pasta = l.Pasta / "nfe";
  const fs::path casa = PastaDasVendas(pasta, caixa);
  TSqlConexao& conexao = *l.Controlador->FDConnection1();
  const fs::path fora = l.Pasta / "fora";
  fs::create_directories(fora);
  const auto noLog = [&](const std::string& trecho) {
    const std::vector<std::string> log = l.Log();
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& linha) { return linha.find(trecho) != std::string::npos; });
  };

  // The home whole, then nothing in it read through a link.
  fs::remove_all(casa);
  pDefineDocumentosDoCaixa(conexao, caixa, 3);
  ASSERT_TRUE(pRefazRegistroDoCaixa(*l.Controlador, *l.Conf).Refeito);
  ASSERT_TRUE(RegistrosCompletosNaPastaDoCaixa(pasta, caixa));
  fs::rename(ArquivoDaVenda(pasta, caixa, "7101"), fora / "7101.venda");
  fs::create_symlink(fora / "7101.venda", ArquivoDaVenda(pasta, caixa, "7101"));
  EXPECT_TRUE(ChavesDaVenda(pasta, caixa, "7101").empty());
  teste::GravarArquivo(fora / "identidade", "[Caixa]\nId=" + caixa + "\n");
  fs::remove(casa / kArquivoIdentidadeDoCaixa);
  fs::create_symlink(fora / "identidade", casa / kArquivoIdentidadeDoCaixa);
  EXPECT_EQ(IdentidadeNaPastaDoCaixa(pasta, caixa), "");
  fs::remove(casa / kArquivoIdentidadeDoCaixa);
  teste::GravarArquivo(fora / "completos", "completos\n");
  teste::GravarArquivo(fora / "contagem", "999\n");

  // A genuine place: a rebuild cut after one document, marked at every document.
  const auto cortada = [&] {
    GravarDocumentosNaPastaDoCaixa(pasta, caixa, 2);
    TRegistroDoCaixa r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf,
                                               {.PararApos = 1, .Marco = std::chrono::milliseconds(0)});
    EXPECT_FALSE(r.Pronto);
    const std::optional<TLugarDaRefacao> lugar = LugarDaRefacaoNaPastaDoCaixa(pasta, caixa);
    EXPECT_TRUE(lugar && lugar->Chave == chaves[2] && lugar->Depois == 0);  // the newest
    return lugar ? lugar->Selo : std::string();
  };
  struct Caso {
    const char* nome;
    std::function<void()> forjar;
    std::int64_t lidos;  // what the rebuild reads
  };
  const std::vector<Caso> casos = {
      {"Registros completos e a contagem apagada", [&] { fs::remove(casa / kArquivoDocumentosDoCaixa); }, 3},
      {"Registros completos, a contagem apagada e o banco novo",
       [&] {
         fs::remove(casa / kArquivoDocumentosDoCaixa);
         l.Sql("DELETE FROM NFCE_CAIXA");
       },
       3},
      {"Registros um link para um arquivo que diz completos, banco novo",
       [&] {
         l.Sql("DELETE FROM NFCE_CAIXA");
         fs::remove(casa / kArquivoRegistrosDoCaixa);
         fs::create_symlink(fora / "completos", casa / kArquivoRegistrosDoCaixa);
       },
       3},
      {"Registros um segundo nome de um arquivo que diz completos, banco novo",
       [&] {
         l.Sql("DELETE FROM NFCE_CAIXA");
         fs::remove(casa / kArquivoRegistrosDoCaixa);
         fs::create_hard_link(fora / "completos", casa / kArquivoRegistrosDoCaixa);
       },
       3},
      {"contagem um link para um arquivo que diz 999",
       [&] {
         fs::remove(casa / kArquivoDocumentosDoCaixa);
         fs::create_symlink(fora / "contagem", casa / kArquivoDocumentosDoCaixa);
       },
       3},
      {"Refazendo com a chave mais nova, sem selo",
       [&] {
         GravarDocumentosNaPastaDoCaixa(pasta, caixa, 2);
         teste::GravarArquivo(casa / kArquivoRefazendoDoCaixa, chaves[2] + "\n");
       },
       3},
      {"Refazendo com o selo de outra chave",
       [&] {
         const std::string selo = cortada();
         GravarLugarDaRefacaoNaPastaDoCaixa(pasta, caixa, {chaves[1], 0, selo});
       },
       3},
      {"Refazendo sem a lista da refação (pasta do programa de outra máquina)",
       [&] {
         cortada();
         fs::remove(l.Pasta / kArquivoListaDoRegistro);
       },
       3},
      {"Refazendo um link para a marca verdadeira",
       [&] {
         cortada();
         fs::rename(casa / kArquivoRefazendoDoCaixa, fora / "refazendo");
         fs::create_symlink(fora / "refazendo", casa / kArquivoRefazendoDoCaixa);
       },
       3},
      {"Refazendo verdadeiro cujo documento não é mais deste caixa",
       [&] {
         cortada();
         std::string texto = teste::LerArquivo(ArquivoDaNFCe(pasta, chaves[2]));
         const std::string de = "<xTexto>" + caixa + "<";
         texto.replace(texto.find(de), de.size(), "<xTexto>00000000000000ff<");
         teste::GravarArquivo(ArquivoDaNFCe(pasta, chaves[2]).string() + ".outro", texto);
         fs::rename(ArquivoDaNFCe(pasta, chaves[2]), fora / "original.xml");
         fs::rename(ArquivoDaNFCe(pasta, chaves[2]).string() + ".outro", ArquivoDaNFCe(pasta, chaves[2]));
       },
       3},
      {"Refazendo verdadeiro: continua de onde parou", [&] { cortada(); }, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The home whole again, sale 7101's record lost.
    pDefineDocumentosDoCaixa(conexao, caixa, 3);
    GravarDocumentosNaPastaDoCaixa(pasta, caixa, 3);
    GravarRegistrosCompletosNaPastaDoCaixa(pasta, caixa);
    ApagarChaveRefeitaNaPastaDoCaixa(pasta, caixa);
    if (fs::exists(fora / "original.xml")) fs::rename(fora / "original.xml", ArquivoDaNFCe(pasta, chaves[2]));
    fs::remove(ArquivoDaVenda(pasta, caixa, "7101"));
    ASSERT_EQ(PorQueRefazerORegistro(*l.Controlador, *l.Conf), "");
    c.forjar();
    const TRegistroDoCaixa r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf);
    EXPECT_TRUE(r.Pronto) << r.Motivo;
    EXPECT_TRUE(r.Refeito);
    EXPECT_EQ(r.Lidos, c.lidos);
    EXPECT_EQ(ChavesDaVenda(pasta, caixa, "7101"), std::vector<std::string>{chaves[0]});
    EXPECT_TRUE(fs::is_regular_file(casa / kArquivoRegistrosDoCaixa) &&
                !fs::is_symlink(casa / kArquivoRegistrosDoCaixa));
  }
  EXPECT_TRUE(noLog("não é de uma refação deste caixa nesta pasta dos XML"));
}

// A document the rebuild listed and could not read whole at its turn, whole again before the
// rebuild ends: moved out of the folder for a moment, or halfway through a copy put over it.
// Its sale gets its record before the records are marked whole (taken as new, it would be
// issued a second NFC-e). Halfway through a copy, the run holds the sale naming the file, and
// the next one reads it from where the rebuild stood.
TEST(RecuperacaoSimulador, RefacaoDoRegistroLeODocumentoQueNaoPodeLerNaSuaVez) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  const std::vector<std::string> chaves = ChavesDasAutorizadas(l, {"7601", "7602", "7603"});
  const std::string caixa = l.Controlador->IdCaixa();
  const fs::path pasta = l.Pasta / "nfe";
  const fs::path documento = ArquivoDaNFCe(pasta, chaves[1]);  // read second: newest first
  const std::string inteiro = teste::LerArquivo(documento);
  const fs::path fora = l.Pasta / "fora.xml";
  struct Caso {
    const char* nome;
    std::function<void()> naSuaVez, depois;
    bool retida;  // the run that meets it holds the sale, naming the file
  };
  const std::vector<Caso> casos = {
      {"fora da pasta por um momento", [&] { fs::rename(documento, fora); },
       [&] { fs::rename(fora, documento); }, false},
      {"no meio de uma cópia posta por cima",
       [&] { teste::GravarArquivo(documento, inteiro.substr(0, inteiro.find("<infAdic"))); },
       [&] { teste::GravarArquivo(documento, inteiro); }, true},
  };
  const TOpcoesDoRegistro marcandoCada{.Marco = std::chrono::milliseconds(0)};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(PastaDasVendas(pasta, caixa));
    pDefineDocumentosDoCaixa(*l.Controlador->FDConnection1(), caixa, 3);
    TRegistroDoCaixa r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf,
                                               {.PararApos = 0, .Marco = std::chrono::milliseconds(0)});
    ASSERT_FALSE(r.Pronto);  // listed, nothing read
    c.naSuaVez();
    r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf, {.PararApos = 2, .Marco = std::chrono::milliseconds(0)});
    EXPECT_FALSE(r.Pronto);
    EXPECT_EQ(r.Motivo.find(documento.string()) != std::string::npos, c.retida) << r.Motivo;
    if (c.retida) {
      EXPECT_NE(r.Motivo.find("Nenhum número foi tomado"), std::string::npos) << r.Motivo;
    }
    c.depois();
    for (int i = 0; i < 3 && !r.Pronto; ++i) r = pRefazRegistroDoCaixa(*l.Controlador, *l.Conf, marcandoCada);
    ASSERT_TRUE(r.Pronto) << r.Motivo;
    EXPECT_TRUE(RegistrosCompletosNaPastaDoCaixa(pasta, caixa));
    for (std::size_t i = 0; i < chaves.size(); ++i)
      EXPECT_EQ(ChavesDaVenda(pasta, caixa, "760" + std::to_string(i + 1)), std::vector<std::string>{chaves[i]});
  }
}

// Sales of a version that kept no record beside the documents: one authorized, one issued in
// contingency (its document pending), and a note whose ledger row names another till. The
// upgrade writes the record of each of the till's sales from the store; run again after a cut
// before its mark (the mark gone, a record lost) it writes the same records alike, and not while
// another run holds the pass. Then the store
// made new: each sale sent again finds its own document by its record (the authorized one
// consulted once, the contingency one pending again without a consultation); nothing is sent
// and no number taken.
TEST(RecuperacaoSimulador, AtualizacaoGravaORegistroDeCadaVendaDoBanco) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  std::int64_t id = 0;
  const TMovimento autorizada = l.AutorizadaDaVenda("7001", id);
  const TMovimento deOutro = l.AutorizadaDaVenda("7003", id);
  TMovimento contingencia = l.NovaVenda();
  contingencia.NumPedido = "7002";
  l.ContingenciaDaVenda(sim, contingencia);
  sim.Roteiro("{}");
  const std::string caixa = l.Controlador->IdCaixa();
  const fs::path pasta = l.Pasta / "nfe";
  TSqlConexao& conexao = *l.Controlador->FDConnection1();
  pLivroIdentifica(conexao, contingencia.ChaveAcessoNFCE, "7002", caixa);
  l.Sql("UPDATE NFCE_LIVRO SET CAIXA = 'outro-caixa' WHERE CHAVE = '" + deOutro.ChaveAcessoNFCE + "'");
  // The store and save folder as a version before the record left them.
  fs::remove_all(PastaDasVendas(pasta, caixa));

  EXPECT_EQ(pRegistraVendasDaLoja(*l.Controlador, pasta), 2);
  EXPECT_EQ(ChavesDaVenda(pasta, caixa, "7001"), std::vector<std::string>{autorizada.ChaveAcessoNFCE});
  EXPECT_EQ(ChavesDaVenda(pasta, caixa, "7002"), std::vector<std::string>{contingencia.ChaveAcessoNFCE});
  EXPECT_TRUE(ChavesDaVenda(pasta, caixa, "7003").empty());
  const std::string registro = teste::LerArquivo(ArquivoDaVenda(pasta, caixa, "7001"));
  EXPECT_EQ(pRegistraVendasDaLoja(*l.Controlador, pasta), 0);  // done: one look at the mark
  l.Sql(std::string("DELETE FROM ") + kTabelaVendasRegistradas);
  fs::remove(ArquivoDaVenda(pasta, caixa, "7002"));
  {
    // Another run holds the pass: this one neither repeats it nor waits for it.
    TTravaDaPasta outraExecucao;
    ASSERT_TRUE(outraExecucao.Obter(*l.Pasta, std::chrono::milliseconds(0), kArquivoTravaDoRegistro));
    EXPECT_EQ(pRegistraVendasDaLoja(*l.Controlador, pasta), 0);
    EXPECT_TRUE(ChavesDaVenda(pasta, caixa, "7002").empty());
  }
  EXPECT_EQ(pRegistraVendasDaLoja(*l.Controlador, pasta), 1);
  EXPECT_EQ(teste::LerArquivo(ArquivoDaVenda(pasta, caixa, "7001")), registro);
  EXPECT_EQ(ChavesDaVenda(pasta, caixa, "7002"), std::vector<std::string>{contingencia.ChaveAcessoNFCE});

  l.Sql("DELETE FROM nota; DELETE FROM notaItens; DELETE FROM forpag; DELETE FROM NFCE_LIVRO;");
  const std::string numero = l.NumeroGuardado();
  const int consultas = Pedidos(sim, "NFeConsultaProtocolo4");
  const int envios = Pedidos(sim, "NFeAutorizacao4");
  TRecuperacaoDoDisco r = pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, autorizada);
  EXPECT_EQ(r.ChaveDaVenda, autorizada.ChaveAcessoNFCE);
  EXPECT_EQ(Pedidos(sim, "NFeConsultaProtocolo4"), consultas + 1);
  r = pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, contingencia);
  EXPECT_EQ(r.ChaveDaVenda, contingencia.ChaveAcessoNFCE);
  EXPECT_EQ(Pedidos(sim, "NFeConsultaProtocolo4"), consultas + 1);
  const std::optional<TNotaDaVenda> pendente = fNotaDaVenda(contingencia, conexao);
  ASSERT_TRUE(pendente.has_value());
  EXPECT_TRUE(pendente->Pendente);
  EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + contingencia.ChaveAcessoNFCE + "'"),
            "contingencia");
  const std::optional<TNotaDaVenda> nota = fNotaDaVenda(autorizada, conexao);
  ASSERT_TRUE(nota.has_value());
  EXPECT_FALSE(nota->Pendente);
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), envios);
  EXPECT_EQ(l.NumeroGuardado(), numero);
}

// A sale authorized with its answer lost, then its store, the record of its sales and the
// numbering file put back from before it, its XML kept in the save folder: sent again, its new
// document takes the same number and is refused 539 naming the sale's own NFC-e. That one is the
// sale's (its XML, vouched for by the authority, names this till and this sale with its basket):
// answered with it, and no other number is taken or sent.
TEST(EmissaoSimulador, NumeroDaPropriaVendaNaPrimeiraTentativaEAdotado) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  std::int64_t id = 0;
  const TMovimento primeira = l.AutorizadaNoBanco("9001", id);
  const int n = std::stoi(primeira.NumNota);
  l.Sql("DELETE FROM nota; DELETE FROM notaItens; DELETE FROM forpag; DELETE FROM NFCE_LIVRO;");
  fs::remove(ArquivoDaVenda(l.Pasta / "nfe", l.Controlador->IdCaixa(), "9001"));
  teste::GravarArquivo(l.Dados() / kArquivoNumeracao, "[NFCe]\nNumero=" + std::to_string(n - 1) + "\n");

  TMovimento deNovo = Venda("");
  deNovo.NumPedido = "9001";
  TEmissaoNFCe emissao(*l.Controlador, *l.Conf);
  emissao.NumerarVenda = true;
  ASSERT_TRUE(emissao.fEmiteNFCe(deNovo)) << l.Retorno().Mesagem;
  EXPECT_EQ(deNovo.ChaveAcessoNFCE, primeira.ChaveAcessoNFCE);
  EXPECT_EQ(l.Retorno().ChaveXml, primeira.ChaveAcessoNFCE);
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), 2);
  EXPECT_EQ(l.NumeroGuardado(), std::to_string(n));
  EXPECT_EQ(DocumentosGuardados(l.Pasta / "nfe"), 1);
  const std::vector<std::string> chaves = ChavesDaVenda(l.Pasta / "nfe", l.Controlador->IdCaixa(), "9001");
  EXPECT_NE(std::find(chaves.begin(), chaves.end(), primeira.ChaveAcessoNFCE), chaves.end());
}

// A sale whose run died between its send and its outcome, taken up while the authority cannot
// tell: its contingency document names its till and its sale like any other, and its record
// beside the documents names it.
TEST(EmissaoSimulador, RetomadaEmContingenciaDizOCaixaEAVenda) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  l.Rede.Conectado = true;
  sim.Roteiro(R"({"NFeAutorizacao4": {"http_status": 500, "times": -1}, )"
              R"("NFeConsultaProtocolo4": {"http_status": 500, "times": -1}})");
  TMovimento venda = l.NovaVenda();
  venda.NumPedido = "7788";
  ASSERT_FALSE(l.Emissao->fEmiteNFCe(venda));
  const std::string online = LerChaveOnline(l.Pasta / "nfe", venda.ChaveAcessoNFCE);
  ASSERT_EQ(online.size(), 44u) << l.Retorno().Mesagem;

  TEmissaoNFCe retomada(*l.Controlador, *l.Conf);
  TMovimento deNovo = venda;
  deNovo.NumNota = std::to_string(std::stoi(online.substr(25, 9)));
  deNovo.ChaveAcessoNFCE.clear();
  EXPECT_FALSE(retomada.fRetomaEmissao(deNovo, online));
  ASSERT_EQ(deNovo.ChaveAcessoNFCE.size(), 44u) << l.Retorno().Mesagem;
  ASSERT_EQ(deNovo.ChaveAcessoNFCE[34], '9');
  ASSERT_NE(deNovo.ChaveAcessoNFCE, venda.ChaveAcessoNFCE);
  const std::string xml = teste::LerArquivo(l.Arquivo(deNovo.ChaveAcessoNFCE));
  EXPECT_NE(xml.find("<obsCont xCampo=\"Caixa\"><xTexto>" + l.Controlador->IdCaixa() + "</xTexto>"),
            std::string::npos);
  EXPECT_NE(xml.find("<obsCont xCampo=\"Venda\"><xTexto>7788</xTexto>"), std::string::npos);
  const std::vector<std::string> chaves = ChavesDaVenda(l.Pasta / "nfe", l.Controlador->IdCaixa(), "7788");
  EXPECT_NE(std::find(chaves.begin(), chaves.end(), deNovo.ChaveAcessoNFCE), chaves.end());
  // A store that knows nothing of it (made new): the sale sent again finds the contingency
  // document the customer holds as its own, pending, and is not issued again.
  const TRecuperacaoDoDisco r = pRecuperaVendaDoDisco(*l.Controlador, *l.Conf, deNovo);
  EXPECT_EQ(r.ChaveDaVenda, deNovo.ChaveAcessoNFCE);
  const std::optional<TNotaDaVenda> nota = fNotaDaVenda(deNovo, *l.Controlador->FDConnection1());
  ASSERT_TRUE(nota.has_value());
  EXPECT_EQ(nota->CHAVE_ACESSO, deNovo.ChaveAcessoNFCE);
  EXPECT_TRUE(nota->Pendente);
}

// A pending sale's contingency document goes to the authority as it was signed at the sale,
// byte for byte, once the online document it replaced was asked about again (an authority that
// cannot tell: nothing is sent). Whatever the authority holds, the sale ends as one authorized
// NFC-e, its contingency document, and the number its online document went out with is settled
// and recorded beside it: cancelled by substitution, voided, or denied.
TEST(ReemissaoSimulador, DocumentoGuardadoTransmitidoSemMudanca) {
  teste::SimuladorAutoridade sim(ComSchemas());
  // OutraPelaConsulta, OutraPelaInutilizacao: the online number is another document's at the
  // authority (a numbering file put back): named by the consultation (562), or found so by a
  // voiding refused as used (241) and a second consultation; never valid, nothing voided.
  enum Fim { Substituida, Inutilizada, Denegada, Pendente, OutraPelaConsulta, OutraPelaInutilizacao };
  struct Caso {
    const char* nome;
    const char* naVenda;       // the script while the sale is made
    const char* antes;          // an earlier transmission that failed, with its script; or none
    const char* naTransmissao;  // the script while it is transmitted
    bool ambasAutorizadas;      // the authority holds both documents (seeded)
    Fim fim;
  };
  const char* kFora = R"({"NFeAutorizacao4": {"http_status": 500}})";
  const char* kRegistradaSemResposta =
      R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, "NFeConsultaProtocolo4": {"http_status": 500}})";
  const char* kDenegadaSemResposta =
      R"({"NFeAutorizacao4": {"processar": true, "http_status": 500, "protNFe": {"cStat": 301}}, "NFeConsultaProtocolo4": {"http_status": 500}})";
  const Caso casos[] = {
      {"online não registrada", kFora, nullptr, "{}", false, Inutilizada},
      {"online registrada sem resposta", kRegistradaSemResposta, nullptr, "{}", false, Substituida},
      {"online denegada sem resposta", kDenegadaSemResposta, nullptr, "{}", false, Denegada},
      {"consulta indisponível na transmissão", kFora, nullptr,
       R"({"NFeConsultaProtocolo4": {"http_status": 500}})", false, Pendente},
      {"resposta da transmissão perdida", kFora, nullptr,
       R"({"NFeAutorizacao4": {"processar": true, "close": true}})", false, Inutilizada},
      // registered by an earlier transmission that never heard back: duplicity (204) now
      {"transmitida antes sem resposta", kFora,
       R"({"NFeAutorizacao4": {"processar": true, "close": true}, "NFeConsultaProtocolo4": [{}, {"http_status": 500}]})",
       "{}", false, Inutilizada},
      {"as duas autorizadas", kFora, nullptr, "{}", true, Substituida},
      {"número da online usado por outra, inutilização recusada", kFora, nullptr,
       R"({"NFeInutilizacao4": {"cStat": 241}})", false, OutraPelaInutilizacao},
      {"número da online usado por outra, dita pela consulta", kFora, nullptr,
       R"({"NFeConsultaProtocolo4": {"cStat": 562, "xMotivo": "Rejeição: Código Numérico )"
       R"(informado na Chave de Acesso difere do Código Numérico da NF-e )"
       R"([chNFe:35261212345678000195650010000000011234567890]"}})",
       false, OutraPelaConsulta},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    LojaComBase l(sim);
    sim.Roteiro(k.naVenda);
    l.EmitirPendente();
    const std::string contingencia = l.Pendente.ChaveAcessoNFCE;
    const std::string online = LerChaveOnline(l.Pasta / "nfe", contingencia);
    ASSERT_EQ(online.size(), 44u);
    const std::string numeroOnline = std::to_string(std::stoi(online.substr(25, 9)));
    EXPECT_EQ(std::stoi(l.Pendente.NumNota), std::stoi(numeroOnline) + 1);
    const std::string assinada = NFeDoArquivo(l.Arquivo(contingencia));
    ASSERT_FALSE(assinada.empty());
    if (k.ambasAutorizadas) {
      // As the authority holds them: each protocol with the digest of its document.
      const auto digest = [](const std::string& nfe) {
        const std::size_t a = nfe.find("<DigestValue>") + 13;
        return nfe.substr(a, nfe.find("</DigestValue>", a) - a);
      };
      sim.Chaves("{\"" + online + "\": {\"nProt\": \"135260000000091\", \"digVal\": \"" +
                 digest(NFeDoArquivo(l.Arquivo(online))) + "\"}, \"" + contingencia +
                 "\": {\"nProt\": \"135260000000092\", \"digVal\": \"" + digest(assinada) + "\"}}");
    }
    if (k.antes != nullptr) {
      sim.Roteiro(k.antes);
      EXPECT_THROW(l.Transmitir(), EZeltException);
      EXPECT_EQ(l.Sql("SELECT OFF_LINE FROM nota WHERE ID = " + std::to_string(l.Id)), "1");
    }
    sim.Roteiro(k.naTransmissao);
    const int envios = Pedidos(sim, "NFeAutorizacao4");
    const int eventos = Pedidos(sim, "NFeRecepcaoEvento4");
    const int inutilizacoes = Pedidos(sim, "NFeInutilizacao4");
    const auto acerto = [&] {
      return l.Sql("SELECT NUMNF, OFF_LINE, CANCELADA, PROTOCOLO_EMISSAO, PROTOCOLO_CANCELAMENTO, "
                   "VALOR_CONTABIL FROM nota WHERE CHAVE_ACESSO = '" + online + "'");
    };

    if (k.fim == Pendente) {
      EXPECT_THROW(l.Transmitir(), EZeltException);
      EXPECT_EQ(l.Sql("SELECT OFF_LINE, CHAVE_ACESSO FROM nota WHERE ID = " + std::to_string(l.Id)),
                "1|" + contingencia);
      EXPECT_EQ(LerChaveOnline(l.Pasta / "nfe", contingencia), online);
      EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4") - envios, 0);
      EXPECT_EQ(acerto(), "");
      continue;
    }
    ASSERT_NO_THROW(l.Transmitir()) << l.Retorno().Mesagem;
    EXPECT_TRUE(l.Dialogos.Falhas().empty())
        << (l.Dialogos.Transcricao().empty() ? "" : l.Dialogos.Transcricao().back().Texto);
    const std::string nota =
        l.Sql("SELECT OFF_LINE, CHAVE_ACESSO, PROTOCOLO_EMISSAO FROM nota WHERE ID = " + std::to_string(l.Id));
    EXPECT_EQ(nota.substr(0, 47), "0|" + contingencia + "|") << nota;
    EXPECT_EQ(nota.size(), 47u + 15u) << nota;
    const std::string xml = teste::LerArquivo(l.Arquivo(contingencia));
    EXPECT_NE(xml.find("<nfeProc"), std::string::npos);
    EXPECT_NE(xml.find(nota.substr(47)), std::string::npos);
    EXPECT_EQ(LerChaveOnline(l.Pasta / "nfe", contingencia), "");
    EXPECT_TRUE(l.Retorno().Resultado);
    EXPECT_EQ(l.Retorno().ChaveXml, contingencia);
    // The document of the customer's receipt, as signed at the sale.
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4") - envios, 1);
    EXPECT_EQ(UltimaNFeRecebida(sim), assinada);

    // The online document's number, settled and recorded beside the sale.
    const std::vector<std::string> registro = [&] {
      std::vector<std::string> v;
      std::stringstream t(acerto());
      for (std::string c; std::getline(t, c, '|');) v.push_back(c);
      return v;
    }();
    ASSERT_EQ(registro.size(), 6u) << acerto();
    EXPECT_EQ(registro[0], numeroOnline);
    EXPECT_EQ(registro[1], "0");
    EXPECT_EQ(registro[5], "0");
    EXPECT_EQ(Pedidos(sim, "NFeRecepcaoEvento4") - eventos, k.fim == Substituida ? 1 : 0);
    EXPECT_EQ(Pedidos(sim, "NFeInutilizacao4") - inutilizacoes,
              k.fim == Inutilizada || k.fim == OutraPelaInutilizacao ? 1 : 0);
    switch (k.fim) {
      case Substituida: {
        // Cancelled by substitution, naming the contingency document.
        const std::string corpo = sim.Requisicoes().back().Corpo;
        EXPECT_NE(corpo.find("<tpEvento>110112</tpEvento>"), std::string::npos);
        EXPECT_NE(corpo.find("<chNFe>" + online + "</chNFe>"), std::string::npos);
        EXPECT_NE(corpo.find("<chNFeRef>" + contingencia + "</chNFeRef>"), std::string::npos);
        EXPECT_EQ(registro[2], "1");
        EXPECT_EQ(registro[3].size(), 15u);
        EXPECT_EQ(registro[4].size(), 15u);
        break;
      }
      case Inutilizada: {
        const std::string corpo = sim.Requisicoes().back().Corpo;
        EXPECT_NE(corpo.find("<nNFIni>" + numeroOnline + "</nNFIni>"), std::string::npos) << corpo;
        EXPECT_NE(corpo.find("<nNFFin>" + numeroOnline + "</nNFFin>"), std::string::npos);
        EXPECT_EQ(registro[2], "1");
        EXPECT_EQ(registro[3], "");
        EXPECT_EQ(registro[4].size(), 15u);
        break;
      }
      case Denegada:
        EXPECT_EQ(registro[2], std::to_string(kNotaDenegada));
        EXPECT_EQ(registro[3].size(), 15u);
        EXPECT_EQ(registro[4], "");
        break;
      case OutraPelaConsulta:
      case OutraPelaInutilizacao:
        EXPECT_EQ(registro[2], "1");
        EXPECT_EQ(registro[3], "");
        EXPECT_EQ(registro[4], "");
        EXPECT_NE(l.Sql("SELECT RETORNO FROM nota WHERE CHAVE_ACESSO = '" + online + "'")
                      .find("é de outra NFC-e"),
                  std::string::npos);
        break;
      case Pendente:
        break;
    }
  }
}

// An online attempt the authority does not know is voided only while nothing else holds its
// number: a document of another key with that number in the save folder (another till's, a
// copy put back) keeps the settlement open, nothing sent, and it is voided once that is gone.
TEST(ReemissaoSimulador, OnlineNaoRegistradaNaoInutilizadaComOutroDocumentoDoNumero) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro(R"({"NFeAutorizacao4": {"http_status": 500}})");
  l.EmitirPendente();
  const std::string contingencia = l.Pendente.ChaveAcessoNFCE;
  const std::string online = LerChaveOnline(l.Pasta / "nfe", contingencia);
  ASSERT_EQ(online.size(), 44u);
  std::string outra = online.substr(0, 43);
  outra[35] = outra[35] == '7' ? '8' : '7';  // another numeric code, the same number
  int digito = 0;
  ASSERT_TRUE(DigitoDaChaveDeAcesso(outra, digito));
  outra += static_cast<char>('0' + digito);
  const auto bloqueio = l.Pasta / "nfe" / (outra + "-nfe.xml");
  teste::GravarArquivo(bloqueio, "<NFe/>");

  sim.Roteiro("{}");
  const int inutilizacoes = Pedidos(sim, "NFeInutilizacao4");
  try {
    l.Transmitir();
  } catch (const EZeltException&) {
    // The settlement of the online number may be said as the run's failure: what counts is below.
  }
  const auto anulada = [&] {
    return l.Sql("SELECT CANCELADA || '|' || length(PROTOCOLO_CANCELAMENTO) FROM nota WHERE "
                 "CHAVE_ACESSO = '" + online + "'");
  };
  EXPECT_EQ(Pedidos(sim, "NFeInutilizacao4"), inutilizacoes);
  EXPECT_EQ(anulada(), std::to_string(kNotaEmAcerto) + "|0");  // the settlement still open
  EXPECT_NE(teste::LerArquivo(l.Pasta / "log_operacoes.txt").find(outra), std::string::npos);

  std::filesystem::remove(bloqueio);
  try {
    l.Transmitir();
  } catch (const EZeltException&) {
  }
  EXPECT_EQ(Pedidos(sim, "NFeInutilizacao4"), inutilizacoes + 1);
  EXPECT_EQ(anulada(), "1|15");
}

// The machine's clock in a zone whose date is always after the state's (a till kept in UTC is a
// day ahead from 21:00 to midnight in Brazil); its UTC the real one.
class RelogioDaMaquinaAdiantado final : public TRelogio {
 public:
  TDateTime Agora() const override { return RelogioDoSistema().AgoraUTC().IncMinutes(24 * 60); }
  TDateTime AgoraUTC() const override { return RelogioDoSistema().AgoraUTC(); }
};

// A pending contingency document whose number the authority holds as another document's (539,
// naming it) or as voided (206): sent again it would be refused for ever. Its transmission
// makes the sale a new online document with the next number, authorized and printed; the
// refused one keeps a row of its own, never valid (outra_nfce, inutilizado), naming the new
// one, dated as the document is; and the shop is told the customer's receipt must be replaced.
// The sales system's "C" of such a sale cancels its new document.
// The authority's two refusals of a number at a transmission, and the ledger's state of the
// refused document's number once its sale has a new one.
struct TRecusaDoNumero {
  int cStat;
  const char* estado;
};
constexpr TRecusaDoNumero kRecusasDoNumero[] = {{539, "outra_nfce"}, {206, "inutilizado"}};

TEST(ReemissaoSimulador, RecusadaPeloNumeroGanhaNovoNumero) {
  teste::SimuladorAutoridade sim(ComSchemas());
  const RelogioDaMaquinaAdiantado relogio;
  for (const TRecusaDoNumero k : kRecusasDoNumero) {
    SCOPED_TRACE(k.cStat);
    LojaComBase l(sim, relogio);
    const std::string recusada = l.EmitirEmContingenciaNoLivro(sim);
    ASSERT_EQ(recusada.substr(34, 1), "9");
    const std::string outra = "35261212345678000195650010000000011234567890";
    sim.Roteiro(R"({"NFeAutorizacao4": [{"protNFe": {"cStat": )" + std::to_string(k.cStat) +
                (k.cStat == 539 ? R"(, "xMotivo": "Rejeição: Duplicidade de NF-e com diferença )"
                                  R"(na Chave de Acesso [chNFe:)" + outra + R"(]")" : std::string()) +
                R"(}}, {}]})");
    // The document the authority names is nothing this till knows: the person at the panel
    // says it is another sale's.
    if (k.cStat == 539) l.Dialogos.Acrescentar("reissue.number-of-other", "Sim");
    l.Dialogos.Acrescentar("reissue.reprint", "OK");
    const std::string numeroAntes = l.Pendente.NumNota;
    TExecucoesNFCe execucoes(*l.Controlador, *l.Conf);
    if (k.cStat == 539) {
      ASSERT_NO_THROW(l.Transmitir()) << l.Retorno().Mesagem;
    } else {
      // The sales system's "C" of that sale: transmitted first, then its new document cancelled.
      ASSERT_TRUE(execucoes.fCancelaUltimaNFCe(recusada + "-nfe.xml", "Cancelamento por erro de digitacao"))
          << l.Retorno().Mesagem;
      EXPECT_EQ(l.Sql("SELECT CANCELADA || '|' || length(PROTOCOLO_CANCELAMENTO) FROM nota WHERE ID = " +
                      std::to_string(l.Id)),
                "1|15");
    }
    EXPECT_TRUE(l.Dialogos.Falhas().empty());
    const std::string nota = l.Sql("SELECT NUMNF || '|' || OFF_LINE || '|' || CHAVE_ACESSO || '|' || "
                                   "IMPRESSA FROM nota WHERE ID = " + std::to_string(l.Id));
    const std::string nova = l.Retorno().ChaveXml;
    ASSERT_EQ(nova.size(), 44u) << l.Retorno().Mesagem;
    EXPECT_EQ(nova.substr(34, 1), "1");
    EXPECT_EQ(nota, std::to_string(std::stoi(numeroAntes) + 1) + "|0|" + nova + "|1");
    EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + recusada + "'"), k.estado);
    EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + nova + "'"),
              k.cStat == 539 ? "autorizado" : "cancelado");
    EXPECT_EQ(l.Sql("SELECT NUMNF || '|' || CANCELADA || '|' || CHAVE_CONTINGENCIA FROM nota "
                    "WHERE CHAVE_ACESSO = '" + recusada + "'"),
              numeroAntes + "|1|" + nova);
    // The refused document's row ("Sem valor" on the panel) is of the document's own day, in
    // the state's time as its dhEmi, never of the machine's clock.
    const std::string dhEmi(TrechoEntre(teste::LerArquivo(l.Arquivo(recusada)), "<dhEmi>", "</dhEmi>"));
    ASSERT_EQ(dhEmi.size(), 25u);
    EXPECT_EQ(l.Sql("SELECT DATA_EMISSAO FROM nota WHERE CHAVE_ACESSO = '" + recusada + "'"), dhEmi.substr(0, 10));
    std::string aviso;
    for (const auto& caixa : l.Dialogos.Transcricao())
      if (caixa.Id == "reissue.reprint") aviso = caixa.Texto;
    // The box never breaks "NFC-e" at its hyphen, and names the keys at its end, one a line.
    EXPECT_NE(aviso.find("o cupom entregue ao consumidor é da NFC\u2011e " + numeroAntes), std::string::npos)
        << aviso;
    EXPECT_NE(aviso.find("(sem valor): " + recusada + "\n"), std::string::npos) << aviso;
    EXPECT_NE(aviso.find("Se ele já foi embora"), std::string::npos) << aviso;
    EXPECT_EQ(aviso.find(outra) != std::string::npos, k.cStat == 539) << aviso;
    EXPECT_NE(aviso.find("impresso agora"), std::string::npos) << aviso;
    // The next sale goes above the new number.
    EXPECT_GT(std::stoi(l.NovaVenda().NumNota), std::stoi(numeroAntes) + 1);
    // The store losing the refused document's row (made new, put back): the save folder's look
    // never takes it back as the sale's pending document.
    EXPECT_TRUE(SemValor(l.Pasta / "nfe", recusada));
    l.Sql("DELETE FROM nota WHERE CHAVE_ACESSO = '" + recusada + "'; DELETE FROM NFCE_LIVRO WHERE "
          "CHAVE = '" + recusada + "'");
    EXPECT_TRUE(pRecuperaDoDisco(*l.Controlador, *l.Conf).Procurou);
    EXPECT_EQ(l.Sql("SELECT count(*) FROM nota WHERE CHAVE_ACESSO = '" + recusada + "'"), "0");
  }
}

// The text of the last box of that id the script answered; "" when none came up.
std::string TextoDaCaixa(const TDialogosRoteiro& d, const std::string& id) {
  std::string texto;
  for (const auto& caixa : d.Transcricao())
    if (caixa.Id == id) texto = caixa.Texto;
  return texto;
}

// The sale's online NFC-e authorized with its answer lost, then the machine put back from
// before it (store, ledger, numbering file, the XML and the record of the sale gone): sent again
// while the authority is out of reach, the sale gets a contingency document on the same number,
// pending, whose transmission the authority refuses 539 naming the sale's own NFC-e.
struct LojaCom539DaPropriaVenda : LojaComBase {
  std::string Propria, Recusada, IdNota;
  int Envios = 0;

  explicit LojaCom539DaPropriaVenda(teste::SimuladorAutoridade& sim) : LojaComBase(sim) {
    Rede.Conectado = true;
    sim.Roteiro("{}");
    TMovimento online = NovaVenda();
    online.NumPedido = "6001";
    EXPECT_TRUE(Emissao->fEmiteNFCe(online)) << Retorno().Mesagem;
    Propria = online.ChaveAcessoNFCE;
    Sql("DELETE FROM NFCE_LIVRO");
    teste::GravarArquivo(Dados() / kArquivoNumeracao,
                         "[NFCe]\nNumero=" + std::to_string(std::stoi(online.NumNota) - 1) + "\n");
    TMovimento venda = NovaVenda();
    venda.NumPedido = "6001";
    EXPECT_EQ(venda.NumNota, online.NumNota);
    Recusada = ContingenciaDaVenda(sim, venda);
    IdNota = std::to_string(Id);
    fs::rename(Arquivo(Propria), Pasta / "guardado.xml");
    fs::remove(ArquivoDaVenda(Pasta / "nfe", Controlador->IdCaixa(), "6001"));
    sim.Roteiro("{}");
    Envios = Pedidos(sim, "NFeAutorizacao4");
  }
  std::string Nota() const {
    return Sql("SELECT OFF_LINE || '|' || CHAVE_ACESSO || '|' || IFNULL(RECUSA_CSTAT, '') FROM nota "
               "WHERE ID = " + IdNota);
  }
};

// A 539 naming a document nothing on the till knows is asked about only once the authority
// says what it holds, in the shop's words (the keys labelled at the end), and every answer
// works: "Cancelar" keeps the sale waiting for the shop's answer, said by the note, the panel's
// round and the window; "Não" (this sale's) adopts it with its protocol, the contingency
// document never valid, the shop told where to get the DANFE of a document whose XML is gone;
// with that XML back in the save folder (vouched for by the authority) it is the sale's own
// without asking, and its receipt is printed in place of the customer's. Nothing is ever issued
// again: the authority gets the refused document alone, once a transmission.
TEST(AcertoDoNumeroSimulador, CadaRespostaDaLojaFunciona) {
  teste::SimuladorAutoridade sim(ComSchemas());
  {
    SCOPED_TRACE("decidir depois");
    LojaCom539DaPropriaVenda l(sim);
    l.Dialogos.Acrescentar("reissue.number-of-other", "Cancelar");
    ASSERT_NO_THROW(l.Transmitir());
    EXPECT_TRUE(l.Dialogos.Falhas().empty());
    EXPECT_EQ(l.Dialogos.Ids(), std::vector<std::string>{"reissue.number-of-other"});
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), l.Envios + 1);
    EXPECT_EQ(l.Nota(), "1|" + l.Recusada + "|539");
    // The question: what the authority holds, what each answer does, the keys at the end only.
    const std::string pergunta = TextoDaCaixa(l.Dialogos, "reissue.number-of-other");
    const std::size_t chaves = pergunta.find("\n\nChaves de acesso:\n");
    ASSERT_NE(chaves, std::string::npos) << pergunta;
    EXPECT_EQ(pergunta.find(l.Propria), pergunta.rfind(l.Propria)) << pergunta;
    EXPECT_GT(pergunta.find(l.Propria), chaves) << pergunta;
    EXPECT_GT(pergunta.find(l.Recusada), chaves) << pergunta;
    EXPECT_NE(pergunta.find(", autorizada em "), std::string::npos) << pergunta;
    for (const char* resposta : {"\nSim: ", "\nNão: ", "\nCancelar: "})
      EXPECT_NE(pergunta.find(resposta), std::string::npos) << resposta << "\n" << pergunta;
    // Each answer that cannot be undone says so, and what it does, before it is given.
    for (const char* resposta : {"\nSim: ", "\nNão: ", "\nCancelar: "}) {
      const std::size_t inicio = pergunta.find(resposta);
      const std::string linha = pergunta.substr(inicio + 1, pergunta.find('\n', inicio + 1) - inicio - 1);
      EXPECT_EQ(linha.find("Não pode ser desfeito.") != std::string::npos,
                std::string(resposta) != "\nCancelar: ") << linha;
    }
    EXPECT_NE(pergunta.find("fica sem valor para sempre, esta venda é emitida de novo com o próximo número"),
              std::string::npos) << pergunta;
    // Said wherever the shop looks: the note, the window's start and the panel's round.
    const std::string retorno = l.Sql("SELECT RETORNO FROM nota WHERE ID = " + l.IdNota);
    EXPECT_NE(retorno.find("aguarda a resposta da loja no painel de NFC-e"), std::string::npos) << retorno;
    EXPECT_NE(retorno.find("dona do número"), std::string::npos) << retorno;
    const std::string numero = std::to_string(std::stoi(l.Recusada.substr(25, 9)));
    EXPECT_EQ(AvisoDasNotasAguardandoALoja(*l.Controlador->FDConnection1()),
              "A NFC-e " + numero + " aguarda a resposta da loja: selecione-a no painel de NFC-e e "
              "use \"Emitir Offline\" (o Retorno dela diz o que conferir).");
  }
  {
    SCOPED_TRACE("desta venda, sem o XML");
    LojaCom539DaPropriaVenda l(sim);
    l.Dialogos.Acrescentar("reissue.number-of-other", "Nao");
    l.Dialogos.Acrescentar("reissue.reprint", "OK");
    ASSERT_NO_THROW(l.Transmitir()) << l.Retorno().Mesagem;
    EXPECT_TRUE(l.Dialogos.Falhas().empty());
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), l.Envios + 1);
    EXPECT_EQ(l.Sql("SELECT OFF_LINE || '|' || CHAVE_ACESSO || '|' || length(PROTOCOLO_EMISSAO) || '|' || "
                    "CANCELADA || '|' || IFNULL(RECUSA_CSTAT, '') FROM nota WHERE ID = " + l.IdNota),
              "0|" + l.Propria + "|15|0|");
    EXPECT_EQ(l.Sql("SELECT CANCELADA || '|' || CHAVE_CONTINGENCIA FROM nota WHERE CHAVE_ACESSO = '" +
                    l.Recusada + "'"),
              "1|" + l.Propria);
    EXPECT_EQ(l.Sql("SELECT ESTADO || '|' || VENDA FROM NFCE_LIVRO WHERE CHAVE = '" + l.Propria + "'"),
              "autorizado|6001");
    EXPECT_NE(l.Retorno().Mesagem.find("nunca terá valor"), std::string::npos) << l.Retorno().Mesagem;
    // Its receipt printed from what the till holds, in place of the never-valid one.
    EXPECT_NE(l.Retorno().Mesagem.find("o cupom dela foi impresso agora"), std::string::npos)
        << l.Retorno().Mesagem;
    EXPECT_NE(TextoDaCaixa(l.Dialogos, "reissue.reprint").find("foi impresso agora"),
              std::string::npos);
    EXPECT_EQ(l.Sql("SELECT IMPRESSA FROM nota WHERE ID = " + l.IdNota), "1");
    EXPECT_FALSE(std::filesystem::exists(l.Arquivo(l.Propria)));
    EXPECT_EQ(AvisoDasNotasAguardandoALoja(*l.Controlador->FDConnection1()), "");
  }
  {
    SCOPED_TRACE("o XML de volta");
    LojaCom539DaPropriaVenda l(sim);
    fs::rename(l.Pasta / "guardado.xml", l.Arquivo(l.Propria));
    l.Dialogos.Acrescentar("reissue.reprint", "OK");
    ASSERT_NO_THROW(l.Transmitir()) << l.Retorno().Mesagem;
    EXPECT_TRUE(l.Dialogos.Falhas().empty());
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), l.Envios + 1);
    EXPECT_EQ(l.Sql("SELECT OFF_LINE || '|' || CHAVE_ACESSO || '|' || length(PROTOCOLO_EMISSAO) || '|' || "
                    "CANCELADA FROM nota WHERE ID = " + l.IdNota),
              "0|" + l.Propria + "|15|0");
    EXPECT_TRUE(SemValor(l.Pasta / "nfe", l.Recusada));
    const std::string aviso = TextoDaCaixa(l.Dialogos, "reissue.reprint");
    EXPECT_NE(aviso.find("Nada foi emitido de novo"), std::string::npos) << aviso;
    EXPECT_NE(aviso.find("impresso agora"), std::string::npos) << aviso;
    EXPECT_EQ(l.Sql("SELECT count(*) FROM nota WHERE OFF_LINE = '1' AND CANCELADA = 0"), "0");
  }
}

// The key of that key's number and date with another emission form and numeric code (another
// document of the number), its check digit computed.
std::string OutraChaveDoNumero(const std::string& chave, int nNF, char tpEmis, const std::string& cNF) {
  std::ostringstream numero;
  numero.width(9);
  numero.fill('0');
  numero << nNF;
  const std::string k43 = chave.substr(0, 25) + numero.str() + tpEmis + cNF;
  int dv = 0;
  EXPECT_TRUE(DigitoDaChaveDeAcesso(k43, dv));
  return k43 + std::to_string(dv);
}

// The authority's refusal of a transmission as another document's number (539) naming that key,
// then authorizations.
std::string Roteiro539(const std::string& outra) {
  return R"({"NFeAutorizacao4": [{"protNFe": {"cStat": 539, "xMotivo": "Rejeição: Duplicidade de )"
         R"(NF-e com diferença na Chave de Acesso [chNFe:)" + outra + R"(]"}}, {}]})";
}

// Two tills on one numbering file, put back from the morning's copy: this till reserves its next
// number above its own ledger (the file is behind it) and prints a contingency receipt on it,
// while another till had used that number since the copy. The 539 naming that till's document
// is settled without asking anyone: a number reserved on a file behind this till's own ledger
// is another till's; the sale gets a new number and its receipt is printed again.
TEST(AcertoDoNumeroSimulador, NumeracaoAtrasDoCaixaNaoPerguntaDeQuemEONumero) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  std::int64_t id = 0;
  const int usado = std::stoi(l.AutorizadaDaVenda("7101", id).NumNota);
  teste::GravarArquivo(l.Dados() / kArquivoNumeracao, "[NFCe]\nNumero=" + std::to_string(usado - 1) + "\n");
  sim.Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
              R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})");
  TEmissaoNFCe emissao(*l.Controlador, *l.Conf);
  emissao.NumerarVenda = true;
  TMovimento venda = Venda("");
  venda.NumPedido = "7102";
  EXPECT_FALSE(emissao.fEmiteNFCe(venda)) << l.Retorno().Mesagem;
  ASSERT_EQ(venda.NumNota, std::to_string(usado + 1)) << "acima dos números deste caixa";
  const std::string recusada = venda.ChaveAcessoNFCE;
  ASSERT_EQ(recusada[34], '9');
  venda.Offline = true;
  l.Pendente = venda;
  l.Id = registrarNFCe(venda, *l.Controlador->FDConnection1(), RelogioDoSistema().Agora());
  pLivroRegistra(*l.Controlador->FDConnection1(), recusada, 2, TEstadoNumero::Contingencia, l.Id, "");

  sim.Roteiro(Roteiro539(OutraChaveDoNumero(recusada, usado + 1, '1', "87654321")));
  l.Dialogos.Acrescentar("reissue.reprint", "OK");
  ASSERT_NO_THROW(l.Transmitir()) << l.Retorno().Mesagem;
  EXPECT_TRUE(l.Dialogos.Falhas().empty());
  EXPECT_EQ(l.Dialogos.Ids(), std::vector<std::string>{"reissue.reprint"});
  const std::string nova = l.Sql("SELECT CHAVE_ACESSO FROM nota WHERE ID = " + std::to_string(l.Id));
  EXPECT_EQ(l.Sql("SELECT NUMNF || '|' || OFF_LINE FROM nota WHERE ID = " + std::to_string(l.Id)),
            std::to_string(usado + 2) + "|0");
  EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + recusada + "'"), "outra_nfce");
  EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + nova + "'"), "autorizado");
  EXPECT_TRUE(l.NoLogTrecho("o arquivo de numeração estava abaixo dos números que este caixa"));
}

// A replacement written into the save folder by anyone (a "<K>-semvalor.ini" naming K3 beside a
// printed contingency NFC-e K, and K3's file copied from K with its number changed) is not the
// sale's: its signature does not verify over what it claims. K goes on its ordinary road: sent
// and authorized, its receipt the customer's, and the mark that called it never valid removed.
TEST(AcertoDoNumeroSimulador, SubstitutaSemAssinaturaDaLojaNaoEAdotada) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  TMovimento venda = l.NovaVenda();
  venda.NumPedido = "7201";
  const std::string chave = l.ContingenciaDaVenda(sim, venda);
  const int numero = std::stoi(venda.NumNota);
  const std::string forjada = OutraChaveDoNumero(chave, numero + 5, '9', chave.substr(35, 8));
  std::string xml = SubstituirTudo(teste::LerArquivo(l.Arquivo(chave)), chave, forjada);
  xml = SubstituirTudo(xml, "<nNF>" + std::to_string(numero) + "</nNF>",
                       "<nNF>" + std::to_string(numero + 5) + "</nNF>");
  teste::GravarArquivo(l.Arquivo(forjada), xml);
  MarcarSemValor(l.Pasta / "nfe", chave, "NFC-e recusada (539)", forjada, 539);

  sim.Roteiro("{}");
  const int envios = Pedidos(sim, "NFeAutorizacao4");
  ASSERT_NO_THROW(l.Transmitir()) << l.Retorno().Mesagem;
  EXPECT_TRUE(l.Dialogos.Falhas().empty());
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), envios + 1);
  EXPECT_EQ(l.Sql("SELECT OFF_LINE || '|' || CHAVE_ACESSO || '|' || length(PROTOCOLO_EMISSAO) FROM nota "
                  "WHERE ID = " + std::to_string(l.Id)),
            "0|" + chave + "|15");
  EXPECT_EQ(l.Sql("SELECT count(*) FROM nota WHERE CHAVE_ACESSO = '" + forjada + "'"), "0");
  EXPECT_FALSE(SemValor(l.Pasta / "nfe", chave));
  EXPECT_TRUE(l.NoLogTrecho("NFC-e " + forjada + " da pasta dos XML não tomada como documento da "
                            "venda 7201: a assinatura não confere"));
}

// A contingency NFC-e whose receipt the customer took, never transmitted, its XML then lost: the
// sale sent again is issued once more on its number with a new key, and the answer says what it
// is: the customer's receipt never valid, the new one printed to hand over in its place; the
// lost document's row says "Sem valor" on the panel, naming the new one.
TEST(AcertoDoNumeroSimulador, ContingenciaSemXmlEmitidaDeNovoDizQueOCupomNaoVale) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  l.Rede.Conectado = true;
  teste::ItemVenda item;
  item.Numero = "7301";
  teste::GravarItens(l.Dados() / "VENDA8.DBF", teste::SistemaVendas::Gorvel, {item});
  teste::GravarForpag(l.Dados() / "FORPAG.DBF", teste::SistemaVendas::Gorvel, {{"7301", "CD", "10.00"}});
  sim.Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
              R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})");
  TExecucoesNFCe execucoes(*l.Controlador, *l.Conf);
  execucoes.fColetaDadosNFCe("1", "VENDA8.DBF");
  const std::string antiga = l.Retorno().ChaveXml;
  ASSERT_EQ(antiga.size(), 44u) << l.Retorno().Mesagem;
  ASSERT_EQ(antiga[34], '9');
  ASSERT_EQ(l.Sql("SELECT IMPRESSA FROM nota WHERE CHAVE_ACESSO = '" + antiga + "'"), "1");
  fs::remove(l.Arquivo(antiga));

  sim.Roteiro("{}");
  execucoes.fColetaDadosNFCe("1", "VENDA8.DBF");
  const std::string nova = l.Retorno().ChaveXml;
  EXPECT_TRUE(l.Retorno().Resultado) << l.Retorno().Mesagem;
  ASSERT_EQ(nova.size(), 44u);
  EXPECT_NE(nova, antiga);
  EXPECT_EQ(nova.substr(25, 9), antiga.substr(25, 9));
  const std::string& mensagem = l.Retorno().Mesagem;
  EXPECT_EQ(mensagem.rfind("Operação efetuada com sucesso!", 0), 0u) << mensagem;
  EXPECT_NE(mensagem.find("O cupom entregue ao consumidor, da NFC-e em contingência " +
                          std::to_string(std::stoi(antiga.substr(25, 9))) + " [" + antiga +
                          "], nunca terá valor"),
            std::string::npos)
      << mensagem;
  EXPECT_NE(mensagem.find("Entregue ao consumidor o novo cupom, impresso agora"), std::string::npos)
      << mensagem;
  EXPECT_EQ(l.Sql("SELECT CANCELADA || '|' || CHAVE_CONTINGENCIA FROM nota WHERE CHAVE_ACESSO = '" +
                  antiga + "'"),
            "1|" + nova);
  TNotaPainel semValor;
  ASSERT_TRUE(LerNota(*l.Controlador->FDConnection1(),
                      std::stoll(l.Sql("SELECT ID FROM nota WHERE CHAVE_ACESSO = '" + antiga + "'")),
                      semValor));
  EXPECT_TRUE(semValor.SemValor());
}

// A power cut in "Emitir Offline" of a contingency document refused for its number (539, the
// person at the panel confirming the document it names another sale's; 206, voided), after the
// sale's new document reached the disk, the record of its sales and the authority, and before
// the store's transaction: the store is as it was before the transmission. The next "Emitir
// Offline" sends nothing again and takes no number: the note takes the new document, authorized
// as the authority says, and the refused one's row names it, its number recorded as the
// authority refused it (another NFC-e's, or voided); nothing is left to transmit.
TEST(AcertoDoNumeroSimulador, QuedaNoAcertoDoNumeroNaoEmiteDeNovo) {
  teste::SimuladorAutoridade sim(ComSchemas());
  for (const TRecusaDoNumero k : kRecusasDoNumero) {
    SCOPED_TRACE(k.cStat);
    LojaComBase l(sim);
    TMovimento venda = l.NovaVenda();
    venda.NumPedido = "8001";
    const std::string recusada = l.ContingenciaDaVenda(sim, venda);
    const std::string id = std::to_string(l.Id);
    const fs::path copia = l.Pasta / "antes.sqlite";
    l.Sql("VACUUM INTO '" + copia.string() + "'");

    if (k.cStat == 539) {
      sim.Roteiro(Roteiro539("35261212345678000195650010000000011234567890"));
      l.Dialogos.Acrescentar("reissue.number-of-other", "Sim");
    } else {
      sim.Roteiro(R"({"NFeAutorizacao4": [{"protNFe": {"cStat": 206}}, {}]})");
    }
    l.Dialogos.Acrescentar("reissue.reprint", "OK");
    ASSERT_NO_THROW(l.Transmitir()) << l.Retorno().Mesagem;
    const std::string nova = l.Sql("SELECT CHAVE_ACESSO FROM nota WHERE ID = " + id);
    ASSERT_NE(nova, recusada);
    // The cut: every file written, the store's transaction lost.
    l.Sql("ATTACH '" + copia.string() + "' AS c; DELETE FROM nota; INSERT INTO nota SELECT * FROM "
          "c.nota; DELETE FROM notaItens; INSERT INTO notaItens SELECT * FROM c.notaItens; DELETE FROM "
          "forpag; INSERT INTO forpag SELECT * FROM c.forpag; DELETE FROM NFCE_LIVRO; INSERT INTO "
          "NFCE_LIVRO SELECT * FROM c.NFCE_LIVRO;");
    ASSERT_EQ(l.Sql("SELECT CHAVE_ACESSO || '|' || OFF_LINE FROM nota WHERE ID = " + id), recusada + "|1");

    const int envios = Pedidos(sim, "NFeAutorizacao4");
    const std::string numeracao = l.NumeroGuardado();
    l.Dialogos.Acrescentar("reissue.reprint", "OK");
    ASSERT_NO_THROW(l.Transmitir()) << l.Retorno().Mesagem;
    EXPECT_TRUE(l.Dialogos.Falhas().empty());
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), envios);
    EXPECT_EQ(l.NumeroGuardado(), numeracao);
    EXPECT_EQ(l.Sql("SELECT OFF_LINE || '|' || CHAVE_ACESSO FROM nota WHERE ID = " + id), "0|" + nova);
    EXPECT_EQ(l.Sql("SELECT CANCELADA || '|' || CHAVE_CONTINGENCIA FROM nota WHERE CHAVE_ACESSO = '" +
                    recusada + "'"),
              "1|" + nova);
    EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + recusada + "'"), k.estado);
    EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + nova + "'"), "autorizado");
    EXPECT_EQ(l.Sql("SELECT count(*) FROM nota WHERE CANCELADA = 0"), "1");
    EXPECT_EQ(l.Sql("SELECT count(*) FROM nota WHERE OFF_LINE = '1' AND CANCELADA = 0"), "0");
  }
}

// The keys the simulator authorized (cStat 100) in the requests from the one of index desde on.
std::vector<std::string> AutorizadasDesde(const teste::SimuladorAutoridade& sim, std::size_t desde) {
  std::vector<std::string> chaves;
  const std::vector<teste::RequisicaoRegistrada> r = sim.Requisicoes();
  for (std::size_t i = desde; i < r.size(); ++i) {
    if (r[i].Caminho() != "/ws/NFeAutorizacao4") continue;
    const std::size_t p = r[i].Resumo.find("<protNFe");
    if (p == std::string::npos) continue;
    const std::string_view prot = std::string_view(r[i].Resumo).substr(p);
    if (TrechoEntre(prot, "<cStat>", "</cStat>") == "100")
      chaves.emplace_back(TrechoEntre(prot, "<chNFe>", "</chNFe>"));
  }
  return chaves;
}

// A power cut at every synced write of "Emitir Offline" of a contingency NFC-e refused 539 for
// a number another till's document holds (the person at the panel confirms it another sale's):
// the sale's new document, its record beside the documents, the refused one's mark never valid,
// the numbering and the store's transactions. The sale was made by the sales system's run while
// the authority was out of reach; the cut child is killed before its next sync and the store
// loses what was not committed. Then the shop goes on as it does: the sales system sends the
// sale again, and "Emitir Offline" is pressed on every note still pending (the person answering
// as before). Whatever the cut, the end state is one: one NFC-e authorized for the sale, its
// own note authorized with it; the refused document never valid, its row naming the new one, and
// the new one named in the sale's record; the save folder holding those two documents and no
// third; nothing pending, no open ledger row, no settlement open.
TEST(ReemissaoSimulador, QuedaEmCadaGravacaoDoAcertoDo539) {
  teste::SimuladorAutoridade sim;  // the documents' schema is other cases' concern: each round is cheaper
  LojaComBase l(sim);
  l.Controlador->FecharConexao();  // each child opens its own
  const fs::path nfe = l.Pasta / "nfe";
  teste::ItemVenda item;
  item.Numero = "8101";
  teste::GravarItens(l.Dados() / "VENDA8.DBF", teste::SistemaVendas::Gorvel, {item});
  teste::GravarForpag(l.Dados() / "FORPAG.DBF", teste::SistemaVendas::Gorvel, {{"8101", "CD", "10.00"}});
  teste::PastaDescartavel relatos("zelt_corte_relatos");
  // The work of a child: what it said goes to a file the parent shows.
  const auto noFilho = [&](const std::string& nome, const std::function<void(std::string&)>& trabalho) {
    return [&, nome, trabalho] {
      std::string relato;
      l.Controlador->AbrirConexao();
      try {
        trabalho(relato);
      } catch (const std::exception& e) {
        relato += std::string("exceção: ") + e.what() + "\n";
      }
      for (const auto& caixa : l.Dialogos.Transcricao()) relato += "caixa " + caixa.Id + ": " + caixa.Resposta + "\n";
      teste::GravarArquivo(relatos / nome, relato);
    };
  };
  // The sale while the authority is out of reach: a contingency document, pending. Then another
  // till of the shop, whose numbering file stood behind, has that number authorized.
  ASSERT_FALSE(teste::MortoPorSinal(SIGKILL, [] {}, noFilho("venda.txt", [&](std::string& relato) {
    l.Rede.Conectado = true;
    sim.Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
                R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})");
    TExecucoesNFCe execucoes(*l.Controlador, *l.Conf);
    execucoes.fColetaDadosNFCe("1", "VENDA8.DBF");
    relato += l.Retorno().Mesagem + "\n";
    sim.Roteiro("{}");
    LojaComBase outra(sim);
    const int numero = std::stoi(l.Sql("SELECT NUMNF FROM nota"));
    teste::GravarArquivo(outra.Dados() / kArquivoNumeracao, "[NFCe]\nNumero=" + std::to_string(numero - 1) + "\n");
    TMovimento venda = outra.NovaVenda();
    venda.NumPedido = "7001";
    outra.Emissao->fEmiteNFCe(venda);
    relato += outra.Retorno().Mesagem + " [" + venda.ChaveAcessoNFCE + "]\n";
  })));
  l.Controlador->AbrirConexao();
  l.Controlador->FecharConexao();  // the store checkpointed whole into its file
  const std::string id = l.Sql("SELECT ID FROM nota WHERE NUMERO = '8101'");
  const std::string numero = l.Sql("SELECT NUMNF FROM nota WHERE NUMERO = '8101'");
  const std::string recusada = l.Sql("SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = '8101'");
  ASSERT_EQ(recusada.size(), 44u) << teste::LerArquivo(relatos / "venda.txt");
  ASSERT_EQ(recusada[34], '9');
  ASSERT_EQ(AutorizadasDesde(sim, 0).size(), 1u) << teste::LerArquivo(relatos / "venda.txt");
  teste::PastaDescartavel copia("zelt_corte_copia");
  fs::copy(*l.Pasta, *copia, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string caixa = l.Controlador->IdCaixa();

  std::string cortado = "?";
  for (int n = 0; !cortado.empty(); ++n) {
    ASSERT_LT(n, 80);
    // The state before the transmission, its numbering moved on past every earlier round's
    // numbers (the authority remembers them).
    for (const auto& e : fs::directory_iterator(*l.Pasta)) fs::remove_all(e.path());
    fs::copy(*copia, *l.Pasta, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    {
      TZeltIniFile ini(l.Dados() / kArquivoNumeracao);
      ini.WriteString("NFCe", "Numero", std::to_string(std::stoi(numero) + 10 * n));
      teste::GravarArquivo(l.Dados() / kArquivoNumeracao, ini.Text());
    }
    const std::size_t desde = sim.Requisicoes().size();
    cortado = teste::CortadoNaSincronia(
        n, *l.Pasta, teste::QuedaDeEnergia::BaseSqlite(l.Base), noFilho("acerto.txt", [&](std::string&) {
          l.Dialogos.Acrescentar("reissue.number-of-other", "Sim");
          pEmiteNFCeOffline(*l.Controlador, *l.Conf, std::stoll(id), numero);
        }));
    SCOPED_TRACE("corte " + std::to_string(n) + (cortado.empty() ? ": nenhum" : " antes da sincronia de " + cortado));
    EXPECT_FALSE(teste::MortoPorSinal(SIGKILL, [] {}, noFilho("depois.txt", [&](std::string& relato) {
      TExecucoesNFCe execucoes(*l.Controlador, *l.Conf);
      execucoes.fColetaDadosNFCe("1", "VENDA8.DBF");
      relato += "venda enviada de novo: " + l.Retorno().Mesagem + " [" + l.Retorno().ChaveXml + "]\n";
      execucoes.pRegularizaPendencias();
      std::vector<std::pair<std::int64_t, std::string>> pendentes;
      TSqlComando q = l.Controlador->FDConnection1()->Preparar(
          "SELECT ID, NUMNF FROM nota WHERE OFF_LINE = '1' AND CANCELADA = 0");
      while (q.Proximo()) pendentes.emplace_back(q.Inteiro(0), q.Texto(1));
      for (const auto& [nota, nnf] : pendentes) {
        if (l.Dialogos.Restantes().empty()) l.Dialogos.Acrescentar("reissue.number-of-other", "Sim");
        try {
          pEmiteNFCeOffline(*l.Controlador, *l.Conf, nota, nnf);
          relato += "Emitir Offline " + nnf + ": ok\n";
        } catch (const std::exception& e) {
          relato += "Emitir Offline " + nnf + ": " + e.what() + "\n";
        }
      }
    })));
    const auto lido = [&](const char* nome) {
      std::error_code ec;
      return fs::is_regular_file(relatos / nome, ec) ? teste::LerArquivo(relatos / nome) : std::string();
    };
    const std::string relato = lido("acerto.txt") + "----\n" + lido("depois.txt");
    fs::remove(relatos / "acerto.txt");
    fs::remove(relatos / "depois.txt");
    SCOPED_TRACE(relato);

    const std::vector<std::string> autorizadas = AutorizadasDesde(sim, desde);
    ASSERT_EQ(autorizadas.size(), 1u);
    const std::string& nova = autorizadas[0];
    std::vector<std::string> documentos;
    for (const auto& e : fs::directory_iterator(nfe))
      if (const std::string nome = e.path().filename().string(); nome.ends_with("-nfe.xml"))
        documentos.push_back(nome.substr(0, 44));
    std::sort(documentos.begin(), documentos.end());
    std::vector<std::string> esperados = {recusada, nova};
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(documentos, esperados);
    EXPECT_TRUE(SemValor(nfe, recusada));
    const std::vector<std::string> chaves = ChavesDaVenda(nfe, caixa, "8101");
    EXPECT_NE(std::find(chaves.begin(), chaves.end(), nova), chaves.end());
    EXPECT_EQ(l.Sql("SELECT group_concat(OFF_LINE || '|' || NUMERO || '|' || CHAVE_ACESSO) FROM nota WHERE "
                    "CANCELADA = 0"),
              "0|8101|" + nova);
    EXPECT_EQ(l.Sql("SELECT CANCELADA || '|' || CHAVE_CONTINGENCIA FROM nota WHERE CHAVE_ACESSO = '" +
                    recusada + "'"),
              "1|" + nova);
    EXPECT_EQ(l.Sql("SELECT group_concat(ESTADO || ' ' || NNF) FROM NFCE_LIVRO WHERE ESTADO IN "
                    "('registrado', 'contingencia', 'a_regularizar', 'reservado', 'a_inutilizar')"),
              "");
    EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + nova + "'"), "autorizado");
  }
}

// The sale of a contingency document refused for its number, whose new online document gets
// no definitive answer either: it goes on in contingency with the next number again (pending,
// its receipt printed), that online attempt left to settle; the next transmission authorizes
// it and voids the attempt's number. Nothing stays open.
TEST(ReemissaoSimulador, RecusadaPeloNumeroSemRespostaSegueEmContingencia) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  const std::string recusada = l.EmitirEmContingenciaNoLivro(sim);
  const int numero = std::stoi(l.Pendente.NumNota);
  sim.Roteiro(R"({"NFeAutorizacao4": [{"protNFe": {"cStat": 539}}, {"http_status": 500}]})");
  l.Dialogos.Acrescentar("reissue.number-of-other", "Sim");
  l.Dialogos.Acrescentar("reissue.reprint", "OK");
  EXPECT_THROW(l.Transmitir(), EZeltException);
  const std::string id = std::to_string(l.Id);
  EXPECT_EQ(l.Sql("SELECT NUMNF || '|' || OFF_LINE || '|' || substr(CHAVE_ACESSO, 35, 1) || '|' || "
                  "IMPRESSA FROM nota WHERE ID = " + id),
            std::to_string(numero + 2) + "|1|9|1");
  EXPECT_EQ(l.Sql("SELECT NUMNF || '|' || CANCELADA FROM nota WHERE ID <> " + id + " ORDER BY NUMNF"),
            std::to_string(numero) + "|1\n" + std::to_string(numero + 1) + "|3");
  std::string aviso;
  for (const auto& caixa : l.Dialogos.Transcricao())
    if (caixa.Id == "reissue.reprint") aviso = caixa.Texto;
  EXPECT_NE(aviso.find("em contingência.\n\nO cupom da NFC\u2011e " + std::to_string(numero + 2) +
                       " foi impresso agora"),
            std::string::npos)
      << aviso;

  sim.Roteiro("{}");
  ASSERT_NO_THROW(pEmiteNFCeOffline(*l.Controlador, *l.Conf, l.Id, std::to_string(numero + 2)))
      << l.Retorno().Mesagem;
  EXPECT_EQ(l.Sql("SELECT OFF_LINE FROM nota WHERE ID = " + id), "0");
  EXPECT_EQ(l.Sql("SELECT NUMNF || '|' || CANCELADA || '|' || length(PROTOCOLO_CANCELAMENTO) FROM nota "
                  "WHERE NUMNF = '" + std::to_string(numero + 1) + "'"),
            std::to_string(numero + 1) + "|1|15");
  EXPECT_EQ(fContaAcertosAbertos(*l.Controlador->FDConnection1()), 0);
  EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + recusada + "'"), "outra_nfce");
}

// A number to void that the authority holds as another document's (a numbering file put back:
// another till authorized it): the voiding is refused as used (241), and the number is recorded
// as another's, never offered for voiding again. Any other refusal leaves it to void.
TEST(ReemissaoSimulador, NumeroAInutilizarUsadoPorOutraNaoFicaAberto) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  const std::string chave = l.EmitirEmContingenciaNoLivro(sim);
  TSqlConexao& conexao = *l.Controlador->FDConnection1();
  pRegistraNumeroAInutilizar(l.Id, "Número a inutilizar.", conexao);
  pLivroMuda(conexao, chave, TEstadoNumero::AInutilizar, "");
  const std::string id = std::to_string(l.Id);

  sim.Roteiro(R"({"NFeInutilizacao4": {"cStat": 215}})");
  EXPECT_THROW(l.Transmitir(), EZeltException);
  EXPECT_EQ(l.Sql("SELECT CANCELADA FROM nota WHERE ID = " + id), std::to_string(kNotaAInutilizar));

  sim.Roteiro(R"({"NFeInutilizacao4": {"cStat": 241}})");
  ASSERT_NO_THROW(l.Transmitir()) << l.Retorno().Mesagem;
  const std::string nota = l.Sql("SELECT CANCELADA || '|' || RETORNO FROM nota WHERE ID = " + id);
  EXPECT_EQ(nota.rfind("1|", 0), 0u) << nota;
  EXPECT_NE(nota.find("número de outra NFC-e"), std::string::npos) << nota;
  EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + chave + "'"), "outra_nfce");
}

// A cancellation whose answer was lost after the authority registered it, and a retry the
// authority refuses as a duplicate (573): the consultation shows the note cancelled, and the
// store records it with the cancellation's protocol. A refusal for any other reason records
// nothing.
TEST(CancelamentoSimulador, SemRespostaConclusivaConsultaAChave) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  TMovimento venda = l.NovaVenda();
  ASSERT_TRUE(l.Emissao->fEmiteNFCe(venda)) << l.Retorno().Mesagem;
  registrarNFCe(venda, *l.Controlador->FDConnection1(), RelogioDoSistema().Agora());
  TExecucoesNFCe execucoes(*l.Controlador, *l.Conf);
  const std::string arquivo = venda.ChaveAcessoNFCE + "-nfe.xml";
  const auto cancelada = [&] {
    return l.Sql("SELECT CANCELADA, PROTOCOLO_CANCELAMENTO FROM nota WHERE CHAVE_ACESSO = '" +
                 venda.ChaveAcessoNFCE + "'");
  };

  sim.Roteiro(R"({"NFeRecepcaoEvento4": {"eventos": [{"cStat": 501, "xMotivo": "Rejeição: Prazo de cancelamento superior ao previsto na Legislação"}]}})");
  EXPECT_THROW(execucoes.fCancelaUltimaNFCe(arquivo, "Cancelamento por erro de digitacao"), std::exception);
  EXPECT_EQ(cancelada(), "0|");

  sim.Roteiro(R"({"NFeRecepcaoEvento4": {"processar": true, "close": true}})");
  l.Controlador->vRetornoNFCe = {};
  ASSERT_TRUE(execucoes.fCancelaUltimaNFCe(arquivo, "Cancelamento por erro de digitacao"));
  const std::string registro = cancelada();
  ASSERT_EQ(registro.size(), 2u + 15u) << registro;
  EXPECT_EQ(registro.substr(0, 2), "1|");
  EXPECT_TRUE(l.Retorno().Resultado);
  EXPECT_EQ(l.Retorno().ChaveXml, venda.ChaveAcessoNFCE);

  sim.Roteiro("{}");
  l.Sql("UPDATE nota SET CANCELADA = 0, PROTOCOLO_CANCELAMENTO = NULL");
  l.Controlador->vRetornoNFCe = {};
  ASSERT_TRUE(execucoes.fCancelaUltimaNFCe(arquivo, "Cancelamento por erro de digitacao"));
  EXPECT_EQ(cancelada(), registro);  // 573 now: the same cancellation, the same protocol
  EXPECT_TRUE(l.Dialogos.Falhas().empty());
}

// Cancellations sent without a known outcome, asked again by the settlement after an answer
// while the authority cannot be reached (each consultation may last the settings' TimeOut): a
// run that comes for the program folder meanwhile waits for one consultation alone (the round's
// first goes whatever waits), the others left begun for a later round; with nobody waiting,
// each is asked once.
TEST(CancelamentoSimulador, SemRespostaCedemAPastaEntreConsultas) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComBase l(sim);
  sim.Roteiro("{}");
  const std::vector<std::string> chaves = ChavesDasAutorizadas(l, {"7701", "7702", "7703"});
  TSqlConexao& conexao = *l.Controlador->FDConnection1();
  for (const std::string& c : chaves) pRegistraCancelamentoIniciado(conexao, c, "Cancelamento por erro de digitacao");
  sim.Roteiro(R"({"NFeConsultaProtocolo4": {"http_status": 500, "times": -1}})");
  struct Caso {
    const char* nome;
    std::function<bool(std::size_t)> espera;  // another run waits, given the requests before the round
    int consultas;
  };
  const std::vector<Caso> casos = {
      {"outra execução esperando desde o início", [](std::size_t) { return true; }, 1},
      {"outra execução chegando na primeira consulta",
       [&](std::size_t antes) { return sim.QuantasRequisicoes() > antes; }, 1},
      {"ninguém esperando", [](std::size_t) { return false; }, 3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const int antes = Pedidos(sim, "NFeConsultaProtocolo4");
    const std::size_t requisicoes = sim.QuantasRequisicoes();
    pRegularizaPendencias(*l.Controlador, *l.Conf, 0, [&] { return c.espera(requisicoes); });
    EXPECT_EQ(Pedidos(sim, "NFeConsultaProtocolo4") - antes, c.consultas);
    EXPECT_EQ(fCancelamentosIniciados(conexao).size(), chaves.size());  // none settled: no answer
  }
}

// Every failure is an exception with the message the panel shows; the store is left as it was.
TEST(ReemissaoSimulador, Falhas) {
  teste::SimuladorAutoridade sim(ComSchemas());
  struct Caso {
    const char* nome;
    std::string itens, pagamentos;
    const char* roteiro;  // of NFeAutorizacao4
    std::vector<std::string> boxes;
    const char* mensagem;  // the start of the exception's message
  };
  const std::string item = "('P9', 'X', '1', 1, 1, 1, '10063021', 5102, 2, '000', 18, '0', 0, 0, 0, '0102', 'UN', '01', '', '#', '7')";
  const std::string pagamento = "('P9', 'CD', 1, '', '', '', '', '#', '7')";
  const std::string semDono = "('P9', 'X', '1', 1, 1, 1, '', 5102, 2, '000', 18, '0', 0, 0, 0, '', 'UN', '01', '', 'outro', '99')";
  const Caso casos[] = {
      {"sem itens", semDono, pagamento, "{}", {}, "NFCe sem relação com os itens. Verifique as bases de dados. "},
      {"sem pagamentos", item, "('P9', 'CD', 1, '', '', '', '', 'outro', '99')", "{}", {},
       "NFCe sem relação com os itens. Verifique as bases de dados. "},
      {"origem que não é número",
       "('P9', 'X', '1', 1, 1, 1, '10063021', 5102, 2, '000', 18, 'A', 0, 0, 0, '0102', 'UN', '01', '', '#', '7')",
       pagamento, "{}", {}, "Erro ao coletar as informações dos MovimentoItens! Por favor verifique."},
      {"recusada", item, pagamento, R"({"protNFe": {"cStat": 297}})", {"reissue.rebuilt"},
       "Erro ao emitir a NFCe offline! "},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    LojaComPendente l(sim, k.itens, k.pagamentos);
    for (const std::string& id : k.boxes) l.Dialogos.Acrescentar(id, "OK");
    sim.Roteiro(std::string(R"({"NFeAutorizacao4": )") + k.roteiro + "}");
    try {
      l.Reemitir();
      ADD_FAILURE() << "reemitiu";
    } catch (const EZeltException& e) {
      EXPECT_EQ(std::string(e.what()).rfind(k.mensagem, 0), 0u) << e.what();
    }
    EXPECT_TRUE(l.Dialogos.Falhas().empty());
    // Still pending; a document signed in the attempt is its pending document from now on.
    const std::string chave = l.Sql("SELECT CHAVE_ACESSO FROM nota WHERE ID = 7");
    EXPECT_EQ(l.Sql("SELECT OFF_LINE FROM nota WHERE ID = 7"), "1");
    if (k.boxes.empty()) {
      EXPECT_EQ(chave, "");
    } else {
      ASSERT_EQ(chave.size(), 44u);
      EXPECT_TRUE(fs::exists(ArquivoDaNFCe(l.Pasta / "nfe", chave)));
    }
  }
}

// Authorized, but the store refuses to record it: the user and the log are told, the
// authorized XML stays on disk, and the NFC-e counts as issued.
TEST(ReemissaoSimulador, FalhaDoBancoDepoisDaAutorizacao) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComPendente l(sim);
  l.Sql("CREATE TRIGGER recusa BEFORE UPDATE ON nota BEGIN SELECT RAISE(ABORT, 'disco cheio'); END;");
  l.Dialogos.Acrescentar("reissue.rebuilt", "OK");
  l.Dialogos.Acrescentar("reissue.store-failed", "OK");
  ASSERT_NO_THROW(l.Reemitir());
  TMovimento& venda = l.Venda();
  ASSERT_EQ(l.Dialogos.Transcricao().size(), 2u);
  const std::string texto = l.Dialogos.Transcricao()[1].Texto;
  EXPECT_NE(texto.find(venda.ChaveAcessoNFCE), std::string::npos) << texto;
  EXPECT_NE(texto.find("disco cheio"), std::string::npos) << texto;
  EXPECT_TRUE(l.NoLog(texto));
  EXPECT_TRUE(fs::exists(l.XmlSalvo(venda)));
  EXPECT_EQ(l.Sql("SELECT OFF_LINE FROM nota WHERE ID = 7"), "1");
}

// The same from the main window's panel, as the user does it: the period searched, the pending
// note chosen, "Emitir Offline" confirmed; the row then shows it sent.
TEST(ReemissaoSimulador, PeloPainelDaJanela) {
  teste::AplicacaoDeTeste();
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaComPendente l(sim);
  TJanelaPrincipal janela(*l.Conf);
  janela.Ligar(*l.Controlador, {});
  l.Dialogos.Acrescentar("panel.reissue-confirm", "Sim");
  l.Dialogos.Acrescentar("reissue.rebuilt", "OK");
  std::vector<std::string> status;
  QTimer::singleShot(0, [&] {
    auto* painel = janela.findChild<QDialog*>("frmPainelNfce");
    ASSERT_NE(painel, nullptr);
    painel->findChild<QDateEdit*>("dtpDataIni")->setDate(QDate(2026, 12, 1));
    painel->findChild<QDateEdit*>("dtpDataFim")->setDate(QDate(2026, 12, 2));
    painel->findChild<QPushButton*>("btnPesquisar")->click();
    auto* grade = painel->findChild<QTableView*>("GridNotas");
    const auto celula = [&](int linha, int coluna) {
      return grade->model()->data(grade->model()->index(linha, coluna)).toString().toStdString();
    };
    ASSERT_EQ(grade->model()->rowCount(), 2);
    grade->setCurrentIndex(grade->model()->index(1, 1));  // note 7, the older one
    status.push_back(celula(1, 2));
    painel->findChild<QPushButton*>("btnEmitirOffline")->click();
    status.push_back(celula(1, 2) + " " + celula(1, 3));
    status.push_back(celula(0, 2));
    painel->close();
  });
  janela.AbrirPainelNFCe();
  EXPECT_EQ(status, (std::vector<std::string>{"✕", "✓ Operação efetuada com sucesso!", "✕"}));
  EXPECT_EQ(l.Sql("SELECT ID, OFF_LINE FROM nota ORDER BY ID"), "7|0\n8|1");
  EXPECT_EQ(l.Dialogos.Ids(), (std::vector<std::string>{"panel.reissue-confirm", "reissue.rebuilt"}));
  EXPECT_TRUE(l.Dialogos.Falhas().empty());
}

// ---- a sale sent again by the sales system ----

// A shop whose sales system sends its sales through the issue run: the sale's tables as the sales
// system writes them (Gorvel), the run, and its answer in Retorno.ini read as the sales system
// reads it; then the run's settlement after the answer, as the program does.
struct LojaDeVendas : LojaComBase {
  explicit LojaDeVendas(teste::SimuladorAutoridade& sim) : LojaComBase(sim), Sim(sim) {
    Rede.Conectado = true;
  }
  teste::RetornoLido Vender(const std::vector<teste::ItemVenda>& itens,
                            const std::vector<teste::PagamentoVenda>& pagamentos) {
    teste::GravarItens(Dados() / "VENDA8.DBF", teste::SistemaVendas::Gorvel, itens);
    teste::GravarForpag(Dados() / "FORPAG.DBF", teste::SistemaVendas::Gorvel, pagamentos);
    Controlador->vRetornoNFCe = {};
    TExecucoesNFCe execucoes(*Controlador, *Conf);
    execucoes.fColetaDadosNFCe("1", "VENDA8.DBF");
    Controlador->pGeraRetorno();
    execucoes.pRegularizaPendencias();
    return teste::LerRetorno(Pasta / "Retorno.ini");
  }
  // The store made new beside the save folder and the till's records there.
  void BancoNovo() {
    Sql("DELETE FROM nota; DELETE FROM notaItens; DELETE FROM forpag; DELETE FROM NFCE_LIVRO;");
  }
  // dd/mm às hh:nn of the document's dhEmi as written (the state's zone the till writes in).
  std::string Quando(const std::string& chave) const {
    const std::string xml = teste::LerArquivo(Arquivo(chave));
    const std::string dh(TrechoEntre(xml, "<dhEmi>", "</dhEmi>"));
    return dh.substr(8, 2) + "/" + dh.substr(5, 2) + " às " + dh.substr(11, 5);
  }
  std::string NumeroDaChave(const std::string& chave) const { return std::to_string(std::stoi(chave.substr(25, 9))); }
  // The sale's run killed once its document reached the authority (its answer never read), the
  // authority registering it (registrada) or not; the key of that document, as the store has it
  // pending.
  std::string MortaNoEnvio(const std::vector<teste::ItemVenda>& itens,
                           const std::vector<teste::PagamentoVenda>& pagamentos, bool registrada) {
    Sim.Roteiro(registrada ? R"({"NFeAutorizacao4": {"processar": true, "delay": 120}})"
                           : R"({"NFeAutorizacao4": {"delay": 120}})");
    teste::GravarItens(Dados() / "VENDA8.DBF", teste::SistemaVendas::Gorvel, itens);
    teste::GravarForpag(Dados() / "FORPAG.DBF", teste::SistemaVendas::Gorvel, pagamentos);
    Controlador->FecharConexao();
    const int envios = Pedidos(Sim, "NFeAutorizacao4");
    const bool morta = teste::MortoNoPonto([&](const std::function<void()>& aqui) {
      Controlador->AbrirConexao();
      std::thread vigia([&] {
        for (int i = 0; i < 3000 && Pedidos(Sim, "NFeAutorizacao4") == envios; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        aqui();
      });
      TExecucoesNFCe execucoes(*Controlador, *Conf);
      execucoes.fColetaDadosNFCe("1", "VENDA8.DBF");
      vigia.join();
    });
    Controlador->AbrirConexao();
    Sim.Roteiro("{}");
    const std::string chave = Sql("SELECT CHAVE_ACESSO FROM nota WHERE OFF_LINE = '1' ORDER BY ID DESC LIMIT 1");
    if (!morta || chave.size() != 44) return {};
    // The authority finishes what it received, whatever became of the run.
    for (int i = 0; registrada && i < 500 && ConsultarChave(NFe, chave).Situacao != TSituacaoNFCe::Autorizada; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return chave;
  }
  teste::SimuladorAutoridade& Sim;
};

teste::ItemVenda ItemDaVenda(const char* numero, const char* descricao, const char* codigo, const char* preco) {
  teste::ItemVenda i;
  i.Numero = numero;
  i.Descricao = descricao;
  i.Codigo = codigo;
  i.PrUnit = preco;
  return i;
}

// Sale 5001 of one coffee paid in cash, then the same number sent again by a sales system
// reinstalled, with the same coffee and total, for a customer who gives a CPF the first document
// lacks, or paid by debit card: each a sale of its own with its own authorized NFC-e (the store
// kept, or made new beside the documents). The first sale sent again the same in every fact is
// answered with its own NFC-e, nothing sent: the answer names that document's day and time, so
// a document of another day is never the answer unsaid.
TEST(VendaReenviadaSimulador, NumeroDeNovoComOutroConsumidorOuPagamentoGanhaSuaNFCe) {
  teste::SimuladorAutoridade sim(ComSchemas());
  const teste::ItemVenda cafe = ItemDaVenda("5001", "CAFE", "7896000000017", "5.00");
  for (const bool bancoNovo : {false, true}) {
    SCOPED_TRACE(bancoNovo ? "banco novo" : "banco mantido");
    LojaDeVendas l(sim);
    sim.Roteiro("{}");
    teste::RetornoLido r = l.Vender({cafe}, {{"5001", "CD", "5.00"}});
    ASSERT_EQ(r.Resultado, "true") << r.Mensagem;
    const std::string primeira = r.Chave;
    std::vector<std::string> chaves = {primeira};
    struct Caso {
      const char* nome;
      teste::PagamentoVenda pagamento;
    };
    for (const Caso& k : {Caso{"um CPF que a primeira não tem", {"5001", "CD", "5.00", "", "12345678909"}},
                          Caso{"débito onde a primeira foi dinheiro", {"5001", "CA", "5.00"}}}) {
      SCOPED_TRACE(k.nome);
      if (bancoNovo) l.BancoNovo();
      const std::size_t desde = sim.Requisicoes().size();
      r = l.Vender({cafe}, {k.pagamento});
      EXPECT_EQ(r.Resultado, "true") << r.Mensagem;
      EXPECT_EQ(r.Mensagem, "Operação efetuada com sucesso!");
      EXPECT_EQ(AutorizadasDesde(sim, desde), std::vector<std::string>{r.Chave});
      EXPECT_EQ(std::find(chaves.begin(), chaves.end(), r.Chave), chaves.end());
      chaves.push_back(r.Chave);
    }
    EXPECT_NE(teste::LerArquivo(l.Arquivo(chaves[1])).find("<CPF>12345678909</CPF>"), std::string::npos);
    EXPECT_EQ(teste::LerArquivo(l.Arquivo(primeira)).find("<dest>"), std::string::npos);
    EXPECT_NE(teste::LerArquivo(l.Arquivo(chaves[2])).find("<tPag>04</tPag>"), std::string::npos);

    // The first sale again, the same in every fact.
    if (bancoNovo) l.BancoNovo();
    const std::size_t desde = sim.Requisicoes().size();
    const int envios = Pedidos(sim, "NFeAutorizacao4");
    r = l.Vender({cafe}, {{"5001", "CD", "5.00"}});
    EXPECT_EQ(r.Resultado, "true");
    EXPECT_EQ(r.Chave, primeira);
    EXPECT_EQ(r.Mensagem, "Operação efetuada com sucesso! Venda 5001 já emitida em " + l.Quando(primeira) +
                              ", NFC-e " + l.NumeroDaChave(primeira) + ".");
    EXPECT_TRUE(l.NoLog("Venda 5001 já emitida em " + l.Quando(primeira) + ", NFC-e " +
                        l.NumeroDaChave(primeira) + " [" + primeira + "]; nada foi emitido."));
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), envios);
    EXPECT_TRUE(AutorizadasDesde(sim, desde).empty());
    // One live note for each of the three sales, its own.
    EXPECT_EQ(l.Sql("SELECT count(DISTINCT CHAVE_ACESSO) FROM nota WHERE NUMERO = '5001' AND CANCELADA = 0 "
                    "AND OFF_LINE = '0'"),
              bancoNovo ? "1" : "3");
  }
}

// Sale 5001 paid in two rows, the customer's CPF on the second only: its NFC-e names the CPF, and
// the sale sent again with its rows in the other order is answered with that NFC-e, nothing sent
// (the store kept, or made new beside the documents). Rows naming two consumers are refused
// before any number is taken, saying why.
TEST(VendaReenviadaSimulador, ConsumidorDeQualquerLinhaDePagamento) {
  teste::SimuladorAutoridade sim(ComSchemas());
  const teste::ItemVenda cafe = ItemDaVenda("5001", "CAFE", "7896000000017", "30.00");
  teste::PagamentoVenda dinheiro{"5001", "CD", "10.00"};
  teste::PagamentoVenda cartao{"5001", "CA", "20.00", "", "123.456.789-09", "FULANO", "RUA A"};
  for (const bool bancoNovo : {false, true}) {
    SCOPED_TRACE(bancoNovo ? "banco novo" : "banco mantido");
    LojaDeVendas l(sim);
    sim.Roteiro("{}");
    teste::RetornoLido r = l.Vender({cafe}, {dinheiro, cartao});
    ASSERT_EQ(r.Resultado, "true") << r.Mensagem;
    const std::string primeira = r.Chave;
    EXPECT_NE(teste::LerArquivo(l.Arquivo(primeira)).find("<CPF>12345678909</CPF>"), std::string::npos);
    if (bancoNovo) l.BancoNovo();
    const int envios = Pedidos(sim, "NFeAutorizacao4");
    r = l.Vender({cafe}, {cartao, dinheiro});
    EXPECT_EQ(r.Resultado, "true") << r.Mensagem;
    EXPECT_EQ(r.Chave, primeira);
    EXPECT_NE(r.Mensagem.find("já emitida"), std::string::npos) << r.Mensagem;

    teste::PagamentoVenda outro = dinheiro;
    outro.CpfCgc = "11144477735";
    const std::string numero = teste::LerArquivo(l.Dados() / kArquivoNumeracao);
    r = l.Vender({cafe}, {outro, cartao});
    EXPECT_EQ(r.Resultado, "false");
    EXPECT_EQ(r.Mensagem, "A venda 5001 traz consumidores diferentes nas linhas de pagamento (CPFCGC "
                          "da tabela FORPAG): corrija a venda no sistema de vendas e envie-a de novo. "
                          "A NFC-e não foi emitida.");
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), envios);
    EXPECT_EQ(teste::LerArquivo(l.Dados() / kArquivoNumeracao), numero);
  }
}

// Sale 5001 of a coffee and a bread, sent again with its items in the other order: the same
// sale, after a finished and printed first run (answered with its NFC-e, no second receipt) and
// after a lost answer (the online document authorized at the authority while the till went on in
// contingency with the next number: answered with that contingency document). Nothing is sent,
// nothing printed twice.
TEST(VendaReenviadaSimulador, ItensEmOutraOrdemSaoAMesmaVenda) {
  teste::SimuladorAutoridade sim(ComSchemas());
  const teste::ItemVenda cafe = ItemDaVenda("5001", "CAFE", "7896000000017", "5.00");
  const teste::ItemVenda pao = ItemDaVenda("5001", "PAO", "7896000000024", "1.50");
  struct Caso {
    const char* nome;
    const char* roteiro;  // the first run's authority
    const char* resultado;
  };
  for (const Caso& k : {Caso{"primeira venda impressa", "{}", "true"},
                        Caso{"resposta perdida",
                             R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, )"
                             R"("NFeConsultaProtocolo4": {"http_status": 500}})",
                             "false"}}) {
    SCOPED_TRACE(k.nome);
    LojaDeVendas l(sim);
    sim.Roteiro(k.roteiro);
    const teste::RetornoLido primeira = l.Vender({cafe, pao}, {{"5001", "CD", "6.50"}});
    ASSERT_EQ(primeira.Resultado, k.resultado) << primeira.Mensagem;
    const std::vector<std::string> impressos = l.Danfes.Fortes.Chamadas;
    const int documentos = DocumentosGuardados(l.Pasta / "nfe");
    sim.Roteiro("{}");
    const int envios = Pedidos(sim, "NFeAutorizacao4");
    const teste::RetornoLido r = l.Vender({pao, cafe}, {{"5001", "CD", "6.50"}});
    EXPECT_EQ(r.Resultado, k.resultado) << r.Mensagem;
    EXPECT_EQ(r.Chave, primeira.Chave);
    EXPECT_NE(r.Mensagem.find("já emitida"), std::string::npos) << r.Mensagem;
    EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), envios);
    EXPECT_EQ(DocumentosGuardados(l.Pasta / "nfe"), documentos);
    EXPECT_EQ(l.Danfes.Fortes.Chamadas, impressos);
  }
}

// The operator adds an item to sale 5001 after its first NFC-e went out and no customer took
// it (the answer lost with the run killed, or the receipt never printed), and sends it again:
// the new basket gets its own NFC-e, and the first one, live at the authority, is told to the
// shop to cancel (the sales system's answer, the log, the panel's row of that note), never
// cancelled by the till; a first one the authority never received is a number to void.
TEST(VendaReenviadaSimulador, VendaEditadaDizQualNFCeCancelar) {
  teste::SimuladorAutoridade sim(ComSchemas());
  const teste::ItemVenda cafe = ItemDaVenda("5001", "CAFE", "7896000000017", "5.00");
  const teste::ItemVenda pao = ItemDaVenda("5001", "PAO", "7896000000024", "1.50");
  enum class Primeira { NaoImpressa, RespostaPerdida, NuncaRecebida };
  for (const Primeira k : {Primeira::NaoImpressa, Primeira::RespostaPerdida, Primeira::NuncaRecebida}) {
    SCOPED_TRACE(static_cast<int>(k));
    LojaDeVendas l(sim);
    sim.Roteiro("{}");
    std::string primeira;
    if (k == Primeira::NaoImpressa) {
      l.Danfes.Fortes.FalhaImpressao = "Impressora sem papel";
      const teste::RetornoLido r = l.Vender({cafe}, {{"5001", "CD", "5.00"}});
      ASSERT_EQ(r.Resultado, "true") << r.Mensagem;
      primeira = r.Chave;
      l.Danfes.Fortes.FalhaImpressao.clear();
    } else {
      primeira = l.MortaNoEnvio({cafe}, {{"5001", "CD", "5.00"}}, k == Primeira::RespostaPerdida);
      ASSERT_EQ(primeira.size(), 44u);
    }
    const std::string numero = l.NumeroDaChave(primeira);
    const teste::RetornoLido r = l.Vender({cafe, pao}, {{"5001", "CD", "6.50"}});
    EXPECT_EQ(r.Resultado, "true") << r.Mensagem;
    ASSERT_EQ(r.Chave.size(), 44u);
    EXPECT_NE(r.Chave, primeira);
    // The number before any key, the amounts as the shop writes them, the deadline said.
    const std::string aviso = "Atenção: a NFC-e " + numero + " da venda 5001, emitida em " + l.Quando(primeira) +
                              " com outro conteúdo (o total da NFC-e é 5,00 e o da venda 6,50) e nunca "
                              "impressa, está autorizada na SEFAZ. Se ela não foi entregue ao consumidor, "
                              "cancele-a no Painel NFC-e em até 30 minutos depois da autorização (o prazo "
                              "de cancelamento da NFC-e na maioria dos estados; passado ele, procure a "
                              "SEFAZ ou o contador). Chave de acesso da NFC-e " + numero + ": " + primeira + ".";
    const std::string nota = l.Sql("SELECT CANCELADA || '|' || RETORNO FROM nota WHERE CHAVE_ACESSO = '" + primeira + "'");
    if (k == Primeira::NuncaRecebida) {
      EXPECT_EQ(r.Mensagem, "Operação efetuada com sucesso!");
      EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + primeira + "'"), "a_inutilizar");
      EXPECT_EQ(nota.substr(0, 2), std::to_string(kNotaAInutilizar) + "|");
      continue;
    }
    EXPECT_NE(r.Mensagem.find(aviso), std::string::npos) << r.Mensagem;
    EXPECT_TRUE(l.NoLog(aviso));
    // One story in the run's log: the first NFC-e is told as another content of the sale, never
    // first as another sale's number used again and then as one to cancel.
    EXPECT_TRUE(l.NoLogTrecho("NFC-e " + numero + " deste caixa diz a venda 5001, mas tem outro conteúdo que a "
                              "venda enviada agora (o total da NFC-e é 5,00 e o da venda 6,50): a venda "
                              "enviada agora é emitida como nova"));
    for (const std::string& linha : l.Log()) {
      EXPECT_EQ(linha.find("5.00"), std::string::npos) << linha;
      // (the first run's own "Operação efetuada com sucesso![<key>]" keeps its fixed form)
      if (linha.find(primeira) != std::string::npos && !linha.starts_with("Operação efetuada com sucesso!")) {
        EXPECT_LT(linha.find("NFC-e " + numero), linha.find(primeira)) << linha;
      }
    }
    // The panel's row of the first NFC-e says so, through the settlement that recorded its proof.
    EXPECT_EQ(nota.rfind("0|" + std::string(kRetornoACancelar) + "a venda 5001 foi enviada de novo", 0), 0u) << nota;
    EXPECT_NE(nota.find("emitida na NFC-e " + l.NumeroDaChave(r.Chave) + " [" + r.Chave + "]"), std::string::npos) << nota;
    // Both live at the authority, nothing cancelled by the till.
    EXPECT_EQ(Pedidos(sim, "NFeRecepcaoEvento4"), 0);
    EXPECT_EQ(l.Sql("SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + primeira + "'"), "autorizado");
  }
}

// Sale 5001's run killed once its NFC-e reached the authority, and the XML of that NFC-e lost
// from the save folder: the sale sent again is answered with that NFC-e, which the authority holds
// authorized, and nothing is printed (there is nothing to print it from): the answer says the
// customer got no receipt, and how the shop gives one.
TEST(VendaReenviadaSimulador, AutorizadaSemXmlDizOQueFazer) {
  teste::SimuladorAutoridade sim(ComSchemas());
  LojaDeVendas l(sim);
  const teste::ItemVenda cafe = ItemDaVenda("5001", "CAFE", "7896000000017", "5.00");
  const std::string chave = l.MortaNoEnvio({cafe}, {{"5001", "CD", "5.00"}}, true);
  ASSERT_EQ(chave.size(), 44u);
  fs::remove(l.Arquivo(chave));
  const int envios = Pedidos(sim, "NFeAutorizacao4");
  const teste::RetornoLido r = l.Vender({cafe}, {{"5001", "CD", "5.00"}});
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem;
  EXPECT_EQ(r.Chave, chave);
  const std::string pasta = (l.Pasta / "nfe").string() + "/";
  EXPECT_EQ(r.Mensagem, "Operação efetuada com sucesso! A NFC-e " + l.NumeroDaChave(chave) +
                            " da venda 5001 está autorizada na SEFAZ, mas o XML dela não está em " + pasta +
                            ": nenhum cupom foi impresso e o consumidor não recebeu o DANFE. Ponha o XML " +
                            chave + "-nfe.xml de volta nessa pasta (de uma cópia) e imprima o DANFE em "
                            "\"Imprimir DANFCE\" da janela do NFCe, ou dê ao consumidor a chave de acesso " +
                            chave + " para consultar a NFC-e no portal da SEFAZ.");
  EXPECT_EQ(Pedidos(sim, "NFeAutorizacao4"), envios);
  EXPECT_TRUE(l.Danfes.Fortes.Chamadas.empty());
}

}  // namespace
}  // namespace zelt::nfce
