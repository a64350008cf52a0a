// fiscal/dfe/zelt_dfe.cpp
// TZeltDFe: construction, the service-address lookup, schema files, Gravar and the funnel.
#include "fiscal/dfe/zelt_dfe.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "fiscal/model/dfe_util.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

std::string EntreAspas(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A letter, a digit or a byte of a character beyond ASCII (accented letters): what the runs
// that make one value (a key, a CNPJ, a word) are made of.
bool ParteDeUmValor(char c) {
  // char may be signed, and a byte such as 0xC3 would then be negative and fail the 0x80 test; the
  // cast makes the ranges compare as 0 to 255.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// texto with "****" wherever segredo stands as a value of its own: an occurrence that a letter
// or digit continues on either side is part of another value (a short numeric password inside
// an access key or a CNPJ) and stays as it is.
std::string MascararValor(const std::string& texto, std::string_view segredo) {
  // front and back need a segredo that is not empty; MascararSegredos passes only those of four
  // bytes or more. A side that ends in punctuation needs no boundary: "#abc" is masked in "x#abc"
  // as well, because "#" cannot continue a word.
  const bool juntaAntes = ParteDeUmValor(segredo.front());
  const bool juntaDepois = ParteDeUmValor(segredo.back());
  std::string r;
  std::size_t copiado = 0;
  for (std::size_t p = texto.find(segredo); p != std::string::npos; p = texto.find(segredo, p)) {
    const std::size_t fim = p + segredo.size();
    const bool continuaAntes = juntaAntes && p > 0 && ParteDeUmValor(texto[p - 1]);
    const bool continuaDepois = juntaDepois && fim < texto.size() && ParteDeUmValor(texto[fim]);
    if (continuaAntes || continuaDepois) {
      // Moves on one byte, not past the whole occurrence, because a valid one may overlap the
      // rejected one. With segredo "ab-ab", the text "xab-ab-ab" is refused at 1 (after "x") and
      // accepted at 4, giving "xab-****". copiado stays put, so the bytes passed over are still
      // copied later.
      ++p;
      continue;
    }
    r.append(texto, copiado, p - copiado);
    r += "****";
    copiado = p = fim;
  }
  r.append(texto, copiado);
  return r;
}

// The facade's settings as the configuration holds them: one owner, nothing copied.
class TConfiguracaoSSLDoComponente final : public TDFeSSLConfiguracao {
 public:
  // Binds references to three parts of the configuration, so that configuration must outlive this
  // object; TZeltDFe's member order sees to it.
  explicit TConfiguracaoSSLDoComponente(TConfiguracoes& c)
      : FGeral(c.Geral()), FWS(c.WebServices()), FCert(c.Certificados()) {}

  // The text getters return references, not copies, so a later setter call can change the text
  // behind a reference that a caller has kept.
  const std::string& URLPFX() const override { return FCert.URLPFX(); }
  void SetURLPFX(std::string_view v) override { FCert.SetURLPFX(v); }
  const std::string& ArquivoPFX() const override { return FCert.ArquivoPFX(); }
  void SetArquivoPFX(std::string_view v) override { FCert.SetArquivoPFX(v); }
  const std::string& DadosPFX() const override { return FCert.DadosPFX(); }
  void SetDadosPFX(std::string_view v) override { FCert.SetDadosPFX(v); }
  const std::string& NumeroSerie() const override { return FCert.NumeroSerie(); }
  void SetNumeroSerie(std::string_view v) override { FCert.SetNumeroSerie(v); }
  const std::string& ModuloPKCS11() const override { return FCert.ModuloPKCS11(); }
  void SetModuloPKCS11(std::string_view v) override { FCert.SetModuloPKCS11(v); }
  TSegredo Senha() const override { return FCert.Senha(); }
  bool SetSenha(std::string_view v) override { return FCert.SetSenha(v); }
  std::uint64_t VersaoCertificado() const override { return FCert.VersaoCertificado(); }

  TSSLCryptLib SSLCryptLib() const override { return FGeral.SSLCryptLib(); }
  void SetSSLCryptLib(TSSLCryptLib v) override { FGeral.SetSSLCryptLib(v); }
  TSSLHttpLib SSLHttpLib() const override { return FGeral.SSLHttpLib(); }
  void SetSSLHttpLib(TSSLHttpLib v) override { FGeral.SetSSLHttpLib(v); }
  TSSLXmlSignLib SSLXmlSignLib() const override { return FGeral.SSLXmlSignLib(); }
  void SetSSLXmlSignLib(TSSLXmlSignLib v) override { FGeral.SetSSLXmlSignLib(v); }

  const std::string& ProxyHost() const override { return FWS.ProxyHost(); }
  void SetProxyHost(std::string_view v) override { FWS.SetProxyHost(v); }
  const std::string& ProxyPort() const override { return FWS.ProxyPort(); }
  void SetProxyPort(std::string_view v) override { FWS.SetProxyPort(v); }
  const std::string& ProxyUser() const override { return FWS.ProxyUser(); }
  void SetProxyUser(std::string_view v) override { FWS.SetProxyUser(v); }
  const std::string& ProxyPass() const override { return FWS.ProxyPass(); }
  void SetProxyPass(std::string_view v) override { FWS.SetProxyPass(v); }
  int TimeOut() const override { return FWS.TimeOut(); }
  void SetTimeOut(int v) override { FWS.SetTimeOut(v); }
  int TimeOutTotal() const override { return FWS.TimeOutTotal(); }
  void SetTimeOutTotal(int v) override { FWS.SetTimeOutTotal(v); }
  bool TimeOutPorThread() const override { return FWS.TimeOutPorThread(); }
  void SetTimeOutPorThread(bool v) override { FWS.SetTimeOutPorThread(v); }
  TSSLType SSLType() const override { return FWS.SSLType(); }
  void SetSSLType(TSSLType v) override { FWS.SetSSLType(v); }
  const std::string& CaminhoCA() const override { return FWS.CaminhoCA(); }
  void SetCaminhoCA(std::string_view v) override { FWS.SetCaminhoCA(v); }
  const std::string& CaminhoCAAssinatura() const override { return FWS.CaminhoCAAssinatura(); }
  void SetCaminhoCAAssinatura(std::string_view v) override { FWS.SetCaminhoCAAssinatura(v); }
  bool VerificarCertificadoServidor() const override { return FWS.VerificarCertificadoServidor(); }
  void SetVerificarCertificadoServidor(bool v) override { FWS.SetVerificarCertificadoServidor(v); }
  const TZeltXmlLimites& LimitesXml() const override { return FGeral.LimitesXml(); }
  void SetLimitesXml(const TZeltXmlLimites& v) override { FGeral.SetLimitesXml(v); }

 private:
  TGeralConf& FGeral;
  TWebServicesConf& FWS;
  TCertificadosConf& FCert;
};

}  // namespace

// Virtual calls made while this constructor runs reach TZeltDFe's own CriarConfiguracoes and
// GetNameSpaceURI, since the derived part does not exist yet. That is why a component with its own
// configuration takes the TAdiarCriacao constructor.
TZeltDFe::TZeltDFe() { Inicializar(); }

// Members go in reverse order of declaration: the facade first, then its view of the settings,
// then the configuration that both lean on. The mail and transmitter links are plain pointers and
// are not freed.
TZeltDFe::~TZeltDFe() = default;

std::unique_ptr<TConfiguracoes> TZeltDFe::CriarConfiguracoes() {
  return std::make_unique<TConfiguracoes>(this);
}

// The order matters: the settings view takes references into the configuration, and the facade
// takes the view. The service table and the schema list start empty and are filled at first use.
void TZeltDFe::Inicializar() {
  FPSeparadorVersaoSchema = "_v";
  FPConfiguracoes = CriarConfiguracoes();
  FConfiguracaoSSL = std::make_unique<TConfiguracaoSSLDoComponente>(*FPConfiguracoes);
  FSSL = std::make_unique<TDFeSSL>(*FConfiguracaoSSL);
  // Lines from the facade take the same route as the component's own, so secrets are masked in
  // them too. The lambda keeps this, which stays valid because the component cannot be copied and
  // owns the facade.
  FSSL->SetRegistroLog([this](const std::string& linha) { FazerLog(linha); });
  FSSL->SetNameSpaceURI(GetNameSpaceURI());
  FListaDeSchemas.clear();
  FPathSchemas.clear();

  FPIniParams = TZeltIniFile();
  FPIniParamsCarregado = false;
}

// The pointer is tested for null and not dereferenced, so a component can pass itself while it is
// being destroyed. Null leaves the link alone.
void TZeltDFe::Notificar(TZeltMail* removido) {
  if (removido != nullptr && FMAIL != nullptr) FMAIL = nullptr;
}

void TZeltDFe::Notificar(TZeltIntegrador* removido) {
  if (removido != nullptr && FIntegrador != nullptr) FIntegrador = nullptr;
}

// ---- service-address table ----

void TZeltDFe::CarregarIniServicos(bool apenasSeNecessario) {
  // The lookups below call with true, so a change to Params after the first load shows only once
  // someone calls this with false.
  if (apenasSeNecessario && FPIniParamsCarregado) return;
  TWebServicesConf& ws = FPConfiguracoes->WebServices();
  // Lines already in Params are used as they stand, even on a forced reload; LerParams runs only
  // when there are none.
  if (ws.Params().empty()) ws.LerParams();
  std::string texto;
  for (const std::string& linha : ws.Params()) {
    texto += linha;
    texto += '\n';
  }
  FPIniParams.SetText(texto);
  // Set last: if LerParams or SetText raises, the table still counts as not loaded and the next
  // lookup tries again.
  FPIniParamsCarregado = true;
}

// Tries the exact versioned key, then the highest version not above the wanted one, then the bare
// service name. With keys for 3.10 and 4.00, asking 3.50 picks 3.10 and sets versao to 3.10. A
// bare key, or no key, sets versao to 0; a missing section leaves versao as it came.
void TZeltDFe::LerServicoChaveDeParams(const std::string& nomeSessao,
                                       const std::string& nomeServico, double& versao,
                                       std::string& url) {
  url.clear();
  double a = versao;
  CarregarIniServicos(true);
  if (!FPIniParams.SectionExists(nomeSessao)) return;

  // The underscore closes the service name, so a longer service name that merely starts with this
  // one does not match.
  const std::string prefixo = Maiusculas(nomeServico + "_");
  std::string chave = prefixo + FormatarDecimal(a, 2);
  // An empty text means the key is absent or listed without an address. Both go to the scan, where
  // a listed empty key at the wanted version wins again: url stays empty but versao stays above 0,
  // which is how LerServicoDeParams tells the two cases apart.
  if (FPIniParams.ReadString(nomeSessao, chave).empty()) a = 0;
  if (a == 0) {
    for (const std::string& k : FPIniParams.ReadSection(nomeSessao)) {
      const std::string maiuscula = Maiusculas(k);
      if (!ComecaCom(maiuscula, prefixo)) continue;
      // A suffix that is no number reads as 0 and can never beat a, which starts at 0 here.
      const double v = LerDoubleDef(maiuscula.substr(prefixo.size()), 0);
      if (v > a && v <= versao) {
        a = v;
        chave = k;
      }
    }
  }
  versao = a;
  url = FPIniParams.ReadString(nomeSessao, a > 0 ? chave : nomeServico);
}

void TZeltDFe::LerServicoDeParams(const std::string& modeloDFe, const std::string& uf,
                                  TpcnTipoAmbiente tipoAmbiente, const std::string& nomeServico,
                                  double& versao, std::string& url, std::string& servico,
                                  std::string& soapAction) {
  if (modeloDFe.empty()) throw EZeltDFeException("ModeloDFe não pode ser vazio");
  if (uf.empty()) throw EZeltDFeException("UF não pode ser vazia");
  CarregarIniServicos(true);

  const std::string& recurso = FPConfiguracoes->WebServices().ResourceName();
  // The section name joins model, state and environment, as in "NFe_SP_H"; an environment other
  // than production gives "H".
  std::string sessao =
      modeloDFe + "_" + uf + "_" + (tipoAmbiente == TpcnTipoAmbiente::taProducao ? "P" : "H");

  // Works on a copy, because each lookup overwrites its version and the caller's versao must still
  // hold the wanted one for the next section.
  double v = versao;
  // A key the section lists with no address says the authority has none for the service at
  // that version: the lookup ends there, with no address, instead of following "Usar" or
  // falling back to an older layout's address.
  bool semEndereco = false;
  const auto lerSessao = [&]() {
    LerServicoChaveDeParams(sessao, nomeServico, v, url);
    // The section test is needed because a missing section leaves v at the wanted version, which
    // would look like a versioned key found empty. With v at 0, only a bare key that is really
    // listed counts.
    semEndereco = url.empty() && FPIniParams.SectionExists(sessao) &&
                  (v > 0 || FPIniParams.ValueExists(sessao, nomeServico));
    // The WSDL namespace and SOAP action sit in the sections this one names; their lookups
    // take the version found for the address and leave it alone.
    double vw = v;
    // Cleared on each pass, so the namespace and action come from the section where the lookup
    // ends, not from one that only redirected to it.
    servico.clear();
    const std::string sessaoWSDL = FPIniParams.ReadString(sessao, "WSDL");
    if (!sessaoWSDL.empty()) LerServicoChaveDeParams(sessaoWSDL, nomeServico, vw, servico);
    double vs = v;
    soapAction.clear();
    const std::string sessaoSoap = FPIniParams.ReadString(sessao, "SoapAction");
    if (!sessaoSoap.empty()) LerServicoChaveDeParams(sessaoSoap, nomeServico, vs, soapAction);
  };
  lerSessao();

  // Sections already followed; a section met again closes a circle. Names compare whole
  // (letter case ignored, as sections do), never one name inside another.
  std::vector<std::string> visitadas;
  // Follows "Usar" until an address or an explicit empty key turns up. If A points to B and B back
  // to A, the third pass finds A among the visited and raises; since a section cannot be followed
  // twice, the loop must end.
  while (url.empty() && !semEndereco) {
    for (const std::string& s : visitadas)
      if (IgualSemCaixa(s, sessao))
        throw EZeltDFeException("Redirecionamento circular detectado: Sessão " +
                                EntreAspas(sessao) + " no arquivo " + EntreAspas(recurso));
    visitadas.push_back(sessao);
    // The key lookup is silent about a missing section, so this is where it is reported, for the
    // first section as well as for a redirected one.
    if (!FPIniParams.SectionExists(sessao))
      throw EZeltDFeException("Sessão " + EntreAspas(sessao) + ", não encontrada no arquivo " +
                              EntreAspas(recurso));
    const std::string usar = FPIniParams.ReadString(sessao, "Usar");
    if (usar.empty())
      throw EZeltDFeException("URL para o serviço " + EntreAspas(nomeServico) +
                              " não encontrada na sessão " + EntreAspas(sessao) + " no arquivo " +
                              EntreAspas(recurso));
    sessao = usar;
    // The failed lookup may have set v to 0; without this reset the next section would be searched
    // by the bare name alone.
    v = versao;
    lerSessao();
  }

  // CaminhoSchema is called for the version it returns; its path is dropped. The search starts
  // from the wanted version, not the address's: wanted 4.00, address under 3.10 and a 4.00 schema
  // on disk give 4.00. A folder without schema files raises here, even when an address was found.
  const std::string schema = NomeSchemaDoServico(nomeServico);
  if (!schema.empty()) {
    double vs = versao;
    CaminhoSchema(schema, vs);
    if (vs > 0) v = vs;
  }
  // With v at 0 (a bare key and no schema version) the caller keeps the version it asked for.
  if (v > 0) versao = v;
}

void TZeltDFe::LerServicoDeParams(const std::string& modeloDFe, const std::string& uf,
                                  TpcnTipoAmbiente tipoAmbiente, const std::string& nomeServico,
                                  double& versao, std::string& url) {
  std::string servico, soapAction;
  LerServicoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, versao, url, servico, soapAction);
}

// versaoBase is a by-value copy that the lookup updates in place, so the caller's variable is
// untouched. Errors of the lookup pass through.
double TZeltDFe::LerVersaoDeParams(const std::string& modeloDFe, const std::string& uf,
                                   TpcnTipoAmbiente tipoAmbiente, const std::string& nomeServico,
                                   double versaoBase) {
  std::string url;
  LerServicoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, versaoBase, url);
  return versaoBase;
}

std::string TZeltDFe::LerURLDeParams(const std::string& modeloDFe, const std::string& uf,
                                     TpcnTipoAmbiente tipoAmbiente, const std::string& nomeServico,
                                     double versaoBase) {
  std::string url;
  LerServicoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, versaoBase, url);
  return url;
}

// ---- schemas ----

std::string TZeltDFe::NomeSchemaDoServico(const std::string&) const { return {}; }

std::string TZeltDFe::VersaoDoNomeSchema(const std::string& nomeArquivo) const {
  const std::size_t ini = nomeArquivo.find(FPSeparadorVersaoSchema);
  if (ini == std::string::npos) return {};
  const std::size_t inicioVersao = ini + FPSeparadorVersaoSchema.size();
  // Only the search is done in lower case; the version is cut from the original name, so
  // "nfe_v4.00.XSD" also gives "4.00".
  const std::size_t fim = Minusculas(nomeArquivo).find(".xsd", inicioVersao);
  if (fim == std::string::npos) return {};
  return nomeArquivo.substr(inicioVersao, fim - inicioVersao);
}

std::string TZeltDFe::VersaoParaTexto(double versao) const {
  return versao <= 0 ? std::string() : FormatarDecimal(versao, 2);
}

double TZeltDFe::TextoParaVersao(const std::string& texto) const { return LerDoubleDef(texto, 0); }

std::string TZeltDFe::CaminhoSchema(const std::string& nomeSchema, double& versao) {
  if (nomeSchema.empty()) return {};
  const std::string pasta = FPConfiguracoes->Arquivos().PathSchemas();
  // The file list is kept between calls and belongs to one folder; a changed PathSchemas drops it.
  // Files added to the same folder later are not seen while the list is filled.
  if (pasta != FPathSchemas) {
    FListaDeSchemas.clear();
    FPathSchemas = pasta;
  }
  if (FListaDeSchemas.empty()) {
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from raising a filesystem error; it
    // ends as an empty list and gets the message below. An empty list is not remembered as read,
    // so the next call looks at the folder again.
    for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim;
         it.increment(ec)) {
      const std::string nome = it->path().filename().string();
      if (TerminaCom(Minusculas(nome), ".xsd") && it->is_regular_file(ec))
        FListaDeSchemas.push_back(nome);
    }
    // Directory order is unspecified; sorting makes the choice repeatable when several names would
    // fit.
    std::sort(
        FListaDeSchemas.begin(), FListaDeSchemas.end(),
        [](const std::string& a, const std::string& b) { return Minusculas(a) < Minusculas(b); });
    if (FListaDeSchemas.empty())
      throw EZeltDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
  }

  // Version 4 of "nfe" looks for "nfe_v4.00.xsd", version 0 for plain "nfe.xsd".
  const std::string procurado =
      versao != 0 ? nomeSchema + FPSeparadorVersaoSchema + VersaoParaTexto(versao) + ".xsd"
                  : nomeSchema + ".xsd";
  std::string resultado;
  double encontrada = 0;
  for (const std::string& nome : FListaDeSchemas) {
    if (IgualSemCaixa(nome, procurado)) {  // the file's own spelling is what opens on disk
      resultado = nome;
      encontrada = versao;
      break;
    }
  }
  if (resultado.empty() && versao > 0) {
    const std::string prefixo = nomeSchema + FPSeparadorVersaoSchema;
    for (const std::string& nome : FListaDeSchemas) {
      if (!ComecaCom(nome, prefixo)) continue;
      const double v = TextoParaVersao(VersaoDoNomeSchema(nome));
      // Keeps the highest version not above the wanted one: with 3.10 and 4.00 on disk, 3.50 gives
      // 3.10. On equal versions the first in sorted order stays.
      if (v > 0 && v <= versao && v > encontrada) {
        encontrada = v;
        resultado = nome;
      }
    }
  }
  // 0 comes out both when nothing fits and when an unversioned file was found; only the returned
  // path tells them apart.
  versao = encontrada;
  // Folder and name are joined as they are, so PathSchemas has to end with a separator.
  return resultado.empty() ? resultado : pasta + resultado;
}

// ---- files and the funnel ----

bool TZeltDFe::Gravar(const std::string& nomeArquivo, const std::string& conteudoXML,
                      const std::string& aPath, bool conteudoEhUTF8, bool sincronizar) {
  try {
    const std::filesystem::path caminho(nomeArquivo);
    const std::string nome = caminho.filename().string();
    // A nomeArquivo ending in a separator has no file name and fails here; being raised inside the
    // try, the error still passes the funnel.
    if (nome.empty()) throw EZeltDFeException("Nome de arquivo não informado");
    std::string pasta = caminho.parent_path().string();
    if (pasta.empty()) pasta = aPath;
    if (pasta.empty()) pasta = FPConfiguracoes->Arquivos().PathSalvar();
    pasta = IncluirSeparador(pasta);

    std::string texto = SubstituirTudo(conteudoXML, "<-><->", "");
    // A text that declares UTF-8 is not converted, and conteudoEhUTF8 then plays no part.
    if (!DeclaraUTF8(texto)) {
      // The text is UTF-8 in memory; bytes that are not (a text from outside marked as not
      // UTF-8) are read as Windows-1252. Its own declaration gives way to the UTF-8 one.
      if (!conteudoEhUTF8 && !Utf8Valido(texto)) texto = Windows1252ParaUtf8(texto);
      texto = std::string(kDeclaracaoUTF8) + SemDeclaracao(texto);
    }

    CriarPastas(pasta);
    GravarArquivo(pasta + nome, texto, true, sincronizar);
    return true;
  } catch (const EZeltDFeException& e) {
    // The component's own errors are caught apart from the rest so that they keep their message
    // and type: throw alone passes on the same exception, without the "Erro ao salvar." prefix.
    bool tratado = false;
    FazerLog(std::string("ERRO: ") + e.what(), tratado);
    if (!tratado) throw;
    return false;
  } catch (const std::exception& e) {
    // Returns only when the handler marked the error handled, so the false below means handled,
    // not ignored.
    GerarException("Erro ao salvar.", &e);
    return false;
  }
}

void TZeltDFe::FazerLog(const std::string& msg, bool& tratado) {
  // Reset before the handler runs: with no handler, or one that leaves the flag alone, the error
  // counts as not handled and the caller raises it.
  tratado = false;
  if (!msg.empty() && OnGerarLog) OnGerarLog(MascararSegredos(msg), tratado);
}

void TZeltDFe::FazerLog(const std::string& msg) {
  bool tratado = false;
  FazerLog(msg, tratado);
}

void TZeltDFe::GerarException(const std::string& msg, const std::exception* causa) {
  std::string texto = msg;
  if (causa != nullptr)
    texto = msg.empty() ? std::string(causa->what()) : msg + "\r\n" + causa->what();
  bool tratado = false;
  FazerLog("ERRO: " + texto, tratado);
  // Masked again because FazerLog masked only its own copy of the line.
  if (!tratado) throw EZeltDFeException(MascararSegredos(texto));
}

std::string TZeltDFe::MascararSegredos(std::string texto) const {
  // The configuration holds every secret the facade uses; each plain copy is wiped after.
  std::vector<TSegredo> segredos = FPConfiguracoes->Segredos();
  // Longest first, since one secret may hold another: with "abcd" and "abcd-99", masking the
  // shorter first would turn "abcd-99" into "****-99" and leave its tail readable.
  std::sort(segredos.begin(), segredos.end(), [](const TSegredo& a, const TSegredo& b) {
    return a.Texto().size() > b.Texto().size();
  });
  for (const TSegredo& s : segredos)
    if (s.Texto().size() >= 4) texto = MascararValor(texto, s.Texto());
  return texto;
}

// State and zone setting are read at each call, so a changed configuration counts from the next
// one. relogio is handed on, which lets a caller supply its own clock.
TDateTime AgoraNoFusoConfigurado(const TZeltDFe& dfe, const TRelogio& relogio) {
  const TWebServicesConf& ws = dfe.Configuracoes().WebServices();
  return AgoraNoFusoConfigurado(ws.UF(), ws.TimeZoneConf(), relogio);
}

}  // namespace zelt
