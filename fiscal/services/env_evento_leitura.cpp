// fiscal/services/env_evento_leitura.cpp
// Filling a lote from outside: one event from the XML of a stored or returned event, and whole
// lotes from the INI text an outside program hands over. The INI values are read with fixed
// formats (day-month-year dates, "." or "," decimals), never with the machine's locale, so a
// lote reads the same on every machine.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/ret_env_evento.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

using E = TpcnTpEvento;

// ---- values of the INI text ----------------------------------------------------------------

// A decimal text with "." or "," as its separator, of several only the last one counting
// ("1.234,5" is 1234.5); empty or unreadable text is 0.
double DecimalIni(std::string_view texto) {
  double v = 0;
  return LerDouble(SoUltimoSeparadorDecimal(Trim(texto)), v) ? v : 0.0;
}

// Money and quantities: the value to four decimals, halves away from zero.
Currency MoedaIni(std::string_view texto) {
  const std::string t = SoUltimoSeparadorDecimal(Trim(texto));
  if (t.empty()) return {};
  try {
    return Currency::FromString(t);
  } catch (const EConvertError&) {
    return {};
  }
}

bool Numero(std::string_view s, int& v) { return !s.empty() && SaoSomenteNumeros(s) && LerInteiro(s, v); }

// Day, month and year joined by "/", "-" or "." (a two-digit year is of this century),
// optionally followed by a blank and hh:nn[:ss[.zzz]]. "0", an empty text or anything that
// does not read gives a date that is not set.
TDateTime DataHoraIni(std::string_view texto) {
  const std::string t = Trim(texto);
  if (t.empty() || t == "0") return {};
  const std::size_t branco = t.find(' ');
  const std::string data = t.substr(0, branco);
  const std::string hora = branco == std::string::npos ? std::string() : Trim(t.substr(branco + 1));

  std::vector<std::string> partes;
  std::string atual;
  for (const char c : data) {
    if (c == '/' || c == '-' || c == '.') {
      partes.push_back(std::move(atual));
      atual.clear();
    } else {
      atual += c;
    }
  }
  partes.push_back(std::move(atual));
  int dia = 0, mes = 0, ano = 0;
  if (partes.size() != 3 || !Numero(partes[0], dia) || !Numero(partes[1], mes) || !Numero(partes[2], ano) ||
      (partes[2].size() != 2 && partes[2].size() != 4))
    return {};
  if (partes[2].size() == 2) ano += 2000;

  int h = 0, n = 0, s = 0, ms = 0;
  if (!hora.empty()) {
    const std::vector<std::string> campos = Dividir(hora, ':');
    if (campos.size() < 2 || campos.size() > 3 || !Numero(campos[0], h) || !Numero(campos[1], n)) return {};
    if (campos.size() == 3) {
      const std::string& seg = campos[2];
      const std::size_t ponto = seg.find('.');
      if (!Numero(seg.substr(0, ponto), s)) return {};
      if (ponto != std::string::npos) {
        const std::string frac = (seg.substr(ponto + 1) + "00").substr(0, 3);
        if (!Numero(frac, ms)) return {};
      }
    }
  }
  try {
    return TDateTime::EncodeDateTime(ano, mes, dia, h, n, s, ms);
  } catch (const EConvertError&) {
    return {};
  }
}

// The INI text's values, "\xHH" decoded, with the defaults of the event layout.
class TLeitorIni {
 public:
  explicit TLeitorIni(const TZeltIniFile& ini) : FIni(ini) {}

  std::string Texto(std::string_view secao, std::string_view chave, std::string_view padrao = {}) const {
    return DecodificarEscapesHex(FIni.ReadString(secao, chave, padrao));
  }
  int Inteiro(std::string_view secao, std::string_view chave, int padrao) const {
    int v = 0;
    return LerInteiro(Texto(secao, chave), v) ? v : padrao;
  }
  TDateTime DataHora(std::string_view secao, std::string_view chave) const {
    return DataHoraIni(Texto(secao, chave));
  }
  double Decimal(std::string_view secao, std::string_view chave) const { return DecimalIni(Texto(secao, chave)); }
  Currency Moeda(std::string_view secao, std::string_view chave) const { return MoedaIni(Texto(secao, chave)); }
  // A code through its conversion; one outside the table gives the table's first member.
  template <class F>
  auto Codigo(std::string_view secao, std::string_view chave, std::string_view padrao, F conversao) const {
    bool ok = false;
    return conversao(ok, Texto(secao, chave, padrao));
  }

 private:
  const TZeltIniFile& FIni;
};

std::string Secao(std::string_view nome, int n, int digitos) {
  return std::string(nome) + CompletarEsquerda(std::to_string(n), static_cast<std::size_t>(digitos));
}

// The list sections nome001, nome002 ... (digitos wide), in order, up to the first whose key
// chave is missing or holds no digit: f(section, value of chave) for each.
template <class F>
void LerListaIni(const TLeitorIni& ini, std::string_view nome, int digitos, std::string_view chave, F f) {
  for (int m = 1;; ++m) {
    const std::string secao = Secao(nome, m, digitos);
    const std::string valor = ini.Texto(secao, chave, "FIM");
    if (std::none_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
    f(secao, valor);
  }
}

// The kind's own keys and list sections.
void LerDetalheIni(const TLeitorIni& ini, const std::string& sec, E tipo, TDetEvento& d) {
  if (tipo == E::teEPECNFe) {
    d.tpAutor = ini.Codigo(sec, "tpAutor", "1", TipoAutorDoCodigo);
    d.dhEmi = ini.DataHora(sec, "dhEmi");
    d.tpNF = ini.Codigo(sec, "tpNF", "1", TipoNFeDoCodigo);
    d.IE = ini.Texto(sec, "IE");
    // One recipient for every EPEC of the lote.
    d.dest.UF = ini.Texto("DEST", "DestUF");
    d.dest.CNPJCPF = ini.Texto("DEST", "DestCNPJCPF");
    d.dest.IE = ini.Texto("DEST", "DestIE");
    d.vNF = ini.Moeda(sec, "vNF");
    d.vICMS = ini.Moeda(sec, "vICMS");
    d.vST = ini.Moeda(sec, "vST");
  } else {
    d.xCorrecao = ini.Texto(sec, "xCorrecao");
    d.SetxCondUso(ini.Texto(sec, "xCondUso"));
    d.nProt = ini.Texto(sec, "nProt");
    d.xJust = ini.Texto(sec, "xJust");
    d.chNFeRef = ini.Texto(sec, "chNFeRef");
    d.nProtEvento = ini.Texto(sec, "nProtEvento");
  }

  switch (tipo) {
    case E::tePedProrrog1:
    case E::tePedProrrog2:
      LerListaIni(ini, "itemPedido", 3, "qtdeItem", [&](const std::string& s, const std::string& qtde) {
        TitemPedidoCollectionItem& item = d.itemPedido.New();
        item.numItem = ini.Inteiro(s, "numItem", 0);
        item.qtdeItem = MoedaIni(qtde);
      });
      break;
    case E::teCanPedProrrog1:
    case E::teCanPedProrrog2:
      d.idPedidoCancelado = ini.Texto(sec, "idPedidoCancelado");
      break;
    case E::teComprEntregaNFe:
      d.tpAutor = ini.Codigo(sec, "tpAutor", "1", TipoAutorDoCodigo);
      d.dhEntrega = ini.DataHora(sec, "dhEntrega");
      d.nDoc = ini.Texto(sec, "nDoc");
      d.xNome = ini.Texto(sec, "xNome");
      d.latGPS = ini.Decimal(sec, "latGPS");
      d.longGPS = ini.Decimal(sec, "longGPS");
      d.hashComprovante = ini.Texto(sec, "hashComprovante");
      d.dhHashComprovante = ini.DataHora(sec, "dhHashComprovante");
      break;
    case E::teCancComprEntregaNFe:
      d.tpAutor = ini.Codigo(sec, "tpAutor", "1", TipoAutorDoCodigo);
      d.nProtEvento = ini.Texto(sec, "nProtEvento");
      break;
    case E::teAtorInteressadoNFe:
      d.tpAutor = ini.Codigo(sec, "tpAutor", "1", TipoAutorDoCodigo);
      d.tpAutorizacao = ini.Codigo(sec, "tpAutorizacao", "", PermissaoAutorizacaoDoCodigo);
      LerListaIni(ini, "autXML", 2, "CNPJCPF", [&](const std::string&, const std::string& documento) {
        d.autXML.New().CNPJCPF = SomenteNumeros(documento);
      });
      break;
    case E::teInsucessoEntregaNFe:
      // The delivery-failure kinds name the authority 92 as their author's unless told otherwise.
      d.cOrgaoAutor = ini.Inteiro(sec, "cOrgaoAutor", 92);
      d.dhTentativaEntrega = ini.DataHora(sec, "dhTentativaEntrega");
      d.nTentativa = ini.Inteiro(sec, "nTentativa", 1);
      d.tpMotivo = ini.Codigo(sec, "tpMotivo", "1", TpMotivoDoCodigo);
      d.xJustMotivo = ini.Texto(sec, "xJustMotivo");
      d.latGPS = ini.Decimal(sec, "latGPS");
      d.longGPS = ini.Decimal(sec, "longGPS");
      d.hashTentativaEntrega = ini.Texto(sec, "hashTentativaEntrega");
      d.dhHashTentativaEntrega = ini.DataHora(sec, "dhHashTentativaEntrega");
      d.UF = ini.Texto(sec, "UF");
      break;
    case E::teCancInsucessoEntregaNFe:
      d.cOrgaoAutor = ini.Inteiro(sec, "cOrgaoAutor", 92);
      d.nProtEvento = ini.Texto(sec, "nProtEvento");
      break;
    case E::teConcFinanceira:
      LerListaIni(ini, "detPag", 3, "vPag", [&](const std::string& s, const std::string& vPag) {
        TdetPagCollectionItem& p = d.detPag.New();
        p.indPag = ini.Codigo(s, "indPag", "", IndicadorPagamentoDoCodigo);
        p.tPag = ini.Codigo(s, "tPag", "01", FormaPagamentoDoCodigo);
        p.xPag = ini.Texto(s, "xPag");
        p.vPag = MoedaIni(vPag);
        p.dPag = ini.DataHora(s, "dPag");
        p.CNPJPag = ini.Texto(s, "CNPJPag");
        p.UFPag = ini.Texto(s, "UFPag");
        p.CNPJIF = ini.Texto(s, "CNPJIF");
        p.tBand = ini.Codigo(s, "tBand", "", BandeiraCartaoDoCodigo);
        p.cAut = ini.Texto(s, "cAut");
        p.CNPJReceb = ini.Texto(s, "CNPJReceb");
        p.UFReceb = ini.Texto(s, "UFReceb");
      });
      break;
    case E::teCancConcFinanceira:
      d.nProtEvento = ini.Texto(sec, "nProtEvento");
      break;
    default:
      break;
  }
}

// A name that may stand for a file: at most 254 characters, none that a file name cannot
// hold on the systems the lote texts come from.
bool NomeDeArquivoValido(std::string_view nome) {
  if (nome.empty() || nome.size() > 254) return false;
  return std::none_of(nome.begin(), nome.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos;
  });
}

}  // namespace

bool TEventoNFe::LerXML(const std::filesystem::path& caminhoArquivo) {
  return LerXMLFromString(LerArquivo(caminhoArquivo));
}

bool TEventoNFe::LerXMLFromString(const std::string& xml) {
  TRetEventoNFe leitor;
  leitor.XmlRetorno = xml;
  const bool ok = leitor.LerXml();

  TInfEventoCollectionItem& item = Evento.New();
  item.XML = xml;
  // The reader's event as a whole: it holds only what it read (one autXML at most), its
  // xCondUso already went through the writer that supplies the default, and its cOrgao keeps
  // the key rule.
  item.InfEvento = leitor.InfEvento;
  item.signature = leitor.signature;
  if (!leitor.retEvento.Empty()) {
    TRetInfEvento r = leitor.retEvento[0].RetInfEvento;
    r.chNFePend.Clear();
    r.NomeArquivo.clear();
    item.RetInfEvento = std::move(r);
  }
  return ok;
}

bool TEventoNFe::LerFromIni(std::string_view iniString, bool CCe) {
  Evento.Clear();

  TZeltIniFile arquivo;
  const bool ehTexto = iniString.find('[') != std::string_view::npos &&
                       iniString.find(']') != std::string_view::npos &&
                       iniString.find('=') != std::string_view::npos;
  if (ehTexto) {
    arquivo.SetText(iniString);
  } else if (!NomeDeArquivoValido(iniString)) {
    throw EZeltException("String INI informada não é válida.");
  } else if (std::error_code ec; !std::filesystem::is_regular_file(std::filesystem::path(iniString), ec)) {
    throw EZeltException("Arquivo: " + std::string(iniString) + " não encontrado.");
  } else {
    arquivo.LoadFromFile(std::filesystem::path(iniString));
  }
  const TLeitorIni ini(arquivo);

  std::int64_t lote = 0;
  idLote = LerInteiro(ini.Texto("EVENTO", "idLote", ini.Texto("CCE", "idLote", "0")), lote) ? lote : 0;

  for (int n = 1;; ++n) {
    const std::string sec = Secao("EVENTO", n, 3);
    const std::string chave = ini.Texto(sec, "chNFe", "FIM");
    if (chave == "FIM" || chave.empty()) break;

    TInfEvento& e = Evento.New().InfEvento;
    e.SetcOrgao(ini.Inteiro(sec, "cOrgao", 0));
    e.CNPJ = ini.Texto(sec, "CNPJ");
    e.chNFe = chave;
    e.dhEvento = ini.DataHora(sec, "dhEvento");
    e.tpEvento = CCe ? E::teCCe : ini.Codigo(sec, "tpEvento", "", TpEventoNFeDoCodigo);
    e.nSeqEvento = ini.Inteiro(sec, "nSeqEvento", 1);
    e.versaoEvento = ini.Texto(sec, "versaoEvento", "1.00");
    e.detEvento.cOrgaoAutor = ini.Inteiro(sec, "cOrgaoAutor", 0);
    e.detEvento.verAplic = ini.Texto(sec, "verAplic", "1.0");
    LerDetalheIni(ini, sec, e.tpEvento, e.detEvento);
  }
  return true;
}

}  // namespace zelt
