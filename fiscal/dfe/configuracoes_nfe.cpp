// fiscal/dfe/configuracoes_nfe.cpp
#include "fiscal/dfe/configuracoes_nfe.hpp"

#include "fiscal/dfe/ini_ordinal.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

// ---- TGeralConfNFe ----

void TGeralConfNFe::SetModeloDF(TpcnModeloDF v) {
  // The enum value and its numeric code are kept side by side, so this setter is the one place
  // that keeps them in step. A code text that gives no number is stored as 0.
  FModeloDF = v;
  FModeloDFCodigo = static_cast<int>(LerInteiroDef(CodigoModeloDF(v), 0));
}

// Normalises the identifier to six characters: the text is read as a number and padded with zeros
// on the left, so "12" becomes "000012" and unreadable text "000000". A longer number keeps its
// first six digits, 1234567 giving "123456". Feeding a stored value back gives the same text, so
// Assign and LerIni can both pass through here.
void TGeralConfNFe::SetIdCSC(std::string_view v) {
  const std::int64_t n = LerInteiroDef(v, 0);
  FIdCSC = CompletarEsquerda(FormatarInteiro(n), 6, '0').substr(0, 6);
}

void TGeralConfNFe::SetCSC(std::string_view v) { FCSC = Trim(v); }

void TGeralConfNFe::SetConstanteTokenCSC(std::string_view v) {
  // Exactly two digits replace the current value; "5", "123" or "A1" leaves it as it was.
  if (v.size() == 2 && SaoSomenteNumeros(v)) FConstanteTokenCSC = std::string(v);
}

// The common settings are copied first. A source of another document kind fails the cast and
// contributes nothing more, so the fields of this class stay as they are.
void TGeralConfNFe::Assign(const TGeralConf& origem) {
  TGeralConf::Assign(origem);
  const auto* o = dynamic_cast<const TGeralConfNFe*>(&origem);
  if (o == nullptr) return;
  SetModeloDF(o->ModeloDF());
  SetVersaoDF(o->VersaoDF());
  SetAtualizarXMLCancelado(o->AtualizarXMLCancelado());
  SetIdCSC(o->IdCSC());
  SetCSC(o->CSC());
  SetConstanteTokenCSC(o->ConstanteTokenCSC());
  SetVersaoQRCode(o->VersaoQRCode());
  SetCamposFatObrigatorios(o->CamposFatObrigatorios());
  SetForcarGerarTagRejeicao938(o->ForcarGerarTagRejeicao938());
  SetForcarGerarTagRejeicao906(o->ForcarGerarTagRejeicao906());
}

// With an empty section name only the base class writes. Enum settings are stored as their
// ordinals, so reordering the enumerators would change the meaning of files already saved.
void TGeralConfNFe::GravarIni(TZeltIniFile& ini) const {
  TGeralConf::GravarIni(ini);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  ini.WriteString(s, "IdCSC", FIdCSC);
  ini.WriteString(s, "CSC", FCSC);
  ini.WriteString(s, "ConstanteTokenCSC", FConstanteTokenCSC);
  ini.WriteInteger(s, "ModeloDF", static_cast<int>(FModeloDF));
  ini.WriteInteger(s, "VersaoDF", static_cast<int>(FVersaoDF));
  ini.WriteBool(s, "AtualizarXMLCancelado", FAtualizarXMLCancelado);
  ini.WriteInteger(s, "VersaoQRCode", static_cast<int>(FVersaoQRCode));
  ini.WriteBool(s, "CamposFatObrigatorios", FCamposFatObrigatorios);
  // This key's name differs from the setting it holds; LerIni uses the same key, and the two must
  // change together.
  ini.WriteInteger(s, "TagNT2018005", static_cast<int>(FForcar938));
  ini.WriteInteger(s, "ForcarGerarTagRejeicao906", static_cast<int>(FForcar906));
}

// Each read passes the current value as the default, so a missing key leaves its setting alone and
// a partial file works as an overlay.
void TGeralConfNFe::LerIni(const TZeltIniFile& ini) {
  TGeralConf::LerIni(ini);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  SetIdCSC(ini.ReadString(s, "IdCSC", FIdCSC));
  SetCSC(ini.ReadString(s, "CSC", FCSC));
  SetConstanteTokenCSC(ini.ReadString(s, "ConstanteTokenCSC", FConstanteTokenCSC));
  // Goes through the setter, not the field, so that the numeric code follows the model read from
  // the file.
  SetModeloDF(LerOrdinal(ini, s, "ModeloDF", FModeloDF, TpcnModeloDF::moNFCe));
  SetVersaoDF(LerOrdinal(ini, s, "VersaoDF", FVersaoDF, TpcnVersaoDF::ve400));
  FAtualizarXMLCancelado = ini.ReadBool(s, "AtualizarXMLCancelado", FAtualizarXMLCancelado);
  FVersaoQRCode = LerOrdinal(ini, s, "VersaoQRCode", FVersaoQRCode, TpcnVersaoQrCode::veqr300);
  FCamposFatObrigatorios = ini.ReadBool(s, "CamposFatObrigatorios", FCamposFatObrigatorios);
  FForcar938 = LerOrdinal(ini, s, "TagNT2018005", FForcar938, TForcarGeracaoTag::fgtSempre);
  FForcar906 =
      LerOrdinal(ini, s, "ForcarGerarTagRejeicao906", FForcar906, TForcarGeracaoTag::fgtSempre);
}

// ---- TArquivosConfNFe ----

void TArquivosConfNFe::SetPathNFe(std::string_view v) { FPathNFe = CaminhoDaPlataforma(v); }
void TArquivosConfNFe::SetPathInu(std::string_view v) { FPathInu = CaminhoDaPlataforma(v); }
void TArquivosConfNFe::SetPathEvento(std::string_view v) { FPathEvento = CaminhoDaPlataforma(v); }
void TArquivosConfNFe::SetPathArquivoMunicipios(std::string_view v) {
  FPathArquivoMunicipios = CaminhoDaPlataforma(v);
}

// The text chosen from modelo serves both as the literal and as the model level of GetPath: 65
// gives "NFCe" for each. Zero asks for the component's own model.
std::string TArquivosConfNFe::GetPathNFe(TDateTime data, std::string_view cnpj, std::string_view ie,
                                         int modelo) {
  std::string texto;
  switch (modelo) {
    case 0: {
      // A free-standing configuration has no owner to ask, so it falls back to "NFe".
      TConfiguracoesDono* dono = FpConfiguracoes.Owner();
      texto = dono ? dono->NomeModeloDFe() : "NFe";
      break;
    }
    case 55: texto = "NFe"; break;
    case 65: texto = "NFCe"; break;
    // Any other model number leaves the text empty; the path is still built from the base folder
    // and the remaining levels.
    default: break;
  }
  return GetPath(FPathNFe, texto, cnpj, ie, data, texto);
}

std::string TArquivosConfNFe::GetPathInu(std::string_view cnpj, std::string_view ie,
                                         std::string_view modelo) {
  // There is no date parameter, so year, month or day levels follow the clock at the moment of the
  // call.
  return GetPath(FPathInu, "Inu", cnpj, ie, RelogioDoSistema().Agora(), modelo);
}

std::string TArquivosConfNFe::GetPathEvento(TpcnTpEvento tipoEvento, std::string_view cnpj,
                                            std::string_view ie, TDateTime data) {
  std::string dir = GetPath(FPathEvento, "Evento", cnpj, ie, data, {});
  // The event type gets a level of its own below the folder GetPath returned, but only when
  // literals are enabled. GetPath has created just the parent by then, so the added level needs
  // its own CriarPasta.
  if (AdicionarLiteral()) {
    dir = AcrescentarNivel(dir, NomeCurtoTpEvento(tipoEvento));
    CriarPasta(dir);
  }
  return dir;
}

void TArquivosConfNFe::Assign(const TArquivosConf& origem) {
  TArquivosConf::Assign(origem);
  const auto* o = dynamic_cast<const TArquivosConfNFe*>(&origem);
  if (o == nullptr) return;
  // Fields are copied directly; the paths are taken as the source stores them, without another
  // conversion.
  FEmissaoPathNFe = o->FEmissaoPathNFe;
  FSalvarEvento = o->FSalvarEvento;
  FSalvarApenasNFeProcessadas = o->FSalvarApenasNFeProcessadas;
  FNormatizarMunicipios = o->FNormatizarMunicipios;
  FPathNFe = o->FPathNFe;
  FPathInu = o->FPathInu;
  FPathEvento = o->FPathEvento;
  FPathArquivoMunicipios = o->FPathArquivoMunicipios;
}

// These keys share one section with those of TGeralConfNFe, so a new key name must be unique
// across both classes.
void TArquivosConfNFe::GravarIni(TZeltIniFile& ini) const {
  TArquivosConf::GravarIni(ini);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  ini.WriteBool(s, "SalvarEvento", FSalvarEvento);
  ini.WriteBool(s, "SalvarApenasNFeProcessadas", FSalvarApenasNFeProcessadas);
  ini.WriteBool(s, "EmissaoPathNFe", FEmissaoPathNFe);
  ini.WriteBool(s, "NormatizarMunicipios", FNormatizarMunicipios);
  ini.WriteString(s, "PathNFe", FPathNFe);
  ini.WriteString(s, "PathInu", FPathInu);
  ini.WriteString(s, "PathEvento", FPathEvento);
  ini.WriteString(s, "PathArquivoMunicipios", FPathArquivoMunicipios);
}

void TArquivosConfNFe::LerIni(const TZeltIniFile& ini) {
  TArquivosConf::LerIni(ini);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  FSalvarEvento = ini.ReadBool(s, "SalvarEvento", FSalvarEvento);
  FSalvarApenasNFeProcessadas =
      ini.ReadBool(s, "SalvarApenasNFeProcessadas", FSalvarApenasNFeProcessadas);
  FEmissaoPathNFe = ini.ReadBool(s, "EmissaoPathNFe", FEmissaoPathNFe);
  FNormatizarMunicipios = ini.ReadBool(s, "NormatizarMunicipios", FNormatizarMunicipios);
  // Paths pass through the setters, so a Windows drive path in the file is converted just like one
  // set by the program.
  SetPathNFe(ini.ReadString(s, "PathNFe", FPathNFe));
  SetPathInu(ini.ReadString(s, "PathInu", FPathInu));
  SetPathEvento(ini.ReadString(s, "PathEvento", FPathEvento));
  SetPathArquivoMunicipios(ini.ReadString(s, "PathArquivoMunicipios", FPathArquivoMunicipios));
}

// ---- TConfiguracoesNFe ----

TConfiguracoesNFe::TConfiguracoesNFe(TConfiguracoesDono* owner)
    : TConfiguracoes(owner, TAdiarCriacao{}) {
  // The parts are created here because virtual calls made from the base constructor would reach
  // the base factories, giving parts without the NF-e settings. It must come first: WebServices()
  // below dereferences a part that does not exist until then.
  CriarPartes();
  SetSessaoIni("NFe");
  // Besides naming the built-in service table, this sets the default of IniServicos, which becomes
  // "ZeltNFeServicos.ini" in the program's folder.
  WebServices().SetResourceName("ZeltNFeServicos");
}

std::vector<TSegredo> TConfiguracoesNFe::Segredos() const {
  std::vector<TSegredo> s = TConfiguracoes::Segredos();
  // The CSC belongs to the derived part, unknown to the base list, and would otherwise not be
  // masked in log lines.
  s.emplace_back(Geral().CSC());
  return s;
}

// Segredos reads CSC through Geral(), so the part made here must be a TGeralConfNFe or a class
// derived from it. The part keeps a reference to this root and must not outlive it.
std::unique_ptr<TGeralConf> TConfiguracoesNFe::CriarGeral() {
  return std::make_unique<TGeralConfNFe>(*this);
}

std::unique_ptr<TArquivosConf> TConfiguracoesNFe::CriarArquivos() {
  return std::make_unique<TArquivosConfNFe>(*this);
}

}  // namespace zelt
