// tests/fiscal/model/conversao_teste.hpp
// Checks shared by the enumeration tests. The expected tables are written out in each test,
// independently of the production tables, so a wrong, missing or reordered row shows up.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.hpp"

namespace zelt::teste {

// Which ways a row converts. Rows that only work one way are the documented asymmetries:
// a member with two rows writes the later code; a code shared by two members reads as the
// later member; the ICMS CST writes plain codes it can only read back from marked texts.
enum class Sentido { Ambos, SoEscrita, SoLeitura };

template <class E>
struct LinhaEsperada {
  E membro;
  std::string_view codigo;
  Sentido sentido = Sentido::Ambos;
};

template <class E>
int Valor(E e) {
  return static_cast<int>(e);
}

// Every row in its ways; an unknown text gives the first row's member with ok false; every
// member from 0 to totalMembros - 1 has a row unless listed in semLinha (those write "").
template <class E>
void ConfereTabela(std::string (*codigo)(E), E (*doCodigo)(bool&, std::string_view),
                   std::initializer_list<LinhaEsperada<E>> linhas, int totalMembros,
                   std::initializer_list<E> semLinha = {}) {
  for (const auto& l : linhas) {
    SCOPED_TRACE("membro " + std::to_string(Valor(l.membro)) + " codigo \"" +
                 std::string(l.codigo) + "\"");
    if (l.sentido != Sentido::SoLeitura) {
      EXPECT_EQ(codigo(l.membro), l.codigo);
    }
    if (l.sentido != Sentido::SoEscrita) {
      bool ok = false;
      EXPECT_EQ(Valor(doCodigo(ok, l.codigo)), Valor(l.membro));
      EXPECT_TRUE(ok);
    }
  }
  bool ok = true;
  EXPECT_EQ(Valor(doCodigo(ok, "?")), Valor(linhas.begin()->membro)) << "fallback: first row";
  EXPECT_FALSE(ok);

  for (int v = 0; v < totalMembros; ++v) {
    bool temLinha = false;
    for (const auto& l : linhas) temLinha = temLinha || Valor(l.membro) == v;
    bool listado = false;
    for (E e : semLinha) listado = listado || Valor(e) == v;
    EXPECT_NE(temLinha, listado) << "member " << v << (temLinha ? " listed as rowless" : " has no row");
    if (listado) {
      EXPECT_EQ(codigo(static_cast<E>(v)), "") << "member " << v;
    }
  }
}

// Array-coded pair: textos[i] is the code of member i; each member round trips and the
// unknown text raises the exact message.
template <class E>
void ConfereArray(std::string (*texto)(E), E (*doTexto)(std::string_view),
                  std::initializer_list<std::string_view> textos, std::string_view desconhecido,
                  const std::string& mensagem) {
  int i = 0;
  for (std::string_view t : textos) {
    SCOPED_TRACE("membro " + std::to_string(i) + " texto \"" + std::string(t) + "\"");
    EXPECT_EQ(texto(static_cast<E>(i)), t);
    EXPECT_EQ(Valor(doTexto(t)), i);
    ++i;
  }
  try {
    doTexto(desconhecido);
    ADD_FAILURE() << "no exception for \"" << desconhecido << "\"";
  } catch (const EZeltException& e) {
    EXPECT_EQ(std::string(e.what()), mensagem);
  }
}

}  // namespace zelt::teste
