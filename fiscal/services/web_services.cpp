// fiscal/services/web_services.cpp
#include "fiscal/services/web_services.hpp"

#include "fiscal/services/administrar_csc_nfce.hpp"
#include "fiscal/services/distribuicao_dfe.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_consulta_cadastro.hpp"
#include "fiscal/services/nfe_env_evento.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_ret_recepcao.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/nfe_web_service.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/model/conferencias.hpp"
#include "platform/core/text.hpp"

namespace zelt {

TWebServices::TWebServices(TZeltNFe& owner)
    : FZeltNFe(owner),
      FStatusServico(std::make_unique<TNFeStatusServico>(owner)),
      FEnviar(std::make_unique<TNFeRecepcao>(owner, owner.NotasFiscais())),
      FRetorno(std::make_unique<TNFeRetRecepcao>(owner, owner.NotasFiscais())),
      FRecibo(std::make_unique<TNFeRecibo>(owner, owner.NotasFiscais())),
      FConsulta(std::make_unique<TNFeConsulta>(owner, owner.NotasFiscais())),
      FInutilizacao(std::make_unique<TNFeInutilizacao>(owner)),
      FConsultaCadastro(std::make_unique<TNFeConsultaCadastro>(owner)),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(owner, owner.EventoNFe())),
      FAdministrarCSCNFCe(std::make_unique<TAdministrarCSCNFCe>(owner)),
      FDistribuicaoDFe(std::make_unique<TDistribuicaoDFe>(owner)),
      FEnvioWebService(std::make_unique<TNFeEnvioWebService>(owner)) {}

// Freed in the order they were made.
TWebServices::~TWebServices() {
  FStatusServico.reset();
  FEnviar.reset();
  FRetorno.reset();
  FRecibo.reset();
  FConsulta.reset();
  FInutilizacao.reset();
  FConsultaCadastro.reset();
  FEnvEvento.reset();
  FAdministrarCSCNFCe.reset();
  FDistribuicaoDFe.reset();
  FEnvioWebService.reset();
}

bool TWebServices::Envia(std::int64_t ALote, bool ASincrono, bool AZipado) {
  return Envia(std::to_string(ALote), ASincrono, AZipado);
}

bool TWebServices::Envia(const std::string& ALote, bool ASincrono, bool AZipado) {
  FEnviar->Clear();
  FRetorno->Clear();
  FEnviar->SetLote(ALote);
  FEnviar->SetSincrono(ASincrono);
  FEnviar->SetZipado(AZipado);

  // A lote the authority kept for later (103 with a receipt) is no failure, even when a
  // synchronous answer was asked: it is authorized at the receipt query, and a shop that
  // stopped here would keep the document without its protocol (a resend meets duplicity).
  if (!FEnviar->Executar() && !(FEnviar->cStat() == 103 && !FEnviar->Recibo().empty()))
    FEnviar->DispararErro(FEnviar->Msg);

  // A synchronous lote is done unless the authority kept it for later (103 with a receipt).
  // The asked mode counts, not the service's own; but an NFC-e, which always goes synchronous,
  // asked by receipt comes back processed, without a receipt: there is nothing to poll for.
  if (FEnviar->Recibo().empty() || (ASincrono && FEnviar->cStat() != 103)) return true;

  FRetorno->SetRecibo(FEnviar->Recibo());
  if (!FRetorno->Executar()) FRetorno->DispararErro(FRetorno->Msg);
  return true;
}

void TWebServices::Inutiliza(const std::string& ACNPJ, const std::string& AJustificativa,
                             int Ano, int Modelo, int Serie, int NumeroInicial,
                             int NumeroFinal) {
  const std::string digitos = SomenteNumeros(ACNPJ);
  if (!CNPJouCPFConfere(digitos))
    throw EZeltNFeException("CNPJ: " + digitos + ", inválido.");

  TNFeInutilizacao& inu = *FInutilizacao;
  inu.CNPJ = digitos;
  inu.Modelo = Modelo;
  inu.Serie = Serie;
  inu.Ano = Ano;
  inu.NumeroInicial = NumeroInicial;
  inu.NumeroFinal = NumeroFinal;
  inu.SetJustificativa(AJustificativa);

  if (!inu.Executar()) inu.DispararErro(inu.Msg);
}

}  // namespace zelt
