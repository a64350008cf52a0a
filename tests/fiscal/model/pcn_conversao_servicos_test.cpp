// tests/fiscal/model/pcn_conversao_servicos_test.cpp
// Event types and the event-code registry; service layouts, schemas, the NF-e event-code
// reader and the event-detail pairs. The tables cross-check each other where they meet: every
// NF-e event code reads into a member whose own code it is, and every event schema is named
// after an NF-e event code.
#include "fiscal/model/pcn_conversao_servicos.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "conversao_teste.hpp"
#include "fiscal/model/pcn_conversao_eventos.hpp"

namespace zelt {
namespace {

using E = TpcnTpEvento;
using teste::ConfereTabela;
using teste::Sentido;

// Two members share the code "110112", so a code on its own does not identify a member, and this
// table checks only the direction from member to text. The first row shows that the unmapped
// member has a written form too, "-99999".
TEST(TpEvento, CodigosENomesCurtos) {
  struct Caso {
    E evento;
    std::string_view codigo;
    // Empty where the member has no short name. Three rows expect that, which makes the empty text
    // a normal answer here and not a sign of an unknown member.
    std::string_view nome;
  };
  constexpr Caso casos[] = {
      {E::teNaoMapeado, "-99999", "NaoMapeado"},
      {E::teCCe, "110110", "CCe"},
      {E::teCTeAutorizado, "000000", "CTeAutorizado"},
      {E::teautorizadoRedespIntermed, "440140", "AutorizadoRedespIntermed"},
      {E::teCancSubst, "110112", "CancelamentoPorSubstituicao"},
      {E::teEncerramento, "110112", "Encerramento"},  // same code, other member
      {E::teInclusaoDFe, "110115", ""},
      {E::tePagamentoOperacao, "110116", ""},
      {E::teCancInsucessoEntregaNFe, "110193", ""},
      {E::teRegistroPassagemMDFe, "510630", "RegistroPassagemMDFe"},  // last member
  };
  for (const auto& c : casos) {
    // The trace carries only the code, so the two "110112" rows print the same label; the expected
    // short name in the failure message tells them apart.
    SCOPED_TRACE(std::string(c.codigo));
    EXPECT_EQ(CodigoTpEvento(c.evento), c.codigo);
    EXPECT_EQ(NomeCurtoTpEvento(c.evento), c.nome);
  }
}

// The sweep casts each ordinal from 0 up to the count, so it relies on the members being numbered
// without gaps. The unmapped member passes the length check as well, because "-99999" is also six
// characters long.
TEST(TpEvento, TodoMembroTemCodigoDeSeisCaracteresEOnzeNaoTemNomeCurto) {
  int semNome = 0;
  for (std::size_t i = 0; i < kQuantidadeTpEvento; ++i) {
    const auto e = static_cast<E>(i);
    EXPECT_EQ(CodigoTpEvento(e).size(), 6u) << "member " << i;
    if (NomeCurtoTpEvento(e).empty()) ++semNome;
  }
  // A member added without a short name moves this total, so the 11 must change together with the
  // table.
  EXPECT_EQ(semNome, 11);
  // The ordinal equal to the count is the first one past the last member, and it must give the
  // empty text.
  EXPECT_EQ(CodigoTpEvento(static_cast<E>(kQuantidadeTpEvento)), "");
}

// Accepts whatever code it is given and answers teGTV. None of the NF-e rows below expects that
// member, so seeing it proves that this converter, and not the NF-e one, was called.
TpcnTpEvento ConversorDeTeste(bool& ok, std::string_view) {
  ok = true;
  return E::teGTV;
}

// The registry outlives a single test, so the order matters: empty it, check the lookup with
// nothing registered, register the converters, look codes up, then put the registry back.
TEST(RegistroDeEventos, FamiliaPorNomeEmQualquerCaixaEPrimeiroRegistroFica) {
  EsvaziarConversoresEventoDFe();
  // Starts as true so that the false expected below can only come from the lookup itself.
  bool ok = true;
  EXPECT_EQ(TpEventoDoCodigoPorDFe(ok, "110111", "NFe"), E::teNaoMapeado) << "nothing registered";
  EXPECT_FALSE(ok);

  InicializarConversaoNFe();
  InicializarConversaoNFe();  // a second start-up changes nothing
  RegistrarConversorEventoDFe(&ConversorDeTeste, "nfE");  // NF-e's name again: ignored
  // Registered in lower case and looked up below as "CTe", which shows that case is ignored for a
  // name added by hand as well. "MDFe" is left unregistered, so even the code "110111" fails for
  // it.
  RegistrarConversorEventoDFe(&ConversorDeTeste, "cte");

  struct Caso {
    std::string_view codigo, familia;
    E esperado;
    bool ok;
  };
  constexpr Caso casos[] = {
      {"110111", "nfe", E::teCancelamento, true},
      {"110111", "NFE", E::teCancelamento, true},
      {"110112", "NFe", E::teCancSubst, true},
      {"110113", "NFe", E::teNaoMapeado, false},
      {"110111", "CTe", E::teGTV, true},   // the CT-e converter answers for its family
      {"110111", "MDFe", E::teNaoMapeado, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.familia) + " " + std::string(c.codigo));
    // The flag is preset to the opposite of what is expected, so a lookup that forgot to write it
    // would fail. For "110113" it starts true and must come back false.
    ok = !c.ok;
    EXPECT_EQ(TpEventoDoCodigoPorDFe(ok, c.codigo, c.familia), c.esperado);
    EXPECT_EQ(ok, c.ok);
  }
  // Drops the test converter and registers NF-e again, so tests that run later in the same process
  // do not get teGTV for CT-e. The checks above are EXPECT, which continue after a failure, so a
  // mismatch does not skip this step.
  EsvaziarConversoresEventoDFe();
  InicializarConversaoNFe();
}

TEST(LayOut, NomeDoServicoNosDoisSentidos) {
  using L = TLayOut;
  // The 17 members with rows and the three listed without one add up to the 20 passed as the
  // total. Three layouts write "RecepcaoEvento", but the text can read back to just one member,
  // LayNFeEventoAN, so the other two are marked as write-only.
  ConfereTabela<TLayOut>(&NomeServicoDoLayOut, &LayOutDoNomeServico,
                         {
                             {L::LayNfeRecepcao, "NfeRecepcao"},
                             {L::LayNfeRetRecepcao, "NfeRetRecepcao"},
                             {L::LayNfeCancelamento, "NfeCancelamento"},
                             {L::LayNfeInutilizacao, "NfeInutilizacao"},
                             {L::LayNfeConsulta, "NfeConsultaProtocolo"},
                             {L::LayNfeStatusServico, "NfeStatusServico"},
                             {L::LayNfeCadastro, "NfeConsultaCadastro"},
                             {L::LayNFeCCe, "RecepcaoEvento", Sentido::SoEscrita},
                             {L::LayNFeEvento, "RecepcaoEvento", Sentido::SoEscrita},
                             {L::LayNFeEventoAN, "RecepcaoEvento"},
                             {L::LayNFeConsNFeDest, "NfeConsultaDest"},
                             {L::LayNFeDownloadNFe, "NfeDownloadNF"},
                             {L::LayNfeAutorizacao, "NfeAutorizacao"},
                             {L::LayNfeRetAutorizacao, "NfeRetAutorizacao"},
                             {L::LayAdministrarCSCNFCe, "AdministrarCSCNFCe"},
                             {L::LayDistDFeInt, "NFeDistribuicaoDFe"},
                             {L::LayNFCeEPEC, "EventoEPEC"},
                         },
                         20, {L::LayNFeURLQRCode, L::LayURLConsultaNFe, L::LayURLConsultaNFCe});

  bool ok = false;
  EXPECT_EQ(LayOutDoNomeServico(ok, "nfestatusservico"), L::LayNfeStatusServico);
  EXPECT_TRUE(ok);
  // An unknown service name still returns a real layout, LayNfeRecepcao. Only the flag separates
  // that fallback from a true match, so callers have to test it before using the result.
  EXPECT_EQ(LayOutDoNomeServico(ok, "NfeConsultaNF"), L::LayNfeRecepcao);
  EXPECT_FALSE(ok);
}

// The issuing component's chain: service name -> layout -> schema -> schema name.
TEST(LayOut, DoNomeDoServicoAoNomeDoSchema) {
  struct Caso {
    std::string_view servico, schema;
  };
  constexpr Caso casos[] = {
      {"NfeAutorizacao", "Nfe"},          {"NfeRetAutorizacao", "retEnviNFe"},
      {"RecepcaoEvento", "envEvento"},    {"NfeConsultaProtocolo", "consSitNFe"},
      {"NfeStatusServico", "consStatServ"}, {"NFeDistribuicaoDFe", "distDFeInt"},
      {"EventoEPEC", "eventoEPEC"},       {"AdministrarCSCNFCe", "admCscNFCe"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.servico));
    bool ok = false;
    const auto layout = LayOutDoNomeServico(ok, c.servico);
    // Fatal on purpose: after a failed read the layout is merely the fallback, and comparing its
    // schema name would say nothing about this service.
    ASSERT_TRUE(ok);
    // For "RecepcaoEvento" the read gives LayNFeEventoAN, whose schema is then named "envEvento".
    EXPECT_EQ(NomeSchemaNFe(SchemaDoLayOut(layout)), c.schema);
  }
  // A layout that has no service name, and below it a value outside the 20 declared layouts, both
  // end in schErro, which has a printable name of its own.
  EXPECT_EQ(SchemaDoLayOut(TLayOut::LayNFeURLQRCode), TSchemaNFe::schErro);
  EXPECT_EQ(SchemaDoLayOut(static_cast<TLayOut>(200)), TSchemaNFe::schErro);
  EXPECT_EQ(NomeSchemaNFe(TSchemaNFe::schErro), "Erro");
  EXPECT_EQ(NomeSchemaNFe(TSchemaNFe::schCancConcFinanceira), "CancConcFinanceira");
}

// teNaoMapeado comes back in two ways: "-99999" is a successful read of that member, while
// "110113" and the empty text are failures that fall back to it. The flag is the only difference.
TEST(TpEventoNFe, CodigoLidoVoltaAoMesmoCodigo) {
  struct Caso {
    std::string_view codigo;
    E esperado;
    bool ok;
  };
  constexpr Caso casos[] = {
      {"110112", E::teCancSubst, true},      {"110180", E::teComprEntrega, true},
      {"-99999", E::teNaoMapeado, true},     {"510630", E::teRegistroPassagemMDFe, true},
      {"110113", E::teNaoMapeado, false},    {"", E::teNaoMapeado, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.codigo));
    bool ok = !c.ok;
    EXPECT_EQ(TpEventoNFeDoCodigo(ok, c.codigo), c.esperado);
    EXPECT_EQ(ok, c.ok);
  }
  // Every member the NF-e reader produces carries the code it was read from.
  int lidos = 0;
  // Feeds the code of every member to the NF-e reader. Codes can be shared, so the member read may
  // differ from the one that supplied the code: teEncerramento writes "110112", which reads as
  // teCancSubst. That step is not counted in lidos, yet the code comparison still holds.
  for (std::size_t i = 0; i < kQuantidadeTpEvento; ++i) {
    const auto codigo = CodigoTpEvento(static_cast<E>(i));
    bool ok = false;
    const auto e = TpEventoNFeDoCodigo(ok, codigo);
    if (ok && e == static_cast<E>(i)) ++lidos;
    if (ok) {
      EXPECT_EQ(CodigoTpEvento(e), codigo);
    }
  }
  EXPECT_EQ(lidos, 36) << "each of the 36 rows reads into a distinct member";
}

// An event schema name is "e" followed by the six-character event code, so "e110111" must lead to
// "110111". Schemas without such a name give the empty text, as schconsCad does.
TEST(SchemaEvento, NomeDoArquivoEhOCodigoDeUmEventoNFe) {
  EXPECT_EQ(NomeSchemaEvento(TSchemaNFe::schcancNFe), "e110111");
  EXPECT_EQ(NomeSchemaEvento(TSchemaNFe::schEnvCCe), "e110110");
  EXPECT_EQ(NomeSchemaEvento(TSchemaNFe::schconsCad), "");
  EXPECT_EQ(NomeSchemaEvento(TSchemaNFe::schEnvEventoCancNFe), "");
  int comNome = 0;
  // The upper bound is a named member, so a schema declared after schCancConcFinanceira would not
  // be visited until this line changes.
  for (int i = 0; i <= static_cast<int>(TSchemaNFe::schCancConcFinanceira); ++i) {
    const auto nome = NomeSchemaEvento(static_cast<TSchemaNFe>(i));
    if (nome.empty()) continue;
    ++comNome;
    SCOPED_TRACE(nome);
    // Stops the test on a wrong length, before the characters are indexed and cut below.
    ASSERT_EQ(nome.size(), 7u);
    EXPECT_EQ(nome[0], 'e');
    bool ok = false;
    // The member returned is ignored, since only the flag tells whether the code after the "e" is
    // known to the NF-e reader.
    TpEventoNFeDoCodigo(ok, nome.substr(1));
    EXPECT_TRUE(ok);
  }
  // Without this total the loop would also pass if every schema had lost its name.
  EXPECT_EQ(comNome, 19);
}

TEST(DetalhesDoEvento, ParesDeCodigo) {
  // The codes skip "4", "7" and "8", so the final 6 is the number of members and not the highest
  // code.
  ConfereTabela<TpcnTipoAutor>(&CodigoTipoAutor, &TipoAutorDoCodigo,
                               {{TpcnTipoAutor::taEmpresaEmitente, "1"},
                                {TpcnTipoAutor::taEmpresaDestinataria, "2"},
                                {TpcnTipoAutor::taEmpresa, "3"},
                                {TpcnTipoAutor::taFisco, "5"},
                                {TpcnTipoAutor::taRFB, "6"},
                                {TpcnTipoAutor::taOutros, "9"}},
                               6);
  // The empty text is a code in its own right here: it belongs to taNaoInformar, so reading it is
  // expected to succeed.
  ConfereTabela<TAutorizacao>(&CodigoPermissaoAutorizacao, &PermissaoAutorizacaoDoCodigo,
                              {{TAutorizacao::taNaoPermite, "0"},
                               {TAutorizacao::taPermite, "1"},
                               {TAutorizacao::taNaoInformar, ""}},
                              3);
  ConfereTabela<TtpMotivo>(&CodigoTpMotivo, &TpMotivoDoCodigo,
                           {{TtpMotivo::tmNaoEncontrado, "1"},
                            {TtpMotivo::tmRecusa, "2"},
                            {TtpMotivo::tmInexistente, "3"},
                            {TtpMotivo::tmOutro, "4"}},
                           4);
  ConfereTabela<TpcnIndOperacao>(&CodigoIndOperacao, &IndOperacaoDoCodigo,
                                 {{TpcnIndOperacao::ioConsultaCSC, "1"},
                                  {TpcnIndOperacao::ioNovoCSC, "2"},
                                  {TpcnIndOperacao::ioRevogaCSC, "3"}},
                                 3);
  bool ok = true;
  // "4" falls in the gap between "3" and "5", so the read returns the member of the first row with
  // the flag cleared.
  EXPECT_EQ(TipoAutorDoCodigo(ok, "4"), TpcnTipoAutor::taEmpresaEmitente);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace zelt
