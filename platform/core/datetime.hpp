// platform/core/datetime.hpp
// TDateTime: a day count from 1899-12-30 with the time of day as the fraction. The value 0
// (the date 1899-12-30) marks a date that is not set. Conversions go through std::chrono's
// civil calendar, never through the machine's locale or time zone.
//   TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9).Value()   // 45418.297326...
//   t.DecodeTime(h, n, s, ms)    // the fraction is rounded to the millisecond first,
//                                // so 07:08:09 never reads back as 07:08:08.999
// "Now" comes from a TRelogio, so tests fix it.
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace zelt {

class TDateTime {
 public:
  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double days) : FValue(days) {}

  // Invalid parts raise EConvertError.
  static TDateTime EncodeDate(int year, int month, int day);
  static TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
  static TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                                  int millisecond = 0);

  // A value outside the years 1 to 9999 (or NaN) raises EConvertError here and in every
  // operation below that takes the value apart.
  void DecodeDate(int& year, int& month, int& day) const;
  void DecodeTime(int& hour, int& minute, int& second, int& millisecond) const;
  void DecodeDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second,
                      int& millisecond) const;

  constexpr double Value() const { return FValue; }
  // True when the date part is 1899-12-30 (the value lies in [0, 1)).
  bool IsUnset() const;
  TDateTime DateOf() const;   // the date part, time 00:00:00
  TDateTime TimeOf() const;   // the time part alone
  int DayOfWeek() const;      // 1 = Sunday .. 7 = Saturday, as the platform counts

  TDateTime IncDays(int days) const;
  TDateTime IncHours(int hours) const;
  TDateTime IncMinutes(long long minutes) const;
  TDateTime IncSeconds(long long seconds) const;

  // "yyyy-mm-ddThh:nn:ss" and "yyyy-mm-dd"; no zone suffix.
  std::string ToIsoDateTime() const;
  std::string ToIsoDate() const;
  // Reads "yyyy-mm-dd", "yyyy-mm-ddThh:nn:ss[.zzz]" with an optional zone suffix ("Z" or
  // ±hh:mm), which is dropped without shifting the clock. ok false and 0 for anything else.
  static TDateTime FromIso(std::string_view text, bool& ok);
  // Formats with the tokens dd, mm, yyyy, yy, hh, nn, ss, zzz (the rest copied as is):
  //   t.Format("dd/mm/yyyy hh:nn:ss")   // "06/05/2024 07:08:09"
  std::string Format(std::string_view pattern) const;

  // Seconds since the Unix epoch of this civil date-time read as UTC, and back.
  long long ToUnixSeconds() const;
  static TDateTime FromUnixSeconds(long long seconds, int millisecond = 0);

  friend constexpr auto operator<=>(TDateTime, TDateTime) = default;
  friend constexpr bool operator==(TDateTime, TDateTime) = default;

 private:
  double FValue = 0.0;
};

// The source of "now". The program uses the system clock; tests pass a fixed one.
class TRelogio {
 public:
  virtual ~TRelogio() = default;
  virtual TDateTime Agora() const = 0;  // local civil time of the machine
  virtual TDateTime AgoraUTC() const = 0;
};

// The machine's clock (a process-wide object without state).
const TRelogio& RelogioDoSistema();

// A clock that always answers the instant it was given (for tests and replays).
class TRelogioFixo : public TRelogio {
 public:
  explicit TRelogioFixo(TDateTime agora, int offsetMinutos = 0)
      : FAgora(agora), FOffsetMinutos(offsetMinutos) {}
  TDateTime Agora() const override { return FAgora; }
  TDateTime AgoraUTC() const override { return FAgora.IncMinutes(-FOffsetMinutos); }
  void Definir(TDateTime agora) { FAgora = agora; }
 private:
  TDateTime FAgora;
  int FOffsetMinutos;
};

}  // namespace zelt
