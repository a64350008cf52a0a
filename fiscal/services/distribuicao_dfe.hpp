// fiscal/services/distribuicao_dfe.hpp
// TDistribuicaoDFe: the DF-e distribution call of the national environment ("AN"). It hands
// the taxpayer (a CNPJ or CPF) the documents and events that concern it, one NSU at a time:
// the entries after a last NSU, one given NSU, or the document of one access key. Each entry
// is unpacked and read (dist_dfe_int.hpp), named and, with the file settings, saved in the
// download folders:
//   resNFe           "<key>-resNFe.xml"
//   procNFe          "<key>-nfe.xml"
//   resEvento        "<event code><key><sequence>-resEventoNFe.xml"
//   procEventoNFe    "<event Id digits>-procEventoNFe.xml"
// A name is made only from a valid access key (44 digits, check digit and the key's parts)
// or a valid event Id: an entry whose content names anything else gets no name and no file,
// and a log line says so; its text stays readable in retDistDFeInt().
//   TDistribuicaoDFe& d = nfe.WebServices().DistribuicaoDFe();
//   d.cUFAutor = 35; d.CNPJCPF = "12345678000195"; d.ultNSU = "0";
//   if (!d.Executar()) throw EZeltNFeException(d.Msg);   // true for 137 and 138
//   d.retDistDFeInt().ultNSU;   // where the next call starts
//   d.ListaArqs();              // full paths of the named entries
// Failures as in dfe_web_service.hpp; an entry that cannot be read, or an answer of more
// entries than an answer may hold (50), fails the call with "WebService Distribuição de DFe:"
// CR LF "- Inativo ou Inoperante tente novamente." CR LF and the reason; nothing of such an
// answer is saved.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fiscal/services/dist_dfe_int.hpp"
#include "fiscal/services/nfe_web_service.hpp"

namespace zelt {

class TDistribuicaoDFe : public TNFeWebService {
 public:
  explicit TDistribuicaoDFe(TZeltNFe& owner);

  int cUFAutor = 0;
  std::string CNPJCPF;
  std::string ultNSU;
  std::string NSU;
  std::string chNFe;

  // The last named entry's path, every named entry's path, and the answer (made anew by each
  // Clear).
  const std::string& NomeArq() const { return FNomeArq; }
  const std::vector<std::string>& ListaArqs() const { return FListaArqs; }
  TRetDistDFeInt& retDistDFeInt() { return *FretDistDFeInt; }
  const TRetDistDFeInt& retDistDFeInt() const { return *FretDistDFeInt; }

  void Clear() override;
  std::string NomeClasse() const override { return "TDistribuicaoDFe"; }

 protected:
  // The national section of the key's model (the configured one without a key).
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoResumo() override;
  std::string TextoFalha(const std::exception& e) override;
  // The saved request is the distDFeInt message itself, without the nfeDadosMsg wrapper the
  // operation puts around it in the envelope.
  void GuardarRequisicao() override;

 private:
  // The name and folder of one entry (empty name: none), and its saving.
  void NomearEGuardar(TdocZipCollectionItem& item);

  std::string FNomeArq;
  std::vector<std::string> FListaArqs;
  std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;
};

}  // namespace zelt
