// fiscal/services/regras_negocio.cpp
// The business rules, table by table in the authority's order. Each rule is one call of
// TErros::Se / SeItem with its condition and the authority's text; the item loop also sums
// the values the total rules compare. Money is compared exactly in ten-thousandths, summed in
// 128-bit integers; only the three tolerance rules (528, 564, 610) round their difference to
// nine decimals before comparing it with the tolerance.
#include "fiscal/services/regras_negocio.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/conferencias.hpp"
#include "fiscal/model/dfe_util.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

using TE = TpcnTipoEmissao;
using TF = TpcnFinalidadeNFe;
using TP = TpcnPresencaComprador;
using TD = TpcnDestinoOperacao;

// Ten-thousandths of a Currency, or 1e-10 units in the tolerance tests. 128 bits: a sum of
// 990 items or a rate times a base of the layout's widest fields cannot overflow.
__extension__ typedef __int128 Dinheiro;

// Widens the value to 128 bits at the point of reading, so the sums and products built on it are
// done in that width and not in Currency's own. An amount of 10.50 becomes 105000.
Dinheiro D(Currency c) { return c.Units(); }

// One hundred per cent on the same scale as D gives, for the fuel percentages that must add up to
// exactly 100.
constexpr Dinheiro kCem = 100 * Currency::kEscala;
// One ten-thousandth is 1e-4, which is 1,000,000 units of 1e-10; Em1e10 multiplies by this to
// bring amounts to the scale of a rate times a base.
constexpr Dinheiro kDecimosDeMilesimoEm1e10 = 1'000'000;
constexpr Dinheiro kUmCentavo = 10'000'000;      // 0.01 in units of 1e-9
constexpr Dinheiro kNoveMilesimos = 9'000'000;   // 0.009 in units of 1e-9

// Whether a difference in units of 1e-10, its absolute value rounded to nine decimals
// (halves up), is above a tolerance in units of 1e-9.
bool DifereMaisQue(Dinheiro diferenca1e10, Dinheiro tolerancia1e9) {
  // The sign goes first, so that a shortfall and an excess of the same size are rounded alike.
  // Adding 5 before the integer division by 10 rounds halves up: 100,000,004 gives 10,000,000,
  // which equals a tolerance of one cent and passes, while 100,000,005 gives 10,000,001 and is
  // above it.
  const Dinheiro absoluta = diferenca1e10 < 0 ? -diferenca1e10 : diferenca1e10;
  return (absoluta + 5) / 10 > tolerancia1e9;
}

// A difference of two Currency sums, in the units of DifereMaisQue.
Dinheiro Em1e10(Dinheiro decimosDeMilesimo) { return decimosDeMilesimo * kDecimosDeMilesimoEm1e10; }

// Text made of blanks counts as not filled in, so the rules that require a field and those that
// forbid it agree on what an empty field is.
bool Vazio(std::string_view s) { return TrimView(s).empty(); }
bool Preenchido(std::string_view s) { return !Vazio(s); }
// The test by which most amounts count as filled in: zero is the same as absent, and a negative
// amount does not count either.
bool Positivo(Currency c) { return c > Currency(); }
// A date-time whose value is zero stands for a field that was not filled in.
bool Definida(TDateTime d) { return d.Value() != 0; }
// The result keeps the fraction of a day, so 30 days and one minute is more than 30. An unset date
// counts as zero and lies tens of thousands of days back, which is why callers that subtract a
// possibly unset date test Definida first.
double DiasEntre(TDateTime depois, TDateTime antes) { return depois.Value() - antes.Value(); }

// The date part of a date-time; a value outside the calendar stays as it is.
TDateTime DataDe(TDateTime d) {
  // Catching the conversion error keeps one impossible date from ending the whole validation; the
  // comparisons that follow still work on the raw value.
  try {
    return d.DateOf();
  } catch (const EConvertError&) {
    return d;
  }
}

// Punctuation is skipped, so "12.345.678/0001-95" counts 14. The callers use the count to decide
// whether a document number is judged as a CNPJ or as a CPF.
std::size_t QuantosDigitos(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if (c >= '0' && c <= '9') ++n;
  return n;
}

// The first two digits of a code as a number (3550308 -> 35); a one-digit code is itself and
// a negative one is no state.
int DoisPrimeirosDigitos(int codigo) {
  // The loop drops digits from the right until two are left, so the length of the code does not
  // matter. Negative codes are answered before it because they would pass the loop untouched.
  if (codigo < 0) return -1;
  while (codigo >= 100) codigo /= 10;
  return codigo;
}

// The IBGE code of a state of a pick-up or delivery place: 99 abroad.
int CodigoDaUFDoLocal(std::string_view uf) { return uf == "EX" ? 99 : CodigoIBGEDaUF(uf); }

bool TrimIgual(std::string_view s, std::string_view valor) { return TrimView(s) == valor; }

// Digits of the access key against the document's fields, position by position up to the
// code (the check digit is judged apart): cUF(2) AAMM(4) CNPJ/CPF(14) mod(2) serie(3)
// nNF(9) tpEmis(1) cNF(8). A field that does not fit its width cannot match.
bool ChaveCorrespondeAosCampos(const TNFe& nfe) {
  // Keeping the digits alone drops any letters in front of the key. For the key
  // 35240512345678000195650010000001231482135795 the pieces are 35, 2405, 12345678000195, 65, 001,
  // 000000123, 1 and 48213579; the final 5 is the check digit.
  const std::string digitos = SomenteNumeros(nfe.infNFe.ID);
  int ano = 0, mes = 0, dia = 0;
  // An emission date outside the calendar has no year and month to compare, so it is reported as a
  // key mismatch and the exception does not leave the validation.
  try {
    nfe.Ide.dEmi.DecodeDate(ano, mes, dia);
  } catch (const EConvertError&) {
    return false;
  }
  // Pads a number to its width in the key, so that series 1 becomes 001. The pieces have to stay
  // in the order of the key, because they are joined and compared as one text.
  auto numero = [](std::int64_t v, std::size_t largura) {
    return CompletarEsquerda(FormatarInteiro(v), largura);
  };
  const TIde& ide = nfe.Ide;
  const std::string esperado = numero(ide.cUF, 2) + numero(ano % 100, 2) + numero(mes, 2) +
                               CompletarEsquerda(SomenteNumeros(nfe.Emit.CNPJCPF), 14) +
                               numero(ide.modelo, 2) + numero(ide.serie, 3) + numero(ide.nNF, 9) +
                               CodigoTipoEmissao(ide.tpEmis) + numero(ide.cNF, 8);
  // The length test on the expected text rejects a field wider than its place, which would shift
  // the pieces after it. The key needs at least 43 digits before its first 43 are compared.
  return esperado.size() == 43 && digitos.size() >= 43 && digitos.compare(0, 43, esperado) == 0;
}

// CFOPs under which a medicine may go without its batch: free samples, returns, consignment.
bool CFOPDispensaRastroDeMedicamento(std::string_view cfop) {
  // The codes come in pairs: 5xxx for a sale inside the state and 6xxx for the same operation to
  // another state. The whole text must match, so a new exemption normally needs both forms here.
  for (std::string_view c : {"5922", "6922", "5118", "6118", "5119", "6119", "5120", "6120"})
    if (cfop == c) return true;
  return false;
}

// The CFOPs an NFC-e may carry, as one text: a CFOP passes when its digits occur in it.
constexpr std::string_view kCFOPsNFCe = "XXXX,5101,5102,5103,5104,5115,5405,5656,5667,5933,5949";

// States whose NFC-e may not be delivered at home ("XX": none so far).
constexpr std::string_view kUFsSemEntregaDomicilio[] = {"XX"};

// No state is called "XX", so with the present list rule 785 stays silent for real states. Adding
// a state's letters to the list is enough to switch the rule on for it.
bool UFSemEntregaDomicilio(std::string_view uf) {
  for (std::string_view u : kUFsSemEntregaDomicilio)
    if (uf == u) return true;
  return false;
}

constexpr int kGLP = 210203001;  // the ANP code of liquefied petroleum gas

// Gathers the broken rules and does not stop at the first, so one run reports them together. Lines
// stand in the order of the calls, and an empty text means that no rule was broken; the entry
// function relies on that.
class TErros {
 public:
  // The condition says that the rule is broken, not that it holds, so true adds a line. Arguments
  // are computed before the call, so a condition must be harmless to evaluate even when an earlier
  // rule has already failed.
  void Se(bool quebrada, std::string_view mensagem) {
    if (!quebrada) return;
    FLinhas += mensagem;
    FLinhas += "\r\n";
  }
  // Item messages end with "[nItem: "; the number and "]" follow.
  void SeItem(bool quebrada, std::string_view mensagem, int nItem) {
    // A message passed here must end with the open bracket text, since the number and the closing
    // bracket are added blindly: "[nItem: " and item 3 give "[nItem: 3]".
    if (!quebrada) return;
    FLinhas += mensagem;
    FLinhas += FormatarInteiro(nItem);
    FLinhas += "]\r\n";
  }
  const std::string& Linhas() const { return FLinhas; }

 private:
  std::string FLinhas;
};

// What the item loop adds up for the total rules.
struct TSomas {
  // The sums are in ten-thousandths and start at zero. PIS and COFINS are kept apart for goods and
  // services because the two are compared with different total groups, ICMSTot and ISSQNtot.
  Dinheiro vBC = 0, vICMS = 0, vICMSDeson = 0, vBCST = 0, vICMSST = 0, vProd = 0, vFrete = 0,
           vSeg = 0, vDesc = 0, vII = 0, vIPI = 0, vPISProdutos = 0, vCOFINSProdutos = 0,
           vOutro = 0, vPISServicos = 0, vCOFINSServicos = 0, vFCP = 0, vFCPST = 0,
           vFCPSTRet = 0, vIPIDevol = 0, vTotTrib = 0, vPISSTNoTotal = 0, vCOFINSSTNoTotal = 0,
           vICMSMonoReten = 0;
  // One such item is enough to suspend rule 610 for the whole document.
  bool cfopDeImportacao = false;     // some CFOP starts with "3"
  // One such item takes ICMS-ST, FCP-ST, single-phase ICMS and returned IPI out of the expected
  // document total.
  bool faturamentoDireto = false;    // some vehicle sold by direct invoicing
  // Excuses the document from rule 772.
  bool combustivelDeOutraUF = false; // some fuel consumed in a state other than the emitter's
};

// Holds one validation run. The document and the configuration are kept by reference and must
// outlive the object, while the time limit is copied. Messages pile up in FErros, so an object
// serves for one call of Executar; a second call would repeat the lines.
class TValidacao {
 public:
  TValidacao(const TNFe& nfe, const TRegrasNegocioConf& conf, TDateTime limite)
      : FNFe(nfe), FConf(conf), FLimite(limite) {}

  // The order of the calls is the order of the lines in the report. The item loop must come before
  // Totais, which compares the sums that loop fills in.
  std::string Executar() {
    Cabecalho();
    // A document of another model skips both blocks but still goes through the header, item, total
    // and payment rules.
    if (FNFe.Ide.modelo == 65) NFCe();
    else if (FNFe.Ide.modelo == 55) NFe();
    AutorizadosXML();
    TSomas somas;
    for (const TDetCollectionItem& det : FNFe.Det) Item(det, somas);
    Totais(somas);
    Pagamentos();
    return FErros.Linhas();
  }

 private:
  // Several later steps ask for the model again, because the item, total and payment rules are
  // shared and differ between the two models in a few places only.
  bool EhNFCe() const { return FNFe.Ide.modelo == 65; }
  bool EhNFe() const { return FNFe.Ide.modelo == 55; }
  bool Layout400() const { return FNFe.infNFe.Versao >= 4.00; }
  bool EntregaDomicilio() const { return FNFe.Ide.indPres == TP::pcEntregaDomicilio; }
  const std::string& UFEmitente() const { return FNFe.Emit.EnderEmit.UF; }

  void Cabecalho();
  void Local(const TLocal& local, std::string_view msgEX, std::string_view msgDigito,
             std::string_view msgUF);
  void NFCe();
  void NFe();
  void Complementar();
  void Cobranca();
  void AutorizadosXML();
  void Item(const TDetCollectionItem& det, TSomas& s);
  void ItemNFCe(const TDetCollectionItem& det);
  void ItemGTINeProduto(const TProd& p);
  void Totais(const TSomas& s);
  void Pagamentos();

  const TNFe& FNFe;
  const TRegrasNegocioConf& FConf;
  // The present time in the configured zone plus five minutes, worked out once, so that the date
  // rules of a run are measured against the same moment.
  const TDateTime FLimite;
  TErros FErros;
};

// Rules that apply to both models. Two emission types meet here: tpEmis is what the document says,
// forma is what the component is configured to use, and several rules are about their agreement.
void TValidacao::Cabecalho() {
  const TIde& ide = FNFe.Ide;
  const TEmit& emit = FNFe.Emit;
  const TE tpEmis = ide.tpEmis;
  const TE forma = FConf.FormaEmissao;
  const int ufEmitente = CodigoIBGEDaUF(UFEmitente());

  FErros.Se(FNFe.infNFe.Versao < 3.10, "701-Rejeição: Versão inválida");
  FErros.Se(!ChaveCorrespondeAosCampos(FNFe),
            "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos "
            "campos correspondentes");
  FErros.Se(!CodigoNumericoAceito(ide.cNF, ide.nNF, 8),
            "897-Rejeição: Código numérico em formato inválido ");
  // This compares the emitter's town with the state whose authority receives the document, while
  // rule 273 further down compares the same town with the state letters of the emitter's address.
  // For 3550308 the state part is 35.
  FErros.Se(DoisPrimeirosDigitos(emit.EnderEmit.cMun) != FConf.UFCodigo,
            "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora");
  // The limit lies five minutes after the present, so a document stamped by a clock that runs
  // slightly fast still passes.
  FErros.Se(ide.dEmi > FLimite,
            "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento");
  // The age is counted from the limit, so the rule starts to apply five minutes before the
  // document is a full 30 days old.
  FErros.Se(DiasEntre(FLimite, ide.dEmi) > 30, "228-Rejeição: Data de Emissão muito atrasada");
  FErros.Se(!ConferirChaveDeAcesso(FNFe.infNFe.ID),
            "253-Rejeição: Digito Verificador da chave de acesso composta inválida");
  FErros.Se(!ConferirCodigoMunicipio(ide.cMunFG),
            "270-Rejeição: Código Município do Fato Gerador: dígito inválido");
  FErros.Se(DoisPrimeirosDigitos(ide.cMunFG) != ufEmitente,
            "271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente");
  // This rule and the next two tie the document to the configured service. With a normal
  // configuration types 3, 6 and 7 are refused; with SCAN only type 3 passes; with either SVC both
  // 6 and 7 pass, whichever of the two is configured.
  FErros.Se((tpEmis == TE::teSCAN || tpEmis == TE::teSVCAN || tpEmis == TE::teSVCRS) &&
                forma == TE::teNormal,
            "570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC");
  FErros.Se(forma == TE::teSCAN && tpEmis != TE::teSCAN,
            "571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN");
  FErros.Se((forma == TE::teSVCAN || forma == TE::teSVCRS) && tpEmis != TE::teSVCAN &&
                tpEmis != TE::teSVCRS,
            "713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada");
  FErros.Se(ide.tpAmb != FConf.Ambiente,
            "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente "
            "da NF-e difere do ambiente do Web Service)");
  FErros.Se((ide.procEmi == TpcnProcessoEmissao::peAvulsaFisco ||
             ide.procEmi == TpcnProcessoEmissao::peAvulsaContribuinte) &&
                tpEmis != TE::teNormal,
            "370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido");
  // The mirror of rule 557: in normal emission either the justification or the contingency date is
  // enough to break it.
  FErros.Se(tpEmis == TE::teNormal && (Preenchido(ide.xJust) || Definida(ide.dhCont)),
            "556-Justificativa de entrada em contingência não deve ser informada para tipo de "
            "emissão normal");
  // The justification is demanded for these three contingency types; SCAN and SVC documents are
  // not judged here.
  FErros.Se((tpEmis == TE::teContingencia || tpEmis == TE::teFSDA || tpEmis == TE::teOffLine) &&
                Vazio(ide.xJust),
            "557-A Justificativa de entrada em contingência deve ser informada");
  // An unset contingency date is zero and cannot be later than the limit, so no guard is needed.
  // The next rule does need Definida, because there zero would look like a very old date.
  FErros.Se(ide.dhCont > FLimite,
            "558-Rejeição: Data de entrada em contingência posterior a data de recebimento");
  FErros.Se(Definida(ide.dhCont) && DiasEntre(FLimite, ide.dhCont) > 30,
            "569-Rejeição: Data de entrada em contingência muito atrasada");
  FErros.Se(!CNPJouCPFConfere(emit.CNPJCPF), "207-Rejeição: CNPJ do emitente inválido");
  FErros.Se(!ConferirCodigoMunicipio(emit.EnderEmit.cMun),
            "272-Rejeição: Código Município do Emitente: dígito inválido");
  FErros.Se(DoisPrimeirosDigitos(emit.EnderEmit.cMun) != ufEmitente,
            "273-Rejeição: Código Município do Emitente: difere da UF do emitente");
  FErros.Se(Vazio(emit.IE), "229-Rejeição: IE do emitente não informada");
  FErros.Se(!InscricaoEstadualConfere(emit.IE, UFEmitente()),
            "209-Rejeição: IE do emitente inválida ");
  // With 14 digits or more the recipient's number is judged as a CNPJ, in both models. Shorter
  // numbers are left to rule 237, which is applied to the NF-e alone.
  FErros.Se(QuantosDigitos(FNFe.Dest.CNPJCPF) > 13 && !CNPJConfere(FNFe.Dest.CNPJCPF),
            "208-Rejeição: CNPJ do destinatário inválido");

  // Pick-up and delivery places obey the same three rules with different texts. The texts must be
  // passed in the order abroad, check digit, state.
  Local(FNFe.Retirada,
        "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = "
        "\"EX\"",
        "276-Rejeição: Código Município do Local de Retirada: dígito inválido",
        "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada");
  Local(FNFe.Entrega,
        "515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = "
        "\"EX\"",
        "278-Rejeição: Código Município do Local de Entrega: dígito inválido",
        "279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega");

  const TTransporta& t = FNFe.Transp.Transporta;
  // The digit count chooses the test: above 13 the number is judged as a CNPJ, up to 11 as a CPF.
  // A filled field without digits counts zero and so goes to the CPF test.
  const std::size_t digitos = QuantosDigitos(t.CNPJCPF);
  FErros.Se(Preenchido(t.CNPJCPF) && digitos > 13 && !CNPJConfere(t.CNPJCPF),
            "542-Rejeição: CNPJ do Transportador inválido");
  FErros.Se(Preenchido(t.CNPJCPF) && digitos <= 11 && !CPFConfere(t.CNPJCPF),
            "543-Rejeição: CPF do Transportador inválido");
  FErros.Se(Preenchido(t.IE) && Vazio(t.UF), "559-Rejeição: UF do Transportador não informada");
  // The registration is checked by the rules of the carrier's own state, not the emitter's, which
  // is why rule 559 asks for that state first.
  FErros.Se(Preenchido(t.IE) && !InscricaoEstadualConfere(t.IE, t.UF),
            "544-Rejeição: IE do Transportador inválida");
}

// The three rules of a pick-up or delivery place.
void TValidacao::Local(const TLocal& local, std::string_view msgEX, std::string_view msgDigito,
                       std::string_view msgUF) {
  // A place that was not filled in passes the three rules: its state is not "EX", its town name is
  // empty and its state is blank.
  FErros.Se(local.UF == "EX" && local.cMun != 9999999, msgEX);
  FErros.Se(local.UF != "EX" && Preenchido(local.xMun) && !ConferirCodigoMunicipio(local.cMun),
            msgDigito);
  // A town code of zero means not given and is skipped. Abroad, 9999999 reduces to 99, the value
  // CodigoDaUFDoLocal returns for "EX", so a correct foreign place agrees here too.
  FErros.Se(Preenchido(local.UF) && local.cMun > 0 &&
                DoisPrimeirosDigitos(local.cMun) != CodigoDaUFDoLocal(local.UF),
            msgUF);
}

// Rules for the consumer document. Much of it forbids groups that belong to the NF-e; home
// delivery is the exception that runs through the block, allowing freight and demanding an address
// and a carrier.
void TValidacao::NFCe() {
  const TIde& ide = FNFe.Ide;
  const TE tpEmis = ide.tpEmis;
  const TTransp& transp = FNFe.Transp;
  const TTransporta& t = transp.Transporta;
  const bool domicilio = EntregaDomicilio();

  // The limit is five minutes ahead, so going back ten leaves five minutes before the present. At
  // 10:00 the limit is 10:05 and the oldest accepted emission is 9:55. Off-line and the other
  // contingency types are not listed, since those documents are sent later than they are issued.
  FErros.Se(ide.dEmi < FLimite.IncMinutes(-10) &&
                (tpEmis == TE::teNormal || tpEmis == TE::teSCAN || tpEmis == TE::teSVCAN ||
                 tpEmis == TE::teSVCRS),
            "704-Rejeição: NFC-e com Data-Hora de emissão atrasada");
  FErros.Se(Definida(ide.dSaiEnt), "705-Rejeição: NFC-e com data de entrada/saída");
  FErros.Se(ide.tpNF == TpcnTipoNFe::tnEntrada, "706-Rejeição: NFC-e para operação de entrada");
  FErros.Se(ide.idDest != TD::doInterna, "707-NFC-e para operação interestadual ou com o exterior");
  FErros.Se(ide.tpImp != TpcnTipoImpressao::tiNFCe && ide.tpImp != TpcnTipoImpressao::tiMsgEletronica,
            "709-Rejeição: NFC-e com formato de DANFE inválido");
  FErros.Se(tpEmis == TE::teSCAN, "782-Rejeição: NFC-e não é autorizada pelo SCAN");
  FErros.Se(tpEmis == TE::teSVCAN || tpEmis == TE::teSVCRS,
            "783-Rejeição: NFC-e não é autorizada pela SVC");
  FErros.Se(ide.finNFe != TF::fnNormal, "715-Rejeição: Rejeição: NFC-e com finalidade inválida");
  FErros.Se(ide.indFinal == TpcnConsumidorFinal::cfNao,
            "716-Rejeição: NFC-e em operação não destinada a consumidor final");
  // Two forms of presence pass: the buyer at the counter and home delivery.
  FErros.Se(ide.indPres != TP::pcPresencial && !domicilio,
            "717-Rejeição: NFC-e em operação não presencial");
  FErros.Se(domicilio && UFSemEntregaDomicilio(UFEmitente()),
            "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF");
  FErros.Se(!ide.NFref.Empty(), "708-Rejeição: NFC-e não pode referenciar documento fiscal");
  FErros.Se(Preenchido(FNFe.Emit.IEST),
            "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário");
  // A street in either the delivery place or the recipient's address is enough.
  FErros.Se(domicilio && Vazio(FNFe.Entrega.xLgr) && Vazio(FNFe.Dest.EnderDest.xLgr),
            "787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário");
  FErros.Se(FNFe.Dest.indIEDest != TpcnindIEDest::inNaoContribuinte,
            "789-Rejeição: NFC-e para destinatário contribuinte de ICMS");
  FErros.Se(Preenchido(FNFe.Dest.IE), "729-Rejeição: NFC-e com informação da IE do destinatário");
  FErros.Se(Preenchido(FNFe.Dest.ISUF), "730-Rejeição: NFC-e com Inscrição Suframa");
  FErros.Se(transp.modFrete != TpcnModalidadeFrete::mfSemFrete && !domicilio,
            "753-Rejeição: NFC-e com Frete");
  // Without home delivery a single filled carrier field breaks the rule. With it the next rule
  // turns the demand round and requires the carrier's document number and name.
  FErros.Se(!domicilio && (Preenchido(t.CNPJCPF) || Preenchido(t.xNome) || Preenchido(t.IE) ||
                           Preenchido(t.xEnder) || Preenchido(t.xMun) || Preenchido(t.UF)),
            "754-Rejeição: NFC-e com dados do Transportador");
  FErros.Se(domicilio && (Vazio(t.CNPJCPF) || Vazio(t.xNome)),
            "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador");
  const TretTransp& ret = transp.retTransp;
  // Groups have no flag of their own for being present here, so a group counts as informed when
  // one of its fields holds a value. The following rules on vehicle, billing, purchase and sugar
  // cane work in the same way.
  FErros.Se(Positivo(ret.vServ) || Positivo(ret.vBCRet) || Positivo(ret.pICMSRet) ||
                Positivo(ret.vICMSRet) || Preenchido(ret.CFOP) || ret.cMunFG > 0,
            "755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte");
  const TveicTransp& veic = transp.veicTransp;
  FErros.Se(Preenchido(veic.placa) || Preenchido(veic.UF) || Preenchido(veic.RNTC),
            "756-Rejeição: NFC-e com dados do veículo de Transporte");
  FErros.Se(!transp.Reboque.Empty(),
            "757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte");
  FErros.Se(Preenchido(transp.vagao), "758-Rejeição: NFC-e com dados do Vagão de Transporte");
  FErros.Se(Preenchido(transp.balsa), "759-Rejeição: NFC-e com dados da Balsa de Transporte");
  const TCobr& cobr = FNFe.Cobr;
  FErros.Se(Preenchido(cobr.Fat.nFat) || Positivo(cobr.Fat.vOrig) || Positivo(cobr.Fat.vDesc) ||
                Positivo(cobr.Fat.vLiq) || !cobr.Dup.Empty(),
            "760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)");
  // Asked of an NFC-e whatever its layout version, while for the NF-e the demand depends on the
  // layout.
  FErros.Se(FNFe.pag.Empty(), "769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento");
  FErros.Se(Preenchido(FNFe.compra.xNEmp) || Preenchido(FNFe.compra.xPed) ||
                Preenchido(FNFe.compra.xCont),
            "762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)");
  const Tcana& cana = FNFe.cana;
  FErros.Se(Preenchido(cana.safra) || Preenchido(cana.ref) || !cana.fordia.Empty() ||
                !cana.deduc.Empty(),
            "763-Rejeição: NFC-e com dados de aquisição de Cana");
}

// Rules for the NF-e: dates, recipient, destination and payment group. Complementary documents
// and, from layout 4.00, the billing group are handed on to their own methods.
void TValidacao::NFe() {
  const TIde& ide = FNFe.Ide;
  const TDest& dest = FNFe.Dest;
  const std::string& ufDest = dest.EnderDest.UF;

  // The operands are turned round compared with the next rule, so this one looks forward from the
  // limit. An unset date gives a large negative number and passes without a guard; looking
  // backward, the next rule needs one.
  FErros.Se(DiasEntre(ide.dSaiEnt, FLimite) > 30,
            "504-Rejeição: Data de Entrada/Saída posterior ao permitido");
  FErros.Se(Definida(ide.dSaiEnt) && DiasEntre(FLimite, ide.dSaiEnt) > 30,
            "505-Rejeição: Data de Entrada/Saída anterior ao permitido");
  FErros.Se(Definida(ide.dSaiEnt) && ide.dSaiEnt < ide.dEmi,
            "506-Rejeição: Data de Saída menor que a Data de Emissão");
  FErros.Se(ide.tpImp == TpcnTipoImpressao::tiNFCe || ide.tpImp == TpcnTipoImpressao::tiMsgEletronica,
            "710-Rejeição: NF-e com formato de DANFE inválido");
  FErros.Se(ide.tpEmis == TE::teOffLine, "711-Rejeição: NF-e com contingência off-line");
  // The rules on the referenced document make sense for this purpose only. A return is held merely
  // to having some reference, by the rule that follows.
  if (ide.finNFe == TF::fnComplementar) Complementar();
  FErros.Se(ide.finNFe == TF::fnDevolucao && ide.NFref.Empty(),
            "321-Rejeição: NF-e devolução não possui NF referenciada");
  FErros.Se(EntregaDomicilio(), "794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio");
  // No digits at all is not an error here, since a foreign buyer has no such number. From 1 to 11
  // digits the number is judged as a CPF; a CNPJ was already judged in Cabecalho.
  const std::size_t digitos = QuantosDigitos(dest.CNPJCPF);
  FErros.Se(digitos > 0 && digitos <= 11 && !CPFConfere(dest.CNPJCPF),
            "237-Rejeição: CPF do destinatário inválido");
  FErros.Se(ide.idDest == TD::doInterestadual && Vazio(dest.CNPJCPF),
            "721-Rejeição: Operação interestadual deve informar CNPJ ou CPF");
  FErros.Se(ide.idDest == TD::doInterna && Preenchido(dest.idEstrangeiro) &&
                ide.indFinal != TpcnConsumidorFinal::cfConsumidorFinal,
            "723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor "
            "final");
  FErros.Se(Vazio(dest.xNome), "724-Rejeição: NF-e sem o nome do destinatário");
  FErros.Se(Vazio(dest.EnderDest.xLgr),
            "726-Rejeição: NF-e sem a informação de endereço do destinatário");
  FErros.Se(ufDest == "EX" && dest.EnderDest.cMun != 9999999,
            "509-Rejeição: Informado código de município diferente de \"9999999\" para operação "
            "com o exterior");
  FErros.Se(ide.idDest == TD::doExterior && ufDest != "EX",
            "727-Rejeição: Operação com Exterior e UF diferente de EX");
  FErros.Se(ide.idDest == TD::doInterestadual && ufDest == "EX",
            "771-Rejeição: Operação Interestadual e UF de destino com EX");
  // A buyer from another state may take part in an internal operation when present at the counter,
  // so presence lifts this rule.
  FErros.Se(ide.idDest == TD::doInterna && ufDest != UFEmitente() && ide.indPres != TP::pcPresencial,
            "773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não "
            "presencial");
  FErros.Se(ide.idDest == TD::doExterior && dest.indIEDest != TpcnindIEDest::inNaoContribuinte,
            "790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS");
  // Together with the next rule this makes the payment group depend on the layout: required from
  // 4.00 on, forbidden before it.
  FErros.Se(Layout400() && FNFe.pag.Empty(),
            "769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento");
  FErros.Se(!Layout400() && !FNFe.pag.Empty(),
            "768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento");
  FErros.Se(Layout400() && ide.indPres == TP::pcPresencialForaEstabelecimento && ide.NFref.Empty(),
            "864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e "
            "não informada NF referenciada");
  const TTransp& transp = FNFe.Transp;
  FErros.Se(Layout400() && ide.idDest == TD::doInterestadual &&
                (Preenchido(transp.veicTransp.placa) || Preenchido(transp.veicTransp.UF) ||
                 Preenchido(transp.veicTransp.RNTC) || !transp.Reboque.Empty()),
            "868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados");
  // Returns, adjustments and the other purposes skip the billing rules, and so do documents of an
  // older layout.
  if (Layout400() && (ide.finNFe == TF::fnNormal || ide.finNFe == TF::fnComplementar)) Cobranca();
}

// A complementary NF-e refers to exactly one document, of the same emitter and state.
void TValidacao::Complementar() {
  const TNFrefCollection& refs = FNFe.Ide.NFref;
  FErros.Se(refs.Empty(), "254-Rejeição: NF-e complementar não possui NF referenciada");
  FErros.Se(refs.Count() > 1, "255-Rejeição: NF-e complementar possui mais de uma NF referenciada");
  // The rules below read the first reference, so they need one to exist. With none or several the
  // matching message has already been recorded above.
  if (refs.Count() != 1) return;
  const TNFrefCollectionItem& ref = refs[0];
  const std::string emitente = SomenteNumeros(FNFe.Emit.CNPJCPF);
  // An empty number does not count as another emitter, because a reference fills just one of its
  // groups. Comparing digits alone lets a punctuated number match a plain one.
  auto outroEmitente = [&](const std::string& doc) {
    return Preenchido(doc) && SomenteNumeros(doc) != emitente;
  };
  FErros.Se(outroEmitente(ref.RefNF.CNPJ) || outroEmitente(ref.RefNFP.CNPJCPF),
            "269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada");
  const int ufEmitente = CodigoIBGEDaUF(UFEmitente());
  // A number above zero shows which group of the reference is in use, and the state is judged in
  // that group alone.
  FErros.Se((ref.RefNF.nNF > 0 && ref.RefNF.cUF != ufEmitente) ||
                (ref.RefNFP.nNF > 0 && ref.RefNFP.cUF != ufEmitente),
            "678-Rejeição: NF referenciada com UF diferente da NF-e complementar");
}

// The invoice and its instalments, in order.
void TValidacao::Cobranca() {
  const TCobr& cobr = FNFe.Cobr;
  const TFat& fat = cobr.Fat;
  // Signed arithmetic in ten-thousandths, so a discount larger than the original gives a negative
  // net value and does not wrap round. A document without an invoice has zeros throughout and
  // passes the first two rules.
  const Dinheiro liquidoEsperado = D(fat.vOrig) - D(fat.vDesc);
  FErros.Se(fat.vOrig < fat.vDesc,
            "895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura");
  FErros.Se(D(fat.vLiq) != liquidoEsperado,
            "902-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do "
            "Desconto");
  // The time of day is cut off so that an instalment due on the day of emission is not taken as
  // earlier: with emission at 14:30, a due date of the same day at midnight still passes.
  const TDateTime emissao = DataDe(FNFe.Ide.dEmi);
  // Starting from the emission date gives the first instalment something to be compared with. If
  // it falls before emission, it therefore breaks both rules 894 and 867.
  TDateTime anterior = emissao;
  Dinheiro soma = 0;
  for (const TDupCollectionItem& dup : cobr.Dup) {
    FErros.Se(Vazio(dup.nDup), "857-Rejeição: Número da parcela inválido ou não informado");
    // An unset due date is zero, so it is earlier than the emission and falls under this rule
    // without a test of its own.
    FErros.Se(dup.dVenc < emissao,
              "894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de "
              "Emissão");
    FErros.Se(dup.dVenc < anterior,
              "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de "
              "vencimento da parcela anterior");
    // The date moves on even when it broke a rule, so an instalment is compared with its direct
    // neighbour and not with the latest date so far. Equal dates pass.
    anterior = dup.dVenc;
    soma += D(dup.vDup);
  }
  // A shortfall is looked for twice, against the declared net value when there is one and against
  // original minus discount. With 100.00 less 10.00, instalments of 45.00 and 44.00 add up to
  // 89.00 and break the rule; 45.00 twice passes.
  FErros.Se(!cobr.Dup.Empty() &&
                ((Positivo(fat.vLiq) && D(fat.vLiq) > soma) || soma < liquidoEsperado),
            "851-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura");
}

// The boundary at 11 digits sends an entry to exactly one of the two tests. An empty entry counts
// zero digits and is judged as a CPF.
void TValidacao::AutorizadosXML() {
  for (const TautXMLCollectionItem& aut : FNFe.autXML) {
    const std::size_t digitos = QuantosDigitos(aut.CNPJCPF);
    FErros.Se(digitos <= 11 && !CPFConfere(aut.CNPJCPF),
              "325-Rejeição: CPF autorizado para download inválido");
    FErros.Se(digitos > 11 && !CNPJConfere(aut.CNPJCPF),
              "323-Rejeição: CNPJ autorizado para download inválido");
  }
}

// Judges one item and adds its values to the sums. It is called once per item with the same
// TSomas, so leaving early for some kind of item would make the total rules fail later.
void TValidacao::Item(const TDetCollectionItem& det, TSomas& s) {
  const TProd& p = det.Prod;
  const TImposto& imp = det.Imposto;
  const TICMS& icms = imp.ICMS;
  const TISSQN& issqn = imp.ISSQN;
  const int n = p.nItem;
  // An item is a service when its NCM is "00" or it names a service code. The answer is used three
  // times: it lifts the NCM rule, keeps the value out of the product sum and sends PIS and COFINS
  // to the service sums.
  const bool servico = TrimIgual(p.NCM, "00") || Preenchido(issqn.cListServ);

  FErros.SeItem(!servico && TrimView(p.NCM).size() < 8,
                "777-Rejeição: Obrigatória a informação do NCM completo [nItem: ", n);
  if (EhNFCe()) ItemNFCe(det);
  const TpcnCSTIcms cst = icms.CST;
  // The comparison of tax with base and rate is made for these four tax situations and for normal
  // documents. In the others the fields are summed but not recalculated.
  if ((cst == TpcnCSTIcms::cst00 || cst == TpcnCSTIcms::cst10 || cst == TpcnCSTIcms::cst20 ||
       cst == TpcnCSTIcms::cst70) &&
      FNFe.Ide.finNFe == TF::fnNormal) {
    // pICMS/100 x vBC in units of 1e-10: two four-decimal factors over a hundred.
    const Dinheiro calculado = D(icms.pICMS) * D(icms.vBC);
    // With a base of 100.00 and a rate of 18, 1,000,000 times 180,000 is 180,000,000,000, which is
    // 18.00 in units of 1e-10. A declared 18.01 differs by 100,000,000, rounds to exactly one cent
    // and passes; 18.02 breaks the rule.
    FErros.SeItem(DifereMaisQue(Em1e10(D(icms.vICMS)) - calculado, kUmCentavo),
                  "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ", n);
  }
  FErros.SeItem(icms.motDesICMS == TpcnMotivoDesoneracaoICMS::mdiSuframa && Vazio(FNFe.Dest.ISUF),
                "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM "
                "[nItem: ",
                n);
  // One value of the service tax group is enough to require the emitter's municipal registration.
  FErros.SeItem(Vazio(FNFe.Emit.IM) &&
                    (Positivo(issqn.vBC) || Positivo(issqn.vAliq) || Positivo(issqn.vISSQN) ||
                     issqn.cMunFG > 0 || Preenchido(issqn.cListServ)),
                "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição "
                "Municipal [nItem: ",
                n);
  FErros.SeItem(issqn.cMunFG > 0 && !ConferirCodigoMunicipio(issqn.cMunFG),
                "287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ", n);
  if (Layout400()) ItemGTINeProduto(p);

  // The taxes and product value in this block count only for items marked as part of the document
  // total. The sums after the block are taken from items of both kinds, so moving a line across
  // the brace changes which documents pass.
  if (p.IndTot == TpcnIndicadorTotal::itSomaTotalNFe) {
    s.vBC += D(icms.vBC);
    s.vICMS += D(icms.vICMS);
    s.vBCST += D(icms.vBCST);
    s.vICMSST += D(icms.vICMSST);
    s.vFCP += D(icms.vFCP);
    s.vFCPST += D(icms.vFCPST);
    s.vFCPSTRet += D(icms.vFCPSTRet);
    s.vICMSMonoReten += D(icms.vICMSMonoReten);
    // The value of a service is left out because it reaches the document total through the
    // declared service total, iss.vServ; adding it here would count it twice. Adjustment documents
    // are the exception and sum their services too.
    if (!servico || FNFe.Ide.finNFe == TF::fnAjuste) s.vProd += D(p.vProd);
    // PIS-ST, like COFINS-ST below, enters the document total only when the item says that it
    // composes it. There is no separate rule comparing these two sums with a declared field.
    if (imp.PISST.indSomaPISST == TIndSomaPISST::ispPISSTCompoe) s.vPISSTNoTotal += D(imp.PISST.vPIS);
    if (imp.COFINSST.indSomaCOFINSST == TIndSomaCOFINSST::iscCOFINSSTCompoe)
      s.vCOFINSSTNoTotal += D(imp.COFINSST.vCOFINS);
  }
  s.vICMSDeson += D(icms.vICMSDeson);
  s.vFrete += D(p.vFrete);
  s.vSeg += D(p.vSeg);
  s.vDesc += D(p.vDesc);
  s.vOutro += D(p.vOutro);
  s.vII += D(imp.II.vII);
  s.vIPI += D(imp.IPI.vIPI);
  s.vIPIDevol += D(det.vIPIDevol);
  s.vTotTrib += D(imp.vTotTrib);
  (servico ? s.vPISServicos : s.vPISProdutos) += D(imp.PIS.vPIS);
  (servico ? s.vCOFINSServicos : s.vCOFINSProdutos) += D(imp.COFINS.vCOFINS);
  // CFOPs starting with 3 are entries from abroad.
  if (ComecaCom(p.CFOP, "3")) s.cfopDeImportacao = true;
  if (p.veicProd.tpOP == TpcnTipoOperacao::toFaturamentoDireto) s.faturamentoDireto = true;
  // Only a fuel group that names its consuming state can excuse an interstate sale to the
  // emitter's own state: an item without one says nothing about it.
  if (Layout400() && Preenchido(p.comb.UFcons) && p.comb.UFcons != UFEmitente())
    s.combustivelDeOutraUF = true;
}

// Item rules for the consumer document. They add messages and no sums, so their place in Item
// matters only for the order of the report.
void TValidacao::ItemNFCe(const TDetCollectionItem& det) {
  const TProd& p = det.Prod;
  const TImposto& imp = det.Imposto;
  const int n = p.nItem;
  const TpcnCSOSNIcms csosn = imp.ICMS.CSOSN;
  const TpcnCSTIcms cst = imp.ICMS.CST;
  using C = TpcnCSTIcms;

  FErros.SeItem(csosn == TpcnCSOSNIcms::csosn101 || csosn == TpcnCSOSNIcms::csosn201 ||
                    csosn == TpcnCSOSNIcms::csosn202 || csosn == TpcnCSOSNIcms::csosn203,
                "383-Rejeição: NFC-e Item com CSOSN indevido [nItem: ", n);
  // CST 51 is listed here and has a rule of its own below, so such an item produces two lines, 766
  // and 740.
  FErros.SeItem(cst == C::cst10 || cst == C::cst30 || cst == C::cst50 || cst == C::cst51 ||
                    cst == C::cst70,
                "766-Rejeição: NFC-e Item com CST indevido [nItem: ", n);
  // Keeping the digits alone lets "5.102" match 5102. The empty text needs its own test, because
  // searching for an empty text succeeds at position 0 and would let a missing CFOP pass.
  const std::string cfop = SomenteNumeros(p.CFOP);
  FErros.SeItem(cfop.empty() || kCFOPsNFCe.find(cfop) == std::string_view::npos,
                "725-Rejeição: NFC-e com CFOP inválido [nItem: ", n);
  FErros.SeItem(p.IndTot == TpcnIndicadorTotal::itNaoSomaTotalNFe,
                "774-Rejeição: NFC-e com indicador de item não participante do total [nItem: ", n);
  FErros.SeItem(Preenchido(p.veicProd.chassi),
                "736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ", n);
  FErros.SeItem(!p.arma.Empty(), "738-Rejeição: NFC-e com grupo de Armamentos [nItem: ", n);
  FErros.SeItem(Preenchido(p.nRECOPI), "348-Rejeição: NFC-e com grupo RECOPI [nItem: ", n);
  FErros.SeItem(cst == C::cst51, "740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ", n);
  FErros.SeItem(cst == C::cstPart10 || cst == C::cstPart90,
                "741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ", n);
  const TIPI& ipi = imp.IPI;
  // Unlike the groups below, which look for positive amounts, this one counts a negative amount as
  // present as well.
  FErros.SeItem(Preenchido(ipi.cEnq) || !ipi.vBC.IsZero() || !ipi.qUnid.IsZero() ||
                    !ipi.vUnid.IsZero() || !ipi.pIPI.IsZero() || !ipi.vIPI.IsZero(),
                "742-Rejeição: NFC-e com grupo do IPI [nItem: ", n);
  const TII& ii = imp.II;
  // A CFOP of entry from abroad breaks this rule even when the import amounts are zero.
  FErros.SeItem(Positivo(ii.vBc) || Positivo(ii.vDespAdu) || Positivo(ii.vII) ||
                    Positivo(ii.vIOF) || ComecaCom(p.CFOP, "3"),
                "743-Rejeição: NFC-e com grupo do II [nItem: ", n);
  const TPISST& pisst = imp.PISST;
  FErros.SeItem(Positivo(pisst.vBc) || Positivo(pisst.pPis) || Positivo(pisst.qBCProd) ||
                    Positivo(pisst.vAliqProd) || Positivo(pisst.vPIS),
                "746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ", n);
  const TCOFINSST& cofinsst = imp.COFINSST;
  FErros.SeItem(Positivo(cofinsst.vBC) || Positivo(cofinsst.pCOFINS) ||
                    Positivo(cofinsst.qBCProd) || Positivo(cofinsst.vAliqProd) ||
                    Positivo(cofinsst.vCOFINS),
                "749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ", n);
}

// The barcode, maker, fuel, batch and medicine rules of layout 4.00.
void TValidacao::ItemGTINeProduto(const TProd& p) {
  const int n = p.nItem;
  const std::string_view ean = TrimView(p.cEAN);
  const std::string_view eanTrib = TrimView(p.cEANTrib);
  // A GTIN field has three states: empty, the text "SEM GTIN" for a product without a code, and a
  // number. Only the last is checked; the empty one is caught for cEAN by rule 889.
  const bool temEAN = !ean.empty() && ean != "SEM GTIN";
  const bool temEANTrib = !eanTrib.empty() && eanTrib != "SEM GTIN";

  // The prefix check also checks the digit; a GTIN whose digit is wrong is reported once, as
  // invalid, and its prefix is judged only once the number itself holds.
  if (temEAN) {
    const bool valido = GTINConfere(ean);
    FErros.SeItem(!valido, "611-Rejeição: GTIN (cEAN) inválido [nItem: ", n);
    FErros.SeItem(valido && !PrefixoGTINConfere(ean),
                  "882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ", n);
    // The two codes go together: with a number in cEAN, a cEANTrib that is empty or "SEM GTIN"
    // breaks this rule. Rule 886 covers the opposite case.
    FErros.SeItem(!temEANTrib,
                  "885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável "
                  "[nItem: ",
                  n);
  }
  if (temEANTrib) {
    const bool valido = GTINConfere(eanTrib);
    FErros.SeItem(!valido, "612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: ", n);
    FErros.SeItem(valido && !PrefixoGTINConfere(eanTrib),
                  "884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido "
                  "[nItem: ",
                  n);
    FErros.SeItem(!temEAN,
                  "886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN "
                  "[nItem: ",
                  n);
  }
  FErros.SeItem(ean.empty(), "889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ", n);
  FErros.SeItem(p.indEscala == TpcnIndEscala::ieNaoRelevante && Vazio(p.CNPJFab),
                "879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado "
                "CNPJ do Fabricante [nItem: ",
                n);
  FErros.SeItem(Preenchido(p.CNPJFab) && !CNPJConfere(p.CNPJFab),
                "489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ", n);
  const TComb& comb = p.comb;
  // The unit is put in upper case first, so "kg" is accepted as "KG".
  FErros.SeItem(comb.cProdANP == kGLP && MaiusculasAscii(p.uTrib) != "KG",
                "854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado "
                "[nItem: ",
                n);
  for (const TRastroCollectionItem& r : p.rastro) {
    // The emission date-time of the document takes the part of the processing date, so the result
    // does not depend on when the validation runs.
    FErros.SeItem(r.dFab > FNFe.Ide.dEmi,
                  "877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ", n);
    // An unset validity date is zero, so a batch with a manufacture date and no validity breaks
    // this rule.
    FErros.SeItem(r.dFab > r.dVal,
                  "870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ", n);
  }
  const TIde& ide = FNFe.Ide;
  // Everything that does not depend on the medicine is worked out once before the loop. Batch data
  // are demanded when the item has none, the document is an outgoing one of these three purposes,
  // the sale was not made by internet or telephone and the CFOP gives no exemption.
  const bool exigeRastro =
      p.rastro.Empty() &&
      (ide.finNFe == TF::fnNormal || ide.finNFe == TF::fnCredito || ide.finNFe == TF::fnDebito) &&
      ide.indPres != TP::pcInternet && ide.indPres != TP::pcTeleatendimento &&
      !CFOPDispensaRastroDeMedicamento(p.CFOP) && ide.tpNF == TpcnTipoNFe::tnSaida;
  // The rule speaks once for each medicine entry with an ANVISA code, so an item with two of them
  // gives two lines.
  for (const TMedCollectionItem& med : p.med)
    FErros.SeItem(exigeRastro && Preenchido(med.cProdANVISA),
                  "873-Rejeição: Operação com medicamentos e não informado os campos de "
                  "rastreabilidade [nItem: ",
                  n);
  FErros.SeItem(comb.cProdANP != kGLP &&
                    (Positivo(comb.pGLP) || Positivo(comb.pGNn) || Positivo(comb.pGNi)),
                "461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para "
                "produto diferente de GLP [nItem: ",
                n);
  // The comparison is exact, without tolerance: 60, 25 and 15 per cent give 600,000 + 250,000 +
  // 150,000 = 1,000,000 and pass, while 99.9999 in total does not.
  FErros.SeItem(comb.cProdANP == kGLP && D(comb.pGLP) + D(comb.pGNn) + D(comb.pGNi) != kCem,
                "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi "
                "diferente de 100 [nItem: ",
                n);
}

// Compares the sums of the item loop with the declared totals. Apart from the product and document
// totals, which have a tolerance, a difference of one ten-thousandth is enough to break a rule.
void TValidacao::Totais(const TSomas& s) {
  const TICMSTot& tot = FNFe.Total.ICMSTot;
  const TISSQNtot& iss = FNFe.Total.ISSQNtot;
  const TIde& ide = FNFe.Ide;

  // The conditions must hold together. A transfer between places with the same document number is
  // excused, and so is a delivery place outside the emitter's state or left empty.
  FErros.Se(!s.combustivelDeOutraUF && ide.idDest == TD::doInterestadual &&
                FNFe.Dest.EnderDest.UF == UFEmitente() &&
                SomenteNumeros(FNFe.Dest.CNPJCPF) != SomenteNumeros(FNFe.Emit.CNPJCPF) &&
                FNFe.Entrega.UF == UFEmitente(),
            "772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente");
  FErros.Se(s.vBC != D(tot.vBC), "531-Rejeição: Total da BC ICMS difere do somatório dos itens");
  FErros.Se(s.vICMS != D(tot.vICMS), "532-Rejeição: Total do ICMS difere do somatório dos itens");
  FErros.Se(s.vICMSDeson != D(tot.vICMSDeson),
            "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens");
  FErros.Se(s.vBCST != D(tot.vBCST), "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens");
  FErros.Se(s.vICMSST != D(tot.vST), "534-Rejeição: Total do ICMS-ST difere do somatório dos itens");
  // The tolerance is below one cent: a difference of 0.0090 becomes 9,000,000 after rounding and
  // passes, 0.0091 becomes 9,100,000 and does not.
  FErros.Se(DifereMaisQue(Em1e10(s.vProd - D(tot.vProd)), kNoveMilesimos),
            "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens");
  FErros.Se(s.vFrete != D(tot.vFrete), "535-Rejeição: Total do Frete difere do somatório dos itens");
  FErros.Se(s.vSeg != D(tot.vSeg), "536-Rejeição: Total do Seguro difere do somatório dos itens");
  FErros.Se(s.vDesc != D(tot.vDesc), "537-Rejeição: Total do Desconto difere do somatório dos itens");
  FErros.Se(s.vII != D(tot.vII), "601-Rejeição: Total do II difere do somatório dos itens");
  FErros.Se(s.vIPI != D(tot.vIPI), "538-Rejeição: Total do IPI difere do somatório dos itens");
  FErros.Se(s.vPISProdutos != D(tot.vPIS),
            "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS");
  FErros.Se(s.vCOFINSProdutos != D(tot.vCOFINS),
            "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS");
  FErros.Se(s.vOutro != D(tot.vOutro), "604-Rejeição: Total do vOutro difere do somatório dos itens");
  FErros.Se(s.vPISServicos != D(iss.vPIS),
            "608-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN");
  FErros.Se(s.vCOFINSServicos != D(iss.vCOFINS),
            "609-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ISSQN");
  FErros.Se(s.vFCP != D(tot.vFCP), "861-Rejeição: Total do FCP difere do somatório dos itens");
  // The declared FCP-ST, withheld FCP-ST and returned IPI totals are compared for the NF-e alone,
  // although the item loop sums them for both models.
  if (EhNFe()) {
    FErros.Se(s.vFCPST != D(tot.vFCPST), "862-Rejeição: Total do FCP ST difere do somatório dos itens");
    FErros.Se(s.vFCPSTRet != D(tot.vFCPSTRet),
              "859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere "
              "do somatório dos itens");
    FErros.Se(s.vIPIDevol != D(tot.vIPIDevol),
              "863-Rejeição: Total do IPI devolvido difere do somatório dos itens");
  }

  // The document total the items compose; ICMS-ST, FCP-ST, withheld single-phase ICMS and
  // returned IPI stay out of a direct vehicle invoice.
  Dinheiro esperado = s.vProd + s.vFrete + s.vSeg + s.vOutro + s.vII + s.vIPI + D(iss.vServ) +
                      s.vPISSTNoTotal + s.vCOFINSSTNoTotal - (s.vDesc + s.vICMSDeson);
  if (!s.faturamentoDireto) esperado += s.vICMSST + s.vFCPST + s.vICMSMonoReten + s.vIPIDevol;
  // Products of 100.00, freight of 10.00, a discount of 5.00 and relieved ICMS of 3.00 give an
  // expected 102.00. The rule below accepts that or 105.00, the total with the relief added back,
  // each within 0.009.
  const Dinheiro vNF = D(tot.vNF);
  // The emitter may leave the relieved ICMS in the total: either reading is accepted.
  FErros.Se(!s.cfopDeImportacao && esperado != vNF &&
                DifereMaisQue(Em1e10(vNF - esperado), kNoveMilesimos) &&
                DifereMaisQue(Em1e10(vNF - (esperado + s.vICMSDeson)), kNoveMilesimos),
            "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.");
  FErros.Se(s.vTotTrib != D(tot.vTotTrib),
            "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens");
}

// Sums the payments first, then applies the rules that fit the layout and purpose. Purposes other
// than normal, complementary and return have no payment rule under layout 4.00.
void TValidacao::Pagamentos() {
  const TpagCollection& pag = FNFe.pag;
  const Dinheiro vNF = D(FNFe.Total.ICMSTot.vNF);
  // The change belongs to the payment group as a whole, not to a single payment, so it is set
  // against the sum.
  const Dinheiro troco = D(pag.vTroco);
  Dinheiro soma = 0;
  bool semPagamento = false;
  for (const TpagCollectionItem& p : pag) {
    soma += D(p.vPag);
    if (p.tPag == TpcnFormaPagamento::fpSemPagamento) semPagamento = true;
  }
  const TF fin = FNFe.Ide.finNFe;

  // Before layout 4.00 an NFC-e must be paid to the exact amount and the change is not considered.
  // The return keeps the 4.00 rules below from judging these documents.
  if (!Layout400()) {
    FErros.Se(EhNFCe() && soma != vNF,
              "767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal");
    return;
  }
  if (fin == TF::fnNormal || fin == TF::fnComplementar) {
    FErros.Se(EhNFCe() && semPagamento,
              "899-Rejeição: Informado incorretamente o campo meio de pagamento");
    FErros.Se(EhNFCe() && vNF > soma, "865-Rejeição: Total dos pagamentos menor que o total da nota");
    // This rule and the next hold for both models. For a note of 87.50 paid with 100.00, a change
    // of zero breaks this one, 12.50 satisfies both, and 10.00 breaks the next because 100.00 less
    // 10.00 is not 87.50.
    FErros.Se(troco == 0 && vNF < soma,
              "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior "
              "que o total da nota");
    FErros.Se(troco > 0 && vNF != soma - troco, "869-Rejeição: Valor do troco incorreto");
  } else if (fin == TF::fnDevolucao) {
    // A return must be marked as without payment, and a line is added for every payment entry that
    // says otherwise.
    for (const TpagCollectionItem& p : pag)
      FErros.Se(p.tPag != TpcnFormaPagamento::fpSemPagamento,
                "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem "
                "Pagamento");
  }
}

}  // namespace

// Entry point: true when no rule is broken. The answer to the caller is the result plus the text,
// and a broken rule is reported through these and not by an exception.
bool ValidarRegrasdeNegocios(const TNFe& nfe, const TRegrasNegocioConf& conf,
                             std::string& erroRegrasdeNegocios, const TRelogio& relogio) {
  // The present is taken in the time zone configured for the authority's state, because the
  // document's dates are compared with it as plain local values. The clock comes in as a
  // parameter, so the caller decides what counts as now.
  const TDateTime agora =
      AgoraNoFusoConfigurado(UFDoCodigoIBGE(conf.UFCodigo), conf.TimeZoneConf, relogio);
  // The temporary object lives until the end of this statement and Executar returns its text by
  // value, so nothing refers to the object afterwards. The five minutes are the allowance for
  // clocks that run fast.
  const std::string linhas = TValidacao(nfe, conf, agora.IncMinutes(5)).Executar();
  if (linhas.empty()) {
    // Clearing the text keeps messages of an earlier call from being read as belonging to this
    // document.
    erroRegrasdeNegocios.clear();
    return true;
  }
  // The heading names the document number, so that texts of several documents can be told apart;
  // the broken rules follow, one on each line.
  erroRegrasdeNegocios = "Erro(s) nas Regras de negócios da nota: " + FormatarInteiro(nfe.Ide.nNF) +
                         "\r\n" + linhas;
  return false;
}

}  // namespace zelt
