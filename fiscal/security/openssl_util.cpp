// fiscal/security/openssl_util.cpp
#include "fiscal/security/openssl_util.hpp"

#include <ctime>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include "fiscal/model/zelt_validador.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::ossl {

namespace {

struct LiberarBio {
  void operator()(BIO* p) const { BIO_free(p); }
};
using BioPtr = std::unique_ptr<BIO, LiberarBio>;

struct LiberarMdCtx {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, LiberarMdCtx>;

// Stops at the first result that is not positive, which for a memory BIO means it has been
// emptied. A 2500-byte text arrives as pieces of 1024, 1024 and 452 bytes.
std::string LerBio(BIO* bio) {
  std::string saida;
  char bloco[1024];
  int n;
  while ((n = BIO_read(bio, bloco, sizeof bloco)) > 0) saida.append(bloco, static_cast<std::size_t>(n));
  return saida;
}

// The flags ask for no escaping, so a comma inside a value looks just like a separator. Code that
// needs one attribute must read the name's entries, as DocumentoDoTitular does, and not split this
// text.
std::string NomeX509(const X509_NAME* nome) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // RDNs separated by ", ", multi-valued ones by " + ", short names; every string type as UTF-8.
  X509_NAME_print_ex(bio.get(), nome, 0, XN_FLAG_SEP_CPLUS_SPC | ASN1_STRFLGS_UTF8_CONVERT);
  return LerBio(bio.get());
}

// Certificate times are UTC: timegm reads them as such and localtime_r moves them to the machine's
// zone, so 02:00 UTC on 10 March becomes 23:00 on 9 March at UTC-3. The null test matters because
// ASN1_TIME_to_tm takes a null time as the current moment. An absent or unreadable time gives a
// default TDateTime.
TDateTime DataLocal(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return TDateTime();
  const std::time_t instante = timegm(&tm);
  std::tm local{};
  localtime_r(&instante, &local);
  return TDateTime::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec);
}

// The providers stay loaded for the whole process.
struct {
  OSSL_PROVIDER* Padrao = nullptr;
  OSSL_PROVIDER* Legado = nullptr;
} ProvedoresCarregados;

}  // namespace

// Can be called any number of times and from several threads: the first call loads the providers
// and concurrent ones wait for it. Digest and LerPFX call it before they look up any algorithm.
void IniciarOpenSSL() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    // Loading any provider explicitly turns off OpenSSL's automatic fallback to the default one,
    // so the default has to be loaded by hand alongside the legacy one.
    ProvedoresCarregados.Padrao = OSSL_PROVIDER_load(nullptr, "default");
    // Absent on some systems: then only PFX files of the current algorithms open.
    ProvedoresCarregados.Legado = OSSL_PROVIDER_load(nullptr, "legacy");
    // A legacy provider that fails to load leaves entries in this thread's error queue, and
    // UltimoErro would later report them as the cause of an unrelated failure.
    ERR_clear_error();
  });
}

// Gives "<decimal code> - <library text>" for the newest error of this thread and empties the
// queue, so a second call in a row returns an empty text. MensagemPFX relies on the " - "
// separator to take the number back out.
std::string UltimoErro() {
  const unsigned long codigo = ERR_peek_last_error();
  if (codigo == 0) return {};
  char texto[256];
  ERR_error_string_n(codigo, texto, sizeof texto);
  ERR_clear_error();
  return FormatarInteiro(static_cast<std::int64_t>(codigo)) + " - " + texto;
}

std::string NomeDigest(TSSLDgst digest) {
  switch (digest) {
    case TSSLDgst::dgstMD2: return "md2";
    case TSSLDgst::dgstMD4: return "md4";
    case TSSLDgst::dgstMD5: return "md5";
    case TSSLDgst::dgstRMD160: return "rmd160";
    case TSSLDgst::dgstSHA: return "sha";
    case TSSLDgst::dgstSHA1: return "sha1";
    case TSSLDgst::dgstSHA256: return "sha256";
    case TSSLDgst::dgstSHA512: return "sha512";
  }
  return {};
}

// Null when the library does not offer the algorithm. The pointer belongs to OpenSSL and must not
// be freed.
const EVP_MD* Digest(TSSLDgst digest) {
  IniciarOpenSSL();
  const EVP_MD* md = EVP_get_digestbyname(NomeDigest(digest).c_str());
  if (md == nullptr) ERR_clear_error();
  return md;
}

// Without a key the result is the plain digest, with one it is the signature over dados; both are
// raw bytes, not hex. SHA-256 gives 32 bytes, and a 2048-bit RSA key gives a signature of 256.
// Failures raise with prefixo in front of the library's error.
std::string Calcular(std::string_view dados, const EVP_MD* md, EVP_PKEY* chave,
                     std::string_view prefixo) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  const auto falha = [&]() -> std::string {
    throw EZeltDFeException(std::string(prefixo) + UltimoErro());
  };
  if (!ctx) falha();
  if (chave == nullptr) {
    unsigned char saida[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), dados.data(), dados.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), saida, &n) != 1)
      falha();
    return std::string(reinterpret_cast<const char*>(saida), n);
  }
  // The first EVP_DigestSignFinal has no buffer and only reports the largest possible size. The
  // second one writes the signature and sets n to its true length, which some key types make
  // shorter, hence the final resize.
  std::size_t n = 0;
  if (EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, chave) != 1 ||
      EVP_DigestSignUpdate(ctx.get(), dados.data(), dados.size()) != 1 ||
      EVP_DigestSignFinal(ctx.get(), nullptr, &n) != 1)
    falha();
  std::string assinatura(n, '\0');
  if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &n) != 1)
    falha();
  assinatura.resize(n);
  return assinatura;
}

// Signs with PKCS#1 v1.5 padding and keeps the prepared context for the next call with the same
// key and digest. A missing or non-RSA key, a null digest or a library failure answers false with
// assinatura untouched and the error queue emptied, so the caller gets no error text.
bool TAssinaturaRSA::Assinar(std::string_view dados, const EVP_MD* md, EVP_PKEY* chave,
                            std::string& assinatura) {
  if (chave == nullptr || md == nullptr || EVP_PKEY_get_base_id(chave) != EVP_PKEY_RSA)
    return false;
  // Comparing addresses is enough here: the context holds its own reference to the key, so that
  // address cannot pass to another key while the context is cached.
  if (!FCtx || FChave != chave || FMd != md) {
    FCtx.reset(EVP_PKEY_CTX_new(chave, nullptr));
    // The old pair is forgotten before the set-up starts and the new one recorded only after every
    // step succeeds, so a half-prepared context is not reused.
    FChave = nullptr;
    FMd = nullptr;
    if (!FCtx || EVP_PKEY_sign_init(FCtx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(FCtx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(FCtx.get(), md) != 1) {
      FCtx.reset();
      ERR_clear_error();
      return false;
    }
    FChave = chave;
    FMd = md;
  }
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanhoResumo = 0;
  std::size_t n = 0;
  // EVP_PKEY_sign takes a finished digest, not the data, so the text is hashed first with the same
  // md that was set on the context. The call with a null buffer asks only for the signature's
  // size.
  if (EVP_Digest(dados.data(), dados.size(), resumo, &tamanhoResumo, md, nullptr) != 1 ||
      EVP_PKEY_sign(FCtx.get(), nullptr, &n, resumo, tamanhoResumo) != 1) {
    ERR_clear_error();
    return false;
  }
  std::string r(n, '\0');
  if (EVP_PKEY_sign(FCtx.get(), reinterpret_cast<unsigned char*>(r.data()), &n, resumo,
                    tamanhoResumo) != 1) {
    ERR_clear_error();
    return false;
  }
  r.resize(n);
  assinatura = std::move(r);
  return true;
}

// hash is raw bytes: the expected digest when assinado is false, otherwise the signature to check
// with chavePublica. A mismatch answers false; a missing key or a check that cannot be set up
// raises.
bool Conferir(std::string_view dados, const EVP_MD* md, std::string_view hash, bool assinado,
              EVP_PKEY* chavePublica, std::string_view prefixo) {
  if (!assinado) return Calcular(dados, md, nullptr, prefixo) == hash;
  // A certificate whose key does not parse reads without one: nothing to check the hash with.
  if (chavePublica == nullptr)
    throw EZeltDFeException(std::string(prefixo) + "certificado sem chave pública legível");
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, chavePublica) != 1)
    throw EZeltDFeException(std::string(prefixo) + UltimoErro());
  const int r = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(hash.data()),
                                 hash.size(), reinterpret_cast<const unsigned char*>(dados.data()),
                                 dados.size());
  ERR_clear_error();  // a bad signature leaves an error behind; it is an answer, not a failure
  return r == 1;
}

// cert and chave are replaced only on success, and erro is written only on failure. Success does
// not promise a private key: chave ends up null when the file holds just a certificate, so callers
// must test it. The two flags are optional and are reset at the start.
bool LerPFX(std::string_view pfx, const std::string& senha, X509Ptr& cert, PKeyPtr& chave,
            std::string& erro, bool* naoEhPFX, bool* senhaErrada) {
  IniciarOpenSSL();
  if (naoEhPFX) *naoEhPFX = false;
  if (senhaErrada) *senhaErrada = false;
  BioPtr bio(BIO_new_mem_buf(pfx.data(), static_cast<int>(pfx.size())));
  PKCS12* p12 = bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr;
  if (p12 == nullptr) {
    if (naoEhPFX) *naoEhPFX = true;
    erro = UltimoErro();
    return false;
  }
  // A null password and an empty one produce different MACs, so the null form is tried too before
  // the password is called wrong. The flag only explains a failure: PKCS12_parse below still
  // decides whether the file opens. A file without a MAC does not set it.
  if (senhaErrada && PKCS12_mac_present(p12) && PKCS12_verify_mac(p12, senha.c_str(), -1) != 1 &&
      PKCS12_verify_mac(p12, nullptr, 0) != 1)
    *senhaErrada = true;
  EVP_PKEY* k = nullptr;
  X509* c = nullptr;
  STACK_OF(X509)* cadeia = nullptr;
  const int ok = PKCS12_parse(p12, senha.c_str(), &k, &c, &cadeia);
  PKCS12_free(p12);
  // Without a private key the certificate comes in the chain: it is still the PFX's certificate.
  if (ok == 1 && c == nullptr && k == nullptr && cadeia != nullptr && sk_X509_num(cadeia) > 0)
    c = sk_X509_shift(cadeia);
  // A certificate taken by sk_X509_shift has already left the stack, so freeing the rest of the
  // chain does not free it.
  sk_X509_pop_free(cadeia, X509_free);
  if (ok != 1 || c == nullptr) {
    EVP_PKEY_free(k);
    X509_free(c);
    erro = UltimoErro();
    return false;
  }
  ERR_clear_error();
  cert.reset(c);
  chave.reset(k);
  return true;
}

// The order of the tests matters: when the file is not a PFX at all, the password and key flags
// say nothing. For the remaining case, an erro of "123 - error:..." ends the message with "(código
// 123)", and an empty erro leaves the parentheses out.
std::string MensagemPFX(bool naoEhPFX, bool senhaErrada, bool semChave, const std::string& erro) {
  if (naoEhPFX) return "O arquivo do certificado A1 não é um PFX válido (ou está danificado)";
  if (senhaErrada) return "A senha do certificado A1 está errada";
  if (semChave) return "O arquivo do certificado A1 não contém a chave privada do certificado";
  // The library's own text is English: its number is what support needs.
  const std::string codigo = erro.substr(0, erro.find(" - "));
  return "Não foi possível abrir o certificado A1" + (codigo.empty() ? std::string() : " (código " + codigo + ")");
}

// Null when the bytes do not decode as a certificate. Each thread remembers the last certificate
// it read, so repeated reads of the same bytes return the same X509 object without decoding it
// again or taking a lock. Callers therefore share that object and must not modify it.
X509Ptr LerDER(std::string_view der) {
  // Decoding the key inside a certificate is most of the cost of reading it (OpenSSL 3 looks
  // its decoder up by name each time).
  struct TUltimo {
    std::string Der;
    X509Ptr Cert;
  };
  thread_local TUltimo ultimo;
  // The extra reference belongs to the returned pointer: when the caller releases it, the cached
  // certificate stays alive.
  if (ultimo.Cert && ultimo.Der == der && X509_up_ref(ultimo.Cert.get()) == 1)
    return X509Ptr(ultimo.Cert.get());
  // d2i_X509 moves p past the bytes it consumed, which is how the test below finds out whether
  // anything follows the certificate.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  // Only a certificate that is the whole text: trailing bytes would make two texts one entry.
  if (cert && p == reinterpret_cast<const unsigned char*>(der.data()) + der.size() &&
      X509_up_ref(cert.get()) == 1) {
    ultimo.Cert.reset(cert.get());
    ultimo.Der.assign(der);
  }
  return cert;
}

// Hex of the serial's magnitude bytes as stored, so serial 4660, stored as the bytes 12 34, reads
// "1234". The sign of the integer is not shown.
std::string NumeroSerie(X509* cert) {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  return ParaHex(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                                  static_cast<std::size_t>(ASN1_STRING_length(serial))),
                 true);
}

// Clearing first keeps values of a previously read certificate from surviving in fields that
// cannot be filled now. The CNPJ field takes whatever DocumentoDoTitular finds, so it can hold an
// 11-digit CPF as well.
void LerDados(X509* cert, TDadosCertificado& dados) {
  dados.Clear();
  dados.NumeroSerie = NumeroSerie(cert);
  unsigned char sha1[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (X509_digest(cert, EVP_sha1(), sha1, &n) == 1)
    dados.ThumbPrint = ParaHex(std::string_view(reinterpret_cast<const char*>(sha1), n), true);
  dados.SetSubjectName(NomeX509(X509_get_subject_name(cert)));
  // The one-line subject carries every attribute: an OU or O value may hold "CN=X:<number>".
  dados.CNPJ = DocumentoDoTitular(cert);
  dados.DataVenc = DataLocal(X509_get0_notAfter(cert));
  dados.DataInicioValidade = DataLocal(X509_get0_notBefore(cert));
  dados.SetIssuerName(NomeX509(X509_get_issuer_name(cert)));
  // Given a null pointer, i2d_X509 allocates the buffer itself, so it has to be released with
  // OPENSSL_free once the Base64 text is made.
  unsigned char* der = nullptr;
  const int tamanho = i2d_X509(cert, &der);
  if (tamanho > 0)
    dados.DERBase64 = CodificarBase64(
        std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(tamanho)));
  OPENSSL_free(der);
  ERR_clear_error();
}

// ICP-Brasil writes these values as OCTET STRING; other string types are read too.
std::vector<std::string> OutrosNomes(X509* cert, const char* oid) {
  std::vector<std::string> r;
  // The 1 accepts only the dotted numeric form of an OID, not a registered name.
  ASN1_OBJECT* procurado = OBJ_txt2obj(oid, 1);
  if (procurado == nullptr) return r;
  auto* nomes =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; nomes != nullptr && i < sk_GENERAL_NAME_num(nomes); ++i) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
    if (g->type != GEN_OTHERNAME || OBJ_cmp(g->d.otherName->type_id, procurado) != 0) continue;
    const ASN1_TYPE* v = g->d.otherName->value;
    std::string valor;
    // The excluded types do not keep a string in the value's union, so reading asn1_string for
    // them would misread the pointer.
    if (v != nullptr && v->type != V_ASN1_NULL && v->type != V_ASN1_BOOLEAN &&
        v->type != V_ASN1_OBJECT && v->value.asn1_string != nullptr) {
      const ASN1_STRING* s = v->value.asn1_string;
      valor.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                   static_cast<std::size_t>(ASN1_STRING_length(s)));
    }
    // A matching field with no readable value is still added, as an empty text. DocumentoDoTitular
    // then sees that the field exists, rejects it and does not move on to a weaker source.
    r.push_back(Trim(valor));
  }
  GENERAL_NAMES_free(nomes);
  ASN1_OBJECT_free(procurado);
  ERR_clear_error();
  return r;
}

// Looks in three places in order: the CNPJ field, the personal data field, then the common name.
// The first kind of field present decides alone, even when its content is rejected, so a bad CNPJ
// field gives an empty result and not the number in the common name.
std::string DocumentoDoTitular(X509* cert) {
  auto soDigitos = [](std::string_view t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Every field of a kind must give the same valid number: a certificate that names two
  // holders, or one whose check digits fail, names none.
  const auto unico = [&soDigitos](const std::vector<std::string>& campos, auto numero, auto conferir) {
    std::string r;
    for (const std::string& campo : campos) {
      const std::string n = numero(campo);
      // The check functions return an empty text for a valid number and a message otherwise. Two
      // fields with the same number are accepted; a second, different number empties the result.
      if (!soDigitos(n) || !conferir(n).empty() || (!r.empty() && n != r)) return std::string();
      r = n;
    }
    return r;
  };
  const std::vector<std::string> cnpjs = OutrosNomes(cert, kOidCNPJ);
  if (!cnpjs.empty())
    return unico(cnpjs, [](const std::string& c) { return c.size() == 14 ? c : std::string(); },
                 [](const std::string& n) { return ConferirCNPJ(n); });
  // The field runs several values together: ICP-Brasil puts an eight-digit birth date first and
  // the CPF in the eleven positions after it. A piece of any other length gets "?", which counts
  // as a failed check.
  const std::vector<std::string> pessoas = OutrosNomes(cert, kOidDadosPessoaFisica);
  if (!pessoas.empty())
    return unico(pessoas, [](const std::string& p) { return SubTexto(p, 8, 11); },
                 [](const std::string& n) { return n.size() == 11 ? ConferirCPF(n) : std::string("?"); });
  // The subject's last common name (the most specific one when a name repeats it).
  const X509_NAME* nome = X509_get_subject_name(cert);
  const int i = nome == nullptr ? -1 : X509_NAME_get_index_by_NID(nome, NID_commonName, -1);
  int ultimo = i;
  // Each search starts after the index it is given and returns a negative number when nothing
  // follows. With common names at 2 and 5, ultimo goes from 2 to 5 and stops there.
  while (ultimo >= 0) {
    const int proximo = X509_NAME_get_index_by_NID(nome, NID_commonName, ultimo);
    if (proximo < 0) break;
    ultimo = proximo;
  }
  if (ultimo < 0) return {};
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, ultimo)));
  std::string cn;
  if (n > 0) cn.assign(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n));
  OPENSSL_free(utf8);
  ERR_clear_error();
  // The number follows the last colon, so a holder's name may contain colons itself: "LOJA:
  // CENTRO:12345678000195" yields 12345678000195. It counts only with 14 or 11 digits and matching
  // check digits.
  const std::size_t dois = cn.rfind(':');
  if (dois == std::string::npos) return {};
  const std::string numero = Trim(cn.substr(dois + 1));
  if (!soDigitos(numero)) return {};
  if (numero.size() == 14 && ConferirCNPJ(numero).empty()) return numero;
  if (numero.size() == 11 && ConferirCPF(numero).empty()) return numero;
  return {};
}

std::string ExportarPFX(X509* cert, EVP_PKEY* chave, const std::string& senha) {
  // Only this certificate and its key go in, without a friendly name or chain. The zeros leave the
  // encryption algorithms and iteration counts to the library's defaults.
  PKCS12* p12 = PKCS12_create(senha.c_str(), nullptr, chave, cert, nullptr, 0, 0, 0, 0, 0);
  if (p12 == nullptr) throw EZeltDFeException("Falha ao exportar o certificado: " + UltimoErro());
  unsigned char* der = nullptr;
  const int tamanho = i2d_PKCS12(p12, &der);
  PKCS12_free(p12);
  std::string saida;
  if (tamanho > 0) saida.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(tamanho));
  OPENSSL_free(der);
  return saida;
}

}  // namespace zelt::ossl
