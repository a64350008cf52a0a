// tests/apps/nfce/numeracao_test.cpp
// The numbering file: created with "0"; an increment takes the next number; a given number is
// stored when its text differs; text that is no number is refused (never numbering from 1
// again); concurrent takers never get the same number; a held lock makes a taker wait, then
// give up with a message. A number held for one document is written only when confirmed. The
// issue's final advance only moves the file forward, also when runs end out of order and race
// each other's takes, in threads and in processes.
#include "apps/nfce/numeracao.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/arquivos_nfce.hpp"
#include "platform/core/exceptions.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt::nfce {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;
namespace fs = std::filesystem;

// Written with LF ends and another key: any write would give CR LF ends.
constexpr const char* kArquivoComSerie = "[NFCe]\nNumero=10\nSerie=1\n";

std::string Arquivo(const char* numero) {
  return std::string("[NFCe]\r\nNumero=") + numero + "\r\n";
}

struct Passo {
  const char* numero;  // NumNFCe
  bool incrementar;
  int retorno;
  const char* gravado;  // the file's Numero after the step
};

struct CasoNumeracao {
  const char* nome;
  const char* inicial;  // nullptr: no file
  std::vector<Passo> passos;
};

const CasoNumeracao kCasos[] = {
    {"sem arquivo: criado com 0, a primeira emissão leva 1", nullptr,
     {{"", false, 0, "0"}, {"", true, 1, "1"}, {"", true, 2, "2"}}},
    {"sem arquivo, número informado", nullptr, {{"42", false, 42, "42"}}},
    {"saída do campo com 150: a próxima é 151", "120", {{"150", false, 150, "150"}, {"", true, 151, "151"}}},
    {"passo final: 121 informado", "121", {{"121", false, 121, "121"}}},
    {"007 guardado e 7 informado: os textos diferem", "007", {{"7", false, 7, "7"}}},
    {"007 guardado, só leitura", "007", {{"", false, 7, "007"}}},
    {"número em branco conta como 0", "", {{"", true, 1, "1"}}},
    {"texto guardado lido como 0 só para mostrar", "abc", {{"", false, 0, "abc"}}},
};

TEST(ControlarNumeroNFCe, Sequencias) {
  for (const CasoNumeracao& c : kCasos) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_numeracao");
    const auto arquivo = pasta / kArquivoNumeracao;
    if (c.inicial != nullptr) GravarArquivo(arquivo, Arquivo(c.inicial));
    for (const Passo& p : c.passos) {
      SCOPED_TRACE(p.numero);
      EXPECT_EQ(ControlarNumeroNFCe(arquivo, p.numero, p.incrementar), p.retorno);
      EXPECT_EQ(LerArquivo(arquivo), Arquivo(p.gravado));
    }
  }
}

TEST(ControlarNumeroNFCe, GravaSoQuandoOTextoMuda) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  // Written by hand on Windows: BOM, another key, LF ends. An unchanged number leaves it as is.
  const std::string original = "\xEF\xBB\xBF[NFCe]\nNumero=9\nSerie=1\n";
  GravarArquivo(arquivo, original);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "9", false), 9);
  EXPECT_EQ(LerArquivo(arquivo), original);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", true), 10);
  EXPECT_EQ(LerArquivo(arquivo), "[NFCe]\r\nNumero=10\r\nSerie=1\r\n");  // the other key kept
}

TEST(ControlarNumeroNFCe, TextoQueNaoEhNumeroEhRecusado) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  GravarArquivo(arquivo, Arquivo("150"));
  for (const char* invalido : {"abc", "15a", "-5", "1.5", "99999999999"}) {
    SCOPED_TRACE(invalido);
    EXPECT_THROW(ControlarNumeroNFCe(arquivo, invalido, false), EConvertError);
    EXPECT_EQ(LerArquivo(arquivo), Arquivo("150"));  // nothing written
  }
  // a stored text that is no number: the next issue must not start again from 1
  GravarArquivo(arquivo, Arquivo("abc"));
  try {
    ControlarNumeroNFCe(arquivo, "", true);
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_NE(std::string(e.what()).find("guarda um número de NFC-e inválido: \"abc\""),
              std::string::npos);
  }
  EXPECT_EQ(LerArquivo(arquivo), Arquivo("abc"));
  // the user may correct it by typing the right number
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "151", false), 151);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", true), 152);
}

TEST(ControlarNumeroNFCe, TomadoresSimultaneosNuncaRepetemNumero) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  constexpr int kTomadores = 4, kVezes = 40;
  std::vector<std::vector<int>> tomados(kTomadores);
  std::vector<std::thread> threads;
  for (int t = 0; t < kTomadores; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kVezes; ++i) tomados[t].push_back(ControlarNumeroNFCe(arquivo, "", true));
    });
  for (std::thread& t : threads) t.join();
  std::set<int> todos;
  for (const auto& v : tomados) todos.insert(v.begin(), v.end());
  EXPECT_EQ(todos.size(), static_cast<std::size_t>(kTomadores * kVezes));
  EXPECT_EQ(*todos.begin(), 1);
  EXPECT_EQ(*todos.rbegin(), kTomadores * kVezes);
  EXPECT_EQ(LerArquivo(arquivo), Arquivo(std::to_string(kTomadores * kVezes).c_str()));
}

TEST(ControlarNumeroNFCe, TravaPresaFazDesistirComMensagem) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  GravarArquivo(arquivo, Arquivo("5"));
  const int fd = ::open(arquivo.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock trava = {};
  trava.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &trava), 0);
  try {
    ControlarNumeroNFCe(arquivo, "", true, std::chrono::milliseconds(100));
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_NE(std::string(e.what()).find("está bloqueado por outro programa"), std::string::npos);
  }
  ::close(fd);
  EXPECT_EQ(LerArquivo(arquivo), Arquivo("5"));
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", true), 6);
}

// A number held for one document: the next one (above a number found taken, when that is
// more), the file locked while it is held (a taker gives up meanwhile), written only when
// confirmed; dropped, the file is as it was and the next taker gets the same number.
TEST(TReservaNumeroNFCe, NumeroGravadoSoAoConfirmar) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  GravarArquivo(arquivo, kArquivoComSerie);
  {
    TReservaNumeroNFCe reserva(arquivo);
    EXPECT_EQ(reserva.Numero(), 11);
    EXPECT_THROW(ControlarNumeroNFCe(arquivo, "", true, std::chrono::milliseconds(100)), EZeltException);
    EXPECT_THROW(TReservaNumeroNFCe(arquivo, std::chrono::milliseconds(100)), EZeltException);
  }  // dropped: a refused document uses no number
  EXPECT_EQ(LerArquivo(arquivo), kArquivoComSerie);
  {
    TReservaNumeroNFCe reserva(arquivo);
    EXPECT_EQ(reserva.Numero(), 11);
    reserva.Confirmar();
    EXPECT_EQ(LerArquivo(arquivo), "[NFCe]\r\nNumero=11\r\nSerie=1\r\n");
    EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", false, std::chrono::milliseconds(100)), 11);  // let go
    EXPECT_THROW(reserva.Confirmar(), EZeltException);
  }
  {
    TReservaNumeroNFCe acima(arquivo, std::chrono::seconds(10), 20);  // 20 found taken
    EXPECT_EQ(acima.Numero(), 21);
  }
  {
    TReservaNumeroNFCe abaixo(arquivo, std::chrono::seconds(10), 5);
    EXPECT_EQ(abaixo.Numero(), 12);
  }
  GravarArquivo(arquivo, "[NFCe]\nNumero=abc\n");
  EXPECT_THROW(TReservaNumeroNFCe{arquivo}, EZeltException);
  EXPECT_EQ(LerArquivo(arquivo), "[NFCe]\nNumero=abc\n");
}

// Two tills on one file: each reservation writes the number with the till's mark, in one
// write, beside the other tills' marks; the till's last reservation is what its mark says. A
// give-back takes the number and the till's mark back together, and only when both are still
// that till's: a number another till moved the file to (or that was never this till's) stays.
TEST(TReservaNumeroNFCe, MarcaDeCadaCaixaNoArquivo) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  GravarArquivo(arquivo, kArquivoComSerie);
  std::vector<std::pair<int, int>> vistos;  // (file, mark) each reservation read
  const TUltimoNumeroUsado olhar = [&](int doArquivo, int marca) {
    vistos.emplace_back(doArquivo, marca);
    return doArquivo;
  };
  for (const char* caixa : {"aaaa", "bbbb", "aaaa"}) {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, olhar, caixa);
    r.Confirmar();
  }
  EXPECT_EQ(vistos, (std::vector<std::pair<int, int>>{{10, 0}, {11, 0}, {12, 11}}));
  EXPECT_EQ(LerArquivo(arquivo),
            "[NFCe]\r\nNumero=13\r\nSerie=1\r\n\r\n[Caixas]\r\naaaa=13\r\nbbbb=12\r\n");
  // What the sales systems read is untouched by the marks.
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", false), 13);

  EXPECT_FALSE(DevolverNumeroNFCe(arquivo, 13, 12, std::chrono::seconds(1), {}, "bbbb"));
  EXPECT_FALSE(DevolverNumeroNFCe(arquivo, 12, 11, std::chrono::seconds(1), {}, "bbbb"));
  EXPECT_TRUE(DevolverNumeroNFCe(arquivo, 13, 12, std::chrono::seconds(1), {}, "aaaa"));
  EXPECT_EQ(LerArquivo(arquivo),
            "[NFCe]\r\nNumero=12\r\nSerie=1\r\n\r\n[Caixas]\r\nbbbb=12\r\n");
  // Till b takes 13 now: a's give-back of 13, were it tried again, is no longer a's to make.
  {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, olhar, "bbbb");
    EXPECT_EQ(r.Numero(), 13);
    r.Confirmar();
  }
  EXPECT_FALSE(DevolverNumeroNFCe(arquivo, 13, 12, std::chrono::seconds(1), {}, "aaaa"));
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", false), 13);
}

// One name per program folder, the same at every call; another folder, another name. A program
// folder copied whole carries its identity along: nothing of the machine or the path binds it
// (two tills carrying one are found out by the numbering file's proofs).
TEST(TReservaNumeroNFCe, IdentidadeDoCaixaPorPasta) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  fs::create_directories(pasta / "caixa1");
  fs::create_directories(pasta / "caixa2");
  const std::string a = IdentidadeDoCaixa(pasta / "caixa1");
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_EQ(IdentidadeDoCaixa(pasta / "caixa1" / ".." / "caixa1"), a);
  EXPECT_NE(IdentidadeDoCaixa(pasta / "caixa2"), a);
  fs::create_directories(pasta / "caixa3");
  fs::copy_file(pasta / "caixa1" / kArquivoCaixa, pasta / "caixa3" / kArquivoCaixa);
  EXPECT_EQ(IdentidadeDoCaixa(pasta / "caixa3"), a);
  EXPECT_EQ(IdentidadeDoCaixa(pasta / "caixa1"), a);
}

struct CasoLimite {
  const char* nome;
  const char* arquivo;
  int proximo;        // 0: refused
  const char* falha;  // a part of the refusal's text
};

// The next number is above the file's number and every till's mark; a number past an NFC-e's
// range, stored or as a mark, is refused with what it is (nothing written), and so is a next
// number past it; a mark that is no number is no mark.
const CasoLimite kLimites[] = {
    {"marca de outro caixa acima do Numero", "[NFCe]\nNumero=1\n[Caixas]\noutro=5\n", 6, ""},
    {"marca que não é número", "[NFCe]\nNumero=3\n[Caixas]\noutro=abc\n", 4, ""},
    {"o último número de uma NFC-e", "[NFCe]\nNumero=999999998\n", 999999999, ""},
    {"Numero=2147483647", "[NFCe]\nNumero=2147483647\n", 0,
     "guarda o número de NFC-e 2147483647, acima do maior"},
    {"Numero com 20 algarismos", "[NFCe]\nNumero=99999999999999999999\n", 0, "acima do maior"},
    {"numeração no fim", "[NFCe]\nNumero=999999999\n", 0, "chegou ao fim"},
    {"marca fora da faixa", "[NFCe]\nNumero=3\n[Caixas]\noutro=2147483648\n", 0,
     "a linha outro=2147483648"},
};

TEST(TReservaNumeroNFCe, AcimaDeTodasAsMarcasEDentroDaFaixa) {
  for (const CasoLimite& c : kLimites) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_numeracao");
    const auto arquivo = pasta / kArquivoNumeracao;
    GravarArquivo(arquivo, c.arquivo);
    if (c.proximo > 0) {
      TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, TUltimoNumeroUsado(), "meu");
      EXPECT_EQ(r.Numero(), c.proximo);
      continue;
    }
    try {
      TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, TUltimoNumeroUsado(), "meu");
      ADD_FAILURE() << "reservado " << r.Numero();
    } catch (const EZeltException& e) {
      EXPECT_NE(std::string(e.what()).find(c.falha), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("nenhum número foi tomado"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(LerArquivo(arquivo), c.arquivo);
  }
  // A number typed past the range is refused as the typing of no number.
  teste::PastaDescartavel pasta("zelt_numeracao");
  EXPECT_THROW(ControlarNumeroNFCe(pasta / kArquivoNumeracao, "1000000000", false), EConvertError);
}

// What a broken writer put in the file costs a reservation only up to a bound, and is gone once
// the file is written again: a 20 MB key and 50,000 till lines leave the section [NFCe] and
// the highest marks (this till's among them); a file whose first megabyte holds no Numero is
// refused, untouched.
TEST(TReservaNumeroNFCe, ArquivoInchadoLidoERegravadoComLimite) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  std::string inchado = "[NFCe]\r\nNumero=7\r\nLixo=" + std::string(20 << 20, 'x') +
                        "\r\n[Caixas]\r\nmeu=6\r\n";
  for (int i = 0; i < 50000; ++i) inchado += "c" + std::to_string(i) + "=" + std::to_string(i % 7) + "\r\n";
  GravarArquivo(arquivo, inchado);
  {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, TUltimoNumeroUsado(), "meu");
    EXPECT_EQ(r.Numero(), 8);
    r.Confirmar();
  }
  const std::string depois = LerArquivo(arquivo);
  EXPECT_LT(depois.size(), 16u * 1024) << depois.substr(0, 200);
  EXPECT_TRUE(depois.starts_with("[NFCe]\r\nNumero=8\r\n")) << depois.substr(0, 200);
  EXPECT_NE(depois.find("\r\nmeu=8\r\n"), std::string::npos);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", true), 9);

  const std::string semNumero = "[Outra]\nLixo=" + std::string(2 << 20, 'y') + "\n[NFCe]\nNumero=4\n";
  GravarArquivo(arquivo, semNumero);
  try {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, TUltimoNumeroUsado(), "meu");
    ADD_FAILURE() << "reservado " << r.Numero();
  } catch (const EZeltException& e) {
    EXPECT_NE(std::string(e.what()).find("sem o número da última NFC-e"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(LerArquivo(arquivo), semNumero);
}

// A FIFO or a folder under the file's name is refused at once, saying what it is; nothing is
// created or numbered.
TEST(TReservaNumeroNFCe, SoArquivoComum) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  ASSERT_EQ(::mkfifo(arquivo.c_str(), 0600), 0);
  for (const char* oQue : {"FIFO", "pasta"}) {
    SCOPED_TRACE(oQue);
    try {
      TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, TUltimoNumeroUsado(), "meu");
      ADD_FAILURE() << "reservado " << r.Numero();
    } catch (const EZeltException& e) {
      EXPECT_NE(std::string(e.what()).find(oQue), std::string::npos) << e.what();
    }
    EXPECT_THROW(ControlarNumeroNFCe(arquivo, "", false), EZeltException);
    fs::remove(arquivo);
    fs::create_directory(arquivo);
  }
}

// The proof of a reservation goes into the file beside the till's mark, is told to the
// reservation that follows, and a give-back whose proof is not the file's is refused: the
// number was moved to by another reservation under the same name.
TEST(TReservaNumeroNFCe, ProvaDaReservaAoLadoDaMarca) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  GravarArquivo(arquivo, "[NFCe]\nNumero=10\n");
  {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, TUltimoNumeroUsado(), "aaaa");
    r.Confirmar("0123456789abcdef");
  }
  EXPECT_EQ(LerArquivo(arquivo),
            "[NFCe]\r\nNumero=11\r\n\r\n[Caixas]\r\naaaa=11\r\n\r\n[Reservas]\r\n"
            "aaaa=0123456789abcdef\r\n");
  TMarcasDaNumeracao vistas;
  {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0,
                         TAcertoDaNumeracao([&](const TMarcasDaNumeracao& m) {
                           vistas = m;
                           return m.Numero;
                         }),
                         "bbbb");
  }
  EXPECT_EQ(vistas.Numero, 11);
  EXPECT_EQ(vistas.Marca, 0);
  EXPECT_EQ(vistas.Caixas.at("aaaa"), std::make_pair(11, std::string("0123456789abcdef")));
  EXPECT_FALSE(DevolverNumeroNFCe(arquivo, 11, 10, std::chrono::seconds(1), {}, "aaaa",
                                  "fedcba9876543210"));
  EXPECT_TRUE(DevolverNumeroNFCe(arquivo, 11, 10, std::chrono::seconds(1), {}, "aaaa",
                                 "0123456789abcdef"));
  EXPECT_EQ(LerArquivo(arquivo), "[NFCe]\r\nNumero=10\r\n");
}

// The place of a till's mark goes beside it, is told to the next reservation with every mark
// (a mark past the range set apart, for the till to refuse with what it knows), goes with the
// till's give-back, and is taken out only when it is the place given: a till that left a name
// (set up from another's disk) frees it at its next reservation or at once.
TEST(TReservaNumeroNFCe, LugarAoLadoDaMarca) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  const std::string aqui = "00000000000000aa;caixa;/opt/nfce";
  const std::string ali = "00000000000000bb;caixa;/opt/nfce";
  GravarArquivo(arquivo, "[NFCe]\nNumero=10\n[Caixas]\naaaa=9\nbbbb=10\nfora=1000000000\n"
                         "[Lugares]\nbbbb=" + aqui + "\naaaa=a\tb\n");
  TMarcasDaNumeracao vistas;
  try {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0,
                         TAcertoDaNumeracao([&](const TMarcasDaNumeracao& m) {
                           vistas = m;
                           return m.Numero;
                         }),
                         "aaaa");
    // Told first; the reservation itself refuses the line past the range.
    ADD_FAILURE() << "reservado " << r.Numero();
  } catch (const EZeltException& e) {
    EXPECT_NE(std::string(e.what()).find("a linha fora=1000000000"), std::string::npos) << e.what();
  }
  EXPECT_EQ(vistas.ForaDaFaixa, (std::map<std::string, std::string>{{"fora", "1000000000"}}));
  EXPECT_EQ(vistas.Lugares, (std::map<std::string, std::string>{{"bbbb", aqui}}));
  EXPECT_EQ(LerMarcasDaNumeracao(arquivo).Lugares, vistas.Lugares);

  GravarArquivo(arquivo, "[NFCe]\nNumero=10\n[Caixas]\nbbbb=10\n[Lugares]\nbbbb=" + aqui + "\n");
  {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, TUltimoNumeroUsado(), "aaaa");
    r.Confirmar("0123456789abcdef", ali, "bbbb");  // bbbb's place is not this till's: it stays
  }
  EXPECT_EQ(LerMarcasDaNumeracao(arquivo).Lugares,
            (std::map<std::string, std::string>{{"aaaa", ali}, {"bbbb", aqui}}));
  EXPECT_FALSE(SoltarLugarDoCaixa(arquivo, "bbbb", ali));
  EXPECT_TRUE(SoltarLugarDoCaixa(arquivo, "bbbb", aqui));
  {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, TUltimoNumeroUsado(), "bbbb");
    r.Confirmar("0123456789abcdef", aqui, "aaaa");  // aaaa's place is not this one's either
  }
  EXPECT_EQ(LerArquivo(arquivo),
            "[NFCe]\r\nNumero=12\r\n\r\n[Caixas]\r\naaaa=11\r\nbbbb=12\r\n\r\n[Reservas]\r\n"
            "aaaa=0123456789abcdef\r\nbbbb=0123456789abcdef\r\n\r\n[Lugares]\r\naaaa=" + ali +
            "\r\nbbbb=" + aqui + "\r\n");
  {
    TReservaNumeroNFCe r(arquivo, std::chrono::seconds(1), 0, TUltimoNumeroUsado(), "cccc");
    r.Confirmar("0123456789abcdef", ali, "aaaa");  // the till that left aaaa frees its place
  }
  EXPECT_EQ(LerMarcasDaNumeracao(arquivo).Lugares,
            (std::map<std::string, std::string>{{"bbbb", aqui}, {"cccc", ali}}));
  EXPECT_TRUE(DevolverNumeroNFCe(arquivo, 13, 12, std::chrono::seconds(1), {}, "cccc",
                                 "0123456789abcdef"));
  EXPECT_EQ(LerMarcasDaNumeracao(arquivo).Lugares,
            (std::map<std::string, std::string>{{"bbbb", aqui}}));
}

struct CasoAvanco {
  const char* nome;
  const char* inicial;  // the whole file; nullptr: no file
  int numero;
  int retorno;          // -1: raises
  const char* depois;   // the whole file afterwards
};

// Written with LF ends and another key: any write would give CR LF ends.
constexpr const char* kDez = "[NFCe]\nNumero=10\nSerie=1\n";

const CasoAvanco kAvancos[] = {
    {"abaixo do guardado: nada gravado", kDez, 3, 10, kDez},
    {"igual ao guardado: nada gravado", kDez, 10, 10, kDez},
    {"007 guardado e 7: o mesmo número", "[NFCe]\nNumero=007\n", 7, 7, "[NFCe]\nNumero=007\n"},
    {"acima do guardado: gravado, a outra chave mantida", kDez, 12, 12,
     "[NFCe]\r\nNumero=12\r\nSerie=1\r\n"},
    {"sem arquivo: criado com o número", nullptr, 7, 7, "[NFCe]\r\nNumero=7\r\n"},
    {"sem arquivo, número negativo: criado com 0", nullptr, -1, 0, "[NFCe]\r\nNumero=0\r\n"},
    {"guardado em branco conta como 0", "[NFCe]\nNumero=\n", 4, 4, "[NFCe]\r\nNumero=4\r\n"},
    {"guardado que não é número: deixado, e a falha dita", "[NFCe]\nNumero=abc\n", 12, -1,
     "[NFCe]\nNumero=abc\n"},
};

TEST(AvancarNumeroNFCe, SoGravaNumeroAcimaDoGuardado) {
  for (const CasoAvanco& c : kAvancos) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_numeracao");
    const auto arquivo = pasta / kArquivoNumeracao;
    if (c.inicial != nullptr) GravarArquivo(arquivo, c.inicial);
    if (c.retorno < 0) {
      try {
        AvancarNumeroNFCe(arquivo, c.numero);
        ADD_FAILURE() << "sem exceção";
      } catch (const EZeltException& e) {
        EXPECT_NE(std::string(e.what()).find("guarda um número de NFC-e inválido: \"abc\""),
                  std::string::npos);
      }
    } else {
      EXPECT_EQ(AvancarNumeroNFCe(arquivo, c.numero), c.retorno);
    }
    EXPECT_EQ(LerArquivo(arquivo), c.depois);
  }
}

// What four overlapping issues did: each read 0 at its start, took its number, and stored
// max(what it read, its own) at its end, the one that took 4 ending first.
TEST(AvancarNumeroNFCe, EmissoesQueTerminamForaDeOrdem) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  std::vector<int> tomados;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", false), i);
    tomados.push_back(ControlarNumeroNFCe(arquivo, "", true));
  }
  for (const int n : {4, 1, 2, 3}) EXPECT_EQ(AvancarNumeroNFCe(arquivo, std::max(0, n)), 4);
  EXPECT_EQ(LerArquivo(arquivo), Arquivo("4"));
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", true), 5);
}

// Runs f(0) ... f(n - 1) at once, in threads or in child processes; in a child, whatever f
// raises fails the run.
void EmParalelo(int n, bool processos, const std::function<void(int)>& f) {
  if (!processos) {
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) threads.emplace_back(f, i);
    for (std::thread& t : threads) t.join();
    return;
  }
  std::vector<pid_t> filhos;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int codigo = 0;
      try {
        f(i);
      } catch (...) {
        codigo = 1;
      }
      ::_exit(codigo);  // no test teardown, no leak report in the copy
    }
    filhos.push_back(pid);
  }
  for (const pid_t pid : filhos) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// Takers and advances over one folder at once, each advance one past the number just taken
// (as a person's number typed ahead of the file): an advance that read the file apart from
// its write would take it back below a number stored in between, so that a take would not
// be above what its taker had already seen stored, and later takes would repeat numbers.
TEST(AvancarNumeroNFCe, ConcorrentesNuncaVoltamONumero) {
  struct Modo {
    const char* nome;
    bool processos;
  };
  for (const Modo m : {Modo{"threads", false}, Modo{"processos", true}}) {
    SCOPED_TRACE(m.nome);
    teste::PastaDescartavel pasta("zelt_numeracao");
    const auto arquivo = pasta / kArquivoNumeracao;
    constexpr int kConcorrentes = 8, kVezes = 60;
    EmParalelo(kConcorrentes, m.processos, [&](int c) {
      std::string tomados;
      int visto = 0;  // the highest number this one has seen stored
      for (int i = 0; i < kVezes; ++i) {
        const int n = ControlarNumeroNFCe(arquivo, "", true);
        tomados += std::to_string(n) + (n > visto ? "\n" : " voltou\n");
        const int depois = AvancarNumeroNFCe(arquivo, n + 1);
        if (depois < n + 1) tomados += "abaixo\n";
        visto = std::max(n, depois);
      }
      teste::GravarArquivo(pasta / ("tomados" + std::to_string(c)), tomados);
    });
    std::multiset<std::string> todos;
    int maior = 0;
    for (int c = 0; c < kConcorrentes; ++c) {
      std::istringstream s(LerArquivo(pasta / ("tomados" + std::to_string(c))));
      for (std::string l; std::getline(s, l);) {
        if (l == "abaixo" || l.ends_with(" voltou")) {
          ADD_FAILURE() << (l == "abaixo" ? "um avanço devolveu um número abaixo do seu"
                                          : l + ": não está acima do que este já tinha visto");
          continue;
        }
        EXPECT_EQ(todos.count(l), 0u) << l << " repetido";
        todos.insert(l);
        maior = std::max(maior, std::stoi(l));
      }
    }
    EXPECT_EQ(todos.size(), static_cast<std::size_t>(kConcorrentes * kVezes));
    // the last taker's advance is the last write
    EXPECT_EQ(LerArquivo(arquivo), Arquivo(std::to_string(maior + 1).c_str()));
  }
}

}  // namespace
}  // namespace zelt::nfce
