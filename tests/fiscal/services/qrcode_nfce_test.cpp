// tests/fiscal/services/qrcode_nfce_test.cpp
// The QR texts of the sample NFC-e, pinned: each golden text was computed apart from this code
// (Python's hashlib over the Windows-1252 bytes), and the hash of one text is checked again
// here against sha1sum of the same input. Cases cover the three versions, online and offline,
// SP (lower-case hex of dhEmi and digest) against RJ (upper-case), a base that already holds
// "?" or "?p=", a recipient, the token that replaces an empty CSC, and the loose-values form.
// The version-3 signature is checked by `openssl dgst -sha1 -verify` with the certificate's
// public key.
#include "fiscal/services/qrcode_nfce.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fiscal/security/apoio_teste.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"
#include "fiscal/services/apoio_documentos.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

constexpr const char* kDigest = "Nq8r3x1zT5pWkL0eYc2aVbUd9Fg=";
constexpr const char* kChaveSP = "35240512345678000195650010000001231482135794";
constexpr const char* kChaveSPOffline = "35240512345678000195650010000001239482135790";
constexpr const char* kChaveRJ = "33240512345678000195650010000001231482135790";
constexpr const char* kChaveRJOffline = "33240512345678000195650010000001239482135795";
// dhEmi 2024-05-06T10:20:30-03:00 and the digest above as hex, both cases.
constexpr const char* kDhEmiHex = "323032342d30352d30365431303a32303a33302d30333a3030";
constexpr const char* kDigestHex = "4e7138723378317a543570576b4c306559633261566255643946673d";

class QRCodeNFCe : public ::testing::Test {
 protected:
  QRCodeNFCe() { teste::ConfigurarParaTeste(FNFe.Configuracoes()); }

  // The sample NFC-e of the state and emission form, key in infNFe.ID, digest given.
  TNFe Documento(int cUF, bool offline) {
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.Ide.cUF = cUF;
    nfe.Ide.tpEmis = offline ? TpcnTipoEmissao::teOffLine : TpcnTipoEmissao::teNormal;
    nfe.infNFe.ID = "NFe" + teste::ChaveDoDocumento(nfe, offline ? 9 : 1);
    nfe.signature.DigestValue = kDigest;
    return nfe;
  }

  TZeltNFe FNFe;
};

TEST_F(QRCodeNFCe, ChavesDosCasos) {
  // The keys the golden texts name are the sample's own.
  EXPECT_EQ(Documento(35, false).infNFe.ID, std::string("NFe") + kChaveSP);
  EXPECT_EQ(Documento(35, true).infNFe.ID, std::string("NFe") + kChaveSPOffline);
  EXPECT_EQ(Documento(33, false).infNFe.ID, std::string("NFe") + kChaveRJ);
  EXPECT_EQ(Documento(33, true).infNFe.ID, std::string("NFe") + kChaveRJOffline);
}

struct CasoQR {
  const char* nome;
  TpcnVersaoQrCode versao;
  int cUF;
  bool offline;
  const char* cpfDestinatario;
  const char* csc;  // "" uses the substitute token
  std::string esperado;
};

const CasoQR kCasos[] = {
    {"v1 SP sem destinatário: base sem '?' ganha '?', hex minúsculo", TpcnVersaoQrCode::veqr100, 35,
     false, "", teste::kCSC,
     std::string(teste::kBaseQRCodeSP1) + "?chNFe=" + kChaveSP + "&nVersao=100&tpAmb=2&dhEmi=" +
         kDhEmiHex + "&vNF=45.53&vICMS=0.00&digVal=" + kDigestHex +
         "&cIdToken=000001&cHashQRCode=B668096DF11C4CBADB1ABC3F6D4350FAB5EF754C"},
    {"v0 configurada num 4.00 sai v1", TpcnVersaoQrCode::veqr000, 35, false, "", teste::kCSC,
     std::string(teste::kBaseQRCodeSP1) + "?chNFe=" + kChaveSP + "&nVersao=100&tpAmb=2&dhEmi=" +
         kDhEmiHex + "&vNF=45.53&vICMS=0.00&digVal=" + kDigestHex +
         "&cIdToken=000001&cHashQRCode=B668096DF11C4CBADB1ABC3F6D4350FAB5EF754C"},
    {"v1 RJ com CPF: base com '?' continua com '&', hex maiúsculo", TpcnVersaoQrCode::veqr100, 33,
     false, "123.456.789-09", teste::kCSC,
     std::string(teste::kBaseQRCodeRJ1) + "&chNFe=" + kChaveRJ +
         "&nVersao=100&tpAmb=2&cDest=12345678909&dhEmi=" + Maiusculas(kDhEmiHex) +
         "&vNF=45.53&vICMS=0.00&digVal=" + Maiusculas(kDigestHex) +
         "&cIdToken=000001&cHashQRCode=4C3A66DE7CD430CDA41104BA31B8B53F9E922FB3"},
    {"v1 sem CSC: token de 16 dígitos", TpcnVersaoQrCode::veqr100, 35, false, "", "",
     std::string(teste::kBaseQRCodeSP1) + "?chNFe=" + kChaveSP + "&nVersao=100&tpAmb=2&dhEmi=" +
         kDhEmiHex + "&vNF=45.53&vICMS=0.00&digVal=" + kDigestHex +
         "&cIdToken=000001&cHashQRCode=FC55329FD1D35257BA4AE6F9519D2709464FDD62"},
    {"v2 SP online", TpcnVersaoQrCode::veqr200, 35, false, "", teste::kCSC,
     std::string(teste::kBaseQRCodeSP2) + "?p=" + kChaveSP +
         "|2|2|1|D4C822FBCFC45CC29AB4691D4EF8C01C575DAA32"},
    {"v2 SP offline: digest em hex minúsculo, hash maiúsculo", TpcnVersaoQrCode::veqr200, 35,
     true, "", teste::kCSC,
     std::string(teste::kBaseQRCodeSP2) + "?p=" + kChaveSPOffline + "|2|2|06|45.53|" +
         kDigestHex + "|1|0C8E0AC1E4481D97DF58EF0612610EB75ADDFC48"},
    {"v2 RJ offline: base com '?p=' não repete, tudo maiúsculo", TpcnVersaoQrCode::veqr200, 33,
     true, "", teste::kCSC,
     std::string(teste::kBaseQRCodeRJ2) + kChaveRJOffline + "|2|2|06|45.53|" +
         Maiusculas(kDigestHex) + "|1|F9FFADCFCE6EB3E744BC602315A75BD3667364E8"},
    {"v2 sem CSC: token do id simples", TpcnVersaoQrCode::veqr200, 35, false, "", "",
     std::string(teste::kBaseQRCodeSP2) + "?p=" + kChaveSP +
         "|2|2|1|ACC22D144C65A879A5B7761188C500D725108BD5"},
    {"v3 online termina no ambiente", TpcnVersaoQrCode::veqr300, 35, false, "12345678909",
     teste::kCSC, std::string(teste::kBaseQRCodeSP3) + kChaveSP + "|3|2"},
};

TEST_F(QRCodeNFCe, TextosDouradosPorVersao) {
  for (const CasoQR& c : kCasos) {
    SCOPED_TRACE(c.nome);
    FNFe.Configuracoes().Geral().SetVersaoQRCode(c.versao);
    FNFe.Configuracoes().Geral().SetCSC(c.csc);
    TNFe nfe = Documento(c.cUF, c.offline);
    nfe.Dest.CNPJCPF = c.cpfDestinatario;
    EXPECT_EQ(FNFe.GetURLQRCode(nfe), c.esperado);
  }
}

// The hash is the SHA-1 of the text before the CSC id, the id and the CSC, as sha1sum sees it.
TEST_F(QRCodeNFCe, HashIgualAoDoSha1sum) {
  const std::string texto = FNFe.GetURLQRCode(Documento(35, true));
  const std::string p = texto.substr(texto.find("?p=") + 3);
  const std::size_t ultimo = p.rfind('|');
  const std::string entrada = p.substr(0, ultimo) + teste::kCSC;  // ...|<id>CSC
  EXPECT_EQ(p.substr(ultimo + 1).size(), 40u);

  teste::PastaDescartavel pasta("zelt-qrcode");
  teste::GravarArquivo(pasta / "entrada.txt", entrada);
  const std::string sha1sum =
      teste::SaidaDoComando("sha1sum " + teste::Aspas(pasta / "entrada.txt") + " | cut -c1-40");
  EXPECT_EQ(p.substr(ultimo + 1), Maiusculas(sha1sum));
}

TEST(TokenSubstitutoCSC, PedacosDaChaveConstanteEId) {
  EXPECT_EQ(TokenSubstitutoCSC(kChaveSP, "000001", "65"), "0123653579000001");
  EXPECT_EQ(TokenSubstitutoCSC(kChaveSP, "1", "65"), "01236535791");
  EXPECT_EQ(TokenSubstitutoCSC(kChaveSP, "123456", "07"), "0123073579123456");
}

// The constant of the token is a setting: another value gives another hash.
TEST_F(QRCodeNFCe, ConstanteDoTokenVemDaConfiguracao) {
  FNFe.Configuracoes().Geral().SetCSC("");
  const std::string padrao = FNFe.GetURLQRCode(Documento(35, false));
  FNFe.Configuracoes().Geral().SetConstanteTokenCSC("07");
  const std::string outra = FNFe.GetURLQRCode(Documento(35, false));
  EXPECT_NE(padrao, outra);
  const std::string entrada = std::string(kChaveSP) + "|2|2|1" + "0123073579" + "1";
  EXPECT_EQ(outra.substr(outra.rfind('|') + 1), ParaHex(SHA1(entrada), true));
}

// Offline version 3: day, total, recipient kind and recipient, then the RSA-SHA1 signature of
// all that (Base64), made with the A1 certificate.
TEST_F(QRCodeNFCe, Versao3OfflineAssinadaComOCertificado) {
  FNFe.Configuracoes().Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr300);
  struct Caso { const char* cnpjcpf; const char* estrangeiro; const char* meio; };
  const Caso casos[] = {
      {"12345678909", "", "|3|2|06|45.53|2|12345678909"},
      {"11222333000181", "", "|3|2|06|45.53|1|11222333000181"},
      {"", "AB-123", "|3|2|06|45.53|3|AB-123"},
      {"", "", "|3|2|06|45.53||"},
  };
  teste::PastaDescartavel pasta("zelt-qrcode");
  const std::string chavePublica = (pasta / "a1-publica.pem").string();
  ASSERT_EQ(teste::ExecutarComando("openssl x509 -in " + teste::Aspas(teste::PkiTeste() / "a1.pem") +
                                   " -pubkey -noout > " + teste::Aspas(chavePublica))
                .codigo,
            0);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.meio);
    TNFe nfe = Documento(35, true);
    nfe.Dest.CNPJCPF = c.cnpjcpf;
    nfe.Dest.idEstrangeiro = c.estrangeiro;
    const std::string texto = FNFe.GetURLQRCode(nfe);
    const std::string assinado = std::string(kChaveSPOffline) + c.meio;
    ASSERT_EQ(texto.substr(0, std::string(teste::kBaseQRCodeSP3).size() + assinado.size()),
              teste::kBaseQRCodeSP3 + assinado);
    const std::string assinatura = texto.substr(texto.rfind('|') + 1);
    EXPECT_EQ(DecodificarBase64(assinatura).size(), 256u);  // RSA 2048

    teste::GravarArquivo(pasta / "dados.txt", assinado);
    teste::GravarArquivo(pasta / "assinatura.bin", DecodificarBase64(assinatura));
    const teste::TSaidaComando verificacao = teste::ExecutarComando(
        "openssl dgst -sha1 -verify " + teste::Aspas(chavePublica) + " -signature " +
        teste::Aspas(pasta / "assinatura.bin") + " " + teste::Aspas(pasta / "dados.txt") + " 2>&1");
    EXPECT_EQ(verificacao.codigo, 0) << verificacao.texto;
    EXPECT_NE(verificacao.texto.find("Verified OK"), std::string::npos) << verificacao.texto;
  }
}

// Loose values: the adjusted version 3 writes the version-2 text with "3" and the CSC hash,
// from the version-3 base; version 1 the version-1 text.
TEST_F(QRCodeNFCe, ValoresAvulsos) {
  const auto avulso = [&](bool offline) {
    return FNFe.GetURLQRCode(35, TpcnTipoAmbiente::taHomologacao,
                           offline ? kChaveSPOffline : kChaveSP, "  ",
                           TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30),
                           Currency::FromString("45.53"), Currency(), kDigest, 4.00);
  };
  FNFe.Configuracoes().Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr300);
  EXPECT_EQ(avulso(false), std::string(teste::kBaseQRCodeSP3) + kChaveSP +
                               "|3|2|1|C619F641926110F64D9A47EA5C4AF8E055AE0BD0");
  EXPECT_EQ(avulso(true), std::string(teste::kBaseQRCodeSP3) + kChaveSPOffline + "|3|2|06|45.53|" +
                              kDigestHex + "|1|48EDB0F9907828498CAF27CEBAB116B45DEABC1E");
  FNFe.Configuracoes().Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr100);
  EXPECT_EQ(avulso(false), std::string(kCasos[0].esperado));
}

TEST_F(QRCodeNFCe, URLConsultaPelaVersaoAjustada) {
  FNFe.Configuracoes().Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr200);
  EXPECT_EQ(FNFe.GetURLConsultaNFCe(35, TpcnTipoAmbiente::taHomologacao, 4.00), teste::kConsultaSP);
  // Version 1: no key of that version, the bare key; a 3.10 layout asks version 0.
  FNFe.Configuracoes().Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr100);
  EXPECT_EQ(FNFe.GetURLConsultaNFCe(35, TpcnTipoAmbiente::taHomologacao, 4.00),
            teste::kConsultaSPAntiga);
  FNFe.Configuracoes().Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr200);
  EXPECT_EQ(FNFe.GetURLConsultaNFCe(35, TpcnTipoAmbiente::taHomologacao, 3.10),
            teste::kConsultaSPAntiga);
}

TEST_F(QRCodeNFCe, SemSessaoNaTabelaFalhaComAMensagemDaBusca) {
  EXPECT_EQ(teste::MensagemDe([&] { FNFe.GetURLQRCode(Documento(31, false)); }),
            "Sessão \"NFCe_MG_H\", não encontrada no arquivo \"ZeltNFeServicos\"");
  EXPECT_EQ(teste::MensagemDe([&] {
              FNFe.GetURLConsultaNFCe(35, TpcnTipoAmbiente::taProducao, 4.00);
            }),
            "Sessão \"NFCe_SP_P\", não encontrada no arquivo \"ZeltNFeServicos\"");
}

}  // namespace
}  // namespace zelt
