// apps/nfce/numeracao.cpp
#include "apps/nfce/numeracao.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

[[noreturn]] void FalharSistema(const std::string& o_que, const std::filesystem::path& arquivo,
                                int erro) {
  throw EZeltException(o_que + arquivo.string() + " (" + DescricaoDoErro(erro) + ")");
}

// The file, opened and write-locked. The lock is an open-file-description lock: it belongs
// to this descriptor, so threads of one process exclude each other as processes do, and it
// goes with the descriptor. Only a regular file is opened: a FIFO, a folder or a device under
// the file's name is refused at once, never waited on.
class TArquivoTravado {
 public:
  TArquivoTravado(const std::filesystem::path& arquivo, std::chrono::milliseconds espera) {
    const auto limite = std::chrono::steady_clock::now() + espera;
    for (;;) {
      FFd = AbrirArquivoRegular(arquivo, O_RDWR | O_CREAT, 0644);
      if (FFd < 0) {
        const int erro = errno;
        const std::string oQue = DescricaoDoArquivoNaoRegular(arquivo);
        throw EZeltException("Não foi possível abrir o arquivo de numeração " + arquivo.string() +
                             " (" + (oQue.empty() ? DescricaoDoErro(erro) : oQue) +
                             "). Nenhum número de NFC-e foi tomado.");
      }
      struct flock trava = {};
      trava.l_type = F_WRLCK;
      trava.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
      if (::fcntl(FFd, F_OFD_SETLK, &trava) == 0) {
        // The holder before us may have replaced the file by renaming a new one over it:
        // the lock then guards a name that no longer leads here. Start again on the new file.
        struct stat nosso = {}, atual = {};
        if (::fstat(FFd, &nosso) == 0 && ::stat(arquivo.c_str(), &atual) == 0 &&
            nosso.st_ino == atual.st_ino && nosso.st_dev == atual.st_dev)
          return;
      } else if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
        const int erro = errno;
        ::close(FFd);
        FalharSistema("Não foi possível bloquear o arquivo: ", arquivo, erro);
      }
      ::close(FFd);
      FFd = -1;
      if (std::chrono::steady_clock::now() >= limite)
        throw EZeltException("O arquivo de numeração " + arquivo.string() +
                             " está bloqueado por outro programa. Tente novamente.");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~TArquivoTravado() {
    if (FFd >= 0) ::close(FFd);
  }
  TArquivoTravado(const TArquivoTravado&) = delete;
  TArquivoTravado& operator=(const TArquivoTravado&) = delete;

  // At most kLeituraMaxima + 1 bytes: what lies past the bound is nothing the tills or the
  // sales systems wrote, and reading it would make every sale pay for it.
  std::string Ler(const std::filesystem::path& arquivo) const {
    std::string dados;
    char buf[16384];
    off_t pos = 0;
    while (dados.size() <= kLeituraMaxima) {
      const ssize_t n = ::pread(FFd, buf, sizeof buf, pos);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FalharSistema("Não foi possível ler o arquivo: ", arquivo, errno);
      if (n == 0) return dados;
      dados.append(buf, static_cast<std::size_t>(n));
      pos += n;
    }
    dados.resize(kLeituraMaxima + 1);
    return dados;
  }

 private:
  int FFd = -1;
};

bool EhNumero(std::string_view texto, int& valor) {
  return SaoSomenteNumeros(texto) && LerInteiro(texto, valor);
}

// A whole number of digits within an NFC-e's range; false for anything else, a number past the
// range included.
bool NumeroDaNFCe(std::string_view texto, std::int64_t& valor) {
  return SaoSomenteNumeros(texto) && texto.size() <= 18 && LerInteiro(texto, valor) &&
         valor <= kMaiorNumeroNFCe;
}

// The stored number to count on from; blank is 0. Text that is no number stops the count: the
// file is left for someone to correct instead of numbering from 1 again; so does a number past
// the range (the next one could be no NFC-e's).
int NumeroGuardado(const std::filesystem::path& arquivo, const std::string& atual) {
  const std::string_view texto = TrimView(atual);
  if (texto.empty()) return 0;
  std::int64_t numero = 0;
  if (NumeroDaNFCe(texto, numero)) return static_cast<int>(numero);
  if (SaoSomenteNumeros(texto))
    throw EZeltException("O arquivo " + arquivo.string() + " guarda o número de NFC-e " +
                         std::string(texto) + ", acima do maior que uma NFC-e pode ter (" +
                         std::to_string(kMaiorNumeroNFCe) +
                         "). Corrija-o antes de emitir; nenhum número foi tomado.");
  throw EZeltException("O arquivo " + arquivo.string() + " guarda um número de NFC-e inválido: \"" +
                       atual + "\". Corrija-o antes de emitir.");
}

bool NomeDeCaixa(std::string_view nome) {
  if (nome.empty() || nome.size() > 32) return false;
  for (const char c : nome)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// A place as LugarDoCaixa writes it: short, printable, one line.
bool Lugar(std::string_view texto) {
  if (texto.empty() || texto.size() > 1024) return false;
  for (const char c : texto)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

bool Prova(std::string_view texto) {
  if (texto.empty() || texto.size() > 32) return false;
  for (const char c : texto)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// What the program keeps of the file: the section [NFCe] (its Numero, which the sales systems
// read, and a few short keys of theirs, in their order), each till's mark and the proof of its
// last reservation. Lines past the read bound, longer than a line of ours, or of any other
// section are dropped when the file is written again: a broken writer's bulk is paid for once.
struct TConteudo {
  bool Vazio = true;    // nothing but blanks: a file the lock has just created
  bool Cortado = false;  // longer than the read bound
  bool TemNumero = false;
  std::string Numero;  // [NFCe] Numero, trimmed
  std::vector<std::pair<std::string, std::string>> NFCe;  // Numero's place among them too
  std::map<std::string, std::string> Marcas;  // [Caixas]: till -> its number's digits
  std::map<std::string, std::string> Provas;  // [Reservas]: till -> its last reservation's proof
  std::map<std::string, std::string> Lugares;  // [Lugares]: till -> where it wrote its mark

  static TConteudo Ler(std::string texto) {
    TConteudo c;
    if (texto.size() > kLeituraMaxima) {
      c.Cortado = true;
      texto.resize(kLeituraMaxima);
      texto.resize(texto.rfind('\n') == std::string::npos ? 0 : texto.rfind('\n') + 1);
    }
    std::string_view resto(texto);
    if (resto.starts_with("\xEF\xBB\xBF")) resto.remove_prefix(3);
    enum { SOutra, SNFCe, SCaixas, SReservas, SLugares } secao = SOutra;
    while (!resto.empty()) {
      const std::size_t fim = resto.find('\n');
      std::string_view linha = resto.substr(0, fim);
      resto.remove_prefix(fim == std::string_view::npos ? resto.size() : fim + 1);
      if (linha.size() > kLinhaMaxima) {
        c.Vazio = false;
        continue;
      }
      linha = TrimView(linha);
      if (linha.empty()) continue;
      c.Vazio = false;
      if (linha.front() == '[') {
        const std::string_view nome =
            linha.back() == ']' ? TrimView(linha.substr(1, linha.size() - 2)) : std::string_view();
        secao = IgualSemCaixa(nome, "NFCe")           ? SNFCe
                : IgualSemCaixa(nome, kSecaoCaixas)   ? SCaixas
                : IgualSemCaixa(nome, kSecaoReservas) ? SReservas
                : IgualSemCaixa(nome, kSecaoLugares)  ? SLugares
                                                      : SOutra;
        continue;
      }
      const std::size_t igual = linha.find('=');
      if (igual == std::string_view::npos) continue;
      const std::string chave(TrimView(linha.substr(0, igual)));
      const std::string valor(TrimView(linha.substr(igual + 1)));
      if (secao == SNFCe) {
        if (IgualSemCaixa(chave, "Numero")) {
          if (c.TemNumero) continue;
          c.TemNumero = true;
          c.Numero = valor;
          c.NFCe.emplace_back("Numero", "");
        } else if (c.NFCe.size() < kChavesDoNFCe) {
          c.NFCe.emplace_back(chave, valor);
        }
      } else if (secao == SCaixas) {
        if (NomeDeCaixa(chave) && SaoSomenteNumeros(valor)) c.Marcas.emplace(chave, valor);
      } else if (secao == SReservas) {
        if (NomeDeCaixa(chave) && Prova(valor)) c.Provas.emplace(chave, valor);
      } else if (secao == SLugares) {
        if (NomeDeCaixa(chave) && Lugar(valor)) c.Lugares.emplace(chave, valor);
      }
    }
    return c;
  }

  // The number of a till's mark; 0 without one.
  int Marca(const std::string& caixa) const {
    const auto m = Marcas.find(caixa);
    std::int64_t n = 0;
    return m != Marcas.end() && NumeroDaNFCe(m->second, n) ? static_cast<int>(n) : 0;
  }
  std::string ProvaDe(const std::string& caixa) const {
    const auto p = Provas.find(caixa);
    return p == Provas.end() ? std::string() : p->second;
  }

  void DefinirNumero(const std::string& numero) {
    Numero = numero;
    if (!TemNumero) NFCe.insert(NFCe.begin(), {"Numero", ""});
    TemNumero = true;
  }
  void TirarMarca(const std::string& caixa) {
    Marcas.erase(caixa);
    Provas.erase(caixa);
    Lugares.erase(caixa);
  }

  // The text of the file: CR LF ends, no byte-order mark. At most kMarcasGuardadas marks, the
  // highest, the writer's own always among them (a mark no till has moved for that long names no
  // number a till could still have to settle).
  std::string Texto(const std::string& proprio = {}) const {
    std::string t = "[NFCe]\r\n";
    for (const auto& [chave, valor] : NFCe)
      t += chave + "=" + (chave == "Numero" ? Numero : valor) + "\r\n";
    std::vector<std::pair<std::int64_t, std::string>> ordem;
    for (const auto& [caixa, numero] : Marcas) {
      std::int64_t n = 0;
      if (!LerInteiro(numero, n)) n = std::numeric_limits<std::int64_t>::max();
      ordem.emplace_back(caixa == proprio ? std::numeric_limits<std::int64_t>::max() : n, caixa);
    }
    if (ordem.size() > kMarcasGuardadas) {
      std::nth_element(ordem.begin(), ordem.begin() + kMarcasGuardadas, ordem.end(),
                       std::greater<>());
      ordem.resize(kMarcasGuardadas);
    }
    std::set<std::string> ficam;
    for (const auto& o : ordem) ficam.insert(o.second);
    if (!ficam.empty()) {
      t += "\r\n[" + std::string(kSecaoCaixas) + "]\r\n";
      for (const std::string& caixa : ficam) t += caixa + "=" + Marcas.at(caixa) + "\r\n";
    }
    // The proofs and places of the marks kept, each section only when it has a line.
    for (const auto& [secao, valores] :
         {std::pair{kSecaoReservas, &Provas}, {kSecaoLugares, &Lugares}}) {
      bool aberta = false;
      for (const auto& [caixa, valor] : *valores) {
        if (ficam.count(caixa) == 0) continue;
        if (!aberta) t += "\r\n[" + std::string(secao) + "]\r\n";
        aberta = true;
        t += caixa + "=" + valor + "\r\n";
      }
    }
    return t;
  }
};

TConteudo LerConteudo(const TArquivoTravado& trava, const std::filesystem::path& arquivo) {
  TConteudo c = TConteudo::Ler(trava.Ler(arquivo));
  if (c.Cortado && !c.TemNumero)
    throw EZeltException("O arquivo de numeração " + arquivo.string() + " passa de " +
                         std::to_string(kLeituraMaxima / 1024) +
                         " KB sem o número da última NFC-e (seção [NFCe], Numero) no começo: foi "
                         "danificado por outro programa. Corrija-o antes de emitir; nenhum "
                         "número foi tomado.");
  return c;
}

void Gravar(const std::filesystem::path& arquivo, const TConteudo& c,
            const std::string& proprio = {}) {
  GravarArquivo(arquivo, c.Texto(proprio), false);
}

// Every till's mark counts: a file put back, or rewritten by a sales system, may hold a Numero
// below a number a till has already taken. A mark past the range is set apart.
TMarcasDaNumeracao MarcasDoConteudo(const TConteudo& c, const std::filesystem::path& arquivo) {
  TMarcasDaNumeracao m;
  const std::string guardado = c.Vazio || !c.TemNumero ? std::string("0") : c.Numero;
  std::int64_t valor = 0;
  if (SaoSomenteNumeros(TrimView(guardado)) && !NumeroDaNFCe(TrimView(guardado), valor)) {
    m.NumeroForaDaFaixa = Trim(guardado);  // told to the acerto, refused after it
  } else {
    m.Guardado = NumeroGuardado(arquivo, guardado);
  }
  m.Numero = m.Guardado;
  for (const auto& [outro, numero] : c.Marcas) {
    std::int64_t n = 0;
    if (!NumeroDaNFCe(numero, n)) {
      m.ForaDaFaixa[outro] = numero;
      continue;
    }
    m.Numero = std::max(m.Numero, static_cast<int>(n));
    m.Caixas[outro] = {static_cast<int>(n), c.ProvaDe(outro)};
  }
  m.Lugares = c.Lugares;
  return m;
}

}  // namespace

TMarcasDaNumeracao LerMarcasDaNumeracao(const std::filesystem::path& arquivo) {
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec)) return {};
  return MarcasDoConteudo(TConteudo::Ler(LerArquivo(arquivo, kLeituraMaxima)), arquivo);
}

struct TReservaNumeroNFCe::TTrava {
  TTrava(const std::filesystem::path& arquivo, std::chrono::milliseconds espera)
      : Arquivo(arquivo, espera) {}
  TArquivoTravado Arquivo;
  TConteudo Conteudo;
};

TReservaNumeroNFCe::TReservaNumeroNFCe(const std::filesystem::path& arquivo,
                                       std::chrono::milliseconds esperaTrava, int acimaDe,
                                       const TUltimoNumeroUsado& ultimoUsado, std::string caixa)
    : TReservaNumeroNFCe(arquivo, esperaTrava, acimaDe,
                         ultimoUsado ? TAcertoDaNumeracao([ultimoUsado](const TMarcasDaNumeracao& m) {
                           return ultimoUsado(m.Numero, m.Marca);
                         })
                                     : TAcertoDaNumeracao(),
                         std::move(caixa)) {}

TReservaNumeroNFCe::TReservaNumeroNFCe(const std::filesystem::path& arquivo,
                                       std::chrono::milliseconds esperaTrava, int acimaDe,
                                       const TAcertoDaNumeracao& acerto, std::string caixa)
    : FArquivo(arquivo), FTrava(std::make_unique<TTrava>(arquivo, esperaTrava)),
      FCaixa(std::move(caixa)) {
  TConteudo& c = FTrava->Conteudo;
  c = LerConteudo(FTrava->Arquivo, arquivo);
  // A file without content is one the lock has just created.
  TMarcasDaNumeracao m = MarcasDoConteudo(c, arquivo);
  if (!FCaixa.empty()) {
    m.Marca = c.Marca(FCaixa);
    m.Prova = c.ProvaDe(FCaixa);
  }
  const int doAcerto = acerto ? acerto(m) : m.Numero;
  // Told to the acerto first; refused here when it did not refuse with more to say.
  if (!m.NumeroForaDaFaixa.empty()) NumeroGuardado(arquivo, m.NumeroForaDaFaixa);
  if (!m.ForaDaFaixa.empty()) {
    const auto& [outro, numero] = *m.ForaDaFaixa.begin();
    throw EZeltException("O arquivo de numeração " + arquivo.string() + " guarda, na seção [" +
                         kSecaoCaixas + "], a linha " + outro + "=" + numero +
                         ": um número acima do maior que uma NFC-e pode ter (" +
                         std::to_string(kMaiorNumeroNFCe) + "). Corrija essa linha com o último "
                         "número que o caixa " + outro + " emitiu, ou apague-a; nenhum número "
                         "foi tomado e a NFC-e não foi emitida.");
  }
  const std::int64_t ultimo = std::max<std::int64_t>(doAcerto, std::max(acimaDe, m.Numero));
  if (ultimo >= kMaiorNumeroNFCe)
    throw EZeltException("A numeração de NFC-e chegou ao fim: o último número tomado é " +
                         std::to_string(ultimo) + ", e uma NFC-e não passa de " +
                         std::to_string(kMaiorNumeroNFCe) +
                         ". Se este caixa não emitiu esse número, corrija o arquivo de numeração " +
                         arquivo.string() + " (o Numero da seção [NFCe] e a linha do caixa na "
                         "seção [" + kSecaoCaixas + "]) com o último número de fato emitido; "
                         "nenhum número foi tomado.");
  FNumero = static_cast<int>(ultimo) + 1;
}

TReservaNumeroNFCe::~TReservaNumeroNFCe() = default;

void TReservaNumeroNFCe::Confirmar(const std::string& prova, const std::string& lugar,
                                   const std::string& soltarLugarDe) {
  if (!FTrava) throw EZeltException("Número de NFC-e já confirmado: " + std::to_string(FNumero));
  TConteudo& c = FTrava->Conteudo;
  if (!FCaixa.empty()) {
    c.Marcas[FCaixa] = std::to_string(FNumero);
    if (prova.empty()) {
      c.Provas.erase(FCaixa);
    } else {
      c.Provas[FCaixa] = prova;
    }
    if (lugar.empty() || !Lugar(lugar)) {
      c.Lugares.erase(FCaixa);
    } else {
      c.Lugares[FCaixa] = lugar;
      const auto antigo = c.Lugares.find(soltarLugarDe);
      if (!soltarLugarDe.empty() && soltarLugarDe != FCaixa && antigo != c.Lugares.end() &&
          antigo->second == lugar)
        c.Lugares.erase(antigo);
    }
  }
  c.DefinirNumero(std::to_string(FNumero));
  Gravar(FArquivo, c, FCaixa);
  FTrava.reset();
}

int ControlarNumeroNFCe(const std::filesystem::path& arquivo, std::string_view NumNFCe,
                        bool Incrementar, std::chrono::milliseconds esperaTrava) {
  const std::string informado = Trim(NumNFCe);
  std::int64_t valor = 0;
  if (!informado.empty() && !NumeroDaNFCe(informado, valor))
    throw EConvertError("Número de NFC-e inválido: \"" + informado +
                        "\". Informe somente algarismos, até " +
                        std::to_string(kMaiorNumeroNFCe) + ".");

  TArquivoTravado trava(arquivo, esperaTrava);
  TConteudo c = LerConteudo(trava, arquivo);
  // A file without content is one this call has just created.
  const bool existia = !c.Vazio;
  const std::string atual =
      existia ? (c.TemNumero ? c.Numero : "0") : (informado.empty() ? "0" : informado);
  std::string novo = atual;
  if (!informado.empty()) {
    novo = informado;
  } else if (Incrementar) {
    const int guardado = NumeroGuardado(arquivo, atual);
    if (guardado >= kMaiorNumeroNFCe)
      throw EZeltException("A numeração de NFC-e chegou ao fim (" + atual +
                           "). Mude a série da NFC-e; nenhum número foi tomado.");
    novo = std::to_string(guardado + 1);
  }

  if (!existia || novo != atual) {
    c.DefinirNumero(novo);
    Gravar(arquivo, c);
  }
  int resultado = 0;
  return EhNumero(novo, resultado) ? resultado : 0;
}

int AvancarNumeroNFCe(const std::filesystem::path& arquivo, int numero,
                      std::chrono::milliseconds esperaTrava) {
  TArquivoTravado trava(arquivo, esperaTrava);
  TConteudo c = LerConteudo(trava, arquivo);
  // A file without content is one this call has just created.
  const bool existia = !c.Vazio;
  const int guardado = existia ? NumeroGuardado(arquivo, c.TemNumero ? c.Numero : "0") : 0;
  if (existia && numero <= guardado) return guardado;
  const int novo = std::max(numero, guardado);
  c.DefinirNumero(std::to_string(novo));
  Gravar(arquivo, c);
  return novo;
}

bool SoltarLugarDoCaixa(const std::filesystem::path& arquivo, const std::string& caixa,
                        const std::string& lugar, std::chrono::milliseconds esperaTrava) {
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec)) return false;
  TArquivoTravado trava(arquivo, esperaTrava);
  TConteudo c = LerConteudo(trava, arquivo);
  const auto l = c.Lugares.find(caixa);
  if (l == c.Lugares.end() || l->second != lugar) return false;
  c.Lugares.erase(l);
  Gravar(arquivo, c);
  return true;
}

bool DevolverNumeroNFCe(const std::filesystem::path& arquivo, int numero, int anterior,
                        std::chrono::milliseconds esperaTrava,
                        const std::function<void(bool devolvido)>& antes, std::string_view caixa,
                        std::string_view prova) {
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec)) {
    if (antes) antes(false);
    return false;
  }
  TArquivoTravado trava(arquivo, esperaTrava);
  TConteudo c = LerConteudo(trava, arquivo);
  int guardado = 0;
  const std::string proprio(caixa);
  const std::string provaDoArquivo = c.ProvaDe(proprio);
  // A proof in the file that is not this reservation's: another till under the same name moved
  // the file there, and the number is not this one's to give back.
  const bool devolvido = c.TemNumero && EhNumero(c.Numero, guardado) && guardado == numero &&
                         (caixa.empty() || (c.Marca(proprio) == numero &&
                                            (prova.empty() || provaDoArquivo.empty() ||
                                             provaDoArquivo == prova)));
  if (antes) antes(devolvido);
  if (!devolvido) return false;
  // The mark goes with the number: the file no longer holds a number of this till's there.
  if (!caixa.empty()) c.TirarMarca(proprio);
  c.DefinirNumero(std::to_string(std::max(anterior, 0)));
  Gravar(arquivo, c);
  return true;
}

}  // namespace zelt::nfce
