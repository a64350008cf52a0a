// tests/printing/device/fakes_device.hpp
// Stand-ins the device tests share: a sleeper that records the waits asked of it, a port
// that records what it is asked to do, a port that answers from a script, a printer service
// with a fixed printer list, and two small helpers (the message a call raises, a time-limited
// read of a descriptor).
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "printing/device/device_class.hpp"
#include "printing/device/device_tipos.hpp"
#include "printing/device/servico_impressao.hpp"

namespace zelt::teste {

// The message of what the call raised; "(nada)" when it raised nothing.
inline std::string MensagemDeFalha(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nada)";
}

// Reads from the descriptor until n bytes came, or until 2 s pass without any.
inline std::string LerDescritor(int fd, std::size_t n) {
  std::string r;
  char buf[4096];
  while (r.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    const ssize_t k = ::read(fd, buf, std::min(sizeof buf, n - r.size()));
    if (k <= 0) break;
    r.append(buf, static_cast<std::size_t>(k));
  }
  return r;
}

class TDormidorGravador final : public TZeltDormidor {
 public:
  void Dormir(int ms) override { Esperas.push_back(ms); }
  std::vector<int> Esperas;
};

// Records every send; answers reads from a queue of scripted answers.
class TPortaGravadora final : public TZeltDeviceClass {
 public:
  using TZeltDeviceClass::TZeltDeviceClass;
  std::string NomeClasse() const override { return "TPortaGravadora"; }
  void Conectar(const std::string& aPorta, int ms) override {
    TZeltDeviceClass::Conectar(aPorta, ms);
    if (FalharConectar) throw EZeltException("recusada");
    ++Conexoes;
  }
  void Desconectar(bool ignorar) override {
    TZeltDeviceClass::Desconectar(ignorar);
    ++Desconexoes;
  }
  void EnviaString(std::string_view s) override { Envios.emplace_back(s); }
  std::string LeString(int, int, std::string_view) override {
    if (Respostas.empty()) return {};
    std::string r = Respostas.front();
    Respostas.erase(Respostas.begin());
    return r;
  }
  std::string Tudo() const {
    std::string r;
    for (const auto& e : Envios) r += e;
    return r;
  }
  bool FalharConectar = false;
  int Conexoes = 0;
  int Desconexoes = 0;
  std::vector<std::string> Envios;
  std::vector<std::string> Respostas;
};

// A printer on a port that answers each query from a script: query bytes -> the answers to
// give, one per time the query is sent (the last one repeats). An answer is read once, after
// its query; anything else reads nothing.
class TPortaRoteiro final : public TZeltDeviceClass {
 public:
  using TZeltDeviceClass::TZeltDeviceClass;
  std::string NomeClasse() const override { return "TPortaRoteiro"; }
  void EnviaString(std::string_view s) override {
    Envios.emplace_back(s);
    const auto it = Roteiro.find(std::string(s));
    if (it == Roteiro.end() || it->second.empty()) return;
    FPendente = it->second.front();
    if (it->second.size() > 1) it->second.erase(it->second.begin());
  }
  std::string LeString(int, int, std::string_view) override { return std::exchange(FPendente, std::string()); }
  std::string Tudo() const {
    std::string r;
    for (const auto& e : Envios) r += e;
    return r;
  }
  std::map<std::string, std::vector<std::string>> Roteiro;
  std::vector<std::string> Envios;

 private:
  std::string FPendente;
};

class TServicoImpressaoFalso final : public TServicoImpressao {
 public:
  TListaImpressoras Listar() override { return Lista; }
  void EnviarRaw(const std::string& impressora, const std::string& documento, std::string_view dados) override {
    Trabalhos.push_back({impressora, documento, std::string(dados)});
  }
  struct TTrabalho {
    std::string Impressora, Documento, Dados;
  };
  TListaImpressoras Lista{true, {}, -1};
  std::vector<TTrabalho> Trabalhos;
};

}  // namespace zelt::teste
