// fiscal/services/qrcode_nfce.cpp
// The QR-code builders of TZeltNFe: the values of one document gathered once
// (TValoresQRCode), then one function per version over them.
#include "fiscal/services/qrcode_nfce.hpp"

#include <string>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/time_zone.hpp"

namespace zelt {
namespace {

// The QR-code or consultation page of a state at a QR version. A page listed for version 1
// reads only the query-string text of that version, so from version 2 on (the "?p=" texts) the
// lookup never falls back to it: without a page of the version asked it takes the state's page
// without version.
std::string EnderecoDaPagina(TZeltNFe& componente, const std::string& uf, TpcnTipoAmbiente ambiente,
                             std::string_view chaveTabela, double versao) {
  double achada = versao;
  std::string url;
  componente.LerServicoDeParams("NFCe", uf, ambiente, std::string(chaveTabela), achada, url);
  if (versao >= 2 && achada < 2) {
    achada = 0;
    componente.LerServicoDeParams("NFCe", uf, ambiente, std::string(chaveTabela), achada, url);
  }
  return url;
}

// What every version reads of one document.
struct TValoresQRCode {
  int cUF = 0;
  std::string UF;
  TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taHomologacao;
  std::string tpAmb;  // its code, "1" or "2"
  std::string chave;
  std::string destinatario;
  TDateTime dhEmi;
  Currency vNF;
  Currency vICMS;
  std::string digestValue;
};

// Bytes as the shop's 8-bit code page has them: what the authority hashes and the certificate
// signs.
std::string Bytes(std::string_view texto) { return Utf8ParaWindows1252(texto); }

// A CNPJ or CPF as the texts carry it: its digits, and the letters of an alphanumeric CNPJ.
std::string Documento(std::string_view cnpjcpf) { return Maiusculas(SomenteLetrasENumeros(cnpjcpf)); }

bool HexMinusculo(int cUF) { return cUF == 35 || cUF == 41 || cUF == 50; }

std::string Hex(std::string_view texto, int cUF) {
  return ParaHex(Bytes(texto), !HexMinusculo(cUF));
}

std::string SHA1Hex(std::string_view texto) { return ParaHex(SHA1(Bytes(texto)), true); }

bool Offline(std::string_view chave) { return chave.size() >= 35 && chave[34] == '9'; }

std::string Dia(TDateTime d) { return d.Format("dd"); }

// The emission date-time with the offset of the document's state, as the XML writer gives it.
std::string DhEmiHex(const TValoresQRCode& v, const TConfiguracoesNFe& conf) {
  return Hex(DataHoraComOffset(v.dhEmi, v.UF, conf.WebServices().TimeZoneConf()), v.cUF);
}

int IdCSC(const TConfiguracoesNFe& conf) {
  return static_cast<int>(LerInteiroDef(conf.Geral().IdCSC(), 0));
}

// The identifier as the version writes it: six digits in version 1, plain in version 2.
std::string IdCSCTexto(const TConfiguracoesNFe& conf, bool seisDigitos) {
  const std::string n = FormatarInteiro(IdCSC(conf));
  return seisDigitos ? CompletarEsquerda(n, 6, '0') : n;
}

// The CSC, or the token that stands for an empty one.
std::string CSCOuToken(const TConfiguracoesNFe& conf, std::string_view chave,
                       std::string_view idTexto) {
  const std::string& csc = conf.Geral().CSC();
  if (!csc.empty()) return csc;
  return TokenSubstitutoCSC(chave, idTexto, conf.Geral().ConstanteTokenCSC());
}

std::string Base(TZeltNFe& componente, const TValoresQRCode& v, std::string_view chaveTabela,
                 double versao) {
  return EnderecoDaPagina(componente, v.UF, v.ambiente, chaveTabela, versao);
}

std::string Versao1(TZeltNFe& componente, const TValoresQRCode& v, const TConfiguracoesNFe& conf,
                    double versaoBase) {
  std::string p = "chNFe=" + v.chave + "&nVersao=100&tpAmb=" + v.tpAmb;
  if (!v.destinatario.empty()) p += "&cDest=" + v.destinatario;
  p += "&dhEmi=" + DhEmiHex(v, conf) + "&vNF=" + v.vNF.Format(2) +
       "&vICMS=" + v.vICMS.Format(2) + "&digVal=" + Hex(v.digestValue, v.cUF) + "&cIdToken=";
  const std::string id = IdCSCTexto(conf, true);
  const std::string hash = SHA1Hex(p + id + CSCOuToken(conf, v.chave, id));
  std::string base = Base(componente, v, "URL-QRCode", versaoBase);
  base += base.find('?') == std::string::npos ? "?" : "&";
  return base + p + id + "&cHashQRCode=" + hash;
}

std::string ComP(std::string base) {
  if (base.find("?p=") == std::string::npos) base += "?p=";
  return base;
}

std::string Versao2(TZeltNFe& componente, const TValoresQRCode& v, const TConfiguracoesNFe& conf,
                    std::string_view codigoVersao, double versaoBase) {
  std::string p = v.chave + "|" + std::string(codigoVersao) + "|" + v.tpAmb + "|";
  if (Offline(v.chave))
    p += Dia(v.dhEmi) + "|" + v.vNF.Format(2) + "|" + Hex(v.digestValue, v.cUF) + "|";
  const std::string id = IdCSCTexto(conf, false);
  const std::string hash = SHA1Hex(p + id + CSCOuToken(conf, v.chave, id));
  return ComP(Base(componente, v, "URL-QRCode", versaoBase)) + p + id + "|" + hash;
}

std::string Versao3(TZeltNFe& componente, const TValoresQRCode& v, const TNFe& nfe) {
  std::string p = v.chave + "|3|" + v.tpAmb;
  if (Offline(v.chave)) {
    // A CNPJ/CPF length decides before a foreign id does.
    const std::string documento = Documento(nfe.Dest.CNPJCPF);
    std::string tipo;
    if (documento.size() == 14) tipo = "1";
    else if (documento.size() == 11) tipo = "2";
    else if (!nfe.Dest.idEstrangeiro.empty()) tipo = "3";
    p += "|" + Dia(v.dhEmi) + "|" + v.vNF.Format(2) + "|" + tipo + "|" + v.destinatario;
    p += "|" + componente.SSL().CalcHash(Bytes(p), TSSLDgst::dgstSHA1, TSSLHashOutput::outBase64,
                                          true);
  }
  return ComP(Base(componente, v, "URL-QRCode", 3.00)) + p;
}

TpcnVersaoQrCode VersaoAjustada(const TConfiguracoesNFe& conf, double versaoLayout) {
  bool ok = true;
  return TZeltNFe::AjustarVersaoQRCode(conf.Geral().VersaoQRCode(),
                                       VersaoDFDoNumero(ok, versaoLayout));
}

}  // namespace

std::string TokenSubstitutoCSC(std::string_view chave, std::string_view idCSC,
                               std::string_view constante) {
  const std::string id(idCSC.size() > 6 ? idCSC.substr(idCSC.size() - 6) : idCSC);
  return SubTexto(chave, 30, 4) + std::string(constante) + SubTexto(chave, 39, 4) + id;
}

std::string TZeltNFe::GetURLQRCode(const TNFe& nfe) {
  const TConfiguracoesNFe& conf = Configuracoes();
  TValoresQRCode v;
  v.cUF = nfe.Ide.cUF;
  v.UF = UFDoCodigoIBGE(nfe.Ide.cUF);
  v.ambiente = nfe.Ide.tpAmb;
  v.tpAmb = CodigoTipoAmbiente(nfe.Ide.tpAmb);
  v.chave = CaracteresDaChave(nfe.infNFe.ID);
  v.destinatario = Trim(nfe.Dest.idEstrangeiro.empty() ? Documento(nfe.Dest.CNPJCPF)
                                                       : nfe.Dest.idEstrangeiro);
  v.dhEmi = nfe.Ide.dEmi;
  v.vNF = nfe.Total.ICMSTot.vNF;
  v.vICMS = nfe.Total.ICMSTot.vICMS;
  v.digestValue = nfe.signature.DigestValue;

  switch (VersaoAjustada(conf, nfe.infNFe.Versao)) {
    case TpcnVersaoQrCode::veqr000:
    case TpcnVersaoQrCode::veqr100: return Versao1(*this, v, conf, 1.00);
    case TpcnVersaoQrCode::veqr200: return Versao2(*this, v, conf, "2", 2.00);
    case TpcnVersaoQrCode::veqr300: return Versao3(*this, v, nfe);
  }
  return {};
}

std::string TZeltNFe::GetURLQRCode(int cUF, TpcnTipoAmbiente tipoAmbiente,
                                   const std::string& chave, const std::string& destinatario,
                                   TDateTime dataHoraEmissao, Currency valorTotalNF,
                                   Currency valorTotalICMS, const std::string& digestValue,
                                   double versao) {
  const TConfiguracoesNFe& conf = Configuracoes();
  TValoresQRCode v;
  v.cUF = cUF;
  v.UF = UFDoCodigoIBGE(cUF);
  v.ambiente = tipoAmbiente;
  v.tpAmb = CodigoTipoAmbiente(tipoAmbiente);
  v.chave = CaracteresDaChave(chave);
  v.destinatario = Trim(destinatario);
  v.dhEmi = dataHoraEmissao;
  v.vNF = valorTotalNF;
  v.vICMS = valorTotalICMS;
  v.digestValue = digestValue;

  const TpcnVersaoQrCode ajustada = VersaoAjustada(conf, versao);
  const double versaoBase = NumeroVersaoQrCode(ajustada);
  if (ajustada < TpcnVersaoQrCode::veqr200) return Versao1(*this, v, conf, versaoBase);
  return Versao2(*this, v, conf, CodigoVersaoQrCode(ajustada), versaoBase);
}

std::string TZeltNFe::GetURLConsultaNFCe(int cUF, TpcnTipoAmbiente tipoAmbiente, double versao) {
  const TConfiguracoesNFe& conf = Configuracoes();
  return EnderecoDaPagina(*this, UFDoCodigoIBGE(cUF), tipoAmbiente, "URL-ConsultaNFCe",
                          NumeroVersaoQrCode(VersaoAjustada(conf, versao)));
}

}  // namespace zelt
