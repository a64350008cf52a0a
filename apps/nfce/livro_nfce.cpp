// apps/nfce/livro_nfce.cpp
#include "apps/nfce/livro_nfce.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "apps/nfce/conciliacao.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"

namespace zelt::nfce {

namespace {

constexpr std::array<std::pair<TEstadoNumero, const char*>, 10> kEstados = {{
    {TEstadoNumero::Registrado, "registrado"},
    {TEstadoNumero::Contingencia, "contingencia"},
    {TEstadoNumero::Autorizado, "autorizado"},
    {TEstadoNumero::Denegado, "denegado"},
    {TEstadoNumero::ARegularizar, "a_regularizar"},
    {TEstadoNumero::Substituido, "substituido"},
    {TEstadoNumero::Inutilizado, "inutilizado"},
    {TEstadoNumero::Cancelado, "cancelado"},
    {TEstadoNumero::Devolvido, "devolvido"},
    {TEstadoNumero::AInutilizar, "a_inutilizar"},
}};

constexpr std::string_view kCriaLivro =
    "CREATE TABLE IF NOT EXISTS NFCE_LIVRO (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "CNPJ VARCHAR(14) NOT NULL, MODELO SMALLINT NOT NULL, SERIE INTEGER NOT NULL, "
    "AMBIENTE SMALLINT NOT NULL, NNF INTEGER NOT NULL, CHAVE VARCHAR(44) NOT NULL, "
    "ESTADO VARCHAR(20) NOT NULL, ID_NOTA INTEGER, MOTIVO VARCHAR(5000), "
    "ATUALIZADO TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "UNIQUE (CNPJ, MODELO, SERIE, AMBIENTE, NNF));"
    "CREATE INDEX IF NOT EXISTS ix_livro_chave ON NFCE_LIVRO(CHAVE);";

bool TemLivro(TSqlConexao& conexao) { return conexao.ColunaExiste(kTabelaLivro, "ESTADO"); }

int Campo(const std::string& chave, std::size_t pos, std::size_t tamanho) {
  return static_cast<int>(LerInteiroDef(chave.substr(pos, tamanho), 0));
}

}  // namespace

const char* TextoDoEstado(TEstadoNumero e) {
  for (const auto& [estado, texto] : kEstados)
    if (estado == e) return texto;
  return "registrado";
}

std::optional<TEstadoNumero> EstadoDoTexto(std::string_view texto) {
  for (const auto& [estado, t] : kEstados)
    if (texto == t) return estado;
  return std::nullopt;
}

TSerieNFCe SerieDoEmitente(std::string_view cnpj, int modelo, int serie, int ambiente) {
  TSerieNFCe s;
  for (const char c : cnpj)
    if (std::isalnum(static_cast<unsigned char>(c)))
      s.CNPJ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  s.Modelo = modelo;
  s.Serie = serie;
  s.Ambiente = ambiente;
  return s;
}

void pGaranteLivro(TSqlConexao& conexao) {
  if (!TemLivro(conexao)) conexao.Executar(kCriaLivro);
}

int fUltimoNumeroUsado(TSqlConexao& conexao, const TSerieNFCe& serie, int doArquivo) {
  if (!TemLivro(conexao)) return doArquivo;
  const auto ligar = [&](TSqlComando& q) {
    q.Bind("CNPJ", serie.CNPJ)
        .Bind("MODELO", serie.Modelo)
        .Bind("SERIE", serie.Serie)
        .Bind("AMBIENTE", serie.Ambiente)
        .Bind("DEVOLVIDO", TextoDoEstado(TEstadoNumero::Devolvido));
  };
  TSqlComando usado = conexao.Preparar(
      "SELECT MAX(NNF) FROM NFCE_LIVRO WHERE CNPJ = :CNPJ AND MODELO = :MODELO AND "
      "SERIE = :SERIE AND AMBIENTE = :AMBIENTE AND ESTADO <> :DEVOLVIDO");
  ligar(usado);
  const int ultimo = usado.Proximo() && !usado.Nulo(0) ? static_cast<int>(usado.Inteiro(0)) : 0;
  if (doArquivo > ultimo) {
    // The file ahead of every used number, at a number given back: its give-back was cut off.
    TSqlComando livre = conexao.Preparar(
        "SELECT 1 FROM NFCE_LIVRO WHERE CNPJ = :CNPJ AND MODELO = :MODELO AND SERIE = :SERIE "
        "AND AMBIENTE = :AMBIENTE AND ESTADO = :DEVOLVIDO AND NNF = :NNF");
    ligar(livre);
    livre.Bind("NNF", doArquivo);
    if (livre.Proximo()) return ultimo;
  }
  return std::max(ultimo, doArquivo);
}

void pLivroRegistra(TSqlConexao& conexao, const std::string& chave, int ambiente,
                    TEstadoNumero estado, std::int64_t idNota, const std::string& motivo) {
  if (!EhChaveDeAcesso(chave))
    throw EZeltException("Chave de acesso inválida para o livro de numeração: \"" + chave + "\"");
  pGaranteLivro(conexao);
  // Key layout: cUF(2) AAMM(4) CNPJ(14) mod(2) serie(3) nNF(9) tpEmis(1) cNF(8) cDV(1).
  TSqlComando q = conexao.Preparar(
      "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, ID_NOTA, MOTIVO) "
      "VALUES (:CNPJ, :MODELO, :SERIE, :AMBIENTE, :NNF, :CHAVE, :ESTADO, :ID_NOTA, :MOTIVO) "
      "ON CONFLICT (CNPJ, MODELO, SERIE, AMBIENTE, NNF) DO UPDATE SET CHAVE = excluded.CHAVE, "
      "ESTADO = excluded.ESTADO, ID_NOTA = excluded.ID_NOTA, MOTIVO = excluded.MOTIVO, "
      "ATUALIZADO = CURRENT_TIMESTAMP");
  q.Bind("CNPJ", chave.substr(6, 14))
      .Bind("MODELO", Campo(chave, 20, 2))
      .Bind("SERIE", Campo(chave, 22, 3))
      .Bind("AMBIENTE", ambiente)
      .Bind("NNF", Campo(chave, 25, 9))
      .Bind("CHAVE", chave)
      .Bind("ESTADO", TextoDoEstado(estado))
      .Bind("ID_NOTA", idNota)
      .Bind("MOTIVO", motivo)
      .Executar();
}

int pLivroMuda(TSqlConexao& conexao, const std::string& chave, TEstadoNumero estado,
               const std::string& motivo) {
  if (!TemLivro(conexao)) return 0;
  TSqlComando q = conexao.Preparar(
      "UPDATE NFCE_LIVRO SET ESTADO = :ESTADO, MOTIVO = :MOTIVO, ATUALIZADO = CURRENT_TIMESTAMP "
      "WHERE CHAVE = :CHAVE");
  q.Bind("ESTADO", TextoDoEstado(estado)).Bind("MOTIVO", motivo).Bind("CHAVE", chave);
  return q.Executar();
}

std::optional<TNumeroDoLivro> fNumeroDaChave(TSqlConexao& conexao, const std::string& chave) {
  if (!TemLivro(conexao)) return std::nullopt;
  TSqlComando q = conexao.Preparar(
      "SELECT ID, NNF, CHAVE, ESTADO, ID_NOTA, MOTIVO FROM NFCE_LIVRO WHERE CHAVE = :CHAVE "
      "ORDER BY ID DESC");
  q.Bind("CHAVE", chave);
  if (!q.Proximo()) return std::nullopt;
  TNumeroDoLivro n;
  n.ID = q.Inteiro(0);
  n.NNF = static_cast<int>(q.Inteiro(1));
  n.CHAVE = q.Texto(2);
  n.Estado = EstadoDoTexto(q.Texto(3)).value_or(TEstadoNumero::Registrado);
  n.IdNota = q.Inteiro(4);
  n.Motivo = q.Texto(5);
  return n;
}

int fContaNumerosAbertos(TSqlConexao& conexao) {
  if (!TemLivro(conexao)) return 0;
  TSqlComando q = conexao.Preparar(
      "SELECT COUNT(*) FROM NFCE_LIVRO WHERE ESTADO IN (:A, :B, :C, :D)");
  q.Bind("A", TextoDoEstado(TEstadoNumero::Registrado))
      .Bind("B", TextoDoEstado(TEstadoNumero::Contingencia))
      .Bind("C", TextoDoEstado(TEstadoNumero::ARegularizar))
      .Bind("D", TextoDoEstado(TEstadoNumero::AInutilizar));
  return q.Proximo() ? static_cast<int>(q.Inteiro(0)) : 0;
}

}  // namespace zelt::nfce
