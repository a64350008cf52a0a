// platform/core/datetime.cpp
// TDateTime arithmetic on the civil calendar of std::chrono (proleptic Gregorian, years 1 to
// 9999). A value is taken apart as (day, millisecond of the day) once, with the fraction
// rounded to the millisecond, and every operation works on that pair, so no operation drifts
// by a binary fraction. Before 1899-12-30 the platform's sign convention holds: the date part
// is the value truncated and the time part the absolute fraction (-1.25 is 1899-12-29 06:00).
// Invalid parts and values outside years 1 to 9999 raise EConvertError.
#include "platform/core/datetime.hpp"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

using namespace std::chrono;

constexpr long long kMsPorDia = 86'400'000;
constexpr long long kDiasAteUnix = 25'569;     // 1899-12-30 to 1970-01-01
// Both day limits are inclusive and count from the same origin as kOrigem. The checks in Decompor
// and FromUnixSeconds derive their open ends by stepping one day outside them.
constexpr long long kPrimeiroDia = -693'593;   // 0001-01-01
constexpr long long kUltimoDia = 2'958'465;    // 9999-12-31

constexpr sys_days kOrigem = sys_days(year(1899) / December / 30);

struct TPartes {
  long long dia;  // days from 1899-12-30 of the civil date
  long long ms;   // 0 .. kMsPorDia - 1
};

[[noreturn]] void ForaDosLimites() { throw EConvertError("Data fora dos limites (anos 1 a 9999)"); }

// The lower bound sits one day before kPrimeiroDia because negative values truncate toward zero:
// -693593.75 is still day -693593, at 18:00. NaN and infinities are stopped first, since they
// would have no meaningful integer conversion.
TPartes Decompor(double v) {
  if (!std::isfinite(v) || v <= static_cast<double>(kPrimeiroDia - 1) ||
      v >= static_cast<double>(kUltimoDia + 1))
    ForaDosLimites();
  double inteira = 0;
  const double fracao = std::modf(v, &inteira);
  TPartes p{static_cast<long long>(inteira), std::llround(std::fabs(fracao) * kMsPorDia)};
  // The carry adds a day for negative values too: -1.99999999999 rounds to a full day of
  // milliseconds and becomes day 0 at midnight.
  if (p.ms >= kMsPorDia) {  // 23:59:59.9996 is midnight of the next day
    p.ms -= kMsPorDia;
    ++p.dia;
  }
  return p;
}

// Inverse of Decompor. The fraction moves away from zero on negative days: day -1 with 21,600,000
// ms gives -1.25, not -0.75.
TDateTime Compor(long long dia, long long ms) {
  const double f = static_cast<double>(ms) / kMsPorDia;
  return TDateTime(dia >= 0 ? static_cast<double>(dia) + f : static_cast<double>(dia) - f);
}

// Rounds toward minus infinity, where C++ division truncates toward zero. For -1 ms over a day it
// gives -1, leaving a remainder of 86,399,999 instead of a negative time.
long long DivisaoPiso(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Raw values run backwards within a negative day (-1.25 is 06:00, -1.75 is 18:00), so arithmetic
// is done on this continuous millisecond scale. -1.25 becomes -86,400,000 + 21,600,000 =
// -64,800,000.
long long Linear(const TPartes& p) { return p.dia * kMsPorDia + p.ms; }

// Applies no range check of its own: a result outside the supported years raises once Decompor
// takes it apart.
TDateTime DoLinear(long long ms) {
  const long long dia = DivisaoPiso(ms, kMsPorDia);
  return Compor(dia, ms - dia * kMsPorDia);
}

year_month_day DataDoDia(long long dia) { return year_month_day(kOrigem + days(dia)); }

std::string DoisDigitos(int v) { return CompletarEsquerda(FormatarInteiro(v), 2); }

// Checks its own bounds, so callers may use it before testing the length. On failure v may hold a
// partial number.
bool LerDigitos(std::string_view t, std::size_t pos, std::size_t n, int& v) {
  if (pos + n > t.size()) return false;
  v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  return true;
}

// "Z", "+hh:mm" or "-hh:mm" filling the rest of the text exactly.
bool SufixoDeFuso(std::string_view resto) {
  if (resto == "Z") return true;
  // Hours and minutes are read only to check their ranges; the offset itself is discarded.
  int h = 0;
  int m = 0;
  return resto.size() == 6 && (resto[0] == '+' || resto[0] == '-') && resto[3] == ':' &&
         LerDigitos(resto, 1, 2, h) && LerDigitos(resto, 4, 2, m) && h <= 23 && m <= 59;
}

// Only a is lowered, so b must already be lower case, as the token names in Format are.
bool IgualSemCaixaAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

class TRelogioSistema final : public TRelogio {
 public:
  TDateTime Agora() const override {
    long long seg = 0;
    int ms = 0;
    Ler(seg, ms);
    const std::time_t t = static_cast<std::time_t>(seg);
    std::tm local{};
    // localtime_r, unlike localtime, is not required to re-read the zone itself.
    tzset();  // follow a change of the machine's zone; never set TZ ourselves
    if (localtime_r(&t, &local) == nullptr) return TDateTime::FromUnixSeconds(seg, ms);
    // Adding the offset makes the UTC conversion yield local civil time: at -03:00, tm_gmtoff is
    // -10800 and the clock reads three hours earlier.
    return TDateTime::FromUnixSeconds(seg + local.tm_gmtoff, ms);
  }
  TDateTime AgoraUTC() const override {
    long long seg = 0;
    int ms = 0;
    Ler(seg, ms);
    return TDateTime::FromUnixSeconds(seg, ms);
  }

 private:
  static void Ler(long long& seg, int& ms) {
    const long long total = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Flooring keeps ms within 0..999 even for a clock set before 1970: -1 ms gives second -1 and
    // 999 ms.
    seg = DivisaoPiso(total, 1000);
    ms = static_cast<int>(total - seg * 1000);
  }
};

}  // namespace

TDateTime TDateTime::EncodeDate(int ano, int mes, int dia) {
  // Ranges are tested before the chrono types are built, because month and day do not keep
  // arbitrary integers intact. ok() then catches dates such as 30 February.
  const bool partesValidas = ano >= 1 && ano <= 9999 && mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
  const year_month_day ymd = partesValidas
      ? year_month_day{year(ano), month(static_cast<unsigned>(mes)), day(static_cast<unsigned>(dia))}
      : year_month_day{};
  if (!partesValidas || !ymd.ok())
    throw EConvertError("Data inválida: " + FormatarInteiro(ano) + "-" + DoisDigitos(mes) + "-" +
                        DoisDigitos(dia));
  return TDateTime(static_cast<double>((sys_days(ymd) - kOrigem).count()));
}

TDateTime TDateTime::EncodeTime(int hora, int minuto, int segundo, int milissegundo) {
  if (hora < 0 || hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59 ||
      milissegundo < 0 || milissegundo > 999)
    throw EConvertError("Hora inválida: " + DoisDigitos(hora) + ":" + DoisDigitos(minuto) + ":" +
                        DoisDigitos(segundo) + "." + FormatarInteiro(milissegundo));
  return Compor(0, ((hora * 60LL + minuto) * 60 + segundo) * 1000 + milissegundo);
}

TDateTime TDateTime::EncodeDateTime(int ano, int mes, int dia, int hora, int minuto, int segundo,
                                    int milissegundo) {
  // The two values are joined through Compor, not added. For 1899-12-29 06:00 the sum -1 + 0.25
  // would be -0.75, which reads as 18:00 on the next day; Compor gives -1.25.
  const long long d = static_cast<long long>(EncodeDate(ano, mes, dia).Value());
  const long long ms = Decompor(EncodeTime(hora, minuto, segundo, milissegundo).Value()).ms;
  return Compor(d, ms);
}

void TDateTime::DecodeDate(int& ano, int& mes, int& dia) const {
  // DecodeTime rounds through the same Decompor, so date and time agree when a value rounds up to
  // midnight.
  const year_month_day ymd = DataDoDia(Decompor(FValue).dia);
  ano = static_cast<int>(ymd.year());
  mes = static_cast<int>(static_cast<unsigned>(ymd.month()));
  dia = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

void TDateTime::DecodeTime(int& hora, int& minuto, int& segundo, int& milissegundo) const {
  const long long ms = Decompor(FValue).ms;
  hora = static_cast<int>(ms / 3'600'000);
  minuto = static_cast<int>(ms / 60'000 % 60);
  segundo = static_cast<int>(ms / 1000 % 60);
  milissegundo = static_cast<int>(ms % 1000);
}

void TDateTime::DecodeDateTime(int& ano, int& mes, int& dia, int& hora, int& minuto, int& segundo,
                               int& milissegundo) const {
  DecodeDate(ano, mes, dia);
  DecodeTime(hora, minuto, segundo, milissegundo);
}

// Tests the raw value without Decompor, so NaN answers false instead of raising. A bare time from
// EncodeTime also counts as unset.
bool TDateTime::IsUnset() const { return FValue >= 0.0 && FValue < 1.0; }

TDateTime TDateTime::DateOf() const { return TDateTime(static_cast<double>(Decompor(FValue).dia)); }

TDateTime TDateTime::TimeOf() const { return Compor(0, Decompor(FValue).ms); }

int TDateTime::DayOfWeek() const {
  // c_encoding counts from 0 for Sunday, hence the added 1. Day 0, a Saturday, gives 7.
  return static_cast<int>(weekday(kOrigem + days(Decompor(FValue).dia)).c_encoding()) + 1;
}

TDateTime TDateTime::IncDays(int n) const { return DoLinear(Linear(Decompor(FValue)) + n * kMsPorDia); }
TDateTime TDateTime::IncHours(int n) const { return DoLinear(Linear(Decompor(FValue)) + n * 3'600'000LL); }

TDateTime TDateTime::IncMinutes(long long n) const {
  // Beyond this many minutes any result is outside years 1 to 9999 anyway.
  if (n > 6'000'000'000LL || n < -6'000'000'000LL) ForaDosLimites();
  return DoLinear(Linear(Decompor(FValue)) + n * 60'000);
}

TDateTime TDateTime::IncSeconds(long long n) const {
  if (n > 360'000'000'000LL || n < -360'000'000'000LL) ForaDosLimites();
  return DoLinear(Linear(Decompor(FValue)) + n * 1000);
}

std::string TDateTime::ToIsoDateTime() const { return Format("yyyy-mm-ddThh:nn:ss"); }
std::string TDateTime::ToIsoDate() const { return Format("yyyy-mm-dd"); }

// Fields sit at fixed positions, and ok turns true only after EncodeDateTime accepts them all. A
// zone suffix may also follow a bare date.
TDateTime TDateTime::FromIso(std::string_view t, bool& ok) {
  ok = false;
  int a = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  if (!LerDigitos(t, 0, 4, a) || t.size() < 10 || t[4] != '-' || t[7] != '-' || !LerDigitos(t, 5, 2, m) ||
      !LerDigitos(t, 8, 2, d))
    return TDateTime();
  std::size_t pos = 10;
  if (pos < t.size() && t[pos] == 'T') {
    if (t.size() < 19 || t[13] != ':' || t[16] != ':' || !LerDigitos(t, 11, 2, h) ||
        !LerDigitos(t, 14, 2, n) || !LerDigitos(t, 17, 2, s))
      return TDateTime();
    pos = 19;
    if (pos < t.size() && t[pos] == '.') {
      // Fractions finer than the millisecond are cut, never rounded into the next second.
      std::size_t casas = 0;
      for (++pos; pos < t.size() && t[pos] >= '0' && t[pos] <= '9'; ++pos, ++casas)
        if (casas < 3) ms = ms * 10 + (t[pos] - '0');
      if (casas == 0) return TDateTime();
      for (; casas < 3; ++casas) ms *= 10;
    }
  }
  // Leftover text must be a zone suffix, so a space in place of the T is refused here.
  if (pos < t.size() && !SufixoDeFuso(t.substr(pos))) return TDateTime();
  // Impossible parts such as 2024-02-30 or hour 24 reach this point and become ok false rather
  // than an exception.
  try {
    const TDateTime r = EncodeDateTime(a, m, d, h, n, s, ms);
    ok = true;
    return r;
  } catch (const EConvertError&) {
    return TDateTime();
  }
}

std::string TDateTime::Format(std::string_view pattern) const {
  int a = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDateTime(a, m, d, h, n, s, ms);
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const std::string_view resto = pattern.substr(i);
    const auto token = [&](std::string_view nome) {
      return IgualSemCaixaAscii(resto.substr(0, nome.size()), nome);
    };
    // The longer token must be tried first, or "yyyy" would print the two-digit year twice. Months
    // are mm and minutes nn; a single leftover letter is copied.
    if (token("yyyy")) {
      out += CompletarEsquerda(FormatarInteiro(a), 4);
      i += 4;
    } else if (token("yy")) {
      out += DoisDigitos(a % 100);
      i += 2;
    } else if (token("zzz")) {
      out += CompletarEsquerda(FormatarInteiro(ms), 3);
      i += 3;
    } else if (token("dd") || token("mm") || token("hh") || token("nn") || token("ss")) {
      const char c = static_cast<char>(resto[0] | 0x20);
      out += DoisDigitos(c == 'd' ? d : c == 'm' ? m : c == 'h' ? h : c == 'n' ? n : s);
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

long long TDateTime::ToUnixSeconds() const {
  // Flooring drops the milliseconds toward the earlier second on either side of day 0.
  return DivisaoPiso(Linear(Decompor(FValue)), 1000) - kDiasAteUnix * 86'400;
}

TDateTime TDateTime::FromUnixSeconds(long long seconds, int millisecond) {
  constexpr long long kMin = (kPrimeiroDia - kDiasAteUnix) * 86'400;
  constexpr long long kMax = (kUltimoDia + 1 - kDiasAteUnix) * 86'400;
  if (seconds < kMin || seconds >= kMax) ForaDosLimites();
  // The range check above keeps this product within 64 bits. A millisecond outside 0..999 carries
  // into the seconds.
  return DoLinear((seconds + kDiasAteUnix * 86'400) * 1000 + millisecond);
}

const TRelogio& RelogioDoSistema() {
  static const TRelogioSistema relogio;
  return relogio;
}

}  // namespace zelt
