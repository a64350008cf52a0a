// apps/nfce/configuracao_nfce.cpp
#include "apps/nfce/configuracao_nfce.hpp"

#include <algorithm>

#include "fiscal/security/ssl_tipos.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

const std::array<std::string_view, 27> kUFs = {"AC", "AL", "AP", "AM", "BA", "CE", "DF",
                                               "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                                               "PB", "PR", "PE", "PI", "RJ", "RN", "RS",
                                               "RO", "RR", "SC", "SP", "SE", "TO"};

int IndiceUF(std::string_view uf) {
  const auto it = std::find(kUFs.begin(), kUFs.end(), uf);
  return it == kUFs.end() ? -1 : static_cast<int>(it - kUFs.begin());
}

std::vector<std::string> NomesTipoEmissao() {
  return {"teNormal", "teContingencia", "teSCAN",  "teDPEC",   "teFSDA",
          "teSVCAN",  "teSVCRS",        "teSVCSP", "teOffLine"};
}
std::vector<std::string> NomesModeloDF() { return {"moNFe", "moNFCe"}; }
std::vector<std::string> NomesVersaoDF() { return {"ve200", "ve300", "ve310", "ve400"}; }
std::vector<std::string> NomesVersaoQRCode() { return {"veqr000", "veqr100", "veqr200", "veqr300"}; }
std::vector<std::string> NomesPaginaCodigo() {
  return {"pcNone", "pc437", "pc850", "pc852", "pc860", "pcUTF8", "pc1252"};
}
std::vector<std::string> NomesModeloPosPrinter() {
  return {"ppTexto",      "ppEscPosEpson", "ppEscBematech", "ppEscDaruma", "ppEscVox",
          "ppEscDiebold", "ppEscEpsonP2",  "ppCustomPos",   "ppEscPosStar", "ppEscZJiang",
          "ppEscGPrinter", "ppEscDatecs",  "ppEscSunmi",    "ppExterno"};
}
std::vector<std::string> NomesSSLType() {
  std::vector<std::string> nomes;
  for (int i = 0; i <= static_cast<int>(TSSLType::LT_SSHv2); ++i)
    nomes.push_back(NomeSSLType(static_cast<TSSLType>(i)));
  return nomes;
}

std::string NomeDoIndice(const std::vector<std::string>& nomes, int indice) {
  return indice >= 0 && indice < static_cast<int>(nomes.size()) ? nomes[indice] : std::string();
}

namespace {

constexpr int kItensCRT = 3;        // the regimes of cbTipoEmpresa
constexpr int kItensTipoDanfe = 3;  // Retrato, Paisagem, Simplificado
constexpr int kItensDANFCe = 3;     // Fortes, EscPos, A4
constexpr int kItensAmbiente = 2;
constexpr int kItensSistema = 2;  // Gorvel, Quesno

std::string PastaLogs(std::string_view pastaPrograma) {
  return IncluirSeparador(pastaPrograma) + "Logs";
}
std::string PastaSchemas(std::string_view pastaPrograma, int versaoDF) {
  return IncluirSeparador(pastaPrograma) + "Schemas/" + NomeDoIndice(NomesVersaoDF(), versaoDF);
}

// A pick list takes the index of one of its items; any other number leaves it without a
// selection (-1), as the list control does.
int LerIndice(const TZeltIniFile& ini, std::string_view secao, std::string_view chave, int padrao,
              int itens) {
  const std::int64_t n = ini.ReadInteger(secao, chave, padrao);
  return n >= 0 && n < itens ? static_cast<int>(n) : -1;
}

int LerInteiro(const TZeltIniFile& ini, std::string_view secao, std::string_view chave, int padrao) {
  const std::int64_t n = ini.ReadInteger(secao, chave, padrao);
  return n < INT32_MIN || n > INT32_MAX ? padrao : static_cast<int>(n);
}

void Ler(const TZeltIniFile& ini, std::string_view secao, std::string_view chave, std::string& v) {
  v = ini.ReadString(secao, chave, v);
}
void Ler(const TZeltIniFile& ini, std::string_view secao, std::string_view chave, bool& v) {
  v = ini.ReadBool(secao, chave, v);
}

// A value is one line of the file: a line break typed or pasted into a setting must not
// start another key.
void Gravar(TZeltIniFile& ini, std::string_view secao, std::string_view chave, std::string_view v) {
  std::string linha(v);
  std::replace(linha.begin(), linha.end(), '\r', ' ');
  std::replace(linha.begin(), linha.end(), '\n', ' ');
  ini.WriteString(secao, chave, linha);
}
void Gravar(TZeltIniFile& ini, std::string_view secao, std::string_view chave, bool v) {
  ini.WriteBool(secao, chave, v);
}
void Gravar(TZeltIniFile& ini, std::string_view secao, std::string_view chave, int v) {
  ini.WriteInteger(secao, chave, v);
}

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

TConfiguracaoNFCe TConfiguracaoNFCe::Padrao(std::string_view pastaPrograma,
                                            const TPadroesImpressora& impressora) {
  TConfiguracaoNFCe c;
  c.Geral.PathSalvar = PastaLogs(pastaPrograma);
  c.Geral.PathSchemas = PastaSchemas(pastaPrograma, c.Geral.VersaoDF);
  c.PosPrinter.Modelo = impressora.Modelo;
  c.PosPrinter.Porta = impressora.Porta;
  c.PosPrinter.PaginaDeCodigo = impressora.PaginaDeCodigo;
  c.PosPrinter.ParamsString = impressora.ParamsString;
  c.PosPrinter.Colunas = impressora.Colunas;
  c.PosPrinter.EspacoLinhas = impressora.EspacoLinhas;
  c.PosPrinter.LinhasEntreCupons = impressora.LinhasEntreCupons;
  return c;
}

std::string TConfiguracaoNFCe::ValorDoControle(std::string_view controle) const {
  const TSecaoEmitente& e = Emitente;
  if (controle == "edtEmitCNPJ") return e.CNPJ;
  if (controle == "edtEmitIE") return e.IE;
  if (controle == "edtEmitRazao") return e.RazaoSocial;
  if (controle == "edtEmitFantasia") return e.Fantasia;
  if (controle == "edtEmitFone") return e.Fone;
  if (controle == "edtEmitCEP") return e.CEP;
  if (controle == "edtEmitLogradouro") return e.Logradouro;
  if (controle == "edtEmitNumero") return e.Numero;
  if (controle == "edtEmitComp") return e.Complemento;
  if (controle == "edtEmitBairro") return e.Bairro;
  if (controle == "edtEmitCodCidade") return e.CodCidade;
  if (controle == "edtEmitCidade") return e.Cidade;
  if (controle == "edtEmitUF") return e.UF;
  if (controle == "edtAutXML") return e.AutXML;
  if (controle == "cbTipoEmpresa")
    return NomeDoIndice({"Simples Nacional", "Simples Nacional, excesso sublimite de receita bruta",
                         "Regime Normal"},
                        e.CRT);
  if (controle == "edtCaminho") return Certificado.Caminho;
  if (controle == "edtSenha") return Certificado.Senha;
  if (controle == "edtNumSerie") return Certificado.NumSerie;
  return {};
}

void LerConfiguracao(const TZeltIniFile& ini, std::string_view pastaPrograma,
                     const TPadroesImpressora& impressora, TConfiguracaoNFCe& c) {
  TSecaoCertificado& cert = c.Certificado;
  cert.SSLLib = LerIndice(ini, "Certificado", "SSLLib", cert.SSLLib, 6);
  cert.CryptLib = LerIndice(ini, "Certificado", "CryptLib", cert.CryptLib, 4);
  cert.HttpLib = LerIndice(ini, "Certificado", "HttpLib", cert.HttpLib, 5);
  cert.XmlSignLib = LerIndice(ini, "Certificado", "XmlSignLib", cert.XmlSignLib, 5);
  Ler(ini, "Certificado", "URL", cert.URL);
  Ler(ini, "Certificado", "Caminho", cert.Caminho);
  Ler(ini, "Certificado", "Senha", cert.Senha);
  Ler(ini, "Certificado", "NumSerie", cert.NumSerie);
  Ler(ini, "Certificado", "AlertaVencimento", cert.AlertaVencimento);

  TSecaoGeral& g = c.Geral;
  Ler(ini, "Geral", "AtualizarXML", g.AtualizarXML);
  Ler(ini, "Geral", "ExibirErroSchema", g.ExibirErroSchema);
  Ler(ini, "Geral", "StatusEmissao", g.StatusEmissao);
  Ler(ini, "Geral", "FormatoAlerta", g.FormatoAlerta);
  g.FormaEmissao = LerIndice(ini, "Geral", "FormaEmissao", g.FormaEmissao, 9);
  g.ModeloDF = LerIndice(ini, "Geral", "ModeloDF", g.ModeloDF, 2);
  g.VersaoDF = LerIndice(ini, "Geral", "VersaoDF", g.VersaoDF, 4);
  g.VersaoQRCode = LerIndice(ini, "Geral", "VersaoQRCode", g.VersaoQRCode, 4);
  Ler(ini, "Geral", "IdToken", g.IdToken);
  Ler(ini, "Geral", "Token", g.Token);
  Ler(ini, "Geral", "Salvar", g.Salvar);
  Ler(ini, "Geral", "RetirarAcentos", g.RetirarAcentos);
  g.PathSalvar = ini.ReadString("Geral", "PathSalvar", PastaLogs(pastaPrograma));
  // After the layout version: its name is the default schema folder's last level.
  g.PathSchemas = ini.ReadString("Geral", "PathSchemas", PastaSchemas(pastaPrograma, g.VersaoDF));

  TSecaoWebService& w = c.WebService;
  const std::string uf = ini.ReadString("WebService", "UF", w.UF);
  w.UF = IndiceUF(uf) >= 0 ? uf : std::string();
  w.Ambiente = LerIndice(ini, "WebService", "Ambiente", w.Ambiente, kItensAmbiente);
  Ler(ini, "WebService", "Visualizar", w.Visualizar);
  Ler(ini, "WebService", "SalvarSOAP", w.SalvarSOAP);
  Ler(ini, "WebService", "AjustarAut", w.AjustarAut);
  Ler(ini, "WebService", "Aguardar", w.Aguardar);
  Ler(ini, "WebService", "Tentativas", w.Tentativas);
  Ler(ini, "WebService", "Intervalo", w.Intervalo);
  // The spin box holds 1000 to 999999.
  w.TimeOut = std::clamp(LerInteiro(ini, "WebService", "TimeOut", w.TimeOut), 1000, 999999);
  w.SSLType = LerIndice(ini, "WebService", "SSLType", w.SSLType, 8);

  Ler(ini, "Proxy", "Host", c.Proxy.Host);
  Ler(ini, "Proxy", "Porta", c.Proxy.Porta);
  Ler(ini, "Proxy", "User", c.Proxy.User);
  Ler(ini, "Proxy", "Pass", c.Proxy.Pass);

  TSecaoArquivos& a = c.Arquivos;
  Ler(ini, "Arquivos", "Salvar", a.Salvar);
  Ler(ini, "Arquivos", "PastaMensal", a.PastaMensal);
  Ler(ini, "Arquivos", "AddLiteral", a.AddLiteral);
  Ler(ini, "Arquivos", "EmissaoPathNFe", a.EmissaoPathNFe);
  Ler(ini, "Arquivos", "SalvarPathEvento", a.SalvarPathEvento);
  Ler(ini, "Arquivos", "SepararPorCNPJ", a.SepararPorCNPJ);
  Ler(ini, "Arquivos", "SepararPorModelo", a.SepararPorModelo);
  Ler(ini, "Arquivos", "PathNFe", a.PathNFe);
  Ler(ini, "Arquivos", "PathInu", a.PathInu);
  Ler(ini, "Arquivos", "PathEvento", a.PathEvento);
  Ler(ini, "Arquivos", "PathPDF", a.PathPDF);

  TSecaoEmitente& e = c.Emitente;
  Ler(ini, "Emitente", "CNPJ", e.CNPJ);
  Ler(ini, "Emitente", "IE", e.IE);
  Ler(ini, "Emitente", "RazaoSocial", e.RazaoSocial);
  Ler(ini, "Emitente", "Fantasia", e.Fantasia);
  Ler(ini, "Emitente", "Fone", e.Fone);
  Ler(ini, "Emitente", "CEP", e.CEP);
  Ler(ini, "Emitente", "Logradouro", e.Logradouro);
  Ler(ini, "Emitente", "Numero", e.Numero);
  Ler(ini, "Emitente", "Complemento", e.Complemento);
  Ler(ini, "Emitente", "Bairro", e.Bairro);
  Ler(ini, "Emitente", "CodCidade", e.CodCidade);
  Ler(ini, "Emitente", "Cidade", e.Cidade);
  Ler(ini, "Emitente", "UF", e.UF);
  e.CRT = LerIndice(ini, "Emitente", "CRT", e.CRT, kItensCRT);
  Ler(ini, "Emitente", "AutXML", e.AutXML);

  Ler(ini, "RespTecnico", "IdCSRT", c.RespTecnico.IdCSRT);
  Ler(ini, "RespTecnico", "CSRT", c.RespTecnico.CSRT);

  TSecaoEmail& m = c.Email;
  Ler(ini, "Email", "Host", m.Host);
  Ler(ini, "Email", "Port", m.Port);
  Ler(ini, "Email", "User", m.User);
  Ler(ini, "Email", "Pass", m.Pass);
  Ler(ini, "Email", "Assunto", m.Assunto);
  Ler(ini, "Email", "SSL", m.SSL);
  if (ini.ValueExists("Email", "Mensagem")) m.Mensagem = HexParaLinhas(ini.ReadString("Email", "Mensagem"));

  TSecaoDANFE& d = c.DANFE;
  d.Tipo = LerIndice(ini, "DANFE", "Tipo", d.Tipo, kItensTipoDanfe);
  Ler(ini, "DANFE", "LogoMarca", d.LogoMarca);
  d.TipoDANFCE = LerIndice(ini, "DANFE", "TipoDANFCE", d.TipoDANFCE, kItensDANFCe);
  Ler(ini, "DANFE", "MostraPreview", d.MostraPreview);

  // The printer's own settings stand in for the keys the file lacks.
  TSecaoPosPrinter& p = c.PosPrinter;
  p.Modelo = LerIndice(ini, "PosPrinter", "Modelo", impressora.Modelo,
                       static_cast<int>(NomesModeloPosPrinter().size()));
  p.Porta = ini.ReadString("PosPrinter", "Porta", impressora.Porta);
  p.PaginaDeCodigo = LerIndice(ini, "PosPrinter", "PaginaDeCodigo", impressora.PaginaDeCodigo,
                               static_cast<int>(NomesPaginaCodigo().size()));
  p.Colunas = LerInteiro(ini, "PosPrinter", "Colunas", impressora.Colunas);
  p.EspacoLinhas = LerInteiro(ini, "PosPrinter", "EspacoLinhas", impressora.EspacoLinhas);
  p.LinhasEntreCupons = LerInteiro(ini, "PosPrinter", "LinhasEntreCupons", impressora.LinhasEntreCupons);
  Ler(ini, "PosPrinter", "CortarPapel", p.CortarPapel);

  TSecaoFortes& f = c.Fortes;
  f.Largura = LerInteiro(ini, "Fortes", "Largura", f.Largura);
  f.MargemTopo = LerInteiro(ini, "Fortes", "MargemTopo", f.MargemTopo);
  f.MargemFundo = LerInteiro(ini, "Fortes", "MargemFundo", f.MargemFundo);
  f.MargemEsquerda = LerInteiro(ini, "Fortes", "MargemEsquerda", f.MargemEsquerda);
  f.MargemDireita = LerInteiro(ini, "Fortes", "MargemDireita", f.MargemDireita);

  Ler(ini, "Printer", "Name", c.Printer.Name);
  Ler(ini, "Alias", "pathgorvel", c.Alias.pathgorvel);
  Ler(ini, "Alias", "pathquesno", c.Alias.pathquesno);
  Ler(ini, "NFCe", "ultNFCeEmitida", c.NFCe.ultNFCeEmitida);
  // Read last, as the device takes it.
  p.ParamsString = ini.ReadString("PosPrinter", "ParamsString", impressora.ParamsString);
  Ler(ini, "Principal", "BaseTeste", c.Principal.BaseTeste);
  c.Principal.SistemaTeste =
      LerIndice(ini, "Principal", "SistemaTeste", c.Principal.SistemaTeste, kItensSistema);
}

void GravarConfiguracao(const TConfiguracaoNFCe& c, TZeltIniFile& ini) {
  const TSecaoCertificado& cert = c.Certificado;
  Gravar(ini, "Certificado", "SSLLib", cert.SSLLib);
  Gravar(ini, "Certificado", "CryptLib", cert.CryptLib);
  Gravar(ini, "Certificado", "HttpLib", cert.HttpLib);
  Gravar(ini, "Certificado", "XmlSignLib", cert.XmlSignLib);
  Gravar(ini, "Certificado", "URL", cert.URL);
  Gravar(ini, "Certificado", "Caminho", cert.Caminho);
  Gravar(ini, "Certificado", "Senha", cert.Senha);
  Gravar(ini, "Certificado", "NumSerie", cert.NumSerie);
  Gravar(ini, "Certificado", "AlertaVencimento", cert.AlertaVencimento);

  const TSecaoGeral& g = c.Geral;
  Gravar(ini, "Geral", "AtualizarXML", g.AtualizarXML);
  Gravar(ini, "Geral", "ExibirErroSchema", g.ExibirErroSchema);
  Gravar(ini, "Geral", "StatusEmissao", g.StatusEmissao);
  Gravar(ini, "Geral", "FormatoAlerta", g.FormatoAlerta);
  Gravar(ini, "Geral", "FormaEmissao", g.FormaEmissao);
  Gravar(ini, "Geral", "ModeloDF", g.ModeloDF);
  Gravar(ini, "Geral", "VersaoDF", g.VersaoDF);
  Gravar(ini, "Geral", "VersaoQRCode", g.VersaoQRCode);
  Gravar(ini, "Geral", "IdToken", g.IdToken);
  Gravar(ini, "Geral", "Token", g.Token);
  Gravar(ini, "Geral", "RetirarAcentos", g.RetirarAcentos);
  Gravar(ini, "Geral", "Salvar", g.Salvar);
  Gravar(ini, "Geral", "PathSalvar", g.PathSalvar);
  Gravar(ini, "Geral", "PathSchemas", g.PathSchemas);

  const TSecaoWebService& w = c.WebService;
  Gravar(ini, "WebService", "UF", w.UF);
  Gravar(ini, "WebService", "Ambiente", w.Ambiente);
  Gravar(ini, "WebService", "Visualizar", w.Visualizar);
  Gravar(ini, "WebService", "SalvarSOAP", w.SalvarSOAP);
  Gravar(ini, "WebService", "AjustarAut", w.AjustarAut);
  Gravar(ini, "WebService", "Aguardar", w.Aguardar);
  Gravar(ini, "WebService", "Tentativas", w.Tentativas);
  Gravar(ini, "WebService", "Intervalo", w.Intervalo);
  Gravar(ini, "WebService", "TimeOut", w.TimeOut);
  Gravar(ini, "WebService", "SSLType", w.SSLType);

  Gravar(ini, "Proxy", "Host", c.Proxy.Host);
  Gravar(ini, "Proxy", "Porta", c.Proxy.Porta);
  Gravar(ini, "Proxy", "User", c.Proxy.User);
  Gravar(ini, "Proxy", "Pass", c.Proxy.Pass);

  const TSecaoArquivos& a = c.Arquivos;
  Gravar(ini, "Arquivos", "Salvar", a.Salvar);
  Gravar(ini, "Arquivos", "PastaMensal", a.PastaMensal);
  Gravar(ini, "Arquivos", "AddLiteral", a.AddLiteral);
  Gravar(ini, "Arquivos", "EmissaoPathNFe", a.EmissaoPathNFe);
  Gravar(ini, "Arquivos", "SalvarPathEvento", a.SalvarPathEvento);
  Gravar(ini, "Arquivos", "SepararPorCNPJ", a.SepararPorCNPJ);
  Gravar(ini, "Arquivos", "SepararPorModelo", a.SepararPorModelo);
  Gravar(ini, "Arquivos", "PathNFe", a.PathNFe);
  Gravar(ini, "Arquivos", "PathInu", a.PathInu);
  Gravar(ini, "Arquivos", "PathEvento", a.PathEvento);
  Gravar(ini, "Arquivos", "PathPDF", a.PathPDF);

  const TSecaoEmitente& e = c.Emitente;
  Gravar(ini, "Emitente", "CNPJ", e.CNPJ);
  Gravar(ini, "Emitente", "IE", e.IE);
  Gravar(ini, "Emitente", "RazaoSocial", e.RazaoSocial);
  Gravar(ini, "Emitente", "Fantasia", e.Fantasia);
  Gravar(ini, "Emitente", "Fone", e.Fone);
  Gravar(ini, "Emitente", "CEP", e.CEP);
  Gravar(ini, "Emitente", "Logradouro", e.Logradouro);
  Gravar(ini, "Emitente", "Numero", e.Numero);
  Gravar(ini, "Emitente", "Complemento", e.Complemento);
  Gravar(ini, "Emitente", "Bairro", e.Bairro);
  Gravar(ini, "Emitente", "CodCidade", e.CodCidade);
  Gravar(ini, "Emitente", "Cidade", e.Cidade);
  Gravar(ini, "Emitente", "UF", e.UF);
  Gravar(ini, "Emitente", "CRT", e.CRT);
  Gravar(ini, "Emitente", "AutXML", e.AutXML);

  Gravar(ini, "RespTecnico", "IdCSRT", c.RespTecnico.IdCSRT);
  Gravar(ini, "RespTecnico", "CSRT", c.RespTecnico.CSRT);

  const TSecaoEmail& m = c.Email;
  Gravar(ini, "Email", "Host", m.Host);
  Gravar(ini, "Email", "Port", m.Port);
  Gravar(ini, "Email", "User", m.User);
  Gravar(ini, "Email", "Pass", m.Pass);
  Gravar(ini, "Email", "Assunto", m.Assunto);
  Gravar(ini, "Email", "SSL", m.SSL);
  Gravar(ini, "Email", "Mensagem", LinhasParaHex(m.Mensagem));

  const TSecaoDANFE& d = c.DANFE;
  Gravar(ini, "DANFE", "Tipo", d.Tipo);
  Gravar(ini, "DANFE", "LogoMarca", d.LogoMarca);
  Gravar(ini, "DANFE", "TipoDANFCE", d.TipoDANFCE);
  Gravar(ini, "DANFE", "MostraPreview", d.MostraPreview);

  const TSecaoPosPrinter& p = c.PosPrinter;
  Gravar(ini, "PosPrinter", "Modelo", p.Modelo);
  Gravar(ini, "PosPrinter", "Porta", p.Porta);
  Gravar(ini, "PosPrinter", "PaginaDeCodigo", p.PaginaDeCodigo);
  Gravar(ini, "PosPrinter", "ParamsString", p.ParamsString);
  Gravar(ini, "PosPrinter", "Colunas", p.Colunas);
  Gravar(ini, "PosPrinter", "EspacoLinhas", p.EspacoLinhas);
  Gravar(ini, "PosPrinter", "LinhasEntreCupons", p.LinhasEntreCupons);
  Gravar(ini, "PosPrinter", "CortarPapel", p.CortarPapel);

  const TSecaoFortes& f = c.Fortes;
  Gravar(ini, "Fortes", "Largura", f.Largura);
  Gravar(ini, "Fortes", "MargemTopo", f.MargemTopo);
  Gravar(ini, "Fortes", "MargemFundo", f.MargemFundo);
  Gravar(ini, "Fortes", "MargemEsquerda", f.MargemEsquerda);
  Gravar(ini, "Fortes", "MargemDireita", f.MargemDireita);

  Gravar(ini, "Printer", "Name", c.Printer.Name);
  Gravar(ini, "Alias", "pathgorvel", c.Alias.pathgorvel);
  Gravar(ini, "Alias", "pathquesno", c.Alias.pathquesno);
  Gravar(ini, "NFCe", "ultNFCeEmitida", c.NFCe.ultNFCeEmitida);
  Gravar(ini, "Principal", "BaseTeste", c.Principal.BaseTeste);
  Gravar(ini, "Principal", "SistemaTeste", c.Principal.SistemaTeste);
}

std::string LinhasParaHex(const std::vector<std::string>& linhas) {
  std::string bytes;
  for (const std::string& l : linhas) bytes += Utf8ParaWindows1252(l) + "\r\n";
  return ParaHex(bytes, true);
}

std::vector<std::string> HexParaLinhas(std::string_view hex) {
  if (hex.size() % 2 != 0) return {};
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int alto = ValorHex(hex[i]);
    const int baixo = ValorHex(hex[i + 1]);
    if (alto < 0 || baixo < 0) return {};
    bytes += static_cast<char>(alto * 16 + baixo);
  }
  // The lines as a memo takes them: CR LF, CR or LF end a line; the last line's end adds none.
  std::vector<std::string> linhas;
  const std::string texto = Windows1252ParaUtf8(bytes);
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    const std::size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) {
      linhas.push_back(texto.substr(inicio));
      break;
    }
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + (texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n' ? 2 : 1);
  }
  return linhas;
}

std::uint32_t RegraDosSegundos(std::int64_t valor) {
  if (valor <= 0) return 0;
  if (valor < 1000) return static_cast<std::uint32_t>(valor * 1000);
  return valor > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(valor);
}

}  // namespace zelt::nfce
