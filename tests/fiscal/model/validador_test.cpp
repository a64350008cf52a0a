// tests/fiscal/model/validador_test.cpp
// Document-number validator: one table per kind of document (valid numbers, each failure
// message, the check-digit suffix of ExibeDigitoCorreto, padding), the life cycle of MsgErro,
// DoctoValidado and DigitoCalculado, the event and the exceptions, the check-digit calculator
// and the one-call checks. Check digits of the samples were computed by hand.
#include "fiscal/model/zelt_validador.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.hpp"

namespace zelt {
namespace {

using enum TZeltValTipoDocto;

struct CasoValidador {
  std::string_view documento;
  std::string_view msg;                // "" when valid
  std::string_view complemento = {};
  bool exibeDigito = false;
  bool ajustar = false;
};

void ConfereTipo(TZeltValTipoDocto tipo, std::initializer_list<CasoValidador> casos) {
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.documento) + " | " + std::string(c.complemento) +
                 (c.exibeDigito ? " | exibe" : "") + (c.ajustar ? " | ajusta" : ""));
    TZeltValidador v;
    v.TipoDocto = tipo;
    v.Complemento = c.complemento;
    v.ExibeDigitoCorreto = c.exibeDigito;
    v.AjustarTamanho = c.ajustar;
    v.SetDocumento(c.documento);
    EXPECT_EQ(v.Validar(), c.msg.empty());
    EXPECT_EQ(v.MsgErro(), c.msg);
  }
}

TEST(ZeltValidador, CPF) {
  ConfereTipo(docCPF, {
      {"123.456.789-09", ""},
      {"52998224725", ""},
      {"12345678908", "CPF inválido."},                           // only the second digit wrong
      {"12345678919", "CPF inválido."},                           // the first digit wrong
      {"12345678908", "CPF inválido... Dígito calculado: 09", {}, true},
      {"111.111.111-11", "CPF inválido !"},                       // before any digit is computed
      {"00000000000", "CPF inválido !"},
      {"1234567890", "CPF deve ter 11 dígitos. (Apenas números)"},
      {"1234567890", "", {}, false, true},                        // padded: 01234567890
      {"123456789091", "", {}, false, true},                      // cut to its first 11
      {"1234567890A", "CPF deve ter 11 dígitos. (Apenas números)"},
      {"123 456 789 09", "CPF deve ter 11 dígitos. (Apenas números)"},  // blanks stay
      {"", "CPF não pode ser vazio."},
      {"  ", "CPF não pode ser vazio."},
  });
}

TEST(ZeltValidador, CNPJComLetras) {
  ConfereTipo(docCNPJ, {
      {"11.222.333/0001-81", ""},
      {"12.ABC.345/01DE-35", ""},                 // letters weigh their code minus 48
      {"12abc34501de35", ""},                     // small letters are upper-cased first
      {"12ÁBC34501DE35", "CNPJ deve ter 14 dígitos. (Apenas números)"},  // accents are not
      {"11222333000182", "CNPJ inválido."},
      {"11222333000182", "CNPJ inválido... Digito calculado: 81", {}, true},
      {"00.000.000/0000-00", "CNPJ inválido."},
      {"1222333000181", "CNPJ deve ter 14 dígitos. (Apenas números)"},
      {"1222333000128", "", {}, false, true},     // padded: 01222333000128
      {"11.222.333/0001+81", "CNPJ deve ter 14 dígitos. (Apenas números)"},
  });
}

TEST(ZeltValidador, UFChequePISSuframa) {
  ConfereTipo(docUF, {{"SP", ""}, {"sp", ""}, {"EX", ""}, {"XX", "UF inválido: XX"},
                      {"SPX", "UF inválido: SPX"}, {"AC,AL", "UF inválido: AC,AL"}});
  ConfereTipo(docNumCheque, {
      {"1234560", ""},
      {"1234561", "Número de Cheque inválido."},
      {"1234561", "Número de Cheque inválido... Dígito correto: 0", {}, true},
      {"12A", "Digite apenas os números do Cheque"},
      {"0", ""},                                  // no body: the digit is 0
  });
  ConfereTipo(docPIS, {
      {"120.56412.54-5", ""},
      {"12056412546", "PIS inválido."},
      {"12056412546", "PIS inválido... Dígito calculado: 5", {}, true},
      {"1205641254", "PIS deve ter 11 dígitos. (Apenas números)"},
  });
  ConfereTipo(docSuframa, {
      {"100100007", ""},
      {"1001000079", ""},                         // after the 9th nothing is examined
      {"100100008", "Número SUFRAMA inválido."},
      {"100100008", "Número SUFRAMA inválido. Dígito calculado: 7", {}, true},
      {"10010000", "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)"},
      {"10010000X", "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)"},
  });
}

TEST(ZeltValidador, CEPPorFaixaDaUF) {
  ConfereTipo(docCEP, {
      {"01310-100", ""},
      {"01310-100", "", "SP"},
      {"01310-100", "", " SP "},                  // the UF is trimmed
      {"01310-100", "CEP inválido para RJ !", "RJ"},
      {"01310-100", "UF inválido: sp", "sp"},
      {"01310-100", "UF inválido: XX", "XX"},
      {"76850000", "", "RO"},                     // RO's range is listed after MT's
      {"73800000", "", "GO"},
      {"00999999", "CEP inválido !"},             // below every range
      {"78950000", "CEP inválido !"},             // between MT and MS
      {"99999999", "", "RS"},
      {"1310100", "CEP deve ter 8 dígitos. (Apenas números)"},
      {"1310100", "", "SP", false, true},
      {"0131O100", "CEP deve ter 8 dígitos. (Apenas números)"},
  });
  TZeltValidador v;
  v.TipoDocto = docCEP;
  v.Complemento = "  SP ";
  v.SetDocumento("01310100");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.Complemento, "SP");
}

TEST(ZeltValidador, CartaoPesaDaDireita) {
  ConfereTipo(docCartaoCredito, {
      {"4111111111111111", ""},                   // 16 digits
      {"5555555555554444", ""},
      {"378282246310005", ""},                    // 15 digits: Luhn from the right
      {"371449635398431", ""},
      {"378282246310003", "Numero do Cartão Inválido."},  // the from-the-left digit fails
      {"4111111111111112", "Numero do Cartão Inválido."},
      {"4111111111111112", "Numero do Cartão Inválido... Dígito calculado: 1", {}, true},
      {"4111 1111 1111 1111", "Cartão deve ter apenas Números"},
  });
}

TEST(ZeltValidador, GTINEPrefixo) {
  ConfereTipo(docGTIN, {
      {"7891000315507", ""},
      {"96385074", ""},
      {"036000291452", ""},
      {"17891000315504", ""},
      {"7891000315508", "Código GTIN inválido."},
      {"7891000315508", "Código GTIN inválido. Dígito calculado: 7", {}, true},
      {"123456789", "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
      {"78910003155A7", "Código GTIN inválido, o código GTIN deve conter somente números."},
  });
  ConfereTipo(docPrefixoGTIN, {
      {"7891000315507", ""},                      // 789: GS1 Brasil
      {"96385074", ""},                           // GTIN-8: prefix from digits 7-9 of 14
      {"036000291452", ""},                       // GTIN-12: prefix "003"
      {"1401234567892", "Prefixo \"140\" do GTIN \"1401234567892\" informado inválido"},
      {"14000003", "Prefixo \"140\" do GTIN \"14000003\" informado inválido"},
      {"3810000000002", "Prefixo \"381\" do GTIN \"3810000000002\" informado inválido"},
      {"140.1234567892", "Prefixo \"140\" do GTIN \"140.1234567892\" informado inválido"},
      {"7891000315508", "Código GTIN inválido."},  // the GTIN rule's message stands
  });
}

TEST(ZeltValidador, RenavamCNHCAEPFPlacaCNS) {
  ConfereTipo(docRenavam, {
      {"00639572421", ""},
      {"12345678900", ""},
      {"00639572422", "RENAVAM inválido."},
      {"00639572422", "RENAVAM inválido... Dígito calculado: 1", {}, true},
      {"639572421", "RENAVAM deve ter 11 dígitos. (Apenas números)"},
      {"639572421", "", {}, false, true},
  });
  ConfereTipo(docCNH, {
      {"12345678900", ""},
      {"98765432109", ""},                        // first remainder 10: DV1 0, DV2 corrected
      {"10000000108", ""},
      {"12345678901", "C.N.H. Inválida !!"},
      {"12345678901", "C.N.H. Inválida !!", {}, true},   // no digit is shown
      {"11111111111", "C.N.H. não deve conter números repetidos !"},
      {"1234567890", "C.N.H. deve ter 11 dígitos. (Apenas números)"},
  });
  ConfereTipo(docCAEPF, {
      {"12345678901242", ""},
      {"123.456.789/012-42", ""},
      {"00000000000012", ""},
      {"12345678901243", "CAEPF inválido."},
      {"12345678901243", "CAEPF inválido... Digito calculado: 42", {}, true},
      {"00000000000000", "CAEPF inválido."},
      {"1234567890124A", "CAEPF deve ter 14 dígitos. (Apenas números)"},
  });
  ConfereTipo(docPlacaMercosul, {
      {"ABC1D23", ""},
      {"abc-1234", ""},
      {"ABC123", "Placa deve ter 7 dígitos. (Somente letras e números)"},
      {"ABÇ1234", "Placa deve ter 7 dígitos. (Somente letras e números)"},
      {"ABC 123", "Placa deve ter 7 dígitos. (Somente letras e números)"},
  });
  const std::string_view cnsInvalido = "O número do Cartão Nacional do SUS informado é inválido!";
  ConfereTipo(docCNS, {
      {"123456789010000", ""},
      {"100000000060018", ""},                    // remainder 1: "001" and the digit of S + 2
      {"100000000100001", ""},                    // remainder 10: "000" and 1
      {"100000000080000", ""},                    // remainder 0: "000" and 0
      {"700000000000005", ""},                    // provisional: weighted sum divisible by 11
      {"100000000060008", cnsInvalido},
      {"700000000000004", cnsInvalido},
      {"300000000000000", cnsInvalido},
      {"12345678901000", "O número do Cartão Nacional do SUS deve ter 15 dígitos"},
      {"70000000000005", cnsInvalido, {}, false, true},  // padded with "0": no such card
  });
}

TEST(ZeltValidador, Email) {
  const std::string_view invalido = "e-mail inválido!";
  ConfereTipo(docEmail, {
      {"fulano@empresa.com.br", ""},
      {"a.b@c.de", ""},
      {"a@b.com", "e-mail não pode conter menos do que 8 caracteres!"},
      {"fulano@@empresa.com", invalido},
      {"fulano@x@empresa.com", invalido},
      {"ful.ano@empresa", invalido},             // no "." after the "@"
      {"fulanoempresa.com", invalido},
      {".fulano@empresa.com", invalido},
      {"fulano@empresa.com.", invalido},
      {"@fulanoempresa.com", invalido},
      {"fulano.@empresa.com", invalido},
      {"fulano@.empresa.com", invalido},
      {"fulano..x@empresa.com", invalido},
      {"ful ano@empresa.com", invalido},
      {" fulano@empresa.com", invalido},         // checked as typed, not trimmed
      {"joão@empresa.com", invalido},
      {"fulano#1@empresa.com", invalido},
      {"fu\\lano@empresa.com", invalido},
      {"FULANO@EMPRESA.COM", ""},
  });
}

TEST(ZeltValidador, CicloDeVidaDasMensagens) {
  TZeltValidador v;
  EXPECT_EQ(v.TipoDocto, docCPF);
  EXPECT_EQ(v.IgnorarChar, "./-");
  EXPECT_FALSE(v.ExibeDigitoCorreto || v.AjustarTamanho || v.PermiteVazio || v.RaiseExcept);
  EXPECT_EQ(v.MsgErro(), "");
  EXPECT_EQ(v.DoctoValidado(), "");
  EXPECT_EQ(v.DigitoCalculado(), "");

  v.SetDocumento(" 123.456.789-09 ");
  EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
  EXPECT_EQ(v.DoctoValidado(), "12345678909");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "");
  EXPECT_EQ(v.DigitoCalculado(), "09");

  v.SetDocumento(" 123.456.789-09 ");  // the same text: nothing changes
  EXPECT_EQ(v.MsgErro(), "");
  EXPECT_EQ(v.DigitoCalculado(), "09");

  v.SetDocumento("123.456.789-08");
  EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
  EXPECT_EQ(v.DigitoCalculado(), "");
  EXPECT_EQ(v.DoctoValidado(), "12345678908");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "CPF inválido.");
  EXPECT_EQ(v.DigitoCalculado(), "09");
  v.SetDocumento("123.456.789-08");
  EXPECT_EQ(v.MsgErro(), "CPF inválido.");

  // Settings take effect at the next Validar; padding stays in DoctoValidado.
  v.SetDocumento("1234567890");
  EXPECT_FALSE(v.Validar());
  v.AjustarTamanho = true;
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.DoctoValidado(), "01234567890");

  // A separator that IgnorarChar no longer lists stays and fails the rule.
  v.IgnorarChar = "";
  v.SetDocumento("123.456.789-09");
  EXPECT_EQ(v.DoctoValidado(), "123.456.789-09");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "CPF deve ter 11 dígitos. (Apenas números)");
}

TEST(ZeltValidador, EventoExcecaoEVazio) {
  std::vector<std::string> eventos;
  TZeltValidador v;
  v.OnMsgErro = [&](const std::string& m) { eventos.push_back(m); };

  v.PermiteVazio = true;
  v.SetDocumento("   ");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "");
  EXPECT_TRUE(eventos.empty());

  v.PermiteVazio = false;
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "CPF não pode ser vazio.");
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0], "CPF não pode ser vazio.");

  v.SetDocumento("12345678909");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(eventos.size(), 1u);  // no event for a valid value

  v.RaiseExcept = true;
  v.SetDocumento("12345678908");
  try {
    v.Validar();
    ADD_FAILURE() << "no exception";
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "CPF inválido.");
    ASSERT_EQ(eventos.size(), 2u);  // the event ran before the exception
    EXPECT_EQ(eventos[1], "CPF inválido.");
  }

  // A kind outside the enumeration always raises, unless the value is empty.
  TZeltValidador w;
  w.TipoDocto = static_cast<TZeltValTipoDocto>(99);
  w.SetDocumento("123");
  try {
    w.Validar();
    ADD_FAILURE() << "no exception";
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Tipo de documento informado inválido!");
  }
  w.SetDocumento("");
  EXPECT_FALSE(w.Validar());
  EXPECT_EQ(w.MsgErro(), "Documento não pode ser vazio.");
}

TEST(ZeltValidador, RotulosDaMensagemDeVazio) {
  struct C {
    TZeltValTipoDocto tipo;
    std::string_view msg;
  };
  constexpr C casos[] = {
      {docCPF, "CPF não pode ser vazio."},
      {docCNPJ, "CNPJ não pode ser vazio."},
      {docUF, "UF não pode ser vazio."},
      {docInscEst, "Inscrição Estadual não pode ser vazio."},
      {docNumCheque, "Número de Cheque não pode ser vazio."},
      {docPIS, "PIS não pode ser vazio."},
      {docCEP, "CEP não pode ser vazio."},
      {docCartaoCredito, "Número de Cartão não pode ser vazio."},
      {docSuframa, "SUFRAMA não pode ser vazio."},
      {docGTIN, "GTIN não pode ser vazio."},
      {docRenavam, "Renavam não pode ser vazio."},
      {docEmail, "E-Mail não pode ser vazio."},
      {docCNH, "Carteira Nacional de Habilitação não pode ser vazio."},
      {docPrefixoGTIN, "Prefixo do Código GTIN não pode ser vazio."},
      {docCAEPF, "CAEPF não pode ser vazio."},
      {docPlacaMercosul, "Placa não pode ser vazio."},
      {docCNS, "Número Cartão Nacional do SUS não pode ser vazio."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.msg));
    // Only ignored characters and blanks; the e-mail rule ignores nothing but the blanks.
    const std::string_view vazio = (c.tipo == docEmail) ? "   " : " ./- ";
    EXPECT_EQ(ConferirDocumento(c.tipo, vazio), c.msg);
  }
}

TEST(ZeltValidador, Formatar) {
  struct C {
    TZeltValTipoDocto tipo;
    std::string_view documento, complemento, esperado;
  };
  constexpr C casos[] = {
      {docCPF, "12345678909", "", "123.456.789-09"},
      {docCNPJ, "12abc34501de35", "", "12.ABC.345/01DE-35"},
      {docInscEst, "110042490114", "SP", "110.042.490.114"},
      {docNumCheque, "1234560", "", "123456-0"},
      {docPIS, "12056412545", "", "12.05641.254.5"},
      {docCEP, "1310100", "", "01310-100"},
      {docCAEPF, "12345678901242", "", "123.456.789/012-42"},
      {docPlacaMercosul, "abc1d23", "", "ABC-1D23"},
      {docSuframa, "100.100.007", "", "100100007"},   // normalised, no mask
      {docGTIN, "789-1000315507", "", "7891000315507"},
      {docEmail, " Fulano@x.com ", "", "Fulano@x.com"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.documento));
    TZeltValidador v;
    v.TipoDocto = c.tipo;
    v.Complemento = c.complemento;
    v.SetDocumento(c.documento);
    EXPECT_EQ(v.Formatar(), c.esperado);
    EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");  // Formatar does not validate
  }
}

TEST(ZeltCalcDigito, SomaModuloEDigito) {
  TZeltCalcDigito c;
  EXPECT_EQ(c.MultiplicadorInicial, 2);
  EXPECT_EQ(c.MultiplicadorFinal, 9);
  EXPECT_EQ(c.MultiplicadorAtual, 0);
  EXPECT_EQ(c.FormulaDigito, TZeltCalcDigFormula::frModulo11);

  c.Documento = "261533";  // weights 2..7 from the right
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), 90);
  EXPECT_EQ(c.ModuloFinal(), 2);
  EXPECT_EQ(c.DigitoFinal(), 9);

  // Shrinking multipliers 2, 1, 2, 1 ... with modulus 10 and digit sums: the Luhn digit.
  c.Documento = "7992739871";
  c.MultiplicadorInicial = 2;
  c.MultiplicadorFinal = 1;
  c.FormulaDigito = TZeltCalcDigFormula::frModulo10;
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), 67);
  EXPECT_EQ(c.ModuloFinal(), 7);
  EXPECT_EQ(c.DigitoFinal(), 3);

  c.CalculoPadrao();  // keeps Documento
  EXPECT_EQ(c.Documento, "7992739871");
  EXPECT_EQ(c.MultiplicadorFinal, 9);
  c.Documento = "1205641254";
  c.FormulaDigito = TZeltCalcDigFormula::frModulo10PIS;
  c.Calcular();
  EXPECT_EQ(c.DigitoFinal(), 5);

  c.CalculoPadrao();
  c.Documento = "1";
  c.MultiplicadorAtual = 5;  // within [2, 9]: starts there
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), 5);
  c.MultiplicadorAtual = 10;  // outside: MultiplicadorInicial starts
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), 2);

  c.MultiplicadorAtual = 0;
  c.Documento = "A";  // capitals weigh 17 to 42
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), 34);

  // A caller's leftover starting multiplier does not disturb the CPF rule.
  TZeltValidador v;
  v.Modulo().MultiplicadorAtual = 5;
  v.SetDocumento("12345678909");
  EXPECT_TRUE(v.Validar());
}

TEST(ZeltCalcDigito, DigitoVerificadorMod11) {
  struct C {
    std::string_view digitos;
    std::int32_t inicial, final_;
    std::string_view esperado;
  };
  constexpr C casos[] = {
      {"261533", 2, 9, "9"},
      {"261533", 9, 2, "2"},     // 9, 8, 7 ... from the right: 130 mod 11 = 9
      {"100000000", 9, 2, "2"},  // the ninth from the right restarts at 9
      {"5", 9, 2, "0"},          // remainder 1 gives 0
      {"0", 2, 9, "0"},          // remainder 0 gives 0
      {"", 2, 9, "0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.digitos));
    EXPECT_EQ(DigitoVerificadorMod11(c.digitos, c.inicial, c.final_), c.esperado);
  }
}

TEST(ConferirDocumento, FuncoesDeUmaChamada) {
  EXPECT_EQ(ConferirCPF("123.456.789-09"), "");
  EXPECT_EQ(ConferirCPF("123.456.789-08"), "CPF inválido.");
  EXPECT_EQ(ConferirCPF(""), "CPF não pode ser vazio.");  // never PermiteVazio
  EXPECT_EQ(ConferirCNPJ("11.222.333/0001-81"), "");
  EXPECT_EQ(ConferirCNPJ("11.222.333/0001-82"), "CNPJ inválido.");
  EXPECT_EQ(ConferirGTIN("7891000315507"), "");
  EXPECT_EQ(ConferirGTIN("7891000315508"), "Código GTIN inválido.");
  EXPECT_EQ(ConferirPrefixoGTIN("1401234567892"),
            "Prefixo \"140\" do GTIN \"1401234567892\" informado inválido");
  EXPECT_EQ(ConferirInscricaoEstadual("110.042.490.011", "SP"), "");
  EXPECT_EQ(ConferirDocumento(docCEP, "01310100", "RJ"), "CEP inválido para RJ !");

  // CNPJ or CPF by the count of digits; the value goes on unchanged.
  EXPECT_EQ(ConferirCNPJouCPF("123.456.789-09"), "");
  EXPECT_EQ(ConferirCNPJouCPF("11.222.333/0001-81"), "");
  EXPECT_EQ(ConferirCNPJouCPF("123456789012"), "CNPJ deve ter 14 dígitos. (Apenas números)");
  EXPECT_EQ(ConferirCNPJouCPF("12.345.678/90"), "CPF deve ter 11 dígitos. (Apenas números)");
  // An alphanumeric CNPJ holds fewer than 12 digits and is taken for a CPF.
  EXPECT_EQ(ConferirCNPJouCPF("12.ABC.345/01DE-35"), "CPF deve ter 11 dígitos. (Apenas números)");
}

}  // namespace
}  // namespace zelt
