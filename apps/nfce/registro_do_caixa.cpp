// apps/nfce/registro_do_caixa.cpp
#include "apps/nfce/registro_do_caixa.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/documento_nfce.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/trava_pasta.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

namespace {

// A line of what the pass did, for the log now and then, the window and another run.
class TProgressoDoRegistro {
 public:
  TProgressoDoRegistro(TControladorNFCe& c) : FC(c) {}
  ~TProgressoDoRegistro() {
    FC.Janela().MostrarProgresso({});
    std::error_code ec;
    fs::remove(FC.PastaPrograma() / kArquivoProgressoDoRegistro, ec);
  }
  TProgressoDoRegistro(const TProgressoDoRegistro&) = delete;
  TProgressoDoRegistro& operator=(const TProgressoDoRegistro&) = delete;

  void Dizer(const std::string& linha, bool noLog) {
    if (noLog) FC.GravarLog(linha);
    FC.Janela().MostrarProgresso(linha);
    try {
      // Only news for another run: no proof of anything, not synced.
      GravarArquivo(FC.PastaPrograma() / kArquivoProgressoDoRegistro, linha + "\n", false, false);
    } catch (const std::exception&) {
      // the pass goes on; another run says only that one is under way
    }
  }

 private:
  TControladorNFCe& FC;
};

// The pass's lock, taken without waiting; a lock file that cannot be opened raises.
bool ObterTravaDoRegistro(TTravaDaPasta& trava, const fs::path& pastaPrograma) {
  return trava.Obter(pastaPrograma, std::chrono::milliseconds(0), kArquivoTravaDoRegistro);
}

std::string Porcento(std::int64_t feitos, std::int64_t total) {
  return total <= 0 ? std::string("100") : std::to_string(feitos * 100 / total);
}

}  // namespace

std::string RegistroEmAndamento(const fs::path& pastaPrograma) {
  TTravaDaPasta trava;
  try {
    if (ObterTravaDoRegistro(trava, pastaPrograma)) return {};
  } catch (const std::exception&) {
    return {};
  }
  std::string linha;
  try {
    linha = Trim(LerArquivo(pastaPrograma / kArquivoProgressoDoRegistro, 4096));
  } catch (const std::exception&) {
    linha.clear();
  }
  return linha.empty() ? std::string("o registro das vendas deste caixa está sendo gravado") : linha;
}

std::string PorQueRefazerORegistro(TControladorNFCe& c, TConfiguracaoIniNFCe& conf) {
  TSqlConexao* conexao = c.FDConnection1();
  const fs::path pasta = conf.PastaDosXml();
  std::error_code ec;
  if (conexao == nullptr || pasta.empty() || !fs::is_directory(pasta, ec)) return {};
  const std::string caixa = c.IdCaixa();
  if (caixa.empty()) return {};
  const std::int64_t daLoja = fDocumentosDoCaixa(*conexao, caixa);
  const std::int64_t registrados = std::max<std::int64_t>(daLoja, DocumentosDoCaixa(c.PastaPrograma()));
  const std::string nome = std::string(kPrefixoPastaDoCaixa) + caixa;
  if (!PastaPropriaExiste(pasta, nome))
    // a till whose counts say it issued nothing has no folder yet
    return registrados == 0 ? std::string()
                            : "a pasta " + nome + " do caixa não está na pasta dos XML (posta de "
                              "volta sem ela, ou de uma versão anterior)";
  const std::int64_t daPasta = DocumentosNaPastaDoCaixa(pasta, caixa);
  if (daPasta >= 0 && daPasta < registrados)
    return "a pasta " + nome + " está atrás do caixa (" + std::to_string(daPasta) + " de " +
           std::to_string(registrados) + " documentos; uma cópia posta de volta)";
  // A store that is the till's (not behind the home's count) knows every sale, and its own pass
  // writes their records after the answer: the ordinary sale reads nothing more. Otherwise only
  // records marked whole do; a home without a count says nothing of the store.
  if (daPasta >= 0 && daLoja >= daPasta) return {};
  if (RegistrosCompletosNaPastaDoCaixa(pasta, caixa)) return {};
  return daPasta < 0 ? "a pasta " + nome + " não diz quantos documentos este caixa registrou nela"
                     : "a pasta " + nome + " não diz que tem o registro de cada venda (de uma "
                       "versão que não o gravava) e o banco de dados não é o que registrou os "
                       "documentos do caixa (novo ou posto de volta)";
}

namespace {

class TRefacao {
 public:
  TRefacao(TControladorNFCe& c, TConfiguracaoIniNFCe& conf)
      : FC(c), FPasta(conf.PastaDosXml()), FCaixa(c.IdCaixa()), FProgresso(c) {
    FSerie = SerieDoEmitente(conf.Valores().Emitente.CNPJ, kModeloNFCe, kSerieNFCe,
                             conf.Homologacao() ? 2 : 1);
  }

  void Refazer(const std::string& porque, const TOpcoesDoRegistro& opcoes, TRegistroDoCaixa& r) {
    const auto inicio = std::chrono::steady_clock::now();
    const std::string desde = ChaveRefeitaNaPastaDoCaixa(FPasta, FCaixa);
    FProgresso.Dizer("Refazendo o registro das vendas deste caixa a partir da pasta dos XML (" +
                         FPasta.string() + "), antes de tomar qualquer número: " + porque +
                         (desde.empty() ? std::string(".") : ". Continua de onde parou (" + desde + ")."),
                     true);
    std::vector<std::string> chaves;
    std::error_code ec;
    for (fs::directory_iterator it(FPasta, ec), fim; !ec && it != fim; it.increment(ec)) {
      const std::string nome = it->path().filename().string();
      if (nome.size() != 44 + 8 || !nome.ends_with("-nfe.xml")) continue;
      int nNF = 0;
      if (ChaveDaNumeracao(nome.substr(0, 44), FSerie, nNF)) chaves.push_back(nome.substr(0, 44));
    }
    if (ec)
      throw EZeltException("a pasta dos XML " + FPasta.string() + " não pôde ser lida (" + ec.message() + ")");
    std::sort(chaves.begin(), chaves.end());
    // Keys up to the last one done have their records on the disk: not read again.
    const auto primeira = desde.empty() ? chaves.begin() : std::upper_bound(chaves.begin(), chaves.end(), desde);
    const std::int64_t total = chaves.end() - primeira;
    FProgresso.Dizer("Registro das vendas: " + std::to_string(total) + " documento(s) a ler de " +
                         std::to_string(chaves.size()) + " desta numeração na pasta dos XML.",
                     true);
    std::vector<std::pair<std::string, std::string>> lote;  // sale -> key
    const auto gravar = [&](const std::string& ultima) {
      std::stable_sort(lote.begin(), lote.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      r.Vendas += GravarChavesDasVendas(FPasta, FCaixa, lote);
      lote.clear();
      GravarChaveRefeitaNaPastaDoCaixa(FPasta, FCaixa, ultima);
    };
    for (auto it = primeira; it != chaves.end(); ++it) {
      if (opcoes.PararApos >= 0 && r.Lidos >= opcoes.PararApos) {
        r.Pronto = false;
        r.Motivo = "refação do registro das vendas interrompida depois de " + std::to_string(r.Lidos) +
                   " documento(s)";
        return;
      }
      ++r.Lidos;
      std::string texto;
      try {
        texto = LerArquivo(ArquivoDaNFCe(FPasta, *it));
      } catch (const std::exception&) {
        continue;  // gone since the listing, or no file to read: no document of a sale
      }
      if (ObsContDoDocumento(texto, kCampoCaixa) != FCaixa) continue;
      // A document of an earlier version names no sale: no record gives it to one.
      const std::string venda = Trim(DesescaparXml(ObsContDoDocumento(texto, kCampoVenda)));
      if (!venda.empty() && !ArquivoDaVenda(FPasta, FCaixa, venda).empty()) lote.emplace_back(venda, *it);
      if (r.Lidos % std::max<std::int64_t>(opcoes.Lote, 1) == 0) {
        gravar(*it);
        FProgresso.Dizer("Registro das vendas: " + std::to_string(r.Lidos) + " de " +
                             std::to_string(total) + " documento(s) lidos (" +
                             Porcento(r.Lidos, total) + "%).",
                         r.Lidos % (kLoteDoRegistro * 5) == 0);
      }
    }
    if (primeira != chaves.end()) gravar(chaves.back());
    // Whole: the home counts what the till counts, and says its records are whole; the place
    // of the rebuild goes first, so that no later rebuild starts from it.
    const std::int64_t documentos = std::max<std::int64_t>(
        {fDocumentosDoCaixa(*FC.FDConnection1(), FCaixa), DocumentosDoCaixa(FC.PastaPrograma()),
         DocumentosNaPastaDoCaixa(FPasta, FCaixa), 0});
    ApagarChaveRefeitaNaPastaDoCaixa(FPasta, FCaixa);
    if (DocumentosNaPastaDoCaixa(FPasta, FCaixa) < documentos)
      GravarDocumentosNaPastaDoCaixa(FPasta, FCaixa, documentos);
    GravarRegistrosCompletosNaPastaDoCaixa(FPasta, FCaixa);
    r.Refeito = true;
    FProgresso.Dizer(
        "Registro das vendas refeito: " + std::to_string(r.Lidos) + " documento(s) lidos, " +
            std::to_string(r.Vendas) + " registro(s) de venda gravado(s), em " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - inicio)
                               .count()) +
            " ms.",
        true);
  }

 private:
  TControladorNFCe& FC;
  fs::path FPasta;
  std::string FCaixa;
  TSerieNFCe FSerie;
  TProgressoDoRegistro FProgresso;
};

}  // namespace

TRegistroDoCaixa pRefazRegistroDoCaixa(TControladorNFCe& c, TConfiguracaoIniNFCe& conf,
                                       const TOpcoesDoRegistro& opcoes) {
  TRegistroDoCaixa r;
  std::string porque;
  try {
    porque = PorQueRefazerORegistro(c, conf);
  } catch (const std::exception& e) {
    porque = std::string("os registros do caixa não puderam ser conferidos (") + e.what() + ")";
  }
  if (porque.empty()) return r;
  const auto reter = [&](const std::string& motivo) {
    r.Pronto = false;
    r.Motivo = "O registro das vendas deste caixa ao lado dos XML precisa ser refeito antes de "
               "qualquer número (" + porque + ") e " + motivo +
               ". Nenhum número foi tomado e nada foi enviado; envie a venda de novo.";
    c.GravarLog(r.Motivo);
  };
  TTravaDaPasta trava;
  try {
    if (!ObterTravaDoRegistro(trava, c.PastaPrograma())) {
      reter("outra execução do NFCe o está fazendo agora (" + RegistroEmAndamento(c.PastaPrograma()) + ")");
      return r;
    }
    TRefacao(c, conf).Refazer(porque, opcoes, r);
    if (!r.Pronto) reter("a refação parou: " + r.Motivo + "; a próxima execução continua de onde parou");
  } catch (const std::exception& e) {
    reter(std::string("a refação falhou (") + e.what() + "); a próxima execução continua de onde parou");
  }
  return r;
}

int pRegistraVendasDaLoja(TControladorNFCe& controlador, const fs::path& pastaDosXml) {
  TSqlConexao* conexao = controlador.FDConnection1();
  std::error_code ec;
  if (conexao == nullptr || pastaDosXml.empty() || !fs::is_directory(pastaDosXml, ec)) return 0;
  try {
    if (!conexao->ColunaExiste("nota", "NUMERO") || !conexao->ColunaExiste("nota", "CHAVE_ACESSO"))
      return 0;
    // The store's mark: one look on every run, nothing written while no note is above it.
    const auto marca = [&] {
      std::int64_t ate = 0;
      if (conexao->ColunaExiste(kTabelaVendasRegistradas, "ATE_NOTA")) {
        TSqlComando q = conexao->Preparar(std::string("SELECT IFNULL(MAX(ATE_NOTA), 0) FROM ") +
                                          kTabelaVendasRegistradas);
        if (q.Proximo()) ate = q.Inteiro(0);
      }
      return ate;
    };
    std::int64_t ate = marca(), ultima = 0;
    {
      TSqlComando q = conexao->Preparar("SELECT IFNULL(MAX(ID), 0) FROM nota");
      if (q.Proximo()) ultima = q.Inteiro(0);
    }
    if (ultima <= ate) return 0;
    // A till that has no identity yet draws it at its first sale, not here: the step waits.
    if (IdentidadeDaLoja(*conexao).empty() &&
        !IdentidadeValida(Trim(TZeltIniFile(controlador.PastaPrograma() / kArquivoCaixa).ReadString("Caixa", "Id", ""))))
      return 0;
    const std::string caixa = controlador.IdCaixa();
    if (caixa.empty()) return 0;
    // One pass at a time: a run that finds one under way leaves it to that run.
    TTravaDaPasta trava;
    if (!ObterTravaDoRegistro(trava, controlador.PastaPrograma())) return 0;
    ate = marca();  // a pass that ended while this run looked
    if (ultima <= ate) return 0;
    const auto inicio = std::chrono::steady_clock::now();
    TProgressoDoRegistro progresso(controlador);
    const bool grande = ultima - ate > kNotasSemAvisoNoRegistro;
    if (grande)
      progresso.Dizer("Atualização: gravando ao lado dos XML (" + PastaDasVendas(pastaDosXml, caixa).string() +
                          ") o registro de cada venda que o banco de dados conhece, de até " +
                          std::to_string(ultima - ate) +
                          " nota(s); uma vez só, em lotes (uma execução interrompida continua de "
                          "onde parou).",
                      true);
    conexao->Executar(std::string("CREATE TABLE IF NOT EXISTS ") + kTabelaVendasRegistradas +
                      " (ID INTEGER PRIMARY KEY CHECK (ID = 1), ATE_NOTA INTEGER NOT NULL)");
    // A note another till's document holds (the ledger says so) is no sale of this till's.
    const bool comCaixa = conexao->ColunaExiste(kTabelaLivro, "CAIXA");
    const std::string sql =
        std::string("SELECT ID, TRIM(NUMERO), CHAVE_ACESSO, CAST(NUMNF AS INTEGER) FROM nota WHERE ID > :ATE AND ID <= :ULTIMA AND "
                    "NUMERO IS NOT NULL AND TRIM(NUMERO) <> '' AND length(CHAVE_ACESSO) = 44") +
        (comCaixa ? " AND NOT EXISTS (SELECT 1 FROM NFCE_LIVRO l WHERE l.CHAVE = nota.CHAVE_ACESSO AND "
                    "IFNULL(TRIM(l.CAIXA), '') NOT IN ('', :CAIXA))"
                  : "") +
        " ORDER BY ID LIMIT :N";
    const std::int64_t total = ultima - ate;
    int gravados = 0;
    std::int64_t notas = 0;
    while (ate < ultima) {
      struct TLinha {
        std::string Venda, Chave;
        std::int64_t NumNF = 0, Id = 0;
      };
      std::vector<TLinha> linhas;
      std::int64_t ateOLote = ultima;
      {
        TSqlComando q = conexao->Preparar(sql);
        q.Bind("ATE", ate).Bind("ULTIMA", ultima).Bind("N", kLoteDoRegistro);
        if (comCaixa) q.Bind("CAIXA", caixa);
        while (q.Proximo()) linhas.push_back({q.Texto(1), q.Texto(2), q.Inteiro(3), q.Inteiro(0)});
      }
      // A full batch ends at its last note; a shorter one is the last.
      if (static_cast<std::int64_t>(linhas.size()) == kLoteDoRegistro) ateOLote = linhas.back().Id;
      notas += static_cast<std::int64_t>(linhas.size());
      // Each sale's keys together, oldest first.
      std::stable_sort(linhas.begin(), linhas.end(), [](const TLinha& a, const TLinha& b) {
        return a.Venda != b.Venda ? a.Venda < b.Venda : a.NumNF < b.NumNF;
      });
      std::vector<std::pair<std::string, std::string>> lote;
      lote.reserve(linhas.size());
      for (TLinha& l : linhas) lote.emplace_back(std::move(l.Venda), std::move(l.Chave));
      const int doLote = GravarChavesDasVendas(pastaDosXml, caixa, lote);
      gravados += doLote;
      // Written and synced first; only then marked done (a cut before leaves the batch to the
      // next run). Sales of this version write their own record: the mark moves for them only
      // now and then.
      if (doLote > 0 || ateOLote - ate >= kNotasSemAvisoNoRegistro / 16) {
        TSqlComando m = conexao->Preparar(std::string("INSERT INTO ") + kTabelaVendasRegistradas +
                                          " (ID, ATE_NOTA) VALUES (1, :N) ON CONFLICT (ID) DO "
                                          "UPDATE SET ATE_NOTA = excluded.ATE_NOTA");
        m.Bind("N", ateOLote).Executar();
      }
      ate = ateOLote;
      if (grande)
        progresso.Dizer("Atualização: registro das vendas do banco de dados, " +
                            std::to_string(total - (ultima - ate)) + " de " + std::to_string(total) +
                            " nota(s) (" + Porcento(total - (ultima - ate), total) + "%).",
                        false);
    }
    // Every sale of a store that is the till's has its record now: the home is whole.
    const std::int64_t daLoja = fDocumentosDoCaixa(*conexao, caixa);
    if (!RegistrosCompletosNaPastaDoCaixa(pastaDosXml, caixa) && daLoja >= 0 &&
        daLoja >= DocumentosNaPastaDoCaixa(pastaDosXml, caixa) &&
        daLoja >= DocumentosDoCaixa(controlador.PastaPrograma()))
      GravarRegistrosCompletosNaPastaDoCaixa(pastaDosXml, caixa);
    if (gravados > 0 || grande)
      controlador.GravarLog(
          "Atualização: " + std::to_string(gravados) + " registro(s) de venda gravado(s) ao lado dos XML, de " +
          std::to_string(notas) + " nota(s) com venda e chave, em " +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - inicio).count()) +
          " ms.");
    return gravados;
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao gravar ao lado dos XML o registro das vendas do banco de dados (a "
                          "próxima execução continua de onde parou): " + std::string(e.what()));
    return 0;
  }
}

}  // namespace zelt::nfce
