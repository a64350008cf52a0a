// apps/nfce/arquivos_nfce.cpp
#include "apps/nfce/arquivos_nfce.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include "apps/nfce/identidade_caixa.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/marcacao.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

constexpr std::size_t kPrimeiraLinhaMaxima = 64 * 1024;

// A transport failure's text ends with whatever the server answered: a SOAP envelope, a proxy's
// HTML page, sometimes cut short after a few kilobytes. The cashier reading Mensagem needs the
// reason, not the markup; the log keeps the whole text.

constexpr std::size_t npos = std::string_view::npos;

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool InicioDeNome(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool CaractereDeNome(char c) {
  return InicioDeNome(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

char MinusculaAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ComecaSemCaixa(std::string_view texto, std::size_t pos, std::string_view prefixo) {
  if (pos > texto.size() || texto.size() - pos < prefixo.size()) return false;
  for (std::size_t i = 0; i < prefixo.size(); ++i)
    if (MinusculaAscii(texto[pos + i]) != MinusculaAscii(prefixo[i])) return false;
  return true;
}

bool IgualSemCaixaAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ComecaSemCaixa(a, 0, b);
}

// The name of the start tag at pos ("soap:Fault" for "<soap:Fault>"); empty when none starts there.
std::string_view NomeDaTag(std::string_view texto, std::size_t pos) {
  if (pos + 1 >= texto.size() || texto[pos] != '<' || !InicioDeNome(texto[pos + 1])) return {};
  std::size_t fim = pos + 1;
  while (fim < texto.size() && CaractereDeNome(texto[fim])) ++fim;
  return texto.substr(pos + 1, fim - pos - 1);
}

std::string_view NomeLocal(std::string_view nome) {
  const std::size_t dois = nome.rfind(':');
  return dois == npos ? nome : nome.substr(dois + 1);
}

std::size_t FimDaLinha(std::string_view texto, std::size_t pos) {
  const std::size_t q = texto.find_first_of("\r\n", pos);
  return q == npos ? texto.size() : q;
}

// Where an answer body starts: an XML declaration, a document type, or an element that opens a
// SOAP or HTML answer (Envelope, Fault, html, anything of a "soap..." prefix, in any case).
// An authority's own messages hold no such text.
std::size_t InicioDaMarcacao(std::string_view texto) {
  for (std::size_t i = texto.find('<'); i != npos; i = texto.find('<', i + 1)) {
    if (ComecaSemCaixa(texto, i + 1, "?xml") || ComecaSemCaixa(texto, i + 1, "!doctype")) return i;
    const std::string_view nome = NomeDaTag(texto, i);
    if (nome.empty()) continue;
    const std::size_t depois = i + 1 + nome.size();
    if (depois < texto.size() && !Branco(texto[depois]) && texto[depois] != '>' &&
        texto[depois] != '/')
      continue;
    const std::string_view local = NomeLocal(nome);
    const std::string_view prefixo = nome.substr(0, nome.size() - local.size());
    if (IgualSemCaixaAscii(local, "envelope") || IgualSemCaixaAscii(local, "fault") ||
        IgualSemCaixaAscii(local, "html") || ComecaSemCaixa(prefixo, 0, "soap"))
      return i;
  }
  return npos;
}

// Where the body that starts at inicio ends: past its root element's end tag. A body cut short
// (no end tag) runs to the end of the line its last tag is on: the lines after it are the
// message's own text again, a note of the cut or the closing of the caller's brackets.
std::size_t FimDaMarcacao(std::string_view texto, std::size_t inicio) {
  std::size_t pos = inicio;  // past the declarations, comments and document type
  std::size_t p = pos;
  while (true) {
    p = pos;
    while (p < texto.size() && Branco(texto[p])) ++p;
    const std::string_view aqui = texto.substr(p);
    std::size_t fim = npos;
    if (aqui.starts_with("<?")) {
      fim = texto.find("?>", p);
      if (fim != npos) fim += 2;
    } else if (aqui.starts_with("<!--")) {
      fim = texto.find("-->", p);
      if (fim != npos) fim += 3;
    } else if (aqui.starts_with("<!")) {
      fim = FimDaTag(texto, p + 1);
      if (fim != npos) fim += 1;
    } else {
      break;
    }
    if (fim == npos) return FimDaLinha(texto, p);
    pos = fim;
  }
  const std::string_view raiz = NomeDaTag(texto, p);
  if (raiz.empty()) return pos;
  const std::size_t abertura = FimDaTag(texto, p + 1);
  if (abertura == npos) return FimDaLinha(texto, p);
  if (texto[abertura - 1] == '/') return abertura + 1;
  for (std::size_t f = texto.rfind("</"); f != npos && f > abertura; f = texto.rfind("</", f - 1)) {
    const std::size_t depois = f + 2 + raiz.size();
    if (!ComecaSemCaixa(texto, f + 2, raiz) ||
        (depois < texto.size() && CaractereDeNome(texto[depois])))
      continue;
    const std::size_t fecha = texto.find('>', depois);
    if (fecha != npos) return fecha + 1;
  }
  return FimDaLinha(texto, texto.rfind('>') + 1);
}

std::string_view SemBrancos(std::string_view s) {
  while (!s.empty() && Branco(s.front())) s.remove_prefix(1);
  while (!s.empty() && Branco(s.back())) s.remove_suffix(1);
  return s;
}

std::size_t ProximoElemento(std::string_view corpo, std::size_t desde, std::string_view local) {
  for (std::size_t i = corpo.find('<', desde); i != npos; i = corpo.find('<', i + 1))
    if (NomeLocal(NomeDaTag(corpo, i)) == local) return i;
  return npos;
}

// A SOAP fault's reason: the first Text of its Reason (SOAP 1.2) or its faultstring (SOAP 1.1);
// empty when the body is no fault or the fault gives no reason.
std::string MotivoDaFalha(std::string_view corpo) {
  const std::size_t falha = ProximoElemento(corpo, 0, "Fault");
  if (falha == npos) return {};
  std::size_t texto = ProximoElemento(corpo, falha, "faultstring");
  const std::size_t razao = ProximoElemento(corpo, falha, "Reason");
  if (razao != npos) texto = std::min(texto, ProximoElemento(corpo, razao, "Text"));
  if (texto == npos) return {};
  const std::size_t abertura = FimDaTag(corpo, texto + 1);
  if (abertura == npos || corpo[abertura - 1] == '/') return {};
  const std::size_t fim = std::min(corpo.find('<', abertura + 1), corpo.size());
  return DesescaparXml(SemBrancos(corpo.substr(abertura + 1, fim - abertura - 1)));
}

}  // namespace

std::string MensagemParaRetorno(std::string_view mensagem) {
  std::string r;
  bool quebra = false, espaco = false;  // what the blanks cut at the end of r held
  const auto anotar = [&](std::string_view brancos) {
    for (const char c : brancos) (c == '\r' || c == '\n' ? quebra : espaco) = true;
  };
  const auto acrescentar = [&](std::string_view parte) {
    if (parte.empty()) return;
    // A closing bracket stays on the text it closes: "[... | motivo]", not "[... | motivo | ]".
    if (!r.empty() && parte.front() != ')' && parte.front() != ']' && parte.front() != '}')
      r += quebra ? "\n" : espaco ? " " : "";
    r += parte;
    quebra = espaco = false;
  };
  std::string_view resto = mensagem;
  bool aposMarcacao = false;
  while (true) {
    const std::size_t inicio = InicioDaMarcacao(resto);
    std::string_view antes = resto.substr(0, inicio);
    if (aposMarcacao) {
      const std::size_t n = std::find_if_not(antes.begin(), antes.end(), Branco) - antes.begin();
      anotar(antes.substr(0, n));
      antes.remove_prefix(n);
    }
    if (inicio == npos) {
      acrescentar(antes);
      break;
    }
    const std::size_t n = std::find_if_not(antes.rbegin(), antes.rend(), Branco) - antes.rbegin();
    acrescentar(antes.substr(0, antes.size() - n));
    anotar(antes.substr(antes.size() - n));
    const std::size_t fim = FimDaMarcacao(resto, inicio);
    acrescentar(MotivoDaFalha(resto.substr(inicio, fim - inicio)));
    resto.remove_prefix(fim);
    aposMarcacao = true;
  }
  std::string linha = EmUmaLinha(r);
  if (linha.size() <= kMensagemRetornoMaxima) return linha;
  // Cut where a character starts, so the line stays UTF-8.
  std::size_t corte = kMensagemRetornoMaxima - std::string_view(kMarcaMensagemCortada).size();
  while (corte > 0 && (static_cast<unsigned char>(linha[corte]) & 0xC0) == 0x80) --corte;
  linha.resize(corte);
  return linha + kMarcaMensagemCortada;
}

std::string TextoRetorno(const TRetornoNFCe& retorno) {
  // The sales system reads this file as INI: a value carrying a line break (an authority's
  // answer, a transport error with its body) would be cut, or add keys of its own.
  return "\xEF\xBB\xBF[Retorno]\r\nResultado=" + std::string(retorno.Resultado ? "true" : "false") +
         "\r\nMensagem=" + MensagemParaRetorno(retorno.Mesagem) +
         "\r\nChaveXML=" + EmUmaLinha(retorno.ChaveXml) + "\r\n";
}

namespace {

// Caixa.ini as it stands (see LerCaixaIni of identidade_caixa.cpp): a name that is no regular
// file raises at once.
TZeltIniFile ArquivoDoCaixa(const std::filesystem::path& pastaPrograma) {
  const std::filesystem::path arquivo = pastaPrograma / kArquivoCaixa;
  const std::string oQue = DescricaoDoArquivoNaoRegular(arquivo);
  if (!oQue.empty()) throw EZeltException("O arquivo " + arquivo.string() + " " + oQue + ".");
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec)) return TZeltIniFile(arquivo);
  try {
    return TZeltIniFile(arquivo);
  } catch (const std::exception&) {
    return TZeltIniFile();
  }
}

}  // namespace

std::string IdentidadeDoCaixa(const std::filesystem::path& pastaPrograma) {
  TFontesDaIdentidade fontes;
  fontes.PastaPrograma = pastaPrograma;
  return ObterIdentidadeDoCaixa(fontes).Id;
}

long long DocumentosDoCaixa(const std::filesystem::path& pastaPrograma) {
  std::int64_t n = -1;
  const std::string texto = Trim(ArquivoDoCaixa(pastaPrograma).ReadString("Caixa", "Documentos"));
  if (texto.empty() || !LerInteiro(texto, n) || n < 0 || n > kMaiorContagemDeDocumentos) return -1;
  return n;
}

std::string ProvaDoCaixa(const std::filesystem::path& pastaPrograma) {
  return Trim(ArquivoDoCaixa(pastaPrograma).ReadString("Caixa", "Prova"));
}

void GravarProvaDoCaixa(const std::filesystem::path& pastaPrograma, const std::string& prova) {
  TZeltIniFile ini = ArquivoDoCaixa(pastaPrograma);
  ini.WriteString("Caixa", "Prova", prova);
  GravarArquivo(pastaPrograma / kArquivoCaixa, ini.Text());
}

void GravarDocumentosDoCaixa(const std::filesystem::path& pastaPrograma, long long documentos) {
  TZeltIniFile ini = ArquivoDoCaixa(pastaPrograma);
  ini.WriteString("Caixa", "Documentos", std::to_string(std::min(documentos, kMaiorContagemDeDocumentos)));
  GravarArquivo(pastaPrograma / kArquivoCaixa, ini.Text());
}

std::string TextoDeLog(std::string_view texto) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string r;
  r.reserve(texto.size() + 16);
  for (std::size_t i = 0; i < texto.size();) {
    const std::size_t inicio = i;
    const char32_t cp = LerCaractereUtf8(texto, i);
    if (cp == kCaractereInvalido) {
      const auto b = static_cast<unsigned char>(texto[inicio]);
      r += "\\x";
      r += kHex[b >> 4];
      r += kHex[b & 0xF];
    } else if (cp == '\r') {
      r += "\\r";
    } else if (cp == '\n') {
      r += "\\n";
    } else if (cp == '\t') {
      r += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      r += "\\x";
      r += kHex[cp >> 4];
      r += kHex[cp & 0xF];
    } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
      // NEL and the line and paragraph separators end a line for some readers.
      r += "\\u";
      for (int d = 12; d >= 0; d -= 4) r += kHex[(cp >> d) & 0xF];
    } else {
      r.append(texto, inicio, i - inicio);
    }
  }
  return r;
}

std::string LinhaLog(std::string_view texto, TDateTime agora, std::string_view execucao) {
  const std::string linha = TextoDeLog(texto);
  if (linha.find('*') != std::string::npos) return linha + "\r\n";
  return agora.Format("dd/mm/yyyy hh:nn:ss") + " - [" + TextoDeLog(execucao) + "] " + linha + "\r\n";
}

std::string LinhaLog(std::string_view texto, TDateTime agora) {
  return LinhaLog(texto, agora, std::to_string(::getpid()));
}

void GravarLog(const std::filesystem::path& arquivo, std::string_view texto, TDateTime agora) {
  std::string erro;
  try {
    const std::string linha = LinhaLog(texto, agora);
    // The log holds whole documents with the customer's CPF and name: owner-only, and a log an
    // older version left readable by all is narrowed when it is ours (a failure changes nothing
    // of the line's fate). Only the file itself is written: never a link's target (a symbolic
    // link, dangling or not, is not followed; a file with other names is not written), never
    // a FIFO or a device that would hold the run.
    const int fd = ::open(arquivo.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0) {
      erro = errno == ELOOP   ? "o arquivo é um link simbólico"
             : errno == ENXIO ? "não é um arquivo comum"  // a FIFO nobody reads, a socket
                              : std::strerror(errno);
    } else if (::fstat(fd, &st) != 0) {
      erro = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
      erro = "não é um arquivo comum";
    } else if (st.st_nlink != 1) {
      erro = "o arquivo tem outros nomes (links)";
    } else {
      if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) (void)::fchmod(fd, 0600);
      ssize_t n;
      do {
        n = ::write(fd, linha.data(), linha.size());
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        erro = std::strerror(errno);
      } else if (static_cast<std::size_t>(n) != linha.size()) {
        erro = "gravação incompleta";
      }
    }
    if (fd >= 0 && ::close(fd) != 0 && erro.empty()) erro = std::strerror(errno);
  } catch (const std::exception& e) {
    erro = e.what();
  }
  if (!erro.empty()) {
    std::fputs(("Erro ao gravar log: " + arquivo.string() + ": " + erro + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
}

bool LerPrimeiraLinha(const std::filesystem::path& arquivo, std::string& caminho) {
  // Only a regular file, refused at once otherwise (a FIFO would hold the run); a first line
  // is a path, never more than a few kilobytes.
  std::string texto;
  try {
    texto = LerArquivo(arquivo, kPrimeiraLinhaMaxima);
  } catch (const std::exception&) {
    return false;
  }
  const std::size_t fim = texto.find('\n');
  if (fim == std::string::npos && (texto.empty() || texto.size() > kPrimeiraLinhaMaxima))
    return false;
  std::string linha = texto.substr(0, fim);
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  caminho = linha;
  return true;
}

}  // namespace zelt::nfce
