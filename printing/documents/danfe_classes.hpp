// printing/documents/danfe_classes.hpp
// The two DANFE classes between the report base (dfe_report.hpp) and the printing components:
//   TZeltNFeDANFEClass  - base of the NF-e (model 55) DANFE layouts: the switches of the A4
//                         DANFE and the texts that go into an item's description (vehicle,
//                         medicine, weapon, fuel and traceability details, approximate taxes)
//                         and into the additional-information block (protocol, SUFRAMA,
//                         payments, referenced documents, contingency);
//   TZeltNFeDANFCEClass - base of the NFC-e (model 65) DANFEs (receipt printer, roll and A4
//                         reports): the receipt switches and the payment description.
// Neither prints. Documents are only read; nothing here raises for a document's content
// (an item index outside the list gives an empty text).
//
// Detail texts start with the detail separator (CR LF or " - ", SeparadorDetalhamentos) and
// end each labelled value with it:
//   danfe.ManterVeiculos(nfe, 0)   // "\r\nCHASSI: 9BW...\r\nNOME DA COR: PRATA\r\n..."
// Texts of the additional-information block end their pieces with the document line-break
// mark (CaractereQuebraDeLinha, "|"), which ManterInformacoesDadosAdicionais turns into CR LF.
#pragma once

#include <cstdint>
#include <string>

#include "fiscal/model/descricoes_impressao.hpp"
#include "printing/documents/dfe_report.hpp"

namespace zelt {

enum class TDetVeiculo : std::uint8_t {
  dv_tpOp, dv_chassi, dv_cCor, dv_xCor, dv_pot, dv_cilin, dv_pesoL, dv_pesoB, dv_nSerie,
  dv_tpComb, dv_nMotor, dv_CMT, dv_dist, dv_anoMod, dv_anoFab, dv_tpPint, dv_tpVeic,
  dv_espVeic, dv_VIN, dv_condVeic, dv_cMod, dv_cCorDENATRAN, dv_lota, dv_tpRest
};
using TDetVeiculos = TConjunto<TDetVeiculo>;
enum class TDetMedicamento : std::uint8_t { dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC };
using TDetMedicamentos = TConjunto<TDetMedicamento>;
enum class TDetArmamento : std::uint8_t { da_tpArma, da_nSerie, da_nCano, da_descr };
using TDetArmamentos = TConjunto<TDetArmamento>;
enum class TDetCombustivel : std::uint8_t {
  dc_cProdANP, dc_CODIF, dc_qTemp, dc_UFCons, dc_CIDE, dc_qBCProd, dc_vAliqProd, dc_vCIDE
};
using TDetCombustiveis = TConjunto<TDetCombustivel>;
enum class TDetRastro : std::uint8_t { dr_nLote, dr_qLote, dr_dFab, dr_dVal, dr_cAgreg };
using TDetRastros = TConjunto<TDetRastro>;
enum class TDescricaoPagamento : std::uint8_t { icaTipo, icaBandeira, icaAutorizacao };
using TDescricaoPagamentos = TConjunto<TDescricaoPagamento>;

class TZeltNFeDANFEClass : public TZeltDFeReport {
 public:
  TImprimirUnidQtdeValor ImprimeValor = TImprimirUnidQtdeValor::iuComercial;
  bool ImprimeDescPorPercentual = false;
  bool ImprimeDetalhamentoEspecifico = true;
  TpcnImprimeDescAcrescItem ImprimeDescAcrescItem = TpcnImprimeDescAcrescItem::idaiSempre;
  TPosRecibo PosCanhoto = TPosRecibo::prCabecalho;
  TPosReciboLayout PosCanhotoLayout = TPosReciboLayout::prlPadrao;
  bool ExibeResumoCanhoto = true;
  std::string TextoResumoCanhoto;
  bool ExibeCampoFatura = true;
  bool ExibeDadosISSQN = false;
  bool ExibeDadosDocReferenciados = true;
  bool ExibeDadosInscricaoSuframa = true;
  TDetVeiculos DetVeiculos{TDetVeiculo::dv_chassi, TDetVeiculo::dv_xCor,  TDetVeiculo::dv_nSerie,
                           TDetVeiculo::dv_tpComb, TDetVeiculo::dv_nMotor, TDetVeiculo::dv_anoMod,
                           TDetVeiculo::dv_anoFab};
  TDetMedicamentos DetMedicamentos{TDetMedicamento::dm_nLote, TDetMedicamento::dm_qLote,
                                   TDetMedicamento::dm_dFab, TDetMedicamento::dm_dVal,
                                   TDetMedicamento::dm_vPMC};
  TDetArmamentos DetArmamentos{TDetArmamento::da_tpArma, TDetArmamento::da_nSerie,
                               TDetArmamento::da_nCano, TDetArmamento::da_descr};
  TDetCombustiveis DetCombustiveis{TDetCombustivel::dc_cProdANP, TDetCombustivel::dc_CODIF,
                                   TDetCombustivel::dc_qTemp,    TDetCombustivel::dc_UFCons,
                                   TDetCombustivel::dc_CIDE,     TDetCombustivel::dc_qBCProd,
                                   TDetCombustivel::dc_vAliqProd, TDetCombustivel::dc_vCIDE};
  TDetRastros DetRastros{TDetRastro::dr_nLote, TDetRastro::dr_qLote, TDetRastro::dr_dFab,
                         TDetRastro::dr_dVal, TDetRastro::dr_cAgreg};
  bool ExpandirDadosAdicionaisAuto = false;
  TpcnInformacoesDePagamento ExibeCampoDePagamento = TpcnInformacoesDePagamento::eipNunca;
  bool Etiqueta = false;
  bool FormatarNumeroDocumento = true;
  bool ExibeCampoDuplicata = true;

  // The base of the approximate-tax percentage. Anything but ptPersonalizado clears the
  // custom percentage, which is kept only while ptPersonalizado is chosen.
  TpcnPercentualTributos TributosPercentual() const { return FTributosPercentual; }
  void SetTributosPercentual(TpcnPercentualTributos v);
  double TributosPercentualPersonalizado() const { return FTributosPercentualPersonalizado; }
  void SetTributosPercentualPersonalizado(double v);

  // The description's additional text: the base's, then ManterValAprox and, with
  // ImprimeDetalhamentoEspecifico, vehicle, medicine, traceability, weapon and fuel details.
  std::string ManterinfAdProd(const TNFe& aNFE, int inItem) const override;
  virtual std::string ManterVeiculos(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterMedicamentos(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterArma(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterCombustivel(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterRastro(const TNFe& aNFE, int inItem) const;
  // The discount, or with ImprimeDescPorPercentual its percentage of dVUnCom x dQCom (0 when
  // any of the three is not above 0).
  virtual double ManterVDesc(Currency dvDesc, double dVUnCom, double dQCom) const;
  // The referenced documents under their labels ("NFe Ref.:(k1), (k2), CTe Ref.:(k3)"); every
  // value stands in the group of its own label, whatever the order of the references.
  virtual std::string ManterDocreferenciados(const TNFe& aNFE) const;
  virtual std::string ManterContingencia(const TNFe& aNFE) const;
  virtual double ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF) const;
  virtual std::string ManterValAprox(const TNFe& aNFE, int inItem) const;

  bool ManterColunaDesconto(double Value) const;
  std::string ManterProtocolo(const TNFe& aNFE) const;
  std::string ManterSuframa(const TNFe& aNFE) const;
  std::string ManterPagamentos(const TNFe& aNFE) const;
  // Protocol, SUFRAMA, payments, references, fiscal information and observations,
  // referenced processes, taxpayer observations, complementary information and contingency,
  // in this order, with every line-break mark turned into CR LF.
  std::string ManterInformacoesDadosAdicionais(const TNFe& aNFE) const;

 protected:
  TZeltNFeDANFEClass() = default;

 private:
  TpcnPercentualTributos FTributosPercentual = TpcnPercentualTributos::ptValorProdutos;
  double FTributosPercentualPersonalizado = 0;
};

class TZeltNFeDANFCEClass : public TZeltDFeReport {
 public:
  int LarguraBobina = 302;  // roll width in screen pixels
  bool ImprimeDescAcrescItem = true;
  bool ImprimeItens = true;
  bool ImprimeQRCodeLateral = false;
  bool ImprimeLogoLateral = false;
  int EspacoFinal = 38;
  TDescricaoPagamentos DescricaoPagamentos{TDescricaoPagamento::icaTipo,
                                           TDescricaoPagamento::icaBandeira};
  bool FormatarNumeroDocumento = true;
  Currency vTroco;              // change to print when the document carries none
  bool ViaConsumidor = false;   // the copy printed is the consumer's

  // One-line and two-line item forms exclude each other: switching one on switches the other
  // off; switching one off leaves the other alone.
  bool ImprimeEmUmaLinha() const { return FImprimeEmUmaLinha; }
  void SetImprimeEmUmaLinha(bool v);
  bool ImprimeEmDuasLinhas() const { return FImprimeEmDuasLinhas; }
  void SetImprimeEmDuasLinhas(bool v);

  // The payment's printed description: its form, brand and authorisation as
  // DescricaoPagamentos chooses, each followed by a blank ("Cartão de Crédito Visa ").
  virtual std::string ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const;

 protected:
  TZeltNFeDANFCEClass() = default;

 private:
  bool FImprimeEmUmaLinha = false;
  bool FImprimeEmDuasLinhas = false;
};

}  // namespace zelt
