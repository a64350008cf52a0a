// fiscal/security/dfe_cert_store.cpp
// The certificate store: PKCS#11 tokens through libp11 (one context per module for the whole
// process, so that a card's login outlives the provider objects, as the PIN list does) and the
// folder of PFX files.
#include "fiscal/security/dfe_cert_store.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <filesystem>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <libp11.h>
#include <p11-kit/pkcs11.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/security/pins_recusados.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

constexpr unsigned long kCKR_PIN_INCORRECT = 0xA0;
constexpr unsigned long kCKR_PIN_INVALID = 0xA1;
constexpr unsigned long kCKR_PIN_LEN_RANGE = 0xA2;
constexpr unsigned long kCKR_PIN_LOCKED = 0xA4;
constexpr unsigned long kCKR_TOKEN_NOT_PRESENT = 0xE0;
constexpr unsigned long kCKR_USER_ALREADY_LOGGED_IN = 0x100;

constexpr const char* kMensagemPINErrado =
    "O cartão não pode ser acessado porque o PIN errado foi apresentado.";
constexpr const char* kMensagemPINBloqueado =
    "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi "
    "atingido";

bool PINErrado(unsigned long codigo) {
  return codigo == kCKR_PIN_INCORRECT || codigo == kCKR_PIN_INVALID || codigo == kCKR_PIN_LEN_RANGE;
}

std::string Hex8(unsigned long v) {
  static const char* d = "0123456789ABCDEF";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = d[v & 0xF];
  return s;
}

std::string NomeDgst(TSSLDgst d) {
  switch (d) {
    case TSSLDgst::dgstMD2: return "dgstMD2";
    case TSSLDgst::dgstMD4: return "dgstMD4";
    case TSSLDgst::dgstMD5: return "dgstMD5";
    case TSSLDgst::dgstRMD160: return "dgstRMD160";
    case TSSLDgst::dgstSHA: return "dgstSHA";
    case TSSLDgst::dgstSHA1: return "dgstSHA1";
    case TSSLDgst::dgstSHA256: return "dgstSHA256";
    case TSSLDgst::dgstSHA512: return "dgstSHA512";
  }
  return {};
}

// Serial numbers compare as numbers: "008A1B" and "8A1B" are the same certificate.
std::string SerieComoNumero(std::string_view s) {
  std::string n = Maiusculas(s);
  const std::size_t p = n.find_first_not_of('0');
  return p == std::string::npos ? std::string() : n.substr(p);
}

// ---- the process-wide PKCS#11 side ----

struct TModulo {
  PKCS11_CTX* Ctx = nullptr;
  PKCS11_SLOT* Slots = nullptr;
  unsigned int NSlots = 0;
  bool Carregado = false;
  int Usuarios = 0;  // providers holding a certificate of its tokens
};

// Never destroyed, like the modules it guards: a provider freed late in the program's exit
// still finds it.
std::mutex& TravaP11() {
  static auto* m = new std::mutex();
  return *m;
}

// Never freed: a loaded module and its logins live as long as the process.
std::map<std::string, TModulo>& Modulos() {
  static auto* m = new std::map<std::string, TModulo>();
  return *m;
}

std::string& ListaSeriaisComPIN() {
  static auto* s = new std::string();
  return *s;
}

// The module with its slots; nullptr when it does not load. renovar reads the slots anew (a
// card inserted since), which is done only while no provider holds one of its certificates:
// releasing the slots frees their certificates and keys and ends their logins. Call with
// TravaP11 held.
TModulo* AbrirModulo(const std::string& caminho, bool renovar) {
  if (caminho.empty()) return nullptr;
  TModulo& m = Modulos()[caminho];
  if (!m.Carregado) {
    if (m.Ctx == nullptr) m.Ctx = PKCS11_CTX_new();
    if (m.Ctx == nullptr || PKCS11_CTX_load(m.Ctx, caminho.c_str()) != 0) {
      ERR_clear_error();
      return nullptr;
    }
    m.Carregado = true;
    renovar = true;
  } else if (renovar && m.Usuarios == 0 && m.Slots != nullptr) {
    PKCS11_release_all_slots(m.Ctx, m.Slots, m.NSlots);
    m.Slots = nullptr;
    m.NSlots = 0;
  } else {
    renovar = false;
  }
  if (renovar && PKCS11_enumerate_slots(m.Ctx, &m.Slots, &m.NSlots) != 0) {
    ERR_clear_error();
    m.Slots = nullptr;
    m.NSlots = 0;
  }
  return &m;
}

struct TCertDoToken {
  PKCS11_SLOT* Slot;
  PKCS11_CERT* Cert;
};

// Every certificate of every token of the module, in slot order. Call with TravaP11 held.
std::vector<TCertDoToken> CertificadosDosTokens(const std::string& modulo, bool renovar) {
  std::vector<TCertDoToken> lista;
  TModulo* m = AbrirModulo(modulo, renovar);
  if (m == nullptr) return lista;
  for (unsigned int i = 0; i < m->NSlots; ++i) {
    PKCS11_SLOT* slot = &m->Slots[i];
    if (slot->token == nullptr || !slot->token->initialized) continue;
    PKCS11_CERT* certs = nullptr;
    unsigned int n = 0;
    if (PKCS11_enumerate_certs(slot->token, &certs, &n) != 0) {
      ERR_clear_error();
      continue;
    }
    for (unsigned int j = 0; j < n; ++j)
      if (certs[j].x509 != nullptr) lista.push_back({slot, &certs[j]});
  }
  return lista;
}

// What the token says of its user PIN now: locked, or one wrong PIN away from locking. Read from
// the module itself (C_GetTokenInfo), as libp11 keeps what it read when it listed the slots,
// which a wrong PIN of this process or of another one since has made stale; that copy is the
// answer only when the module cannot be asked.
struct TEstadoDoPIN {
  bool Bloqueado = false;
  bool UltimaTentativa = false;
};

TEstadoDoPIN EstadoDoPIN(const std::string& modulo, PKCS11_SLOT* slot) {
  TEstadoDoPIN e;
  if (slot->token != nullptr) {
    e.Bloqueado = slot->token->userPinLocked != 0;
    e.UltimaTentativa = slot->token->userPinFinalTry != 0;
  }
  // The module libp11 loaded: this takes no new copy of it, nor initializes it again.
  void* biblioteca = ::dlopen(modulo.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (biblioteca == nullptr) return e;
  const auto obter =
      reinterpret_cast<CK_C_GetFunctionList>(::dlsym(biblioteca, "C_GetFunctionList"));
  CK_FUNCTION_LIST_PTR funcoes = nullptr;
  CK_TOKEN_INFO info{};
  if (obter != nullptr && obter(&funcoes) == CKR_OK && funcoes != nullptr &&
      funcoes->C_GetTokenInfo != nullptr &&
      funcoes->C_GetTokenInfo(PKCS11_get_slotid_from_slot(slot), &info) == CKR_OK) {
    e.Bloqueado = (info.flags & CKF_USER_PIN_LOCKED) != 0;
    e.UltimaTentativa = (info.flags & CKF_USER_PIN_FINAL_TRY) != 0;
  }
  ::dlclose(biblioteca);
  return e;
}

// The CK_RV behind libp11's last failure (0 when it was not the module's).
unsigned long UltimoCodigoCKR() {
  unsigned long codigo = 0;
  unsigned long e;
  while ((e = ERR_get_error()) != 0)
    if (ERR_GET_LIB(e) == ERR_get_CKR_code()) codigo = static_cast<unsigned long>(ERR_GET_REASON(e));
  return codigo;
}

// A store file opens with the facade's password or, exported without one, with none: the same
// rule when the store is listed and when a certificate is loaded from it by serial number, so
// that what the picker shows can be loaded.
bool AbrirPFXDaStore(std::string_view bytes, const TSegredo& senha, ossl::X509Ptr& cert,
                     ossl::PKeyPtr& chave) {
  std::string erro;
  return ossl::LerPFX(bytes, senha.Texto(), cert, chave, erro) ||
         (!senha.Vazio() && ossl::LerPFX(bytes, "", cert, chave, erro));
}

// The store's PFX files, in name order.
std::vector<std::filesystem::path> ArquivosPFX(const std::filesystem::path& pasta) {
  std::vector<std::filesystem::path> arquivos;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string ext = Minusculas(it->path().extension().string());
    if ((ext == ".pfx" || ext == ".p12") && it->is_regular_file(ec)) arquivos.push_back(it->path());
  }
  std::sort(arquivos.begin(), arquivos.end());
  return arquivos;
}

}  // namespace

std::string SeriaisComPIN() {
  std::lock_guard<std::mutex> l(TravaP11());
  return ListaSeriaisComPIN();
}

void VerificarRetornoPIN(unsigned long codigo, bool levantarOutros) {
  switch (codigo) {
    case 0:
    case kCKR_USER_ALREADY_LOGGED_IN:
    case kCKR_TOKEN_NOT_PRESENT:
      return;
    case kCKR_PIN_INCORRECT:
    case kCKR_PIN_INVALID:
    case kCKR_PIN_LEN_RANGE:
      throw EZeltDFeException(kMensagemPINErrado);
    case kCKR_PIN_LOCKED:
      throw EZeltDFeException(kMensagemPINBloqueado);
    default:
      if (levantarOutros)
        throw EZeltDFeException("Falha ao Definir PIN do Certificado. Erro: " + Hex8(codigo));
  }
}

TDFeWinCrypt::TDFeWinCrypt(TDFeSSL& ssl) : TDFeSSLCryptClass(ssl) {
  ossl::IniciarOpenSSL();
  Clear();
}

TDFeWinCrypt::~TDFeWinCrypt() { DescarregarCertificado(); }

std::string TDFeWinCrypt::Versao() {
  return std::string(OpenSSL_version(OPENSSL_VERSION)) + ", PKCS#11 " + FpDFeSSL.ModuloPKCS11();
}

std::filesystem::path TDFeWinCrypt::PastaStore() const {
  const std::string& nome = FpDFeSSL.StoreName();
  if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos ||
      nome.find('\\') != std::string::npos)
    throw EZeltDFeException("TDFeWinCrypt. Erro ao abrir StoreName: " + nome + " Location: " +
                            FormatarInteiro(static_cast<int>(FpDFeSSL.StoreLocation())));
  std::filesystem::path base;
  if (FpDFeSSL.StoreLocation() == TSSLStoreLocation::slLocalMachine) {
    base = "/etc/zelt/certs";
  } else {
    const char* dados = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dados != nullptr && *dados != '\0')
      base = std::filesystem::path(dados) / "zelt/certs";
    else
      base = std::filesystem::path(home != nullptr ? home : ".") / ".local/share/zelt/certs";
  }
  return base / nome;
}

void TDFeWinCrypt::DescarregarCertificado() {
  if (FSlot != nullptr) {
    std::lock_guard<std::mutex> l(TravaP11());
    std::string& lista = ListaSeriaisComPIN();
    const std::string item = FpDadosCertificado.NumeroSerie + ",";
    const std::size_t p = FpDadosCertificado.NumeroSerie.empty() ? std::string::npos : lista.find(item);
    if (p != std::string::npos) {
      // The PIN goes: the next load gives it to the card again. Failures are of no interest.
      PKCS11_logout(static_cast<PKCS11_SLOT*>(FSlot));
      ERR_clear_error();
      lista.erase(p, item.size());
    }
    FChave.reset();  // a card's key belongs to the module's slots: freed while they stand
    --Modulos()[FModulo].Usuarios;
  }
  FChave.reset();
  FCert.reset();
  FCertToken = nullptr;
  FSlot = nullptr;
  ApagarTexto(FPFXData);
  TDFeSSLCryptClass::DescarregarCertificado();
}

void TDFeWinCrypt::CarregarCertificadoDeDadosPFX() {
  // What failed, as the shop reads it (not the name of the Windows routine this replaces).
  std::string erro;
  bool naoEhPFX = false, senhaErrada = false;
  ossl::X509Ptr cert;
  ossl::PKeyPtr chave;
  const TSegredo senha = FpDFeSSL.Senha();
  if (!ossl::LerPFX(FpDadosPFX, senha.Texto(), cert, chave, erro, &naoEhPFX, &senhaErrada))
    throw EZeltDFeException(ossl::MensagemPFX(naoEhPFX, senhaErrada, false, erro));
  if (!chave) throw EZeltDFeException(ossl::MensagemPFX(false, false, true, erro));
  FCert = std::move(cert);
  FChave = std::move(chave);
  FPFXData = FpDadosPFX;
}

void TDFeWinCrypt::CarregarCertificadoDeNumeroSerie() {
  const std::string procurado = SerieComoNumero(FpDFeSSL.NumeroSerie());
  {
    std::lock_guard<std::mutex> l(TravaP11());
    for (bool renovar : {false, true}) {  // the slots as read before, then read anew
      for (const TCertDoToken& c : CertificadosDosTokens(FpDFeSSL.ModuloPKCS11(), renovar)) {
        if (SerieComoNumero(ossl::NumeroSerie(c.Cert->x509)) != procurado) continue;
        X509_up_ref(c.Cert->x509);
        FCert.reset(c.Cert->x509);
        FCertToken = c.Cert;
        FSlot = c.Slot;
        FModulo = FpDFeSSL.ModuloPKCS11();
        ++Modulos()[FModulo].Usuarios;
        return;
      }
    }
  }
  const TSegredo senha = FpDFeSSL.Senha();
  for (const std::filesystem::path& arquivo : ArquivosPFX(PastaStore())) {
    std::string bytes;
    try {
      bytes = LerArquivo(arquivo);
    } catch (const EZeltException&) {
      continue;
    }
    ossl::X509Ptr cert;
    ossl::PKeyPtr chave;
    if (!AbrirPFXDaStore(bytes, senha, cert, chave) || !chave) continue;
    if (SerieComoNumero(ossl::NumeroSerie(cert.get())) != procurado) continue;
    FCert = std::move(cert);
    FChave = std::move(chave);
    FPFXData = std::move(bytes);
    return;
  }
  // A token's certificate cannot be found through a library that is not there: that is what
  // the user must put right, not the serial number.
  const std::string modulo = FpDFeSSL.ModuloPKCS11();
  bool carregado = false;
  {
    std::lock_guard<std::mutex> l(TravaP11());
    const auto it = Modulos().find(modulo);
    carregado = it != Modulos().end() && it->second.Carregado;
  }
  if (!modulo.empty() && !carregado) {
    std::error_code ec;
    throw EZeltDFeException(
        "Biblioteca PKCS#11 do token \"" + modulo + "\" " +
        (std::filesystem::exists(modulo, ec) ? "não pôde ser carregada" : "não encontrada") +
        ": o certificado série \"" + FpDFeSSL.NumeroSerie() +
        "\" não pôde ser procurado no token. Instale a biblioteca do token ou corrija o caminho "
        "nas configurações.");
  }
  throw EZeltDFeException("Certificado Série: \"" + FpDFeSSL.NumeroSerie() + "\", não encontrado!");
}

void TDFeWinCrypt::LerDadosDoCertificado() {
  if (!FCert) throw EZeltDFeException("Certificado Digital não Carregado!");
  ossl::LerDados(FCert.get(), FpDadosCertificado);
  FpDadosCertificado.Tipo = FSlot != nullptr ? TSSLTipoCertificado::tpcA3 : TSSLTipoCertificado::tpcA1;

  // The card's PIN, once per certificate and process: the facade's Senha or, when there is none
  // and the card wants one, what the application's prompt gives (used for this login only,
  // never stored in the settings).
  if (FSlot == nullptr) {
    FpCertificadoLido = true;
    return;
  }
  auto* slot = static_cast<PKCS11_SLOT*>(FSlot);
  const std::string item = FpDadosCertificado.NumeroSerie + ",";
  {
    std::lock_guard<std::mutex> l(TravaP11());
    if (ListaSeriaisComPIN().find(item) != std::string::npos) return;
  }
  TSegredo senha = FpDFeSSL.Senha();
  const bool perguntada = senha.Vazio();
  // A card that a wrong PIN would lock, or that is locked, gets no PIN at all; nobody is asked.
  const auto conferirContagem = [&] {
    const TEstadoDoPIN estado = EstadoDoPIN(FModulo, slot);
    if (estado.Bloqueado) throw EZeltDFeExceptionPIN(kMensagemPINBloqueado, false, !perguntada);
    if (estado.UltimaTentativa)
      throw EZeltDFeExceptionPIN(
          "O cartão está a uma tentativa de PIN do bloqueio: nenhum PIN foi apresentado a ele, "
          "para que um PIN errado não o bloqueie. Confira o PIN com o programa do fabricante do "
          "cartão.",
          false, !perguntada);
  };
  if (perguntada) {
    // Asked outside the lock: the prompt waits for a person.
    if (slot->token == nullptr || !slot->token->loginRequired || !FpDFeSSL.OnPedirPIN) {
      FpCertificadoLido = true;  // the key answers without a PIN, or is refused when used
      return;
    }
    conferirContagem();
    senha = FpDFeSSL.OnPedirPIN(FpDadosCertificado);
    if (senha.Vazio()) {  // cancelled: the key stays locked and is refused when used
      FpCertificadoLido = true;
      return;
    }
  } else {
    conferirContagem();
  }
  const std::filesystem::path memoria = FpDFeSSL.ArquivoPINsRecusados();
  const std::string& serie = FpDadosCertificado.NumeroSerie;
  // A PIN this card refused before is never offered to it again, in any run.
  if (PINRecusado(memoria, serie, senha))
    throw EZeltDFeExceptionPIN(
        "O PIN informado já foi recusado por este cartão e não foi apresentado a ele de novo, "
        "para não bloqueá-lo.",
        true, !perguntada);
  std::lock_guard<std::mutex> l(TravaP11());
  std::string& lista = ListaSeriaisComPIN();
  if (lista.find(item) != std::string::npos) return;
  unsigned long codigo = 0;
  if (PKCS11_login(slot, 0, senha.Texto().c_str()) != 0) codigo = UltimoCodigoCKR();
  if (PINErrado(codigo)) {
    RegistrarPINRecusado(memoria, serie, senha);
    if (!perguntada) FpDFeSSL.SetSenha("");  // a refused PIN is not offered to the card again
    throw EZeltDFeExceptionPIN(kMensagemPINErrado, true, !perguntada);
  }
  if (codigo == kCKR_PIN_LOCKED) {
    if (!perguntada) FpDFeSSL.SetSenha("");  // nor is one the card answered with its lock
    throw EZeltDFeExceptionPIN(kMensagemPINBloqueado, false, !perguntada);
  }
  // Accepted; or another failure of the card, whose key is then refused when it is used.
  lista += item;
  FpCertificadoLido = true;
}

EVP_PKEY* TDFeWinCrypt::Chave() {
  if (!FChave && FCertToken != nullptr) {
    std::lock_guard<std::mutex> l(TravaP11());
    PKCS11_KEY* k = PKCS11_find_key(static_cast<PKCS11_CERT*>(FCertToken));
    if (k != nullptr) FChave.reset(PKCS11_get_private_key(k));
    ERR_clear_error();
    if (!FChave)
      throw EZeltDFeException("O recipiente da chave não pôde ser aberto (PIN do cartão não "
                              "informado ou chave ausente)");
  }
  return FChave.get();
}

const EVP_MD* TDFeWinCrypt::DigestOuErro(TSSLDgst digest) const {
  if (digest == TSSLDgst::dgstRMD160)
    throw EZeltDFeException("Digest " + NomeDgst(digest) + " não suportado em " + NomeClasse());
  const EVP_MD* md = ossl::Digest(digest);
  if (md == nullptr)
    throw EZeltDFeException("O Provedor de Criptografia não suporta o algoritmo: " +
                            NomeDgst(digest));
  return md;
}

std::string TDFeWinCrypt::CalcHash(std::string_view dados, TSSLDgst digest, bool assina) {
  const EVP_MD* md = DigestOuErro(digest);
  if (!assina) return ossl::Calcular(dados, md, nullptr, "Falha ao calcular o Hash , erro: ");
  if (!FpCertificadoLido) CarregarCertificado();
  if (!FCert) throw EZeltDFeException("Certificado não pode ser carregado");
  EVP_PKEY* chave = Chave();
  std::lock_guard<std::mutex> l(TravaP11());  // one operation at a time on a card
  return ossl::Calcular(dados, md, chave, "Falha ao assinar com a chave do certificado , erro: ");
}

bool TDFeWinCrypt::ValidarHash(std::string_view dados, TSSLDgst digest, std::string_view hash,
                               bool assinado) {
  const EVP_MD* md = DigestOuErro(digest);
  if (assinado && !FCert) CarregarCertificado();
  return ossl::Conferir(dados, md, hash, assinado,
                        assinado ? X509_get0_pubkey(FCert.get()) : nullptr,
                        "Falha ao validar o Hash , erro: ");
}

void TDFeWinCrypt::LerCertificadosStore() {
  FpListaCertificados.Clear();
  {
    std::lock_guard<std::mutex> l(TravaP11());
    for (const TCertDoToken& c : CertificadosDosTokens(FpDFeSSL.ModuloPKCS11(), true))
      ossl::LerDados(c.Cert->x509, FpListaCertificados.New());
  }
  const TSegredo senha = FpDFeSSL.Senha();
  for (const std::filesystem::path& arquivo : ArquivosPFX(PastaStore())) {
    ossl::X509Ptr cert;
    ossl::PKeyPtr chave;
    std::string bytes;
    try {
      bytes = LerArquivo(arquivo);
    } catch (const EZeltException&) {
      continue;
    }
    // Listed only what loads: a certificate with its key, opened by the one rule.
    if (AbrirPFXDaStore(bytes, senha, cert, chave) && chave)
      ossl::LerDados(cert.get(), FpListaCertificados.New());
  }
}

std::string TDFeWinCrypt::SelecionarCertificado() {
  DescarregarCertificado();
  if (!FpDFeSSL.OnSelecionarCertificado)
    throw EZeltDFeException("Selecione um Certificado: nenhum seletor de certificados definido");
  LerCertificadosStore();
  const std::string serie = FpDFeSSL.OnSelecionarCertificado(FpListaCertificados);
  DescarregarCertificado();
  if (!serie.empty()) {
    FpDFeSSL.SetNumeroSerie(serie);
    CarregarCertificado();
  }
  return serie;
}

bool TDFeWinCrypt::CarregarCertificadoPublico(const std::string& dadosX509Base64) {
  DescarregarCertificado();
  std::string der;
  try {
    der = DecodificarBase64(dadosX509Base64);
  } catch (const EZeltException&) {
    return false;
  }
  FCert = ossl::LerDER(der);
  if (!FCert) return false;
  ossl::LerDados(FCert.get(), FpDadosCertificado);  // Tipo stays unknown: no key here
  return !FpDadosCertificado.SubjectName().empty();
}

TCertContexto TDFeWinCrypt::CertContextWinApi() {
  if (!FpCertificadoLido) CarregarCertificado();
  return TCertContexto{FCert.get(), Chave()};
}

std::string TDFeWinCrypt::CertPFXData() {
  if (!FpCertificadoLido) CarregarCertificado();
  if (!FpDadosPFX.empty()) return FpDadosPFX;
  if (FCertToken != nullptr)
    throw EZeltDFeExceptionNoPrivateKey("Certificado não permite Exportar Chave Privada.");
  return FPFXData;
}

}  // namespace zelt
