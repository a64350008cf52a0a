// platform/report/pdf.cpp
// PDF through QPdfWriter at 96 dpi (one device unit per layout pixel). QPdfWriter writes title
// and creator but has no keywords: the information dictionary is then replaced by an
// incremental update appended to the file (a new version of the same object, a one-entry
// cross-reference section and a trailer pointing back to the first), which every reader
// honours and which leaves the bytes Qt wrote untouched.
#include "platform/report/pdf.hpp"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <charconv>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/report/qt.hpp"
#include "platform/report/qt_canvas.hpp"

namespace zelt {

namespace {

[[noreturn]] void Falhar(const std::string& detalhe) { throw EZeltException("Erro ao gerar PDF. " + detalhe); }

// A PDF text string: UTF-16BE with its byte-order mark, in hexadecimal (no escaping needed).
std::string TextoPdf(const std::string& utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r = "<FEFF";
  for (const QChar c : QString::fromStdString(utf8)) {
    const char16_t u = c.unicode();
    for (int desloc = 12; desloc >= 0; desloc -= 4) r += kHex[(u >> desloc) & 0xF];
  }
  return r + ">";
}

// The integer right after `chave` (and blanks) in s, from position inicio; -1 when missing.
long long NumeroApos(std::string_view s, std::string_view chave, std::size_t inicio = 0) {
  const std::size_t p = s.find(chave, inicio);
  if (p == std::string_view::npos) return -1;
  std::size_t i = p + chave.size();
  while (i < s.size() && (s[i] == ' ' || s[i] == '\r' || s[i] == '\n')) ++i;
  long long v = -1;
  const auto [fim, erro] = std::from_chars(s.data() + i, s.data() + s.size(), v);
  (void)fim;
  return erro == std::errc() ? v : -1;
}

void AtualizarInformacoes(std::string& pdf, const TRelInfoPDF& info) {
  const std::size_t posTrailer = pdf.rfind("trailer");
  const long long xrefAnterior = NumeroApos(pdf, "startxref", posTrailer);
  const long long tamanho = NumeroApos(pdf, "/Size", posTrailer);
  const long long raiz = NumeroApos(pdf, "/Root", posTrailer);
  const long long objInfo = NumeroApos(pdf, "/Info", posTrailer);
  if (posTrailer == std::string::npos || xrefAnterior < 0 || tamanho < 0 || raiz < 0 || objInfo < 0)
    Falhar("Estrutura do PDF não reconhecida");

  std::string data;  // the creation date Qt wrote, kept
  std::string abre(1, '\n');  // (built in steps: GCC 12 misreads "\n" + to_string as overlapping)
  abre += std::to_string(objInfo);
  abre += " 0 obj";
  if (const std::size_t p = pdf.find(abre); p != std::string::npos) {
    const std::size_t d = pdf.find("/CreationDate (", p);
    const std::size_t fimObj = pdf.find("endobj", p);
    if (d != std::string::npos && d < fimObj) data = pdf.substr(d, pdf.find(')', d) + 1 - d);
  }

  if (pdf.empty() || pdf.back() != '\n') pdf += '\n';
  const std::size_t posObjeto = pdf.size();
  pdf += std::to_string(objInfo) + " 0 obj\n<<\n";
  pdf += "/Title " + TextoPdf(info.Titulo) + "\n";
  pdf += "/Creator " + TextoPdf(info.Criador) + "\n";
  if (!info.PalavrasChave.empty()) pdf += "/Keywords " + TextoPdf(info.PalavrasChave) + "\n";
  if (!data.empty()) pdf += data + "\n";
  pdf += ">>\nendobj\n";
  const std::size_t posXref = pdf.size();
  char entrada[32];
  std::snprintf(entrada, sizeof entrada, "%010zu 00000 n \n", posObjeto);  // 20 bytes each
  pdf += "xref\n" + std::to_string(objInfo) + " 1\n" + entrada;
  pdf += "trailer\n<<\n/Size " + std::to_string(tamanho) + "\n/Root " + std::to_string(raiz) + " 0 R\n/Info " +
         std::to_string(objInfo) + " 0 R\n/Prev " + std::to_string(xrefAnterior) + "\n>>\nstartxref\n" +
         std::to_string(posXref) + "\n%%EOF\n";
}

}  // namespace

std::string GerarPDF(const TRelPaginas& paginas, const TRelInfoPDF& info) {
  if (paginas.empty()) Falhar("Relatório sem páginas");
  GarantirAplicacaoQt();
  QBuffer buffer;
  if (!buffer.open(QIODevice::WriteOnly)) Falhar("Memória para o arquivo indisponível");
  {
    QPdfWriter escritor(&buffer);
    escritor.setResolution(static_cast<int>(kPixelsPorPolegada));
    escritor.setTitle(QString::fromStdString(info.Titulo));
    escritor.setCreator(QString::fromStdString(info.Criador));
    DefinirPapel(escritor, paginas.front());
    QPainter pintor;
    if (!pintor.begin(&escritor)) Falhar("O gerador de PDF não iniciou");
    TRelCanvasQt canvas(pintor, escritor);
    Reproduzir(paginas, canvas);
    if (!pintor.end()) Falhar("O gerador de PDF não concluiu o arquivo");
  }
  std::string pdf = buffer.data().toStdString();
  AtualizarInformacoes(pdf, info);
  return pdf;
}

void GerarPDF(const TRelPaginas& paginas, const std::filesystem::path& arquivo, const TRelInfoPDF& info) {
  GravarArquivo(arquivo, GerarPDF(paginas, info), /*somenteDono=*/true);
}

void GerarPDF(const TRelPaginas& paginas, std::ostream& destino, const TRelInfoPDF& info) {
  const std::string pdf = GerarPDF(paginas, info);
  destino.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  if (!destino) Falhar("Não foi possível gravar no fluxo de destino");
}

}  // namespace zelt
