// platform/dbf/dbf_io.hpp
// Whole reads and writes at an offset, and a lock held for one block of work, shared by the
// table and memo files. A read that meets the end of the file early is a damaged file, never a
// short read; failures raise EZeltDbfException naming the file with the caller's texts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelt {

// The words of one kind of file in its failures.
struct TTextosArquivo {
  const char* FalhaLeitura;  // "Falha ao ler a tabela"
  const char* FalhaGravacao;
  const char* Danificado;    // "Tabela truncada": the file ends before the data it announces
};

inline constexpr TTextosArquivo kTextosTabela{"Falha ao ler a tabela", "Falha ao gravar a tabela", "Tabela truncada"};
inline constexpr TTextosArquivo kTextosMemo{"Falha ao ler o arquivo de memo", "Falha ao gravar o arquivo de memo",
                                            "Arquivo de memo inválido"};

std::uint64_t TamanhoDoArquivo(int fd, const std::filesystem::path& arquivo, const TTextosArquivo& textos);
void LerExato(int fd, std::uint64_t pos, char* destino, std::size_t n, const std::filesystem::path& arquivo,
              const TTextosArquivo& textos);
void GravarExato(int fd, std::uint64_t pos, std::string_view dados, const std::filesystem::path& arquivo,
                 const TTextosArquivo& textos);

// A write lock on one byte, waited for, and released however the block ends.
class TTravaTemporaria {
 public:
  TTravaTemporaria(int fd, off_t byte, const std::filesystem::path& arquivo);
  ~TTravaTemporaria();
  TTravaTemporaria(const TTravaTemporaria&) = delete;
  TTravaTemporaria& operator=(const TTravaTemporaria&) = delete;

 private:
  int FFd;
  off_t FByte;
  const std::filesystem::path& FArquivo;
};

}  // namespace zelt
