// tests/fiscal/services/tabela_servicos_test.cpp
// The built-in service-address table: its inventory read straight from its bytes (line ends,
// characters, sections and their order, redirections, the keys of each kind of section and
// what kind of value each holds, the namespace sets), then the look-ups that walk it through
// the component, and the file that replaces it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/recursos.hpp"
#include "platform/core/text.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

// The order is the table's own, not alphabetical (AP before AM, RS before RR): the first test
// builds its expected section list by walking this vector, so sorting it would break that
// comparison.
const std::vector<std::string> kUFs = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                       "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR",
                                       "RJ", "RN", "RO", "RS", "RR", "SC", "SE", "SP", "TO"};
// States whose NF-e section holds its own addresses; the other 17 must redirect with Usar. BA and
// PE are here but not in the NFC-e set below, so their two models take different paths.
const std::set<std::string> kNFeProprias = {"AM", "BA", "GO", "MG", "MS", "MT", "PE", "PR", "RS", "SP"};
const std::set<std::string> kNFCeProprias = {"AM", "GO", "MG", "MS", "MT", "PR", "RS", "SP"};
// Spelled in upper case because keys are stored that way. Tem would accept another case, but the
// NFEINUTILIZACAO_4.00 comparison further down is made directly on these strings.
const std::vector<std::string> kSeis = {"NFESTATUSSERVICO_4.00", "NFEAUTORIZACAO_4.00",
                                        "NFERETAUTORIZACAO_4.00", "NFECONSULTAPROTOCOLO_4.00",
                                        "NFEINUTILIZACAO_4.00", "RECEPCAOEVENTO_4.00"};

// Keeps the keys as a list in file order rather than in a map, so a repeated key would still count
// in chaves.size(), which several tests compare.
struct Secao {
  std::string nome;
  std::vector<std::pair<std::string, std::string>> chaves;  // key upper-cased, value as written
  bool Tem(const std::string& chave) const { return Valor(chave) != nullptr; }
  // Returns null when the key is not listed, but a pointer to an empty string when it is listed
  // with no value, a difference the MA and MG registry checks depend on. The first match wins. The
  // pointer refers into chaves, so it holds only while the section stays alive and unchanged.
  const std::string* Valor(const std::string& chave) const {
    // The binding has to be a reference: bound by value, v would be a copy local to the loop and
    // the returned address would dangle.
    for (const auto& [k, v] : chaves)
      if (k == Maiusculas(chave)) return &v;
    return nullptr;
  }
  // Both sides are compared in upper case and the names come back in upper case, so expected sets
  // must be written that way. Repeated keys collapse into one.
  std::set<std::string> ChavesQueComecamCom(const std::string& prefixo) const {
    std::set<std::string> r;
    for (const auto& [k, v] : chaves)
      if (ComecaCom(k, Maiusculas(prefixo))) r.insert(k);
    return r;
  }
};

// Returns the raw text with its comments and line ends, which the first test checks byte by byte;
// the others pass it through Secoes.
std::string Tabela() {
  TZeltNFe nfe;  // registers the built-in table
  return LerRecurso(kRecursoServicosNFe);
}

// A small reader of the tests' own, so that the component's look-ups can be compared with
// something other than themselves. The text must open with a section header before its first key
// line, because a key is added to the last section read.
std::vector<Secao> Secoes(const std::string& texto) {
  std::vector<Secao> secoes;
  for (const std::string& bruta : Dividir(texto, '\n')) {
    // Splitting at LF leaves the CR at the end of each piece. It has to go before the header is
    // sliced, since the slice takes the last character to be the closing bracket.
    const std::string linha = Trim(bruta);
    // Empty pieces must be skipped first, because front() below needs at least one character.
    if (linha.empty() || linha[0] == ';') continue;
    if (linha.front() == '[') {
      // Drops the first and last characters: "[NFe_AC_P]" has 10, so substr(1, 8) gives
      // "NFe_AC_P".
      secoes.push_back({linha.substr(1, linha.size() - 2), {}});
      continue;
    }
    // Only the first equals sign splits the line, so an address with a query string keeps its
    // later ones.
    const std::size_t igual = linha.find('=');
    secoes.back().chaves.emplace_back(Maiusculas(linha.substr(0, igual)), linha.substr(igual + 1));
  }
  return secoes;
}

// The result refers into the caller's vector, which must therefore outlive it; this is why the
// tests hold the parsed sections in a named variable.
const Secao& Achar(const std::vector<Secao>& secoes, const std::string& nome) {
  for (const Secao& s : secoes)
    if (s.nome == nome) return s;
  // Static, so the reference stays valid after the return. ADD_FAILURE is used because the fatal
  // assertions of GoogleTest only work in functions that return void.
  static const Secao vazia;
  ADD_FAILURE() << "seção ausente: " << nome;
  return vazia;
}

TEST(TabelaDeServicos, TextoLinhasEOrdemDasSecoes) {
  const std::string texto = Tabela();
  // Plain ASCII, every line ended by CR LF, 1,283 lines (MA's two NF-e sections say that the
  // state has no registry at 4.00).
  EXPECT_TRUE(std::all_of(texto.begin(), texto.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  std::size_t linhas = 0;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    // The two branches together demand strict CR LF pairs: each LF needs a CR before it and each
    // CR an LF after it. The index tests come first in each condition so that neither end of the
    // text is overrun. The counter has already moved on for an LF, but still holds the number of
    // finished lines for a stray CR.
    if (texto[i] == '\n') {
      ++linhas;
      EXPECT_TRUE(i > 0 && texto[i - 1] == '\r') << "LF sem CR na linha " << linhas;
    } else if (texto[i] == '\r') {
      EXPECT_TRUE(i + 1 < texto.size() && texto[i + 1] == '\n') << "CR solto após a linha " << linhas;
    }
  }
  EXPECT_EQ(linhas, 1283u);
  // The count above is of line feeds, so it equals the number of lines only if the last line is
  // ended too.
  EXPECT_EQ(texto.back(), '\n');
  EXPECT_TRUE(ComecaCom(texto, ";;;;;;;;;;;;;; ENDERECOS DA NFe ;;;;;;;;;;;;;;;;\r\n"));
  const std::size_t marcaNFCe = texto.find(";;;;;;;;;;;;;; ENDERECOS DA NFCe ;;;;;;;;;;;;;;;;\r\n");
  // Must stop the test here: npos is the largest size_t, so a missing marker would satisfy the
  // EXPECT_GT below.
  ASSERT_NE(marcaNFCe, std::string::npos);
  // The first NFC-e header found must be that of AC in production; an NFC-e section placed earlier
  // would make the two positions differ.
  EXPECT_EQ(texto.find("[NFCe_"), texto.find("[NFCe_AC_P]"));
  EXPECT_LT(marcaNFCe, texto.find("[NFCe_AC_P]"));
  EXPECT_GT(marcaNFCe, texto.find("[NFe_AN_H]"));

  // Expected order: all of NF-e before NFC-e, states before shared sections, P before H. That
  // gives 27 x 2 x 2 = 108 state sections, 10 shared ones for NF-e and 4 for NFC-e, then 5
  // namespace sets: 127.
  std::vector<std::string> esperadas;
  for (const char* modelo : {"NFe", "NFCe"}) {
    for (const std::string& uf : kUFs)
      for (const char* amb : {"P", "H"}) esperadas.push_back(std::string(modelo) + "_" + uf + "_" + amb);
    const std::vector<std::string> partilhadas =
        std::string(modelo) == "NFe" ? std::vector<std::string>{"SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"}
                                     : std::vector<std::string>{"SVAN", "SVRS"};
    for (const std::string& p : partilhadas)
      for (const char* amb : {"P", "H"}) esperadas.push_back(std::string(modelo) + "_" + p + "_" + amb);
  }
  for (const char* c : {"WSDL_V4", "SOAP_V4", "WSDL_V4_SP", "SOAP_V4_SP", "SOAP_V4_BA"})
    esperadas.push_back(c);
  std::vector<std::string> nomes;
  for (const Secao& s : Secoes(texto)) nomes.push_back(s.nome);
  EXPECT_EQ(nomes.size(), 127u);
  // Comparing vectors checks order and repetition as well as presence; the count before it gives a
  // shorter message when a section is added or lost.
  EXPECT_EQ(nomes, esperadas);
}

// Which section holds its own addresses, which redirects where, and the keys of each.
TEST(TabelaDeServicos, RedirecionamentosEChavesDeServico) {
  const std::vector<Secao> secoes = Secoes(Tabela());
  std::set<std::string> nomes;
  for (const Secao& s : secoes) nomes.insert(s.nome);

  for (const Secao& s : secoes) {
    SCOPED_TRACE(s.nome);
    // The target must be a section of the table. As the state redirections are pinned below to
    // shared sections, and those are checked to have no Usar, a state reaches its addresses in one
    // hop.
    if (const std::string* usar = s.Valor("Usar")) {
      EXPECT_TRUE(nomes.count(*usar)) << *usar;
    }
    // Says only that a section with this key must be one of BA's. That BA really uses it is
    // covered by the look-up test, which reads the resulting action.
    if (const std::string* soap = s.Valor("SoapAction")) {
      EXPECT_TRUE(s.nome == "NFe_BA_P" || s.nome == "NFe_BA_H");
      EXPECT_EQ(*soap, "SOAP_V4_BA");
    }
    EXPECT_FALSE(s.Tem("WSDL"));  // the other four namespace sets are named by nobody
  }

  for (const std::string& uf : kUFs) {
    for (const char* amb : {"P", "H"}) {
      const Secao& nfe = Achar(secoes, "NFe_" + uf + "_" + amb);
      const Secao& nfce = Achar(secoes, "NFCe_" + uf + "_" + amb);
      SCOPED_TRACE(nfe.nome);
      if (kNFeProprias.count(uf)) {
        EXPECT_FALSE(nfe.Tem("Usar"));
        for (const std::string& k : kSeis) EXPECT_TRUE(nfe.Tem(k)) << k;
        EXPECT_TRUE(nfe.Tem("NfeConsultaCadastro_4.00"));
        EXPECT_TRUE(nfe.Tem("RecepcaoEvento_1.00"));
        EXPECT_TRUE(nfe.Tem("NfeAutorizacao_3.10"));
        EXPECT_TRUE(nfe.Tem("NfeRetAutorizacao_3.10"));
        // The empty prefix stands for every key; the loop then keeps those ending in _2.00. PR may
        // list only its registry at that version, while the other nine states need at least one
        // key there.
        const auto dois = nfe.ChavesQueComecamCom("");
        std::set<std::string> chaves200;
        for (const std::string& k : dois)
          if (TerminaCom(k, "_2.00")) chaves200.insert(k);
        if (uf == "PR") {
          EXPECT_EQ(chaves200, std::set<std::string>{"NFECONSULTACADASTRO_2.00"});
        } else {
          EXPECT_FALSE(chaves200.empty());
        }
      } else {
        // RJ in production must give "NFe_SVRS_P", and MA in production "NFe_SVAN_P".
        EXPECT_EQ(*nfe.Valor("Usar"), std::string(uf == "MA" ? "NFe_SVAN_" : "NFe_SVRS_") + amb);
        // Only MA keeps a key of its own: its retired registry at 2.00, and none at 4.00.
        EXPECT_EQ(nfe.chaves.size(), uf == "MA" ? 3u : 1u);
        // With Usar these two make up MA's three keys. The 4.00 one must be present and empty, not
        // absent: the look-up test expects an empty address from it instead of the 2.00 key or the
        // SVAN section.
        if (uf == "MA") {
          EXPECT_TRUE(nfe.Tem("NfeConsultaCadastro_2.00"));
          EXPECT_EQ(*nfe.Valor("NfeConsultaCadastro_4.00"), "");
        }
      }

      SCOPED_TRACE(nfce.nome);
      if (kNFCeProprias.count(uf)) {
        EXPECT_FALSE(nfce.Tem("Usar"));
        for (const std::string& k : kSeis) EXPECT_TRUE(nfce.Tem(k)) << k;
        const bool cadastro = uf == "GO" || uf == "MS" || uf == "PR" || uf == "SP" || uf == "MG";
        // Comparing with a bool checks both directions: the five states must list the key, and AM,
        // MT and RS must not. MG counts as listing it although its value is empty.
        EXPECT_EQ(nfce.Tem("NfeConsultaCadastro_4.00"), cadastro);
        EXPECT_EQ(nfce.Tem("AdministrarCSCNFCe_1.00"), uf == "AM" || uf == "GO");
        EXPECT_EQ(nfce.Tem("EventoEPEC_1.00"), uf == "SP");
        EXPECT_EQ(nfce.Tem("RecepcaoEvento_1.00"), uf != "MG");  // MG lists 4.00 only
        if (uf == "MG") {
          EXPECT_EQ(*nfce.Valor("NfeConsultaCadastro_4.00"), "");
        }
      } else {
        EXPECT_EQ(*nfce.Valor("Usar"), std::string("NFCe_SVRS_") + amb);
        // Only the service keys starting with NFE are ruled out. The URL- keys remain, because a
        // state that redirects its services still lists its own QR-code and consultation pages.
        EXPECT_TRUE(nfce.ChavesQueComecamCom("Nfe").empty());
      }
    }
  }

  for (const char* amb : {"P", "H"}) {
    const std::string a = amb;
    for (const char* nome : {"NFe_SVAN_", "NFe_SVRS_", "NFe_SVC-AN_", "NFe_SVC-RS_", "NFCe_SVRS_"}) {
      const Secao& s = Achar(secoes, nome + a);
      SCOPED_TRACE(s.nome);
      EXPECT_FALSE(s.Tem("Usar"));
      for (const std::string& k : kSeis)
        EXPECT_EQ(s.Tem(k), !(s.nome == "NFe_SVC-RS_H" && k == "NFEINUTILIZACAO_4.00")) << k;
      EXPECT_EQ(s.Tem("NfeConsultaCadastro_4.00"), s.nome == "NFe_SVRS_" + a);
    }
    EXPECT_TRUE(Achar(secoes, "NFe_SVAN_" + a).Tem("NfeDownloadNF_1.00"));
    const Secao& an = Achar(secoes, "NFe_AN_" + a);
    std::set<std::string> chavesAN;
    for (const auto& [k, v] : an.chaves) chavesAN.insert(k);
    // The whole set is compared, so an added key fails too. The parentheses are needed because the
    // preprocessor would otherwise split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(chavesAN, (std::set<std::string>{"RECEPCAOEVENTO_4.00", "RECEPCAOEVENTO_1.00",
                                                "NFEDISTRIBUICAODFE_1.01"}));
    EXPECT_TRUE(Achar(secoes, "NFCe_SVAN_" + a).chaves.empty());
  }
}

// The QR-code and consultation keys of each NFC-e section, and the form of every value.
TEST(TabelaDeServicos, ChavesDoQRCodeETiposDeValor) {
  const std::vector<Secao> secoes = Secoes(Tabela());
  const std::set<std::string> base = {"URL-QRCODE", "URL-CONSULTANFCE", "URL-CONSULTANFCE_2.00"};
  // Takes the set by value, so each call extends a fresh copy and base stays as it is for the next
  // state.
  const auto mais = [&](std::set<std::string> s, std::initializer_list<const char*> extra) {
    for (const char* e : extra) s.insert(e);
    return s;
  };
  // MG and SP are written out in full because each lacks a key of base: MG has neither unversioned
  // page, and SP has no URL-CONSULTANFCE_2.00. States not in this map must have exactly base.
  const std::map<std::string, std::set<std::string>> especiais = {
      {"PI", mais(base, {"URL-QRCODE_2.00"})},
      {"TO", mais(base, {"URL-QRCODE_2.00"})},
      {"BA", mais(base, {"URL-QRCODE_1.00", "URL-CONSULTANFCE_1.00"})},
      {"GO", mais(base, {"URL-CONSULTANFCE_1.00"})},
      {"MG", {"URL-QRCODE_2.00", "URL-CONSULTANFCE_2.00"}},
      {"PR", mais(base, {"URL-QRCODE_1.00", "URL-QRCODE_2.00", "URL-CONSULTANFCE_1.00"})},
      {"SP", {"URL-QRCODE", "URL-CONSULTANFCE", "URL-QRCODE_1.00", "URL-CONSULTANFCE_1.00"}},
  };
  const std::set<std::string> semEsquema200 = {"AC", "AL", "AP", "AM", "CE", "DF", "ES", "MA", "PA",
                                               "PB", "PE", "PI", "RJ", "RN", "RO", "RS", "RR"};
  for (const std::string& uf : kUFs) {
    for (const char* amb : {"P", "H"}) {
      const Secao& s = Achar(secoes, "NFCe_" + uf + "_" + amb);
      SCOPED_TRACE(s.nome);
      const auto e = especiais.find(uf);
      EXPECT_EQ(s.ChavesQueComecamCom("URL-"), e == especiais.end() ? base : e->second);
      for (const auto& [k, v] : s.chaves) {
        if (!ComecaCom(k, "URL-")) continue;
        SCOPED_TRACE(k);
        // Whether a page carries a scheme can depend on the environment: TO's 2.00 consultation
        // page lacks it in production but must have it in homologation. The comparison below works
        // both ways, so adding a scheme to a listed page also fails.
        const bool semEsquema =
            (k == "URL-CONSULTANFCE_2.00" && (semEsquema200.count(uf) || s.nome == "NFCe_TO_P")) ||
            (k == "URL-CONSULTANFCE_1.00" && s.nome == "NFCe_BA_P");
        EXPECT_EQ(ComecaCom(v, "http://") || ComecaCom(v, "https://"), !semEsquema) << v;
        // Needed for the pages without a scheme: an empty value does not start with http either,
        // so it would pass the check above.
        EXPECT_FALSE(v.empty());
      }
    }
  }
  // Every service address is an HTTPS one (the registries of MG's NFC-e and MA's NF-e at 4.00
  // alone are empty).
  for (const Secao& s : secoes) {
    if (ComecaCom(s.nome, "WSDL_") || ComecaCom(s.nome, "SOAP_")) continue;
    for (const auto& [k, v] : s.chaves) {
      // These keys hold section names or pages for the public, not service addresses; the pages
      // may also be plain http.
      if (k == "USAR" || k == "SOAPACTION" || ComecaCom(k, "URL-")) continue;
      if (s.nome == "NFCe_MG_P" || s.nome == "NFCe_MG_H" || s.nome == "NFe_MA_P" ||
          s.nome == "NFe_MA_H")
        if (k == "NFECONSULTACADASTRO_4.00") continue;
      EXPECT_TRUE(ComecaCom(v, "https://")) << s.nome << " " << k << "=" << v;
    }
  }
}

TEST(TabelaDeServicos, ConjuntosDeNamespace) {
  const std::vector<Secao> secoes = Secoes(Tabela());
  const std::string ns = "http://www.portalfiscal.inf.br/nfe/wsdl/";
  // op ends the SOAP_V4 action and opSp that of both SP and BA; they differ only in the event row.
  // The ba name departs from v4 only in the protocol query, NFeConsulta4 against
  // NFeConsultaProtocolo4.
  struct Linha { const char* chave; const char* v4; const char* sp; const char* ba; const char* op; const char* opSp; };
  const Linha linhas[] = {
      {"NFeAutorizacao_4.00", "NFeAutorizacao4", "NfeAutorizacao4", "NFeAutorizacao4", "nfeAutorizacaoLote", "nfeAutorizacaoLote"},
      {"NFeRetAutorizacao_4.00", "NFeRetAutorizacao4", "NfeRetAutorizacao4", "NFeRetAutorizacao4", "nfeRetAutorizacaoLote", "nfeRetAutorizacaoLote"},
      {"NfeInutilizacao_4.00", "NFeInutilizacao4", "NfeInutilizacao4", "NFeInutilizacao4", "nfeInutilizacaoNF", "nfeInutilizacaoNF"},
      {"NFeConsultaProtocolo_4.00", "NFeConsultaProtocolo4", "NfeConsulta4", "NFeConsulta4", "nfeConsultaNF", "nfeConsultaNF"},
      {"NFeStatusServico_4.00", "NFeStatusServico4", "NfeStatusServico4", "NFeStatusServico4", "nfeStatusServicoNF", "nfeStatusServicoNF"},
      {"RecepcaoEvento_4.00", "NFeRecepcaoEvento4", "RecepcaoEvento4", "NFeRecepcaoEvento4", "nfeRecepcaoEvento", "nfeRecepcaoEventoNF"},
      {"CadConsultaCadastro_4.00", "CadConsultaCadastro4", "CadConsultaCadastro4", "CadConsultaCadastro4", "consultaCadastro", "consultaCadastro"},
  };
  // For the event row, SOAP_V4 must end in NFeRecepcaoEvento4/nfeRecepcaoEvento, SOAP_V4_SP in
  // RecepcaoEvento4/nfeRecepcaoEventoNF and SOAP_V4_BA in NFeRecepcaoEvento4/nfeRecepcaoEventoNF.
  for (const Linha& l : linhas) {
    SCOPED_TRACE(l.chave);
    EXPECT_EQ(*Achar(secoes, "WSDL_V4").Valor(l.chave), ns + l.v4);
    EXPECT_EQ(*Achar(secoes, "SOAP_V4").Valor(l.chave), ns + l.v4 + "/" + l.op);
    EXPECT_EQ(*Achar(secoes, "WSDL_V4_SP").Valor(l.chave), ns + l.sp);
    EXPECT_EQ(*Achar(secoes, "SOAP_V4_SP").Valor(l.chave), ns + l.sp + "/" + l.opSp);
    EXPECT_EQ(*Achar(secoes, "SOAP_V4_BA").Valor(l.chave), ns + l.ba + "/" + l.opSp);
  }
  // The seven rows have already been found in each set, so a size of seven leaves no room for an
  // extra or repeated key.
  for (const char* c : {"WSDL_V4", "SOAP_V4", "WSDL_V4_SP", "SOAP_V4_SP", "SOAP_V4_BA"})
    EXPECT_EQ(Achar(secoes, c).chaves.size(), 7u) << c;
}

// ---- look-ups through the component ----

class BuscaNaTabela : public ::testing::Test {
 protected:
  // The services file is pointed at a name that is not in the fresh folder; otherwise a file
  // beside the test program, the default place, could replace the table under test. The schema
  // folder is needed because the versions returned come from the schemas.
  void SetUp() override {
    TConfiguracoesNFe& c = FNFe.Configuracoes();
    c.Arquivos().SetPathSchemas(std::string(ZELT_SOURCE_DIR) + "/schemas/PL_009_V4");
    c.Arquivos().SetIniServicos((FPasta / "nao-existe.ini").string());  // the built-in table
  }
  // Parses the table on first use and keeps it. FSecoes must not change afterwards, since the
  // references handed out point into it.
  const Secao& Em(const std::string& nome) {
    if (FSecoes.empty()) FSecoes = Secoes(Tabela());
    return Achar(FSecoes, nome);
  }
  // Sets all four values on each call, so a case cannot inherit the contingency mode of the one
  // before; leaving out forma puts normal emission back.
  void Configurar(TpcnModeloDF modelo, const char* uf, TpcnTipoAmbiente amb,
                  TpcnTipoEmissao forma = TpcnTipoEmissao::teNormal) {
    TConfiguracoesNFe& c = FNFe.Configuracoes();
    c.Geral().SetModeloDF(modelo);
    c.WebServices().SetUF(uf);
    c.WebServices().SetAmbiente(amb);
    c.Geral().SetFormaEmissao(forma);
  }
  teste::PastaDescartavel FPasta{"zelt_tabela"};
  TZeltNFe FNFe;
  std::vector<Secao> FSecoes;
};

TEST_F(BuscaNaTabela, CaminhosDosEstados) {
  using M = TpcnModeloDF;
  using A = TpcnTipoAmbiente;
  using E = TpcnTipoEmissao;
  using L = TLayOut;
  // secao and chave say where the test's own parser finds the expected address; versao is checked
  // apart from the key, as the event case shows: key at 4.00, version 1.00.
  struct Caso {
    const char* nome;
    M modelo; const char* uf; A amb; E forma; L layout;
    const char* secao;  // where the address must come from
    const char* chave;
    double versao;
  };
  const Caso casos[] = {
      {"RJ NF-e: SVRS em um salto", M::moNFe, "RJ", A::taProducao, E::teNormal, L::LayNfeAutorizacao,
       "NFe_SVRS_P", "NfeAutorizacao_4.00", 4.00},
      {"MA NF-e: SVAN", M::moNFe, "MA", A::taHomologacao, E::teNormal, L::LayNfeStatusServico,
       "NFe_SVAN_H", "NfeStatusServico_4.00", 4.00},
      // MA lists its registry at 4.00 with no address: no address, neither the retired 2.00
      // key beside it nor SVAN; the schema gives 2.00 as the version.
      {"MA cadastro: sem endereço em 4.00", M::moNFe, "MA", A::taProducao, E::teNormal, L::LayNfeCadastro,
       "NFe_MA_P", "NfeConsultaCadastro_4.00", 2.00},
      {"MA cadastro H: sem endereço em 4.00", M::moNFe, "MA", A::taHomologacao, E::teNormal, L::LayNfeCadastro,
       "NFe_MA_H", "NfeConsultaCadastro_4.00", 2.00},
      {"BA NFC-e: SVRS", M::moNFCe, "BA", A::taProducao, E::teNormal, L::LayNfeStatusServico,
       "NFCe_SVRS_P", "NfeStatusServico_4.00", 4.00},
      {"SP NFC-e própria", M::moNFCe, "SP", A::taHomologacao, E::teNormal, L::LayNfeStatusServico,
       "NFCe_SP_H", "NfeStatusServico_4.00", 4.00},
      {"SVC-RS vale qualquer UF", M::moNFe, "SP", A::taProducao, E::teSVCRS, L::LayNfeStatusServico,
       "NFe_SVC-RS_P", "NfeStatusServico_4.00", 4.00},
      {"SVC-AN", M::moNFe, "MG", A::taHomologacao, E::teSVCAN, L::LayNfeAutorizacao,
       "NFe_SVC-AN_H", "NfeAutorizacao_4.00", 4.00},
      {"contingência offline usa a UF", M::moNFCe, "SP", A::taProducao, E::teOffLine, L::LayNfeAutorizacao,
       "NFCe_SP_P", "NfeAutorizacao_4.00", 4.00},
      {"evento: versão do schema", M::moNFe, "RS", A::taProducao, E::teNormal, L::LayNFeEvento,
       "NFe_RS_P", "RecepcaoEvento_4.00", 1.00},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Configurar(k.modelo, k.uf, k.amb, k.forma);
    // Starts at a value no case expects. MA's address is expected empty, just as url begins, so
    // there it is the version that shows the call filled its outputs.
    double versao = -1;
    std::string url, servico, acao;
    FNFe.LerServicoDeParams(k.layout, versao, url, servico, acao);
    EXPECT_EQ(url, *Em(k.secao).Valor(k.chave));
    EXPECT_DOUBLE_EQ(versao, k.versao);
  }

  // BA NF-e takes its SOAP action from SOAP_V4_BA.
  Configurar(TpcnModeloDF::moNFe, "BA", TpcnTipoAmbiente::taProducao);
  // The event is a telling choice: BA's action ends in nfeRecepcaoEventoNF where SOAP_V4 has
  // nfeRecepcaoEvento, so falling back to the general set would fail.
  double versao = 0;
  std::string url, servico, acao;
  FNFe.LerServicoDeParams(TLayOut::LayNFeEvento, versao, url, servico, acao);
  EXPECT_EQ(servico, "");
  EXPECT_EQ(acao, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEventoNF");
  EXPECT_EQ(FNFe.LerVersaoDeParams(TLayOut::LayNfeStatusServico), "4.00");

  // NFC-e has no contingency authorizer: the section does not exist.
  for (TpcnTipoEmissao forma : {TpcnTipoEmissao::teSVCAN, TpcnTipoEmissao::teSVCRS}) {
    Configurar(TpcnModeloDF::moNFCe, "SP", TpcnTipoAmbiente::taHomologacao, forma);
    const std::string secao = forma == TpcnTipoEmissao::teSVCAN ? "NFCe_SVC-AN_H" : "NFCe_SVC-RS_H";
    // Caught by hand rather than with EXPECT_THROW because the message is compared. It must name
    // the section of the contingency mode, not one of SP.
    try {
      FNFe.LerServicoDeParams(TLayOut::LayNfeStatusServico, versao, url, servico, acao);
      ADD_FAILURE() << "sem exceção";
    } catch (const EZeltDFeException& e) {
      EXPECT_EQ(std::string(e.what()),
                "Sessão \"" + secao + "\", não encontrada no arquivo \"ZeltNFeServicos\"");
    }
  }
}

// The table lookup over the QR-code and consultation keys of the document state's own NFC-e
// section (what the QR builders make of it: PaginasDoQRCodePorVersao).
TEST_F(BuscaNaTabela, EnderecosDoQRCode) {
  struct Caso { const char* uf; const char* servico; double pedida; const char* chave; double obtida; };
  // The highest listed version not above the one asked wins, and the bare key serves only when no
  // versioned one fits. PR asked for 3.00 has 1.00 and 2.00 listed, so it gets 2.00; RJ has none,
  // so it gets the bare page and the version stays 2.00.
  const Caso casos[] = {
      {"BA", "URL-QRCode", 2.00, "URL-QRCode_1.00", 1.00},
      {"BA", "URL-ConsultaNFCe", 2.00, "URL-ConsultaNFCe_2.00", 2.00},
      {"SP", "URL-QRCode", 2.00, "URL-QRCode_1.00", 1.00},  // the highest listed not above
      {"SP", "URL-ConsultaNFCe", 2.00, "URL-ConsultaNFCe_1.00", 1.00},
      {"RJ", "URL-QRCode", 2.00, "URL-QRCode", 2.00},        // no versioned key: the bare one
      {"PR", "URL-QRCode", 1.00, "URL-QRCode_1.00", 1.00},
      {"PR", "URL-QRCode", 3.00, "URL-QRCode_2.00", 2.00},
      {"MG", "URL-QRCode", 2.00, "URL-QRCode_2.00", 2.00},
      {"TO", "URL-ConsultaNFCe", 2.00, "URL-ConsultaNFCe_2.00", 2.00},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(std::string(k.uf) + " " + k.servico + " " + std::to_string(k.pedida));
    // Goes in as the version wanted and comes back as the version of the key found, hence a copy
    // of the case's value.
    double versao = k.pedida;
    std::string url;
    FNFe.LerServicoDeParams("NFCe", k.uf, TpcnTipoAmbiente::taProducao, k.servico, versao, url);
    EXPECT_EQ(url, *Em(std::string("NFCe_") + k.uf + "_P").Valor(k.chave));
    EXPECT_DOUBLE_EQ(versao, k.obtida);
  }
}

// The pages the QR builders take. A page listed for QR version 1 serves only version 1: from
// version 2 on (the "?p=" texts) the state's page without version is taken instead, and a page
// listed for version 2 also serves version 3.
TEST_F(BuscaNaTabela, PaginasDoQRCodePorVersao) {
  // One access key serves for all the states: the page is chosen by the state code passed beside
  // it, not by the key's first digits.
  const std::string chave = "35240512345678000195650010000001231482135794";
  const auto base = [&](const char* uf, TpcnVersaoQrCode versao) {
    FNFe.Configuracoes().Geral().SetVersaoQRCode(versao);
    const std::string texto = FNFe.GetURLQRCode(
        CodigoIBGEDaUF(uf), TpcnTipoAmbiente::taProducao, chave, "",
        TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30), Currency(), Currency(), "", 4.00);
    // Keeps only the page address. Version 1 texts are cut one character before chNFe=, which
    // drops the separator too; later ones at ?p= followed by the key. If the marker is missing,
    // the whole text is kept and the comparison with the table fails.
    const std::size_t fim = versao == TpcnVersaoQrCode::veqr100 ? texto.find("chNFe=") - 1
                                                                : texto.find("?p=" + chave);
    return texto.substr(0, fim);
  };
  const auto consulta = [&](const char* uf, TpcnVersaoQrCode versao) {
    FNFe.Configuracoes().Geral().SetVersaoQRCode(versao);
    return FNFe.GetURLConsultaNFCe(CodigoIBGEDaUF(uf), TpcnTipoAmbiente::taProducao, 4.00);
  };
  using V = TpcnVersaoQrCode;
  struct Caso { const char* uf; V versao; bool qr; const char* chave; };
  // SP at version 2 shows the difference from the plain look-up: there the 1.00 page is returned,
  // while the builder must take the bare URL-QRCode.
  const Caso casos[] = {
      {"SP", V::veqr100, true, "URL-QRCode_1.00"},
      {"SP", V::veqr200, true, "URL-QRCode"},
      {"SP", V::veqr300, true, "URL-QRCode"},
      {"SP", V::veqr200, false, "URL-ConsultaNFCe"},
      {"BA", V::veqr100, true, "URL-QRCode_1.00"},
      {"BA", V::veqr200, true, "URL-QRCode"},
      {"BA", V::veqr100, false, "URL-ConsultaNFCe_1.00"},
      {"BA", V::veqr200, false, "URL-ConsultaNFCe_2.00"},
      {"PR", V::veqr200, true, "URL-QRCode_2.00"},
      {"PI", V::veqr300, true, "URL-QRCode_2.00"},
      {"MG", V::veqr300, true, "URL-QRCode_2.00"},
      {"RJ", V::veqr200, true, "URL-QRCode"},
      {"RJ", V::veqr200, false, "URL-ConsultaNFCe_2.00"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(std::string(k.uf) + " " + k.chave + " v" + std::to_string(static_cast<int>(k.versao)));
    EXPECT_EQ(k.qr ? base(k.uf, k.versao) : consulta(k.uf, k.versao),
              *Em(std::string("NFCe_") + k.uf + "_P").Valor(k.chave));
  }
  // MG lists pages for version 2 only: version 1 has none.
  EXPECT_THROW(base("MG", V::veqr100), EZeltDFeException);
}

// A file named in the settings (by default "ZeltNFeServicos.ini" beside the program) takes
// the place of the built-in table.
TEST_F(BuscaNaTabela, ArquivoSubstituiATabelaEmbutida) {
  // Asks a new component, because SetUp has already changed this setting in FNFe.
  EXPECT_EQ(TZeltNFe().Configuracoes().Arquivos().IniServicos(),
            PastaDoPrograma() + "ZeltNFeServicos.ini");

  const std::string arquivo = (FPasta / "ZeltNFeServicos.ini").string();
  teste::GravarArquivo(arquivo,
                "[NFCe_SP_H]\r\nNfeStatusServico_4.00=https://127.0.0.1:9/ws/NFeStatusServico4\r\n");
  TZeltNFe nfe;
  nfe.Configuracoes().Arquivos().SetPathSchemas(std::string(ZELT_SOURCE_DIR) + "/schemas/PL_009_V4");
  nfe.Configuracoes().Arquivos().SetIniServicos(arquivo);
  // State and environment are left at their defaults, which must be SP and homologation for the
  // file's only section, NFCe_SP_H, to be the one read.
  nfe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  double versao = 0;
  std::string url, servico, acao;
  nfe.LerServicoDeParams(TLayOut::LayNfeStatusServico, versao, url, servico, acao);
  EXPECT_EQ(url, "https://127.0.0.1:9/ws/NFeStatusServico4");
  // What the file does not hold is not taken from the built-in table.
  EXPECT_THROW(nfe.LerServicoDeParams(TLayOut::LayNfeAutorizacao, versao, url, servico, acao),
               EZeltDFeException);
}

}  // namespace
}  // namespace zelt
