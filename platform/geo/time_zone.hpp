// platform/geo/time_zone.hpp
// The UTC offset of a Brazilian state at an instant, under a time-zone setting.
//   TTimeZoneConf conf;                       // tzSistema: the machine's own offset
//   conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
//   OffsetUTC("AC", TDateTime::EncodeDate(2024, 5, 6), conf)      // "-05:00"
//   OffsetUTC("SP", TDateTime::EncodeDate(2016, 1, 10), conf)     // "-02:00": summer time
//   DataHoraComOffset(TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9), "SP", conf)
//                                                                  // "2024-05-06T07:08:09-03:00"
// Modes: tzSistema asks the machine (localtime_r; never switches TZ); tzPCN uses the state's
// standard offset (AC -05:00; AM, RR, RO, MT, MS -04:00; every other state -03:00) plus one hour
// inside the summer-time seasons of the states that kept them, the last ending in February 2019;
// tzManual uses TimeZoneStr (the machine's offset while it is empty).
// One process-wide setting (TimeZoneConfDoProcesso) feeds the writers; it is not locked.
// A malformed TimeZoneStr is refused by its setter with EZeltException; nothing else raises.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/datetime.hpp"

namespace zelt {

enum class TTimeZoneModoDeteccao { tzSistema, tzPCN, tzManual };

class TTimeZoneConf {
 public:
  TTimeZoneModoDeteccao ModoDeteccao() const { return FModoDeteccao; }
  // Leaving the manual mode empties TimeZoneStr: the text holds a value only in that mode.
  void SetModoDeteccao(TTimeZoneModoDeteccao modo);

  const std::string& TimeZoneStr() const { return FTimeZoneStr; }
  // In the manual mode: empty, or exactly "±hh:mm" with hours 00..14 and minutes 00..59;
  // anything else raises EZeltException ("Tamanho de TimeZone deve ser 6. Ex: -03:00", ...)
  // and changes nothing. In the other modes the text is ignored.
  void SetTimeZoneStr(std::string_view texto);

  void Assign(const TTimeZoneConf& origem) { *this = origem; }

  friend bool operator==(const TTimeZoneConf&, const TTimeZoneConf&) = default;

 private:
  TTimeZoneModoDeteccao FModoDeteccao = TTimeZoneModoDeteccao::tzSistema;
  std::string FTimeZoneStr;
};

// The process-wide setting that the document writers read; callers overwrite it before each
// generation.
TTimeZoneConf& TimeZoneConfDoProcesso();

// The summer-time test: true when the state (MT, MS, GO, MG, ES, RJ, SP, PR, SC, RS or DF)
// kept summer time at the local date-time d. Seasons started on the third Sunday of October
// (first Sunday of November in 2018) and ended on the third Sunday of February, a week later
// when that was Carnival Sunday; none from the 2019/2020 season on.
bool EstaNoHorarioDeVerao(std::string_view uf, TDateTime d);

// Standard offset of a state in minutes east of UTC (-300, -240 or -180); -180 for any text
// that is no state.
int OffsetPadraoDaUF(std::string_view uf);

// Offset in minutes east of UTC of the state at the local date-time instante under conf.
int OffsetEmMinutos(std::string_view uf, TDateTime instante, const TTimeZoneConf& conf);
// The same as "±hh:mm".
std::string OffsetUTC(std::string_view uf, TDateTime instante, const TTimeZoneConf& conf);
std::string OffsetUTC(std::string_view uf, TDateTime instante);  // the process-wide setting
// "yyyy-mm-ddThh:nn:ss±hh:mm" (25 characters) for the state at that local date-time.
std::string DataHoraComOffset(TDateTime instante, std::string_view uf, const TTimeZoneConf& conf);
std::string DataHoraComOffset(TDateTime instante, std::string_view uf);  // process-wide setting

// "±hh:mm" of an offset in minutes east of UTC: -180 -> "-03:00", 0 -> "+00:00".
std::string FormatarOffsetUTC(int minutos);

// The state letters of an IBGE state code (35 -> "SP"), empty for any other number; the
// geo layer's own copy, so that platform code need not reach the fiscal tables.
std::string_view SiglaDaUF(int codigoUF);

// The current date-time of the state under conf: the machine's local time in tzSistema,
// otherwise UTC now moved to the state's (or the manual) offset.
TDateTime AgoraNaUF(std::string_view uf, const TTimeZoneConf& conf,
                    const TRelogio& relogio = RelogioDoSistema());

}  // namespace zelt
