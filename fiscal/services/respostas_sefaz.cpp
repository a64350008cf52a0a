// fiscal/services/respostas_sefaz.cpp
#include "fiscal/services/respostas_sefaz.hpp"

namespace zelt {

namespace {

struct TFaixaResposta {
  int De, Ate;  // inclusive
  TClasseResposta Classe;
  const char* Orientacao;  // for refusals of the content: what the shop mends; nullptr: nothing
};

using C = TClasseResposta;

constexpr const char* kCertificado =
    "Confira o certificado digital configurado (arquivo PFX ou token, número de série): ele deve "
    "ser válido e do CNPJ do emitente.";
constexpr const char* kCSC =
    "Confira o identificador do CSC (IdCSC) e o CSC nas configurações da NFC-e: devem ser os "
    "cadastrados na SEFAZ para este emitente e este ambiente. Nenhuma NFC-e será autorizada "
    "até que sejam corrigidos.";
constexpr const char* kSchema =
    "A NFC-e não passou na validação da SEFAZ: confira os schemas instalados e os dados do "
    "item ou do emitente apontados no motivo.";
constexpr const char* kEmitente =
    "Confira os dados do emitente nas configurações (CNPJ, inscrição estadual, UF, município) "
    "e a situação cadastral da empresa na SEFAZ.";
constexpr const char* kAmbiente =
    "Confira o ambiente (produção ou homologação) e a UF nas configurações da NFC-e.";
constexpr const char* kNCM =
    "Confira o NCM do produto no cadastro do sistema de vendas: deve existir na tabela NCM "
    "vigente.";
constexpr const char* kCFOP = "Confira o CFOP do produto no cadastro do sistema de vendas.";
constexpr const char* kDataHora =
    "Confira a data, a hora e o fuso horário do computador e das configurações da NFC-e.";
constexpr const char* kTotais =
    "Confira os valores da venda (itens, descontos, pagamentos e tributos) no sistema de vendas.";
constexpr const char* kTributos =
    "Confira a tributação do produto (CST ou CSOSN, alíquotas, código de benefício fiscal) no "
    "cadastro do sistema de vendas.";

// Sorted by De; the first range holding the code wins. The refusal families list the codes
// whose cause the shop can name; every other code from 200 on is a refusal all the same.
constexpr TFaixaResposta kRespostas[] = {
    {100, 100, C::Autorizacao, nullptr},
    {101, 101, C::Cancelamento, nullptr},
    {102, 107, C::EmProcessamento, nullptr},  // 102 voided, 103 received, 104 processed ...
    {108, 109, C::Indisponivel, nullptr},     // service paralysed, for a while or for good
    {110, 110, C::Denegacao, nullptr},
    {111, 134, C::EmProcessamento, nullptr},
    {135, 135, C::Cancelamento, nullptr},     // event registered (a cancellation found)
    {136, 149, C::EmProcessamento, nullptr},
    {150, 150, C::Autorizacao, nullptr},      // authorized out of time
    {151, 151, C::Cancelamento, nullptr},
    {152, 154, C::EmProcessamento, nullptr},
    {155, 155, C::Cancelamento, nullptr},
    {156, 199, C::EmProcessamento, nullptr},
    {203, 203, C::RecusaConteudo, kEmitente},  // issuer not enabled for NFC-e
    {204, 204, C::JaAutorizada, nullptr},
    {206, 206, C::NumeroDeOutra, nullptr},     // the number was voided
    {213, 213, C::RecusaConteudo, kCertificado},
    {215, 215, C::RecusaConteudo, kSchema},
    {217, 217, C::NaoEncontrada, nullptr},
    {225, 225, C::RecusaConteudo, kSchema},
    {226, 226, C::RecusaConteudo, kAmbiente},
    {229, 240, C::RecusaConteudo, kEmitente},  // IE and CNPJ of the issuer, its registry
    {245, 245, C::RecusaConteudo, kEmitente},
    {252, 252, C::RecusaConteudo, kAmbiente},
    {280, 296, C::RecusaConteudo, kCertificado},  // the certificate: chain, validity, revoked
    {297, 298, C::RecusaConteudo, kCertificado},  // the signature
    {301, 303, C::Denegacao, nullptr},
    {320, 399, C::RecusaConteudo, kTributos},     // item, CFOP and tax groups (most of them)
    {462, 465, C::RecusaConteudo, kCSC},          // CSC id unknown or revoked, QR-code hash
    {531, 538, C::RecusaConteudo, kTotais},       // totals differ from the items' sums
    {539, 539, C::NumeroDeOutra, nullptr},        // duplicity with another key
    {610, 610, C::RecusaConteudo, kTotais},
    {656, 656, C::Indisponivel, nullptr},         // "Consumo indevido": too many requests now
    {703, 704, C::RecusaConteudo, kDataHora},     // dhEmi in the future, or too late
    {778, 778, C::RecusaConteudo, kNCM},
    {866, 867, C::RecusaConteudo, kTotais},       // change and payments
    {999, 999, C::Indisponivel, nullptr},         // the authority's own unlisted failure
};

}  // namespace

TClasseResposta ClasseDaResposta(int cStat) {
  for (const TFaixaResposta& f : kRespostas)
    if (cStat >= f.De && cStat <= f.Ate) return f.Classe;
  return cStat >= 200 ? C::RecusaConteudo : C::EmProcessamento;
}

const char* NomeDaClasseResposta(TClasseResposta classe) {
  switch (classe) {
    case C::Autorizacao: return "autorização";
    case C::Denegacao: return "denegação";
    case C::Cancelamento: return "cancelamento";
    case C::EmProcessamento: return "em processamento";
    case C::JaAutorizada: return "duplicidade da própria chave";
    case C::NumeroDeOutra: return "número de outro documento";
    case C::NaoEncontrada: return "chave não encontrada";
    case C::Indisponivel: return "serviço indisponível";
    case C::RecusaConteudo: return "recusa do conteúdo";
  }
  return "";
}

std::string OrientacaoDaRecusa(int cStat) {
  for (const TFaixaResposta& f : kRespostas)
    if (cStat >= f.De && cStat <= f.Ate)
      return f.Classe == C::RecusaConteudo && f.Orientacao != nullptr ? f.Orientacao : "";
  return {};
}

}  // namespace zelt
