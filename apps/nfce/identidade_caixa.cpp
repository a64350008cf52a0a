// apps/nfce/identidade_caixa.cpp
#include "apps/nfce/identidade_caixa.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <system_error>

#include "apps/nfce/arquivos_nfce.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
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
};

TLugar LugarAtual(const std::filesystem::path& pastaPrograma) {
  TLugar l;
  for (const char* arquivo : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    try {
      const std::string id = Trim(LerArquivo(arquivo, 256));
      if (!id.empty()) {
        l.Maquina = Resumo(id);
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
    throw EZeltException("O arquivo " + arquivo.string() + " " + oQue +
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

std::filesystem::path ArquivoNaPastaDosXml(const std::filesystem::path& pastaDosXml,
                                           const std::string& id) {
  return pastaDosXml / kPastaDosCaixas / (id + ".ini");
}

std::string TextoDoArquivoNaPasta(const std::string& id, const TLugar& l) {
  return "[Caixa]\r\nId=" + id + "\r\nMaquina=" + l.Maquina + "\r\nComputador=" + l.Computador +
         "\r\nPasta=" + l.Pasta + "\r\n";
}

// The identities of the save folder's files written at this place (see the header): this program
// folder's path on this machine, or on a machine of the same host name (a machine replaced).
// The machine alone is not enough: two tills of one machine may share the save folder, and a
// till set up beside another must not take its identity.
std::set<std::string> IdentidadesDoLugar(const std::filesystem::path& pastaDosXml,
                                         const TLugar& aqui) {
  std::set<std::string> ids;
  std::error_code ec;
  std::filesystem::directory_iterator i(pastaDosXml / kPastaDosCaixas, ec), fim;
  for (int lidos = 0; !ec && i != fim && lidos < kArquivosDeCaixaLidos; i.increment(ec)) {
    const std::filesystem::path& p = i->path();
    const std::string nome = p.filename().string();
    if (nome.size() != 20 || !nome.ends_with(".ini") || !IdentidadeValida(nome.substr(0, 16)))
      continue;
    ++lidos;
    try {
      TZeltIniFile ini;
      ini.SetText(LerArquivo(p, kTamanhoMaximoDoArquivoDeCaixa));
      const std::string id = Trim(ini.ReadString("Caixa", "Id"));
      if (id != nome.substr(0, 16)) continue;
      const std::string maquina = Trim(ini.ReadString("Caixa", "Maquina"));
      const bool mesmaMaquina = !maquina.empty() && maquina == aqui.Maquina;
      const bool mesmoComputador = Trim(ini.ReadString("Caixa", "Computador")) == aqui.Computador;
      const bool mesmaPasta = Trim(ini.ReadString("Caixa", "Pasta")) == aqui.Pasta;
      if (mesmaPasta && (mesmaMaquina || mesmoComputador)) ids.insert(id);
    } catch (const std::exception&) {
      // Not a file of ours (a FIFO, something too long, not INI): another's business.
    }
  }
  return ids;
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

std::string CopiadoDeOutroCaixa(const std::filesystem::path& pastaPrograma) {
  for (const char* nome : {"nfce.ini", "NFCe.ini"}) {
    const std::filesystem::path arquivo = pastaPrograma / nome;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivo, ec)) continue;
    try {
      return Trim(TZeltIniFile(arquivo).ReadString("Caixa", kChaveCopiadoDeOutroCaixa));
    } catch (const std::exception&) {
      return {};
    }
  }
  return {};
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
  if (IdentidadeValida(doIni)) {
    r.Id = doIni;
  } else if (!daLoja.empty()) {
    r.Id = daLoja;
    r.Origem = "recuperada do banco de dados (o Caixa.ini não a tinha)";
  } else if (!f.PastaDosXml.empty()) {
    const std::set<std::string> ids = IdentidadesDoLugar(f.PastaDosXml, aqui);
    if (ids.size() == 1) {
      r.Id = *ids.begin();
      r.Origem = "recuperada da pasta dos XML (" +
                 ArquivoNaPastaDosXml(f.PastaDosXml, r.Id).string() +
                 "; o Caixa.ini e o banco de dados não a tinham)";
    } else if (ids.size() > 1) {
      r.Avisos.push_back("a pasta dos XML tem mais de uma identidade de caixa gravada neste "
                         "computador e nesta pasta; nenhuma foi tomada");
    }
  }
  const std::string deixada = r.Id;
  if (!r.Id.empty() && r.Id == f.CopiadoDeOutroCaixa) r.Id.clear();
  if (r.Id.empty()) {
    r.Id = SortearHex16();
    r.Nova = true;
    r.Origem = deixada.empty()
                   ? "nova (o caixa não tinha identidade no Caixa.ini, no banco de dados nem na "
                     "pasta dos XML)"
                   : "nova: o nfce.ini diz que este caixa foi montado a partir de uma cópia do "
                     "disco do caixa " + deixada + " (" + kChaveCopiadoDeOutroCaixa + ")";
  }

  // Every place brought up to it: Caixa.ini first (its failure refuses the sale), then the
  // store and the save folder.
  if (doIni != r.Id) {
    ini.WriteString("Caixa", "Id", r.Id);
    ini.DeleteKey("Caixa", "Local");  // the place of an earlier version's binding: no longer used
    // Another till's count of documents is not this one's.
    if (r.Nova) ini.DeleteKey("Caixa", "Documentos");
    GravarArquivo(f.PastaPrograma / kArquivoCaixa, ini.Text());
  }
  // Caixa.ini lost with its count of the till's documents: nothing outside the store says any
  // more whether the store is the one that wrote them (it may be a copy put back with it), so the
  // store forgets its own count and is looked at against the save folder once, as a new one.
  if (!IdentidadeValida(doIni) && f.Loja != nullptr && !r.Nova) {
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
  if (f.Loja != nullptr && daLoja != r.Id) {
    try {
      GravarIdentidadeNaLoja(*f.Loja, r.Id);
    } catch (const std::exception& e) {
      r.Avisos.push_back(std::string("não foi possível gravar a identidade do caixa no banco: ") +
                         e.what());
    }
    if (!daLoja.empty() && !r.Nova)
      r.Avisos.push_back("o banco de dados tinha a identidade " + daLoja +
                         ", de outro caixa; fica a do Caixa.ini, " + r.Id);
  }
  if (!f.PastaDosXml.empty()) {
    const std::filesystem::path arquivo = ArquivoNaPastaDosXml(f.PastaDosXml, r.Id);
    const std::string texto = TextoDoArquivoNaPasta(r.Id, aqui);
    try {
      std::string atual;
      try {
        atual = LerArquivo(arquivo, kTamanhoMaximoDoArquivoDeCaixa);
      } catch (const std::exception&) {
      }
      if (atual != texto) {
        CriarPastas(arquivo.parent_path());
        GravarArquivo(arquivo, texto);
      }
    } catch (const std::exception& e) {
      r.Avisos.push_back(std::string("não foi possível gravar a identidade do caixa na pasta dos "
                                     "XML: ") + e.what());
    }
  }
  return r;
}

}  // namespace zelt::nfce
