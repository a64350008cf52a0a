// platform/dbf/dbf_erros.hpp
// Failures of the table layer. Every one names the file it is about (the table, its memo or
// index file), so a shop's support sees which of many tables is damaged or held.
//   EZeltDbfException            a missing, damaged or unusable file, a value that does not fit,
//                                a change the open mode or the locks do not allow
//   EZeltDbfCompartilhamento     the open failed only because another program holds the table
//                                in a way that excludes this open (retry later)
// Each carries a code beside its text (Codigo): the text is Portuguese, as the import tools and
// NFCe show it; a program in another language words its message from the code and the file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/exceptions.hpp"

namespace zelt {

// What went wrong, whatever the words. The numbers are stable (logs keep them).
enum class TDbfCodigoErro : int {
  Outro = 0,
  TabelaNaoEncontrada = 1,
  TabelaNaoAbre = 2,
  TabelaEmUso = 3,
  TabelaEmUsoExclusivo = 4,
  TabelaTruncada = 5,
  CabecalhoInvalido = 6,
  TabelaNaoCriada = 7,
  TabelaJaExiste = 8,
  SomenteLeitura = 9,
  RegistroNaoTravado = 10,
  TabelaTravada = 11,
  FalhaDeGravacao = 12,
  FalhaDeLeitura = 13,
  MemoNaoEncontrado = 14,
  MemoInvalido = 15,
  MemoDeOutraTabela = 16,
  MemoNaoAbre = 17,
  IndiceNaoEncontrado = 18,
  IndiceNaoAbre = 19,
  IndiceDanificado = 20,
  IndiceNaoCriado = 21,
  ExpressaoInvalida = 22,
  ValorNaoCabe = 23,
  CampoInvalido = 24,
  UsoExclusivoExigido = 25,
  ArquivoEmUsoPorOutraTabela = 26,
  TabelaCheia = 27,
  ArquivoNaoCriado = 28,
  ArquivoAmbiguo = 29,
  ArquivoNaoComum = 30,  // a FIFO, a device or a folder where a file of a table was expected
};

// The code of a text of the layer: by the whole text, else by how it begins.
inline TDbfCodigoErro CodigoDoErroDbf(std::string_view m) {
  using C = TDbfCodigoErro;
  struct TPar {
    std::string_view Texto;
    C Codigo;
    bool Prefixo;
  };
  static constexpr TPar kTextos[] = {
      {"Tabela não encontrada", C::TabelaNaoEncontrada, false},
      {"Arquivo não encontrado", C::TabelaNaoEncontrada, false},
      {"Não foi possível abrir a tabela", C::TabelaNaoAbre, false},
      {"Tabela em uso por outra estação", C::TabelaEmUso, false},
      {"Tabela em uso exclusivo por outra estação", C::TabelaEmUsoExclusivo, false},
      {"Tabela truncada", C::TabelaTruncada, false},
      {"Cabeçalho de tabela dBASE inválido", C::CabecalhoInvalido, false},
      {"Não foi possível criar a tabela", C::TabelaNaoCriada, false},
      {"Tabela já existe", C::TabelaJaExiste, false},
      {"Tabela aberta somente para leitura", C::SomenteLeitura, false},
      {"Arquivo de memo aberto somente para leitura", C::SomenteLeitura, false},
      {"Índice aberto somente para leitura", C::SomenteLeitura, false},
      {"Registro não travado", C::RegistroNaoTravado, false},
      {"Tabela travada por outra estação", C::TabelaTravada, false},
      {"Falha ao gravar", C::FalhaDeGravacao, true},
      {"Falha ao fechar", C::FalhaDeGravacao, true},
      {"Falha ao ler", C::FalhaDeLeitura, true},
      {"Arquivo de memo não encontrado", C::MemoNaoEncontrado, false},
      {"Arquivo de memo inválido", C::MemoInvalido, false},
      {"Arquivo de memo cheio", C::MemoInvalido, false},
      {"Tabela sem arquivo de memo", C::MemoNaoEncontrado, false},
      {"Arquivo de memo de outra tabela", C::MemoDeOutraTabela, false},
      {"Não foi possível abrir o arquivo de memo", C::MemoNaoAbre, false},
      {"Não foi possível criar o arquivo de memo", C::ArquivoNaoCriado, false},
      {"Índice não encontrado", C::IndiceNaoEncontrado, false},
      {"Não foi possível abrir o índice", C::IndiceNaoAbre, false},
      {"Índice CDX danificado", C::IndiceDanificado, false},
      {"Índice NTX danificado", C::IndiceDanificado, false},
      {"Índice inconsistente", C::IndiceDanificado, true},
      {"Não foi possível criar o índice", C::IndiceNaoCriado, false},
      {"Key expression not valid", C::ExpressaoInvalida, false},
      {"Expressão", C::ExpressaoInvalida, true},
      {"Erro de tipo na expressão", C::ExpressaoInvalida, false},
      {"Texto longo demais na expressão", C::ExpressaoInvalida, false},
      {"Número infinito ou indefinido", C::ExpressaoInvalida, true},
      {"Data fora do intervalo na expressão", C::ExpressaoInvalida, false},
      {"O filtro deve ser", C::ExpressaoInvalida, true},
      {"A condição", C::ExpressaoInvalida, true},
      {"Tipo do valor não combina", C::ExpressaoInvalida, true},
      {"Valor não cabe no campo", C::ValorNaoCabe, true},
      {"Valor não numérico", C::ValorNaoCabe, true},
      {"Valor numérico inválido", C::ValorNaoCabe, true},
      {"Memo grande demais", C::ValorNaoCabe, false},
      {"Definição de campo inválida", C::CampoInvalido, false},
      {"Campo ", C::CampoInvalido, true},
      {"Esvaziar a tabela exige uso exclusivo", C::UsoExclusivoExigido, false},
      {"Compactar a tabela exige uso exclusivo", C::UsoExclusivoExigido, false},
      {"Arquivo em uso por outra tabela", C::ArquivoEmUsoPorOutraTabela, false},
      {"Tabela cheia", C::TabelaCheia, false},
      {"Não foi possível criar o arquivo", C::ArquivoNaoCriado, false},
      {"Arquivo temporário já existe", C::TabelaJaExiste, false},
      {"Arquivo ambíguo", C::ArquivoAmbiguo, false},
      {"Não foi possível abrir o arquivo", C::ArquivoNaoComum, false},
  };
  for (const TPar& p : kTextos)
    if (p.Prefixo ? m.substr(0, p.Texto.size()) == p.Texto : m == p.Texto) return p.Codigo;
  return C::Outro;
}

class EZeltDbfException : public EZeltException {
 public:
  // The text reads "<mensagem>: <arquivo>" followed by " (<detalhe>)" when a detail is given.
  EZeltDbfException(const std::string& mensagem, const std::filesystem::path& arquivo,
                    const std::string& detalhe = {})
      : EZeltException(mensagem + ": " + arquivo.string() + (detalhe.empty() ? "" : " (" + detalhe + ")")),
        FArquivo(arquivo), FMensagem(mensagem), FDetalhe(detalhe), FCodigo(CodigoDoErroDbf(mensagem)) {}
  const std::filesystem::path& Arquivo() const { return FArquivo; }
  const std::string& Mensagem() const { return FMensagem; }  // the text without the file
  const std::string& Detalhe() const { return FDetalhe; }
  TDbfCodigoErro Codigo() const { return FCodigo; }

 private:
  std::filesystem::path FArquivo;
  std::string FMensagem;
  std::string FDetalhe;
  TDbfCodigoErro FCodigo;
};

class EZeltDbfCompartilhamento : public EZeltDbfException {
 public:
  using EZeltDbfException::EZeltDbfException;
};

// A file about to be written over that is a file of a table in use (ExigirArquivoLivre):
// Outro is that file's name, Tabela the table it belongs to (empty: a source named by path).
class EZeltDbfArquivoEmUso : public EZeltDbfException {
 public:
  EZeltDbfArquivoEmUso(const std::filesystem::path& arquivo, const std::filesystem::path& outro,
                       const std::filesystem::path& tabela)
      : EZeltDbfException("Arquivo em uso por outra tabela", arquivo,
                          "é o mesmo arquivo que " + outro.string() +
                              (tabela.empty() || tabela == outro ? std::string() : ", da tabela " + tabela.string())),
        FOutro(outro), FTabela(tabela) {}
  const std::filesystem::path& Outro() const { return FOutro; }
  const std::filesystem::path& Tabela() const { return FTabela; }

 private:
  std::filesystem::path FOutro;
  std::filesystem::path FTabela;
};

}  // namespace zelt
