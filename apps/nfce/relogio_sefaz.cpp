// apps/nfce/relogio_sefaz.cpp
// The till's clock against the authority's (emissao.hpp): what the sale's road asks before it
// signs, apart from that road.
#include "apps/nfce/emissao.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <time.h>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/reemissao.hpp"
#include "apps/nfce/regras.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/model/pcn_procnfe.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/evento_nfe.hpp"
#include "fiscal/services/nfe_env_evento.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/respostas_sefaz.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/xml/pcn_gerador.hpp"
#include "fiscal/xml/pcn_procnfe_xml.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

// Positive when the computer is ahead. The values count days, hence the 86400; rounding absorbs
// the fraction's error, so that five minutes come out as 300 and not 299.
long long DiferencaDoRelogio(TDateTime computador, TDateTime sefaz) {
  return std::llround((computador.Value() - sefaz.Value()) * 86400.0);
}

// The sign only picks the last word. 90 gives "1 min 30 s adiantado", -45 gives "45 s atrasado",
// and 3630 gives (3630 + 30) / 60 = 61 minutes, "1 h 01 min adiantado".
std::string DescreverDiferencaDoRelogio(long long segundos) {
  if (segundos == 0) return "certo";
  const long long s = segundos < 0 ? -segundos : segundos;
  // Beyond an hour, to the nearest minute: the seconds are the network's, not the clock's.
  const long long minutos = s >= 3600 ? (s + 30) / 60 : s / 60;
  const long long h = minutos / 60, m = minutos % 60, r = s >= 3600 ? 0 : s % 60;
  const auto dois = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  std::string t;
  if (h > 0)
    t = std::to_string(h) + " h " + dois(m) + " min";
  else if (m > 0)
    t = std::to_string(m) + " min" + (r > 0 ? " " + dois(r) + " s" : std::string());
  else
    t = std::to_string(r) + " s";
  return t + (segundos > 0 ? " adiantado" : " atrasado");
}

std::string RecusaPorRelogio(long long segundos) {
  // Both limits are inside the tolerance, and an empty text means accepted. The message spells out
  // its 5 minutes, so a change of the constant needs the text changed too.
  if (segundos <= kToleranciaRelogioSegundos && segundos >= -kToleranciaRelogioSegundos) return {};
  return "O relógio do computador está " + DescreverDiferencaDoRelogio(segundos) +
         " em relação ao horário da SEFAZ (tolerância de 5 minutos): acerte o relógio do "
         "computador. A NFC-e não foi emitida.";
}

// Pairs the wall clock with two things that setting the clock doesn't alter: the boot's id and the
// seconds run since that boot. Boot stays filled only when both could be read, so an empty Boot
// means SegundosBoot is not to be used.
TMarcaRelogio MarcaDoRelogio(TDateTime computador) {
  TMarcaRelogio m;
  m.Computador = computador;
  try {
    m.Boot = Trim(LerArquivo("/proc/sys/kernel/random/boot_id"));
  } catch (const std::exception&) {
    m.Boot.clear();  // no boot id: nothing is judged by the time run since boot
  }
  timespec t{};
  // CLOCK_BOOTTIME goes on counting while the machine is suspended, so a till that slept between
  // two marks still gets the right time elapsed.
  if (::clock_gettime(CLOCK_BOOTTIME, &t) == 0)
    m.SegundosBoot = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  else
    m.Boot.clear();
  return m;
}

namespace {

// The authority's time now, from its last time and the seconds run since in the same boot.
std::optional<TDateTime> HorarioSefazAgora(const THorarioSefaz& ultimo, const TMarcaRelogio& agora) {
  const double decorridos = agora.SegundosBoot - ultimo.SegundosBoot;
  // The empty id is tested first because two marks without one would compare equal. Seconds that
  // went backwards can't belong to the same boot's later moment, so they give no estimate either.
  if (agora.Boot.empty() || agora.Boot != ultimo.Boot || decorridos < 0) return std::nullopt;
  // With 12:00:00 recorded at 100 s of the boot and 3700 s now, the estimate is 13:00:00, whatever
  // the computer's clock was set to meanwhile.
  return ultimo.Sefaz.IncSeconds(std::llround(decorridos));
}

}  // namespace

// Within the same boot the difference is measured and may have either sign. Otherwise only a clock
// behind the last known time can be proven wrong: with 10:00 recorded, a clock at 09:00 gives
// -3600, while one at 11:00 may be right and gives nullopt.
std::optional<long long> DiferencaPeloUltimoHorario(const THorarioSefaz& ultimo,
                                                    const TMarcaRelogio& agora) {
  if (const std::optional<TDateTime> sefaz = HorarioSefazAgora(ultimo, agora))
    return DiferencaDoRelogio(agora.Computador, *sefaz);
  // Another boot: time went on by an unknown amount, but never back.
  const long long diferenca = DiferencaDoRelogio(agora.Computador, ultimo.Sefaz);
  if (diferenca < 0) return diferenca;
  return std::nullopt;
}

// A store that isn't open or a read that fails counts as no time known; the failure is logged and
// the caller goes on.
std::optional<THorarioSefaz> TEmissaoNFCe::UltimoHorarioSefaz() {
  TSqlConexao* conexao = FControlador.FDConnection1();
  if (conexao == nullptr) return std::nullopt;
  try {
    return fHorarioSefaz(*conexao);
  } catch (const std::exception& e) {
    FControlador.GravarLog("Falha ao ler o último horário da SEFAZ: " + std::string(e.what()));
    return std::nullopt;
  }
}

std::optional<TDateTime> TEmissaoNFCe::HorarioSefazEstimado() {
  const std::optional<THorarioSefaz> ultimo = UltimoHorarioSefaz();
  if (!ultimo) return std::nullopt;
  // Empty after a restart, until GuardarHorarioSefaz records a time in the new boot.
  return HorarioSefazAgora(*ultimo, MarcaDoRelogio(Agora()));
}

// Ties the authority's time to the boot seconds of this call, so it belongs right after the
// answer: a delay before it leaves later estimates behind by as much, making the computer look
// ahead. A failed write is only logged.
void TEmissaoNFCe::GuardarHorarioSefaz(TDateTime sefaz) {
  TSqlConexao* conexao = FControlador.FDConnection1();
  if (conexao == nullptr) return;
  try {
    const TMarcaRelogio agora = MarcaDoRelogio(Agora());
    pRegistraHorarioSefaz({sefaz, agora.Computador, agora.Boot, agora.SegundosBoot}, *conexao);
  } catch (const std::exception& e) {
    FControlador.GravarLog("Falha ao guardar o horário da SEFAZ: " + std::string(e.what()));
  }
}

// Returns the refusal text, or "" both when the clock is within tolerance and when nothing could
// judge it; the log tells the latter apart. It asks the authority nothing and works from what the
// store holds.
std::string TEmissaoNFCe::RelogioPeloUltimoHorario() {
  const TMarcaRelogio agora = MarcaDoRelogio(Agora());
  const std::optional<THorarioSefaz> ultimo = UltimoHorarioSefaz();
  std::optional<long long> diferenca;
  TDateTime referencia;
  if (ultimo) {
    diferenca = DiferencaPeloUltimoHorario(*ultimo, agora);
    // The recorded time itself, not the estimate for now: it serves the log and the comparison
    // with the newest authorization below.
    referencia = ultimo->Sefaz;
  }
  // Without the authority's time of this boot, any time the authority gave is a floor: the
  // newest authorization the store holds too (a store without a status answer of this boot).
  if (!diferenca || (ultimo && agora.Boot != ultimo->Boot)) {
    std::optional<TDateTime> autorizacao;
    if (TSqlConexao* conexao = FControlador.FDConnection1()) {
      // A failure here leaves whatever the last recorded time had already shown.
      try {
        autorizacao = fUltimaAutorizacaoDaLoja(*conexao);
      } catch (const std::exception& e) {
        FControlador.GravarLog("Falha ao ler a última autorização do banco de dados: " +
                               std::string(e.what()));
      }
    }
    // The authorization counts only when it is newer than the reference and the clock is behind
    // it. With the clock at 09:00, a recorded 10:00 and an authorization at 11:00, the difference
    // goes from -3600 to -7200; with the clock past 11:00 it would prove nothing.
    if (autorizacao && (referencia.IsUnset() || referencia < *autorizacao) &&
        DiferencaDoRelogio(agora.Computador, *autorizacao) < 0) {
      referencia = *autorizacao;
      diferenca = DiferencaDoRelogio(agora.Computador, *autorizacao);
    }
  }
  // An unknown difference doesn't hold the sale.
  if (!diferenca) {
    // Nothing on the till knows the time better than its clock now: said in the sale's log.
    FControlador.GravarLog(
        "Relógio do computador não conferido com o horário da SEFAZ (" +
        agora.Computador.Format("dd/mm/yyyy hh:nn:ss") +
        "): não houve resposta dela desde que o "
        "computador foi ligado. A NFC-e em contingência leva a data-hora do computador; se ele "
        "estiver adiantado, a SEFAZ a recusará (703) e ela será transmitida de novo depois desse "
        "horário.");
    return {};
  }
  // A clock behind a floor by no more than the tolerance passes too, with nothing logged.
  const std::string recusa = RecusaPorRelogio(*diferenca);
  if (recusa.empty()) return {};
  FControlador.GravarLog("Relógio do computador " + DescreverDiferencaDoRelogio(*diferenca) +
                         " pelo último horário conhecido da SEFAZ (" +
                         referencia.Format("dd/mm/yyyy hh:nn:ss") +
                         "); a NFC-e em contingência não foi assinada.");
  return recusa;
}

}  // namespace zelt::nfce
