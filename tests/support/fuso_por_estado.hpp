// tests/support/fuso_por_estado.hpp
// The process-wide time-zone setting fixed for the duration of a test: CI runs with TZ=UTC, so
// no test may depend on the machine's zone. While the object lives the setting is the by-state
// rule (SP: -03:00 in 2024, AC: -05:00), or with FusoManual one fixed offset for every state;
// the caller's setting comes back when it goes.
//   class MeuTeste : public ::testing::Test { protected: teste::FusoPorEstado FFuso; };
//   teste::FusoManual fuso("-03:00");
#pragma once

#include <string_view>

#include "platform/geo/time_zone.hpp"

namespace zelt::teste {

class FusoPorEstado {
 public:
  FusoPorEstado() : FSalvo(TimeZoneConfDoProcesso()) {
    TTimeZoneConf conf;
    conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
    TimeZoneConfDoProcesso() = conf;
  }
  ~FusoPorEstado() { TimeZoneConfDoProcesso() = FSalvo; }
  FusoPorEstado(const FusoPorEstado&) = delete;
  FusoPorEstado& operator=(const FusoPorEstado&) = delete;

 private:
  TTimeZoneConf FSalvo;
};

class FusoManual {
 public:
  explicit FusoManual(std::string_view offset) : FSalvo(TimeZoneConfDoProcesso()) {
    TTimeZoneConf conf;
    conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    conf.SetTimeZoneStr(offset);
    TimeZoneConfDoProcesso() = conf;
  }
  ~FusoManual() { TimeZoneConfDoProcesso() = FSalvo; }
  FusoManual(const FusoManual&) = delete;
  FusoManual& operator=(const FusoManual&) = delete;

 private:
  TTimeZoneConf FSalvo;
};

}  // namespace zelt::teste
