// platform/dbf/dbf_expressao_funcoes.cpp
// The built-in functions of the expression evaluator: one table of names with their argument
// types and result, checked while compiling, and one node that evaluates any of them.
// UPPER and LOWER fold ASCII letters only, so keys stay equal to those other programs stored.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_expressao_no.hpp"

namespace zelt::expressao_detalhe {

namespace {

// Turns a call in an expression into a tree node and runs it. CriarFuncao looks the upper-case
// name up in kFuncoes, checks the count and types of the compiled arguments, works out the type,
// width and decimals the result has before any record is read, and hands back a TFuncao that owns
// the arguments. A name missing from the table goes to the host, if it has such a function.
// Evaluating a node then runs its arguments and switches on Id; values whose type was '?' while
// compiling, and numbers that are not constants, can only be tested at that point.
enum class TF {
  Upper, Lower, Trim, Ltrim, Alltrim, Substr, Left, Right, Len, At, Space, Replicate, Padr, Padl, Padc,
  Str, Strzero, Val, Dtos, Dtoc, Ctod, Date, Year, Month, Day, Empty, Iif, Round, Int, Abs, Min, Max,
  Recno, Reccount, Deleted, Eof, Bof, Found, Chr, Asc, Stod, Host,
};

// Argument letters: C N D L a given type, X any, "=" the same type as the first (C, N or D).
// A lower-case letter marks an optional argument. Result: a type letter, or "1" the first
// argument's, "2" the second's.
struct TAssinatura {
  std::string_view Nome;
  TF Id;
  std::string_view Argumentos;
  char Resultado;
};

// SUBSTR's "CNn" reads as a text, a number and an optional second number, so two or three
// arguments pass. Two names may share an Id, as TRIM and RTRIM do. A new Id also needs its case in
// TFuncao::Avaliar and, unless the result is as wide as the first argument, one in the width
// switch of CriarFuncao.
constexpr TAssinatura kFuncoes[] = {
    {"UPPER", TF::Upper, "C", 'C'},       {"LOWER", TF::Lower, "C", 'C'},
    {"TRIM", TF::Trim, "C", 'C'},         {"RTRIM", TF::Trim, "C", 'C'},
    {"LTRIM", TF::Ltrim, "C", 'C'},       {"ALLTRIM", TF::Alltrim, "C", 'C'},
    {"SUBSTR", TF::Substr, "CNn", 'C'},   {"LEFT", TF::Left, "CN", 'C'},
    {"RIGHT", TF::Right, "CN", 'C'},      {"LEN", TF::Len, "C", 'N'},
    {"AT", TF::At, "CC", 'N'},            {"SPACE", TF::Space, "N", 'C'},
    {"REPLICATE", TF::Replicate, "CN", 'C'},
    {"PADR", TF::Padr, "CNc", 'C'},       {"PADL", TF::Padl, "CNc", 'C'},
    {"PADC", TF::Padc, "CNc", 'C'},       {"STR", TF::Str, "Nnn", 'C'},
    {"STRZERO", TF::Strzero, "Nnn", 'C'}, {"VAL", TF::Val, "C", 'N'},
    {"DTOS", TF::Dtos, "D", 'C'},         {"DTOC", TF::Dtoc, "D", 'C'},
    {"CTOD", TF::Ctod, "C", 'D'},         {"STOD", TF::Stod, "C", 'D'},
    {"DATE", TF::Date, "", 'D'},          {"YEAR", TF::Year, "D", 'N'},
    {"MONTH", TF::Month, "D", 'N'},       {"DAY", TF::Day, "D", 'N'},
    {"EMPTY", TF::Empty, "X", 'L'},       {"IIF", TF::Iif, "LXX", '2'},
    {"IF", TF::Iif, "LXX", '2'},          {"ROUND", TF::Round, "NN", 'N'},
    {"INT", TF::Int, "N", 'N'},           {"ABS", TF::Abs, "N", 'N'},
    {"MIN", TF::Min, "X=", '1'},          {"MAX", TF::Max, "X=", '1'},
    {"RECNO", TF::Recno, "", 'N'},        {"RECCOUNT", TF::Reccount, "", 'N'},
    {"LASTREC", TF::Reccount, "", 'N'},   {"DELETED", TF::Deleted, "", 'L'},
    {"EOF", TF::Eof, "", 'L'},            {"BOF", TF::Bof, "", 'L'},
    {"FOUND", TF::Found, "", 'L'},        {"CHR", TF::Chr, "N", 'C'},
    {"ASC", TF::Asc, "C", 'N'},
};

char MaiusculaAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char MinusculaAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A count or width of characters: 0 to the longest text. Compiling only ever sees finite
// constants (CriarFuncao refuses others); running, Quantidade(e, n) raises for the rest.
std::size_t Quantidade(double n) { return n <= 0 ? 0 : static_cast<std::size_t>(std::min(n, double{kMaiorTexto})); }
// Negative counts become 0 and counts above kMaiorTexto are held there, so LEFT(x, -3) is empty
// rather than a failure.
std::size_t Quantidade(const TEstado& e, double n) {
  return static_cast<std::size_t>(Inteiro(e, n, 0, static_cast<long long>(kMaiorTexto)));
}

// STR: the number right-aligned in largura, rounded to decimais; asterisks when it does not fit.
void FormatarStr(double n, std::size_t largura, int decimais, bool zeros, std::string& saida) {
  // Whole numbers (keys such as STR(CODIGO,6)) without the general decimal writer.
  char b[24];
  // Only a view, into b or into geral; both live to the end of the function because the text is
  // copied out last.
  std::string_view t;
  std::string geral;
  // Below 1e15 the rounded value fits a long long and b with room to spare. A negative count of
  // decimals is taken as 0 in both branches.
  if (decimais <= 0 && std::fabs(n) < 1e15) {
    const auto fim = std::to_chars(b, b + sizeof b, std::llround(n)).ptr;  // halves away from zero
    t = std::string_view(b, static_cast<std::size_t>(fim - b));
  } else {
    geral = FormatarDecimal(n, std::max(0, decimais));
    t = geral;
  }
  // 12345 in a width of 4 gives "****"; the sign and the decimal point count towards the size too.
  if (t.size() > largura) {
    saida.assign(largura, '*');
    return;
  }
  // The sign goes before the zeros: -5 in a width of 4 leaves "5", takes 4 - 1 - 1 = 2 zeros and
  // ends as "-005". The size test above included the sign, so the subtraction cannot wrap.
  if (zeros) {
    const bool negativo = !t.empty() && t[0] == '-';
    if (negativo) t.remove_prefix(1);
    saida.assign(largura - t.size() - (negativo ? 1 : 0), '0');
    if (negativo) saida.insert(0, 1, '-');
    saida.append(t);
    return;
  }
  saida.assign(largura - t.size(), ' ');
  saida.append(t);
}

// EMPTY(): a text counts as empty when it has no bytes or only spaces, tabs and line ends. A value
// with no type is empty as well.
bool ValorVazio(const TDbfValor& v) {
  switch (v.Tipo) {
    case 'C': return std::all_of(v.Texto.begin(), v.Texto.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    case 'N': case 'D': return v.Numero == 0;
    case 'L': return !v.Logico;
    default: return true;
  }
}

// The blank date answers 0 for year, month and day, since day number 0 has no calendar date to
// decode.
void AnoMesDia(const TEstado& e, double dia, int& a, int& m, int& d) {
  a = m = d = 0;
  if (Dia(e, dia) <= 0) return;
  DataDoDiaJuliano(dia).DecodeDate(a, m, d);
}

// A node for any function, built-in or host. Because V belongs to the node and is overwritten at
// each evaluation, the same node must not be evaluated by two threads at once.
struct TFuncao final : TNo {
  TF Id = TF::Upper;
  // Needed at run time only for host functions, which are called by name.
  std::string Nome;
  std::vector<PNo> Args;
  // One slot per argument. Slot 0 is filled only for IIF's condition and for host calls; elsewhere
  // the first argument is in the result r.
  std::vector<TDbfValor> V;  // the arguments' values

  void Avaliar(TEstado& e, TDbfValor& r) override {
    // Only the chosen branch is evaluated, so a branch that would raise does no harm while the
    // condition steers away from it. The condition's type is tested here because it may have
    // compiled as '?'.
    if (Id == TF::Iif) {
      Args[0]->Avaliar(e, V[0]);
      ExigirTipo(e, V[0], 'L');
      Args[V[0].Logico ? 1 : 2]->Avaliar(e, r);
      return;
    }
    // The first argument is evaluated into the result itself, so text functions work in place.
    if (!Args.empty()) Args[0]->Avaliar(e, r);
    // Starts at 1 because argument 0 is already in r. From here on r still has that argument's
    // type and decimals, so a case whose result differs must set them itself.
    for (std::size_t i = 1; i < Args.size(); ++i) Args[i]->Avaliar(e, V[i]);
    const auto n = [&](std::size_t i) { return V[i].Numero; };
    switch (Id) {
      case TF::Upper: for (char& c : r.Texto) c = MaiusculaAscii(c); return;
      case TF::Lower: for (char& c : r.Texto) c = MinusculaAscii(c); return;
      case TF::Trim: r.Texto.resize(TrimDireitaView(r.Texto).size()); return;
      // An all-blank text gives npos, which min turns into the size, so everything is erased.
      case TF::Ltrim: r.Texto.erase(0, std::min(r.Texto.size(), r.Texto.find_first_not_of(' '))); return;
      // The view points into r.Texto itself, hence the separate string before the assignment.
      case TF::Alltrim: r.Texto = std::string(TrimView(r.Texto)); return;
      case TF::Substr: {
        const auto tam = static_cast<long long>(r.Texto.size());
        // Holding the start within one place beyond either end keeps the sums below small whatever
        // number was given.
        long long ini = Inteiro(e, n(1), -tam - 1, tam + 1);
        // A negative start counts from the end: with "ABCDE" and -2 it becomes 5 - 2 + 1 = 4,
        // giving "DE". One that reaches before the text starts at 1, and so does 0.
        if (ini < 0) ini = std::max(1LL, tam + ini + 1);
        if (ini == 0) ini = 1;
        const auto i0 = static_cast<std::size_t>(ini - 1);
        // A start past the end gives an empty text; without this return substr could be asked for
        // a position beyond the size and throw.
        if (i0 >= r.Texto.size()) {
          r.Texto.clear();
          return;
        }
        // Without a length the whole size is asked for, and substr stops at the end of the text.
        const std::size_t q = Args.size() > 2 ? Quantidade(e, n(2)) : r.Texto.size();
        r.Texto = r.Texto.substr(i0, q);
        return;
      }
      case TF::Left: r.Texto.resize(std::min(r.Texto.size(), Quantidade(e, n(1)))); return;
      case TF::Right: {
        // Capped at the text's size so that the subtraction below cannot wrap.
        const std::size_t q = std::min(r.Texto.size(), Quantidade(e, n(1)));
        r.Texto.erase(0, r.Texto.size() - q);
        return;
      }
      // Counts bytes, as the other text functions do.
      case TF::Len: Numero(r, static_cast<double>(r.Texto.size())); return;
      case TF::At: {
        // The text sought is the first argument (in r), the text searched the second. An empty
        // text sought answers 0, where find alone would report a match at the start.
        const std::size_t p = r.Texto.empty() ? std::string::npos : V[1].Texto.find(r.Texto);
        Numero(r, p == std::string::npos ? 0 : static_cast<double>(p + 1));
        return;
      }
      case TF::Space: Texto(r).assign(Quantidade(e, r.Numero), ' '); return;
      case TF::Replicate: {
        const std::size_t vezes = Quantidade(e, n(1));
        // Tested before a byte is copied: "AB" 40000 times would be 80000 bytes, past the limit of
        // 65535, and raises.
        ExigirTamanhoDeTexto(e, vezes * r.Texto.size());
        // r.Texto is both the source and the destination, so the piece to repeat is copied first.
        const std::string s = r.Texto;
        r.Texto.clear();
        for (std::size_t i = vezes; i > 0; --i) r.Texto += s;
        return;
      }
      case TF::Padr: case TF::Padl: case TF::Padc: {
        const std::size_t q = Quantidade(e, n(1));
        // Only the first byte of the fill text is used; a missing or empty one means a space.
        const char f = Args.size() > 2 && !V[2].Texto.empty() ? V[2].Texto[0] : ' ';
        // A text that is too long loses its end in all three functions, PADL included.
        if (r.Texto.size() >= q) {
          r.Texto.resize(q);
          return;
        }
        const std::size_t falta = q - r.Texto.size();
        // PADC puts the odd byte on the right: "ABC" to 6 lacks 3, so 1 goes before and 2 after.
        const std::size_t esquerda = Id == TF::Padl ? falta : Id == TF::Padc ? falta / 2 : 0;
        r.Texto.insert(0, esquerda, f);
        r.Texto.append(falta - esquerda, f);
        return;
      }
      case TF::Str: case TF::Strzero: {
        const double v = r.Numero;
        Inteiro(e, v, 0, 0);  // an infinite or undefined number has no digits to write
        // Given a width but no decimals, the number is written whole; given neither, it takes its
        // argument's static decimals and the width CriarFuncao worked out.
        const int dec = Args.size() > 2 ? static_cast<int>(Inteiro(e, n(2), -1, 350))
                        : Args.size() > 1 ? 0 : Args[0]->Decimais;
        const std::size_t largura = Args.size() > 1 ? Quantidade(e, n(1)) : Tamanho;
        r.Tipo = 'C';
        FormatarStr(v, largura, dec, Id == TF::Strzero, r.Texto);
        return;
      }
      case TF::Val: {
        const std::string_view t = TrimView(r.Texto);
        std::size_t fim = 0;
        // Takes the leading run of digits and points, with a sign only in first place: "12.50abc"
        // yields "12.50", so the value is 12.5 with 2 decimals. Exponents are not read, so "1e5"
        // is 1.
        while (fim < t.size() && (std::isdigit(static_cast<unsigned char>(t[fim])) || t[fim] == '.' ||
                                  ((t[fim] == '-' || t[fim] == '+') && fim == 0)))
          ++fim;
        // strtod needs a terminated text, which a view into r.Texto does not give.
        const std::string num(t.substr(0, fim));
        const std::size_t ponto = num.find('.');
        r.Decimais = ponto == std::string::npos ? 0 : static_cast<int>(num.size() - ponto - 1);
        r.Tipo = 'N';
        r.Numero = num.empty() ? 0 : std::strtod(num.c_str(), nullptr);
        return;
      }
      case TF::Dtos: DtoS(Dia(e, r.Numero), Texto(r)); return;
      case TF::Dtoc: Texto(r) = DataParaTexto(Dia(e, r.Numero), &e.Settings()); return;
      case TF::Ctod: r.Numero = TextoParaData(r.Texto, &e.Settings()); r.Tipo = 'D'; return;
      case TF::Stod: r.Numero = StoD(r.Texto); r.Tipo = 'D'; return;
      case TF::Date:
        r.Tipo = 'D';
        // The context's clock comes first, so a host can fix the date that expressions see.
        r.Numero = DiaJuliano((e.Relogio != nullptr ? *e.Relogio : RelogioDoSistema()).Agora());
        return;
      case TF::Year: case TF::Month: case TF::Day: {
        int a = 0, m = 0, d = 0;
        AnoMesDia(e, r.Numero, a, m, d);
        Numero(r, Id == TF::Year ? a : Id == TF::Month ? m : d);
        return;
      }
      case TF::Empty: {
        // Worked out before Tipo changes, because ValorVazio decides by that type.
        const bool v = ValorVazio(r);
        r.Tipo = 'L';
        r.Logico = v;
        return;
      }
      case TF::Round: {
        const int d = static_cast<int>(Inteiro(e, n(1), -400, 400));
        r.Numero = ArredondarDecimal(r.Numero, d);
        // Rounding to the left of the point takes a negative count, but a value never carries
        // negative decimals.
        r.Decimais = std::max(0, d);
        return;
      }
      // Cuts towards zero: -2.7 becomes -2.
      case TF::Int: r.Numero = std::trunc(r.Numero); r.Decimais = 0; return;
      case TF::Abs: r.Numero = std::fabs(r.Numero); return;
      case TF::Min: case TF::Max: {
        // The types can differ here only when an argument compiled as '?'.
        if (r.Tipo != V[1].Tipo) ExigirTipo(e, V[1], r.Tipo);
        // For MIN the second wins when it is smaller, for MAX when it is not: with MAX(3, 5), 5 <
        // 3 is false, which equals Id == Min being false, so 5 is taken.
        const bool segundo = r.Tipo == 'C' ? ((V[1].Texto < r.Texto) == (Id == TF::Min))
                                           : ((V[1].Numero < r.Numero) == (Id == TF::Min));
        // On a tie the first argument stays, along with its decimals.
        if (segundo && (r.Tipo == 'C' ? V[1].Texto != r.Texto : V[1].Numero != r.Numero)) r = V[1];
        return;
      }
      case TF::Recno: Numero(r, e.Tabela == nullptr ? 0 : e.Tabela->Registro()); return;
      case TF::Reccount: Numero(r, e.Tabela == nullptr ? 0 : e.Tabela->QuantidadeRegistros()); return;
      case TF::Deleted: {
        // Reads through BytesDe, so it follows a record passed to Avaliar(registro). RECNO, EOF,
        // BOF and FOUND ask the table and still describe its current position.
        const bool v = e.Tabela != nullptr && !e.BytesDe(e.Tabela).empty() && e.BytesDe(e.Tabela)[0] == '*';
        r.Tipo = 'L';
        r.Logico = v;
        return;
      }
      case TF::Eof: Logico(r, e.Tabela != nullptr && e.Tabela->Eof()); return;
      case TF::Bof: Logico(r, e.Tabela != nullptr && e.Tabela->Bof()); return;
      case TF::Found: Logico(r, e.Tabela != nullptr && e.Tabela->Achou()); return;
      // Keeps the low eight bits: 321 gives 65, the letter A, and -1 gives byte 255.
      case TF::Chr: Texto(r).assign(1, static_cast<char>(Inteiro(e, r.Numero, INT_MIN, INT_MAX) & 0xFF)); return;
      // The cast makes bytes above 127 answer 128 to 255 instead of negative numbers.
      case TF::Asc: Numero(r, r.Texto.empty() ? 0 : static_cast<unsigned char>(r.Texto[0])); return;
      case TF::Host: {
        // The first argument was evaluated into r, so it is copied back to give the host the full
        // list. Hospedeiro cannot be null here if it was set at compile time, as CriarFuncao
        // demands for this Id.
        if (!Args.empty()) V[0] = r;
        e.Hospedeiro->ChamarFuncao(Nome, V, r);
        return;
      }
      case TF::Iif: return;
    }
  }

  // These three setters leave the other members alone, so the text's storage stays for the next
  // evaluation.
  static void Numero(TDbfValor& r, double v) {
    r.Tipo = 'N';
    r.Numero = v;
    r.Decimais = 0;
  }
  static void Logico(TDbfValor& r, bool v) {
    r.Tipo = 'L';
    r.Logico = v;
  }
  static std::string& Texto(TDbfValor& r) {
    r.Tipo = 'C';
    return r.Texto;
  }
};

// The value of a constant argument (a literal), when it is one: widths of PADR, STR...
std::optional<double> NumeroConstante(TNo& no, const TEstado& e) {
  // Any constant subtree of type N qualifies, not just a literal; for the rest the caller learns
  // that the value is unknown until run time.
  if (!no.Constante || no.Tipo != 'N') return std::nullopt;
  // Avaliar takes a state it may change, while this one is const.
  TEstado copia = e;
  TDbfValor v;
  no.Avaliar(copia, v);
  return v.Numero;
}

// Whether a constant numeric argument is a number a width or a position can be made of.
bool ConstanteFinita(TNo& no, const TEstado& e) {
  const std::optional<double> v = NumeroConstante(no, e);
  // An argument that is not constant passes here and is tested when it runs.
  return !v || std::isfinite(*v);
}

}  // namespace

// Takes over the arguments: they move into the node on success and are destroyed with the vector
// on failure.
PNo CriarFuncao(std::string_view nome, std::vector<PNo> args, std::string& erro, const TEstado& e) {
  const auto it = std::find_if(std::begin(kFuncoes), std::end(kFuncoes), [&](const TAssinatura& a) { return a.Nome == nome; });
  auto f = std::make_unique<TFuncao>();
  f->Nome = std::string(nome);
  f->V.resize(args.size());
  if (it == std::end(kFuncoes)) {
    // Reached only for names outside the table, so a host function cannot replace a built-in one.
    if (e.Hospedeiro == nullptr || !e.Hospedeiro->TemFuncao(nome)) {
      erro = "função " + std::string(nome) + " não existe";
      return nullptr;
    }
    f->Id = TF::Host;
    f->Tipo = '?';
    f->Tamanho = 10;
    f->Constante = false;
    f->Args = std::move(args);
    return f;
  }
  const TAssinatura& a = *it;
  std::size_t minimo = 0;
  // Upper-case letters and "=" are required, so "CNn" demands 2 and allows 3.
  for (char c : a.Argumentos) minimo += std::isupper(static_cast<unsigned char>(c)) || c == '=' ? 1 : 0;
  if (args.size() < minimo || args.size() > a.Argumentos.size()) {
    erro = std::string(nome) + ": número de argumentos errado";
    return nullptr;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const char esperado = static_cast<char>(std::toupper(static_cast<unsigned char>(a.Argumentos[i])));
    const char tipo = args[i]->Tipo;
    bool ok = tipo == '?' || esperado == 'X' || tipo == esperado;
    // For MIN and MAX: two logicals are refused at the second argument, though the first one's X
    // let it through. If either type is '?', the comparison waits for evaluation.
    if (esperado == '=') ok = tipo == '?' || args[0]->Tipo == '?' || (tipo == args[0]->Tipo && tipo != 'L');
    if (!ok) {
      erro = std::string(nome) + ": argumento " + std::to_string(i + 1) + " do tipo " + tipo;
      return nullptr;
    }
  }
  // The node takes its static type from the second argument, so a third of another known type
  // would make that type false.
  if (a.Id == TF::Iif && args[1]->Tipo != args[2]->Tipo && args[1]->Tipo != '?' && args[2]->Tipo != '?') {
    erro = std::string(nome) + ": os dois valores devem ter o mesmo tipo";
    return nullptr;
  }
  for (std::size_t i = 0; i < args.size(); ++i)
    if (a.Id != TF::Iif && !ConstanteFinita(*args[i], e)) {
      erro = std::string(nome) + ": argumento " + std::to_string(i + 1) + " infinito ou indefinido";
      return nullptr;
    }
  f->Id = a.Id;
  f->Tipo = a.Resultado == '1' ? args[0]->Tipo : a.Resultado == '2' ? args[1]->Tipo : a.Resultado;
  // all_of is true for an empty list, so functions without arguments would pass as constants;
  // those that read the clock or the table are therefore excluded by name.
  f->Constante = std::all_of(args.begin(), args.end(), [](const PNo& p) { return p->Constante; }) &&
                 a.Id != TF::Date && a.Id != TF::Recno && a.Id != TF::Reccount && a.Id != TF::Deleted &&
                 a.Id != TF::Eof && a.Id != TF::Bof && a.Id != TF::Found;
  // Static widths, as the key of an index needs them.
  const auto arg = [&](std::size_t i) { return i < args.size() ? NumeroConstante(*args[i], e) : std::nullopt; };
  // The default suits functions that keep or shorten their first argument, such as UPPER and TRIM:
  // the width is then the most the value can take.
  std::size_t tam = args.empty() ? 0 : args[0]->Tamanho;
  switch (a.Id) {
    // A constant length decides the width even if the text may end sooner. With only a constant
    // start, a width of 10 from position 3 leaves 10 - 3 + 1 = 8.
    case TF::Substr: if (auto q = arg(2)) tam = Quantidade(*q); else if (auto s = arg(1)) tam = tam >= *s ? tam - Quantidade(*s) + 1 : 0; break;
    case TF::Left: case TF::Right: case TF::Padr: case TF::Padl: case TF::Padc: case TF::Space:
      if (auto q = arg(a.Id == TF::Space ? 0 : 1)) tam = Quantidade(*q);
      break;
    case TF::Replicate: if (auto q = arg(1)) tam *= Quantidade(*q); break;
    case TF::Str: case TF::Strzero:
      // Without a constant width the argument's own width is kept, as for a field; a constant or
      // an argument of unknown width gets 10, plus the point and the decimals, so 13 for 2
      // decimals.
      if (auto q = arg(1)) tam = Quantidade(*q);
      else if (args[0]->Tamanho == 0 || args[0]->Constante) tam = 10 + (args[0]->Decimais > 0 ? args[0]->Decimais + 1 : 0);
      break;
    case TF::Dtos: tam = 8; break;
    // Formats the blank date to measure it, since the date settings decide the length.
    case TF::Dtoc: tam = DataParaTexto(0, &e.Settings()).size(); break;
    // Which branch will run is unknown, so the wider one counts.
    case TF::Iif: tam = std::max(args[1]->Tamanho, args[2]->Tamanho); break;
    case TF::Chr: tam = 1; break;
    case TF::Len: case TF::At: case TF::Year: case TF::Month: case TF::Day: case TF::Recno: case TF::Reccount:
    case TF::Asc: case TF::Val: tam = 10; break;
    case TF::Ctod: case TF::Stod: case TF::Date: tam = 8; break;
    case TF::Empty: case TF::Deleted: case TF::Eof: case TF::Bof: case TF::Found: tam = 1; break;
    default: break;
  }
  f->Tamanho = tam;
  f->Decimais = f->Tipo == 'N' && !args.empty() ? args[0]->Decimais : 0;
  if (a.Id == TF::Round) f->Decimais = static_cast<int>(arg(1).value_or(0));
  if (a.Id == TF::Int || a.Id == TF::Len || a.Id == TF::At) f->Decimais = 0;
  // Moved last, because everything above, the arg lambda included, still reads args.
  f->Args = std::move(args);
  return f;
}

}  // namespace zelt::expressao_detalhe
