// fiscal/services/respostas_sefaz.hpp
// What an answer code (cStat) of the tax authority means for the document it answers, in one
// table for the whole program: an authorization, a denial, a cancellation, a lote still in the
// authority's hands, a duplicity, a key it does not know, a service that could not process the
// request now, or a refusal of the document's content.
//   switch (ClasseDaResposta(cStat)) { case TClasseResposta::Indisponivel: ... }
//
// The line between the last two is what matters to a sale: a document refused for its content
// (schema, signature, CSC and QR-code hash, NCM, CFOP, totals, the issuer's registry, dates,
// environment, state ...) is refused again byte for byte however often it goes, so it is never
// issued as a contingency copy of itself; the authority holds nothing of it, so its number is
// free. A service that could not process the request now (paralysed, 108 and 109; too many
// requests, 656; its own internal failure, 999) holds nothing either, and the same document may
// go again later: that is what contingency is for. Codes the table does not list are refusals
// from 200 on (the authority's rejection range) and unfinished answers below it.
#pragma once

#include <string>

namespace zelt {

enum class TClasseResposta {
  Autorizacao,     // 100, 150: the document is authorized
  Denegacao,       // 110, 301, 302, 303: denied, and kept as denied
  Cancelamento,    // 101, 135, 151, 155: the key is cancelled
  EmProcessamento, // 103, 104, 105 ...: a lote answer, no verdict on the document itself
  JaAutorizada,    // 204: this very key is authorized already (consult it)
  NumeroDeOutra,   // 539, 206: the number is another document's or voided (take the next)
  NaoEncontrada,   // 217: the authority does not know the key
  Indisponivel,    // 108, 109, 656, 999: not processed now; may go again later
  RecusaConteudo,  // any other rejection: the document as it is will never be authorized
};

TClasseResposta ClasseDaResposta(int cStat);

// "recusa do conteúdo", "serviço indisponível" ... for log lines.
const char* NomeDaClasseResposta(TClasseResposta classe);

// For a refusal of the content: what the shop must mend before the next sale, in its own words
// ("Confira o CSC ..."); "" when the code needs no more than the authority's own text.
std::string OrientacaoDaRecusa(int cStat);

}  // namespace zelt
