// apps/nfce/conciliacao.cpp
#include "apps/nfce/conciliacao.hpp"

#include <cctype>
#include <exception>
#include <optional>
#include <system_error>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/services/lote_nfe.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/respostas_sefaz.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

namespace {

constexpr const char* kVersaoServico = "4.00";

bool Denegacao(int cStat) { return ClasseDaResposta(cStat) == TClasseResposta::Denegacao; }

// Whether the last request failed before any connection was made (the transport's codes: the
// name not resolved, the connection refused, the connection not made in time), so that no
// byte of it can have left. Any failure after the connection is not so.
bool NaoConectou(TZeltNFe& nfe) {
  TDFeSSL& ssl = nfe.SSL();
  return ssl.HTTPResultCode() == 0 && ServidorNaoAlcancado(ssl.InternalErrorCode());
}

// The protNFe element of an answer message, standalone; "" when it has none or does not parse.
std::string ProtocoloDaResposta(const std::string& retWS) {
  if (retWS.empty()) return {};
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(retWS);
    const TZeltXmlNode prot = doc.Root().FindAnyNs("protNFe");
    return prot.IsNull() ? std::string() : prot.OuterXml();
  } catch (const std::exception&) {
    return {};
  }
}

// A value of the protocol's infProt by its local name.
std::string CampoDoProtocolo(const std::string& protocolo, const char* nome) {
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(protocolo);
    const TZeltXmlNode inf = doc.Root().FindAnyNs("infProt");
    if (inf.IsNull()) return {};
    const TZeltXmlNode campo = inf.FindAnyNs(nome);
    return campo.IsNull() ? std::string() : campo.Content();
  } catch (const std::exception&) {
    return {};
  }
}

NotaFiscal* NotaDaChave(TZeltNFe& nfe, const std::string& chave) {
  TNotasFiscais& notas = nfe.NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i)
    if (notas[i].NumID() == chave) return &notas[i];
  return nullptr;
}

// A denial: the protocol is kept with the document as its processed text (the authority keeps
// the document too, as denied). A protocol of another key is no denial of ours.
bool ProcessarDenegacao(TZeltNFe& nfe, const std::string& chave, const std::string& retWS,
                        const TDFeWebService& servico, TDesfechoEnvio& d) {
  const std::string protocolo = ProtocoloDaResposta(retWS);
  if (protocolo.empty() || CampoDoProtocolo(protocolo, "chNFe") != chave) return false;
  d.Situacao = TSituacaoNFCe::Denegada;
  d.Protocolo = CampoDoProtocolo(protocolo, "nProt");
  if (NotaFiscal* nota = NotaDaChave(nfe, chave)) {
    TProcNFe& p = nota->NFe().procNFe;
    p.cStat = d.cStat;
    p.chNFe = chave;
    p.nProt = d.Protocolo;
    p.xMotivo = d.Motivo;
    p.XML_prot = protocolo;
    ProcessarNota(nfe, *nota, protocolo, kVersaoServico, servico);
  }
  return true;
}

}  // namespace

const char* NomeDaSituacao(TSituacaoNFCe s) {
  switch (s) {
    case TSituacaoNFCe::Autorizada: return "autorizada";
    case TSituacaoNFCe::Denegada: return "denegada";
    case TSituacaoNFCe::Cancelada: return "cancelada";
    case TSituacaoNFCe::Rejeitada: return "rejeitada";
    case TSituacaoNFCe::NaoEncontrada: return "não encontrada na SEFAZ";
    case TSituacaoNFCe::Indefinida: return "sem resposta conclusiva";
    case TSituacaoNFCe::NaoEnviada: return "não enviada (sem conexão)";
    case TSituacaoNFCe::NaoProcessada: return "não processada (serviço indisponível)";
  }
  return "";
}

std::string ChaveCitada(std::string_view xMotivo) {
  const std::size_t marca = xMotivo.find("chNFe");
  std::size_t i = marca == std::string_view::npos ? 0 : marca;
  while (i < xMotivo.size()) {
    if (!std::isdigit(static_cast<unsigned char>(xMotivo[i]))) {
      ++i;
      continue;
    }
    std::size_t fim = i;
    while (fim < xMotivo.size() && std::isdigit(static_cast<unsigned char>(xMotivo[fim]))) ++fim;
    if (fim - i == 44) return std::string(xMotivo.substr(i, 44));
    i = fim;
  }
  return {};
}

TDesfechoEnvio ConsultarChave(TZeltNFe& nfe, const std::string& chave) {
  TDesfechoEnvio d;
  d.Chave = chave;
  d.Consultada = true;
  TNFeConsulta& consulta = nfe.WebServices().Consulta();
  try {
    consulta.Clear();
    consulta.SetNFeChave(chave);
    consulta.ExtrairEventos = false;
    consulta.Executar();
  } catch (const std::exception& e) {
    d.Situacao = TSituacaoNFCe::Indefinida;
    d.cStat = consulta.cStat();
    d.Motivo = e.what();
    return d;
  }
  d.cStat = consulta.cStat();
  d.Motivo = consulta.XMotivo();
  d.Protocolo = consulta.Protocolo();
  if (TZeltNFe::CstatProcessado(d.cStat)) {
    d.Situacao = TSituacaoNFCe::Autorizada;
    d.XmlProtocolo = ProtocoloDaResposta(consulta.RetWS);
  } else if (TZeltNFe::CstatCancelada(d.cStat)) {
    d.Situacao = TSituacaoNFCe::Cancelada;
    // The component names the cancellation's protocol; the authorization's is the protNFe's.
    d.ProtocoloAutorizacao = CampoDoProtocolo(ProtocoloDaResposta(consulta.RetWS), "nProt");
  } else if (d.cStat == 217) {
    d.Situacao = TSituacaoNFCe::NaoEncontrada;
  } else if (d.cStat == 561 || d.cStat == 562) {
    // The number is there under another key (another month or numeric code): this key is
    // unknown, and the number is that document's.
    d.Situacao = TSituacaoNFCe::NaoEncontrada;
    d.ChaveCitada = ChaveCitada(d.Motivo);
  } else if (!(Denegacao(d.cStat) && ProcessarDenegacao(nfe, chave, consulta.RetWS, consulta, d))) {
    d.Situacao = TSituacaoNFCe::Indefinida;
  }
  return d;
}

TDesfechoEnvio EnviarEConferir(TZeltNFe& nfe, std::int64_t lote, const TGravarLog& log) {
  TNotasFiscais& notas = nfe.NotasFiscais();
  const std::string chave = notas[0].NumID();
  TNFeRecepcao& envio = nfe.WebServices().Enviar();
  TDesfechoEnvio d;
  d.Chave = chave;
  std::string falha;
  try {
    nfe.EnviarAssinadas(std::to_string(lote), true, false);
    d.Situacao = TSituacaoNFCe::Autorizada;
    d.cStat = notas[0].NFe().procNFe.cStat;
    d.Motivo = notas[0].NFe().procNFe.xMotivo;
    d.Protocolo = notas[0].NFe().procNFe.nProt;
    return d;
  } catch (const std::exception& e) {
    falha = e.what();
  }
  d.cStat = envio.cStat();
  d.Motivo = falha;

  // What a definitive answer says for itself.
  const bool respondeu = !envio.RetWS.empty();
  if (respondeu && Denegacao(d.cStat) && ProcessarDenegacao(nfe, chave, envio.RetWS, envio, d))
    return d;
  const TClasseResposta classe = ClasseDaResposta(d.cStat);
  if (respondeu && classe == TClasseResposta::NumeroDeOutra) {
    d.Situacao = TSituacaoNFCe::Rejeitada;
    d.ChaveCitada = ChaveCitada(envio.xMotivo());
    return d;
  }
  // No connection was ever made: nothing of the document reached the authority.
  if (!respondeu && NaoConectou(nfe)) {
    d.Situacao = TSituacaoNFCe::NaoEnviada;
    log("Envio da NFC-e " + chave + " sem conexão com a SEFAZ: " + falha);
    return d;
  }
  // The authority says why it took nothing: it could not now, or it never will take this
  // document as it is. "Already authorized" (204) is settled by the consultation, like an
  // answer that never came.
  if (respondeu && classe == TClasseResposta::Indisponivel) {
    d.Situacao = TSituacaoNFCe::NaoProcessada;
    log("Envio da NFC-e " + chave + " não processado pela SEFAZ [" + std::to_string(d.cStat) +
        "]: " + falha);
    return d;
  }
  if (respondeu && classe == TClasseResposta::RecusaConteudo) {
    d.Situacao = TSituacaoNFCe::Rejeitada;
    return d;
  }

  TDesfechoEnvio c = ConsultarChave(nfe, chave);
  log("Envio da NFC-e " + chave + " sem resposta conclusiva (" + falha + "); consulta: " +
      NomeDaSituacao(c.Situacao) + (c.cStat != 0 ? " [" + std::to_string(c.cStat) + "] " : " ") +
      c.Motivo);
  if (c.Situacao == TSituacaoNFCe::NaoEncontrada || c.Situacao == TSituacaoNFCe::Indefinida)
    c.Motivo = falha + (c.Situacao == TSituacaoNFCe::Indefinida ? " (consulta: " + c.Motivo + ")" : "");
  return c;
}

bool EhChaveDeAcesso(std::string_view texto) {
  if (texto.size() != 44) return false;
  for (const char c : texto)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'Z')) return false;
  return ConferirChaveDeAcesso(texto);
}

std::string ChaveDaContingencia(std::string_view chaveOnline) {
  if (!EhChaveDeAcesso(chaveOnline)) return {};
  std::string chave(chaveOnline.substr(0, 43));
  chave[34] = '9';
  int digito = 0;
  if (!DigitoDaChaveDeAcesso(chave, digito)) return {};
  return chave + static_cast<char>('0' + digito);
}

fs::path ArquivoDaNFCe(const fs::path& pasta, const std::string& chave) {
  return pasta / (chave + "-nfe.xml");
}

namespace {
fs::path ArquivoDaPendencia(const fs::path& pasta, const std::string& chave) {
  return pasta / (chave + "-pendente.ini");
}
}  // namespace

void GravarChaveOnline(const fs::path& pasta, const std::string& chave,
                       const std::string& chaveOnline) {
  TZeltIniFile ini(ArquivoDaPendencia(pasta, chave));
  ini.WriteString("Pendente", "ChaveOnline", chaveOnline);
  GravarArquivo(ArquivoDaPendencia(pasta, chave), ini.Text());
}

std::optional<TZeltIniFile> LerIniDoCaixa(const fs::path& arquivo, std::string& porque) {
  porque.clear();
  std::error_code ec;
  const fs::file_status estado = fs::symlink_status(arquivo, ec);
  if (ec || estado.type() == fs::file_type::not_found) return std::nullopt;
  try {
    if (estado.type() != fs::file_type::regular)
      throw EZeltException(estado.type() == fs::file_type::directory ? "há uma pasta no lugar dele"
                                                                      : "não é um arquivo comum");
    const std::string texto = LerArquivo(arquivo, kTamanhoMaximoDaMarca);
    if (texto.size() > kTamanhoMaximoDaMarca)
      throw EZeltException("tem mais de " + std::to_string(kTamanhoMaximoDaMarca / 1024) +
                           " KB, e o que o caixa grava tem poucas linhas");
    // The till writes only text: a NUL byte is a damaged file, never another encoding to try.
    if (texto.find('\0') != std::string::npos) throw EZeltException("tem bytes nulos: está danificado");
    TZeltIniFile ini;
    ini.SetText(texto);
    return ini;
  } catch (const std::exception& e) {
    porque = e.what();
    return std::nullopt;
  }
}

std::string LerChaveOnline(const fs::path& pasta, const std::string& chave, const TGravarLog& log,
                           bool* ilegivel) {
  if (ilegivel != nullptr) *ilegivel = false;
  const fs::path arquivo = ArquivoDaPendencia(pasta, chave);
  std::string porque;
  const std::optional<TZeltIniFile> ini = LerIniDoCaixa(arquivo, porque);
  if (!porque.empty()) {
    if (ilegivel != nullptr) *ilegivel = true;
    if (log)
      log("O registro de pendência " + arquivo.string() + " não pôde ser lido (" + porque +
          ") e foi ignorado: a NFC-e online que a NFC-e " + chave + " substituiu, se houver, é a "
          "que o banco de dados guarda a regularizar. É um controle do próprio caixa: pode ser "
          "apagado.");
    return {};
  }
  if (!ini) return {};
  const std::string chaveOnline = Trim(ini->ReadString("Pendente", "ChaveOnline"));
  return EhChaveDeAcesso(chaveOnline) ? chaveOnline : std::string();
}

void RemoverPendencia(const fs::path& pasta, const std::string& chave) {
  std::error_code ec;
  fs::remove(ArquivoDaPendencia(pasta, chave), ec);
}

namespace {

fs::path ArquivoSemValor(const fs::path& pasta, const std::string& chave) {
  return pasta / (chave + "-semvalor.ini");
}

// The mark's keys, read within kTamanhoMaximoDaMarca: another file under its name (a neighbour's
// write on a shared folder, a disk's fault) is never loaded whole. Empty when there is no mark,
// or it says nothing (log says why).
TZeltIniFile LerMarcaSemValor(const fs::path& pasta, const std::string& chave, const TGravarLog& log) {
  if (!EhChaveDeAcesso(chave)) return {};
  const fs::path arquivo = ArquivoSemValor(pasta, chave);
  std::string porque;
  std::optional<TZeltIniFile> ini = LerIniDoCaixa(arquivo, porque);
  // Said without a verdict: what the run then does with the document (holds it, or sends it
  // when nothing else says it is never valid) goes to the log on its own.
  if (!porque.empty() && log)
    log("A marca de NFC-e sem valor " + arquivo.string() + " não pôde ser lida (" + porque +
        "): o motivo e a nova NFC-e que ela diria da NFC-e " + chave + " ficam de fora.");
  return ini ? std::move(*ini) : TZeltIniFile();
}

}  // namespace

void MarcarSemValor(const fs::path& pasta, const std::string& chave, const std::string& motivo,
                    const std::string& substituta, int cStat) {
  // Every key is written here: nothing of a mark already there needs to be read.
  TZeltIniFile ini;
  ini.WriteString("SemValor", "Motivo", motivo);
  if (!substituta.empty()) ini.WriteString("SemValor", "Substituta", substituta);
  if (cStat > 0) ini.WriteString("SemValor", "Codigo", std::to_string(cStat));
  GravarArquivo(ArquivoSemValor(pasta, chave), ini.Text());
}

int CodigoSemValor(const fs::path& pasta, const std::string& chave, const TGravarLog& log) {
  return static_cast<int>(LerMarcaSemValor(pasta, chave, log).ReadInteger("SemValor", "Codigo", 0));
}

std::string SubstitutaSemValor(const fs::path& pasta, const std::string& chave, const TGravarLog& log) {
  const std::string substituta = Trim(LerMarcaSemValor(pasta, chave, log).ReadString("SemValor", "Substituta"));
  return EhChaveDeAcesso(substituta) && substituta != chave ? substituta : std::string();
}

void RemoverMarcaSemValor(const fs::path& pasta, const std::string& chave) {
  if (!EhChaveDeAcesso(chave)) return;
  std::error_code ec;
  fs::remove(ArquivoSemValor(pasta, chave), ec);
  if (ec) throw EZeltException("Falha ao remover " + ArquivoSemValor(pasta, chave).string() + ": " + ec.message());
}

bool SemValor(const fs::path& pasta, const std::string& chave) {
  std::error_code ec;
  return EhChaveDeAcesso(chave) && fs::exists(ArquivoSemValor(pasta, chave), ec);
}

std::string MotivoSemValor(const fs::path& pasta, const std::string& chave, const TGravarLog& log) {
  return LerMarcaSemValor(pasta, chave, log).ReadString("SemValor", "Motivo");
}

}  // namespace zelt::nfce
