// printing/documents/danfe_nfe_rl.cpp
// The NF-e DANFE component and the base form: which documents, which layout, which output.
#include "printing/documents/danfe_nfe_rl.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "printing/documents/danfe_nfe_formularios.hpp"
#include "printing/documents/evento_relatorio.hpp"
#include "printing/documents/inutilizacao_relatorio.hpp"
#include "printing/documents/layout_nfce.hpp"

namespace zelt {

namespace {

// One text for every refusal over a missing component: the list reader and the event and
// inutilização methods throw it, and GravarPDFsDaLista receives it.
constexpr const char* kSemComponente = "Componente ZeltNFe não atribuído";

// The pointers lead into the component's own list, so they hold only while that list stays as it
// is. An empty list gives an empty vector, while a missing component throws.
std::vector<const TNFe*> DocumentosDaLista(const TZeltNFeDANFeRL& d) {
  if (d.ZeltNFe() == nullptr) throw EZeltException(kSemComponente);
  std::vector<const TNFe*> r;
  TNotasFiscais& notas = d.ZeltNFe()->NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i) r.push_back(&notas.Items(i).NFe());
  return r;
}

// NomeDocumento when it is not blank, else "<key digits>-nfe.pdf"; a name without a folder of
// its own goes to the PDF folder of this moment.
std::string NomeDoPDF(const TZeltNFeDANFeRL& d, const TNFe& nfe) {
  std::string nome = Trim(d.NomeDocumento());
  if (nome.empty()) nome = SomenteNumeros(nfe.infNFe.ID) + "-nfe.pdf";
  // "nota.pdf" gets the folder in front and "lote/nota.pdf" stays as it is. The two parts are
  // joined with no separator between them, so PathPDF() has to end in one.
  if (!std::filesystem::path(nome).has_parent_path()) nome = d.PathPDF() + nome;
  return nome;
}

// The document of the list whose key is the event's; nullptr when none is.
const TNFe* DocumentoDoEvento(const std::vector<const TNFe*>& notas, const TInfEventoCollectionItem& ev) {
  // Only the document's ID is reduced to its digits. The event's chNFe is compared as it stands,
  // so it matches only when it holds bare digits. The first match wins.
  for (const TNFe* n : notas)
    if (SomenteNumeros(n->infNFe.ID) == ev.InfEvento.chNFe) return n;
  return nullptr;
}

// A file name as the DANFE's: a bare name goes to the PDF folder of this moment.
std::string NaPastaPDF(const TZeltNFeDANFeRL& d, std::string nome) {
  if (!std::filesystem::path(nome).has_parent_path()) nome = d.PathPDF() + nome;
  return nome;
}

}  // namespace

// ---- the base form -------------------------------------------------------------------------

TfrlDANFeRL::TfrlDANFeRL() : RLNFe(std::make_unique<TRelatorio>("RLNFe")) {
  RLNFe->PapelA4();
  RLNFe->Fonte = {"Arial", 8};
  RLNFe->Impressao.Titulo = "DANFe";
  RLPDFFilter1.Info.Criador = "Projeto Zelt (Componente NF-e)";
}

TfrlDANFeRL::~TfrlDANFeRL() = default;

// Runs after Construir because it scales what is already on the report. A NovaEscala equal to
// kPixelsPorPolegada gives the factor 1, and zero or less leaves the layout alone.
void TfrlDANFeRL::AjustarEscala() {
  if (fpDANFe->AlterarEscalaPadrao && fpDANFe->NovaEscala > 0)
    RLNFe->Escalar(fpDANFe->NovaEscala / kPixelsPorPolegada);
}

void TfrlDANFeRL::AjustarDadosPDF() {
  const TNFe& nfe = *fpNFe;
  const std::string numero = fpDANFe->FormatarNumeroDocumento
                                 ? FormatarComMascara(nfe.Ide.nNF, "000,000,000")
                                 : std::to_string(nfe.Ide.nNF);
  RLPDFFilter1.Info = layout_nfce::InfoPDF(nfe, "DANFE - Nota fiscal nº " + numero,
                                           fpDANFe->FormatarNumeroDocumento);
  // The assignment above replaced the whole Info, including the creator set in the constructor, so
  // the creator is written again.
  RLPDFFilter1.Info.Criador = "Projeto Zelt (Componente NF-e)";
}

// Both pointers must be in place before Construir, which reads the document and the settings
// through them. The form only borrows the two, so nfe and d must outlive it.
std::unique_ptr<TfrlDANFeRL> TfrlDANFeRL::Preparado(const TFabrica& fabrica, TZeltNFeDANFeRL& d,
                                                    const TNFe& nfe, int auxDiferencaPDF) {
  std::unique_ptr<TfrlDANFeRL> f = fabrica();
  f->fpNFe = &nfe;
  f->fpDANFe = &d;
  f->fpAuxDiferencaPDF = auxDiferencaPDF;
  f->Construir();
  f->AjustarEscala();
  f->AjustarDadosPDF();
  return f;
}

// Lays out every document first and sends the output once, so a failure in a later document stops
// the job before anything reaches the printer or the preview. Three documents of two pages each
// arrive as one run of six pages.
void TfrlDANFeRL::Imprimir(const TFabrica& fabrica, TZeltNFeDANFeRL& ADANFe,
                           const std::vector<const TNFe*>& ANotas) {
  if (ANotas.empty()) return;
  // Each document's report numbers its own pages; appended, they are one job.
  std::vector<std::unique_ptr<TfrlDANFeRL>> formularios;
  TRelPaginas paginas;
  for (const TNFe* nfe : ANotas) {
    formularios.push_back(Preparado(fabrica, ADANFe, *nfe, 0));
    TRelPaginas p = formularios.back()->RLNFe->Preparar(ADANFe.Recursos().Medidor());
    std::move(p.begin(), p.end(), std::back_inserter(paginas));
  }
  // The first form lends the job its print settings, and the emptiness test at the top is what
  // makes front() valid. The pages are already laid out when AjustarReport runs here.
  TRelatorio& trabalho = *formularios.front()->RLNFe;
  TDFeReportFortes::AjustarReport(trabalho, ADANFe);
  if (paginas.empty()) return;
  if (ADANFe.MostraPreview())
    ADANFe.Recursos().Saida().Visualizar(
        paginas, {"DANFe", trabalho.Impressao, formularios.back()->RLPDFFilter1.Info, true});
  else
    ADANFe.Recursos().Saida().Imprimir(paginas, trabalho.Impressao);
}

// The last argument of Preparado is 10 for a PDF and 0 for print; the form keeps it in
// fpAuxDiferencaPDF for its layout to read.
void TfrlDANFeRL::SalvarPDF(const TFabrica& fabrica, TZeltNFeDANFeRL& ADANFe, const TNFe& ANFe,
                            const std::string& AFile) {
  std::unique_ptr<TfrlDANFeRL> f = Preparado(fabrica, ADANFe, ANFe, 10);
  TDFeReportFortes::AjustarReport(*f->RLNFe, ADANFe);
  // AjustarDadosPDF has already filled Info with this document's title and keywords. The copy is
  // put back after the filter is set up, so nothing written there by AjustarFiltroPDF survives in
  // the file.
  const TRelInfoPDF info = f->RLPDFFilter1.Info;
  TDFeReportFortes::AjustarFiltroPDF(f->RLPDFFilter1, ADANFe, AFile);
  f->RLPDFFilter1.Info = info;
  f->RLPDFFilter1.Gravar(f->RLNFe->Preparar(ADANFe.Recursos().Medidor()));
}

void TfrlDANFeRL::SalvarPDF(const TFabrica& fabrica, TZeltNFeDANFeRL& ADANFe, const TNFe& ANFe,
                            std::string& AStream) {
  std::unique_ptr<TfrlDANFeRL> f = Preparado(fabrica, ADANFe, ANFe, 10);
  TDFeReportFortes::AjustarReport(*f->RLNFe, ADANFe);
  // Same saving and restoring of Info as in the file variant, here around AjustarFiltroStream.
  const TRelInfoPDF info = f->RLPDFFilter1.Info;
  TDFeReportFortes::AjustarFiltroStream(f->RLPDFFilter1, ADANFe);
  f->RLPDFFilter1.Info = info;
  f->RLPDFFilter1.Gravar(f->RLNFe->Preparar(ADANFe.Recursos().Medidor()), AStream);
}

// Etiqueta counts here only in the default case. The strip reads it by itself while it is built,
// which is how its label variant comes about.
TfrlDANFeRL::TFabrica FabricaDoLayout(const TZeltNFeDANFeRL& d) {
  switch (d.TipoDANFE()) {
    case TpcnTipoImpressao::tiPaisagem: return CriarDANFePaisagem;
    case TpcnTipoImpressao::tiSimplificado: return CriarDANFeSimplificado;
    default: return d.Etiqueta ? CriarDANFeEtiqueta : CriarDANFeRetrato;
  }
}

// Binary search over the breaks, so cabe must be monotonic: once a prefix does not fit, no longer
// one may. The result is the index of the break character itself, which the measured prefix leaves
// out. In "aa bb cc" the breaks are 2 and 5; with room for four characters the prefix of 5 fails,
// the prefix of 2 fits, and 2 is returned. The text as a whole is never tried.
std::optional<std::size_t> UltimaQuebraQueCabe(std::string_view texto,
                                               const std::function<bool(std::string_view)>& cabe) {
  std::vector<std::size_t> quebras;
  for (std::size_t i = 0; i < texto.size(); ++i)
    if (texto[i] == ' ' || texto[i] == '\r' || texto[i] == '\n') quebras.push_back(i);
  // The last break whose prefix fits: the fitting ones are a leading run of the list.
  std::size_t lo = 0, hi = quebras.size();  // quebras[0, lo) fit, quebras[hi, end) do not
  while (lo < hi) {
    const std::size_t meio = lo + (hi - lo) / 2;
    if (cabe(texto.substr(0, quebras[meio]))) lo = meio + 1;
    else hi = meio;
  }
  // Nothing fits: either the text has no break at all or its first word is already too long.
  if (lo == 0) return std::nullopt;
  return quebras[lo - 1];
}

// ---- the component -------------------------------------------------------------------------

void TZeltNFeDANFeRL::SetExibeEAN(bool valor) {
  // The answer depends on the type at this moment, so set TipoDANFE first and ExibeEAN after it.
  // Leaving tiRetrato later does not bring back a value refused here.
  FExibeEAN = TipoDANFE() == TpcnTipoImpressao::tiRetrato ? false : valor;
}

void TZeltNFeDANFeRL::SetTipoDANFE(TpcnTipoImpressao valor) {
  TZeltNFeDANFEClass::SetTipoDANFE(valor);
  if (valor == TpcnTipoImpressao::tiRetrato) FExibeEAN = false;
}

// A given document is printed alone and the component's list is not consulted, so no component is
// needed in that case. An empty list ends in Imprimir without output.
void TZeltNFeDANFeRL::ImprimirDANFE(const TNFe* ANFe) {
  const std::vector<const TNFe*> notas = ANFe != nullptr ? std::vector<const TNFe*>{ANFe}
                                                         : DocumentosDaLista(*this);
  TfrlDANFeRL::Imprimir(FabricaDoLayout(*this), *this, notas);
}

void TZeltNFeDANFeRL::ImprimirDANFEPDF(const TNFe* ANFe) {
  // Cleared first and filled only after the writing, so a single document that fails leaves
  // ArquivoPDF empty instead of showing the name from an earlier call.
  SetArquivoPDF("");
  const TfrlDANFeRL::TFabrica fabrica = FabricaDoLayout(*this);
  if (ANFe != nullptr) {
    const std::string arquivo = NomeDoPDF(*this, *ANFe);
    TfrlDANFeRL::SalvarPDF(fabrica, *this, *ANFe, arquivo);
    SetArquivoPDF(arquivo);
    return;
  }
  // The first callback names and writes one document and returns its file name; the second
  // receives the names for ArquivoPDF. The set usados carries the names already taken from one
  // document to the next, and the index plus one is the position used to tell equal names apart.
  GravarPDFsDaLista(
      *this, kSemComponente,
      [this, &fabrica](const TNFe& nfe, std::set<std::string>& usados) {
        const std::string arquivo =
            NomePDFDistinto(NomeDoPDF(*this, nfe), usados, FIndexImpressaoIndividual + 1);
        TfrlDANFeRL::SalvarPDF(fabrica, *this, nfe, arquivo);
        return arquivo;
      },
      [this](const std::string& arquivos) { SetArquivoPDF(arquivos); });
}

void TZeltNFeDANFeRL::ImprimirDANFEPDF(std::string& pdf, const TNFe* ANFe) {
  const TfrlDANFeRL::TFabrica fabrica = FabricaDoLayout(*this);
  const std::vector<const TNFe*> notas = ANFe != nullptr ? std::vector<const TNFe*>{ANFe}
                                                         : DocumentosDaLista(*this);
  // Every document of the list is rendered, but each pass empties the buffer, so the last one
  // remains. With an empty list the loop does not run and pdf keeps its old content.
  for (const TNFe* nfe : notas) {
    pdf.clear();
    TfrlDANFeRL::SalvarPDF(fabrica, *this, *nfe, pdf);
  }
}

// ---- events and inutilização ---------------------------------------------------------------

TDANFeRelatorioNFe TZeltNFeDANFeRL::DadosDosRelatorios() {
  // Built anew for each call so that the reports see the current settings. Of the font, just the
  // name and the bold flag are handed over; the sizes in TFonte are not.
  TDANFeRelatorioNFe d{*this, FRecursos};
  d.MarcadAgua = MarcadAgua;
  d.Fonte.Nome = FFonte.Nome;
  d.Fonte.Negrito = FFonte.Negrito;
  return d;
}

void TZeltNFeDANFeRL::ImprimirEVENTO(const TNFe* ANFe) {
  if (ZeltNFe() == nullptr) throw EZeltException(kSemComponente);
  const TDANFeRelatorioNFe d = DadosDosRelatorios();
  const TInfEventoCollection& lote = ZeltNFe()->EventoNFe().Evento;
  const std::vector<const TNFe*> notas = ANFe == nullptr ? DocumentosDaLista(*this) : std::vector<const TNFe*>{};
  for (int i = 0; i < lote.Count(); ++i) {
    // A given document goes with every event of the lote, without comparing keys. Otherwise each
    // event looks for its own document in the list, and the report gets nullptr when the list is
    // empty or has no match.
    const TNFe* nfe = ANFe != nullptr || notas.empty() ? ANFe : DocumentoDoEvento(notas, lote[i]);
    TfrlDANFeEventoRLRetrato::Imprimir(d, lote[i], nfe);
  }
}

void TZeltNFeDANFeRL::ImprimirEVENTOPDF(const TNFe* ANFe) {
  SetArquivoPDF("");
  if (ZeltNFe() == nullptr) throw EZeltException(kSemComponente);
  const TDANFeRelatorioNFe d = DadosDosRelatorios();
  const TInfEventoCollection& lote = ZeltNFe()->EventoNFe().Evento;
  const std::vector<const TNFe*> notas = ANFe == nullptr ? DocumentosDaLista(*this) : std::vector<const TNFe*>{};
  std::string arquivos;
  for (int i = 0; i < lote.Count(); ++i) {
    const TNFe* nfe = ANFe != nullptr || notas.empty() ? ANFe : DocumentoDoEvento(notas, lote[i]);
    const std::string arquivo = NaPastaPDF(*this, SomenteNumeros(lote[i].InfEvento.id) + "-procEventoNFe.pdf");
    TfrlDANFeEventoRLRetrato::SalvarPDF(d, lote[i], arquivo, nfe);
    // Names are separated by CR LF, with none before the first or after the last.
    arquivos += (arquivos.empty() ? "" : "\r\n") + arquivo;
  }
  // Reached only when every event was written; a failure halfway leaves ArquivoPDF empty, even
  // though earlier files exist.
  SetArquivoPDF(arquivos);
}

void TZeltNFeDANFeRL::ImprimirEVENTOPDF(std::string& pdf, const TNFe* ANFe) {
  if (ZeltNFe() == nullptr) throw EZeltException(kSemComponente);
  const TInfEventoCollection& lote = ZeltNFe()->EventoNFe().Evento;
  if (lote.Count() == 0) return;
  // The first event is the fallback. If ANFe is given but no event carries its key, this event is
  // printed and nfe stays nullptr, so a foreign document is not shown with it.
  const TInfEventoCollectionItem* evento = &lote[0];
  const TNFe* nfe = nullptr;
  if (ANFe != nullptr) {
    for (int i = 0; i < lote.Count(); ++i)
      if (lote[i].InfEvento.chNFe == SomenteNumeros(ANFe->infNFe.ID)) {
        evento = &lote[i];
        nfe = ANFe;
        break;
      }
  } else {
    nfe = DocumentoDoEvento(DocumentosDaLista(*this), *evento);
  }
  pdf.clear();
  TfrlDANFeEventoRLRetrato::SalvarPDF(DadosDosRelatorios(), *evento, pdf, nfe);
}

// The inutilização names its issuer by CNPJ only: the name comes from a document of that issuer
// (the one given, or one of the list) or from the certificate already loaded for that CNPJ.
TDANFeRelatorioNFe TZeltNFeDANFeRL::DadosDaInutilizacao(const TNFe* ANFe) {
  TDANFeRelatorioNFe d = DadosDosRelatorios();
  // Dereferenced without a test: the callers check the component before they come here.
  TZeltNFe& componente = *ZeltNFe();
  const TinutNFe& inut = componente.InutNFe();
  // The CNPJ in the returned answer takes precedence over the one in the request.
  const std::string cnpj = SomenteNumeros(!inut.RetInutNFe.CNPJ.empty() ? inut.RetInutNFe.CNPJ : inut.CNPJ);
  // Without this exit an empty CNPJ would equal that of any document whose issuer has none, and a
  // wrong name could be printed.
  if (cnpj.empty()) return d;
  std::vector<const TNFe*> documentos = DocumentosDaLista(*this);
  // Put in front so that its issuer name is tried before those of the list.
  if (ANFe != nullptr) documentos.insert(documentos.begin(), ANFe);
  for (const TNFe* nfe : documentos)
    if (SomenteNumeros(nfe->Emit.CNPJCPF) == cnpj && !Trim(nfe->Emit.xNome).empty()) {
      d.NomeEmitente = nfe->Emit.xNome;
      return d;
    }
  TDFeSSL& ssl = componente.SSL();
  // The order of the test matters: the certificate's CNPJ is asked for only once a certificate is
  // known to be loaded.
  if (ssl.CertificadoLido() && SomenteNumeros(ssl.CertCNPJ()) == cnpj) d.NomeEmitente = ssl.CertRazaoSocial();
  return d;
}

void TZeltNFeDANFeRL::ImprimirINUTILIZACAO(const TNFe* ANFe) {
  if (ZeltNFe() == nullptr) throw EZeltException(kSemComponente);
  TfrmNFeDAInutRLRetrato::Imprimir(DadosDaInutilizacao(ANFe), ZeltNFe()->InutNFe(), ANFe);
}

void TZeltNFeDANFeRL::ImprimirINUTILIZACAOPDF(const TNFe* ANFe) {
  if (ZeltNFe() == nullptr) throw EZeltException(kSemComponente);
  const TinutNFe& inut = ZeltNFe()->InutNFe();
  const std::string arquivo = NaPastaPDF(*this, SomenteNumeros(inut.ID) + "-procInutNFe.pdf");
  SetArquivoPDF(arquivo);
  TfrmNFeDAInutRLRetrato::SalvarPDF(DadosDaInutilizacao(ANFe), inut, arquivo, ANFe);
}

void TZeltNFeDANFeRL::ImprimirINUTILIZACAOPDF(std::string& pdf, const TNFe* ANFe) {
  if (ZeltNFe() == nullptr) throw EZeltException(kSemComponente);
  // Comes after the component check, so a refused call leaves the caller's buffer as it was.
  pdf.clear();
  TfrmNFeDAInutRLRetrato::SalvarPDF(DadosDaInutilizacao(ANFe), ZeltNFe()->InutNFe(), pdf, ANFe);
}

}  // namespace zelt
