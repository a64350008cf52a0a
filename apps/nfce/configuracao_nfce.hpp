// apps/nfce/configuracao_nfce.hpp
// TConfiguracaoNFCe: every setting of NFCe's settings file, as the settings pages show them. It
// is the one working copy: the window edits it, the issue reads the issuer from it, the file
// is read into it and written from it. Values keep the form the pages show: texts as typed
// (paths as the file holds them, also Windows paths of a file the old program wrote), choices
// as the index of their item in the pick list (the enumeration's ordinal; -1: no selection),
// check boxes as Booleans. Conversions happen where a value is used (aplicacao_configuracao.hpp).
//
// The file: an INI text of fifteen sections, Booleans "1"/"0", choices by index, the e-mail
// body as the hexadecimal digits of its Windows-1252 bytes.
//   TConfiguracaoNFCe c = TConfiguracaoNFCe::Padrao("/opt/nfce", impressora);
//   LerConfiguracao(ini, "/opt/nfce", c);               // a missing key keeps its default
//   GravarConfiguracao(c, ini);                         // sections and keys in the file's order
// A key that is missing gives its default; an index key that holds no number too; an index
// outside its list reads as no selection. Nothing here raises.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {
class TZeltIniFile;
}

namespace zelt::nfce {

// The receipt printer's own settings, which stand in for the [PosPrinter] keys a file lacks.
struct TPadroesImpressora {
  int Modelo = 1;  // ppEscPosEpson
  std::string Porta;  // none until the shop chooses one
  int PaginaDeCodigo = 2;  // pc850
  std::string ParamsString;
  int Colunas = 48;
  int EspacoLinhas = 30;
  int LinhasEntreCupons = 5;
};

struct TSecaoCertificado {
  int SSLLib = 4;  // libWinCrypt
  int CryptLib = 0;
  int HttpLib = 0;
  int XmlSignLib = 0;
  std::string URL;
  std::string Caminho;
  std::string Senha;  // a secret: kept as typed, never logged
  std::string NumSerie;
  std::string AlertaVencimento = "10";
  // The PKCS#11 library of the shop's A3 token or card (its maker's); empty: opensc's.
  std::string ModuloPKCS11;
  bool operator==(const TSecaoCertificado&) const = default;
};

struct TSecaoGeral {
  bool AtualizarXML = true;
  bool ExibirErroSchema = true;
  bool StatusEmissao = true;
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  int FormaEmissao = 0;
  int ModeloDF = 0;
  int VersaoDF = 3;      // ve400
  int VersaoQRCode = 2;  // veqr200
  std::string IdToken;
  std::string Token;  // the CSC: a secret
  bool Salvar = true;
  bool RetirarAcentos = true;
  std::string PathSalvar;  // shown and stored only
  std::string PathSchemas;
  bool operator==(const TSecaoGeral&) const = default;
};

inline constexpr const char* kURLConsultaCEPPadrao =
    "https://apps.correios.com.br/SigepMasterJPA/AtendeClienteService/AtendeCliente";

struct TSecaoWebService {
  std::string UF = "SP";  // "" when the file names no state of the list
  int Ambiente = 0;       // 0 production, 1 homologation
  bool Visualizar = false;
  bool SalvarSOAP = false;
  bool AjustarAut = false;
  std::string Aguardar = "0";
  std::string Tentativas = "5";
  std::string Intervalo = "0";
  int TimeOut = 5000;  // 1000 to 999999
  int SSLType = 5;     // LT_TLSv1_2
  // The postal-code SOAP service that "HTTPS sem Certificado" posts to.
  std::string URLConsultaCEP = kURLConsultaCEPPadrao;
  bool operator==(const TSecaoWebService&) const = default;
};

struct TSecaoProxy {
  std::string Host, Porta, User, Pass;
  bool operator==(const TSecaoProxy&) const = default;
};

struct TSecaoArquivos {
  bool Salvar = false;
  bool PastaMensal = false;
  bool AddLiteral = false;
  bool EmissaoPathNFe = false;
  bool SalvarPathEvento = false;
  bool SepararPorCNPJ = false;
  bool SepararPorModelo = false;
  std::string PathNFe, PathInu, PathEvento, PathPDF;
  bool operator==(const TSecaoArquivos&) const = default;
};

struct TSecaoEmitente {
  std::string CNPJ, IE, RazaoSocial, Fantasia, Fone, CEP, Logradouro, Numero, Complemento, Bairro,
      CodCidade, Cidade, UF;
  int CRT = 2;  // 0 Simples Nacional, 1 excesso sublimite, 2 Regime Normal
  std::string AutXML;
  bool operator==(const TSecaoEmitente&) const = default;
};

struct TSecaoRespTecnico {
  std::string IdCSRT;
  std::string CSRT;  // a secret
  bool operator==(const TSecaoRespTecnico&) const = default;
};

struct TSecaoEmail {
  std::string Host, Port, User, Pass, Assunto;
  bool SSL = false;
  std::vector<std::string> Mensagem;  // the body's lines
  bool operator==(const TSecaoEmail&) const = default;
};

struct TSecaoDANFE {
  int Tipo = 0;  // 0 Retrato, 1 Paisagem, 2 Simplificado
  std::string LogoMarca;
  int TipoDANFCE = 0;  // 0 Fortes, 1 EscPos, 2 A4
  bool MostraPreview = false;
  bool operator==(const TSecaoDANFE&) const = default;
};

struct TSecaoPosPrinter {
  int Modelo = 1;
  std::string Porta;
  int PaginaDeCodigo = 2;
  std::string ParamsString;
  int Colunas = 48;
  int EspacoLinhas = 30;
  int LinhasEntreCupons = 5;
  bool CortarPapel = true;
  bool operator==(const TSecaoPosPrinter&) const = default;
};

struct TSecaoFortes {
  int Largura = 0;
  int MargemTopo = 0, MargemFundo = 0, MargemEsquerda = 0, MargemDireita = 0;
  bool operator==(const TSecaoFortes&) const = default;
};

struct TSecaoPrinter {
  std::string Name;  // "" until "Definir Impressora": the system's default printer
  bool operator==(const TSecaoPrinter&) const = default;
};

struct TSecaoAlias {
  std::string pathgorvel, pathquesno;
  bool operator==(const TSecaoAlias&) const = default;
};

struct TSecaoNFCe {
  std::string ultNFCeEmitida = "0";
  bool operator==(const TSecaoNFCe&) const = default;
};

struct TSecaoPrincipal {
  std::string BaseTeste;
  int SistemaTeste = 0;  // 0 Gorvel, 1 Quesno
  bool operator==(const TSecaoPrincipal&) const = default;
};

struct TConfiguracaoNFCe {
  TSecaoCertificado Certificado;
  TSecaoGeral Geral;
  TSecaoWebService WebService;
  TSecaoProxy Proxy;
  TSecaoArquivos Arquivos;
  TSecaoEmitente Emitente;
  TSecaoRespTecnico RespTecnico;
  TSecaoEmail Email;
  TSecaoDANFE DANFE;
  TSecaoPosPrinter PosPrinter;
  TSecaoFortes Fortes;
  TSecaoPrinter Printer;
  TSecaoAlias Alias;
  TSecaoNFCe NFCe;
  TSecaoPrincipal Principal;

  // The settings of a first start: the table's defaults, the printer's own settings, the log
  // and schema folders below the program's folder.
  static TConfiguracaoNFCe Padrao(std::string_view pastaPrograma,
                                  const TPadroesImpressora& impressora);

  // The text of a required control of the settings pages ("edtEmitCNPJ", "cbTipoEmpresa"...):
  // what the check of required settings reads. A choice without selection is "".
  std::string ValorDoControle(std::string_view controle) const;

  bool operator==(const TConfiguracaoNFCe&) const = default;
};

// ---- pick lists: the names of each enumeration in its declared order ----
// The 27 states in the order of the state list (AC, AL, AP ... TO).
extern const std::array<std::string_view, 27> kUFs;
// The index of a state in kUFs (exact letters), -1 when it is none.
int IndiceUF(std::string_view uf);

std::vector<std::string> NomesTipoEmissao();       // teNormal ... teOffLine
std::vector<std::string> NomesModeloDF();          // moNFe, moNFCe
std::vector<std::string> NomesVersaoDF();          // ve200 ... ve400
std::vector<std::string> NomesVersaoQRCode();      // veqr000 ... veqr300
std::vector<std::string> NomesPaginaCodigo();      // pcNone ... pc1252
std::vector<std::string> NomesModeloPosPrinter();  // ppTexto ... ppExterno
std::vector<std::string> NomesSSLType();           // LT_all ... LT_SSHv2

// What the pick lists show a person, item for item in the same order as the names above (the
// file keeps the position, so the stored values stay as they are).
std::vector<std::string> RotulosTipoEmissao();       // "Normal", "Contingência FS-IA" ...
std::vector<std::string> RotulosModeloDF();          // "NF-e (modelo 55)", "NFC-e (modelo 65)"
std::vector<std::string> RotulosVersaoDF();          // "2.00" ... "4.00"
std::vector<std::string> RotulosVersaoQRCode();      // "0 (sem versão)" ... "3"
std::vector<std::string> RotulosPaginaCodigo();      // "Sem acentos" ... "1252 (Windows)"
std::vector<std::string> RotulosModeloPosPrinter();  // "Texto simples", "Epson (ESC/POS)" ...
std::vector<std::string> RotulosSSLType();           // "Automático", "SSL 2" ... "TLS 1.3"
std::vector<std::string> RotulosSSLLib();            // the four library lists
std::vector<std::string> RotulosCryptLib();
std::vector<std::string> RotulosHttpLib();
std::vector<std::string> RotulosXmlSignLib();

// Whether an emission form (a position of RotulosTipoEmissao) serves the document model (a
// position of RotulosModeloDF): "" when it does, else the words that mark it in the list. An
// NFC-e is issued normally or in its own offline contingency, never through SCAN, DPEC, the
// security forms or a virtual authority (SVC); the offline contingency is the NFC-e's alone.
// Stored positions stay as they are: the list marks them, the save refuses them.
//   RestricaoTipoEmissao(1, 2)   // "não se aplica à NFC-e" (SCAN)
//   RestricaoTipoEmissao(0, 8)   // "somente NFC-e"
//   RestricaoTipoEmissao(1, 8)   // ""
std::string RestricaoTipoEmissao(int modeloDF, int formaEmissao);
// The refusal of a save whose emission form does not serve its model ("" when it does),
// naming the form, the model and the forms that do.
std::string MensagemTipoEmissaoInaplicavel(const TSecaoGeral& geral);

// The item of a list at an index; "" for -1 or an index outside it.
std::string NomeDoIndice(const std::vector<std::string>& nomes, int indice);

// The columns a receipt printer prints in its normal font: a line of fewer cannot hold an
// amount beside its label, nor the largest amount alone ([PosPrinter] Colunas=0 printed the
// receipt without its labels, -1 without its amounts).
inline constexpr int kColunasMinimas = 24;
inline constexpr int kColunasMaximas = 255;
// The message for [PosPrinter] Colunas=colunas outside them, the default taken in its place.
std::string MensagemColunasForaDaImpressora(std::string_view colunas, int padrao);

// ---- the file ----
// Reads every key; a missing one keeps what c holds, so start from Padrao (whose [PosPrinter]
// values are the printer's own). The schema folder's default is taken from the layout
// version just read. The program's own folders the file names ([Geral] PathSchemas and
// PathSalvar, written below the program folder of the day) are found again under pastaPrograma
// when that folder was moved or copied: a value ending with "Schemas/<version>" or "Logs" whose
// folder before that part is gone, or is another program folder, names that part under
// pastaPrograma (when it is there, or is the default). A path of the shop's stays as typed.
// A value no printer can print ([PosPrinter] Colunas outside kColunasMinimas..kColunasMaximas,
// or no number) keeps the default, and the returned messages say which (one each).
std::vector<std::string> LerConfiguracao(const TZeltIniFile& ini, std::string_view pastaPrograma,
                                         TConfiguracaoNFCe& c);
// Writes every key, section by section in the file's order; keys and sections the program
// does not know stay in the INI.
void GravarConfiguracao(const TConfiguracaoNFCe& c, TZeltIniFile& ini);

// The e-mail body as stored: each line ended by CR LF, in Windows-1252, as hexadecimal digits.
//   LinhasParaHex({"Olá"})     // "4F6CE10D0A"
//   HexParaLinhas("4F6CE10D0A") // {"Olá"}; text that is no even run of hex digits: {}
std::string LinhasParaHex(const std::vector<std::string>& linhas);
std::vector<std::string> HexParaLinhas(std::string_view hex);

// The rule of seconds of the waits: a value below 1000 is seconds, any other milliseconds;
// a negative one counts as 0.
//   RegraDosSegundos(15)      // 15000
//   RegraDosSegundos(15000)   // 15000
std::uint32_t RegraDosSegundos(std::int64_t valor);

}  // namespace zelt::nfce
