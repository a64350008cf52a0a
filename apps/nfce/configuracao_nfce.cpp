// apps/nfce/configuracao_nfce.cpp
#include "apps/nfce/configuracao_nfce.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "fiscal/security/ssl_tipos.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

// Builds, reads and writes the settings of the NFC-e program and holds the texts of their pick
// lists. The lists are parallel: the same position in a name list and its label list means the
// same choice, and that position is what the INI file stores. PercorrerChaves walks the file's
// keys once for both directions, with TLeitor filling the settings and TGravador storing them.
// Padrao has to run before LerConfiguracao, because a missing key keeps the value already in the
// object. After the walk, LerConfiguracao corrects the printer width and then the schema and log
// folders, which depend on values just read.
const std::array<std::string_view, 27> kUFs = {
    "AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
    "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};

int IndiceUF(std::string_view uf) {
  // The match is exact, so "SP" gives 24 and "TO" gives 26, while "sp" and an empty text give -1.
  // The reader relies on that -1 to clear an unknown state.
  const auto it = std::find(kUFs.begin(), kUFs.end(), uf);
  return it == kUFs.end() ? -1 : static_cast<int>(it - kUFs.begin());
}

std::vector<std::string> NomesTipoEmissao() {
  // The order is tied to three other places: RotulosTipoEmissao, the constants kEmissaoNormal and
  // kEmissaoOffLine, and the count 9 that PercorrerChaves passes for FormaEmissao. Moving an item
  // would change the meaning of files already saved.
  return {"teNormal", "teContingencia", "teSCAN",  "teDPEC",   "teFSDA",
          "teSVCAN",  "teSVCRS",        "teSVCSP", "teOffLine"};
}
std::vector<std::string> NomesModeloDF() { return {"moNFe", "moNFCe"}; }
// These names also serve as folder names: PastaSchemas appends the one at VersaoDF, so a change
// here changes where the schemas are looked for.
std::vector<std::string> NomesVersaoDF() { return {"ve200", "ve300", "ve310", "ve400"}; }
std::vector<std::string> NomesVersaoQRCode() {
  return {"veqr000", "veqr100", "veqr200", "veqr300"};
}
std::vector<std::string> NomesPaginaCodigo() {
  return {"pcNone", "pc437", "pc850", "pc852", "pc860", "pcUTF8", "pc1252"};
}
std::vector<std::string> NomesModeloPosPrinter() {
  // PercorrerChaves takes the size of this list as the limit for [PosPrinter] Modelo, so an item
  // added at the end becomes readable at once; one inserted in the middle shifts the stored
  // positions.
  return {"ppTexto",       "ppEscPosEpson", "ppEscBematech", "ppEscDaruma",  "ppEscVox",
          "ppEscDiebold",  "ppEscEpsonP2",  "ppCustomPos",   "ppEscPosStar", "ppEscZJiang",
          "ppEscGPrinter", "ppEscDatecs",   "ppEscSunmi",    "ppExterno"};
}
std::vector<std::string> NomesSSLType() {
  std::vector<std::string> nomes;
  // The names come from the enumeration's ordinals, from 0 through LT_SSHv2 inclusive, so the
  // position in the list equals the ordinal that is stored.
  for (int i = 0; i <= static_cast<int>(TSSLType::LT_SSHv2); ++i)
    nomes.push_back(NomeSSLType(static_cast<TSSLType>(i)));
  return nomes;
}

std::vector<std::string> RotulosTipoEmissao() {
  return {"Normal",
          "Contingência FS-IA (formulário de segurança)",
          "Contingência SCAN",
          "Contingência DPEC",
          "Contingência FS-DA (formulário de segurança)",
          "Contingência SVC-AN (Ambiente Nacional)",
          "Contingência SVC-RS (Rio Grande do Sul)",
          "Contingência SVC-SP (São Paulo)",
          "Contingência off-line (NFC-e)"};
}
std::vector<std::string> RotulosModeloDF() { return {"NF-e (modelo 55)", "NFC-e (modelo 65)"}; }

namespace {
constexpr int kModeloNFCe = 1;       // moNFCe
constexpr int kEmissaoNormal = 0;    // teNormal
constexpr int kEmissaoOffLine = 8;   // teOffLine
}  // namespace

std::string RestricaoTipoEmissao(int modeloDF, int formaEmissao) {
  // A missing selection (-1) or an emission form outside 0 to 8 carries no restriction. A
  // non-empty answer therefore also proves that the form is a valid index, which
  // MensagemTipoEmissaoInaplicavel depends on.
  if (formaEmissao < 0 || formaEmissao > kEmissaoOffLine || modeloDF < 0) return {};
  if (modeloDF == kModeloNFCe)
    return formaEmissao == kEmissaoNormal || formaEmissao == kEmissaoOffLine ? "" : "não se aplica à NFC-e";
  return formaEmissao == kEmissaoOffLine ? "somente NFC-e" : "";
}

std::string MensagemTipoEmissaoInaplicavel(const TSecaoGeral& geral) {
  // This early return also guards the indexing below: past it, FormaEmissao lies between 0 and 8,
  // and RotulosTipoEmissao has nine items.
  if (RestricaoTipoEmissao(geral.ModeloDF, geral.FormaEmissao).empty()) return {};
  const std::vector<std::string> formas = RotulosTipoEmissao();
  const std::string forma = "\"" + formas[static_cast<std::size_t>(geral.FormaEmissao)] + "\"";
  // The restriction has two causes, so the model alone decides the wording: an NFC-e with a form
  // other than normal or off-line, or another model with the off-line form.
  if (geral.ModeloDF == kModeloNFCe)
    return "A forma de emissão " + forma + " não se aplica à NFC-e (modelo 65): escolha \"" +
           formas[kEmissaoNormal] + "\" ou \"" + formas[kEmissaoOffLine] + "\" em \"Forma de Emissão\".";
  return "A forma de emissão " + forma + " é somente da NFC-e (modelo 65): para a NF-e, escolha outra em \"Forma de Emissão\".";
}
std::vector<std::string> RotulosVersaoDF() { return {"2.00", "3.00", "3.10", "4.00"}; }
std::vector<std::string> RotulosVersaoQRCode() { return {"0 (sem versão)", "1", "2", "3"}; }
std::vector<std::string> RotulosPaginaCodigo() {
  return {"Sem acentos", "437 (inglês)", "850 (multilíngue)", "852 (Europa central)",
          "860 (português)", "UTF-8", "1252 (Windows)"};
}
std::vector<std::string> RotulosModeloPosPrinter() {
  // Fourteen labels, position for position with NomesModeloPosPrinter; a label added here needs
  // its name there, since the name list sets the limit when the file is read.
  return {"Texto simples", "Epson (ESC/POS)", "Bematech", "Daruma", "Vox", "Diebold", "Epson P2",
          "Custom", "Star", "ZJiang", "GPrinter", "Datecs", "Sunmi", "Externa (biblioteca do fabricante)"};
}
std::vector<std::string> RotulosSSLType() {
  return {"Automático", "SSL 2", "SSL 3", "TLS 1.0", "TLS 1.1", "TLS 1.2", "TLS 1.3"};
}
// The library lists keep the Windows program's positions (a Windows nfce.ini loads with its
// values), but name what serves each position on this system: the certificate store of PFX
// files and PKCS#11 tokens stands in the Windows store's place, and every HTTPS position is
// libcurl. Libraries this system lacks get "(indisponível)" from the settings pages.
std::vector<std::string> RotulosSSLLib() {
  // The positions of this list and of the three library lists after it are bounded by literal
  // counts in PercorrerChaves (6, 4, 5 and 5). A longer list needs its count raised there, or the
  // new item reads back as no selection.
  return {"Nenhuma", "OpenSSL", "Capicom", "Capicom com SOAP Velmor",
          "Repositório de certificados, libcurl e LibXml2", "Escolha própria"};
}
std::vector<std::string> RotulosCryptLib() {
  return {"Nenhuma", "OpenSSL", "Capicom", "Repositório de certificados (PFX e tokens PKCS#11)"};
}
std::vector<std::string> RotulosHttpLib() {
  return {"Nenhuma", "libcurl (no lugar de WinINet)", "libcurl (no lugar de WinHTTP)", "libcurl com OpenSSL",
          "libcurl (no lugar de Indy)"};
}
std::vector<std::string> RotulosXmlSignLib() {
  return {"Nenhuma", "XMLSec", "MSXML", "MSXML com Capicom", "LibXml2"};
}

std::string NomeDoIndice(const std::vector<std::string>& nomes, int indice) {
  // The size is cast to int so that the comparison stays signed, and the test for a negative index
  // comes first, so -1 yields an empty text instead of reaching the vector.
  return indice >= 0 && indice < static_cast<int>(nomes.size()) ? nomes[indice] : std::string();
}

namespace {

// These counts are exclusive upper limits for the index keys in PercorrerChaves: with 3 items,
// CRT=2 is kept and CRT=3 becomes -1.
constexpr int kItensCRT = 3;        // the regimes of cbTipoEmpresa
constexpr int kItensTipoDanfe = 3;  // Retrato, Paisagem, Simplificado
constexpr int kItensDANFCe = 3;     // Fortes, EscPos, A4
constexpr int kItensAmbiente = 2;
constexpr int kItensSistema = 2;  // Gorvel, Quesno

std::string PastaLogs(std::string_view pastaPrograma) {
  return IncluirSeparador(pastaPrograma) + "Logs";
}
std::string PastaSchemas(std::string_view pastaPrograma, int versaoDF) {
  // For "/opt/nfce" and version 3 the result is "/opt/nfce/Schemas/ve400". Without a selected
  // version the name is empty and the path stops at "Schemas/".
  return IncluirSeparador(pastaPrograma) + "Schemas/" + NomeDoIndice(NomesVersaoDF(), versaoDF);
}

// Takes digits of either case and answers -1 for any other character, which HexParaLinhas treats
// as a reason to reject the whole text.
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
  // The version here is the one TSecaoGeral starts with; LerConfiguracao derives this folder again
  // if the file selects another version and names no schema folder.
  c.Geral.PathSchemas = PastaSchemas(pastaPrograma, c.Geral.VersaoDF);
  // The printer's own values replace the section's initial ones before the file is read, so they
  // become the fallback for missing [PosPrinter] keys. CortarPapel has no counterpart in
  // TPadroesImpressora and keeps its initial value.
  c.PosPrinter.Modelo = impressora.Modelo;
  c.PosPrinter.Porta = impressora.Porta;
  c.PosPrinter.PaginaDeCodigo = impressora.PaginaDeCodigo;
  c.PosPrinter.ParamsString = impressora.ParamsString;
  c.PosPrinter.Colunas = impressora.Colunas;
  c.PosPrinter.EspacoLinhas = impressora.EspacoLinhas;
  c.PosPrinter.LinhasEntreCupons = impressora.LinhasEntreCupons;
  return c;
}

// Controls are matched by their exact name, and an unknown name gives an empty text, the same
// answer as a setting left blank. A control that becomes required has to be added here, or it
// would look unfilled.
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

namespace {

// Every key of the file, in the order in which the file is written, each with its value of the
// settings; the reader and the writer walk the same list. C is TConfiguracaoNFCe, const for
// writing.
template <class C, class V>
void PercorrerChaves(C& c, V& v) {
  auto& cert = c.Certificado;
  // The last argument is the number of items in the matching pick list. The reader turns an index
  // at or above it into -1, while the writer ignores it.
  v.Indice("Certificado", "SSLLib", cert.SSLLib, 6);
  v.Indice("Certificado", "CryptLib", cert.CryptLib, 4);
  v.Indice("Certificado", "HttpLib", cert.HttpLib, 5);
  v.Indice("Certificado", "XmlSignLib", cert.XmlSignLib, 5);
  v.Texto("Certificado", "URL", cert.URL);
  v.Texto("Certificado", "Caminho", cert.Caminho);
  v.Texto("Certificado", "Senha", cert.Senha);
  v.Texto("Certificado", "NumSerie", cert.NumSerie);
  v.Texto("Certificado", "AlertaVencimento", cert.AlertaVencimento);
  v.Texto("Certificado", "ModuloPKCS11", cert.ModuloPKCS11);

  auto& g = c.Geral;
  v.Marca("Geral", "AtualizarXML", g.AtualizarXML);
  v.Marca("Geral", "ExibirErroSchema", g.ExibirErroSchema);
  v.Marca("Geral", "StatusEmissao", g.StatusEmissao);
  v.Texto("Geral", "FormatoAlerta", g.FormatoAlerta);
  v.Indice("Geral", "FormaEmissao", g.FormaEmissao, 9);
  v.Indice("Geral", "ModeloDF", g.ModeloDF, 2);
  v.Indice("Geral", "VersaoDF", g.VersaoDF, 4);
  v.Indice("Geral", "VersaoQRCode", g.VersaoQRCode, 4);
  v.Texto("Geral", "IdToken", g.IdToken);
  v.Texto("Geral", "Token", g.Token);
  v.Marca("Geral", "RetirarAcentos", g.RetirarAcentos);
  v.Marca("Geral", "Salvar", g.Salvar);
  v.Texto("Geral", "PathSalvar", g.PathSalvar);
  v.Texto("Geral", "PathSchemas", g.PathSchemas);

  auto& w = c.WebService;
  // This state must be one of kUFs, or it reads as empty. The issuer's UF further down goes
  // through Texto instead and keeps whatever the file holds.
  v.UF("WebService", "UF", w.UF);
  v.Indice("WebService", "Ambiente", w.Ambiente, kItensAmbiente);
  v.Marca("WebService", "Visualizar", w.Visualizar);
  v.Marca("WebService", "SalvarSOAP", w.SalvarSOAP);
  v.Marca("WebService", "AjustarAut", w.AjustarAut);
  v.Texto("WebService", "Aguardar", w.Aguardar);
  v.Texto("WebService", "Tentativas", w.Tentativas);
  v.Texto("WebService", "Intervalo", w.Intervalo);
  // An out-of-range number is moved to the nearest limit when read: 500 becomes 1000. The writer
  // stores the value without applying the limits.
  v.Inteiro("WebService", "TimeOut", w.TimeOut, 1000, 999999);  // the spin box's range
  v.Indice("WebService", "SSLType", w.SSLType, 8);
  v.Texto("WebService", "URLConsultaCEP", w.URLConsultaCEP);

  v.Texto("Proxy", "Host", c.Proxy.Host);
  v.Texto("Proxy", "Porta", c.Proxy.Porta);
  v.Texto("Proxy", "User", c.Proxy.User);
  v.Texto("Proxy", "Pass", c.Proxy.Pass);

  auto& a = c.Arquivos;
  v.Marca("Arquivos", "Salvar", a.Salvar);
  v.Marca("Arquivos", "PastaMensal", a.PastaMensal);
  v.Marca("Arquivos", "AddLiteral", a.AddLiteral);
  v.Marca("Arquivos", "EmissaoPathNFe", a.EmissaoPathNFe);
  v.Marca("Arquivos", "SalvarPathEvento", a.SalvarPathEvento);
  v.Marca("Arquivos", "SepararPorCNPJ", a.SepararPorCNPJ);
  v.Marca("Arquivos", "SepararPorModelo", a.SepararPorModelo);
  v.Texto("Arquivos", "PathNFe", a.PathNFe);
  v.Texto("Arquivos", "PathInu", a.PathInu);
  v.Texto("Arquivos", "PathEvento", a.PathEvento);
  v.Texto("Arquivos", "PathPDF", a.PathPDF);

  auto& e = c.Emitente;
  v.Texto("Emitente", "CNPJ", e.CNPJ);
  v.Texto("Emitente", "IE", e.IE);
  v.Texto("Emitente", "RazaoSocial", e.RazaoSocial);
  v.Texto("Emitente", "Fantasia", e.Fantasia);
  v.Texto("Emitente", "Fone", e.Fone);
  v.Texto("Emitente", "CEP", e.CEP);
  v.Texto("Emitente", "Logradouro", e.Logradouro);
  v.Texto("Emitente", "Numero", e.Numero);
  v.Texto("Emitente", "Complemento", e.Complemento);
  v.Texto("Emitente", "Bairro", e.Bairro);
  v.Texto("Emitente", "CodCidade", e.CodCidade);
  v.Texto("Emitente", "Cidade", e.Cidade);
  v.Texto("Emitente", "UF", e.UF);
  v.Indice("Emitente", "CRT", e.CRT, kItensCRT);
  v.Texto("Emitente", "AutXML", e.AutXML);

  v.Texto("RespTecnico", "IdCSRT", c.RespTecnico.IdCSRT);
  v.Texto("RespTecnico", "CSRT", c.RespTecnico.CSRT);

  auto& m = c.Email;
  v.Texto("Email", "Host", m.Host);
  v.Texto("Email", "Port", m.Port);
  v.Texto("Email", "User", m.User);
  v.Texto("Email", "Pass", m.Pass);
  v.Texto("Email", "Assunto", m.Assunto);
  v.Marca("Email", "SSL", m.SSL);
  // The body has several lines while a key holds just one, so it passes through its own visitor
  // method, which stores it as hexadecimal digits.
  v.Linhas("Email", "Mensagem", m.Mensagem);

  auto& d = c.DANFE;
  v.Indice("DANFE", "Tipo", d.Tipo, kItensTipoDanfe);
  v.Texto("DANFE", "LogoMarca", d.LogoMarca);
  v.Indice("DANFE", "TipoDANFCE", d.TipoDANFCE, kItensDANFCe);
  v.Marca("DANFE", "MostraPreview", d.MostraPreview);

  auto& p = c.PosPrinter;
  v.Indice("PosPrinter", "Modelo", p.Modelo, static_cast<int>(NomesModeloPosPrinter().size()));
  v.Texto("PosPrinter", "Porta", p.Porta);
  v.Indice("PosPrinter", "PaginaDeCodigo", p.PaginaDeCodigo,
           static_cast<int>(NomesPaginaCodigo().size()));
  v.Texto("PosPrinter", "ParamsString", p.ParamsString);
  // No limits are given here because clamping would hide a wrong width; LerConfiguracao checks the
  // key itself after the walk and reports it.
  v.Inteiro("PosPrinter", "Colunas", p.Colunas);
  v.Inteiro("PosPrinter", "EspacoLinhas", p.EspacoLinhas);
  v.Inteiro("PosPrinter", "LinhasEntreCupons", p.LinhasEntreCupons);
  v.Marca("PosPrinter", "CortarPapel", p.CortarPapel);

  auto& f = c.Fortes;
  v.Inteiro("Fortes", "Largura", f.Largura);
  v.Inteiro("Fortes", "MargemTopo", f.MargemTopo);
  v.Inteiro("Fortes", "MargemFundo", f.MargemFundo);
  v.Inteiro("Fortes", "MargemEsquerda", f.MargemEsquerda);
  v.Inteiro("Fortes", "MargemDireita", f.MargemDireita);

  v.Texto("Printer", "Name", c.Printer.Name);
  v.Texto("Alias", "pathgorvel", c.Alias.pathgorvel);
  v.Texto("Alias", "pathquesno", c.Alias.pathquesno);
  v.Texto("NFCe", "ultNFCeEmitida", c.NFCe.ultNFCeEmitida);
  v.Texto("Principal", "BaseTeste", c.Principal.BaseTeste);
  v.Indice("Principal", "SistemaTeste", c.Principal.SistemaTeste, kItensSistema);
}

// A missing key keeps the value (the default); see the top of the header for the rest.
struct TLeitor {
  // Holds a reference, so the INI object must outlive the reader. Each method passes the current
  // value as the fallback, which is how the defaults set beforehand survive a missing key.
  const TZeltIniFile& ini;
  using S = std::string_view;

  void Texto(S secao, S chave, std::string& v) const { v = ini.ReadString(secao, chave, v); }
  void Marca(S secao, S chave, bool& v) const { v = ini.ReadBool(secao, chave, v); }
  // A pick list takes the index of one of its items; any other number leaves it without a
  // selection (-1), as the list control does.
  void Indice(S secao, S chave, int& v, int itens) const {
    const std::int64_t n = ini.ReadInteger(secao, chave, v);
    // The fallback passes the same test as a stored number. The comparison is made on 64 bits, so
    // a huge number cannot wrap into a valid index before the cast.
    v = n >= 0 && n < itens ? static_cast<int>(n) : -1;
  }
  // Without explicit limits the range is that of a 32-bit int, so the narrowing cast below cannot
  // change the number.
  void Inteiro(S secao, S chave, int& v, int minimo = INT32_MIN, int maximo = INT32_MAX) const {
    const std::int64_t n = ini.ReadInteger(secao, chave, v);
    v = static_cast<int>(std::clamp<std::int64_t>(n, minimo, maximo));
  }
  // A state not of the list leaves the list without a selection.
  void UF(S secao, S chave, std::string& v) const {
    const std::string uf = ini.ReadString(secao, chave, v);
    v = IndiceUF(uf) >= 0 ? uf : std::string();
  }
  void Linhas(S secao, S chave, std::vector<std::string>& v) const {
    // The fallback is a vector, not a text, so existence is tested instead of passing a default. A
    // key that is present replaces the lines even when it is empty or does not decode; both leave
    // an empty body.
    if (ini.ValueExists(secao, chave)) v = HexParaLinhas(ini.ReadString(secao, chave));
  }
};

struct TGravador {
  // Its methods take the same arguments as those of TLeitor, so PercorrerChaves can call either
  // one. The settings arrive as const, and only the INI object changes.
  TZeltIniFile& ini;
  using S = std::string_view;

  // A value is one line of the file: a line break typed or pasted into a setting must not
  // start another key.
  void Texto(S secao, S chave, const std::string& v) const {
    // The breaks are replaced in a copy, one blank for each character, so CR LF becomes two blanks
    // and the setting in memory keeps its original text.
    std::string linha(v);
    std::replace(linha.begin(), linha.end(), '\r', ' ');
    std::replace(linha.begin(), linha.end(), '\n', ' ');
    ini.WriteString(secao, chave, linha);
  }
  void Marca(S secao, S chave, bool v) const { ini.WriteBool(secao, chave, v); }
  // The item count is accepted only to match the reader's signature. A missing selection is
  // written as -1, which reads back as -1.
  void Indice(S secao, S chave, int v, int) const { ini.WriteInteger(secao, chave, v); }
  void Inteiro(S secao, S chave, int v, int = 0, int = 0) const {
    ini.WriteInteger(secao, chave, v);
  }
  void UF(S secao, S chave, const std::string& v) const { Texto(secao, chave, v); }
  void Linhas(S secao, S chave, const std::vector<std::string>& v) const {
    // Written directly, without the replacement done in Texto, because line breaks in the body are
    // already encoded as digits.
    ini.WriteString(secao, chave, LinhasParaHex(v));
  }
};

}  // namespace

namespace {

// A folder of the program's own (its schemas, its logs) that the file names as it stood when it
// was written: a program folder moved or copied to another path finds it again under itself.
// The value is the program's when it ends with the program's part of that folder
// ("Schemas/<version>", "Logs"), what stands before that part is not this program folder, and
// it is no longer there or is another program folder (a settings file beside it); it then names
// that part under this folder when this folder has it, or when it is the key's default. Any
// other path is the shop's, kept as typed (also a Windows path of the old program's file).
std::string PastaDoProgramaReencontrada(const std::string& valor, std::string_view pastaPrograma,
                                        const std::string& padrao) {
  namespace fs = std::filesystem;
  // The empty test must come before front(). Relative paths and Windows paths such as "C:\Logs" do
  // not start with a slash and are returned untouched.
  if (valor.empty() || valor.front() != '/' || pastaPrograma.empty()) return valor;
  fs::path caminho = fs::path(valor).lexically_normal();
  while (caminho.has_parent_path() && !caminho.has_filename()) caminho = caminho.parent_path();
  fs::path parte;
  fs::path antes;
  // Splits the path into the program's part and the folder before it: "/opt/a/Schemas/ve400" gives
  // "Schemas/ve400" and "/opt/a", while "/opt/a/Logs" gives "Logs" and "/opt/a". The names are
  // compared with exact letters.
  if (caminho.filename() == "Logs") {
    parte = "Logs";
    antes = caminho.parent_path();
  } else if (caminho.parent_path().filename() == "Schemas") {
    parte = fs::path("Schemas") / caminho.filename();
    antes = caminho.parent_path().parent_path();
  } else {
    return valor;
  }
  fs::path aqui = fs::path(std::string(pastaPrograma)).lexically_normal();
  while (aqui.has_parent_path() && !aqui.has_filename()) aqui = aqui.parent_path();
  std::error_code ec;
  // Equal texts are recognised without asking the file system, so folders that do not exist yet
  // are covered. The second test finds the same folder under another name, such as a symbolic
  // link; an error there counts as a different folder.
  if (antes == aqui || fs::equivalent(antes, aqui, ec)) return valor;
  // Both spellings are tried because file names may be case-sensitive. A settings file there marks
  // the old folder as another copy of the program, as happens when the folder was copied and not
  // moved.
  const bool outroPrograma = fs::is_regular_file(antes / "nfce.ini", ec) ||
                             fs::is_regular_file(antes / "NFCe.ini", ec);
  // A folder that exists and has no settings file beside its program part is taken as the shop's
  // choice, even though it ends in "Logs" or "Schemas/ve400".
  if (fs::exists(caminho, ec) && !outroPrograma) return valor;
  const std::string novo = IncluirSeparador(pastaPrograma) + parte.generic_string();
  // The new path is used only if the folder is there or it is the default. With the default at
  // "Schemas/ve400", a stored "/opt/a/Schemas/ve310" stays as it is when this program folder has
  // no "Schemas/ve310".
  if (!fs::is_directory(aqui / parte, ec) && novo != padrao) return valor;
  // A closing slash in the stored value is carried over; the comparison with the default was made
  // before adding it, since the default has none when a version is selected.
  return valor.back() == '/' ? novo + "/" : novo;
}

}  // namespace

// The first argument is the text as found in the file, not a number, so the message can show an
// entry that is not numeric. The second is the width that is used instead.
std::string MensagemColunasForaDaImpressora(std::string_view colunas, int padrao) {
  return "A configuração [PosPrinter] Colunas=" + std::string(colunas) +
         " não é uma largura que a impressora de cupom imprima (de " + std::to_string(kColunasMinimas) +
         " a " + std::to_string(kColunasMaximas) + " colunas): o cupom é impresso com " +
         std::to_string(padrao) + " colunas. Corrija-a na página da impressora das configurações.";
}

std::vector<std::string> LerConfiguracao(const TZeltIniFile& ini, std::string_view pastaPrograma,
                                         TConfiguracaoNFCe& c) {
  std::vector<std::string> avisos;
  // Must be taken before the walk, which overwrites Colunas with the file's number. It is clamped
  // as well, so the replacement lies within the limits even if the caller's default does not.
  const int colunasPadrao = std::clamp(c.PosPrinter.Colunas, kColunasMinimas, kColunasMaximas);
  TLeitor leitor{ini};
  PercorrerChaves(c, leitor);
  // Read as a number and checked here: the receipt of any other width prints blanks where its
  // amounts or labels go, and the sale answers success all the same.
  if (ini.ValueExists("PosPrinter", "Colunas")) {
    const std::string texto = Trim(ini.ReadString("PosPrinter", "Colunas"));
    std::int64_t n = 0;
    // The raw text is parsed again because the walk puts the default in place of a non-number
    // without a trace. With a default of 48, both "abc" and "0" give one message and a width of
    // 48.
    if (!LerInteiro(texto, n) || n < kColunasMinimas || n > kColunasMaximas) {
      avisos.push_back(MensagemColunasForaDaImpressora(texto, colunasPadrao));
      c.PosPrinter.Colunas = colunasPadrao;
    }
  }
  // The schema folder's default names the layout version just read.
  if (!ini.ValueExists("Geral", "PathSchemas"))
    c.Geral.PathSchemas = PastaSchemas(pastaPrograma, c.Geral.VersaoDF);
  // Runs after the walk and the default above, since both the stored path and the default it is
  // compared with depend on the version. The file is not changed; the corrected path lives in the
  // settings until they are written.
  c.Geral.PathSchemas = PastaDoProgramaReencontrada(c.Geral.PathSchemas, pastaPrograma,
                                                    PastaSchemas(pastaPrograma, c.Geral.VersaoDF));
  c.Geral.PathSalvar =
      PastaDoProgramaReencontrada(c.Geral.PathSalvar, pastaPrograma, PastaLogs(pastaPrograma));
  return avisos;
}

void GravarConfiguracao(const TConfiguracaoNFCe& c, TZeltIniFile& ini) {
  TGravador gravador{ini};
  // The walk is the one used for reading, so a key added to PercorrerChaves is stored and loaded
  // without further change here.
  PercorrerChaves(c, gravador);
}

std::string LinhasParaHex(const std::vector<std::string>& linhas) {
  std::string bytes;
  // The last line gets its CR LF too. This keeps an empty list, stored as an empty text, distinct
  // from a list with one empty line, stored as "0D0A".
  for (const std::string& l : linhas) bytes += Utf8ParaWindows1252(l) + "\r\n";
  return ParaHex(bytes, true);
}

std::vector<std::string> HexParaLinhas(std::string_view hex) {
  // Two digits make one byte, so an odd length cannot be decoded and gives no lines. An empty text
  // passes this test and also ends with no lines.
  if (hex.size() % 2 != 0) return {};
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int alto = ValorHex(hex[i]);
    const int baixo = ValorHex(hex[i + 1]);
    // One invalid digit discards the whole body instead of returning the part decoded so far.
    if (alto < 0 || baixo < 0) return {};
    bytes += static_cast<char>(alto * 16 + baixo);
  }
  // The lines as a memo takes them: CR LF, CR or LF end a line; the last line's end adds none.
  std::vector<std::string> linhas;
  // Converting before the split is harmless to the line ends: CR and LF have the same single byte
  // in both encodings and never occur inside a longer UTF-8 sequence.
  const std::string texto = Windows1252ParaUtf8(bytes);
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    const std::size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) {
      linhas.push_back(texto.substr(inicio));
      break;
    }
    // Two line ends in a row add an empty line, so blank lines inside the body are kept.
    linhas.push_back(texto.substr(inicio, fim - inicio));
    // Skips CR LF as one line end. For "Olá" followed by CR LF, this moves the start to the end of
    // the text and the loop stops with a single line.
    inicio = fim + (texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n' ? 2 : 1);
  }
  return linhas;
}

std::uint32_t RegraDosSegundos(std::int64_t valor) {
  if (valor <= 0) return 0;
  // The product is at most 999000, so it fits the result. The rule jumps at its limit: 999 gives
  // 999000, while 1000 is already milliseconds and stays 1000.
  if (valor < 1000) return static_cast<std::uint32_t>(valor * 1000);
  // Values above 4294967295 are held at that maximum; a plain cast would wrap a very long wait
  // into a short one.
  return valor > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(valor);
}

}  // namespace zelt::nfce
