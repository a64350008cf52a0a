// tests/fiscal/services/apoio_documentos.hpp
// What the document-list and QR-code tests share: an NFC-e address table of SP and RJ
// homologation (the real consultation addresses, QR bases of every version), the component
// settings every test fixes (zone -03:00, CSC 1, the test PKI's A1 certificate on the OpenSSL
// providers) and the key of a document, as the writer would give it.
#pragma once

#include <string>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fixtures/documentos.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"

namespace zelt::teste {

inline constexpr const char* kBaseQRCodeSP1 =
    "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
    "ConsultaQRCode.aspx";
inline constexpr const char* kBaseQRCodeSP2 = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode";
inline constexpr const char* kBaseQRCodeSP3 =
    "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=";
inline constexpr const char* kConsultaSP = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
inline constexpr const char* kConsultaSPAntiga =
    "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica";
inline constexpr const char* kBaseQRCodeRJ1 =
    "http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode?versao=1";
inline constexpr const char* kBaseQRCodeRJ2 =
    "https://consultadfe.fazenda.rj.gov.br/consultaNFCe/QRCode?p=";
inline constexpr const char* kCSC = "0123456789ABCDEF0123456789ABCDEF0123";

inline std::string TabelaDeEnderecosNFCe() {
  return std::string("[NFCe_SP_H]\r\n") + "URL-QRCode_1.00=" + kBaseQRCodeSP1 + "\r\n" +
         "URL-QRCode_2.00=" + kBaseQRCodeSP2 + "\r\n" + "URL-QRCode_3.00=" + kBaseQRCodeSP3 +
         "\r\n" + "URL-ConsultaNFCe_2.00=" + kConsultaSP + "\r\n" +
         "URL-ConsultaNFCe=" + kConsultaSPAntiga + "\r\n" + "[NFCe_RJ_H]\r\n" +
         "URL-QRCode_1.00=" + kBaseQRCodeRJ1 + "\r\n" + "URL-QRCode_2.00=" + kBaseQRCodeRJ2 +
         "\r\n" + "URL-ConsultaNFCe=http://www.fazenda.rj.gov.br/nfce/consulta\r\n";
}

// The settings every service test starts from: NFC-e 4.00, QR version 2, CSC id 1, zone
// -03:00, the address table above, the A1 certificate of the test PKI (password 1234).
inline void ConfigurarParaTeste(TConfiguracoesNFe& conf) {
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  conf.Geral().SetVersaoDF(TpcnVersaoDF::ve400);
  conf.Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr200);
  conf.Geral().SetIdCSC("1");
  conf.Geral().SetCSC(kCSC);
  conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
  conf.WebServices().SetUF("SP");
  conf.WebServices().SetAmbiente(TpcnTipoAmbiente::taHomologacao);
  conf.WebServices().TimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  conf.WebServices().TimeZoneConf().SetTimeZoneStr("-03:00");
  conf.WebServices().SetParamsTexto(TabelaDeEnderecosNFCe());
  conf.Certificados().SetArquivoPFX((PkiTeste() / "a1.pfx").string());
  conf.Certificados().SetSenha("1234");
  // The test CA signs like an ICP-Brasil authority: named as extra trust, as a shop would.
  conf.WebServices().SetCaminhoCAAssinatura((PkiTeste() / "ca.pem").string());
}

// The key of a document from its own fields, with the emission form given.
inline std::string ChaveDoDocumento(const TNFe& n, int tpEmis) {
  return MontarChaveDeAcesso(n.Ide.cUF, n.Emit.CNPJCPF, n.Ide.serie, n.Ide.dEmi, n.Ide.nNF, tpEmis,
                             n.Ide.cNF, n.Ide.modelo);
}

}  // namespace zelt::teste
