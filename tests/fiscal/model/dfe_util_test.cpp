// tests/fiscal/model/dfe_util_test.cpp
// Signed-element Id, group cutting, hashes (checked against the openssl
// command), city look-ups and the configured "now".
#include "fiscal/model/dfe_util.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

using teste::Aspas;
using teste::GravarArquivo;
using teste::PastaDescartavel;
using teste::SaidaDoComando;

// Second half of each CSRT case and prefix of the large file hash. It is plain ASCII digits, so
// its bytes are the same in UTF-8 and in Windows-1252.
constexpr const char* kChaveDfeUtil = "35240512345678000195650010000001231123456789";

// Each case goes to a file as raw bytes, so the shell can neither re-encode them nor add a line
// end before openssl hashes them.
TEST(HashDoCSRT, IgualAoOpensslSobreBytesWindows1252) {
  PastaDescartavel pasta("zelt_dfe_util");
  struct Caso { std::string csrt; std::string bytes1252; };
  // The first text is passed to HashDoCSRT as UTF-8, the second is what must be hashed, with the
  // CSRT ahead of the key. "Coração" is 9 bytes going in and 7 when hashed, so a hash over the
  // UTF-8 bytes would differ.
  const Caso casos[] = {
      {"G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", std::string("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO") + kChaveDfeUtil},
      {"Cora\xC3\xA7\xC3\xA3o", std::string("Cora\xE7\xE3o") + kChaveDfeUtil},  // "Coração": ç and ã one byte each
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.csrt);
    GravarArquivo(pasta / "entrada", c.bytes1252);
    const std::string esperado =
        SaidaDoComando("openssl dgst -sha1 -binary " + Aspas(pasta / "entrada") + " | base64");
    // A SHA-1 has 20 bytes, which Base64 writes as 28 characters. Any other length means that the
    // command failed or left a line end, so the test stops before comparing against it.
    ASSERT_EQ(esperado.size(), 28u);
    EXPECT_EQ(HashDoCSRT(c.csrt, kChaveDfeUtil), esperado);
  }
}

TEST(HashDeDados, PrefixoMaisBase64DoConteudoEmBlocos) {
  PastaDescartavel pasta("zelt_dfe_util");
  // Larger than one read block and not a multiple of 3, so the join of the blocks' Base64 matters.
  std::string dados(200003, '\0');
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 gerador(7);
  for (auto& c : dados) c = static_cast<char>(gerador() & 0xFF);
  const fs::path arquivo = pasta / "dados.bin";
  GravarArquivo(arquivo, dados);
  // The braces send the key and the Base64 down one pipe, key first. Both printf '%s' and -w0 keep
  // line ends out, because a single extra one would change the hash.
  const std::string esperado = SaidaDoComando("{ printf '%s' " + std::string(kChaveDfeUtil) + "; base64 -w0 " +
                                              Aspas(arquivo) + "; } | openssl dgst -sha1 -binary | base64");
  ASSERT_EQ(esperado.size(), 28u);
  EXPECT_EQ(HashDeArquivo(arquivo, kChaveDfeUtil), esperado);
  // The same bytes through a stream must give the same hash as through the file.
  std::istringstream fluxo(dados);
  EXPECT_EQ(HashDeDados(fluxo, kChaveDfeUtil), esperado);

  GravarArquivo(pasta / "um", "a");
  // With an empty prefix just the Base64 text is hashed. The byte "a" becomes "YQ==", so the
  // padding signs count as part of the hashed text.
  EXPECT_EQ(HashDeArquivo(pasta / "um", ""),
            SaidaDoComando("printf 'YQ==' | openssl dgst -sha1 -binary | base64"));

  struct Erro { fs::path arquivo; std::string mensagem; };
  GravarArquivo(pasta / "vazio", "");
  // The third row is the folder itself: it exists, but it gets the same message as a missing file.
  // An empty file exists too and has a message of its own.
  const Erro erros[] = {
      {"", "Path Arquivo não especificados"},
      {pasta / "falta.xml", "Arquivo:  " + (pasta / "falta.xml").string() + "não encontrado"},
      {*pasta, "Arquivo:  " + (*pasta).string() + "não encontrado"},
      {pasta / "vazio", "Dados não especificados"},
  };
  for (const auto& e : erros) {
    SCOPED_TRACE(e.mensagem);
    try {
      HashDeArquivo(e.arquivo, "x");
      ADD_FAILURE() << "no exception";
    } catch (const EZeltDFeException& ex) {
      EXPECT_EQ(ex.what(), e.mensagem);
    }
  }
}

TEST(IdDoElementoAssinado, AtributoDoElementoOuMensagens) {
  const std::string xml = "<NFe><infNFe versao=\"4.00\" Id=\"NFe" + std::string(kChaveDfeUtil) +
                          "\"><ide/></infNFe><outro Id='simples'/></NFe>";
  EXPECT_EQ(IdDoElementoAssinado(xml, "infNFe"), std::string("NFe") + kChaveDfeUtil);
  // With no element named, the Id of infNFe comes back, not the one of the later "outro".
  EXPECT_EQ(IdDoElementoAssinado(xml), std::string("NFe") + kChaveDfeUtil);
  EXPECT_EQ(IdDoElementoAssinado(xml, "infNFe", ""), std::string("NFe") + kChaveDfeUtil);   // empty: "Id"
  EXPECT_EQ(IdDoElementoAssinado(xml, "infNFe", "versao"), "4.00");
  EXPECT_EQ(IdDoElementoAssinado(xml, "outro"), "simples");  // single quotes are XML too
  EXPECT_EQ(IdDoElementoAssinado(xml, "infEvento"), "");       // element not there
  EXPECT_EQ(IdDoElementoAssinado(xml, "ide", "nada"), "");     // attribute not there

  struct Erro { const char* xml; const char* mensagem; };
  // An absent element or attribute gives "", but an attribute that is there with broken quoting
  // raises. The first row has no quote after "Id=", the second opens one that is not closed.
  const Erro erros[] = {
      {"<infNFe Id=abc>", "Não encontrei inicio do URI: aspas inicial"},
      {"<infNFe Id=\"abc>", "Não encontrei inicio do URI: aspas final"},
  };
  for (const auto& e : erros) {
    try {
      IdDoElementoAssinado(e.xml, "infNFe");
      ADD_FAILURE() << e.xml;
    } catch (const EZeltDFeException& ex) {
      // Both sides are C strings, so EXPECT_EQ would compare their addresses instead of the text.
      EXPECT_STREQ(ex.what(), e.mensagem);
    }
  }
}

TEST(RecortarGrupoXml, CortaONFeDoProcessado) {
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string nfe = "<NFe xmlns=\"" + ns + "\"><infNFe Id=\"NFe1\"><x>1</x></infNFe></NFe>";
  const std::string proc = decl + "<nfeProc versao=\"4.00\" xmlns=\"" + ns + "\">" + nfe +
                           "<protNFe><infProt/></protNFe></nfeProc>";
  // The XML declaration is carried over in front of the group. The next input has none, and none
  // is added.
  EXPECT_EQ(RecortarGrupoXml(proc, "NFe", ns), decl + nfe);
  // An NFe that inherits its namespace gets it declared on itself.
  const std::string herdado = "<nfeProc xmlns=\"" + ns + "\"><NFe><infNFe Id=\"NFe1\"></infNFe></NFe></nfeProc>";
  EXPECT_EQ(RecortarGrupoXml(herdado, "NFe", ns), "<NFe xmlns=\"" + ns + "\"><infNFe Id=\"NFe1\"></infNFe></NFe>");
  // "NFeX" merely starts with the wanted name, so it is no match.
  EXPECT_EQ(RecortarGrupoXml("<nfeProc><NFeX>1</NFeX></nfeProc>", "NFe", ns), "");
  // The group is there, but the namespace is declared neither on it nor on its parent, so nothing
  // is cut.
  EXPECT_EQ(RecortarGrupoXml(decl + "<nfeProc><NFe></NFe></nfeProc>", "NFe", ns), "");
}

TEST(Municipios, BuscaPorCodigoEPorNomeComCacheNaPasta) {
  PastaDescartavel pasta("zelt_dfe_util");
  // Filled beforehand so that the checks show the call writing both outputs. A failed look-up must
  // empty them too, not leave the previous city behind.
  std::string uf = "x", nome = "x";
  MunicipioDoCodigo(3550308, *pasta, true, uf, nome);
  EXPECT_EQ(uf, "SP");
  EXPECT_EQ(nome, "São Paulo");
  EXPECT_TRUE(fs::exists(pasta / "ZeltIBGE.txt"));
  MunicipioDoCodigo(9999999, *pasta, true, uf, nome);  // "99" is no state: not looked up
  EXPECT_EQ(uf + nome, "");
  MunicipioDoCodigo(3550399, *pasta, true, uf, nome);  // not found
  EXPECT_EQ(uf + nome, "");
  // The name is found in capitals and without its accent. 0 is the answer for not found, as the
  // next line shows for another state.
  EXPECT_EQ(CodigoDoMunicipio("SAO PAULO", "SP", *pasta), 3550308);
  EXPECT_EQ(CodigoDoMunicipio("sao paulo", "RJ", *pasta), 0);

  // A cache that does not read: raised with its message when asked, otherwise "not found".
  PastaDescartavel ruim("zelt_dfe_util");
  GravarArquivo(ruim / "ZeltIBGE.txt", "lixo\n");
  MunicipioDoCodigo(3550308, *ruim, false, uf, nome);
  EXPECT_EQ(uf + nome, "");
  EXPECT_EQ(CodigoDoMunicipio("SAO PAULO", "SP", *ruim), 0);
  try {
    MunicipioDoCodigo(3550308, *ruim, true, uf, nome);
    ADD_FAILURE() << "no exception";
  } catch (const EZeltDFeException& e) {
    EXPECT_EQ(std::string(e.what()), "Arquivo de municípios inválido: " + (ruim / "ZeltIBGE.txt").string() + " (linha 1)");
  }
}

TEST(AgoraNoFusoConfigurado, SistemaOuFusoDoEstado) {
  // The setting is shared by the whole process, so it is saved here and put back on the last line.
  // The checks in between are EXPECT, which lets a failed one still reach that line.
  const TTimeZoneConf salvo = TimeZoneConfDoProcesso();
  TimeZoneConfDoProcesso() = TTimeZoneConf();
  const TRelogioFixo relogio(TDateTime::EncodeDateTime(2024, 5, 6, 9, 0, 0), -180);  // 12:00 UTC

  TTimeZoneConf sistema;
  // The default mode returns the clock's own local time, and the state plays no part.
  EXPECT_EQ(AgoraNoFusoConfigurado("AC", sistema, relogio), TDateTime::EncodeDateTime(2024, 5, 6, 9, 0, 0));

  TTimeZoneConf pcn;
  pcn.SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  // Acre is at UTC-5, so 12:00 UTC becomes 07:00.
  EXPECT_EQ(AgoraNoFusoConfigurado("AC", pcn, relogio), TDateTime::EncodeDateTime(2024, 5, 6, 7, 0, 0));
  EXPECT_EQ(TimeZoneConfDoProcesso(), pcn);  // the process-wide setting follows the component

  TTimeZoneConf manual;
  manual.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  manual.SetTimeZoneStr("-02:00");
  // The typed offset wins over the state: 12:00 UTC less two hours is 10:00.
  EXPECT_EQ(AgoraNoFusoConfigurado("AC", manual, relogio), TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 0));
  EXPECT_EQ(TimeZoneConfDoProcesso(), manual);
  TimeZoneConfDoProcesso() = salvo;
}

TEST(AuxiliaresDeTexto, AssinaturaPosicaoEFiltro) {
  EXPECT_TRUE(TemAssinaturaXml("<NFe><Signature xmlns=\"x\"/></NFe>"));
  // Case is ignored, but a prefixed name such as ds:Signature does not count.
  EXPECT_TRUE(TemAssinaturaXml("<SIGNATURE>"));
  EXPECT_FALSE(TemAssinaturaXml("<ds:Signature>"));
  EXPECT_FALSE(TemAssinaturaXml("<NFe/>"));

  // Positions count from 1, which leaves 0 free for "not found". Starting at 3 skips the "b" at 2
  // and finds the one at 5.
  EXPECT_EQ(PosicaoDesde("b", "abcabc"), 2u);
  EXPECT_EQ(PosicaoDesde("b", "abcabc", 3), 5u);
  EXPECT_EQ(PosicaoDesde("b", "abcabc", 6), 0u);
  EXPECT_EQ(PosicaoDesde("b", "abcabc", 99), 0u);
  EXPECT_EQ(PosicaoDesde("", "abc"), 0u);

  // The ends are trimmed, runs of spaces shrink to one, accents go and the five XML characters
  // become entities. The line break is replaced by the last argument, here empty, so "y'" and "z"
  // end up joined.
  EXPECT_EQ(FiltrarTextoXml(true, "  Ação & <b>  \"x\"  'y'\r\nz ", true, true, ""),
            "Acao &amp; &lt;b&gt; &quot;x&quot; &#39;y&#39;z");
  EXPECT_EQ(FiltrarTextoXml(true, "€ ✓", false, true, ";"), "€ ?");  // outside Windows-1252: "?"
}

}  // namespace
}  // namespace zelt
