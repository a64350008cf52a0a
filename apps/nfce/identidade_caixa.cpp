// apps/nfce/identidade_caixa.cpp
#include "apps/nfce/identidade_caixa.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/interfaces.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

// The save folder may hold many files nobody asked for; the tills of a shop are few.
constexpr int kArquivosDeCaixaLidos = 256;
constexpr std::uintmax_t kTamanhoMaximoDoArquivoDeCaixa = 4096;

std::string Hex64(std::uint64_t h) {
  static const char* const kHex = "0123456789abcdef";
  std::string r(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) r[static_cast<std::size_t>(i)] = kHex[h & 15U];
  return r;
}

// FNV-1a, 64 bits: the same from every build of the program.
std::string Resumo(std::string_view texto) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const unsigned char c : texto) h = (h ^ c) * 1099511628211ULL;
  return Hex64(h);
}


// Where the till stands now: the machine (a digest of its machine id, which is no secret but
// is nobody's business either), its host name and the program folder's full path.
struct TLugar {
  std::string Maquina, Computador, Pasta;
  std::string MaquinaLida;  // the machine id itself: never written anywhere
};

TLugar LugarAtual(const std::filesystem::path& pastaPrograma) {
  TLugar l;
  for (const char* arquivo : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    try {
      const std::string id = Trim(LerArquivo(arquivo, 256));
      if (!id.empty()) {
        l.Maquina = Resumo(id);
        l.MaquinaLida = id;
        break;
      }
    } catch (const std::exception&) {
    }
  }
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) l.Computador = host;
  std::error_code ec;
  std::filesystem::path pasta = std::filesystem::weakly_canonical(pastaPrograma, ec);
  if (ec) pasta = std::filesystem::absolute(pastaPrograma, ec).lexically_normal();
  l.Pasta = pasta.generic_string();
  return l;
}

// Caixa.ini as it stands: missing is empty; a name that is no regular file raises (at once,
// never waiting on a FIFO); a text that cannot be read as INI is empty.
TZeltIniFile LerCaixaIni(const std::filesystem::path& pastaPrograma) {
  const std::filesystem::path arquivo = pastaPrograma / kArquivoCaixa;
  const std::string oQue = DescricaoDoArquivoNaoRegular(arquivo);
  if (!oQue.empty())
    throw ERecusaDaIdentidade("O arquivo " + arquivo.string() + " " + oQue +
                         ". Apague-o ou troque-o pelo Caixa.ini deste caixa.");
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec)) return TZeltIniFile(arquivo);
  try {
    return TZeltIniFile(arquivo);
  } catch (const std::exception&) {
    if (!DescricaoDoArquivoNaoRegular(arquivo).empty()) throw;
    TZeltIniFile vazio;
    return vazio;
  }
}

// The identity file of the previous layout (read on upgrade only, see vendas_do_caixa.hpp).
std::filesystem::path ArquivoDaVersaoAnterior(const std::filesystem::path& pastaDosXml,
                                              const std::string& id) {
  return pastaDosXml / kPastaDosCaixas / (id + ".ini");
}

// The identity's mark in the numbering file as the identity file records it: "<number>" and the
// digest of its proof; an identity without a mark has "0" and "". None when the file could not
// be read (nothing then proves the mark unmoved).
struct TMarcaGravada {
  std::string Numero, Prova;
  bool operator==(const TMarcaGravada&) const = default;
};

std::optional<TMarcaGravada> MarcaDe(const std::optional<TMarcasDaNumeracao>& marcas,
                                     const std::string& id) {
  if (!marcas) return std::nullopt;
  const auto m = marcas->Caixas.find(id);
  if (m == marcas->Caixas.end()) return TMarcaGravada{"0", ""};
  return TMarcaGravada{std::to_string(m->second.first),
                       m->second.second.empty() ? std::string() : ResumoDaProva(m->second.second)};
}

// What only the machine that wrote the file can write: a digest of its machine id itself (which
// no file holds), the identity and the folder. A file copied or written by anything else (a hand
// edit, a broken program, another machine) cannot carry it for another identity or place.
std::string SeloDoLugar(const std::string& id, const TLugar& l) {
  if (l.MaquinaLida.empty()) return {};
  static const char* const kHex = "0123456789abcdef";
  const std::string d = SHA256(l.MaquinaLida + "\n" + id + "\n" + l.Pasta);
  std::string r;
  for (std::size_t i = 0; i < 16 && i < d.size(); ++i) {
    r += kHex[static_cast<unsigned char>(d[i]) >> 4];
    r += kHex[static_cast<unsigned char>(d[i]) & 15];
  }
  return r;
}

std::string TextoDoArquivoNaPasta(const std::string& id, const TLugar& l,
                                  const std::optional<TMarcaGravada>& marca) {
  std::string t = "[Caixa]\r\nId=" + id + "\r\nMaquina=" + l.Maquina + "\r\nComputador=" +
                  l.Computador + "\r\nPasta=" + l.Pasta + "\r\nSelo=" + SeloDoLugar(id, l) + "\r\n";
  if (marca) t += "Marca=" + marca->Numero + "\r\nProvaDaMarca=" + marca->Prova + "\r\n";
  return t;
}

// Whether an identity file's text was written for that identity at this program folder by this
// machine: its machine's digest, and its seal when it has one (only this machine makes it).
bool EscritoPorEsteComputador(const std::string& id, const std::string& texto, const TLugar& aqui) {
  try {
    TZeltIniFile ini;
    ini.SetText(texto);
    if (Trim(ini.ReadString("Caixa", "Id")) != id) return false;
    if (Trim(ini.ReadString("Caixa", "Pasta")) != aqui.Pasta) return false;
    const std::string maquina = Trim(ini.ReadString("Caixa", "Maquina"));
    const std::string selo = Trim(ini.ReadString("Caixa", "Selo"));
    return !maquina.empty() && maquina == aqui.Maquina &&
           (selo.empty() || selo == SeloDoLugar(id, aqui));
  } catch (const std::exception&) {
    return false;  // not a file of ours (not INI): another's business
  }
}

// The identity file of an identity in the save folder: its home's, else the previous layout's;
// "" when neither is there or readable.
std::string TextoDaIdentidadeNaPasta(const std::filesystem::path& pastaDosXml,
                                     const std::string& id) {
  try {
    std::string texto = IdentidadeNaPastaDoCaixa(pastaDosXml, id);
    if (texto.empty() && PastaPropriaExiste(pastaDosXml, kPastaDosCaixas))
      texto = LerArquivo(ArquivoDaVersaoAnterior(pastaDosXml, id), kTamanhoMaximoDoArquivoDeCaixa);
    return texto;
  } catch (const std::exception&) {
    return {};
  }
}

// An identity the save folder's identity files say was written in this program folder: by this
// machine, or by another machine of the same host name (a shop that installs its tills alike
// gives every machine one name and one path).
struct TIdentidadeDoLugar {
  std::string Quem;        // who wrote it, as the log says it
  bool Propria = false;    // this machine wrote it
};

// None of them is taken back by itself: a file of a shared folder proves nothing of whose it is
// (a disk cloned whole carries this machine's id and seal, a till installed alike writes the
// same lines); they are only named.
std::map<std::string, TIdentidadeDoLugar> IdentidadesDoLugar(const std::filesystem::path& pastaDosXml,
                                                             const TLugar& aqui) {
  std::map<std::string, TIdentidadeDoLugar> ids;
  const auto conferir = [&](const std::string& id, const std::string& texto) {
    if (EscritoPorEsteComputador(id, texto, aqui)) {
      ids[id] = {"gravada por este computador nesta mesma pasta (" + aqui.Pasta + ")", true};
      return;
    }
    try {
      TZeltIniFile ini;
      ini.SetText(texto);
      if (Trim(ini.ReadString("Caixa", "Id")) != id) return;
      if (Trim(ini.ReadString("Caixa", "Pasta")) != aqui.Pasta) return;
      if (Trim(ini.ReadString("Caixa", "Computador")) == aqui.Computador)
        ids[id] = {"gravada nesta mesma pasta (" + aqui.Pasta + ") por outro computador com o "
                   "mesmo nome (\"" + aqui.Computador + "\")", false};
    } catch (const std::exception&) {
      // Not a file of ours (not INI): another's business.
    }
  };
  // The homes first; then the previous layout's files, for identities whose home has none.
  std::set<std::string> lidas;
  for (const std::string& id : CaixasComPastaNaPastaSalvar(pastaDosXml, kArquivosDeCaixaLidos)) {
    const std::string texto = IdentidadeNaPastaDoCaixa(pastaDosXml, id);
    if (texto.empty()) continue;
    lidas.insert(id);
    conferir(id, texto);
  }
  if (!PastaPropriaExiste(pastaDosXml, kPastaDosCaixas)) return ids;  // a link is no one's
  std::error_code ec;
  std::filesystem::directory_iterator i(pastaDosXml / kPastaDosCaixas, ec), fim;
  for (int lidos = 0; !ec && i != fim && lidos < kArquivosDeCaixaLidos; i.increment(ec)) {
    const std::filesystem::path& p = i->path();
    const std::string nome = p.filename().string();
    if (nome.size() != 20 || !nome.ends_with(".ini") || !IdentidadeValida(nome.substr(0, 16)))
      continue;
    ++lidos;
    const std::string id = nome.substr(0, 16);
    if (lidas.contains(id)) continue;
    try {
      conferir(id, LerArquivo(p, kTamanhoMaximoDoArquivoDeCaixa));
    } catch (const std::exception&) {
      // Not a file of ours (a FIFO, something too long): another's business.
    }
  }
  return ids;
}

// Whether the store recorded documents as that till: its ledger names it, or its count of
// documents does.
bool LojaTemDocumentosDoCaixa(TSqlConexao& conexao, const std::string& id) {
  if (conexao.ColunaExiste("NFCE_LIVRO", "CAIXA")) {
    TSqlComando q = conexao.Preparar("SELECT 1 FROM NFCE_LIVRO WHERE CAIXA = :CAIXA LIMIT 1");
    q.Bind("CAIXA", id);
    if (q.Proximo()) return true;
  }
  if (conexao.ColunaExiste("NFCE_CAIXA", "CAIXA") && conexao.ColunaExiste("NFCE_CAIXA", "DOCUMENTOS")) {
    TSqlComando q = conexao.Preparar(
        "SELECT 1 FROM NFCE_CAIXA WHERE CAIXA = :CAIXA AND DOCUMENTOS > 0 LIMIT 1");
    q.Bind("CAIXA", id);
    if (q.Proximo()) return true;
  }
  return false;
}

// The keys of the documents the store holds under that identity: its ledger's numbers of it,
// and their notes' documents (a contingency document and the online one it replaced).
std::vector<std::string> ChavesDoCaixaNaLoja(TSqlConexao& conexao, const std::string& id) {
  std::vector<std::string> chaves;
  if (!conexao.ColunaExiste("NFCE_LIVRO", "CAIXA")) return chaves;
  std::string sql = "SELECT CHAVE FROM NFCE_LIVRO WHERE CAIXA = :CAIXA";
  for (const char* coluna : {"CHAVE_ACESSO", "CHAVE_CONTINGENCIA"})
    if (conexao.ColunaExiste("nota", coluna))
      sql += std::string(" UNION SELECT n.") + coluna + " FROM nota n JOIN NFCE_LIVRO l ON "
             "l.ID_NOTA = n.ID WHERE l.CAIXA = :CAIXA AND IFNULL(n." + coluna + ", '') <> ''";
  TSqlComando q = conexao.Preparar(sql);
  q.Bind("CAIXA", id);
  while (q.Proximo()) chaves.push_back(Trim(q.Texto(0)));
  return chaves;
}

// A till set up from another's disk leaves the identity it carried to the till that keeps it,
// but the documents it issued under it stay its own (its store answers their sales): before it
// lets the identity go, it says which they are beside the documents, so that the other never
// takes one into its store, sends or prints it. Said first, or the identity is not left.
void DeixarDocumentosLevados(const TFontesDaIdentidade& f, const TIdentidadeDoCaixa& r) {
  const std::string& deixada = r.PalavraGastaValor;
  try {
    const std::vector<std::string> chaves = ChavesDoCaixaNaLoja(*f.Loja, deixada);
    if (!chaves.empty()) GravarLevadasNaPastaDoCaixa(f.PastaDosXml, deixada, r.Id, chaves);
  } catch (const std::exception& e) {
    throw EZeltException("Este caixa não deixou a identidade " + deixada + " (" +
                         kChaveCopiadoDeOutroCaixa + "=" + deixada + " no nfce.ini): a lista das "
                         "NFC-e que ele emitiu com ela, que o outro caixa não deve tomar, não pôde "
                         "ser gravada ao lado dos XML (" + e.what() + ")");
  }
}

}  // namespace

std::string SortearHex16() {
  const std::uint64_t alto = FonteAleatoriaDoSistema().Sortear();
  const std::uint64_t baixo = FonteAleatoriaDoSistema().Sortear();
  return Hex64((alto << 32) | (baixo & 0xFFFFFFFFULL));
}

bool IdentidadeValida(std::string_view id) {
  if (id.size() != 16) return false;
  for (const char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string IdentidadeDaLoja(TSqlConexao& conexao) {
  if (conexao.ColunaExiste(kTabelaIdentidade, "CAIXA")) {
    TSqlComando q = conexao.Preparar("SELECT CAIXA FROM NFCE_IDENTIDADE WHERE ID = 1");
    if (q.Proximo() && IdentidadeValida(Trim(q.Texto(0)))) return Trim(q.Texto(0));
  }
  // A store of the previous version: the identity its newest document of its own was
  // recorded with.
  if (conexao.ColunaExiste("NFCE_LIVRO", "CAIXA")) {
    TSqlComando q = conexao.Preparar(
        "SELECT CAIXA FROM NFCE_LIVRO WHERE IFNULL(CAIXA, '') <> '' ORDER BY ID DESC LIMIT 1");
    if (q.Proximo() && IdentidadeValida(Trim(q.Texto(0)))) return Trim(q.Texto(0));
  }
  if (conexao.ColunaExiste("NFCE_CAIXA", "CAIXA")) {
    TSqlComando q = conexao.Preparar("SELECT CAIXA FROM NFCE_CAIXA LIMIT 2");
    std::vector<std::string> ids;
    while (q.Proximo()) ids.push_back(Trim(q.Texto(0)));
    if (ids.size() == 1 && IdentidadeValida(ids[0])) return ids[0];
  }
  return {};
}

void GravarIdentidadeNaLoja(TSqlConexao& conexao, const std::string& id) {
  conexao.Executar(
      "CREATE TABLE IF NOT EXISTS NFCE_IDENTIDADE (ID INTEGER PRIMARY KEY CHECK (ID = 1), "
      "CAIXA VARCHAR(16) NOT NULL, DESDE TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
  TSqlComando q = conexao.Preparar(
      "INSERT INTO NFCE_IDENTIDADE (ID, CAIXA) VALUES (1, :CAIXA) ON CONFLICT (ID) DO UPDATE SET "
      "CAIXA = excluded.CAIXA, DESDE = CURRENT_TIMESTAMP WHERE NFCE_IDENTIDADE.CAIXA <> "
      "excluded.CAIXA");
  q.Bind("CAIXA", id).Executar();
}

std::string LugarDoCaixa(const std::filesystem::path& pastaPrograma) {
  const TLugar l = LugarAtual(pastaPrograma);
  // The system's boot too: two disks cloned whole (machine id, host name and path alike) are
  // still two running systems.
  std::string boot;
  try {
    boot = Resumo(Trim(LerArquivo("/proc/sys/kernel/random/boot_id", 256)));
  } catch (const std::exception&) {
  }
  return l.Maquina + "-" + boot + ";" + l.Computador + ";" + l.Pasta;
}

bool MesmoLugarOutroSistema(std::string_view a, std::string_view b) {
  const auto semBoot = [](std::string_view l) {
    const std::size_t traco = l.find('-'), campo = l.find(';');
    if (traco == std::string_view::npos || campo == std::string_view::npos || traco > campo)
      return std::string(l);
    return std::string(l.substr(0, traco)) + std::string(l.substr(campo));
  };
  return a != b && semBoot(a) == semBoot(b);
}

std::string DescricaoDoLugar(std::string_view lugar) {
  const std::size_t a = lugar.find(';');
  if (a == std::string_view::npos) return {};
  const std::size_t b = lugar.find(';', a + 1);
  if (b == std::string_view::npos) return {};
  const std::string_view computador = lugar.substr(a + 1, b - a - 1);
  const std::string_view pasta = lugar.substr(b + 1);
  std::string r;
  if (!computador.empty()) r = "computador \"" + std::string(computador) + "\"";
  if (!pasta.empty()) r += std::string(r.empty() ? "" : ", ") + "pasta " + std::string(pasta);
  return r;
}

std::optional<std::int64_t> MomentoDoArquivo(const std::filesystem::path& arquivo) {
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::optional<std::int64_t> InicioDoSistema() {
  std::string texto;
  try {
    texto = LerArquivo("/proc/uptime", 256);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  char* fim = nullptr;
  const double segundos = std::strtod(texto.c_str(), &fim);
  if (fim == texto.c_str() || !(segundos >= 0)) return std::nullopt;
  struct timespec agora {};
  if (::clock_gettime(CLOCK_REALTIME, &agora) != 0) return std::nullopt;
  return static_cast<std::int64_t>(agora.tv_sec) * 1000000000LL + agora.tv_nsec -
         static_cast<std::int64_t>(segundos * 1e9);
}

std::string DataHoraDoMomento(std::int64_t momento) {
  const std::time_t t = static_cast<std::time_t>(momento / 1000000000LL);
  std::tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return {};
  char texto[64];
  std::snprintf(texto, sizeof texto, "%02d/%02d/%04d %02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  return texto;
}

TQuemUsou QuemUsou(std::string_view lugar, std::optional<std::int64_t> momento,
                   const std::filesystem::path& pastaPrograma) {
  if (lugar.empty()) return TQuemUsou::Ninguem;
  const std::string aqui = LugarDoCaixa(pastaPrograma);
  const std::string aquiNumaLinha = LugarNumaLinha(aqui);
  if (lugar == aqui || lugar == aquiNumaLinha) return TQuemUsou::EsteSistema;
  if (!MesmoLugarOutroSistema(lugar, aqui) && !MesmoLugarOutroSistema(lugar, aquiNumaLinha))
    return TQuemUsou::OutroComputador;
  // Another boot of this machine: one that ended before this one began is this machine's past;
  // one that wrote since this began runs beside it.
  const std::optional<std::int64_t> inicio = InicioDoSistema();
  if (!momento || !inicio) return TQuemUsou::EsteComputadorOutroSistema;
  return *momento < *inicio ? TQuemUsou::EsteComputadorAntes : TQuemUsou::OutroSistemaAoLado;
}

TUsoDaIdentidade UltimoUsoDaIdentidade(const std::filesystem::path& pastaDosXml,
                                       const std::string& id,
                                       const std::filesystem::path& pastaPrograma) {
  TUsoDaIdentidade uso;
  if (pastaDosXml.empty() || !IdentidadeValida(id)) return uso;
  try {
    const std::optional<TReservaDoCaixa> r = UltimaReservaDoCaixa(pastaDosXml, id);
    if (!r || r->Lugar.empty()) return uso;
    uso.Lugar = r->Lugar;
    uso.Momento = MomentoDoArquivo(PastaDasVendas(pastaDosXml, id) / kArquivoReservaDoCaixa);
    uso.Quem = QuemUsou(uso.Lugar, uso.Momento, pastaPrograma);
  } catch (const std::exception&) {
    return {};
  }
  return uso;
}

bool IdentidadeDestaPasta(const std::filesystem::path& pastaDosXml,
                          const std::filesystem::path& pastaPrograma, const std::string& id,
                          std::string_view lugarDaMarca) {
  if (pastaDosXml.empty() || !IdentidadeValida(id)) return false;
  if (!EscritoPorEsteComputador(id, TextoDaIdentidadeNaPasta(pastaDosXml, id),
                                LugarAtual(pastaPrograma)))
    return false;
  if (QuemUsou(lugarDaMarca, std::nullopt, pastaPrograma) == TQuemUsou::OutroComputador)
    return false;
  const TQuemUsou reserva = UltimoUsoDaIdentidade(pastaDosXml, id, pastaPrograma).Quem;
  return reserva != TQuemUsou::OutroComputador && reserva != TQuemUsou::OutroSistemaAoLado;
}

std::string DescricaoDoCaixaNaPasta(const std::filesystem::path& pastaDosXml,
                                    const std::string& id) {
  if (pastaDosXml.empty() || !IdentidadeValida(id)) return {};
  try {
    const std::string texto = TextoDaIdentidadeNaPasta(pastaDosXml, id);
    TZeltIniFile ini;
    ini.SetText(texto);
    if (Trim(ini.ReadString("Caixa", "Id")) != id) return {};
    return DescricaoDoLugar(";" + Trim(ini.ReadString("Caixa", "Computador")) + ";" +
                            Trim(ini.ReadString("Caixa", "Pasta")));
  } catch (const std::exception&) {
    return {};
  }
}

std::filesystem::path ArquivoDaIdentidadeNaPasta(const std::filesystem::path& pastaSalvar,
                                                 const std::string& id) {
  return PastaDasVendas(pastaSalvar, id) / kArquivoIdentidadeDoCaixa;
}

std::string AjusteDoCaixa(const std::filesystem::path& pastaPrograma, const char* chave) {
  for (const char* nome : {"nfce.ini", "NFCe.ini"}) {
    const std::filesystem::path arquivo = pastaPrograma / nome;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivo, ec)) continue;
    try {
      return Trim(TZeltIniFile(arquivo).ReadString("Caixa", chave));
    } catch (const std::exception&) {
      return {};
    }
  }
  return {};
}

std::string CopiadoDeOutroCaixa(const std::filesystem::path& pastaPrograma) {
  return AjusteDoCaixa(pastaPrograma, kChaveCopiadoDeOutroCaixa);
}

std::string RetomarIdentidade(const std::filesystem::path& pastaPrograma) {
  return AjusteDoCaixa(pastaPrograma, kChaveRetomarIdentidade);
}

std::vector<std::string> IdentidadesLevadas(const std::filesystem::path& pastaPrograma,
                                            const std::string& id) {
  std::vector<std::string> r;
  for (const std::string& d : Dividir(Trim(LerCaixaIni(pastaPrograma).ReadString("Caixa", kChaveLevadasDe)), ' '))
    if (IdentidadeValida(d) && d != id && std::find(r.begin(), r.end(), d) == r.end()) r.push_back(d);
  return r;
}

std::string NumerosConferidos(const std::filesystem::path& pastaPrograma) {
  return AjusteDoCaixa(pastaPrograma, kChaveNumerosConferidos);
}

std::vector<std::string> ProvasRetomadas(const std::filesystem::path& pastaPrograma) {
  std::vector<std::string> r;
  std::string texto;
  try {
    texto = Trim(LerCaixaIni(pastaPrograma).ReadString("Caixa", kChaveProvasRetomadas));
  } catch (const std::exception&) {
    return r;
  }
  for (std::size_t i = 0; i < texto.size();) {
    const std::size_t fim = std::min(texto.find(' ', i), texto.size());
    if (fim > i) r.push_back(texto.substr(i, fim - i));
    i = fim + 1;
  }
  return r;
}

void GastarPalavraNoIni(TZeltIniFile& ini, const std::string& chave, const std::string& registro) {
  ini.DeleteKey("Caixa", chave);
  ini.WriteString("Caixa", chave + kSufixoPalavraGasta, registro);
}

void IConfiguracaoNFCe::GastarPalavraDaLoja(const std::filesystem::path& pastaPrograma,
                                            const std::string& chave,
                                            const std::string& registro) {
  for (const char* nome : {"nfce.ini", "NFCe.ini"}) {
    const std::filesystem::path arquivo = pastaPrograma / nome;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivo, ec)) continue;
    TZeltIniFile ini(arquivo);
    if (!ini.ValueExists("Caixa", chave)) continue;
    GastarPalavraNoIni(ini, chave, registro);
    GravarArquivo(arquivo, ini.Text(), true);
  }
}

std::string ComoRetomarIdentidade(const std::string& id) {
  return "escreva no nfce.ini deste caixa, seção [Caixa], a linha " +
         std::string(kChaveRetomarIdentidade) + "=" + id + " e envie uma venda";
}

TIdentidadeDoCaixa ObterIdentidadeDoCaixa(const TFontesDaIdentidade& f) {
  TIdentidadeDoCaixa r;
  TZeltIniFile ini = LerCaixaIni(f.PastaPrograma);
  const std::string doIni = Trim(ini.ReadString("Caixa", "Id"));
  std::string daLoja;
  if (f.Loja != nullptr) {
    try {
      daLoja = IdentidadeDaLoja(*f.Loja);
    } catch (const std::exception& e) {
      r.Avisos.push_back(std::string("não foi possível ler a identidade do caixa no banco: ") +
                         e.what());
    }
  }
  const TLugar aqui = LugarAtual(f.PastaPrograma);
  // The numbering file's marks, as they stand: what the identity file records, and what the
  // shop's word takes on. Unreadable: nothing is taken on from them.
  std::optional<TMarcasDaNumeracao> marcas;
  if (!f.ArquivoDaNumeracao.empty()) {
    try {
      marcas = LerMarcasDaNumeracao(f.ArquivoDaNumeracao);
    } catch (const std::exception&) {
    }
  }
  const auto lugarDaMarca = [&](const std::string& id) {
    if (!marcas) return std::string();
    const auto l = marcas->Lugares.find(id);
    return l == marcas->Lugares.end() ? std::string() : l->second;
  };
  // The shop's word, a setting only a person writes: this program folder is the till of that
  // identity, and its marks as they stand now are this till's (the machine that carried it was
  // replaced, or this till's Caixa.ini and store were lost or put back). Acted on once: it is
  // then marked spent in nfce.ini, so that a copy of the folder carries no live word. A word an
  // earlier version acted on (Caixa.ini's Retomada=) is only marked spent.
  const bool valida = IdentidadeValida(f.RetomarIdentidade) &&
                      f.RetomarIdentidade != f.CopiadoDeOutroCaixa;
  const bool jaUsada = valida && Trim(ini.ReadString("Caixa", kChaveRetomada)) == f.RetomarIdentidade &&
                       doIni == f.RetomarIdentidade;
  const bool palavra = valida && !jaUsada;
  if (jaUsada) {
    r.PalavraGasta = kChaveRetomarIdentidade;
    r.PalavraGastaValor = f.RetomarIdentidade;
  }
  std::vector<std::string> provasRetomadas;
  if (palavra) {
    r.Id = f.RetomarIdentidade;
    // Written on the wrong machine, or on two at once, or carried by a copy of the folder: the
    // identity was used by another running system after the word was written. It is that
    // till's; taken here, two tills would carry it.
    if (f.PalavraEscritaEm) {
      const TUsoDaIdentidade uso = UltimoUsoDaIdentidade(f.PastaDosXml, r.Id, f.PastaPrograma);
      if ((uso.Quem == TQuemUsou::OutroComputador || uso.Quem == TQuemUsou::OutroSistemaAoLado) &&
          uso.Momento && *uso.Momento > *f.PalavraEscritaEm) {
        const std::string onde = DescricaoDoLugar(uso.Lugar);
        throw ERecusaDaIdentidade(
            "A linha " + std::string(kChaveRetomarIdentidade) + "=" + r.Id + " do nfce.ini "
            "deste caixa não foi seguida: a identidade " + r.Id + " foi usada em " +
            DataHoraDoMomento(*uso.Momento) + ", depois que essa linha foi escrita, por outro " +
            (uso.Quem == TQuemUsou::OutroSistemaAoLado
                 ? std::string("sistema que funciona ao lado deste (um disco clonado deste)")
                 : "caixa") +
            (onde.empty() ? std::string() : " (" + onde + ")") + ", que ainda vende com ela. "
            "Ela é daquele caixa. Apague a linha " + kChaveRetomarIdentidade + "=" + r.Id +
            " do nfce.ini deste caixa (seção [Caixa]) e envie a venda de novo. Nenhum número foi "
            "tomado; a NFC-e não foi emitida.");
      }
    }
    r.PalavraGasta = kChaveRetomarIdentidade;
    r.PalavraGastaValor = r.Id;
    std::string marcasTomadas;
    if (marcas) {
      const auto m = marcas->Caixas.find(r.Id);
      if (m != marcas->Caixas.end() && !m->second.second.empty()) {
        provasRetomadas.push_back(ResumoDaProva(m->second.second));
        marcasTomadas = "a marca dela no arquivo de numeração (" + f.ArquivoDaNumeracao.string() +
                        ", número " + std::to_string(m->second.first) + ")";
      }
    }
    if (!f.PastaDosXml.empty())
      if (const std::optional<TReservaDoCaixa> u = UltimaReservaDoCaixa(f.PastaDosXml, r.Id);
          u && !u->Prova.empty()) {
        provasRetomadas.push_back(u->Prova);
        marcasTomadas += std::string(marcasTomadas.empty() ? "" : " e ") +
                         "a última reserva dela ao lado dos XML (número " +
                         std::to_string(u->Numero) + ")";
      }
    r.Origem = "tomada pela palavra da loja (" + std::string(kChaveRetomarIdentidade) + "=" +
               r.Id + " no nfce.ini)" +
               (marcasTomadas.empty() ? std::string()
                                      : ": " + marcasTomadas + " passam a ser deste caixa") +
               (doIni.empty() || doIni == r.Id ? std::string()
                                               : "; a identidade que o caixa tinha, " + doIni +
                                                     ", fica para trás");
  } else if (IdentidadeValida(doIni)) {
    r.Id = doIni;
  } else if (!daLoja.empty()) {
    r.Id = daLoja;
    r.Origem = "recuperada do banco de dados (o Caixa.ini não a tinha)";
  } else if (!f.PastaDosXml.empty()) {
    // Identities the save folder says stood here: named, never taken by themselves. Only this
    // program folder's own past is left behind by this till (its sales sent again are held);
    // another computer's, or one used since by another running system, is another till's.
    for (const auto& [outra, lugar] : IdentidadesDoLugar(f.PastaDosXml, aqui)) {
      if (lugar.Propria && IdentidadeDestaPasta(f.PastaDosXml, f.PastaPrograma, outra,
                                                lugarDaMarca(outra))) {
        r.Deixadas.push_back(outra);
        r.Avisos.push_back(
            "a pasta dos XML tem a identidade " + outra + ", " + lugar.Quem + ", que nenhum outro "
            "caixa usou desde então; este caixa não a toma por um arquivo da pasta dos XML e tira "
            "uma identidade própria. Se este caixa é o daquela identidade (o " + kArquivoCaixa +
            " e o banco de dados se perderam), " + ComoRetomarIdentidade(outra) +
            ": ele volta a ela");
      } else {
        r.Avisos.push_back("a pasta dos XML tem a identidade " + outra + ", " + lugar.Quem +
                           (lugar.Propria ? ", mas usada depois por outro caixa" : std::string()) +
                           ": é de outro caixa, e este caixa tira uma identidade própria");
      }
    }
  }
  // Caixa.ini names one till, the store another that has issued documents: one of them was
  // copied from another till. Taking either silently would make two tills one.
  if (!palavra && IdentidadeValida(doIni) && !daLoja.empty() && daLoja != doIni &&
      doIni != f.CopiadoDeOutroCaixa && f.Loja != nullptr) {
    bool documentos = false;
    try {
      documentos = LojaTemDocumentosDoCaixa(*f.Loja, daLoja);
    } catch (const std::exception&) {
      documentos = true;  // a store that cannot say is not overruled
    }
    if (documentos) {
      const auto quem = [&](const std::string& id) {
        const std::string onde = DescricaoDoCaixaNaPasta(f.PastaDosXml, id);
        return id + (onde.empty() ? std::string() : " (" + onde + ")");
      };
      throw ERecusaDaIdentidade(
          "O " + std::string(kArquivoCaixa) + " deste caixa traz a identidade " + quem(doIni) +
          ", mas o banco de dados é do caixa " + quem(daLoja) + ", que já emitiu NFC-e com ela. "
          "Um dos dois veio de outro caixa. Se o " + kArquivoCaixa + " foi copiado de outro "
          "caixa, apague-o (este caixa retoma a identidade do banco) ou troque o Id dele por " +
          daLoja + ". Se o banco é que veio de outro caixa, aponte o dbconfig.txt para o banco "
          "deste caixa. Nenhum número foi tomado; a NFC-e não foi emitida.");
    }
  }
  const std::string deixada = r.Id;
  if (!r.Id.empty() && r.Id == f.CopiadoDeOutroCaixa) {
    r.Id.clear();
    r.PalavraGasta = kChaveCopiadoDeOutroCaixa;
    r.PalavraGastaValor = deixada;
    // Written on the till that is not the copy (its store put back, one till in the shop), the
    // identity it gives up is its own past: the sales it issued under it, sent again, are held
    // with their documents, never issued a second time.
    if (IdentidadeDestaPasta(f.PastaDosXml, f.PastaPrograma, deixada, lugarDaMarca(deixada)))
      r.Deixadas.push_back(deixada);
  }
  if (r.Id.empty()) {
    r.Id = SortearHex16();
    r.Nova = true;
    r.Origem = !deixada.empty()
                   ? "nova: o nfce.ini diz que este caixa foi montado a partir de uma cópia do "
                     "disco do caixa " + deixada + " (" + kChaveCopiadoDeOutroCaixa + ")"
               : r.Deixadas.empty()
                   ? "nova (o caixa não tinha identidade no Caixa.ini nem no banco de dados)"
                   : "nova (o caixa não tinha identidade no Caixa.ini nem no banco de dados); "
                     "deixada para trás: " + r.Deixadas.front() +
                         (r.Deixadas.size() > 1 ? " e outras" : "") +
                         " (o log diz como retomá-la)";
  }
  r.DoCaixaIni = doIni;
  r.DaLoja = daLoja;
  r.Palavra = palavra;
  r.ProvasRetomadas = std::move(provasRetomadas);
  if (!f.AdiarCaixa) GuardarIdentidadeNoCaixa(f, r);
  if (!f.AdiarPastaDosXml) GuardarIdentidadeNaPasta(f, r.Id, r);
  return r;
}

void GuardarIdentidadeNoCaixa(const TFontesDaIdentidade& f, TIdentidadeDoCaixa& r) {
  if (r.Gravado) return;
  // Leaving the identity it was copied with, the till takes its documents under it along.
  const bool leva = r.Nova && r.PalavraGasta == kChaveCopiadoDeOutroCaixa;
  if (leva && f.Loja != nullptr && !f.PastaDosXml.empty()) DeixarDocumentosLevados(f, r);
  r.Gravado = true;
  const std::string& doIni = r.DoCaixaIni;
  const bool palavra = r.Palavra;
  TZeltIniFile ini = LerCaixaIni(f.PastaPrograma);
  // Every place brought up to it: Caixa.ini first (its failure refuses the sale), then the
  // store.
  std::vector<std::string> deixadas;
  for (const std::string& d : Dividir(Trim(ini.ReadString("Caixa", kChaveDeixadas)), ' '))
    if (IdentidadeValida(d) && d != r.Id) deixadas.push_back(d);
  if (r.Nova)
    for (const std::string& d : r.Deixadas)
      if (std::find(deixadas.begin(), deixadas.end(), d) == deixadas.end()) deixadas.push_back(d);
  std::string textoDeixadas;
  for (const std::string& d : deixadas) textoDeixadas += (textoDeixadas.empty() ? "" : " ") + d;
  const bool deixadasMudaram = textoDeixadas != Trim(ini.ReadString("Caixa", kChaveDeixadas));
  if (doIni != r.Id || palavra || deixadasMudaram) {
    ini.WriteString("Caixa", "Id", r.Id);
    ini.DeleteKey("Caixa", "Local");  // the place of an earlier version's binding: no longer used
    // Another till's count of documents and proofs are not this one's.
    if (doIni != r.Id) {
      ini.DeleteKey("Caixa", "Documentos");
      ini.DeleteKey("Caixa", "Prova");
      ini.DeleteKey("Caixa", kChaveProvasRetomadas);
    }
    if (palavra) {
      ini.WriteString("Caixa", kChaveRetomada, r.Id);
      std::string provas;
      for (const std::string& p : r.ProvasRetomadas) provas += (provas.empty() ? "" : " ") + p;
      ini.WriteString("Caixa", kChaveProvasRetomadas, provas);
    }
    // The identity left with the copy's line, whose documents this till took along.
    if (leva) {
      std::string levadas = Trim(ini.ReadString("Caixa", kChaveLevadasDe));
      const std::vector<std::string> antes = Dividir(levadas, ' ');
      if (std::find(antes.begin(), antes.end(), r.PalavraGastaValor) == antes.end())
        levadas += (levadas.empty() ? "" : " ") + r.PalavraGastaValor;
      ini.WriteString("Caixa", kChaveLevadasDe, levadas);
    }
    // The identities left behind, so that their sales sent again are held and their open
    // numbers shown (controlador.hpp); never the till itself.
    if (textoDeixadas.empty())
      ini.DeleteKey("Caixa", kChaveDeixadas);
    else
      ini.WriteString("Caixa", kChaveDeixadas, textoDeixadas);
    GravarArquivo(f.PastaPrograma / kArquivoCaixa, ini.Text());
  }
  // Caixa.ini lost with its count of the till's documents, or the identity taken on the shop's
  // word: nothing outside the store says any more whether the store is the one that wrote them
  // (it may be a copy put back with it), so the store forgets its own count and is looked at
  // against the save folder once, as a new one.
  if ((!IdentidadeValida(doIni) || palavra) && f.Loja != nullptr && !r.Nova) {
    try {
      if (f.Loja->ColunaExiste("NFCE_CAIXA", "CAIXA")) {
        TSqlComando q = f.Loja->Preparar("DELETE FROM NFCE_CAIXA WHERE CAIXA = :CAIXA");
        q.Bind("CAIXA", r.Id).Executar();
      }
    } catch (const std::exception& e) {
      r.Avisos.push_back(std::string("não foi possível marcar o banco para ser conferido com a "
                                     "pasta dos XML: ") + e.what());
    }
  }
  if (f.Loja != nullptr && r.DaLoja != r.Id) {
    try {
      GravarIdentidadeNaLoja(*f.Loja, r.Id);
    } catch (const std::exception& e) {
      r.Avisos.push_back(std::string("não foi possível gravar a identidade do caixa no banco: ") +
                         e.what());
    }
    if (!r.DaLoja.empty() && !r.Nova && !palavra)
      r.Avisos.push_back("o banco de dados tinha a identidade " + r.DaLoja +
                         ", de outro caixa; fica a do Caixa.ini, " + r.Id);
  }
}

void GuardarIdentidadeNaPasta(const TFontesDaIdentidade& f, const std::string& id,
                              TIdentidadeDoCaixa& r) {
  if (f.PastaDosXml.empty()) return;
  const TLugar aqui = LugarAtual(f.PastaPrograma);
  std::optional<TMarcasDaNumeracao> marcas;
  if (!f.ArquivoDaNumeracao.empty()) {
    try {
      marcas = LerMarcasDaNumeracao(f.ArquivoDaNumeracao);
    } catch (const std::exception&) {
    }
  }
  // The home's Identidade, written when the till stands at another place than it says (or it is
  // missing), with the identity's mark as it stands then (vendas_do_caixa.hpp): who stood here
  // under it, as the shop is told when a till draws its own.
  try {
    const std::string atual = IdentidadeNaPastaDoCaixa(f.PastaDosXml, id);
    if (!atual.starts_with(TextoDoArquivoNaPasta(id, aqui, std::nullopt)))
      GravarIdentidadeNaPastaDoCaixa(f.PastaDosXml, id,
                                     TextoDoArquivoNaPasta(id, aqui, MarcaDe(marcas, id)));
  } catch (const std::exception& e) {
    r.Avisos.push_back(std::string("não foi possível gravar a identidade do caixa na pasta dos "
                                   "XML: ") + e.what());
  }
  // The previous layout's count, moved into the home once: written there first, then taken
  // out of Caixa.ini (a cut between leaves the next run to finish it; never lowered).
  try {
    const long long doIniContagem = DocumentosDoCaixa(f.PastaPrograma);
    if (doIniContagem >= 0 && Trim(LerCaixaIni(f.PastaPrograma).ReadString("Caixa", "Id")) == id) {
      const long long naPasta = DocumentosNaPastaDoCaixa(f.PastaDosXml, id);
      if (naPasta < doIniContagem) GravarDocumentosNaPastaDoCaixa(f.PastaDosXml, id, doIniContagem);
      TZeltIniFile atual = LerCaixaIni(f.PastaPrograma);
      atual.DeleteKey("Caixa", "Documentos");
      GravarArquivo(f.PastaPrograma / kArquivoCaixa, atual.Text());
    }
  } catch (const std::exception& e) {
    r.Avisos.push_back(std::string("não foi possível levar a contagem de documentos do ") +
                       kArquivoCaixa + " para a pasta dos XML: " + e.what());
  }
}

std::string RecusaDaIdentidade(const std::exception& e, std::string_view falha,
                               std::string_view desfecho) {
  std::string texto = dynamic_cast<const ERecusaDaIdentidade*>(&e) != nullptr
                          ? std::string(e.what())
                          : std::string(falha) + " (" + kArquivoCaixa + "): " + e.what();
  while (!texto.empty() && (texto.back() == '.' || texto.back() == ' ')) texto.pop_back();
  std::string_view fim = desfecho;
  while (!fim.empty() && fim.back() == '.') fim.remove_suffix(1);
  if (Minusculas(texto).ends_with(Minusculas(fim))) return texto + ".";
  return texto + ". " + std::string(desfecho);
}

}  // namespace zelt::nfce
