// apps/cfegen/tressil.cpp
#include "apps/cfegen/tressil.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <ostream>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_ntx.hpp"

namespace zelt::tressil {
namespace {

// What each byte of code page 850 (the sales tables' text) becomes in the document: printable
// ASCII stays, a letter with a mark (an accent, a cedilla, a tilde, the ordinal's bar) is its
// base letter, anything else (control bytes, symbols, box drawing, letters of their own such
// as æ, ß or ø) is left out, so the document is always 7-bit text.
const std::array<std::string_view, 256>& TabelaAcentos() {
  static const std::array<char, 256> bytes = [] {
    std::array<char, 256> b{};
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i);
    return b;
  }();
  static const std::array<std::string_view, 256> tabela = [] {
    std::array<std::string_view, 256> t{};
    for (std::size_t b = 0x20; b < 0x7F; ++b) t[b] = std::string_view(&bytes[b], 1);
    const auto letra = [&t](std::initializer_list<int> codigos, std::string_view base) {
      for (int b : codigos) t[static_cast<std::size_t>(b)] = base;
    };
    letra({0xB5, 0xB6, 0xB7, 0xC7, 0x8E, 0x8F}, "A");           // Á Â À Ã Ä Å
    letra({0xA0, 0x83, 0x85, 0xC6, 0x84, 0x86, 0xA6}, "a");     // á â à ã ä å ª
    letra({0x80}, "C");                                          // Ç
    letra({0x87}, "c");                                          // ç
    letra({0x90, 0xD2, 0xD4, 0xD3}, "E");                        // É Ê È Ë
    letra({0x82, 0x88, 0x8A, 0x89}, "e");                        // é ê è ë
    letra({0xD6, 0xD7, 0xDE, 0xD8}, "I");                        // Í Î Ì Ï
    letra({0xA1, 0x8C, 0x8D, 0x8B}, "i");                        // í î ì ï
    letra({0xA5}, "N");                                          // Ñ
    letra({0xA4}, "n");                                          // ñ
    letra({0xE0, 0xE2, 0xE3, 0xE5, 0x99}, "O");                  // Ó Ô Ò Õ Ö
    letra({0xA2, 0x93, 0x95, 0xE4, 0x94, 0xA7}, "o");            // ó ô ò õ ö º
    letra({0xE9, 0xEA, 0xEB, 0x9A}, "U");                        // Ú Û Ù Ü
    letra({0xA3, 0x96, 0x97, 0x81}, "u");                        // ú û ù ü
    letra({0xED}, "Y");                                          // Ý
    letra({0xEC, 0x98}, "y");                                    // ý ÿ
    return t;
  }();
  return tabela;
}

std::string_view Aparar(std::string_view s) {
  const auto ini = s.find_first_not_of(' ');
  if (ini == std::string_view::npos) return {};
  return s.substr(ini, s.find_last_not_of(' ') - ini + 1);
}

// Room for the 19 digits of a numeric field scaled to the 15 places a sum may need, and for a
// number of 36 digits kept in a text field; anything that would need more is refused, never
// wrapped around into another amount.
__extension__ using TInteiro = __int128;
__extension__ using TNatural = unsigned __int128;

// A number of a table, kept exact: the digits as an integer scaled by 10^Casas.
struct TDecimal {
  TInteiro Valor = 0;
  int Casas = 0;
};

std::optional<TInteiro> Potencia10(int n) {
  TInteiro p = 1;
  for (; n > 0; --n)
    if (__builtin_mul_overflow(p, 10, &p)) return std::nullopt;
  return p;
}

// The number in casas places; nothing when it does not fit.
std::optional<TDecimal> NaEscala(TDecimal d, int casas) {
  if (casas >= d.Casas) {
    const auto p = Potencia10(casas - d.Casas);
    TInteiro v = 0;
    if (!p || __builtin_mul_overflow(d.Valor, *p, &v)) return std::nullopt;
    return TDecimal{v, casas};
  }
  // Fewer places than written: halves away from zero, as the table layer rounds.
  const auto p = Potencia10(d.Casas - casas);
  if (!p) return TDecimal{0, casas};
  const TInteiro meio = *p / 2;
  const TInteiro v = d.Valor < 0 ? -((-d.Valor + meio) / *p) : (d.Valor + meio) / *p;
  return TDecimal{v, casas};
}

// The number a field holds, in casas places (-1: as written). Blank or unreadable text is 0,
// as xBase reads it; nothing when it has more digits than any table number or does not fit.
std::optional<TDecimal> DecimalDoCampo(std::string_view bytes, int casas) {
  const std::string_view s = Aparar(bytes);
  std::size_t i = 0;
  bool negativo = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negativo = s[i++] == '-';
  TDecimal d;
  int digitos = 0;
  const auto digito = [&](char ch) {
    if (++digitos <= 36) d.Valor = d.Valor * 10 + (ch - '0');
  };
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) digito(s[i]);
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++d.Casas) digito(s[i]);
  }
  if (digitos == 0 || i != s.size()) return TDecimal{0, std::max(casas, 0)};
  if (digitos > 36) return std::nullopt;
  if (negativo) d.Valor = -d.Valor;
  return casas < 0 ? d : NaEscala(d, casas);
}

std::string TextoDecimal(TDecimal d) {
  const bool negativo = d.Valor < 0;
  TNatural v = negativo ? -static_cast<TNatural>(d.Valor) : static_cast<TNatural>(d.Valor);
  std::string digitos;
  do {
    digitos.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  while (static_cast<int>(digitos.size()) <= d.Casas) digitos.push_back('0');
  std::reverse(digitos.begin(), digitos.end());
  if (d.Casas > 0) digitos.insert(digitos.size() - static_cast<std::size_t>(d.Casas), ".");
  return negativo ? "-" + digitos : digitos;
}

// A number no amount can be made of, said the table layer's way: what, which record, which file.
EZeltDbfException ForaDoAlcance(const std::string& oque, const TDbfTabela& t, std::string_view campo) {
  return EZeltDbfException(oque + " fora do alcance no campo " + std::string(campo) + " do registro " +
                               std::to_string(t.Registro()),
                           t.Arquivo(), std::string(Aparar(t.Bytes(campo))));
}

// A field "as a number": numeric fields exact, in their decimals; a number kept in a text
// field with the places it was written with. Never anything but digits, a sign and a point, so
// the invoice number is safe in a file name.
TDecimal Decimal(const TDbfTabela& t, std::string_view campo) {
  const TDbfCampo& c = t.Campo(campo);
  const auto d = DecimalDoCampo(t.Bytes(campo), c.Tipo == 'N' || c.Tipo == 'F' ? c.Decimais : -1);
  if (!d) throw ForaDoAlcance("Valor numérico", t, campo);
  return *d;
}

std::string Numero(const TDbfTabela& t, std::string_view campo) { return TextoDecimal(Decimal(t, campo)); }

// Texts go into the document folded to 7-bit text (ACENTUACAO) and escaped; plain ASCII goes
// as it is stored.
std::string Aparado(const TDbfTabela& t, std::string_view campo) {
  return EscaparXml(Aparar(ACENTUACAO(t.Bytes(campo))));
}
std::string Guardado(const TDbfTabela& t, std::string_view campo) { return EscaparXml(ACENTUACAO(t.Bytes(campo))); }

TDbfValor ValorDoCampo(const TDbfTabela& t, std::string_view campo) {
  const TDbfCampo& c = t.Campo(campo);
  switch (c.Tipo) {
    case 'N':
    case 'F':
      return TDbfValor::DeNumero(t.Numero(campo), c.Decimais);
    case 'D':
      return TDbfValor::DeData(t.Data(campo));
    default:
      return TDbfValor::DeTexto(t.Bytes(campo));
  }
}

std::string DataAAAAMMDD(TDateTime d) {
  int a = 0, m = 0, dia = 0;
  d.DecodeDate(a, m, dia);
  char s[16];
  std::snprintf(s, sizeof s, "%04d%02d%02d", a, m, dia);
  return s;
}

}  // namespace

std::string ACENTUACAO(std::string_view texto) {
  const auto& tabela = TabelaAcentos();
  std::string saida;
  saida.reserve(texto.size());
  for (const char ch : texto) saida += tabela[static_cast<unsigned char>(ch)];
  return saida;
}

TLayoutItens LayoutDoArgumento(std::string_view acerto) {
  return acerto.rfind("ACERTO", 0) == 0 ? TLayoutItens::Pedido : TLayoutItens::Numero;
}

const char* CampoChave(TLayoutItens layout) { return layout == TLayoutItens::Pedido ? "PEDIDO" : "NUMERO"; }

bool GERA(TDbfAreas& areas, TLayoutItens layout, TDateTime hoje, TCFeGerado& gerado) {
  TDbfTabela& vendas = areas.Tabela("VENDAS");
  TDbfTabela& acerto = areas.Tabela("ACERTO");
  TDbfTabela& forpag = areas.Tabela("FORPAG");
  const bool pedido = layout == TLayoutItens::Pedido;
  const char* chave = CampoChave(layout);

  if (!forpag.Buscar(ValorDoCampo(vendas, chave))) return false;

  gerado.Nunota = Numero(forpag, "NUNOTA");
  const std::string cnpj = Aparado(acerto, "CGC");
  std::string& x = gerado.Xml;
  x.clear();
  x += R"(<CFe><infCFe Id="CFe" versao="0.03" versaoDadosEnt="0.06" versaoSB="000003">)";
  x += "<ide><cUF>35</cUF><cNF>" + gerado.Nunota +
       "</cNF><mod>59</mod><nserieSAT>123456789</nserieSAT><nCFe>000000</nCFe><dEmi>" + DataAAAAMMDD(hoje) +
       "</dEmi><hEmi>000000</hEmi><cDV>0</cDV><tpAmb>2</tpAmb><CNPJ>" + cnpj + "</CNPJ><numeroCaixa>" +
       Numero(vendas, "NRCAIXA") + "</numeroCaixa></ide>";
  x += "<emit><CNPJ>" + cnpj + "</CNPJ><xNome>" + Aparado(acerto, "FIRMA") + "</xNome><enderEmit><xLgr>" +
       Aparado(acerto, "ENDERECO") + "</xLgr><nro>" + Aparado(acerto, "NUM_END") + "</nro><xBairro>" +
       Aparado(acerto, "BAIRRO") + "</xBairro><xMun>" + Aparado(acerto, "CIDADE") + "</xMun><CEP>" +
       Aparado(acerto, "CEP") + "</CEP></enderEmit><IE>" + Aparado(acerto, "IE") + "</IE><cRegTrib>" +
       Guardado(vendas, "SITUTRIB") + "</cRegTrib><indRatISSQN>N</indRatISSQN></emit>";
  std::string nome = Aparado(vendas, "NOME");
  x += "<dest><xNome>" + (nome.empty() ? std::string("CONSUMIDOR FINAL") : nome) + "</xNome></dest>";

  const char* campoTotal = pedido ? "PRECO" : "VALOR";
  TDecimal total;
  for (long n = 1; !vendas.Eof(); ++n, vendas.Pular()) {
    const TDecimal item = Decimal(vendas, campoTotal);
    const std::string valor = TextoDecimal(item);
    x += "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" +
         Aparado(vendas, pedido ? "CODIGO" : "CODPRIN") + "</cProd><xProd>" +
         Aparado(vendas, pedido ? "DESCRICAO" : "DESCPRIN") + "</xProd><NCM>" + Guardado(vendas, "NCM") +
         "</NCM><CFOP>" + Guardado(vendas, "CFOPEST") + "</CFOP><uCom>" +
         (pedido ? Aparado(vendas, "UNIDADE") : std::string("UN")) + "</uCom><qCom>" + Numero(vendas, "QTDE") +
         "</qCom><vUnCom>" + Numero(vendas, "PR_UNIT") + "</vUnCom><vProd>" + valor +
         "</vProd><indRegra>A</indRegra><vItem>" + valor + "</vItem></prod><imposto><ICMS><ICMS40><Orig>" +
         Guardado(vendas, "ORIGEM") + "</Orig><CST>" + Guardado(vendas, "CST_ICMS") +
         "</CST></ICMS40></ICMS><PIS><PISSN><CST>49</CST></PISSN></PIS><COFINS><COFINSSN><CST>49</CST>"
         "</COFINSSN></COFINS></imposto></det>";
    const int casas = std::max(total.Casas, item.Casas);
    const auto a = NaEscala(total, casas);
    const auto b = NaEscala(item, casas);
    TInteiro soma = 0;
    if (!a || !b || __builtin_add_overflow(a->Valor, b->Valor, &soma))
      throw ForaDoAlcance("Total da venda", vendas, campoTotal);
    total = {soma, casas};
  }
  const std::string vTotal = TextoDecimal(total);
  x += "<total><ICMSTot><vICMS>0.00</vICMS><vProd>" + vTotal +
       "</vProd><vDesc>0.00</vDesc><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vPISST>0.00</vPISST>"
       "<vCOFINSST>0.00</vCOFINSST><vOutro>0.00</vOutro></ICMSTot><vCFe>" +
       vTotal + "</vCFe><vCFeLei12741>8.15</vCFeLei12741></total>";
  x += "<pgto><vTroco>0.00</vTroco></pgto></infCFe></CFe>";
  return true;
}

int MAIN(const std::vector<std::string>& argumentos, const std::filesystem::path& pasta,
         const std::filesystem::path& raizC, TDateTime hoje, std::ostream& mensagens) {
  const auto avisar = [&mensagens](const std::string& texto) {
    mensagens << texto << '\n';
    return 1;
  };
  if (argumentos.size() < 2 || argumentos[0].empty() || argumentos[1].empty())
    return avisar("Modo de uso: EXECUTAVEL VENDAS.DBF ACERTO.DBF");

  const TLayoutItens layout = LayoutDoArgumento(argumentos[1]);
  const std::string nomeVendas = argumentos[0] + ".DBF";
  const std::string nomeAcerto = argumentos[1] + ".DBF";
  std::array<std::filesystem::path, 2> arquivos;
  const std::array<const std::string*, 2> nomes{&nomeVendas, &nomeAcerto};
  for (std::size_t i = 0; i < 2; ++i) {
    arquivos[i] = LocalizarArquivo(pasta / *nomes[i]);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivos[i], ec))
      return avisar("Arquivo " + *nomes[i] + " não foi encontrado no diretório");
  }

  TDbfAreas areas;
  TDbfAmbiente& ambiente = areas.Ambiente();
  ambiente.Deleted = false;  // every item of the sale counts, deleted or not
  ambiente.FormatoData = "dd/mm/yyyy";
  ambiente.Century = true;
  ambiente.Epoch = 1935;
  try {
    const TDbfOpcoes exclusivo{.Modo = TDbfModo::Exclusivo};
    areas.Usar(areas.AreaLivre(), arquivos[1], exclusivo, "ACERTO");
    TDbfTabela& vendas = areas.Usar(areas.AreaLivre(), arquivos[0], exclusivo, "VENDAS");
    TDbfTabela& forpag = areas.Usar(areas.AreaLivre(), pasta / "FORPAG", exclusivo, "FORPAG");
    CriarNtx(forpag, pasta / "tmpXML", CampoChave(layout));
    vendas.IrPrimeiro();

    TCFeGerado gerado;
    if (!GERA(areas, layout, hoje, gerado)) {
      areas.FecharTodas();
      return avisar("Pagamento não localizado");
    }
    areas.FecharTodas();
    GravarArquivo(raizC / ("CFESENVIADOS" + gerado.Nunota + ".XML"), gerado.Xml, false);
  } catch (const EZeltException& e) {
    // A table held by the sales system, FORPAG missing, a damaged file: said, and no document.
    return avisar(e.what());
  }
  return 0;
}

}  // namespace zelt::tressil
