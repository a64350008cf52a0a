// tests/platform/core/datetime_test.cpp
// TDateTime: encode/decode round trips (the millisecond rounding that keeps 07:08:09 from
// reading back as 07:08:08.999), the sign convention before 1899-12-30, ISO text both ways,
// Unix seconds, and the system clock.
#include "platform/core/datetime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/core/exceptions.hpp"

namespace zelt {
namespace {

// Calendar parts in the order EncodeDateTime and DecodeDateTime take them: year, month, day, hour,
// minute, second, millisecond. The tables below fill it by position, so moving a field changes
// what their rows mean.
struct Instante {
  int a, m, d, h, n, s, ms;
};

// Parts are written without padding, so 07:08:09 on 2024-05-06 becomes "2024-5-6 7:8:9.0". The
// text serves comparisons and failure messages, not ISO checks.
std::string Texto(const Instante& i) {
  return std::to_string(i.a) + "-" + std::to_string(i.m) + "-" + std::to_string(i.d) + " " +
         std::to_string(i.h) + ":" + std::to_string(i.n) + ":" + std::to_string(i.s) + "." + std::to_string(i.ms);
}

Instante Decodificar(TDateTime t) {
  Instante i{};
  t.DecodeDateTime(i.a, i.m, i.d, i.h, i.n, i.s, i.ms);
  return i;
}

// Comparing texts instead of seven separate fields makes a single failure show both instants
// whole.
void ExpectIgual(const Instante& x, const Instante& y) { EXPECT_EQ(Texto(x), Texto(y)); }

TEST(TDateTime, CodificaEDecodificaNosDoisSentidos) {
  const struct {
    Instante i;
    // Days since 1899-12-30 with the time as a fraction: 07:08:09 is 7*3600 + 8*60 + 9 = 25689
    // seconds, hence 25689/86400. Before the origin the fraction still counts forward from
    // midnight, so -1.25 is day -1 at 06:00.
    double valor;
  } casos[] = {
      {{2024, 5, 6, 7, 8, 9, 0}, 45418.0 + 25689.0 / 86400},
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
      {{2000, 2, 29, 23, 59, 59, 999}, 36585.0 + 86399999.0 / 86400000},
      {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
      {{9999, 12, 31, 23, 59, 59, 999}, 2958465.0 + 86399999.0 / 86400000},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},      // before the origin: trunc date, minus the time
      {{1800, 1, 1, 12, 0, 0, 0}, -36522.5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(Texto(c.i));
    const TDateTime t = TDateTime::EncodeDateTime(c.i.a, c.i.m, c.i.d, c.i.h, c.i.n, c.i.s, c.i.ms);
    // Tolerates a few units in the last place, since the expected number comes from a division of
    // its own.
    EXPECT_DOUBLE_EQ(t.Value(), c.valor);
    ExpectIgual(Decodificar(t), c.i);
    // Decoding the table's number too keeps an error shared by encoder and decoder from cancelling
    // out in the round trip above.
    ExpectIgual(Decodificar(TDateTime(c.valor)), c.i);
  }
}

// Every second of a day, on dates near and far from the origin, reads back as itself: a
// decoder that truncates the fraction turns about half of them into hh:nn:(ss-1).999.
TEST(TDateTime, CadaSegundoDoDiaVoltaExato) {
  // The larger the day number, the fewer bits are left for the time. On 9999-12-31 (day 2958465)
  // neighbouring doubles lie about 40 microseconds apart, still well under a millisecond, so
  // rounding to the millisecond can recover the exact second.
  for (int ano : {1900, 2024, 9999}) {
    const double dia = TDateTime::EncodeDate(ano, 12, 31).Value();
    int falhas = 0;
    // Gives up on a year after five failures, so a broken decoder does not print thousands of
    // lines.
    for (int seg = 0; seg < 86400 && falhas < 5; ++seg) {
      // Built by plain division rather than by EncodeTime, so the fraction carries the
      // floating-point error that the decoder has to absorb.
      const TDateTime t(dia + seg / 86400.0);
      int h = 0, n = 0, s = 0, ms = 0;
      t.DecodeTime(h, n, s, ms);
      if (h * 3600 + n * 60 + s != seg || ms != 0) {
        ADD_FAILURE() << ano << " segundo " << seg << " leu " << h << ":" << n << ":" << s << "." << ms;
        ++falhas;
      }
    }
  }
  // A value a hair below midnight is midnight of the next day.
  ExpectIgual(Decodificar(TDateTime(45418.999999999)), {2024, 5, 7, 0, 0, 0, 0});
  // Day -1 with 0.999999999 of the day gone is 0.0864 ms short of midnight. Rounding carries it
  // into the following day, which is day 0 and not day -2.
  ExpectIgual(Decodificar(TDateTime(-1.999999999)), {1899, 12, 30, 0, 0, 0, 0});
  // DateOf has to carry the same way as the decoder; a bare truncation would give 45418 while
  // DecodeDateTime says the 7th.
  EXPECT_EQ(TDateTime(45418.999999999).DateOf().Value(), 45419.0);
}

TEST(TDateTime, PartesInvalidasLevantamEConvertError) {
  // Each row has a single part out of range, so a check lost for that part fails on its own row.
  // Hour 24 and second 60 are refused rather than carried into the next day or minute.
  const Instante invalidos[] = {
      {2023, 2, 29, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0},
      {2024, 0, 1, 0, 0, 0, 0},  {2024, 1, 0, 0, 0, 0, 0},  {0, 1, 1, 0, 0, 0, 0},
      {10000, 1, 1, 0, 0, 0, 0}, {-5, 1, 1, 0, 0, 0, 0},    {2024, 1, 1, 24, 0, 0, 0},
      {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000},
      {2024, 1, 1, -1, 0, 0, 0}, {2024, -1, 1, 0, 0, 0, 0},
  };
  for (const auto& i : invalidos) {
    SCOPED_TRACE(Texto(i));
    EXPECT_THROW(TDateTime::EncodeDateTime(i.a, i.m, i.d, i.h, i.n, i.s, i.ms), EConvertError);
  }
  // A try block instead of EXPECT_THROW, because the message is checked too: it quotes the
  // rejected date padded to ISO width.
  try {
    TDateTime::EncodeDate(2023, 2, 29);
    // Reached when nothing was thrown; FAIL also returns from the test, so the checks further down
    // do not run.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Data inválida: 2023-02-29");
  }
  // Values no calendar date stands for cannot be taken apart.
  int a = 0, m = 0, d = 0;
  EXPECT_THROW(TDateTime(std::nan("")).DecodeDate(a, m, d), EConvertError);
  // Ten billion days lies far past 9999-12-31, which is day 2958465.
  EXPECT_THROW(TDateTime(1e10).DecodeDate(a, m, d), EConvertError);
  EXPECT_THROW(TDateTime(-1e10).ToIsoDate(), EConvertError);
}

TEST(TDateTime, PartesDataHoraDiaDaSemanaENaoDefinida) {
  const TDateTime t = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9, 10);
  EXPECT_EQ(t.DateOf(), TDateTime::EncodeDate(2024, 5, 6));
  EXPECT_EQ(t.TimeOf(), TDateTime::EncodeTime(7, 8, 9, 10));
  EXPECT_EQ(t.DayOfWeek(), 2);                                 // Monday
  EXPECT_EQ(TDateTime::EncodeDate(2024, 5, 5).DayOfWeek(), 1);  // Sunday
  EXPECT_EQ(TDateTime().DayOfWeek(), 7);                        // 1899-12-30 was a Saturday
  // The whole part is cut toward zero, giving -1; a floor would give -2, a day too early. The time
  // comes back as a positive 0.25, so date and time must not simply be added again before the
  // origin.
  EXPECT_EQ(TDateTime(-1.25).DateOf().Value(), -1.0);
  EXPECT_EQ(TDateTime(-1.25).TimeOf().Value(), 0.25);

  EXPECT_TRUE(TDateTime().IsUnset());
  EXPECT_TRUE(TDateTime::EncodeTime(12, 0, 0).IsUnset());  // a time alone has no date
  // Day 1 is 1899-12-31, a real date. What counts as unset is day 0, with or without a time.
  EXPECT_FALSE(TDateTime(1.0).IsUnset());
  EXPECT_FALSE(t.IsUnset());
}

TEST(TDateTime, SomasAtravessamDiasEAOrigem) {
  const TDateTime t = TDateTime::EncodeDateTime(2024, 2, 28, 23, 59, 59, 999);
  EXPECT_EQ(t.IncDays(1), TDateTime::EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));
  EXPECT_EQ(t.IncDays(2), TDateTime::EncodeDateTime(2024, 3, 1, 23, 59, 59, 999));
  // The sum is 00:00:00.999 on the 29th; the ISO text stops at whole seconds, so the milliseconds
  // do not show.
  EXPECT_EQ(t.IncSeconds(1).ToIsoDateTime(), "2024-02-29T00:00:00");
  EXPECT_EQ(t.IncHours(-24), TDateTime::EncodeDateTime(2024, 2, 27, 23, 59, 59, 999));
  EXPECT_EQ(TDateTime::EncodeDateTime(2024, 1, 1, 1, 0, 0).IncMinutes(-180).ToIsoDateTime(), "2023-12-31T22:00:00");
  // Across 1899-12-30 the sign convention flips the time part.
  EXPECT_EQ(TDateTime(0.5).IncHours(-18).Value(), -1.75);  // 1899-12-29 18:00
  // 1899-12-29 06:00 plus 18 hours is midnight of the 30th, exactly zero.
  EXPECT_EQ(TDateTime(-1.25).IncHours(18).Value(), 0.0);
  // Adding one to the raw number would give -0.25. The sum has to go through a linear time scale
  // and back to land on 1899-12-30 06:00, which is 0.25.
  EXPECT_EQ(TDateTime(-1.25).IncMinutes(24 * 60).Value(), 0.25);
  // Many small steps do not drift.
  TDateTime passo = TDateTime::EncodeDateTime(2024, 5, 6, 0, 0, 0);
  // Adding 1/86400 to the double 86400 times would pile up rounding error, and the exact
  // comparison below would then miss midnight.
  for (int i = 0; i < 86400; ++i) passo = passo.IncSeconds(1);
  EXPECT_EQ(passo, TDateTime::EncodeDate(2024, 5, 7));
  // Nine trillion minutes are 6.25 billion days, outside the calendar, so the sum is refused
  // instead of returning a value that cannot be decoded.
  EXPECT_THROW(t.IncMinutes(9'000'000'000'000LL), EConvertError);
}

TEST(TDateTime, FormatoComFichas) {
  const TDateTime t = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9, 45);
  // Minutes are "nn" because "mm" is the month.
  EXPECT_EQ(t.Format("dd/mm/yyyy hh:nn:ss"), "06/05/2024 07:08:09");
  EXPECT_EQ(t.Format("yymmdd"), "240506");
  EXPECT_EQ(t.Format("hh:nn:ss.zzz"), "07:08:09.045");
  EXPECT_EQ(t.Format("DD/MM/YYYY"), "06/05/2024");
  EXPECT_EQ(t.Format("d-m-y [h]"), "d-m-y [h]");  // single letters are no tokens
  EXPECT_EQ(t.ToIsoDateTime(), "2024-05-06T07:08:09");
  EXPECT_EQ(t.ToIsoDate(), "2024-05-06");
  EXPECT_EQ(TDateTime().ToIsoDateTime(), "1899-12-30T00:00:00");
  // "yyyy" pads to four digits and "yy" keeps the last two.
  EXPECT_EQ(TDateTime::EncodeDate(33, 1, 2).Format("yyyy yy"), "0033 33");
}

TEST(TDateTime, LeituraIso) {
  const struct {
    std::string_view texto;
    bool ok;
    // Ignored in the rows where ok is false.
    Instante i;
  } casos[] = {
      {"2024-05-06", true, {2024, 5, 6, 0, 0, 0, 0}},
      {"2024-05-06T07:08:09", true, {2024, 5, 6, 7, 8, 9, 0}},
      {"2024-05-06T07:08:09.5", true, {2024, 5, 6, 7, 8, 9, 500}},
      {"2024-05-06T07:08:09.123", true, {2024, 5, 6, 7, 8, 9, 123}},
      {"2024-05-06T07:08:09.9999", true, {2024, 5, 6, 7, 8, 9, 999}},  // cut, not rounded
      // The zone is dropped without shifting the clock.
      {"2024-05-06T07:08:09-03:00", true, {2024, 5, 6, 7, 8, 9, 0}},
      {"2024-05-06T07:08:09+05:30", true, {2024, 5, 6, 7, 8, 9, 0}},
      {"2024-05-06T23:59:59Z", true, {2024, 5, 6, 23, 59, 59, 0}},
      {"2024-05-06T07:08:09.250-03:00", true, {2024, 5, 6, 7, 8, 9, 250}},
      {"2024-05-06-03:00", true, {2024, 5, 6, 0, 0, 0, 0}},
      {"", false, {}},
      {"2024-5-6", false, {}},
      {"2024/05/06", false, {}},
      {"2024-02-30", false, {}},
      {"2024-05-06T24:00:00", false, {}},
      {"2024-05-06T07:08", false, {}},
      {"2024-05-06 07:08:09", false, {}},
      {"2024-05-06T07:08:09.", false, {}},
      {"2024-05-06T07:08:09-03", false, {}},
      {"2024-05-06T07:08:09-0300", false, {}},
      {"2024-05-06T07:08:09Zx", false, {}},
      {"2024-05-06T07:08:09 ", false, {}},
      {"x2024-05-06", false, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // Starts as the opposite of the expected answer, so a FromIso that forgets to set the flag
    // fails in both kinds of row.
    bool ok = !c.ok;
    const TDateTime t = TDateTime::FromIso(c.texto, ok);
    EXPECT_EQ(ok, c.ok);
    if (c.ok)
      ExpectIgual(Decodificar(t), c.i);
    else
      EXPECT_EQ(t.Value(), 0.0);
  }
  // Write, read, write gives the same text.
  bool ok = false;
  // The milliseconds are zero because the ISO text written here would drop them.
  const TDateTime t = TDateTime::EncodeDateTime(2031, 12, 31, 23, 59, 59);
  EXPECT_EQ(TDateTime::FromIso(t.ToIsoDateTime(), ok).ToIsoDateTime(), t.ToIsoDateTime());
}

TEST(TDateTime, SegundosUnix) {
  EXPECT_EQ(TDateTime::EncodeDate(1970, 1, 1).ToUnixSeconds(), 0);
  const TDateTime t = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9, 999);
  EXPECT_EQ(t.ToUnixSeconds(), 1714979289);  // milliseconds are cut
  // The second argument adds the milliseconds back, so the original instant returns exactly.
  EXPECT_EQ(TDateTime::FromUnixSeconds(1714979289, 999), t);
  EXPECT_EQ(TDateTime::FromUnixSeconds(-1).ToIsoDateTime(), "1969-12-31T23:59:59");
  EXPECT_EQ(TDateTime::FromUnixSeconds(-1).ToUnixSeconds(), -1);
  // Day -36522 at noon lies 36521.5 days before the origin, and 25569 more before 1970: -62090.5 *
  // 86400 = -5364619200. Using the raw -36522.5 would be a whole day off.
  EXPECT_EQ(TDateTime::EncodeDateTime(1800, 1, 1, 12, 0, 0).ToUnixSeconds(), -5364619200);
  EXPECT_EQ(TDateTime::FromUnixSeconds(-5364619200).Value(), -36522.5);
  // This many seconds is more than 12,000 years after 1970, past the last year accepted.
  EXPECT_THROW(TDateTime::FromUnixSeconds(400'000'000'000LL), EConvertError);
}

TEST(TRelogio, SistemaEFixo) {
  const TRelogio& r = RelogioDoSistema();
  // Readings taken before and after bracket the clock's own, so the test holds even when the
  // second turns over in between.
  const long long antes = static_cast<long long>(std::time(nullptr));
  const TDateTime utc = r.AgoraUTC();
  const TDateTime local = r.Agora();
  const long long depois = static_cast<long long>(std::time(nullptr));
  EXPECT_GE(utc.ToUnixSeconds(), antes);
  EXPECT_LE(utc.ToUnixSeconds(), depois);
  // The local clock differs from UTC by the zone's offset: whole minutes, at most 14 hours.
  const long long diferenca = local.ToUnixSeconds() - utc.ToUnixSeconds();
  // Rounds to the nearest minute on either side of zero, since integer division cuts toward zero:
  // -10799 becomes -10829 / 60 * 60 = -10800. The two clocks were read one after the other, hence
  // the one second of slack below.
  const long long arredondada = (diferenca + (diferenca >= 0 ? 30 : -30)) / 60 * 60;
  EXPECT_LE(std::llabs(diferenca - arredondada), 1);
  EXPECT_LE(std::llabs(diferenca), 14 * 3600 + 1);

  // The offset is in minutes, local minus UTC: at -180, 21:30 local is 00:30 UTC on the next day.
  TRelogioFixo fixo(TDateTime::EncodeDateTime(2024, 5, 6, 21, 30, 0), -180);
  EXPECT_EQ(fixo.Agora().ToIsoDateTime(), "2024-05-06T21:30:00");
  EXPECT_EQ(fixo.AgoraUTC().ToIsoDateTime(), "2024-05-07T00:30:00");
  fixo.Definir(TDateTime::EncodeDate(2025, 1, 1));
  EXPECT_EQ(fixo.Agora(), TDateTime::EncodeDate(2025, 1, 1));
}

}  // namespace
}  // namespace zelt
