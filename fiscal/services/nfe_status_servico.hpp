// fiscal/services/nfe_status_servico.hpp
// The service-status call: whether the state's NF-e services are in operation, the first call
// on the road of a sale. TConsStatServ writes the request consStatServ, TRetConsStatServ reads
// the answer retConsStatServ, TNFeStatusServico joins them to the SOAP call.
//   TNFeStatusServico& s = nfe.WebServices().StatusServico();
//   s.Executar();        // true for cStat 107 "Serviço em Operação"
//   s.cStat();           // 107, 108, 109 ...; the fields stay readable until the next call
//   s.Msg;               // xMotivo + CR LF + xObs
// The application decides between normal and offline issuing from these fields; a cStat other
// than 107 is not an error here. The request is saved as "<prefix>-ped-sta.xml", the answer as
// "<prefix>-sta.xml" (with the settings' Salvar).
// An answer without a result element raises "Erro ao obter resposta do webservice."; an answer
// whose message does not parse leaves the fields cleared and gives false.
#pragma once

#include <string>

#include "fiscal/model/campo_tipado.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/nfe_web_service.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

// The request: <consStatServ xmlns="..." versao="4.00"><tpAmb>2</tpAmb><cUF>35</cUF>
// <xServ>STATUS</xServ></consStatServ>, without blanks between elements.
class TConsStatServ {
 public:
  // AVersao "4.00"; ANameSpace the attribute text of the start tag (xmlns="..."); AtagGrupoMsg
  // a suffix of the element name (empty for NF-e); AGerarcUF: write the cUF element.
  TConsStatServ(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg,
                bool AGerarcUF);

  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taHomologacao;
  int cUF = 0;

  std::string GerarXML() const;
  // "yyyymmddhhnnss-ped-sta.xml" of now.
  static std::string ObterNomeArquivo(const TRelogio& relogio = RelogioDoSistema());

 private:
  std::string FVersao, FNameSpace, FtagGrupoMsg;
  bool FGerarcUF;
};

// The answer's fields, read as direct children of its root whatever their prefix; a missing
// one stays empty, 0 or unset.
class TRetConsStatServ {
 public:
  explicit TRetConsStatServ(std::string AtagGrupoMsg = {}) : FtagGrupoMsg(std::move(AtagGrupoMsg)) {}

  std::string XmlRetorno;
  // False for an empty text or one that does not parse (nothing read); true otherwise, also
  // when the root holds none of the fields.
  bool LerXml();

  std::string versao;
  TZeltTipoAmbiente tpAmb = TZeltTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  TDateTime dhRecbto;
  int TMed = 0;  // seconds
  TDateTime dhRetorno;
  std::string xObs;

 private:
  std::string FtagGrupoMsg;
};

// Whether an address is one of the SVRS virtual authorizer's (its host name), whose answers'
// receipt time may come an hour off when the state is out of summer time.
bool EhEnderecoSVRS(const std::string& url);

class TNFeStatusServico : public TNFeWebService {
 public:
  explicit TNFeStatusServico(TZeltNFe& owner);

  void Clear() override;
  std::string NomeClasse() const override { return "TNFeStatusServico"; }

  // The answer of the last call (tpAmb and cUF the configured ones until an answer is read).
  const std::string& versao() const { return Fversao; }
  TpcnTipoAmbiente tpAmb() const { return FtpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  int TMed() const { return FTMed; }
  TDateTime dhRetorno() const { return FdhRetorno; }
  const std::string& xObs() const { return FxObs; }

 protected:
  void DefinirServicoEAction() override;
  void PreencherIntegrador() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoResumo() override;
  std::string TextoFalha(const std::exception& e) override;

 private:
  std::string Fversao;
  TpcnTipoAmbiente FtpAmb = TpcnTipoAmbiente::taHomologacao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  TDateTime FdhRecbto;
  int FTMed = 0;
  TDateTime FdhRetorno;
  std::string FxObs;
};

}  // namespace zelt
