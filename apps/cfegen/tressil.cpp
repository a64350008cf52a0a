// apps/cfegen/tressil.cpp
#include "apps/cfegen/tressil.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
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

// What each byte becomes; a byte without an entry stays as it is.
const std::array<const char*, 256>& TabelaAcentos() {
  static const std::array<const char*, 256> tabela = [] {
    std::array<const char*, 256> t{};
    const auto faixa = [&t](int de, int ate, const char* por) {
      for (int b = de; b <= ate; ++b) t[static_cast<std::size_t>(b)] = por;
    };
    // Code page 850 (the till's console).
    faixa(0x80, 0x80, "C");
    faixa(0x81, 0x81, "u");
    faixa(0x82, 0x82, "e");
    faixa(0x83, 0x86, "a");
    faixa(0x87, 0x87, "c");
    faixa(0x88, 0x8A, "e");
    faixa(0x8B, 0x8D, "i");
    faixa(0x8E, 0x8F, "A");
    faixa(0x90, 0x90, "E");
    faixa(0x93, 0xA0, "");
    faixa(0xA1, 0xA1, "i");
    faixa(0xA2, 0xA2, "o");
    faixa(0xA3, 0xA3, "u");
    faixa(0xA4, 0xA4, "n");
    faixa(0xA5, 0xA5, "N");
    faixa(0xB5, 0xB7, "A");
    // ISO 8859-1.
    faixa(0xC0, 0xC5, "A");
    faixa(0xC7, 0xC7, "C");
    faixa(0xC8, 0xCB, "E");
    faixa(0xCC, 0xCF, "I");
    faixa(0xD0, 0xD0, "D");
    faixa(0xD1, 0xD1, "N");
    faixa(0xD2, 0xD6, "O");
    faixa(0xD9, 0xDC, "U");
    faixa(0xDD, 0xDD, "Y");
    faixa(0xE0, 0xE5, "a");
    faixa(0xE7, 0xE7, "c");
    faixa(0xE8, 0xEB, "e");
    faixa(0xEC, 0xEF, "i");
    faixa(0xF1, 0xF1, "n");
    faixa(0xF2, 0xF6, "o");
    faixa(0xF9, 0xFC, "u");
    faixa(0xFD, 0xFD, "y");
    faixa(0xFF, 0xFF, "y");
    faixa(0xFE, 0xFE, " ");
    return t;
  }();
  return tabela;
}

std::string_view Aparar(std::string_view s) {
  const auto ini = s.find_first_not_of(' ');
  if (ini == std::string_view::npos) return {};
  return s.substr(ini, s.find_last_not_of(' ') - ini + 1);
}

// Room for the 19 digits of a numeric field scaled to the 15 places a sum may need.
__extension__ using TInteiro = __int128;

// A number of a table, kept exact: the digits as an integer scaled by 10^Casas.
struct TDecimal {
  TInteiro Valor = 0;
  int Casas = 0;
};

TInteiro Potencia10(int n) {
  TInteiro p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

TDecimal NaEscala(TDecimal d, int casas) {
  if (casas >= d.Casas) return {d.Valor * Potencia10(casas - d.Casas), casas};
  // Fewer places than written: halves away from zero, as the table layer rounds.
  const TInteiro p = Potencia10(d.Casas - casas);
  const TInteiro meio = p / 2;
  const TInteiro v = d.Valor < 0 ? -((-d.Valor + meio) / p) : (d.Valor + meio) / p;
  return {v, casas};
}

// The number a field holds, in casas places (-1: as written). Blank or unreadable text is 0,
// as xBase reads it.
TDecimal DecimalDoCampo(std::string_view bytes, int casas) {
  const std::string_view s = Aparar(bytes);
  std::size_t i = 0;
  bool negativo = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negativo = s[i++] == '-';
  TDecimal d;
  int digitos = 0;
  const auto digito = [&](char ch) {
    if (++digitos <= 36) d.Valor = d.Valor * 10 + (ch - '0');  // beyond: no number of a table
  };
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) digito(s[i]);
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++d.Casas) digito(s[i]);
  }
  if (digitos == 0 || digitos > 36 || i != s.size()) return {0, std::max(casas, 0)};
  if (negativo) d.Valor = -d.Valor;
  return casas < 0 ? d : NaEscala(d, casas);
}

std::string TextoDecimal(TDecimal d) {
  const bool negativo = d.Valor < 0;
  TInteiro v = negativo ? -d.Valor : d.Valor;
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

// A field "as a number": numeric fields exact, in their decimals; a number kept in a text
// field with the places it was written with. Never anything but digits, a sign and a point, so
// the invoice number is safe in a file name.
TDecimal Decimal(const TDbfTabela& t, std::string_view campo) {
  const TDbfCampo& c = t.Campo(campo);
  return DecimalDoCampo(t.Bytes(campo), c.Tipo == 'N' || c.Tipo == 'F' ? c.Decimais : -1);
}

std::string Numero(const TDbfTabela& t, std::string_view campo) { return TextoDecimal(Decimal(t, campo)); }

std::string Aparado(const TDbfTabela& t, std::string_view campo) { return EscaparXml(Aparar(t.Bytes(campo))); }
std::string Dobrado(const TDbfTabela& t, std::string_view campo) {
  return EscaparXml(Aparar(ACENTUACAO(t.Bytes(campo))));
}
std::string Guardado(const TDbfTabela& t, std::string_view campo) { return EscaparXml(t.Bytes(campo)); }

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
  for (const char ch : texto) {
    const char* por = tabela[static_cast<unsigned char>(ch)];
    if (por == nullptr) {
      saida.push_back(ch);
    } else {
      saida += por;
    }
  }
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
  x += "<emit><CNPJ>" + cnpj + "</CNPJ><xNome>" + Dobrado(acerto, "FIRMA") + "</xNome><enderEmit><xLgr>" +
       Dobrado(acerto, "ENDERECO") + "</xLgr><nro>" + Aparado(acerto, "NUM_END") + "</nro><xBairro>" +
       Dobrado(acerto, "BAIRRO") + "</xBairro><xMun>" + Dobrado(acerto, "CIDADE") + "</xMun><CEP>" +
       Aparado(acerto, "CEP") + "</CEP></enderEmit><IE>" + Aparado(acerto, "IE") + "</IE><cRegTrib>" +
       Guardado(vendas, "SITUTRIB") + "</cRegTrib><indRatISSQN>N</indRatISSQN></emit>";
  std::string nome = Dobrado(vendas, "NOME");
  x += "<dest><xNome>" + (nome.empty() ? std::string("CONSUMIDOR FINAL") : nome) + "</xNome></dest>";

  const char* campoTotal = pedido ? "PRECO" : "VALOR";
  TDecimal total;
  for (long n = 1; !vendas.Eof(); ++n, vendas.Pular()) {
    const TDecimal item = Decimal(vendas, campoTotal);
    const std::string valor = TextoDecimal(item);
    x += "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" +
         Aparado(vendas, pedido ? "CODIGO" : "CODPRIN") + "</cProd><xProd>" +
         Dobrado(vendas, pedido ? "DESCRICAO" : "DESCPRIN") + "</xProd><NCM>" + Guardado(vendas, "NCM") +
         "</NCM><CFOP>" + Guardado(vendas, "CFOPEST") + "</CFOP><uCom>" +
         (pedido ? Aparado(vendas, "UNIDADE") : std::string("UN")) + "</uCom><qCom>" + Numero(vendas, "QTDE") +
         "</qCom><vUnCom>" + Numero(vendas, "PR_UNIT") + "</vUnCom><vProd>" + valor +
         "</vProd><indRegra>A</indRegra><vItem>" + valor + "</vItem></prod><imposto><ICMS><ICMS40><Orig>" +
         Guardado(vendas, "ORIGEM") + "</Orig><CST>" + Guardado(vendas, "CST_ICMS") +
         "</CST></ICMS40></ICMS><PIS><PISSN><CST>49</CST></PISSN></PIS><COFINS><COFINSSN><CST>49</CST>"
         "</COFINSSN></COFINS></imposto></det>";
    const int casas = std::max(total.Casas, item.Casas);
    total = {NaEscala(total, casas).Valor + NaEscala(item, casas).Valor, casas};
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
      return avisar("Arquivo " + *nomes[i] + " nao foi encontrado no diretório");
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
      return avisar("Pagamento nao localizado");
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
