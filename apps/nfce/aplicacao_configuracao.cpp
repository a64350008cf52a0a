// apps/nfce/aplicacao_configuracao.cpp
#include "apps/nfce/aplicacao_configuracao.hpp"

#include <algorithm>

#include "fiscal/dfe/configuracoes.hpp"
#include "fiscal/security/provedores.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "printing/device/pos_printer.hpp"

namespace zelt::nfce {

namespace {

constexpr int kUltimoSSLLib = static_cast<int>(TSSLLib::libCustom);
constexpr int kUltimoCryptLib = static_cast<int>(TSSLCryptLib::cryWinCrypt);
constexpr int kUltimoHttpLib = static_cast<int>(TSSLHttpLib::httpIndy);
constexpr int kUltimoXmlSignLib = static_cast<int>(TSSLXmlSignLib::xsLibXml2);

bool Dentro(int ordinal, int ultimo) { return ordinal >= 0 && ordinal <= ultimo; }

template <class F>
bool Aceito(F conferir) {
  try {
    conferir();
    return true;
  } catch (const EZeltException&) {
    return false;
  }
}

// The provider this build uses for a library it lacks: the certificate store serves the
// Windows store library, libxml2 every XML signer.
TSSLCryptLib CryptLibEfetiva(TSSLCryptLib v) {
  return CryptLibDisponivel(static_cast<int>(v)) ? v : TSSLCryptLib::cryWinCrypt;
}
TSSLXmlSignLib XmlSignLibEfetiva(TSSLXmlSignLib v) {
  return XmlSignLibDisponivel(static_cast<int>(v)) ? v : TSSLXmlSignLib::xsLibXml2;
}

// The rule of seconds of one wait field: an empty field shows the component's value instead.
template <class Definir>
void AplicarEspera(std::string& campo, std::uint32_t atual, Definir definir) {
  if (campo.empty()) {
    campo = std::to_string(atual);
    return;
  }
  definir(RegraDosSegundos(StrToInt(campo)));
}

}  // namespace

long long StrToInt(const std::string& texto) {
  std::int64_t n = 0;
  if (!LerInteiro(Trim(texto), n))
    throw EConvertError("'" + texto + "' não é um valor inteiro válido");
  return n;
}

void PrepararImpressoraInicial(TZeltPosPrinter& impressora) {
  impressora.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
  // No port until the shop chooses one: the Windows program's "COM9" names no device here.
  impressora.SetPorta("");
  impressora.LinhasEntreCupons = 5;
  impressora.SetEspacoEntreLinhas(30);
}

TPadroesImpressora PadroesDaImpressora(TZeltPosPrinter& impressora) {
  TPadroesImpressora p;
  p.Modelo = static_cast<int>(impressora.Modelo());
  p.Porta = impressora.Porta();
  p.PaginaDeCodigo = static_cast<int>(impressora.PaginaDeCodigo());
  p.ParamsString = impressora.Device().ParamsString();
  p.Colunas = impressora.ColunasFonteNormal();
  p.EspacoLinhas = impressora.EspacoEntreLinhas();
  p.LinhasEntreCupons = impressora.LinhasEntreCupons;
  return p;
}

// ---- libraries ----

void ResolverBibliotecasSSL(TSecaoCertificado& c) {
  // A configuration of no component takes every library: it only works out the presets.
  TConfiguracoes livre;
  TGeralConf& g = livre.Geral();
  const bool preset = Dentro(c.SSLLib, kUltimoSSLLib) && c.SSLLib != kUltimoSSLLib;
  if (preset) {
    g.SetSSLLib(static_cast<TSSLLib>(c.SSLLib));
    c.CryptLib = static_cast<int>(g.SSLCryptLib());
    c.HttpLib = static_cast<int>(g.SSLHttpLib());
    c.XmlSignLib = static_cast<int>(g.SSLXmlSignLib());
    return;
  }
  if (!Dentro(c.CryptLib, kUltimoCryptLib) || !Dentro(c.HttpLib, kUltimoHttpLib) ||
      !Dentro(c.XmlSignLib, kUltimoXmlSignLib))
    return;
  g.SetSSLCryptLib(static_cast<TSSLCryptLib>(c.CryptLib));
  g.SetSSLHttpLib(static_cast<TSSLHttpLib>(c.HttpLib));
  g.SetSSLXmlSignLib(static_cast<TSSLXmlSignLib>(c.XmlSignLib));
  c.SSLLib = static_cast<int>(g.SSLLib());
}

bool CryptLibDisponivel(int ordinal) {
  return Dentro(ordinal, kUltimoCryptLib) &&
         Aceito([&] { ConferirSSLCryptLib(static_cast<TSSLCryptLib>(ordinal)); });
}
bool HttpLibDisponivel(int ordinal) {
  return Dentro(ordinal, kUltimoHttpLib) &&
         Aceito([&] { ConferirSSLHttpLib(static_cast<TSSLHttpLib>(ordinal)); });
}
bool XmlSignLibDisponivel(int ordinal) {
  return Dentro(ordinal, kUltimoXmlSignLib) &&
         Aceito([&] { ConferirSSLXmlSignLib(static_cast<TSSLXmlSignLib>(ordinal)); });
}
bool SSLLibDisponivel(int ordinal) {
  if (!Dentro(ordinal, kUltimoSSLLib)) return false;
  TSecaoCertificado c;
  c.SSLLib = ordinal;
  ResolverBibliotecasSSL(c);
  return ordinal == kUltimoSSLLib ||
         (CryptLibDisponivel(c.CryptLib) && HttpLibDisponivel(c.HttpLib) &&
          XmlSignLibDisponivel(c.XmlSignLib));
}

TSecaoCertificado BibliotecasEmUso(TSecaoCertificado c) {
  ResolverBibliotecasSSL(c);
  if (Dentro(c.CryptLib, kUltimoCryptLib))
    c.CryptLib = static_cast<int>(CryptLibEfetiva(static_cast<TSSLCryptLib>(c.CryptLib)));
  if (Dentro(c.XmlSignLib, kUltimoXmlSignLib))
    c.XmlSignLib = static_cast<int>(XmlSignLibEfetiva(static_cast<TSSLXmlSignLib>(c.XmlSignLib)));
  // SSLLib names what the three now make up; with one of them unselected it stays as resolved.
  if (Dentro(c.CryptLib, kUltimoCryptLib) && Dentro(c.HttpLib, kUltimoHttpLib) &&
      Dentro(c.XmlSignLib, kUltimoXmlSignLib)) {
    c.SSLLib = kUltimoSSLLib;
    ResolverBibliotecasSSL(c);
  }
  return c;
}

void AplicarBibliotecasSSL(const TSecaoCertificado& c, TGeralConf& geral) {
  if (Dentro(c.CryptLib, kUltimoCryptLib))
    geral.SetSSLCryptLib(CryptLibEfetiva(static_cast<TSSLCryptLib>(c.CryptLib)));
  if (Dentro(c.HttpLib, kUltimoHttpLib)) geral.SetSSLHttpLib(static_cast<TSSLHttpLib>(c.HttpLib));
  if (Dentro(c.XmlSignLib, kUltimoXmlSignLib))
    geral.SetSSLXmlSignLib(XmlSignLibEfetiva(static_cast<TSSLXmlSignLib>(c.XmlSignLib)));
}

// ---- applying ----

void pAplicaConfiguracaoNFe(TConfiguracaoNFCe& c, TComponentesNFCe& k) {
  TConfiguracoesNFe& conf = k.NFe.Configuracoes();

  // 1. Certificate sources, in the order in which the last one set wins.
  TCertificadosConf& cert = conf.Certificados();
  cert.SetURLPFX(c.Certificado.URL);
  cert.SetArquivoPFX(CaminhoDaPlataforma(c.Certificado.Caminho));
  // The password as typed (UTF-8): the certificate loaders know the encoding they need.
  cert.SetSenha(c.Certificado.Senha);
  cert.SetNumeroSerie(c.Certificado.NumSerie);
  cert.SetModuloPKCS11(CaminhoDaPlataforma(c.Certificado.ModuloPKCS11));

  // 2. The DANFE of the document model.
  if (c.Geral.ModeloDF != static_cast<int>(TpcnModeloDF::moNFe)) {
    switch (c.DANFE.TipoDANFCE) {
      case 0: k.NFe.SetDANFE(k.Danfes.Componente(TLayoutDanfe::Fortes)); break;
      case 1: k.NFe.SetDANFE(k.Danfes.Componente(TLayoutDanfe::EscPos)); break;
      case 2: k.NFe.SetDANFE(k.Danfes.Componente(TLayoutDanfe::A4)); break;
      default: break;  // no choice: the link stays
    }
  } else {
    k.NFe.SetDANFE(k.Danfes.Componente(TLayoutDanfe::NFe));
  }

  // 3. The next operation loads the certificate anew, with these settings.
  k.NFe.SSL().DescarregarCertificado();

  // 4. Libraries, then the general settings.
  ResolverBibliotecasSSL(c.Certificado);
  TGeralConfNFe& g = conf.Geral();
  AplicarBibliotecasSSL(c.Certificado, g);
  g.SetAtualizarXMLCancelado(c.Geral.AtualizarXML);
  g.SetSalvar(c.Geral.Salvar);
  g.SetExibirErroSchema(c.Geral.ExibirErroSchema);
  g.SetRetirarAcentos(c.Geral.RetirarAcentos);
  g.SetFormatoAlerta(c.Geral.FormatoAlerta);
  if (c.Geral.FormaEmissao >= 0)
    g.SetFormaEmissao(static_cast<TpcnTipoEmissao>(c.Geral.FormaEmissao));
  if (c.Geral.ModeloDF >= 0) g.SetModeloDF(static_cast<TpcnModeloDF>(c.Geral.ModeloDF));
  if (c.Geral.VersaoDF >= 0) g.SetVersaoDF(static_cast<TpcnVersaoDF>(c.Geral.VersaoDF));
  g.SetIdCSC(c.Geral.IdToken);
  g.SetCSC(c.Geral.Token);
  if (c.Geral.VersaoQRCode >= 0)
    g.SetVersaoQRCode(static_cast<TpcnVersaoQrCode>(c.Geral.VersaoQRCode));

  // 5. Web services: a state not in the list keeps the component's.
  TWebServicesConf& w = conf.WebServices();
  w.SetUF(c.WebService.UF);
  // The shop's documents carry its state's time, whatever zone the machine runs in (a server
  // kept in UTC would write a São Paulo sale at +00:00).
  w.TimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  if (c.WebService.Ambiente >= 0)
    w.SetAmbiente(static_cast<TpcnTipoAmbiente>(c.WebService.Ambiente));
  w.SetVisualizar(c.WebService.Visualizar);
  w.SetSalvar(c.WebService.SalvarSOAP);
  w.SetAjustaAguardaConsultaRet(c.WebService.AjustarAut);
  AplicarEspera(c.WebService.Aguardar, w.AguardarConsultaRet(),
                [&](std::uint32_t ms) { w.SetAguardarConsultaRet(ms); });
  if (c.WebService.Tentativas.empty())
    c.WebService.Tentativas = std::to_string(w.Tentativas());
  else
    w.SetTentativas(static_cast<int>(
        std::clamp<long long>(StrToInt(c.WebService.Tentativas), INT32_MIN, INT32_MAX)));
  AplicarEspera(c.WebService.Intervalo, w.IntervaloTentativas(),
                [&](std::uint32_t ms) { w.SetIntervaloTentativas(ms); });
  w.SetTimeOut(c.WebService.TimeOut);
  w.SetProxyHost(c.Proxy.Host);
  w.SetProxyPort(c.Proxy.Porta);
  w.SetProxyUser(c.Proxy.User);
  w.SetProxyPass(c.Proxy.Pass);

  // 6. TLS version.
  if (c.WebService.SSLType >= 0) w.SetSSLType(static_cast<TSSLType>(c.WebService.SSLType));

  // 7. Files.
  TArquivosConfNFe& a = conf.Arquivos();
  a.SetSalvar(c.Arquivos.Salvar);
  a.SetSepararPorMes(c.Arquivos.PastaMensal);
  a.SetAdicionarLiteral(c.Arquivos.AddLiteral);
  a.SetEmissaoPathNFe(c.Arquivos.EmissaoPathNFe);
  a.SetSalvarApenasNFeProcessadas(true);
  a.SetSalvarEvento(c.Arquivos.SalvarPathEvento);
  a.SetSepararPorCNPJ(c.Arquivos.SepararPorCNPJ);
  a.SetSepararPorModelo(c.Arquivos.SepararPorModelo);
  a.SetPathSchemas(c.Geral.PathSchemas);
  a.SetPathNFe(c.Arquivos.PathNFe);
  a.SetPathInu(c.Arquivos.PathInu);
  a.SetPathEvento(c.Arquivos.PathEvento);
  // The folder levels follow the switches just set (they are worked out once, on first use).
  a.OrdenacaoPath().Clear();
  a.SetPathSalvar(a.GetPathNFe({}, {}, {}, 0));

  // 8. Technical responsible.
  conf.RespTec().SetIdCSRT(static_cast<int>(LerInteiroDef(Trim(c.RespTecnico.IdCSRT), 0)));
  conf.RespTec().SetCSRT(c.RespTecnico.CSRT);

  // 9. The linked DANFE's print settings.
  TZeltDFeDANFeReport* danfe = k.NFe.DANFE();
  if (danfe == nullptr) return;
  if (c.DANFE.Tipo >= 0) danfe->SetTipoDANFE(static_cast<TpcnTipoImpressao>(c.DANFE.Tipo + 1));
  danfe->SetLogo(c.DANFE.LogoMarca);
  danfe->SetPathPDF(c.Arquivos.PathPDF);
  danfe->SetMostraPreview(c.DANFE.MostraPreview);

  // 10.
  pPreparaDANFCe(c, k);
}

void pPreparaDANFCe(const TConfiguracaoNFCe& c, TComponentesNFCe& k) {
  TZeltDFeDANFeReport* ligado = k.NFe.DANFE();
  if (ligado != nullptr && ligado == k.Danfes.Componente(TLayoutDanfe::EscPos)) {
    TZeltPosPrinter& p = k.Impressora;
    p.LinhasEntreCupons = c.PosPrinter.LinhasEntreCupons;
    p.CortaPapel = c.PosPrinter.CortarPapel;
    // Settings applied again (the final step) leave an open port as it is when nothing
    // of it changed: reopening a file port starts the file anew, losing the receipt just
    // printed, and a serial or network printer gains nothing from it.
    const auto espaco = static_cast<std::uint8_t>(std::clamp(c.PosPrinter.EspacoLinhas, 0, 255));
    if (p.Ativo() && p.Porta() == c.PosPrinter.Porta &&
        (c.PosPrinter.Modelo < 0 || p.Modelo() == static_cast<TZeltPosPrinterModelo>(c.PosPrinter.Modelo)) &&
        (c.PosPrinter.PaginaDeCodigo < 0 ||
         p.PaginaDeCodigo() == static_cast<TZeltPosPaginaCodigo>(c.PosPrinter.PaginaDeCodigo)) &&
        p.ColunasFonteNormal() == c.PosPrinter.Colunas && p.EspacoEntreLinhas() == espaco)
      return;
    p.Desativar();
    if (c.PosPrinter.Modelo >= 0)
      p.SetModelo(static_cast<TZeltPosPrinterModelo>(c.PosPrinter.Modelo));
    if (c.PosPrinter.PaginaDeCodigo >= 0)
      p.SetPaginaDeCodigo(static_cast<TZeltPosPaginaCodigo>(c.PosPrinter.PaginaDeCodigo));
    p.SetPorta(c.PosPrinter.Porta);
    p.SetColunasFonteNormal(c.PosPrinter.Colunas);
    p.SetEspacoEntreLinhas(espaco);
    p.Ativar();
    return;
  }
  k.Danfes.AjustarRelatorioRolo({c.DANFE.LogoMarca, c.Fortes.Largura, c.Fortes.MargemTopo,
                                 c.Fortes.MargemFundo, c.Fortes.MargemEsquerda,
                                 c.Fortes.MargemDireita});
  if (!c.Printer.Name.empty()) {
    try {
      k.Danfes.DefinirImpressoraRelatorio(c.Printer.Name);
    } catch (const std::exception&) {
      // a printer that is gone: the report prints on the default one
    }
  }
}

void pAplicaConfiguracaoEmail(const TConfiguracaoNFCe& c, TCorreioNFCe& correio) {
  correio.Host = c.Email.Host;
  correio.Port = c.Email.Port;
  correio.Username = c.Email.User;
  correio.Password = c.Email.Pass;
  correio.From = c.Email.User;
  correio.SetSSL = c.Email.SSL;
  correio.SetTLS = c.Email.SSL;
  correio.ReadingConfirmation = false;
  correio.UseThread = false;
  correio.FromName = "Projeto Zelt - ZeltNFe";
}

}  // namespace zelt::nfce
