// tests/platform/geo/time_zone_test.cpp
// Offsets per state and instant under each detection mode. Every test fixes its mode; the
// machine's own zone is set explicitly (POSIX TZ strings, no zone database needed) where a test
// reads it, and restored afterwards.
#include "platform/geo/time_zone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/core/exceptions.hpp"

namespace zelt {
namespace {

using Modo = TTimeZoneModoDeteccao;

TDateTime DH(int a, int m, int d, int h = 0, int n = 0, int s = 0) {
  return TDateTime::EncodeDateTime(a, m, d, h, n, s);
}

// Sets TZ for the scope of one test.
class FusoDaMaquina {
 public:
  explicit FusoDaMaquina(const char* tz) {
    if (const char* v = std::getenv("TZ")) FAntigo = v;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~FusoDaMaquina() {
    if (FAntigo) ::setenv("TZ", FAntigo->c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }
 private:
  std::optional<std::string> FAntigo;
};

TTimeZoneConf Conf(Modo modo, const char* str = "") {
  TTimeZoneConf c;
  c.SetModoDeteccao(modo);
  c.SetTimeZoneStr(str);
  return c;
}

TEST(OffsetUTC, PorEstadoComAsTemporadasDeVerao) {
  const auto pcn = Conf(Modo::tzPCN);
  struct Caso { const char* uf; TDateTime d; const char* offset; };
  const Caso casos[] = {
      {"AC", DH(2024, 5, 6), "-05:00"},
      {"AM", DH(2024, 5, 6), "-04:00"},
      {"RR", DH(2016, 1, 10), "-04:00"},    // no summer time in the north
      {"RO", DH(2024, 5, 6), "-04:00"},
      {"MT", DH(2024, 5, 6), "-04:00"},
      {"MS", DH(2016, 1, 10), "-03:00"},    // -04:00 plus the summer hour
      {"SP", DH(2024, 5, 6), "-03:00"},
      {"BA", DH(2016, 1, 10), "-03:00"},
      {"SP", DH(2016, 1, 10), "-02:00"},
      {"DF", DH(2016, 1, 10), "-02:00"},
      {"XX", DH(2016, 1, 10), "-03:00"},    // no state: Brasília time, no summer
      {"sp", DH(2016, 1, 10), "-03:00"},    // state letters are capitals
      // 2017/2018 began on the third Sunday of October.
      {"SP", DH(2017, 10, 14, 23, 59, 59), "-03:00"},
      {"SP", DH(2017, 10, 15), "-02:00"},
      // 2018/2019 began on the first Sunday of November and ended on 2019-02-17 00:00.
      {"RS", DH(2018, 11, 3, 23, 59, 59), "-03:00"},
      {"RS", DH(2018, 11, 4), "-02:00"},
      {"RS", DH(2019, 2, 16, 23, 59, 59), "-02:00"},
      {"RS", DH(2019, 2, 17), "-02:00"},
      {"RS", DH(2019, 2, 17, 0, 0, 1), "-03:00"},
      // 2012: the third Sunday of February was Carnival Sunday, so the end moved a week.
      {"RJ", DH(2012, 2, 20), "-02:00"},
      {"RJ", DH(2012, 2, 26, 0, 0, 1), "-03:00"},
      // 2014/2015 likewise (Carnival on 2015-02-15).
      {"MG", DH(2015, 2, 21), "-02:00"},
      // no season from 2019/2020 on
      {"SP", DH(2019, 11, 10), "-03:00"},
      {"SP", DH(2020, 1, 15), "-03:00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.uf) + " " + c.d.ToIsoDateTime());
    EXPECT_EQ(OffsetUTC(c.uf, c.d, pcn), c.offset);
  }
}

TEST(OffsetUTC, ManualESistema) {
  FusoDaMaquina fuso("<-03>3");
  EXPECT_EQ(OffsetUTC("AC", DH(2016, 1, 10), Conf(Modo::tzManual, "+05:30")), "+05:30");
  EXPECT_EQ(OffsetUTC("AC", DH(2016, 1, 10), Conf(Modo::tzManual, "-00:45")), "-00:45");
  EXPECT_EQ(OffsetUTC("AC", DH(2016, 1, 10), Conf(Modo::tzSistema)), "-03:00");
  EXPECT_EQ(OffsetUTC("AC", DH(2016, 1, 10), Conf(Modo::tzManual)), "-03:00");  // no text yet
  FusoDaMaquina utc("UTC0");
  EXPECT_EQ(OffsetUTC("AC", DH(2016, 1, 10), Conf(Modo::tzSistema)), "+00:00");
}

TEST(TTimeZoneConf, TimeZoneStrSoNoModoManualEComFormatoCerto) {
  TTimeZoneConf c;
  EXPECT_EQ(c.ModoDeteccao(), Modo::tzSistema);
  c.SetTimeZoneStr("-03:00");
  EXPECT_EQ(c.TimeZoneStr(), "");  // ignored outside the manual mode

  c.SetModoDeteccao(Modo::tzManual);
  c.SetTimeZoneStr("-03:00");
  struct Caso { const char* texto; const char* msg; };
  const Caso ruins[] = {
      {"-3:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
      {"-03:000", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
      {" 03:00", "Primeiro caractere de TimeZone deve ser + ou -. Ex: -03:00"},
      {"-03-00", "Formato de TimeZone inválido. Ex: -03:00"},
      {"-0a:00", "Formato de TimeZone inválido. Ex: -03:00"},
      {"-15:00", "Valor de TimeZone inválido. Ex: -03:00"},
      {"+03:60", "Valor de TimeZone inválido. Ex: -03:00"},
  };
  for (const auto& r : ruins) {
    SCOPED_TRACE(r.texto);
    try {
      c.SetTimeZoneStr(r.texto);
      ADD_FAILURE() << "accepted";
    } catch (const EZeltException& e) {
      EXPECT_STREQ(e.what(), r.msg);
    }
    EXPECT_EQ(c.TimeZoneStr(), "-03:00");  // unchanged
  }
  c.SetModoDeteccao(Modo::tzPCN);
  EXPECT_EQ(c.TimeZoneStr(), "");  // leaving the manual mode empties it

  TTimeZoneConf copia;
  copia.Assign(Conf(Modo::tzManual, "+01:00"));
  EXPECT_EQ(copia, Conf(Modo::tzManual, "+01:00"));
}

TEST(DataHoraComOffset, VinteECincoCaracteresComOConfigDoProcesso) {
  const TTimeZoneConf salvo = TimeZoneConfDoProcesso();
  TimeZoneConfDoProcesso() = Conf(Modo::tzPCN);
  const TDateTime d = DH(2024, 5, 6, 7, 8, 9);
  EXPECT_EQ(DataHoraComOffset(d, "SP"), "2024-05-06T07:08:09-03:00");
  EXPECT_EQ(DataHoraComOffset(d, "AC"), "2024-05-06T07:08:09-05:00");
  EXPECT_EQ(OffsetUTC("MS", d), "-04:00");
  TimeZoneConfDoProcesso() = Conf(Modo::tzManual, "+01:00");
  EXPECT_EQ(DataHoraComOffset(d, "SP"), "2024-05-06T07:08:09+01:00");
  TimeZoneConfDoProcesso() = salvo;
}

TEST(AgoraNaUF, ConverteOAgoraUTCParaOFusoDoEstado) {
  // Machine clock at 09:00 local, 12:00 UTC.
  const TRelogioFixo relogio(DH(2024, 5, 6, 9, 0, 0), -180);
  EXPECT_EQ(AgoraNaUF("AC", Conf(Modo::tzPCN), relogio), DH(2024, 5, 6, 7, 0, 0));
  EXPECT_EQ(AgoraNaUF("MT", Conf(Modo::tzPCN), relogio), DH(2024, 5, 6, 8, 0, 0));
  EXPECT_EQ(AgoraNaUF("AC", Conf(Modo::tzManual, "+01:00"), relogio), DH(2024, 5, 6, 13, 0, 0));
  EXPECT_EQ(AgoraNaUF("AC", Conf(Modo::tzSistema), relogio), DH(2024, 5, 6, 9, 0, 0));
  // In summer time SP is two hours behind UTC.
  const TRelogioFixo verao(DH(2016, 1, 10, 10, 0, 0), -120);
  EXPECT_EQ(AgoraNaUF("SP", Conf(Modo::tzPCN), verao), DH(2016, 1, 10, 10, 0, 0));
}

TEST(SiglaDaUF, CodigosIBGE) {
  EXPECT_EQ(SiglaDaUF(35), "SP");
  EXPECT_EQ(SiglaDaUF(12), "AC");
  EXPECT_EQ(SiglaDaUF(53), "DF");
  EXPECT_EQ(SiglaDaUF(99), "");
  EXPECT_EQ(FormatarOffsetUTC(-300), "-05:00");
  EXPECT_EQ(FormatarOffsetUTC(330), "+05:30");
}

}  // namespace
}  // namespace zelt
