// fiscal/model/dfe_util.cpp
// XML text cutting, hashes, city look-ups and the configured "now".
#include "fiscal/model/dfe_util.hpp"

#include <exception>
#include <fstream>
#include <vector>

#include "fiscal/model/campo_tipado.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/zelt_ibge.hpp"

namespace zelt {

namespace {

// 48 KiB: a multiple of 3, so every chunk but the last encodes to Base64 without padding and
// the chunks' Base64 texts join into the Base64 text of the whole.
constexpr std::size_t kBloco = 3 * 16 * 1024;

}  // namespace

// The search text stops before any closing bracket, so a tag that goes on with attributes such as
// xmlns still matches. A tag written with a namespace prefix does not.
bool TemAssinaturaXml(std::string_view xml) { return ContemSemCaixaAscii(xml, "<signature"); }

std::string IdDoElementoAssinado(std::string_view xml, std::string_view elemento, std::string_view atributo) {
  std::size_t inicio = 0;
  if (!elemento.empty()) {
    std::string abre(1, '<');
    abre += elemento;
    // Starting the attribute search at this element keeps an Id that belongs to an earlier element
    // from being returned.
    inicio = xml.find(abre);
    if (inicio == std::string_view::npos) return {};
  }
  // The "=" is part of the search text, so looking for Id does not stop at a longer name that
  // merely begins with it, such as Idx.
  const std::string nome = (atributo.empty() ? std::string("Id") : std::string(atributo)) + "=";
  const auto p = xml.find(nome, inicio);
  if (p == std::string_view::npos) return {};
  // Either quote opens an XML attribute value; the same one closes it.
  const auto q1 = xml.find_first_of("\"'", p + 2);
  if (q1 == std::string_view::npos) throw EZeltDFeException("Não encontrei inicio do URI: aspas inicial");
  const auto q2 = xml.find(xml[q1], q1 + 1);
  if (q2 == std::string_view::npos) throw EZeltDFeException("Não encontrei inicio do URI: aspas final");
  // Both quotes are left out: in Id="NFe35" they stand at 3 and 9, which gives 5 characters from
  // position 4.
  return std::string(xml.substr(q1 + 1, q2 - q1 - 1));
}

std::string RecortarGrupoXml(std::string_view xml, std::string_view elemento, std::string_view namespaceUri) {
  std::string declaracao;
  // Without a complete declaration this stays empty, and the group is returned with nothing in
  // front.
  if (const auto d = xml.find("<?xml"); d != std::string_view::npos) {
    if (const auto f = xml.find("?>", d); f != std::string_view::npos) declaracao = xml.substr(d, f + 2 - d);
  }
  const std::string el(elemento);
  std::string abre(1, '<');
  abre += el;
  std::string fecha("</");
  fecha += el;
  fecha += '>';
  std::string r;
  // Matches only when xmlns is the first attribute, one blank after the name. Any other form goes
  // to the wrapping below, which keeps the content but not the attributes of the original opening
  // tag.
  if (const auto i = xml.find(abre + " xmlns"); i != std::string_view::npos) {
    if (const auto j = xml.find(fecha, i); j != std::string_view::npos) r = xml.substr(i, j + fecha.size() - i);
  }
  if (r.empty()) {
    // The element without a namespace of its own: its content in a new element that declares one.
    std::size_t i = 0;
    // A hit counts only if the name ends there. Looking for NFe, the text NFeProc is passed over
    // because "P" follows the name, and the search resumes after it.
    while ((i = xml.find(abre, i)) != std::string_view::npos) {
      const std::size_t depois = i + 1 + el.size();
      if (depois < xml.size() && (xml[depois] == '>' || xml[depois] == ' ' || xml[depois] == '\t' ||
                                  xml[depois] == '\r' || xml[depois] == '\n'))
        break;
      i = depois;
    }
    if (i != std::string_view::npos) {
      const auto fimAbre = xml.find('>', i);
      const auto j = fimAbre == std::string_view::npos ? fimAbre : xml.find(fecha, fimAbre);
      // A self-closed element has no content of its own; accepting it would pair it with the
      // closing tag of a later element of the same name.
      if (j != std::string_view::npos && xml[fimAbre - 1] != '/') {
        const std::string_view conteudo = xml.substr(fimAbre + 1, j - fimAbre - 1);
        if (!conteudo.empty())
          r = abre + " xmlns=\"" + EscaparXml(namespaceUri) + "\">" + std::string(conteudo) + fecha;
      }
    }
  }
  // The declaration is added only to a group that was found, so an empty result keeps meaning
  // "none".
  if (!r.empty()) r = declaracao + r;
  return r;
}

std::string HashDoCSRT(std::string_view csrt, std::string_view chave) {
  return CodificarBase64(SHA1(Utf8ParaWindows1252(std::string(csrt) + std::string(chave))));
}

std::string HashDeDados(std::istream& dados, std::string_view prefixo) {
  TDigestIncremental sha(TSSLDgst::dgstSHA1);
  sha.Adicionar(prefixo);
  std::vector<char> bloco(kBloco);
  std::size_t total = 0;
  while (dados) {
    dados.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
    // The last read usually hits the end and sets the stream's fail state, yet gcount still tells
    // how many bytes arrived. They must be hashed before the loop tests the stream again.
    const auto lidos = static_cast<std::size_t>(dados.gcount());
    if (lidos == 0) break;
    total += lidos;
    // A full chunk of 49152 bytes gives 65536 Base64 characters. Changing the chunk to a size that
    // is not a multiple of 3 would put padding in mid-text and change the digest.
    sha.Adicionar(CodificarBase64(std::string_view(bloco.data(), lidos)));
  }
  if (total == 0) throw EZeltDFeException("Dados não especificados");
  return CodificarBase64(sha.Finalizar());
}

std::string HashDeArquivo(const std::filesystem::path& arquivo, std::string_view prefixo) {
  if (arquivo.empty()) throw EZeltDFeException("Path Arquivo não especificados");
  std::error_code ec;
  std::ifstream in;
  // The error_code overload keeps a file system failure from raising its own exception, so it ends
  // in the "não encontrado" message, as a folder does. Binary mode keeps line ends unchanged for
  // the hash.
  if (std::filesystem::is_regular_file(arquivo, ec)) in.open(arquivo, std::ios::binary);
  if (!in.is_open() || !in) throw EZeltDFeException("Arquivo:  " + arquivo.string() + "não encontrado");
  return HashDeDados(in, prefixo);
}

void MunicipioDoCodigo(int codigo, const std::filesystem::path& pasta, bool levantarErro,
                       std::string& uf, std::string& municipio) {
  // Clearing first means that an early return or a swallowed failure does not leave the caller's
  // previous values in place.
  uf.clear();
  municipio.clear();
  // The first two digits are the state: 3550308 is checked as 35. An invalid state returns before
  // the table is touched.
  if (!ConferirCodigoUF(static_cast<int>(LerInteiroDef(FormatarInteiro(codigo).substr(0, 2), 0)))) return;
  try {
    TZeltIBGE& tabela = CidadesIBGE();
    tabela.SetCacheArquivo((pasta.empty() ? std::filesystem::path(PastaDoPrograma()) : pasta) /
                           TZeltIBGE::kNomeCachePadrao);
    if (tabela.BuscarPorCodigo(codigo) > 0) {
      uf = tabela.Cidades()[0].UF;
      municipio = tabela.Cidades()[0].Municipio;
    }
  } catch (const std::exception& e) {
    if (levantarErro) throw EZeltDFeException(e.what());
  }
}

int CodigoDoMunicipio(std::string_view municipio, std::string_view uf, const std::filesystem::path& pasta) {
  try {
    TZeltIBGE& tabela = CidadesIBGE();
    // The table is shared by the process, so the cache path is set again before each search
    // instead of relying on the previous caller's folder.
    tabela.SetCacheArquivo((pasta.empty() ? std::filesystem::path(PastaDoPrograma()) : pasta) /
                           TZeltIBGE::kNomeCachePadrao);
    if (tabela.BuscarPorNome(municipio, uf) > 0) return tabela.Cidades()[0].CodMunicipio;
  } catch (const std::exception&) {
    // A table that cannot be read finds nothing; the caller writes the code 0 and alerts on it.
  }
  return 0;
}

TDateTime AgoraNoFusoConfigurado(std::string_view uf, const TTimeZoneConf& conf, const TRelogio& relogio) {
  if (conf.ModoDeteccao() == TTimeZoneModoDeteccao::tzSistema) return relogio.Agora();
  // This assignment outlasts the call: later readers of the process-wide setting see conf. The
  // tzSistema branch above leaves that setting as it was.
  TimeZoneConfDoProcesso() = conf;
  return AgoraNaUF(uf, conf, relogio);
}

std::size_t PosicaoDesde(std::string_view procurado, std::string_view texto, std::size_t inicio) {
  if (procurado.empty()) return 0;
  // Raising 0 to 1 keeps the unsigned inicio - 1 below from wrapping to a huge offset.
  if (inicio < 1) inicio = 1;
  if (inicio > texto.size() + 1) return 0;
  const auto p = texto.find(procurado, inicio - 1);
  // Converts back to a 1-based position: "abc" in "abcabc" from 2 is searched from offset 1, found
  // at offset 3 and returned as 4.
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string FiltrarTextoXml(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                            bool substituirQuebrasLinha, std::string_view quebraDeLinha) {
  const std::string semAcentos = retirarAcentos ? TiraAcentos(texto) : std::string(texto);
  // Escaping comes after the Windows-1252 round trip, so a "?" put in by the conversion is already
  // in place, and LimparTextoDoNo receives text that contains entities.
  const std::string escapado = EscaparXml(Windows1252ParaUtf8(Utf8ParaWindows1252(semAcentos)));
  return LimparTextoDoNo(retirarEspacos, escapado, false, substituirQuebrasLinha, quebraDeLinha);
}

}  // namespace zelt
