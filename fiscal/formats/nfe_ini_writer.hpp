// fiscal/formats/nfe_ini_writer.hpp
// TNFeIniWriter: a TNFe as document INI text: one section per group, keys in the format's
// order, CR LF line ends and no blank line; numbers in the general float text and dates in
// the short date (and long time) of Formato, pt-BR unless told otherwise.
//   TNFeIniWriter gravador(nfe);       // nfe carries its Id (the XML generation computes it)
//   std::string ini = gravador.GravarIni();   // "[infNFe]\r\nID=NFe3524...\r\nVersao=4\r\n..."
// The document is borrowed and never changed; writing twice gives the same text. Fails only
// when infNFe.ID holds no valid access key: EZeltNFeException "NFe Inconsistente para gerar
// INI. Chave Inválida.", nothing written.
#pragma once

#include <string>

#include "fiscal/formats/nfe_ini_valores.hpp"
#include "fiscal/services/nfe_formatos.hpp"

namespace zelt {

class TNFeIniWriter : public TNFeIniWriterClass {
 public:
  explicit TNFeIniWriter(TNFe& nfe) : TNFeIniWriterClass(nfe) {}

  TFormatoIni Formato;

  std::string GravarIni() override;
};

}  // namespace zelt
