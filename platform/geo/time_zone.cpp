// platform/geo/time_zone.cpp
// Per-state offsets and the summer-time seasons. The state rules are a fixed table, not the
// machine's zone database: tzdata answers local mean time (-03:06) for old dates, which no
// document accepts, and differs between machines.
#include "platform/geo/time_zone.hpp"

#include <array>
#include <ctime>

#include "platform/core/exceptions.hpp"

namespace zelt {

namespace {

// Works out the UTC offset of a Brazilian state and writes it as text or applies it to the clock.
// A fixed table gives each state's standard offset and whether summer time applied to it; season
// dates are computed from Sundays and Easter. OffsetEmMinutos chooses between table, manual text
// and machine according to the configuration, and the text functions build on it. AgoraNaUF makes
// the same choice separately, because it starts from UTC rather than from a local time. The
// overloads without a configuration read the shared process-wide one.
struct Estado {
  int codigo;
  std::string_view sigla;
  int offsetPadrao;  // minutes east of UTC
  bool horarioDeVerao;
};

// The sigla views point at string literals, so the view SiglaDaUF returns stays valid for the
// whole run.
constexpr std::array<Estado, 27> kEstados{{
    {11, "RO", -240, false}, {12, "AC", -300, false}, {13, "AM", -240, false},
    {14, "RR", -240, false}, {15, "PA", -180, false}, {16, "AP", -180, false},
    {17, "TO", -180, false}, {21, "MA", -180, false}, {22, "PI", -180, false},
    {23, "CE", -180, false}, {24, "RN", -180, false}, {25, "PB", -180, false},
    {26, "PE", -180, false}, {27, "AL", -180, false}, {28, "SE", -180, false},
    {29, "BA", -180, false}, {31, "MG", -180, true},  {32, "ES", -180, true},
    {33, "RJ", -180, true},  {35, "SP", -180, true},  {41, "PR", -180, true},
    {42, "SC", -180, true},  {43, "RS", -180, true},  {50, "MS", -240, true},
    {51, "MT", -240, true},  {52, "GO", -180, true},  {53, "DF", -180, true},
}};

// The match is exact and case-sensitive: "sp" finds nothing, and callers then fall back to -180
// without summer time.
const Estado* EstadoDaSigla(std::string_view uf) {
  for (const auto& e : kEstados)
    if (e.sigla == uf) return &e;
  return nullptr;
}

// Day of month of the n-th Sunday of a month.
int EnesimoDomingo(int ano, int mes, int n) {
  const int dow = TDateTime::EncodeDate(ano, mes, 1).DayOfWeek();  // 1 = Sunday
  // (8 - dow) % 7 is the number of days from the 1st to the first Sunday, 0 when the 1st is one.
  // October 2017 began on a Sunday, so n = 3 gives 1 + 0 + 14 = 15.
  return 1 + (8 - dow) % 7 + 7 * (n - 1);
}

// Easter Sunday by Gauss's rule for 1900..2099, without its two exception dates.
TDateTime Pascoa(int ano) {
  const int a = (19 * (ano % 19) + 24) % 30;
  const int b = (2 * (ano % 4) + 4 * (ano % 7) + 6 * a + 5) % 7;
  // a + b counts days after 22 March; from 10 on the date falls in April. For 2015, a = 13 and b =
  // 1, so 14 - 9 gives 5 April.
  if (a + b < 10) return TDateTime::EncodeDate(ano, 3, 22 + a + b);
  return TDateTime::EncodeDate(ano, 4, a + b - 9);
}

// The machine's offset at a local civil date-time (mktime/localtime_r read TZ; nothing set).
int OffsetDaMaquina(TDateTime local) {
  int y, m, d, h, n, s, ms;
  local.DecodeDateTime(y, m, d, h, n, s, ms);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = n;
  tm.tm_sec = s;
  // -1 lets mktime decide whether the machine's zone had summer time at that moment; 0 would
  // declare standard time.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  std::tm out{};
  if (!::localtime_r(&t, &out)) return 0;
  return static_cast<int>(out.tm_gmtoff / 60);
}

// Minutes east of UTC of a text already accepted by SetTimeZoneStr.
int MinutosDoTexto(std::string_view t) {
  const int h = (t[1] - '0') * 10 + (t[2] - '0');
  const int m = (t[4] - '0') * 10 + (t[5] - '0');
  // The sign covers hours and minutes together: "-03:30" gives -210, not -150.
  return (t[0] == '-' ? -1 : 1) * (h * 60 + m);
}

// Appends exactly two digits, so v must lie in 0..99.
void Dois(std::string& s, int v) {
  s += static_cast<char>('0' + v / 10);
  s += static_cast<char>('0' + v % 10);
}

}  // namespace

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao modo) {
  FModoDeteccao = modo;
  if (modo != TTimeZoneModoDeteccao::tzManual) FTimeZoneStr.clear();
}

void TTimeZoneConf::SetTimeZoneStr(std::string_view texto) {
  // The mode must be set to tzManual before the text; in the opposite order the text is dropped
  // without an error.
  if (FModoDeteccao != TTimeZoneModoDeteccao::tzManual) return;
  if (!texto.empty()) {
    const auto digito = [&](std::size_t i) { return texto[i] >= '0' && texto[i] <= '9'; };
    // The length is checked before any character is read, since digito indexes the view without a
    // bounds check.
    if (texto.size() != 6) throw EZeltException("Tamanho de TimeZone deve ser 6. Ex: -03:00");
    if (texto[0] != '-' && texto[0] != '+')
      throw EZeltException("Primeiro caractere de TimeZone deve ser + ou -. Ex: -03:00");
    if (!digito(1) || !digito(2) || texto[3] != ':' || !digito(4) || !digito(5))
      throw EZeltException("Formato de TimeZone inválido. Ex: -03:00");
    const int h = (texto[1] - '0') * 10 + (texto[2] - '0');
    const int m = (texto[4] - '0') * 10 + (texto[5] - '0');
    if (h > 14 || m > 59) throw EZeltException("Valor de TimeZone inválido. Ex: -03:00");
  }
  FTimeZoneStr = std::string(texto);
}

// Returns a reference to one object created on the first call, so a change made through it affects
// every later call that uses the process setting.
TTimeZoneConf& TimeZoneConfDoProcesso() {
  static TTimeZoneConf conf;
  return conf;
}

bool EstaNoHorarioDeVerao(std::string_view uf, TDateTime d) {
  const Estado* e = EstadoDaSigla(uf);
  if (!e || !e->horarioDeVerao) return false;
  int ano, mes, dia;
  d.DecodeDate(ano, mes, dia);
  // October 2017 and January 2018 both give 2018. April to September also take the current year,
  // whose season has already ended by then, so the final comparison gives false.
  const int temporada = mes >= 10 ? ano + 1 : ano;  // a season is named by the year it ends
  // From the 2019/2020 season on there is no end, so no date is inside one.
  if (temporada >= 2020) return false;
  const int anoInicio = temporada - 1;
  TDateTime inicio;
  if (anoInicio < 2018)
    inicio = TDateTime::EncodeDate(anoInicio, 10, EnesimoDomingo(anoInicio, 10, 3));
  else
    inicio = TDateTime::EncodeDate(anoInicio, 11, EnesimoDomingo(anoInicio, 11, 1));
  TDateTime fim = TDateTime::EncodeDate(temporada, 2, EnesimoDomingo(temporada, 2, 3));
  // Carnival Sunday is 49 days before Easter. In 2015 Easter was 5 April, which gives 15 February,
  // also the third Sunday, so the end moves to 22 February.
  if (fim == Pascoa(temporada).IncDays(-49)) fim = fim.IncDays(7);  // Carnival Sunday
  // Both bounds count as inside the season.
  return !(d < inicio) && !(fim < d);
}

int OffsetPadraoDaUF(std::string_view uf) {
  const Estado* e = EstadoDaSigla(uf);
  return e ? e->offsetPadrao : -180;
}

int OffsetEmMinutos(std::string_view uf, TDateTime instante, const TTimeZoneConf& conf) {
  switch (conf.ModoDeteccao()) {
    case TTimeZoneModoDeteccao::tzPCN:
      return OffsetPadraoDaUF(uf) + (EstaNoHorarioDeVerao(uf, instante) ? 60 : 0);
    case TTimeZoneModoDeteccao::tzManual:
      // Manual text applies to every state and date alike: neither uf nor the summer-time seasons
      // matter here.
      if (!conf.TimeZoneStr().empty()) return MinutosDoTexto(conf.TimeZoneStr());
      return OffsetDaMaquina(instante);
    case TTimeZoneModoDeteccao::tzSistema:
      break;
  }
  return OffsetDaMaquina(instante);
}

std::string FormatarOffsetUTC(int minutos) {
  // The sign comes from the total, not from the hours, so -30 gives "-00:30" although its hour
  // part is zero.
  std::string s(1, minutos < 0 ? '-' : '+');
  const int abs = minutos < 0 ? -minutos : minutos;
  Dois(s, abs / 60 % 100);
  s += ':';
  Dois(s, abs % 60);
  return s;
}

std::string OffsetUTC(std::string_view uf, TDateTime instante, const TTimeZoneConf& conf) {
  return FormatarOffsetUTC(OffsetEmMinutos(uf, instante, conf));
}

std::string OffsetUTC(std::string_view uf, TDateTime instante) {
  return OffsetUTC(uf, instante, TimeZoneConfDoProcesso());
}

std::string DataHoraComOffset(TDateTime instante, std::string_view uf, const TTimeZoneConf& conf) {
  // instante is written as it stands, already local to the state; the offset is only appended and
  // never shifts the time.
  return instante.ToIsoDateTime() + OffsetUTC(uf, instante, conf);
}

std::string DataHoraComOffset(TDateTime instante, std::string_view uf) {
  return DataHoraComOffset(instante, uf, TimeZoneConfDoProcesso());
}

std::string_view SiglaDaUF(int codigoUF) {
  for (const auto& e : kEstados)
    if (e.codigo == codigoUF) return e.sigla;
  return {};
}

TDateTime AgoraNaUF(std::string_view uf, const TTimeZoneConf& conf, const TRelogio& relogio) {
  switch (conf.ModoDeteccao()) {
    case TTimeZoneModoDeteccao::tzManual:
      if (conf.TimeZoneStr().empty()) return relogio.Agora();
      return relogio.AgoraUTC().IncMinutes(MinutosDoTexto(conf.TimeZoneStr()));
    case TTimeZoneModoDeteccao::tzPCN: {
      const TDateTime padrao = relogio.AgoraUTC().IncMinutes(OffsetPadraoDaUF(uf));
      // The season test needs a local time, so UTC is first moved to the standard offset and the
      // extra hour added afterwards. For "SP" in January 2018, 15:00 UTC becomes 12:00, then
      // 13:00.
      return EstaNoHorarioDeVerao(uf, padrao) ? padrao.IncMinutes(60) : padrao;
    }
    case TTimeZoneModoDeteccao::tzSistema:
      break;
  }
  return relogio.Agora();
}

}  // namespace zelt
