// tests/fiscal/services/respostas_sefaz_test.cpp
// The one table of the authority's answer codes: what is a refusal of the document's content
// (never a contingency), what says the service could not process it now (contingency), and the
// codes with roads of their own. A refusal whose cause the shop can mend names what to mend.
#include <gtest/gtest.h>

#include <string>

#include "fiscal/services/respostas_sefaz.hpp"

namespace zelt {
namespace {

TEST(RespostasSefaz, ClasseDeCadaFamilia) {
  using C = TClasseResposta;
  struct Caso {
    int cStat;
    C classe;
    const char* orientacao;  // a piece of what the shop is told to mend; "" none
  };
  const Caso casos[] = {
      {100, C::Autorizacao, ""},        {150, C::Autorizacao, ""},
      {110, C::Denegacao, ""},          {301, C::Denegacao, ""},
      {302, C::Denegacao, ""},          {101, C::Cancelamento, ""},
      {135, C::Cancelamento, ""},       {155, C::Cancelamento, ""},
      {103, C::EmProcessamento, ""},    {104, C::EmProcessamento, ""},
      {105, C::EmProcessamento, ""},    {204, C::JaAutorizada, ""},
      {539, C::NumeroDeOutra, ""},      {206, C::NumeroDeOutra, ""},
      {217, C::NaoEncontrada, ""},
      // Could not process it now: the same document may go later.
      {108, C::Indisponivel, ""},       {109, C::Indisponivel, ""},
      {656, C::Indisponivel, ""},       {999, C::Indisponivel, ""},
      // Refused for its content: refused again as it is.
      {464, C::RecusaConteudo, "CSC"},  {462, C::RecusaConteudo, "CSC"},
      {778, C::RecusaConteudo, "NCM"},  {703, C::RecusaConteudo, "hora"},
      {704, C::RecusaConteudo, "hora"}, {225, C::RecusaConteudo, "schemas"},
      {215, C::RecusaConteudo, "schemas"}, {297, C::RecusaConteudo, "certificado"},
      {213, C::RecusaConteudo, "certificado"}, {233, C::RecusaConteudo, "emitente"},
      {252, C::RecusaConteudo, "ambiente"}, {531, C::RecusaConteudo, "valores"},
      {386, C::RecusaConteudo, "tributação"},
      // Not listed: a rejection from 200 on, an unfinished answer below it.
      {700, C::RecusaConteudo, ""},     {299, C::RecusaConteudo, ""},
      {199, C::EmProcessamento, ""},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.cStat);
    EXPECT_EQ(ClasseDaResposta(k.cStat), k.classe);
    const std::string orientacao = OrientacaoDaRecusa(k.cStat);
    if (*k.orientacao == '\0') {
      EXPECT_EQ(orientacao, "");
    } else {
      EXPECT_NE(orientacao.find(k.orientacao), std::string::npos) << orientacao;
    }
    EXPECT_STRNE(NomeDaClasseResposta(k.classe), "");
  }
}

}  // namespace
}  // namespace zelt
