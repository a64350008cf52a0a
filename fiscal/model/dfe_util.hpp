// fiscal/model/dfe_util.hpp
// The document utilities shared by the whole fiscal engine: the access key and the code checks
// (chave_acesso.hpp, conferencias.hpp, included here), the signed
// element's Id, cutting one group out of an XML text, the CSRT and data hashes, the city
// look-ups over the process-wide IBGE table, the current time in the configured zone, and the
// text helpers of the older generator. (The signature template is the serializers':
// fiscal/xml/assinatura_xml.hpp.)
//   HashDoCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", chave)   // Base64 of a SHA-1 digest
//   IdDoElementoAssinado(xml, "infNFe")                          // "NFe3524..."
// Failures raise EZeltDFeException with the system's messages: "Não encontrei inicio do URI:
// aspas inicial" / "... aspas final", "Dados não especificados", "Path Arquivo não
// especificados", "Arquivo:  <nome>não encontrado", and the city table's own message when asked.
#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/conferencias.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/hash.hpp"
#include "platform/geo/time_zone.hpp"

namespace zelt {

// True when the lower-cased text contains "<signature".
bool TemAssinaturaXml(std::string_view xml);

// The value of atributo (empty: "Id") of the first element named elemento (any element when
// empty); empty text when that element or the attribute is not there. A value without its
// opening or closing quote raises EZeltDFeException.
std::string IdDoElementoAssinado(std::string_view xml, std::string_view elemento = {},
                                 std::string_view atributo = "Id");

// The element named elemento cut out of xml as a standalone text with the declaration of xml in
// front: the element as written when it declares a namespace itself; otherwise its content
// wrapped in <elemento xmlns="namespaceUri">...</elemento>. Empty text when there is none.
std::string RecortarGrupoXml(std::string_view xml, std::string_view elemento, std::string_view namespaceUri);

// Base64 of SHA-1 over the CSRT followed by the access key, both as Windows-1252 bytes.
std::string HashDoCSRT(std::string_view csrt, std::string_view chave);
// Base64 of SHA-1 over prefixo followed by the Base64 text of every byte of the stream; read in
// chunks, the Base64 text is never held whole. An empty stream raises "Dados não especificados".
std::string HashDeDados(std::istream& dados, std::string_view prefixo);
// HashDeDados over a file: "Path Arquivo não especificados" for an empty name and
// "Arquivo:  <nome>não encontrado" for a missing file.
std::string HashDeArquivo(const std::filesystem::path& arquivo, std::string_view prefixo);

// The state and the name of a city code through the process-wide city table, with its cache
// file "ZeltIBGE.txt" in pasta (the program's folder when empty); both empty when the code's
// state is not valid or the city is not found. A failing table raises EZeltDFeException with its
// message when levantarErro, and is otherwise taken as "not found".
void MunicipioDoCodigo(int codigo, const std::filesystem::path& pasta, bool levantarErro,
                       std::string& uf, std::string& municipio);
// The code of the first city with that name in that state (names compared upper-cased and
// without accents), or 0.
int CodigoDoMunicipio(std::string_view municipio, std::string_view uf, const std::filesystem::path& pasta);

// The current date-time of the state uf under conf: the machine's local time for tzSistema;
// otherwise conf becomes the process-wide setting and UTC now is moved to the state's offset
// (or the manual one).
TDateTime AgoraNoFusoConfigurado(std::string_view uf, const TTimeZoneConf& conf,
                                 const TRelogio& relogio = RelogioDoSistema());

// The first 1-based position of procurado in texto at or after inicio (>= 1); 0 when none.
std::size_t PosicaoDesde(std::string_view procurado, std::string_view texto, std::size_t inicio = 1);

// The text filter of the older generator: as LimparTextoDoNo, but after accent removal the
// text goes through Windows-1252 (characters outside it become "?") and &, <, >, " and ' are
// escaped as &amp; &lt; &gt; &quot; &#39;.
std::string FiltrarTextoXml(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                            bool substituirQuebrasLinha = true, std::string_view quebraDeLinha = ";");

}  // namespace zelt
