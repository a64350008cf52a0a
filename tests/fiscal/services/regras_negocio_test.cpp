// tests/fiscal/services/regras_negocio_test.cpp
// The business rules checked before sending, always under a fixed clock and a fixed zone
// (-03:00, the shop's): the sample NFC-e and NF-e keep every rule; each mutation of the table
// breaks exactly the rules its row names, in the authority's order; the tolerance rules at
// their boundaries; the text around the lines.
#include "fiscal/services/regras_negocio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/conferencias.hpp"
#include "fixtures/documentos.hpp"
#include "support/fuso_por_estado.hpp"

namespace zelt {
namespace {

using fixtures::Valor;

// One minute after each sample was issued, shop time.
const TDateTime kAgoraNFCe = TDateTime::EncodeDateTime(2024, 5, 6, 10, 21, 0);
const TDateTime kAgoraNFe = TDateTime::EncodeDateTime(2024, 5, 6, 14, 31, 0);

// Each call builds a new configuration, so what one case changes in it cannot reach the next. The
// document is issued under the same normal emission as this configuration. A case that moves only
// one of the two breaks a rule about their disagreement, such as 570 or 571.
TRegrasNegocioConf ConfDeTeste() {
  TRegrasNegocioConf conf;  // homologation, normal emission, SP
  // The zone rows at the end of the table replace only the zone text and rely on the manual mode
  // chosen here.
  conf.TimeZoneConf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  conf.TimeZoneConf.SetTimeZoneStr("-03:00");
  return conf;
}

// The key the writer puts in infNFe.ID, from the document's own fields.
std::string Chave(const TNFe& n) {
  // The emission type goes into the key as a number, so its text code must be numeric: std::stoi
  // throws on anything else. The key is built from the fields as they stand at the call, so it has
  // to be made after a case has changed them.
  return MontarChaveDeAcesso(n.Ide.cUF, n.Emit.CNPJCPF, n.Ide.serie, n.Ide.dEmi, n.Ide.nNF,
                             std::stoi(CodigoTipoEmissao(n.Ide.tpEmis)), n.Ide.cNF, n.Ide.modelo);
}

// The rule codes of an error text, line by line after the heading.
std::vector<int> Codigos(const std::string& erro) {
  // An empty text has no line break, so the result is an empty list. This is what lets a passing
  // document be compared with an empty vector.
  std::vector<int> codigos;
  // Each line break is taken as the start of the next rule line. In "...: 123\r\n252-...\r\n" the
  // first break leads to 252. After the second, pos + 2 equals the size, so the loop ends instead
  // of reading a code past the final break.
  for (std::size_t pos = erro.find("\r\n"); pos != std::string::npos && pos + 2 < erro.size();
       pos = erro.find("\r\n", pos + 2))
    codigos.push_back(std::stoi(erro.substr(pos + 2, 3)));
  return codigos;
}

// The choice settles two things together: which sample is copied and which fixed clock judges it.
// The samples are issued at different hours, so a sample paired with the other clock would break
// the date rules.
enum class Base { NFCe, NFe };

// The sample with its key and the clock one minute after its issue; run it after changing
// what a case needs. A document whose ID the case left empty gets the key of its fields.
class RegrasNegocio : public ::testing::Test {
 protected:
  // The document is taken by value, so the key filled in below stays in the copy. A test can
  // change its own document and validate it again, and the key is then rebuilt from the new
  // fields.
  std::vector<int> Validar(TNFe nfe, const TRegrasNegocioConf& conf, TDateTime agora) {
    // Filling the key last keeps rule 502 quiet when a case changes a field that is part of the
    // key, such as the issue date or the emission type. The cases about the key itself set the ID
    // beforehand and are left alone here.
    if (nfe.infNFe.ID.empty()) nfe.infNFe.ID = "NFe" + Chave(nfe);
    // Old text is left in the output on purpose. If the rules returned true without clearing it,
    // the comparison of the result with FErro.empty() would fail.
    FErro = "texto anterior";
    // The offset is in minutes: -3 h x 60 = -180. The instant stays the same when a case
    // configures another zone, only its reading moves. For the NFC-e clock of 10:21, -05:00 reads
    // 08:21, so an issue at 10:20 lies in the future (703); +00:00 reads 13:21, so the same issue
    // is three hours late (704).
    const bool ok = ValidarRegrasdeNegocios(nfe, conf, FErro, TRelogioFixo(agora, -180));
    // The result and the text must agree: true goes with an empty text and false with at least
    // something in it. The check runs for each document that passes through this helper, whatever
    // codes the test expects.
    EXPECT_EQ(ok, FErro.empty());
    return Codigos(FErro);
  }
  // A plain function pointer is enough because the lambdas of the cases capture nothing. The
  // sample and the configuration are built here for each call, then changed, and only then is the
  // key made by the other overload.
  std::vector<int> Validar(Base base, void (*mudar)(TNFe&, TRegrasNegocioConf&)) {
    TNFe nfe = base == Base::NFCe ? fixtures::NFCeExemplo() : fixtures::NFeExemplo();
    TRegrasNegocioConf conf = ConfDeTeste();
    mudar(nfe, conf);
    return Validar(std::move(nfe), conf, base == Base::NFCe ? kAgoraNFCe : kAgoraNFe);
  }

  teste::FusoPorEstado FFuso;  // the zone mode becomes process-wide while the rules run
  // Holds the text of the latest validation only, since each call to Validar overwrites it. Look
  // at it before validating another document.
  std::string FErro;
};

// An item with no value, copied from the first one: it can carry a flag without moving any
// total.
TDetCollectionItem& ItemSemValor(TNFe& n) {
  // The reference is used right after New and no further item is added while it is held. Only the
  // product data is copied; the taxes stay as New leaves them, so the first item's ICMS is not
  // counted twice.
  TDetCollectionItem& det = n.Det.New();
  det.Prod = n.Det[0].Prod;
  // Count already includes the new item, so this is its position counted from one, like the
  // numbers of the items before it.
  det.Prod.nItem = n.Det.Count();
  det.Prod.vProd = Currency();
  return det;
}

// This is the ground the table stands on: since the untouched samples give no code, a code seen
// after a mutation comes from that mutation. When the samples change, look at this test before the
// others.
TEST_F(RegrasNegocio, ExemplosCumpremTodasAsRegras) {
  EXPECT_EQ(Validar(Base::NFCe, [](TNFe&, TRegrasNegocioConf&) {}), std::vector<int>{});
  EXPECT_EQ(FErro, "");
  EXPECT_EQ(Validar(Base::NFe, [](TNFe&, TRegrasNegocioConf&) {}), std::vector<int>{});
  EXPECT_EQ(FErro, "");
}

// One row of the table: a label for failure messages, the sample to start from, the change to make
// and the codes expected. An empty list of codes is a valid expectation and states that the change
// must be accepted.
struct Caso {
  const char* nome;
  Base base;
  void (*mudar)(TNFe&, TRegrasNegocioConf&);
  // Compared as a whole list, so the order, repetitions and extra codes all matter. {769, 865}
  // fails if the rules report 865 first.
  std::vector<int> codigos;
};

using N = TNFe;
using C = TRegrasNegocioConf;

// Each row should upset one rule and keep its neighbours satisfied, which is why many set more
// fields than the name suggests. The GTIN 1400000000007, for example, has a correct check digit (1
// + 4 x 3 = 13, and 7 more makes 20), so only its prefix is refused.
const Caso kCasosRegras[] = {
    // ---- header, every model ----
    {"layout 3.00", Base::NFe, [](N& n, C&) { n.infNFe.Versao = 3.00; n.pag.Clear(); }, {701}},
    {"chave de outra série", Base::NFe,
     [](N& n, C&) {
       // The key is made from a changed copy, so it is well formed and its check digit is right.
       // It only disagrees with the series of the document, which leaves 502 without 253.
       N outra = n;
       outra.Ide.serie = 2;
       n.infNFe.ID = "NFe" + Chave(outra);
     },
     {502}},
    {"cNF igual a nNF", Base::NFCe, [](N& n, C&) { n.Ide.cNF = n.Ide.nNF; }, {897}},
    {"UF autorizadora RJ", Base::NFCe, [](N&, C& c) { c.UFCodigo = 33; }, {226}},
    {"emissão 6 min no futuro", Base::NFCe, [](N& n, C&) { n.Ide.dEmi = kAgoraNFCe.IncMinutes(6); }, {703}},
    {"emissão há 31 dias", Base::NFe, [](N& n, C&) { n.Ide.dEmi = kAgoraNFe.IncDays(-31); }, {228}},
    {"dígito da chave", Base::NFe,
     [](N& n, C&) {
       std::string chave = Chave(n);
       // Picks a digit that surely differs from the present one: '0' becomes '1' and anything else
       // becomes '0'. Only 253 is expected, so the comparison of the key with the document's
       // fields must not react to the check digit.
       chave.back() = chave.back() == '0' ? '1' : '0';
       n.infNFe.ID = "NFe" + chave;
     },
     {253}},
    {"cMunFG com dígito errado", Base::NFe, [](N& n, C&) { n.Ide.cMunFG = 3509501; }, {270}},
    {"cMunFG de outra UF", Base::NFe, [](N& n, C&) { n.Ide.cMunFG = 3304557; }, {271}},
    {"SVC-AN sem contingência", Base::NFe, [](N& n, C&) { n.Ide.tpEmis = TpcnTipoEmissao::teSVCAN; }, {570}},
    {"contingência SCAN, emissão normal", Base::NFe,
     [](N&, C& c) { c.FormaEmissao = TpcnTipoEmissao::teSCAN; }, {571}},
    {"contingência SVC, emissão normal", Base::NFe,
     [](N&, C& c) { c.FormaEmissao = TpcnTipoEmissao::teSVCRS; }, {713}},
    {"ambiente de produção", Base::NFCe, [](N&, C& c) { c.Ambiente = TpcnTipoAmbiente::taProducao; }, {252}},
    {"avulsa em contingência", Base::NFe,
     [](N& n, C&) {
       n.Ide.procEmi = TpcnProcessoEmissao::peAvulsaFisco;
       n.Ide.tpEmis = TpcnTipoEmissao::teContingencia;
       // A contingency emission without a justification is a fault of its own (557, as the FS-DA
       // row shows). The text is filled in here and in the other contingency rows to keep that
       // code out.
       n.Ide.xJust = "FALHA DE COMUNICACAO COM A SEFAZ";
     },
     {370}},
    {"justificativa em emissão normal", Base::NFe, [](N& n, C&) { n.Ide.xJust = "SEM MOTIVO"; }, {556}},
    {"dhCont em emissão normal", Base::NFe, [](N& n, C&) { n.Ide.dhCont = n.Ide.dEmi; }, {556}},
    {"FS-DA sem justificativa", Base::NFe, [](N& n, C&) { n.Ide.tpEmis = TpcnTipoEmissao::teFSDA; }, {557}},
    {"contingência no futuro", Base::NFe,
     [](N& n, C&) {
       n.Ide.tpEmis = TpcnTipoEmissao::teContingencia;
       n.Ide.xJust = "FALHA DE COMUNICACAO COM A SEFAZ";
       n.Ide.dhCont = kAgoraNFe.IncMinutes(6);
     },
     {558}},
    {"contingência há 31 dias", Base::NFe,
     [](N& n, C&) {
       n.Ide.tpEmis = TpcnTipoEmissao::teContingencia;
       n.Ide.xJust = "FALHA DE COMUNICACAO COM A SEFAZ";
       // Only the start of the contingency is old. The issue date stays that of the sample, so the
       // rule on old issue dates (228) has nothing to report.
       n.Ide.dhCont = kAgoraNFe.IncDays(-31);
     },
     {569}},
    // A key cannot carry an invalid emitter: the key check fails with it.
    {"CNPJ do emitente", Base::NFe, [](N& n, C&) { n.Emit.CNPJCPF = "34567890000131"; }, {253, 207}},
    {"município do emitente com dígito errado", Base::NFe,
     [](N& n, C&) { n.Emit.EnderEmit.cMun = 3509501; }, {272}},
    {"município do emitente de outra UF", Base::NFe,
     [](N& n, C&) { n.Emit.EnderEmit.cMun = 3304557; }, {226, 273}},
    {"IE do emitente vazia", Base::NFe, [](N& n, C&) { n.Emit.IE = " "; }, {229, 209}},
    {"IE do emitente", Base::NFe, [](N& n, C&) { n.Emit.IE = "987654326105"; }, {209}},
    {"CNPJ do destinatário", Base::NFe, [](N& n, C&) { n.Dest.CNPJCPF = "45678901000176"; }, {208}},
    {"retirada no exterior", Base::NFe,
     [](N& n, C&) {
       n.Retirada.UF = "EX";
       n.Retirada.xMun = "BUENOS AIRES";
       // Only 513 is expected: an address abroad must not also be reported for the check digit
       // (276) or the state (277) of its municipality.
       n.Retirada.cMun = 9900000;
     },
     {513}},
    {"retirada com dígito errado", Base::NFe,
     [](N& n, C&) {
       n.Retirada.UF = "SP";
       n.Retirada.xMun = "SAO PAULO";
       // The last digit is off by one. Doubling every second digit of 355030 and adding the digits
       // of the products gives 3 + 1 + 5 + 0 + 3 + 0 = 12, and 8 more makes 20, so the right code
       // is 3550308.
       n.Retirada.cMun = 3550307;
     },
     {276}},
    {"retirada de outra UF", Base::NFe,
     [](N& n, C&) {
       n.Retirada.UF = "RJ";
       n.Retirada.xMun = "SAO PAULO";
       // The check digit is right this time, so 276 stays out. The code begins with 35, the state
       // of SP, while the address says RJ, whose codes begin with 33.
       n.Retirada.cMun = 3550308;
     },
     {277}},
    {"entrega no exterior", Base::NFe,
     [](N& n, C&) {
       // The delivery address repeats the three pickup cases with codes of its own: 515, 278 and
       // 279 take the places of 513, 276 and 277.
       n.Entrega.UF = "EX";
       n.Entrega.xMun = "BUENOS AIRES";
       n.Entrega.cMun = 9900000;
     },
     {515}},
    {"entrega com dígito errado", Base::NFe,
     [](N& n, C&) {
       n.Entrega.UF = "SP";
       n.Entrega.xMun = "SAO PAULO";
       n.Entrega.cMun = 3550307;
     },
     {278}},
    {"entrega de outra UF", Base::NFe,
     [](N& n, C&) {
       n.Entrega.UF = "RJ";
       n.Entrega.xMun = "SAO PAULO";
       n.Entrega.cMun = 3550308;
     },
     {279}},
    {"CNPJ do transportador", Base::NFe,
     [](N& n, C&) { n.Transp.Transporta.CNPJCPF = "56789012000101"; }, {542}},
    {"CPF do transportador", Base::NFe,
     [](N& n, C&) { n.Transp.Transporta.CNPJCPF = "529.982.247-26"; }, {543}},
    // Without its state the registration cannot be checked either.
    {"transportador sem UF", Base::NFe, [](N& n, C&) { n.Transp.Transporta.UF = ""; }, {559, 544}},
    {"IE do transportador", Base::NFe, [](N& n, C&) { n.Transp.Transporta.IE = "135792465112"; }, {544}},

    // ---- NFC-e ----
    {"NFC-e emitida há 11 min", Base::NFCe, [](N& n, C&) { n.Ide.dEmi = kAgoraNFCe.IncMinutes(-11); }, {704}},
    {"NFC-e com data de saída", Base::NFCe, [](N& n, C&) { n.Ide.dSaiEnt = n.Ide.dEmi; }, {705}},
    {"NFC-e de entrada", Base::NFCe, [](N& n, C&) { n.Ide.tpNF = TpcnTipoNFe::tnEntrada; }, {706}},
    {"NFC-e interestadual", Base::NFCe,
     [](N& n, C&) { n.Ide.idDest = TpcnDestinoOperacao::doInterestadual; }, {707}},
    {"NFC-e em retrato", Base::NFCe, [](N& n, C&) { n.Ide.tpImp = TpcnTipoImpressao::tiRetrato; }, {709}},
    {"NFC-e pelo SCAN", Base::NFCe,
     [](N& n, C& c) { n.Ide.tpEmis = c.FormaEmissao = TpcnTipoEmissao::teSCAN; }, {782}},
    {"NFC-e pela SVC", Base::NFCe,
     [](N& n, C& c) { n.Ide.tpEmis = c.FormaEmissao = TpcnTipoEmissao::teSVCAN; }, {783}},
    {"NFC-e complementar", Base::NFCe,
     [](N& n, C&) { n.Ide.finNFe = TpcnFinalidadeNFe::fnComplementar; }, {715}},
    {"NFC-e fora do consumidor final", Base::NFCe,
     [](N& n, C&) { n.Ide.indFinal = TpcnConsumidorFinal::cfNao; }, {716}},
    {"NFC-e pela internet", Base::NFCe,
     [](N& n, C&) { n.Ide.indPres = TpcnPresencaComprador::pcInternet; }, {717}},
    {"NFC-e com referência", Base::NFCe,
     [](N& n, C&) { n.Ide.NFref.New().refNFe = "35240534567890000130550010000045211739201450"; }, {708}},
    {"NFC-e com IE-ST", Base::NFCe, [](N& n, C&) { n.Emit.IEST = "123456785119"; }, {718}},
    {"entrega a domicílio sem endereço", Base::NFCe,
     [](N& n, C&) {
       // Home delivery asks for both a carrier and an address. The carrier is given here so that
       // only the missing address is reported. It also shows that a carrier, refused with 754 in
       // an ordinary NFC-e, is accepted for home delivery.
       n.Ide.indPres = TpcnPresencaComprador::pcEntregaDomicilio;
       n.Transp.Transporta.CNPJCPF = "56789012000100";
       n.Transp.Transporta.xNome = "ENTREGAS RAPIDAS LTDA";
     },
     {787}},
    {"NFC-e para contribuinte", Base::NFCe,
     [](N& n, C&) { n.Dest.indIEDest = TpcnindIEDest::inContribuinte; }, {789}},
    {"NFC-e com IE do destinatário", Base::NFCe, [](N& n, C&) { n.Dest.IE = "246813576115"; }, {729}},
    {"NFC-e com SUFRAMA", Base::NFCe, [](N& n, C&) { n.Dest.ISUF = "200123457"; }, {730}},
    {"NFC-e com frete", Base::NFCe,
     [](N& n, C&) { n.Transp.modFrete = TpcnModalidadeFrete::mfContaEmitente; }, {753}},
    {"NFC-e com transportador", Base::NFCe,
     [](N& n, C&) { n.Transp.Transporta.xMun = "CAMPINAS"; }, {754}},
    {"entrega a domicílio sem transportador", Base::NFCe,
     [](N& n, C&) {
       // The mirror of the earlier home delivery row: the address is given and the carrier is
       // missing, so 786 comes without 787.
       n.Ide.indPres = TpcnPresencaComprador::pcEntregaDomicilio;
       n.Dest.EnderDest.xLgr = "RUA DOS PINHEIROS";
     },
     {786}},
    {"NFC-e com retenção no transporte", Base::NFCe,
     [](N& n, C&) { n.Transp.retTransp.CFOP = "5353"; }, {755}},
    {"NFC-e com veículo", Base::NFCe, [](N& n, C&) { n.Transp.veicTransp.RNTC = "045123789"; }, {756}},
    {"NFC-e com reboque", Base::NFCe, [](N& n, C&) { n.Transp.Reboque.New().placa = "ABC1D23"; }, {757}},
    {"NFC-e com vagão", Base::NFCe, [](N& n, C&) { n.Transp.vagao = "V-12"; }, {758}},
    {"NFC-e com balsa", Base::NFCe, [](N& n, C&) { n.Transp.balsa = "B-3"; }, {759}},
    {"NFC-e com duplicata", Base::NFCe, [](N& n, C&) { n.Cobr.Dup.New().nDup = "001"; }, {760}},
    // Without payments the payments are also short of the total.
    {"NFC-e sem pagamento", Base::NFCe,
     [](N& n, C&) {
       n.pag.Clear();
       // The change is zeroed together with the payments. Change left over from payments that no
       // longer exist would be a second fault, the one 869 is for.
       n.pag.vTroco = Currency();
     },
     {769, 865}},
    {"NFC-e com pedido", Base::NFCe, [](N& n, C&) { n.compra.xCont = "CT-9"; }, {762}},
    {"NFC-e com cana", Base::NFCe, [](N& n, C&) { n.cana.deduc.New().xDed = "FRETE"; }, {763}},

    // ---- NF-e ----
    {"saída 31 dias adiante", Base::NFe, [](N& n, C&) { n.Ide.dSaiEnt = kAgoraNFe.IncDays(31); }, {504}},
    {"saída há 31 dias", Base::NFe, [](N& n, C&) { n.Ide.dSaiEnt = kAgoraNFe.IncDays(-31); }, {505, 506}},
    {"saída antes da emissão", Base::NFe, [](N& n, C&) { n.Ide.dSaiEnt = n.Ide.dEmi.IncHours(-1); }, {506}},
    {"NF-e com DANFE de NFC-e", Base::NFe, [](N& n, C&) { n.Ide.tpImp = TpcnTipoImpressao::tiNFCe; }, {710}},
    {"NF-e off-line", Base::NFe,
     [](N& n, C&) {
       n.Ide.tpEmis = TpcnTipoEmissao::teOffLine;
       n.Ide.xJust = "FALHA DE COMUNICACAO COM A SEFAZ";
     },
     {711}},
    {"complementar sem referência", Base::NFe,
     [](N& n, C&) { n.Ide.finNFe = TpcnFinalidadeNFe::fnComplementar; }, {254}},
    {"complementar com duas referências", Base::NFe,
     [](N& n, C&) {
       n.Ide.finNFe = TpcnFinalidadeNFe::fnComplementar;
       // Both keys carry the emitter's own CNPJ, 34567890000130, after the state and the year and
       // month. The number of references is then the only thing wrong, and 269 has no reason to
       // appear.
       n.Ide.NFref.New().refNFe = "35240534567890000130550010000045201739201452";
       n.Ide.NFref.New().refNFe = "35240534567890000130550010000045191739201455";
     },
     {255}},
    {"complementar de outro emitente", Base::NFe,
     [](N& n, C&) {
       n.Ide.finNFe = TpcnFinalidadeNFe::fnComplementar;
       n.Ide.NFref.New().RefNF.CNPJ = "12345678000195";
     },
     {269}},
    {"complementar de produtor de outro emitente", Base::NFe,
     [](N& n, C&) {
       n.Ide.finNFe = TpcnFinalidadeNFe::fnComplementar;
       n.Ide.NFref.New().RefNFP.CNPJCPF = "52998224725";
     },
     {269}},
    {"complementar de outra UF", Base::NFe,
     [](N& n, C&) {
       n.Ide.finNFe = TpcnFinalidadeNFe::fnComplementar;
       TNFrefCollectionItem& ref = n.Ide.NFref.New();
       // The emitter's own CNPJ keeps 269 out. What remains is the state of the referenced
       // document, 33, against the emitter's 35.
       ref.RefNF.CNPJ = "34567890000130";
       ref.RefNF.nNF = 10;
       ref.RefNF.cUF = 33;
     },
     {678}},
    {"devolução sem referência", Base::NFe,
     [](N& n, C&) {
       n.Ide.finNFe = TpcnFinalidadeNFe::fnDevolucao;
       // A return that carries a payment breaks 871. Marking the payment as none leaves the
       // missing reference as the only fault.
       n.pag[0].tPag = TpcnFormaPagamento::fpSemPagamento;
     },
     {321}},
    {"NF-e de entrega a domicílio", Base::NFe,
     [](N& n, C&) { n.Ide.indPres = TpcnPresencaComprador::pcEntregaDomicilio; }, {794}},
    {"CPF do destinatário", Base::NFe, [](N& n, C&) { n.Dest.CNPJCPF = "52998224726"; }, {237}},
    {"interestadual sem CNPJ", Base::NFe,
     [](N& n, C&) {
       n.Ide.idDest = TpcnDestinoOperacao::doInterestadual;
       // The sample has a vehicle, and an interstate document with a vehicle breaks 868. The
       // interstate rows clear it unless the vehicle is what they test.
       n.Transp.veicTransp = TveicTransp();
       n.Dest.CNPJCPF = "";
     },
     {721}},
    {"interna para estrangeiro não consumidor", Base::NFe,
     [](N& n, C&) { n.Dest.idEstrangeiro = "AR20123456789"; }, {723}},
    {"destinatário sem nome", Base::NFe, [](N& n, C&) { n.Dest.xNome = ""; }, {724}},
    {"destinatário sem endereço", Base::NFe, [](N& n, C&) { n.Dest.EnderDest.xLgr = " "; }, {726}},
    {"exterior com município do Brasil", Base::NFe,
     [](N& n, C&) {
       n.Ide.idDest = TpcnDestinoOperacao::doExterior;
       // The sample's recipient is a taxpayer, which an operation abroad does not accept (790).
       // Changing that leaves only the municipality, still a Brazilian one beside the state EX.
       n.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
       n.Dest.EnderDest.UF = "EX";
     },
     {509}},
    {"exterior com UF do Brasil", Base::NFe,
     [](N& n, C&) {
       n.Ide.idDest = TpcnDestinoOperacao::doExterior;
       n.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
     },
     {727}},
    {"interestadual para o exterior", Base::NFe,
     [](N& n, C&) {
       n.Ide.idDest = TpcnDestinoOperacao::doInterestadual;
       n.Transp.veicTransp = TveicTransp();
       n.Dest.EnderDest.UF = "EX";
       // The state EX needs a municipality code from abroad as well, or 509 would join in, as the
       // earlier row for EX with a Brazilian municipality shows.
       n.Dest.EnderDest.cMun = 9999999;
     },
     {771}},
    {"interna para outra UF, não presencial", Base::NFe, [](N& n, C&) { n.Dest.EnderDest.UF = "RJ"; }, {773}},
    {"exterior para contribuinte", Base::NFe,
     [](N& n, C&) {
       n.Ide.idDest = TpcnDestinoOperacao::doExterior;
       n.Dest.EnderDest.UF = "EX";
       n.Dest.EnderDest.cMun = 9999999;
     },
     {790}},
    {"NF-e sem pagamento", Base::NFe, [](N& n, C&) { n.pag.Clear(); }, {769}},
    {"NF-e 3.10 com pagamento", Base::NFe, [](N& n, C&) { n.infNFe.Versao = 3.10; }, {768}},
    {"presencial fora sem referência", Base::NFe,
     [](N& n, C&) { n.Ide.indPres = TpcnPresencaComprador::pcPresencialForaEstabelecimento; }, {864}},
    {"interestadual com veículo", Base::NFe,
     [](N& n, C&) { n.Ide.idDest = TpcnDestinoOperacao::doInterestadual; }, {868}},
    {"desconto da fatura maior que o original", Base::NFe,
     [](N& n, C&) {
       n.Cobr.Fat.vDesc = Valor("2000");
       // The net amount follows the discount, 1849.66 - 2000 = -150.34, so the invoice still adds
       // up and 902 stays out. Only the discount being larger than the original amount is wrong.
       n.Cobr.Fat.vLiq = Valor("-150.34");
     },
     {895}},
    {"líquido da fatura", Base::NFe, [](N& n, C&) { n.Cobr.Fat.vLiq = Valor("1800"); }, {902}},
    {"parcela sem número", Base::NFe, [](N& n, C&) { n.Cobr.Dup[0].nDup = " "; }, {857}},
    // The first instalment is compared with the emission date by both rules.
    {"parcela antes da emissão", Base::NFe,
     [](N& n, C&) { n.Cobr.Dup[0].dVenc = TDateTime::EncodeDate(2024, 5, 5); }, {894, 867}},
    {"parcela antes da anterior", Base::NFe,
     [](N& n, C&) { n.Cobr.Dup[1].dVenc = TDateTime::EncodeDate(2024, 6, 1); }, {867}},
    {"parcelas somam menos que a fatura", Base::NFe, [](N& n, C&) { n.Cobr.Dup[1].vDup = Valor("900"); }, {851}},

    // ---- parties authorised to download ----
    {"CPF autorizado", Base::NFe, [](N& n, C&) { n.autXML[0].CNPJCPF = "52998224726"; }, {325}},
    {"autorizado sem documento", Base::NFCe, [](N& n, C&) { n.autXML.New(); }, {325}},
    {"CNPJ autorizado", Base::NFe, [](N& n, C&) { n.autXML[0].CNPJCPF = "45678901000176"; }, {323}},

    // ---- items ----
    {"NCM incompleto", Base::NFCe, [](N& n, C&) { n.Det[1].Prod.NCM = "0803"; }, {777}},
    {"serviço sem NCM", Base::NFCe,
     [](N& n, C&) { ItemSemValor(n).Prod.NCM = " 00 "; }, {}},
    {"NFC-e com CSOSN 101", Base::NFCe,
     [](N& n, C&) { n.Det[0].Imposto.ICMS.CSOSN = TpcnCSOSNIcms::csosn101; }, {383}},
    {"NFC-e com CST 30", Base::NFCe, [](N& n, C&) { n.Det[0].Imposto.ICMS.CST = TpcnCSTIcms::cst30; }, {766}},
    {"NFC-e com CFOP 6102", Base::NFCe, [](N& n, C&) { n.Det[0].Prod.CFOP = "6102"; }, {725}},
    {"NFC-e com item fora do total", Base::NFCe,
     [](N& n, C&) { ItemSemValor(n).Prod.IndTot = TpcnIndicadorTotal::itNaoSomaTotalNFe; }, {774}},
    {"NFC-e com veículo novo", Base::NFCe, [](N& n, C&) { n.Det[0].Prod.veicProd.chassi = "9BWZZZ377VT004251"; }, {736}},
    {"NFC-e com arma", Base::NFCe, [](N& n, C&) { n.Det[0].Prod.arma.New(); }, {738}},
    {"NFC-e com RECOPI", Base::NFCe, [](N& n, C&) { n.Det[0].Prod.nRECOPI = "20240506123456789012"; }, {348}},
    {"NFC-e com CST 51", Base::NFCe, [](N& n, C&) { n.Det[0].Imposto.ICMS.CST = TpcnCSTIcms::cst51; }, {766, 740}},
    {"NFC-e com partilha", Base::NFCe,
     [](N& n, C&) { n.Det[0].Imposto.ICMS.CST = TpcnCSTIcms::cstPart90; }, {741}},
    {"NFC-e com IPI", Base::NFCe, [](N& n, C&) { n.Det[0].Imposto.IPI.cEnq = "999"; }, {742}},
    {"NFC-e com II", Base::NFCe, [](N& n, C&) { n.Det[0].Imposto.II.vDespAdu = Valor("1"); }, {743}},
    {"NFC-e com PIS-ST", Base::NFCe, [](N& n, C&) { n.Det[0].Imposto.PISST.qBCProd = Valor("1"); }, {746}},
    {"NFC-e com COFINS-ST", Base::NFCe,
     [](N& n, C&) { n.Det[0].Imposto.COFINSST.vAliqProd = Valor("1"); }, {749}},
    {"ICMS fora do produto", Base::NFe,
     [](N& n, C&) {
       n.Det[0].Imposto.ICMS.vICMS = Valor("82.64");
       // The total moves with the item. If only the item changed, the sum of the items would no
       // longer match and 532 would be reported next to 528.
       n.Total.ICMSTot.vICMS = Valor("302.19");
     },
     {528}},
    {"SUFRAMA sem inscrição", Base::NFe,
     [](N& n, C&) { n.Det[0].Imposto.ICMS.motDesICMS = TpcnMotivoDesoneracaoICMS::mdiSuframa; }, {625}},
    {"ISSQN sem inscrição municipal", Base::NFe,
     [](N& n, C&) { n.Det[0].Imposto.ISSQN.vAliq = Valor("2"); }, {530}},
    {"município do ISSQN com dígito errado", Base::NFe,
     [](N& n, C&) {
       // Without the municipal registration the ISSQN group already breaks 530. It is supplied
       // here so that the municipality code is judged on its own.
       n.Emit.IM = "1234567";
       n.Det[0].Imposto.ISSQN.cMunFG = 3509501;
     },
     {287}},
    {"GTIN com dígito errado", Base::NFe, [](N& n, C&) { n.Det[0].Prod.cEAN = "7891000100012"; }, {611}},
    {"GTIN de prefixo inválido", Base::NFe, [](N& n, C&) { n.Det[0].Prod.cEAN = "1400000000007"; }, {882}},
    {"GTIN sem o tributável", Base::NFe, [](N& n, C&) { n.Det[0].Prod.cEANTrib = "SEM GTIN"; }, {885}},
    {"GTIN tributável com dígito errado", Base::NFe,
     [](N& n, C&) { n.Det[0].Prod.cEANTrib = "7891000100012"; }, {612}},
    {"GTIN tributável de prefixo inválido", Base::NFe,
     [](N& n, C&) { n.Det[0].Prod.cEANTrib = "1400000000007"; }, {884}},
    {"GTIN tributável sem o GTIN", Base::NFe, [](N& n, C&) { n.Det[0].Prod.cEAN = "SEM GTIN"; }, {886}},
    {"sem GTIN nenhum", Base::NFe,
     [](N& n, C&) {
       // Empty is not the same as the text SEM GTIN used in the rows above: that text states there
       // is no GTIN, while two empty fields state nothing and break 889.
       n.Det[0].Prod.cEAN = "";
       n.Det[0].Prod.cEANTrib = "";
     },
     {889}},
    {"escala não relevante sem fabricante", Base::NFe,
     [](N& n, C&) { n.Det[0].Prod.indEscala = TpcnIndEscala::ieNaoRelevante; }, {879}},
    {"CNPJ do fabricante", Base::NFe, [](N& n, C&) { n.Det[0].Prod.CNPJFab = "12345678000196"; }, {489}},
    {"GLP fora de quilos", Base::NFe,
     [](N& n, C&) {
       n.Det[0].Prod.comb.cProdANP = 210203001;
       // The share is a full 100 so that the sum of the percentages is right and 855 stays out.
       // The sample's unit, which is not kilos, is then the only fault.
       n.Det[0].Prod.comb.pGLP = Valor("100");
     },
     {854}},
    {"lote fabricado depois da emissão", Base::NFe,
     [](N& n, C&) {
       TRastroCollectionItem& r = n.Det[0].Prod.rastro.New();
       r.dFab = n.Ide.dEmi.IncDays(1);
       // The expiry lies well after the manufacture, so the order of the two dates is right and
       // 870 stays out. Only the manufacture one day after the issue is wrong.
       r.dVal = n.Ide.dEmi.IncDays(700);
     },
     {877}},
    {"lote vencido antes de fabricado", Base::NFe,
     [](N& n, C&) {
       TRastroCollectionItem& r = n.Det[0].Prod.rastro.New();
       // Both dates lie before the issue in May, so 877 has nothing to say. The expiry is one day
       // earlier than the manufacture, the smallest reversal in whole days.
       r.dFab = TDateTime::EncodeDate(2024, 1, 2);
       r.dVal = TDateTime::EncodeDate(2024, 1, 1);
     },
     {870}},
    {"medicamento sem lote", Base::NFe,
     [](N& n, C&) {
       n.Ide.indPres = TpcnPresencaComprador::pcPresencial;
       n.Det[0].Prod.med.New().cProdANVISA = "1057301230018";
     },
     {873}},
    {"percentual de GLP em outro produto", Base::NFe,
     [](N& n, C&) { n.Det[0].Prod.comb.pGNi = Valor("1"); }, {461}},
    {"percentuais de GLP fora de 100", Base::NFe,
     [](N& n, C&) {
       TComb& comb = n.Det[0].Prod.comb;
       comb.cProdANP = 210203001;
       comb.pGLP = Valor("60");
       // 60 + 39.9999 = 99.9999, short of 100 by 0.0001, so even that small a gap is refused. The
       // unit is set to kg below to keep 854 out.
       comb.pGNn = Valor("39.9999");
       n.Det[0].Prod.uTrib = "kg";
     },
     {855}},

    // ---- totals ----
    {"interestadual para a própria UF", Base::NFe,
     [](N& n, C&) {
       n.Ide.idDest = TpcnDestinoOperacao::doInterestadual;
       n.Transp.veicTransp = TveicTransp();
       // The delivery state is what brings 772. The row that only makes the sample interstate
       // expects 868 alone, so without this line the rule would not be reached.
       n.Entrega.UF = "SP";
     },
     {772}},
    {"total da BC", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vBC += Valor("0.01"); }, {531}},
    {"total do ICMS", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vICMS += Valor("0.01"); }, {532}},
    {"total desonerado", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vICMSDeson = Valor("0.01"); }, {795}},
    {"total da BC ST", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vBCST += Valor("0.01"); }, {533}},
    {"total do ST", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vST += Valor("0.01"); }, {534}},
    {"total dos produtos", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vProd += Valor("0.01"); }, {564}},
    {"total do frete", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vFrete = Valor("0.01"); }, {535}},
    {"total do seguro", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vSeg = Valor("0.01"); }, {536}},
    {"total do desconto", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vDesc = Valor("0.01"); }, {537}},
    {"total do II", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vII = Valor("0.01"); }, {601}},
    {"total do IPI", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vIPI += Valor("0.01"); }, {538}},
    {"total do PIS", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vPIS += Valor("0.01"); }, {602}},
    {"total da COFINS", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vCOFINS += Valor("0.01"); }, {603}},
    {"total de outros", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vOutro = Valor("0.01"); }, {604}},
    {"PIS dos serviços", Base::NFe, [](N& n, C&) { n.Total.ISSQNtot.vPIS = Valor("0.01"); }, {608}},
    {"COFINS dos serviços", Base::NFe, [](N& n, C&) { n.Total.ISSQNtot.vCOFINS = Valor("0.01"); }, {609}},
    {"total do FCP", Base::NFCe, [](N& n, C&) { n.Total.ICMSTot.vFCP = Valor("0.01"); }, {861}},
    {"total do FCP-ST", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vFCPST = Valor("0.01"); }, {862}},
    {"total do FCP-ST retido", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vFCPSTRet = Valor("0.01"); }, {859}},
    {"total do IPI devolvido", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vIPIDevol = Valor("0.01"); }, {863}},
    {"total da nota", Base::NFe, [](N& n, C&) { n.Total.ICMSTot.vNF += Valor("1"); }, {610}},
    {"total dos tributos", Base::NFCe, [](N& n, C&) { n.Total.ICMSTot.vTotTrib += Valor("0.01"); }, {685}},
    // The totals of an NFC-e are not judged by the NF-e-only rules.
    {"NFC-e com totais só de NF-e", Base::NFCe,
     [](N& n, C&) {
       n.Total.ICMSTot.vFCPST = Valor("1");
       n.Total.ICMSTot.vFCPSTRet = Valor("1");
       n.Total.ICMSTot.vIPIDevol = Valor("1");
     },
     {}},
    {"documento sem itens", Base::NFCe, [](N& n, C&) { n.Det.Clear(); }, {564, 610, 685}},

    // ---- payments ----
    {"NFC-e sem meio de pagamento", Base::NFCe,
     [](N& n, C&) { n.pag.New().tPag = TpcnFormaPagamento::fpSemPagamento; }, {899}},
    {"NFC-e paga a menos", Base::NFCe,
     [](N& n, C&) {
       n.pag[0].vPag = Valor("40");
       n.pag.vTroco = Currency();
     },
     {865}},
    {"NF-e paga a mais sem troco", Base::NFe, [](N& n, C&) { n.pag[0].vPag = Valor("1900"); }, {866}},
    {"troco errado", Base::NFCe, [](N& n, C&) { n.pag.vTroco = Valor("4"); }, {869}},
    {"devolução com pagamento", Base::NFe,
     [](N& n, C&) {
       n.Ide.finNFe = TpcnFinalidadeNFe::fnDevolucao;
       // This key carries the CNPJ 45678901000175, not the emitter's. The row still expects 871
       // alone, so a return may point to a document issued by someone else.
       n.Ide.NFref.New().refNFe = "35240545678901000175550010000012341000012347";
     },
     {871}},
    {"NFC-e 3.10 paga diferente do total", Base::NFCe, [](N& n, C&) { n.infNFe.Versao = 3.10; }, {767}},
    {"NFC-e 3.10 paga o total", Base::NFCe,
     [](N& n, C&) {
       n.infNFe.Versao = 3.10;
       // In layout 3.10 the payment must equal the total, so the sample, which pays more and gives
       // change, breaks 767 in the row above. The change is left untouched here and no code is
       // expected, so the change rule must not judge this layout.
       n.pag[0].vPag = n.Total.ICMSTot.vNF;
     },
     {}},

    // ---- the clock is read in the configured zone ----
    {"zona -05:00: emissão no futuro", Base::NFCe,
     [](N&, C& c) { c.TimeZoneConf.SetTimeZoneStr("-05:00"); }, {703}},
    {"zona +00:00: NFC-e atrasada", Base::NFCe,
     [](N&, C& c) { c.TimeZoneConf.SetTimeZoneStr("+00:00"); }, {704}},
};

// A failing row does not stop the loop, because EXPECT_EQ lets the test go on. One run therefore
// lists every broken row, each with its name from the trace and the error text that row produced.
TEST_F(RegrasNegocio, CadaMutacaoQuebraSoAsSuasRegras) {
  for (const Caso& c : kCasosRegras) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Validar(c.base, c.mudar), c.codigos) << FErro;
  }
}

// The text is compared whole, so accents, punctuation, line ends and the document number in the
// heading are all fixed. The table looks only at the codes and would not notice a change in any of
// these.
TEST_F(RegrasNegocio, TextoDoErro) {
  Validar(Base::NFCe, [](N&, C& c) { c.Ambiente = TpcnTipoAmbiente::taProducao; });
  EXPECT_EQ(FErro,
            "Erro(s) nas Regras de negócios da nota: 123\r\n"
            "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente "
            "da NF-e difere do ambiente do Web Service)\r\n");

  // Two items with a bad GTIN: one line each, with its own item number.
  Validar(Base::NFe, [](N& n, C&) {
    // The check digit is off by one. The first twelve digits, weighted 1 and 3 in turn, add up to
    // 49 for 789100010001, so the right digit is 1 and not 2. The third item is wrong in the same
    // way: its sum is 55, so the digit should be 5 and not 6.
    n.Det[0].Prod.cEAN = "7891000100012";
    n.Det[2].Prod.cEAN = "7891000100036";
  });
  EXPECT_EQ(FErro,
            "Erro(s) nas Regras de negócios da nota: 4521\r\n"
            "611-Rejeição: GTIN (cEAN) inválido [nItem: 1]\r\n"
            "611-Rejeição: GTIN (cEAN) inválido [nItem: 3]\r\n");

  // Texts the authority ends with a blank keep it.
  Validar(Base::NFCe, [](N& n, C&) { n.Ide.cNF = n.Ide.nNF; });
  EXPECT_EQ(FErro,
            "Erro(s) nas Regras de negócios da nota: 123\r\n"
            "897-Rejeição: Código numérico em formato inválido \r\n");
}

// Each payment that is not "no payment" in a return is one line.
TEST_F(RegrasNegocio, DevolucaoUmaLinhaPorPagamento) {
  EXPECT_EQ(Validar(Base::NFe,
                    [](N& n, C&) {
                      n.Ide.finNFe = TpcnFinalidadeNFe::fnDevolucao;
                      n.Ide.NFref.New().refNFe = "35240545678901000175550010000012341000012347";
                      n.pag[0].vPag = Valor("1000");
                      // The first two payments add up to the total, 1000 + 849.66 = 1849.66, so
                      // their sum raises no other rule. The type is not set here, and the two
                      // codes expected rely on the default not being the "no payment" type.
                      n.pag.New().vPag = Valor("849.66");
                      n.pag.New().tPag = TpcnFormaPagamento::fpSemPagamento;
                    }),
            (std::vector<int>{871, 871}));
}

// A late NFC-e is refused only where it should have been sent at once: an offline one waits.
TEST_F(RegrasNegocio, NFCeAtrasadaSoEmEmissaoNormal) {
  // Gives an issue at 10:10 against a clock of 10:21. The last check of this test uses 10:16 and
  // passes, so the two cases lie on either side of the limit.
  auto atrasada = [](N& n, C&) { n.Ide.dEmi = kAgoraNFCe.IncMinutes(-11); };
  EXPECT_EQ(Validar(Base::NFCe, atrasada), std::vector<int>{704});
  EXPECT_EQ(Validar(Base::NFCe,
                    [](N& n, C& c) {
                      n.Ide.dEmi = kAgoraNFCe.IncMinutes(-11);
                      // The document and the configuration get the same emission type in one
                      // statement. If they differed, the rules on that disagreement would answer
                      // and hide what is tested here.
                      n.Ide.tpEmis = c.FormaEmissao = TpcnTipoEmissao::teOffLine;
                      // Copies the issue time, so it must come after the line that moves dEmi. The
                      // contingency then starts with the document itself.
                      n.Ide.dhCont = n.Ide.dEmi;
                      n.Ide.xJust = "FALHA DE COMUNICACAO COM A SEFAZ";
                    }),
            std::vector<int>{});
  // Issued exactly ten minutes before the limit (now + 5 min) is still on time.
  EXPECT_EQ(Validar(Base::NFCe, [](N& n, C&) { n.Ide.dEmi = kAgoraNFCe.IncMinutes(-5); }),
            std::vector<int>{});
}

// The CFOP of an NFC-e item passes when its digits occur in the authority's list text, so a
// fragment of a listed code passes too.
TEST_F(RegrasNegocio, CFOPDaNFCeProcuradoNaListaComoTexto) {
  const struct {
    const char* cfop;
    bool aceito;
  } casos[] = {{"5102", true}, {"5405", true}, {"5.949", true}, {"510", true},
               {"6102", false}, {"5401", false}, {"", false}, {"X", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cfop);
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.Det[0].Prod.CFOP = c.cfop;
    EXPECT_EQ(Validar(nfe, ConfDeTeste(), kAgoraNFCe), c.aceito ? std::vector<int>{} : std::vector<int>{725});
  }
}

// ICMS against base x rate: the difference, rounded to nine decimals, may reach one cent.
TEST_F(RegrasNegocio, ToleranciaDoICMSDoItem) {
  const struct {
    const char* vBC;
    const char* pICMS;
    const char* vICMS;
    bool quebra;
  } casos[] = {
      {"100", "18", "18.01", false},         {"100", "18", "18.0101", true},
      {"100", "18", "17.99", false},         {"100", "18", "17.9899", true},
      {"0.0004", "24.9999", "0.0101", false},  // 0.0100000004 rounds to 0.010000000
      {"0.0005", "19.9999", "0.0101", true},   // 0.0100000005 rounds to 0.010000001
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.vBC) + " x " + c.pICMS + "% -> " + c.vICMS);
    TNFe nfe = fixtures::NFeExemplo();
    TICMS& icms = nfe.Det[0].Imposto.ICMS;
    TICMSTot& tot = nfe.Total.ICMSTot;
    // The totals are moved by the difference before the item is overwritten, while its old values
    // can still be read. After the assignments below the difference would be zero, and 531 or 532
    // could appear beside the code being tested.
    tot.vBC += Valor(c.vBC) - icms.vBC;
    tot.vICMS += Valor(c.vICMS) - icms.vICMS;
    icms.vBC = Valor(c.vBC);
    icms.pICMS = Valor(c.pICMS);
    icms.vICMS = Valor(c.vICMS);
    EXPECT_EQ(Validar(nfe, ConfDeTeste(), kAgoraNFe), c.quebra ? std::vector<int>{528} : std::vector<int>{});
  }
  // Only the situations that carry their own ICMS, and only in a normal document.
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Det[0].Imposto.ICMS.vICMS += Valor("1");
  nfe.Total.ICMSTot.vICMS += Valor("1");
  // The ICMS is wrong by about 1.00, a hundred times the tolerance, and would break 528 in a
  // normal document. The adjustment purpose alone makes it acceptable.
  nfe.Ide.finNFe = TpcnFinalidadeNFe::fnAjuste;
  EXPECT_EQ(Validar(nfe, ConfDeTeste(), kAgoraNFe), std::vector<int>{});
}

// The product total and the document total may differ from the items by 0.009.
TEST_F(RegrasNegocio, ToleranciasDosTotais) {
  const struct {
    const char* nome;
    const char* vProd;  // added to ICMSTot.vProd
    const char* vNF;    // added to ICMSTot.vNF
    std::vector<int> codigos;
  } casos[] = {
      {"produtos +0.009", "0.009", "0", {}},
      {"produtos -0.009", "-0.009", "0", {}},
      {"produtos +0.0091", "0.0091", "0", {564}},
      {"produtos -0.0091", "-0.0091", "0", {564}},
      {"nota +0.009", "0", "0.009", {}},
      {"nota +0.0091", "0", "0.0091", {610}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = fixtures::NFeExemplo();
    // Only the declared total moves, not the items. An excess of 0.0091 is expected to break 564
    // but not 610, so the document total must be worked out from the items and not from this
    // field.
    nfe.Total.ICMSTot.vProd += Valor(c.vProd);
    nfe.Total.ICMSTot.vNF += Valor(c.vNF);
    EXPECT_EQ(Validar(nfe, ConfDeTeste(), kAgoraNFe), c.codigos);
  }
}

// Relieved ICMS may stay in the document total or come off it; the payments follow the
// total.
TEST_F(RegrasNegocio, TotalDaNotaComICMSDesonerado) {
  const struct {
    const char* nome;
    const char* vNF;
    std::vector<int> codigos;
  } casos[] = {
      {"desoneração deduzida", "1839.66", {}},
      {"desoneração mantida", "1849.66", {}},
      {"desoneração mantida +0.009", "1849.669", {}},
      {"desoneração mantida +0.0091", "1849.6691", {610}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Det[1].Imposto.ICMS.vICMSDeson = Valor("10");
    // The relief goes into the item and the total alike, otherwise 795 would be reported as well.
    nfe.Total.ICMSTot.vICMSDeson = Valor("10");
    nfe.Total.ICMSTot.vNF = Valor(c.vNF);
    nfe.pag[0].vPag = nfe.Cobr.Fat.vOrig = nfe.Cobr.Fat.vLiq = nfe.Total.ICMSTot.vNF;
    // The second instalment takes whatever the first leaves, so the instalments add up to the
    // invoice exactly for each tested total. This relies on the sample having two instalments.
    nfe.Cobr.Dup[1].vDup = nfe.Total.ICMSTot.vNF - nfe.Cobr.Dup[0].vDup;
    EXPECT_EQ(Validar(nfe, ConfDeTeste(), kAgoraNFe), c.codigos);
  }
}

// Imports (a CFOP starting with 3) carry customs values in their total: not judged here.
TEST_F(RegrasNegocio, TotalDaNotaNaoJulgadoEmImportacao) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Total.ICMSTot.vNF += Valor("1");
  // One imported item is enough to lift the rule for the whole document; the other items keep
  // their CFOP. Without this line, the total raised by 1 would break 610.
  nfe.Det[2].Prod.CFOP = "3101";
  EXPECT_EQ(Validar(nfe, ConfDeTeste(), kAgoraNFe), std::vector<int>{});
}

// A direct vehicle invoice leaves the ICMS-ST out of the document total.
TEST_F(RegrasNegocio, FaturamentoDiretoSemST) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Det[0].Prod.veicProd.tpOP = TpcnTipoOperacao::toFaturamentoDireto;
  // One item with direct invoicing already changes the expected total. The sample's total still
  // includes the ICMS-ST, so it is now too high and breaks 610.
  EXPECT_EQ(Validar(nfe, ConfDeTeste(), kAgoraNFe), std::vector<int>{610});
  // The total has to be corrected first: the payment, the invoice and the last instalment below
  // are all derived from it.
  nfe.Total.ICMSTot.vNF -= nfe.Total.ICMSTot.vST;
  nfe.pag[0].vPag = nfe.Cobr.Fat.vOrig = nfe.Cobr.Fat.vLiq = nfe.Total.ICMSTot.vNF;
  nfe.Cobr.Dup[1].vDup = nfe.Total.ICMSTot.vNF - nfe.Cobr.Dup[0].vDup;
  EXPECT_EQ(Validar(nfe, ConfDeTeste(), kAgoraNFe), std::vector<int>{});
}

// An interstate sale to the emitter's own state is allowed for fuel consumed elsewhere; an
// item without a consuming state excuses nothing.
TEST_F(RegrasNegocio, InterestadualParaAPropriaUFComCombustivel) {
  auto interestadual = [](const char* ufCons) {
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Ide.idDest = TpcnDestinoOperacao::doInterestadual;
    nfe.Transp.veicTransp = TveicTransp();
    nfe.Entrega.UF = "SP";
    // Only the second item names a consuming state, so the case of RJ shows that a single fuel
    // item consumed elsewhere is enough to allow the sale. SP, the emitter's own state, changes
    // nothing.
    nfe.Det[1].Prod.comb.UFcons = ufCons;
    return nfe;
  };
  EXPECT_EQ(Validar(interestadual(""), ConfDeTeste(), kAgoraNFe), std::vector<int>{772});
  EXPECT_EQ(Validar(interestadual("SP"), ConfDeTeste(), kAgoraNFe), std::vector<int>{772});
  EXPECT_EQ(Validar(interestadual("RJ"), ConfDeTeste(), kAgoraNFe), std::vector<int>{});
}

// The list of states that refuse home delivery names none yet; its placeholder "XX" is the
// only text the rule can meet.
TEST_F(RegrasNegocio, EntregaADomicilioRecusadaSoPelaUFDaLista) {
  auto domicilio = [](const char* uf) {
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.Ide.indPres = TpcnPresencaComprador::pcEntregaDomicilio;
    // The address and the carrier are both present, so 787 and 786 stay out and the case with SP
    // passes without any code. Only the emitter's state differs between the two checks.
    nfe.Dest.EnderDest.xLgr = "RUA DOS PINHEIROS";
    nfe.Transp.Transporta.CNPJCPF = "56789012000100";
    nfe.Transp.Transporta.xNome = "ENTREGAS RAPIDAS LTDA";
    nfe.Emit.EnderEmit.UF = uf;
    return nfe;
  };
  EXPECT_EQ(Validar(domicilio("SP"), ConfDeTeste(), kAgoraNFCe), std::vector<int>{});
  const std::vector<int> codigos = Validar(domicilio("XX"), ConfDeTeste(), kAgoraNFCe);
  // Only the presence of 785 is required, not an exact list, because a state that does not exist
  // may upset other rules about the emitter too.
  EXPECT_NE(std::find(codigos.begin(), codigos.end(), 785), codigos.end()) << FErro;
}

// Values no document should hold still give a verdict, never an exception.
TEST_F(RegrasNegocio, ValoresExtremosNaoLevantam) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Ide.dEmi = TDateTime(1e12);
  nfe.Ide.dSaiEnt = TDateTime(-1e12);
  // Several items at the largest value make their sum exceed 64 bits, and base x rate exceeds it
  // within a single item. The rules must get through both without throwing.
  for (TDetCollectionItem& det : nfe.Det) {
    det.Prod.vProd = Currency::FromUnits(LLONG_MAX);
    det.Imposto.ICMS.vBC = Currency::FromUnits(LLONG_MAX);
    det.Imposto.ICMS.pICMS = Currency::FromUnits(LLONG_MAX);
    det.Prod.comb.cProdANP = 210203001;
    det.Prod.comb.pGLP = det.Prod.comb.pGNn = det.Prod.comb.pGNi = Currency::FromUnits(LLONG_MAX);
  }
  // The smallest 64-bit value has no positive counterpart, so negating it, or subtracting it from
  // zero, would overflow.
  nfe.Cobr.Fat.vDesc = Currency::FromUnits(LLONG_MIN);
  nfe.pag.vTroco = Currency::FromUnits(LLONG_MIN);
  // A prefix without any digits is the shortest key that is not empty. The rules must report it as
  // not matching the document (502) without reading past its end.
  nfe.infNFe.ID = "NFe";
  std::string erro;
  bool ok = true;
  // The rules are called directly so that only they stand inside the no-throw check. Since ok
  // starts as true, the check after it can pass only if the call really returned false.
  EXPECT_NO_THROW(ok = ValidarRegrasdeNegocios(nfe, ConfDeTeste(), erro, TRelogioFixo(kAgoraNFe, -180)));
  EXPECT_FALSE(ok);
  const std::vector<int> codigos = Codigos(erro);
  // Only these codes are required, one for each kind of extreme value: the key, the issue date,
  // the item's ICMS, the product total and the document total. Other codes may appear beside them
  // without failing the test.
  for (int codigo : {502, 703, 528, 564, 610}) {
    SCOPED_TRACE(codigo);
    EXPECT_NE(std::find(codigos.begin(), codigos.end(), codigo), codigos.end());
  }
}

}  // namespace
}  // namespace zelt
