// tests/fiscal/dfe/regras_pastas_test.cpp
// The folder rule every saved file goes through: base path, then the levels CNPJ, state
// registration, model, date and literal, in the order the first call fixes.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio_dfe.hpp"
#include "platform/core/arquivos.hpp"

namespace zelt {
namespace {

using teste::MensagemDe;
using teste::PastaTemporaria;
using teste::TDFeTeste;

const TDateTime kData = TDateTime::EncodeDate(2026, 12, 5);

struct Opcoes {
  bool cnpj = false, ie = false, modelo = false, ano = false, mes = false, dia = false,
       literal = false;
};

void Aplicar(TArquivosConf& a, const Opcoes& o) {
  a.SetSepararPorCNPJ(o.cnpj);
  a.SetSepararPorIE(o.ie);
  a.SetSepararPorModelo(o.modelo);
  a.SetSepararPorAno(o.ano);
  a.SetSepararPorMes(o.mes);
  if (o.dia) a.SetSepararPorDia(true);
  a.SetAdicionarLiteral(o.literal);
}

// GetPathNFe with CNPJ "12.345.678/0001-95", IE "123.456-7" and the date 2026-12-05; the base
// is the temporary folder + pathNFe (empty pathNFe: PathSalvar = temporary folder + "Docs").
struct Caso {
  const char* nome;
  Opcoes opcoes;
  const char* pathNFe;
  int modelo;
  const char* esperado;
};

const Caso kCasos[] = {
    {"sem niveis", {}, "/x/NFe", 65, "/x/NFe"},
    {"sem niveis nem PathNFe", {}, "", 65, "/Docs/"},
    {"mes e literal", {.mes = true, .literal = true}, "/x/NFe", 65, "/x/NFe/202612/NFCe"},
    {"ano, mes e literal", {.ano = true, .mes = true, .literal = true}, "/x/NFe", 65,
     "/x/NFe/2026/12/NFCe"},
    {"ano, mes, dia e literal", {.ano = true, .mes = true, .dia = true, .literal = true},
     "/x/NFe", 65, "/x/NFe/2026/12/05/NFCe"},
    {"dia liga o mes", {.dia = true}, "/x/NFe", 55, "/x/NFe/202612/05"},
    {"so o ano", {.ano = true}, "/x/NFe", 55, "/x/NFe/2026"},
    {"cnpj", {.cnpj = true}, "/x/NFe", 55, "/x/NFe/12345678000195"},
    {"ie", {.ie = true}, "/x/NFe", 55, "/x/NFe/1234567"},
    {"modelo 55", {.modelo = true}, "/x/NFe", 55, "/x/NFe/NFe"},
    {"modelo desconhecido: o do componente", {.modelo = true}, "/x/NFe", 99, "/x/NFe/NFCe"},
    {"modelo 0: o do componente", {.modelo = true}, "/x/NFe", 0, "/x/NFe/NFCe"},
    {"literal ja presente", {.literal = true}, "/x/NFCe", 65, "/x/NFCe"},
    {"literal apos separador final", {.literal = true}, "/x/NFCe/", 65, "/x/NFCe/NFCe"},
    {"modelo, data e literal: o modelo duas vezes",
     {.modelo = true, .mes = true, .literal = true}, "/x/NFe", 65, "/x/NFe/NFCe/202612/NFCe"},
    {"todos os niveis",
     {.cnpj = true, .ie = true, .modelo = true, .ano = true, .mes = true, .dia = true, .literal = true},
     "/x/NFe", 65, "/x/NFe/12345678000195/1234567/NFCe/2026/12/05/NFCe"},
};

TEST(RegrasDePastas, GetPathNFeCombinacoes) {
  for (const Caso& k : kCasos) {
    SCOPED_TRACE(k.nome);
    PastaTemporaria pasta;
    TDFeTeste dfe;
    TArquivosConfNFe& a = dfe.ConfNFe().Arquivos();
    a.SetPathSalvar(pasta / "Docs");
    a.SetPathNFe(*k.pathNFe ? pasta.Texto() + k.pathNFe : std::string());
    Aplicar(a, k.opcoes);
    const std::string obtido = a.GetPathNFe(kData, "12.345.678/0001-95", "123.456-7", k.modelo);
    EXPECT_EQ(obtido, pasta.Texto() + k.esperado);
    EXPECT_TRUE(std::filesystem::is_directory(obtido));
  }
}

TEST(RegrasDePastas, OrdemFixadaNaPrimeiraChamada) {
  PastaTemporaria pasta;
  TConfiguracoesNFe c;  // no component
  TArquivosConfNFe& a = c.Arquivos();
  a.SetPathNFe(pasta.Texto());
  a.SetSepararPorCNPJ(true);
  EXPECT_EQ(a.GetPathNFe(kData, "11222333000181", "", 55), pasta.Texto() + "/11222333000181");
  ASSERT_EQ(a.OrdenacaoPath().Count(), 1);
  EXPECT_EQ(a.OrdenacaoPath()[0].Item, TTagOrdenacaoPath::opCNPJ);
  EXPECT_EQ(a.OrdenacaoPath()[0].DisplayName(), "CNPJ");

  // The flags no longer add or remove levels; the date flags still steer the date level.
  a.SetSepararPorCNPJ(false);
  a.SetAdicionarLiteral(true);
  EXPECT_EQ(a.GetPathNFe(kData, "11222333000181", "", 55), pasta.Texto() + "/11222333000181");

  // An explicit order: date before CNPJ.
  a.OrdenacaoPath().Clear();
  a.OrdenacaoPath().New().Item = TTagOrdenacaoPath::opData;
  a.OrdenacaoPath().New().Item = TTagOrdenacaoPath::opCNPJ;
  a.SetSepararPorMes(true);
  EXPECT_EQ(a.GetPathNFe(kData, "11222333000181", "", 55),
            pasta.Texto() + "/202612/11222333000181");

  // Without a component an empty CNPJ adds no level, and an empty model text leaves only the
  // separator of its level.
  EXPECT_EQ(a.GetPathNFe(kData, "", "", 55), pasta.Texto() + "/202612");
  a.OrdenacaoPath().New().Item = TTagOrdenacaoPath::opModelo;
  EXPECT_EQ(a.GetPathNFe(kData, "", "", 99), pasta.Texto() + "/202612/");
}

TEST(RegrasDePastas, CnpjVazioPedeOCertificado) {
  PastaTemporaria pasta;
  TDFeTeste dfe;
  TArquivosConfNFe& a = dfe.ConfNFe().Arquivos();
  a.SetPathNFe(pasta.Texto());
  a.SetSepararPorCNPJ(true);
  EXPECT_EQ(MensagemDe([&] { a.GetPathNFe(kData, "", "", 65); }),
            "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
}

TEST(RegrasDePastas, EventosInutilizacoesEDownloads) {
  PastaTemporaria pasta;
  TDFeTeste dfe;
  TArquivosConfNFe& a = dfe.ConfNFe().Arquivos();
  a.SetPathSalvar(pasta / "Docs");
  a.SetPathEvento(pasta / "Ev");
  a.SetSepararPorMes(true);
  EXPECT_EQ(a.GetPathEvento(TpcnTpEvento::teCancelamento, "", "", kData),
            pasta / "Ev/202612");
  a.SetAdicionarLiteral(true);
  // The literal level was not in the order fixed by the first call; only the kind's name is added.
  EXPECT_EQ(a.GetPathEvento(TpcnTpEvento::teCancelamento, "", "", kData),
            pasta / "Ev/202612/Cancelamento");
  EXPECT_TRUE(std::filesystem::is_directory(pasta / "Ev/202612/Cancelamento"));

  TDFeTeste dfe2;
  TArquivosConfNFe& b = dfe2.ConfNFe().Arquivos();
  b.SetPathSalvar(pasta / "Docs");
  b.SetAdicionarLiteral(true);
  b.SetSepararPorMes(true);
  const std::string mes = RelogioDoSistema().Agora().Format("yyyymm");
  EXPECT_EQ(b.GetPathInu("", "", "65"), pasta / ("Docs/" + mes + "/Inu"));
  // Downloads: PathDownload defaults to PathSalvar; SepararPorNome keeps letters and digits.
  b.DownloadDFe().SepararPorNome = true;
  EXPECT_EQ(b.GetPathDownload("Loja São José Ltda.", "", "", kData),
            pasta / "Docs/LojaSoJosLtda/202612/Down");
  EXPECT_EQ(b.DownloadDFe().PathDownload, pasta / "Docs/");
  EXPECT_EQ(b.GetPathDownloadEvento(TpcnTpEvento::teCCe, "", "", "", kData),
            pasta / "Docs/202612/Evento/CCe");
}

}  // namespace
}  // namespace zelt
