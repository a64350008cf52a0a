// fiscal/services/nfe_consulta_cadastro.hpp
// The taxpayer-registry lookup: the records a state's registry holds for a state registration
// (IE), a CNPJ or a CPF. TConsCad writes the request ConsCad, TRetConsCad reads the answer
// retConsCad (one InfCad item per registration found), TNFeConsultaCadastro joins them to the
// SOAP call. The request goes to the registry service of the state asked (UF), not of the
// configured one.
//   TNFeConsultaCadastro& c = nfe.WebServices().ConsultaCadastro();
//   c.SetUF("MG");
//   c.SetCNPJ("12345678000195");        // empties IE and CPF
//   c.Executar();                       // true for cStat 111 (one found) and 112 (several)
//   c.RetConsCad().InfCad[0].xNome;
// Any other cStat gives false with the authority's text in Msg and xMotivo; the answer's
// fields and records stay readable until the next call. The request is saved as
// "<time stamp>-ped-cad.xml", the answer as "<time stamp>-cad.xml" (with the settings' Salvar).
// An answer without a result element raises "Erro ao obter resposta do webservice."; a state
// without a section in the address table raises the table's own message before anything is
// sent.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/services/nfe_web_service.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/object_list.hpp"

namespace zelt {

// The request: <ConsCad xmlns="..." versao="2.00"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF>
// and one of <IE>, <CNPJ> or <CPF></infCons></ConsCad>, without blanks between elements.
class TConsCad {
 public:
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string Versao;

  // The identifier written is IE when it is not empty, else CNPJ when it is not empty, else
  // CPF (written even when empty). Values are escaped, never interpreted.
  std::string GerarXML() const;
};

// One registration of the answer.
struct TInfCadCollectionItem {
  std::string IE;
  std::string CNPJ;  // 14 digits when the answer gave fewer (left zeros)
  std::string CPF;   // 11 digits when the answer gave 10 or fewer
  std::string UF;
  int cSit = 0;        // 0 not qualified, 1 qualified
  int indCredNFe = 0;  // 0 not a credentialed issuer ... 4 compulsory
  int indCredCTe = 0;
  std::string xNome;
  std::string xFant;
  std::string xRegApur;
  int CNAE = 0;
  TDateTime dIniAtiv;
  TDateTime dUltSit;
  TDateTime dBaixa;
  std::string IEUnica;
  std::string IEAtual;
  // The address (ender), empty when the answer had none.
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string CEP;

  bool operator==(const TInfCadCollectionItem&) const = default;
};
struct TInfCadCollection : TZeltObjectList<TInfCadCollectionItem> {};

// The answer's fields (from infCons, found by local name whatever their prefix; a missing one
// stays empty, 0 or unset) and its records.
class TRetConsCad {
 public:
  std::string XmlRetorno;
  // False for an empty text, one that does not parse, or a number or date that does not read
  // (what was read before stays); true otherwise, also when the answer has no infCons.
  bool LerXml();

  std::string versao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  TDateTime dhCons;
  int cUF = 0;
  TInfCadCollection InfCad;
};

class TNFeConsultaCadastro : public TNFeWebService {
 public:
  explicit TNFeConsultaCadastro(TZeltNFe& owner);

  // Empties the answer; UF and the identifiers stay for the next call.
  void Clear() override;
  std::string NomeClasse() const override { return "TNFeConsultaCadastro"; }

  // The state asked (two letters); empty means the configured state, filled in by the call.
  const std::string& UF() const { return FUF; }
  void SetUF(std::string_view v) { FUF = std::string(v); }
  // The identifier looked up. A non-empty value empties the other two; an empty one only
  // empties its own.
  const std::string& IE() const { return FIE; }
  void SetIE(std::string_view v);
  const std::string& CNPJ() const { return FCNPJ; }
  void SetCNPJ(std::string_view v);
  const std::string& CPF() const { return FCPF; }
  void SetCPF(std::string_view v);

  // The answer of the last call.
  const std::string& versao() const { return Fversao; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  TDateTime DhCons() const { return FDhCons; }
  int cUF() const { return FcUF; }
  const TRetConsCad& RetConsCad() const { return FRetConsCad; }

 protected:
  // Mato Grosso's 4.00 service takes the body element consultaCadastro (restored after).
  void PrepararChamada() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void PreencherIntegrador() override;
  void DefinirDadosMsg() override;
  std::string MontarUF() override;
  bool TratarResposta() override;
  std::string TextoResumo() override;
  void EncerrarChamada() override;

 private:
  // Mato Grosso under layout 4.00: its own body element and a second nfeDadosMsg around the
  // request.
  bool EhMatoGrosso400() const;

  std::string FUF, FIE, FCNPJ, FCPF;
  std::string Fversao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  TDateTime FDhCons;
  int FcUF = 0;
  TRetConsCad FRetConsCad;
  std::string FOldBodyElement;
};

}  // namespace zelt
