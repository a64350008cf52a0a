// printing/documents/dfe_report_fortes.cpp
// The shared steps of the band-engine printouts, the PDF output and the default page output.
#include "printing/documents/dfe_report_fortes.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "platform/report/qt.hpp"
#include "printing/documents/texto_colunas.hpp"

namespace zelt {

// --- outputs --------------------------------------------------------------------------------

void TFiltroPDF::Gravar(const TRelPaginas& paginas) const {
  // NomeArquivo must be set beforehand, as AjustarFiltroPDF does.
  GerarPDF(paginas, std::filesystem::path(NomeArquivo), Info);
}

void TFiltroPDF::Gravar(const TRelPaginas& paginas, std::string& destino) const {
  // Replaces the content of destino; NomeArquivo plays no part.
  destino = GerarPDF(paginas, Info);
}

namespace {

class TSaidaQt final : public TSaidaRelatorio {
 public:
  // The call below needs its zelt:: prefix: inside this class a plain Imprimir would find the
  // member and not the free function.
  void Imprimir(const TRelPaginas& paginas, const TRelOpcoesImpressao& opcoes) override {
    // false only when the user cancelled the print dialog: nothing more to do then
    (void)zelt::Imprimir(paginas, opcoes);
  }
  void Visualizar(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes) override {
    MostrarPreview(paginas, opcoes);
  }
};

}  // namespace

TSaidaRelatorio& SaidaRelatorioPadrao() {
  // Created on the first call and shared by all callers; the reference stays good until the
  // program ends.
  static TSaidaQt saida;
  return saida;
}

TRecursosRelatorio::TRecursosRelatorio() = default;
TRecursosRelatorio::~TRecursosRelatorio() = default;

const TRelMedidor& TRecursosRelatorio::Medidor() const {
  // A measurer that was set takes precedence. Otherwise the Qt one is created at the first request
  // and reused, so a report that brings its own never creates it.
  if (FMedidor != nullptr) return *FMedidor;
  if (!FMedidorQt) FMedidorQt = CriarMedidorQt();
  return *FMedidorQt;
}

// --- TDFeReportFortes -----------------------------------------------------------------------

void TDFeReportFortes::AjustarReport(TRelatorio& FReport, const TZeltDFeReport& AConfig) {
  TRelOpcoesImpressao& op = FReport.Impressao;
  op.MostrarProgresso = AConfig.MostraStatus;
  // The print dialog is suppressed when a preview is configured, even with MostraSetup on.
  op.MostrarDialogo = AConfig.MostraSetup && !AConfig.MostraPreview();
  // Zero or fewer copies leaves the report's printer, duplex and copy settings as they were;
  // progress and dialog have been set by then.
  if (AConfig.NumCopias() <= 0) return;
  // An empty name keeps the printer the report already has.
  if (!AConfig.Impressora.empty()) op.Impressora = AConfig.Impressora;
  op.DesligarDuplex = true;
  op.Copias = AConfig.NumCopias();
}

void TDFeReportFortes::AjustarMargem(TRelatorio& FReport, const TZeltDFeReport& AConfig) {
  FReport.MargemSuperior = AConfig.MargemSuperior;
  FReport.MargemInferior = AConfig.MargemInferior;
  FReport.MargemEsquerda = AConfig.MargemEsquerda;
  FReport.MargemDireita = AConfig.MargemDireita;
}

void TDFeReportFortes::AjustarFiltroPDF(TFiltroPDF& PDFFilter, const TZeltDFeReport& AConfig,
                                        std::string_view AFile) {
  const std::string nome = Trim(AFile);
  if (nome.empty()) throw EZeltException("Erro ao gerar PDF. Arquivo não informado");
  std::filesystem::path arquivo(CaminhoDaPlataforma(nome));
  // A bare file name goes to the program's folder, and no folder is created for it.
  if (!arquivo.has_parent_path()) {
    arquivo = std::filesystem::path(PastaDoPrograma()) / arquivo.filename();
  } else {
    const std::filesystem::path pasta = arquivo.parent_path();
    std::error_code erro;
    // Creates the folder now, ahead of the writing. The second test makes sure the path really is
    // a directory, and a failure of either ends in the same exception naming the folder.
    if (!CriarPastas(pasta, erro) || !std::filesystem::is_directory(pasta, erro))
      throw EZeltException("Erro ao gerar PDF. Diretório: " + IncluirSeparador(pasta.string()) +
                           " não pode ser criado");
  }
  // The filter is changed only after the checks, so an exception above leaves it untouched.
  PDFFilter.MostraProgresso = AConfig.MostraStatus;
  PDFFilter.NomeArquivo = arquivo.string();
}

void TDFeReportFortes::AjustarFiltroStream(TFiltroPDF& PDFFilter, const TZeltDFeReport& AConfig) {
  // No file name is set, as output to a string does not use one.
  PDFFilter.MostraProgresso = AConfig.MostraStatus;
}

bool TDFeReportFortes::CarregarLogo(TRelImagem& ALogoImage, std::string_view ALogo) {
  // Cleared first, so a missing or unreadable logo does not leave the previous picture in place.
  ALogoImage.Limpar();
  const std::string_view logo = TrimView(ALogo);
  if (logo.empty()) return false;
  // Picture bytes hold NULs and are no name; a name is looked up as an old setting wrote it.
  if (logo.find('\0') == std::string_view::npos) {
    const std::filesystem::path arquivo(CaminhoDaPlataforma(logo));
    std::error_code erro;
    if (std::filesystem::is_regular_file(arquivo, erro)) {
      ALogoImage.Figura = CarregarFigura(arquivo);
      return true;
    }
  }
  // Reached by picture bytes and by names that match no regular file. The untrimmed ALogo is
  // passed, since trimming could cut bytes that belong to the picture.
  ALogoImage.Figura = FiguraDosBytes(ALogo);
  return ALogoImage.Figura != nullptr;
}

void TDFeReportFortes::DiminuirFonteSeNecessario(TRelMemo& ARLMemo, int TamanhoMinimo,
                                                 const TRelMedidor& medidor) {
  TRelFonte fonte = ARLMemo.FonteEfetiva();
  // The floor is at least 1, whatever the caller asks for.
  const double minimo = std::max(TamanhoMinimo, 1);
  const std::string linha = LinhaImprimivel(ARLMemo.Texto);
  // Shrinks by one point per turn until the line fits or the floor is reached: from 8.5 with a
  // minimum of 7 the sizes tried are 8.5 and 7.5, then 7 is taken unmeasured. A font already at or
  // below the minimum is not enlarged, and text may still be too wide at the floor.
  while (fonte.Tamanho > minimo) {
    if (medidor.Largura(fonte, linha) <= ARLMemo.Largura) break;
    fonte.Tamanho = std::max(minimo, fonte.Tamanho - 1);
  }
  ARLMemo.FonteEditavel().Tamanho = fonte.Tamanho;
}

std::string TDFeReportFortes::EspacejarTextoGrafico(std::string_view AText, double AWidth,
                                                    const TRelFonte& AFonte,
                                                    const TRelMedidor& medidor) {
  const int comprimento = static_cast<int>(ComprimentoTexto(AText));
  // Bounded for a measurer that never reaches the width (a font of no size).
  const int limite = comprimento + 10000;
  // n is the number of columns the text is spread over, starting one above its own length.
  int n = comprimento;
  do {
    ++n;
  } while (n < limite && medidor.Largura(AFonte, EspalharColunas(AText, n)) < AWidth);
  // The loop stops at the first n that reaches AWidth, so n - 1 is the last that stayed below it.
  // If 8 columns are narrower and 9 are not, the text is spread over 8. A text that is too wide
  // from the start gets its own length.
  return EspalharColunas(AText, n - 1);
}

void TDFeReportFortes::AjustarLogo(TRelImagem& ALogoImage,
                                   const TExpandeLogoMarcaConfig& APropExpandeLogoMarca) {
  const TExpandeLogoMarcaConfig& c = APropExpandeLogoMarca;
  ALogoImage.Proporcional = c.Dimensionar;
  ALogoImage.Esticar = c.Esticar;
  // With no positive value the logo keeps the position and size of the layout, though the two
  // scaling flags above still apply. One positive value is enough to write all four, zeros
  // included.
  if (c.Altura <= 0 && c.Esquerda <= 0 && c.Topo <= 0 && c.Largura <= 0) return;
  ALogoImage.Topo = c.Topo;
  ALogoImage.Esquerda = c.Esquerda;
  ALogoImage.Altura = c.Altura;
  ALogoImage.Largura = c.Largura;
}

std::string NomePDFDistinto(const std::string& nome, std::set<std::string>& usados, int posicao) {
  std::string r = nome;
  const std::filesystem::path p(nome);
  // The first use of a name keeps it. If "/a/nota.pdf" is taken and posicao is 2, "/a/nota-2.pdf"
  // is tried, then "/a/nota-3.pdf". Only names in usados count; the disk is not consulted.
  for (int n = posicao; usados.count(r) > 0; ++n) {
    std::filesystem::path outro = p.parent_path() / p.stem();
    outro += "-" + std::to_string(n);
    outro += p.extension();
    r = outro.string();
  }
  usados.insert(r);
  return r;
}

void GravarPDFsDaLista(
    TZeltDFeReport& danfe, const char* semComponente,
    const std::function<std::string(const TNFe& nfe, std::set<std::string>& usados)>& gravar,
    const std::function<void(const std::string& arquivos)>& registrar) {
  if (danfe.ZeltNFe() == nullptr) throw EZeltException(semComponente);
  // The destructor puts the index back to 0 even when gravar or registrar throws.
  struct TFim {
    TZeltDFeReport& d;
    ~TFim() { d.FIndexImpressaoIndividual = 0; }
  } fim{danfe};
  // One set for the whole run, so gravar can tell which names earlier documents took.
  std::set<std::string> usados;
  std::string arquivos;
  TNotasFiscais& notas = danfe.ZeltNFe()->NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i) {
    // Set before gravar, because MontarPastaPDF picks issuer, model and date through this index.
    danfe.FIndexImpressaoIndividual = i;
    const std::string arquivo = gravar(notas.Items(i).NFe(), usados);
    // An empty name means there is no file to record for this document.
    if (arquivo.empty()) continue;
    if (!arquivos.empty()) arquivos += "\r\n";
    arquivos += arquivo;
    // Called after each file with the whole list so far: first "a.pdf", then "a.pdf\r\nb.pdf". If
    // a later document throws, the files already written have been reported.
    registrar(arquivos);
  }
}

}  // namespace zelt
