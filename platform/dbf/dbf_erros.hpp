// platform/dbf/dbf_erros.hpp
// Failures of the table layer. Every one names the file it is about (the table, its memo or
// index file), so a shop's support sees which of many tables is damaged or held.
//   EZeltDbfException            a missing, damaged or unusable file, a value that does not fit,
//                                a change the open mode or the locks do not allow
//   EZeltDbfCompartilhamento     the open failed only because another program holds the table
//                                in a way that excludes this open (retry later)
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/exceptions.hpp"

namespace zelt {

class EZeltDbfException : public EZeltException {
 public:
  // The text reads "<mensagem>: <arquivo>" followed by " (<detalhe>)" when a detail is given.
  EZeltDbfException(const std::string& mensagem, const std::filesystem::path& arquivo,
                    const std::string& detalhe = {})
      : EZeltException(mensagem + ": " + arquivo.string() + (detalhe.empty() ? "" : " (" + detalhe + ")")),
        FArquivo(arquivo) {}
  const std::filesystem::path& Arquivo() const { return FArquivo; }

 private:
  std::filesystem::path FArquivo;
};

class EZeltDbfCompartilhamento : public EZeltDbfException {
 public:
  using EZeltDbfException::EZeltDbfException;
};

}  // namespace zelt
