// fiscal/security/confianca_assinatura.cpp
#include "fiscal/security/confianca_assinatura.hpp"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "fiscal/security/autoridades_buscadas.hpp"
#include "fiscal/security/confianca_icp_brasil.hpp"
#include "fiscal/security/dados_certificado.hpp"
#include "fiscal/security/openssl_util.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

struct LiberarStore {
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
struct LiberarStoreCtx {
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};

// "dd/mm/yyyy" of an ASN.1 time, in UTC.
std::string Data(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return "?";
  return TDateTime::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).Format("dd/mm/yyyy");
}

TDadosCertificado Dados(const X509* cert) {
  TDadosCertificado dados;
  ossl::LerDados(const_cast<X509*>(cert), dados);
  return dados;
}

// What the chain's check met: the first error that is no matter of dates, and the authorities
// above the certificate that were out of their validity at the signing time (the certificate's
// own validity is judged apart, also when no chain is found).
struct TAchados {
  int Erro = X509_V_OK;
  std::string Emissor;      // the authority missing, for the errors of an unknown issuer
  ossl::X509Ptr SemEmissor;  // the certificate whose issuer was missing
  std::vector<std::string> AutoridadesForaDaValidade;
};

bool ErroDeData(int erro) {
  return erro == X509_V_ERR_CERT_NOT_YET_VALID || erro == X509_V_ERR_CERT_HAS_EXPIRED;
}

bool EmissorAusente(int erro) {
  return erro == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT || erro == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
         erro == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
}

int AoConferir(int ok, X509_STORE_CTX* ctx) {
  if (ok == 1) return 1;
  auto* achados = static_cast<TAchados*>(X509_STORE_CTX_get_app_data(ctx));
  const int erro = X509_STORE_CTX_get_error(ctx);
  if (ErroDeData(erro)) {
    if (X509_STORE_CTX_get_error_depth(ctx) > 0)
      achados->AutoridadesForaDaValidade.push_back(
          CitarTextoDeFora(Dados(X509_STORE_CTX_get_current_cert(ctx)).SubjectName()));
    return 1;  // dates are judged on their own: the chain goes on being checked
  }
  if (achados->Erro == X509_V_OK) {
    achados->Erro = erro;
    if (X509* atual = X509_STORE_CTX_get_current_cert(ctx)) {
      achados->Emissor = CitarTextoDeFora(Dados(atual).IssuerName());
      if (X509_up_ref(atual) == 1) achados->SemEmissor.reset(atual);
    }
  }
  return 0;
}

// Why the chain failed, as the text inside the parentheses of the chain's line.
std::string DetalheDaCadeia(const TAchados& a) {
  switch (a.Erro) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return "autoridade \"" + a.Emissor + "\" não reconhecida";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      return "certificado autoassinado";
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
      return "a assinatura da autoridade certificadora no certificado não confere";
    default:
      return std::string("cadeia inválida: ") + X509_verify_cert_error_string(a.Erro);
  }
}

std::string FalhaDaCadeia(const TAchados& a) {
  return "certificado não emitido pela ICP-Brasil (" + DetalheDaCadeia(a) + ")";
}

// Loads the extra trust into the store; false when it names nothing that can be read.
bool ConfiarAdicional(X509_STORE* store, const std::string& caminho) {
  std::error_code ec;
  const bool pasta = std::filesystem::is_directory(caminho, ec);
  if (!pasta && !std::filesystem::is_regular_file(caminho, ec)) return false;
  const int ok = pasta ? X509_STORE_load_path(store, caminho.c_str())
                       : X509_STORE_load_file(store, caminho.c_str());
  ERR_clear_error();
  return ok == 1;
}

struct LiberarPilha {
  void operator()(STACK_OF(X509)* p) const { sk_X509_free(p); }
};

// One run of the chain's check, with the extra certificates that may help build it (kept and
// fetched authorities: untrusted, every signature still checked). The chain found, when it
// holds, goes to cadeia.
bool Conferir(X509_STORE* store, X509* cert, const std::vector<ossl::X509Ptr>& auxiliares,
              std::time_t momento, TAchados& achados, std::vector<ossl::X509Ptr>* cadeia) {
  achados = TAchados();
  std::unique_ptr<STACK_OF(X509), LiberarPilha> pilha(sk_X509_new_null());
  std::unique_ptr<X509_STORE_CTX, LiberarStoreCtx> ctx(X509_STORE_CTX_new());
  if (!pilha || !ctx) return false;
  for (const ossl::X509Ptr& x : auxiliares) sk_X509_push(pilha.get(), x.get());
  if (X509_STORE_CTX_init(ctx.get(), store, cert, pilha.get()) != 1) return false;
  X509_STORE_CTX_set_app_data(ctx.get(), &achados);
  X509_STORE_CTX_set_verify_cb(ctx.get(), AoConferir);
  X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx.get()), momento);
  const bool ok = X509_verify_cert(ctx.get()) == 1 && achados.Erro == X509_V_OK;
  if (ok && cadeia != nullptr) {
    STACK_OF(X509)* c = X509_STORE_CTX_get0_chain(ctx.get());
    for (int i = 0; c != nullptr && i < sk_X509_num(c); ++i) {
      X509* x = sk_X509_value(c, i);
      if (X509_up_ref(x) == 1) cadeia->emplace_back(x);
    }
  }
  ERR_clear_error();
  return ok;
}

// The common name of a name, else its one-line text; as it may be quoted in a verdict (the
// name is whatever its maker wrote).
std::string NomeComumBruto(const X509_NAME* nome) {
  const int i = nome == nullptr ? -1 : X509_NAME_get_index_by_NID(nome, NID_commonName, -1);
  if (i >= 0) {
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, i)));
    std::string r = n > 0 ? std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n)) : "";
    OPENSSL_free(utf8);
    if (!r.empty()) return r;
  }
  char texto[512] = {};
  X509_NAME_oneline(nome, texto, sizeof texto);
  return texto;
}

std::string NomeComum(const X509_NAME* nome) { return CitarTextoDeFora(NomeComumBruto(nome)); }

std::string Autoridade(const X509_NAME* nome) {
  const std::string cn = NomeComum(nome);
  return cn.rfind("AC ", 0) == 0 ? cn : "AC " + cn;
}

bool Igual(X509* a, X509* b) { return X509_cmp(a, b) == 0; }

// How far the fetch of missing authorities goes for one certificate: the authorities above it
// (levels) and the addresses tried for each; everything within one deadline.
constexpr int kNiveis = 4;
constexpr std::size_t kEnderecosPorAutoridade = 2;

// Whether the authority missing above the certificate can be one of the ICP-Brasil: named so
// (every ICP-Brasil authority has O=ICP-Brasil in its name), or whose key a trusted authority
// holds. Only such a one is fetched, and only its absence leaves the chain unverified.
bool EmissorDaIcpBrasil(X509* semEmissor, X509_STORE* store) {
  const X509_NAME* emissor = X509_get_issuer_name(semEmissor);
  for (int i = -1; (i = X509_NAME_get_index_by_NID(emissor, NID_organizationName, i)) >= 0;) {
    const ASN1_STRING* o = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(emissor, i));
    const std::string_view texto(reinterpret_cast<const char*>(ASN1_STRING_get0_data(o)),
                                 static_cast<std::size_t>(ASN1_STRING_length(o)));
    if (texto == "ICP-Brasil") return true;
  }
  const ASN1_OCTET_STRING* chave = X509_get0_authority_key_id(semEmissor);
  if (chave == nullptr) return false;
  const STACK_OF(X509_OBJECT)* objetos = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objetos); ++i) {
    X509* x = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objetos, i));
    const ASN1_OCTET_STRING* ski = x == nullptr ? nullptr : X509_get0_subject_key_id(x);
    if (ski != nullptr && ASN1_OCTET_STRING_cmp(ski, chave) == 0) return true;
  }
  return false;
}

// What fetching the issuer of semEmissor gave: the certificates that signed it (added to
// obtidos), or why none came. When several addresses failed, the strongest sign counts: a
// repository that answered with other authorities, then a network failure, then an address
// that is none a repository can have.
struct TBusca {
  enum TResultado { Achou, SemEndereco, Recusado, Indisponivel, NadaQueAssine };
  TResultado Resultado = SemEndereco;
  std::string Endereco;
  std::string Erro;
};

// One address of the certificate: what came, or why nothing did. A network failure (a body that
// is no certificate included: a captive portal's page is a network answer) is noted beside the
// kept authorities, so that no process of the shop waits for that address again for a while.
TDownloadAutoridade Baixar(const std::string& url, const TPastaAutoridades& pasta, const TLimitesBusca& limites,
                           std::vector<ossl::X509Ptr>& certificados) {
  if (std::optional<std::string> erro = pasta.FalhaRecente(url)) return {{}, *erro, false};
  if (limites.Fim <= std::chrono::steady_clock::now())
    return {{}, "tempo esgotado (" + FormatarInteiro(limites.TempoLimiteMs) + " ms)", false};
  TDownloadAutoridade d = BaixarAutoridade(url, limites);
  if (d.Erro.empty()) {
    certificados = LerCertificadosBaixados(d.Conteudo);
    if (certificados.empty()) d.Erro = "a resposta não é um certificado";
  }
  if (!d.Erro.empty() && !d.Recusado) pasta.LembrarFalha(url, d.Erro);
  return d;
}

TBusca BuscarEmissor(X509* semEmissor, const TPastaAutoridades& pasta, const TLimitesBusca& limites,
                     std::vector<ossl::X509Ptr>& obtidos, std::vector<std::pair<ossl::X509Ptr, std::string>>& origens) {
  TBusca r;
  std::vector<std::string> enderecos = EnderecosDoEmissor(semEmissor);
  if (enderecos.size() > kEnderecosPorAutoridade) enderecos.resize(kEnderecosPorAutoridade);
  for (std::size_t i = 0; i < enderecos.size(); ++i) {
    const std::string& url = enderecos[i];
    std::vector<ossl::X509Ptr> vindos;
    // Each address its share of what is left, so that a silent first one leaves the next its
    // chance.
    const TDownloadAutoridade d = Baixar(url, pasta, ParteDoPrazo(limites, enderecos.size() - i), vindos);
    TBusca esta;
    esta.Endereco = CitarTextoDeFora(url);  // as the verdict quotes it
    esta.Erro = d.Erro;
    esta.Resultado = d.Recusado ? TBusca::Recusado : !d.Erro.empty() ? TBusca::Indisponivel : TBusca::NadaQueAssine;
    bool achou = false;
    for (ossl::X509Ptr& x : vindos) {
      // Only an authority that did sign the certificate; the rest of a bundle may be its own
      // chain, kept apart until the whole chain holds.
      const bool assinou = X509_check_issued(x.get(), semEmissor) == X509_V_OK &&
                           X509_verify(semEmissor, X509_get0_pubkey(x.get())) == 1;
      if (X509_check_ca(x.get()) == 0) continue;
      achou = achou || assinou;
      bool repetido = false;
      for (const ossl::X509Ptr& o : obtidos) repetido = repetido || Igual(o.get(), x.get());
      if (repetido) continue;
      X509_up_ref(x.get());
      origens.emplace_back(ossl::X509Ptr(x.get()), url);
      obtidos.push_back(std::move(x));
    }
    ERR_clear_error();
    if (achou) {
      esta.Resultado = TBusca::Achou;
      return esta;
    }
    if (esta.Resultado == TBusca::NadaQueAssine)
      esta.Erro = "o endereço não trouxe o certificado da autoridade que o assinou";
    if (esta.Resultado > r.Resultado || r.Resultado == TBusca::SemEndereco) r = std::move(esta);
  }
  return r;
}

// Why a certificate has no holder's number: its CNPJ fields disagree or do not check, else
// none is there.
std::string SemTitular(X509* cert) {
  const std::vector<std::string> cnpjs = ossl::OutrosNomes(cert, ossl::kOidCNPJ);
  for (const std::string& c : cnpjs)
    if (c != cnpjs.front())
      return "com dois CNPJ diferentes: " + CitarTextoDeFora(cnpjs.front()) + " e " +
             CitarTextoDeFora(c);
  if (!cnpjs.empty()) return "com CNPJ inválido " + CitarTextoDeFora(cnpjs.front());
  return "sem número";
}

// The name of the authority that signed cert is one the store trusts, but no certificate of that
// name there has the key that signed it: a made-up authority copying a known name. That is an
// untrusted chain, not an authority to go and fetch.
bool NomeConfiavelDeOutraChave(X509_STORE* store, X509* cert) {
  X509_NAME* emissor = X509_get_issuer_name(cert);
  STACK_OF(X509_OBJECT)* objetos = X509_STORE_get0_objects(store);
  bool mesmoNome = false;
  for (int i = 0; i < sk_X509_OBJECT_num(objetos); ++i) {
    X509* c = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objetos, i));
    if (c == nullptr || X509_NAME_cmp(X509_get_subject_name(c), emissor) != 0) continue;
    mesmoNome = true;
    EVP_PKEY* chave = X509_get0_pubkey(c);
    if (chave != nullptr && X509_verify(cert, chave) == 1) {
      ERR_clear_error();
      return false;
    }
  }
  ERR_clear_error();
  return mesmoNome;
}

// The usage line: each of its three conditions, held or not, when any failed.
bool ParaAssinatura(X509* cert, std::string& falha) {
  const uint32_t flags = X509_get_extension_flags(cert);
  const uint32_t uso = X509_get_key_usage(cert);
  const bool temUso = (flags & EXFLAG_KUSAGE) != 0;
  const bool assina = temUso && (uso & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
  // CA:TRUE makes an authority whatever its key usage says (X509_check_ca alone answers "no"
  // for CA:TRUE without keyCertSign).
  const bool ca = X509_check_ca(cert) != 0 || (flags & EXFLAG_CA) != 0;

  bool estendidoOk = true;
  std::string estendido = "ausente";
  if ((flags & EXFLAG_XKUSAGE) != 0) {
    estendidoOk = false;
    estendido.clear();
    auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr));
    for (int i = 0; eku != nullptr && i < sk_ASN1_OBJECT_num(eku); ++i) {
      const ASN1_OBJECT* o = sk_ASN1_OBJECT_value(eku, i);
      char oid[80] = {};
      OBJ_obj2txt(oid, sizeof oid, o, 1);
      const int nid = OBJ_obj2nid(o);
      const std::string texto = oid;
      // clientAuth and emailProtection are the ICP-Brasil A1/A3 profile's; the others name
      // document signing outright.
      if (nid == NID_client_auth || nid == NID_email_protect || nid == NID_anyExtendedKeyUsage ||
          texto == "1.3.6.1.5.5.7.3.36" || texto == "1.3.6.1.4.1.311.10.3.12" || texto == "1.2.840.113583.1.1.5")
        estendidoOk = true;
      if (!estendido.empty()) estendido += ", ";
      estendido += nid != NID_undef ? std::string(OBJ_nid2sn(nid)) : texto;
    }
    EXTENDED_KEY_USAGE_free(eku);
    if (estendido.empty()) estendido = "vazio";
  }
  ERR_clear_error();
  if (assina && !ca && estendidoOk) return true;
  falha = "certificado impróprio para assinar documentos (uso da chave: " +
          std::string(!temUso ? "ausente" : assina ? "com digitalSignature ou nonRepudiation"
                                                   : "sem digitalSignature nem nonRepudiation") +
          "; autoridade certificadora: " + (ca ? "sim" : "não") + "; uso estendido: " + estendido +
          ((flags & EXFLAG_XKUSAGE) == 0 ? "" : estendidoOk ? " (permite assinar)" : " (não permite assinar documentos)") +
          ")";
  return false;
}

}  // namespace

TConfiancaCertificado AvaliarCertificadoAssinante(std::string_view x509Base64, TDateTime momentoUTC,
                                                  std::string_view documentoEmitente,
                                                  const std::string& caminhoConfiancaAdicional) {
  TOpcoesConfianca opcoes;
  opcoes.CaminhoConfiancaAdicional = caminhoConfiancaAdicional;
  return AvaliarCertificadoAssinante(x509Base64, momentoUTC, documentoEmitente, opcoes);
}

TConfiancaCertificado AvaliarCertificadoAssinante(std::string_view x509Base64, TDateTime momentoUTC,
                                                  std::string_view documentoEmitente,
                                                  const TOpcoesConfianca& opcoes) {
  const auto inicio = std::chrono::steady_clock::now();
  TConfiancaCertificado r;
  ossl::X509Ptr cert;
  try {
    cert = ossl::LerDER(DecodificarBase64(Trim(x509Base64)));
  } catch (const std::exception&) {
    cert.reset();
  }
  if (!cert) {
    r.Falhas.push_back("certificado da assinatura ilegível");
    return r;
  }
  const std::time_t momento = static_cast<std::time_t>(momentoUTC.ToUnixSeconds());
  const std::string& caminhoConfiancaAdicional = opcoes.CaminhoConfiancaAdicional;

  // The chain, with the dates of the authorities above the certificate: first with what is
  // shipped, configured and kept; then, while an authority is missing, with what the missing
  // one's certificate says where to fetch.
  TAchados achados;
  std::unique_ptr<X509_STORE, LiberarStore> store(X509_STORE_new());
  bool adicionalLida = true;
  std::string naoVerificada;  // the unverified chain's line
  std::string foraDaIcp;      // a fetched authority that leads elsewhere
  if (store && ConfiarEmCertificadosPem(store.get(), CadeiaIcpBrasil())) {
    if (!caminhoConfiancaAdicional.empty())
      adicionalLida = ConfiarAdicional(store.get(), caminhoConfiancaAdicional);
    const TPastaAutoridades pasta(opcoes.PastaAutoridades);
    std::vector<ossl::X509Ptr> auxiliares = pasta.Certificados();
    std::vector<std::pair<ossl::X509Ptr, std::string>> origens;  // fetched, and where from
    std::vector<ossl::X509Ptr> cadeia;
    r.IcpBrasil = Conferir(store.get(), cert.get(), auxiliares, momento, achados, &cadeia);
    // (A trusted authority's key identifier with a signature that fails is a certificate
    // tampered with, which the chain's own line tells.)
    if (!r.IcpBrasil && EmissorAusente(achados.Erro) && achados.SemEmissor &&
        NomeConfiavelDeOutraChave(store.get(), achados.SemEmissor.get()))
      foraDaIcp = "certificado não emitido pela ICP-Brasil (a autoridade que o assinou, \"" +
                  Autoridade(X509_get_issuer_name(achados.SemEmissor.get())) +
                  "\", tem o nome de uma autoridade confiável, mas não a sua chave)";
    // One deadline for all the fetching of the verdict: every level, every address, every
    // name resolution.
    TLimitesBusca limites;
    limites.Fim = inicio + std::chrono::milliseconds(opcoes.TempoLimiteBuscaMs);
    limites.TempoLimiteMs = opcoes.TempoLimiteBuscaMs;
    limites.TamanhoMaximo = opcoes.TamanhoMaximoBusca;
    limites.PermitirLoopback = opcoes.PermitirLoopback;
    for (int nivel = 0; !r.IcpBrasil && foraDaIcp.empty() && !opcoes.PastaAutoridades.empty() && nivel < kNiveis &&
                        EmissorAusente(achados.Erro) && achados.SemEmissor &&
                        EmissorDaIcpBrasil(achados.SemEmissor.get(), store.get());
         ++nivel) {
      const TBusca busca = BuscarEmissor(achados.SemEmissor.get(), pasta, limites, auxiliares, origens);
      const std::string nome = NomeComum(X509_get_subject_name(achados.SemEmissor.get()));
      if (busca.Resultado == TBusca::NadaQueAssine)
        foraDaIcp = "certificado não emitido pela ICP-Brasil (" + busca.Endereco +
                    " não trouxe a autoridade que assinou \"" + nome + "\")";
      else if (busca.Resultado == TBusca::Recusado)
        foraDaIcp = "certificado não emitido pela ICP-Brasil (a autoridade que assinou \"" + nome +
                    "\" não é buscada em " + busca.Endereco + ": " + busca.Erro + ")";
      else if (busca.Resultado == TBusca::Indisponivel)
        naoVerificada = "cadeia não verificada: " + Autoridade(X509_get_issuer_name(achados.SemEmissor.get())) +
                        " não disponível (não foi possível obtê-la de " + busca.Endereco + ": " + busca.Erro + ")";
      // A certificate that says nowhere where its issuer is keeps the chain's own line.
      if (busca.Resultado != TBusca::Achou) break;
      r.IcpBrasil = Conferir(store.get(), cert.get(), auxiliares, momento, achados, &cadeia);
    }
    if (r.IcpBrasil) {
      // Kept for the next documents: only what the verified chain holds.
      for (const ossl::X509Ptr& elo : cadeia)
        for (const auto& [obtido, endereco] : origens)
          if (Igual(elo.get(), obtido.get())) pasta.Guardar(obtido.get());
    } else if (!origens.empty() && naoVerificada.empty() && foraDaIcp.empty()) {
      // What was fetched signed the certificate but does not lead to a trusted root.
      std::string nomes;
      for (const auto& [obtido, endereco] : origens)
        nomes += std::string(nomes.empty() ? "" : ", ") + "\"" +
                 NomeComum(X509_get_subject_name(obtido.get())) + "\" (" +
                 CitarTextoDeFora(endereco) + ")";
      foraDaIcp = "certificado não emitido pela ICP-Brasil (a autoridade obtida " + nomes +
                  " não leva a uma raiz da ICP-Brasil: " + DetalheDaCadeia(achados) + ")";
    }
  }
  ERR_clear_error();
  if (!r.IcpBrasil) {
    std::string falha = !foraDaIcp.empty() ? foraDaIcp : !naoVerificada.empty() ? naoVerificada : FalhaDaCadeia(achados);
    r.CadeiaNaoVerificada = foraDaIcp.empty() && !naoVerificada.empty();
    if (!adicionalLida)
      falha += "; a confiança adicional \"" + caminhoConfiancaAdicional + "\" não pôde ser lida";
    r.Falhas.push_back(falha);
  }

  // The certificate's own validity, whatever became of the chain.
  const std::string quando = momentoUTC.Format("dd/mm/yyyy");
  const bool comecou = X509_cmp_time(X509_get0_notBefore(cert.get()), const_cast<std::time_t*>(&momento)) == -1;
  const bool terminou = X509_cmp_time(X509_get0_notAfter(cert.get()), const_cast<std::time_t*>(&momento)) != 1;
  r.ValidoNaAssinatura = comecou && !terminou && achados.AutoridadesForaDaValidade.empty();
  if (!comecou)
    r.Falhas.push_back("certificado ainda não válido na data da assinatura (" + quando +
                       "): válido a partir de " + Data(X509_get0_notBefore(cert.get())));
  else if (terminou)
    r.Falhas.push_back("certificado vencido na data da assinatura (" + quando + "): válido até " +
                       Data(X509_get0_notAfter(cert.get())));
  for (const std::string& autoridade : achados.AutoridadesForaDaValidade)
    r.Falhas.push_back("autoridade certificadora \"" + autoridade + "\" fora da validade na data da assinatura (" +
                       quando + ")");

  // The holder: the issuer's CNPJ root, or an issuer's CPF.
  const TDadosCertificado dados = Dados(cert.get());
  const std::string emitente = SomenteNumeros(documentoEmitente);
  const std::string& doCertificado = dados.CNPJ;
  const bool cpf = emitente.size() == 11;
  r.DoEmitente = cpf ? doCertificado == emitente
                     : emitente.size() == 14 && doCertificado.size() == 14 &&
                           doCertificado.compare(0, 8, emitente, 0, 8) == 0;
  if (!r.DoEmitente) {
    const std::string titular = doCertificado.empty() ? SemTitular(cert.get()) : doCertificado;
    // A number whose check digits fail names no holder, whatever the issuer's number is.
    const bool invalido = doCertificado.empty() && titular.rfind("com CNPJ inválido", 0) == 0;
    r.Falhas.push_back((invalido ? std::string("CNPJ do certificado inválido")
                                 : std::string(cpf ? "CPF" : "CNPJ") + " do certificado diferente do emitente") +
                       " (certificado " + titular + ", emitente " +
                       (emitente.empty() ? std::string("sem número") : emitente) + ")");
  }

  // What the certificate may be used for.
  std::string falhaDeUso;
  r.ParaAssinatura = ParaAssinatura(cert.get(), falhaDeUso);
  if (!r.ParaAssinatura) r.Falhas.push_back(falhaDeUso);
  ERR_clear_error();
  return r;
}

}  // namespace zelt
