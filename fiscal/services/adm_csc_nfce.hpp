// fiscal/services/adm_csc_nfce.hpp
// The CSC administration messages: TAdmCSCNFCe writes the request admCscNFCe (query the
// active codes, ask for a new one, revoke one), TRetAdmCSCNFCe reads the answer
// retAdmCscNFCe with its dadosCsc groups. MascararCodigosCsc hides the codes of a text before
// it is saved or logged: a CSC signs the shop's QR codes and is a secret.
//   TAdmCSCNFCe adm;
//   adm.Versao = "1.00"; adm.tpAmb = TpcnTipoAmbiente::taHomologacao;
//   adm.indOP = TpcnIndOperacao::ioRevogaCSC; adm.raizCNPJ = "12345678";
//   adm.idCsc = 1; adm.codigoCsc = "A1B2C3";
//   adm.GerarXML();   // <admCscNFCe xmlns="..." versao="1.00"><tpAmb>2</tpAmb><indOp>3</indOp>
//                     //  <raizCNPJ>12345678</raizCNPJ><dadosCsc><idCsc>000001</idCsc>
//                     //  <codigoCsc>A1B2C3</codigoCsc></dadosCsc></admCscNFCe> (one line)
//   MascararCodigosCsc("<codigoCsc>A1B2C3</codigoCsc>")   // "<codigoCsc>****</codigoCsc>"
// Text values are escaped in the request. The reader never raises: it answers false.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_servicos.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/object_list.hpp"

namespace zelt {

class TAdmCSCNFCe {
 public:
  std::string Versao;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  TpcnIndOperacao indOP = TpcnIndOperacao::ioConsultaCSC;
  std::string raizCNPJ;  // the root of the CNPJ, as the caller gives it
  int idCsc = 0;         // written with at least 6 digits, only for a revocation
  std::string codigoCsc;

  // The request, one line without blanks between elements; dadosCsc only for ioRevogaCSC.
  std::string GerarXML() const;
  // "yyyymmddhhnnss-ped-csc.xml" of now.
  static std::string ObterNomeArquivo(const TRelogio& relogio = RelogioDoSistema());
};

struct TRetdadosCscCollectionItem {
  int idCsc = 0;
  std::string codigoCsc;
};
struct TRetdadosCscCollection : TZeltObjectList<TRetdadosCscCollectionItem> {};

class TRetAdmCSCNFCe {
 public:
  std::string XmlRetorno;  // the answer message to read

  std::string versao;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  TpcnIndOperacao indOP = TpcnIndOperacao::ioConsultaCSC;
  int cStat = 0;
  std::string xMotivo;
  TRetdadosCscCollection dadosCsc;  // in document order

  // Reads XmlRetorno (elements in any namespace; a missing one gives an empty or zero value).
  // False for an empty text or any failure while loading or reading; true otherwise, also when
  // there is no root element.
  bool LerXml();
};

// The text with the content of every codigoCsc element (any prefix, written as markup or as
// escaped markup inside another element) replaced by "****".
std::string MascararCodigosCsc(std::string_view texto);

}  // namespace zelt
