// tests/printing/device/fake_hooks/fake_biblioteca.hpp
// What the two stand-in vendor libraries share: a log of the calls made to them and the
// statuses and texts a test scripts, reached by the test through the exported Fake* entry
// points of the same loaded library.
//   FakeDefinirStatus("IniciaPorta", 0);      // the next IniciaPorta calls fail
//   FakeDefinirTexto("LeModelo", "TM-H6000");
//   FakeRegistro();                          // "IniciaPorta(USB)\nComandoTX(3)\n"
#pragma once

#include <map>
#include <string>

namespace {

std::map<std::string, int>& Status() {
  static std::map<std::string, int> m;
  return m;
}
std::map<std::string, std::string>& Textos() {
  static std::map<std::string, std::string> m;
  return m;
}
std::string& Registro() {
  static std::string r;
  return r;
}

int StatusDe(const char* funcao, int padrao) {
  const auto it = Status().find(funcao);
  return it == Status().end() ? padrao : it->second;
}
std::string TextoDe(const char* funcao) {
  const auto it = Textos().find(funcao);
  return it == Textos().end() ? std::string() : it->second;
}
void Registrar(const std::string& linha) { Registro() += linha + "\n"; }

}  // namespace

extern "C" {
__attribute__((visibility("default"))) void FakeDefinirStatus(const char* funcao, int status) { Status()[funcao] = status; }
__attribute__((visibility("default"))) void FakeDefinirTexto(const char* funcao, const char* texto) { Textos()[funcao] = texto; }
__attribute__((visibility("default"))) const char* FakeRegistro() { return Registro().c_str(); }
__attribute__((visibility("default"))) void FakeLimpar() {
  Status().clear();
  Textos().clear();
  Registro().clear();
}
}
