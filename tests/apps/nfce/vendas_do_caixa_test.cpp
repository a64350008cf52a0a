// tests/apps/nfce/vendas_do_caixa_test.cpp
// The till's record of its sales beside the documents: one file per sale, found again by the
// sale number as written, whatever the number holds.
#include "apps/nfce/vendas_do_caixa.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/documento_nfce.hpp"
#include "platform/core/exceptions.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

std::string ChaveDeTeste(char digito) { return std::string(43, '3') + digito; }

// Numbers that differ only where a document's text filter would make them alike (a TAB and a
// blank, an accent and its letter, case) each have a record of their own, found again by the
// number exactly as the sales system wrote it (trimmed as every road trims it); keys are kept
// oldest first, once each; the record's name is a plain file name.
TEST(VendasDoCaixa, CadaNumeroComoEscritoTemOSeuRegistro) {
  teste::PastaDescartavel pasta;
  const std::string caixa = "0123456789abcdef";
  const std::vector<std::string> numeros = {"7851",   "78 51",     "78\t51", "Çüé",  "Cue",
                                            "cue",    "<&>\"'/..", "-12",    "0007851"};
  std::set<fs::path> nomes;
  for (std::size_t i = 0; i < numeros.size(); ++i) {
    SCOPED_TRACE(numeros[i]);
    const fs::path arquivo = ArquivoDaVenda(*pasta, caixa, numeros[i]);
    EXPECT_EQ(arquivo.parent_path(), *pasta / ("Caixa-" + caixa));
    EXPECT_EQ(arquivo.extension(), ".venda");
    EXPECT_EQ(arquivo.stem().string().find_first_not_of("0123456789abcdef"), std::string::npos);
    nomes.insert(arquivo);
    GravarChaveDaVenda(*pasta, caixa, numeros[i], ChaveDeTeste(static_cast<char>('0' + i)));
  }
  EXPECT_EQ(nomes.size(), numeros.size());
  for (std::size_t i = 0; i < numeros.size(); ++i)
    EXPECT_EQ(ChavesDaVenda(*pasta, caixa, "  " + numeros[i] + " "),
              std::vector<std::string>{ChaveDeTeste(static_cast<char>('0' + i))})
        << numeros[i];

  // A second document of a sale (a contingency one, a renumbered one) is added after the first;
  // the same key twice is kept once. The file is owner-only, like every record of the till.
  GravarChaveDaVenda(*pasta, caixa, "7851", ChaveDeTeste('9'));
  GravarChaveDaVenda(*pasta, caixa, "7851", ChaveDeTeste('0'));
  EXPECT_EQ(ChavesDaVenda(*pasta, caixa, "7851"),
            (std::vector<std::string>{ChaveDeTeste('0'), ChaveDeTeste('9')}));
  struct stat st {};
  ASSERT_EQ(::stat(ArquivoDaVenda(*pasta, caixa, "7851").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another till's record is its own; an unknown sale has none.
  EXPECT_TRUE(ChavesDaVenda(*pasta, "fedcba9876543210", "7851").empty());
  EXPECT_TRUE(ChavesDaVenda(*pasta, caixa, "9999").empty());
  // A number the record cannot name is refused, never cut to another sale's name.
  EXPECT_TRUE(ArquivoDaVenda(*pasta, caixa, "").empty());
  EXPECT_TRUE(ArquivoDaVenda(*pasta, caixa, std::string(kTamanhoMaximoDaVenda + 1, '1')).empty());
  EXPECT_THROW(GravarChaveDaVenda(*pasta, caixa, std::string(kTamanhoMaximoDaVenda + 1, '1'),
                                  ChaveDeTeste('1')),
               std::exception);
}

// What is not the till's writing reads as nothing: lines that are no key, a folder or a FIFO
// under a record's name (read at once, never waited on); the count of documents beside them
// reads back, and a broken one is none.
TEST(VendasDoCaixa, RegistroEstranhoLidoComoNadaEContagem) {
  teste::PastaDescartavel pasta;
  const std::string caixa = "0123456789abcdef";
  const fs::path arquivo = ArquivoDaVenda(*pasta, caixa, "10");
  fs::create_directories(arquivo.parent_path());
  teste::GravarArquivo(arquivo, "lixo\n" + ChaveDeTeste('1') + "\r\n123\n" + ChaveDeTeste('1') +
                                    "5\n" + ChaveDeTeste('2') + "\n");
  EXPECT_EQ(ChavesDaVenda(*pasta, caixa, "10"),
            (std::vector<std::string>{ChaveDeTeste('1'), ChaveDeTeste('2')}));
  fs::create_directory(ArquivoDaVenda(*pasta, caixa, "11"));
  EXPECT_TRUE(ChavesDaVenda(*pasta, caixa, "11").empty());
  ASSERT_EQ(::mkfifo(ArquivoDaVenda(*pasta, caixa, "12").c_str(), 0600), 0);
  EXPECT_TRUE(ChavesDaVenda(*pasta, caixa, "12").empty());

  EXPECT_EQ(DocumentosNaPastaDoCaixa(*pasta, caixa), -1);
  GravarDocumentosNaPastaDoCaixa(*pasta, caixa, 41);
  EXPECT_EQ(DocumentosNaPastaDoCaixa(*pasta, caixa), 41);
  EXPECT_EQ(DocumentosNaPastaDoCaixa(*pasta, "fedcba9876543210"), -1);
  teste::GravarArquivo(PastaDasVendas(*pasta, caixa) / kArquivoDocumentosDoCaixa, "abc");
  EXPECT_EQ(DocumentosNaPastaDoCaixa(*pasta, caixa), -1);
  // The largest count a file can hold is no count the till wrote: adding one to it must not
  // overflow.
  teste::GravarArquivo(PastaDasVendas(*pasta, caixa) / kArquivoDocumentosDoCaixa,
                       "9223372036854775807\n");
  EXPECT_EQ(DocumentosNaPastaDoCaixa(*pasta, caixa), -1);
  // Every count stops at its stated top, 999,999,999,999, and stays there; one past it was not
  // written by the till.
  GravarDocumentosNaPastaDoCaixa(*pasta, caixa, 1000000000000LL);
  EXPECT_EQ(teste::LerArquivo(PastaDasVendas(*pasta, caixa) / kArquivoDocumentosDoCaixa),
            "999999999999\n");
  EXPECT_EQ(DocumentosNaPastaDoCaixa(*pasta, caixa), 999999999999LL);
  teste::GravarArquivo(PastaDasVendas(*pasta, caixa) / kArquivoDocumentosDoCaixa, "1000000000000\n");
  EXPECT_EQ(DocumentosNaPastaDoCaixa(*pasta, caixa), -1);
}

// The documents a till that left the identity took along: each till that leaves it adds its
// keys, a key named before keeps the till that named it first, and lines that are no key and
// identity (or name the identity itself) are skipped; a link in the list's place is not read.
TEST(VendasDoCaixa, LevadasSomamSemTrocarQuemLevou) {
  teste::PastaDescartavel pasta;
  const std::string caixa = "0123456789abcdef", copia = "1111111111111111", outra = "2222222222222222";
  EXPECT_TRUE(LevadasDaPastaDoCaixa(*pasta, caixa).empty());
  GravarLevadasNaPastaDoCaixa(*pasta, caixa, copia, {ChaveDeTeste('1'), ChaveDeTeste('2'), "lixo"});
  GravarLevadasNaPastaDoCaixa(*pasta, caixa, outra, {ChaveDeTeste('2'), ChaveDeTeste('3')});
  EXPECT_EQ(LevadasDaPastaDoCaixa(*pasta, caixa),
            (std::map<std::string, std::string>{
                {ChaveDeTeste('1'), copia}, {ChaveDeTeste('2'), copia}, {ChaveDeTeste('3'), outra}}));
  const fs::path arquivo = PastaDasVendas(*pasta, caixa) / kArquivoLevadasDoCaixa;
  teste::GravarArquivo(arquivo, ChaveDeTeste('4') + "\n" + ChaveDeTeste('5') + " " + caixa + "\n" +
                                    ChaveDeTeste('6') + " xyz\n" + ChaveDeTeste('7') + "  " + copia +
                                    "\r\n");
  EXPECT_EQ(LevadasDaPastaDoCaixa(*pasta, caixa),
            (std::map<std::string, std::string>{{ChaveDeTeste('7'), copia}}));
  const fs::path fora = *pasta / "fora";
  teste::GravarArquivo(fora, ChaveDeTeste('8') + " " + copia + "\n");
  fs::remove(arquivo);
  fs::create_symlink(fora, arquivo);
  EXPECT_TRUE(LevadasDaPastaDoCaixa(*pasta, caixa).empty());
}

struct CasoPastaDoCaixa {
  const char* nome;
  std::function<void(const fs::path& pasta, const fs::path& fora)> preparar;
  const char* falha;  // a part of the refusal
};

// The till's folder in the save folder is a real folder inside it: a link to a folder outside
// (or to a file, or dangling) and a file under its name are refused by every write with what to
// do, nothing lands outside, and nothing is read through them.
TEST(VendasDoCaixa, PastaDoCaixaSoPastaDeVerdade) {
  const std::string caixa = "0123456789abcdef";
  const CasoPastaDoCaixa casos[] = {
      {"atalho para pasta fora",
       [&](const fs::path& p, const fs::path& fora) {
         fs::create_symlink(fora, p / ("Caixa-" + caixa));
       },
       "é um atalho (link simbólico) para"},
      {"atalho solto",
       [&](const fs::path& p, const fs::path& fora) {
         fs::create_symlink(fora / "nada", p / ("Caixa-" + caixa));
       },
       "atalho"},
      {"arquivo no lugar da pasta",
       [&](const fs::path& p, const fs::path&) {
         teste::GravarArquivo(p / ("Caixa-" + caixa), "x");
       },
       "não é uma pasta"},
  };
  for (const CasoPastaDoCaixa& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta;
    teste::PastaDescartavel fora;
    // What a link would read: a record and a count of another's.
    fs::create_directories(*fora);
    teste::GravarArquivo(*fora / kArquivoDocumentosDoCaixa, "7\n");
    teste::GravarArquivo(*fora / kArquivoReservaDoCaixa,
                         "3 00000000000000ff " + ChaveDeTeste('1') + " 2 aberta\n");
    teste::GravarArquivo(*fora / kArquivoIdentidadeDoCaixa, "[Caixa]\r\nId=" + caixa + "\r\n");
    c.preparar(*pasta, *fora);
    const auto recusa = [&](const std::function<void()>& gravar) {
      try {
        gravar();
        ADD_FAILURE() << "gravado";
      } catch (const EZeltException& e) {
        EXPECT_NE(std::string(e.what()).find(c.falha), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("nada foi gravado"), std::string::npos) << e.what();
      }
    };
    recusa([&] { GravarChaveDaVenda(*pasta, caixa, "10", ChaveDeTeste('2')); });
    recusa([&] { GravarDocumentosNaPastaDoCaixa(*pasta, caixa, 8); });
    recusa([&] { GravarReservaDoCaixa(*pasta, caixa, {4, "00000000000000aa", ChaveDeTeste('3'), 2, "l"}); });
    recusa([&] { GravarIdentidadeNaPastaDoCaixa(*pasta, caixa, "[Caixa]\r\n"); });
    EXPECT_EQ(DocumentosNaPastaDoCaixa(*pasta, caixa), -1);
    EXPECT_FALSE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
    EXPECT_FALSE(UltimaReservaDoCaixa(*pasta, caixa).has_value());
    EXPECT_EQ(IdentidadeNaPastaDoCaixa(*pasta, caixa), "");
    EXPECT_TRUE(CaixasComPastaNaPastaSalvar(*pasta, 10).empty());
    EXPECT_TRUE(ChavesDaVenda(*pasta, caixa, "10").empty());
    // Nothing written outside.
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(*fora)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{kArquivoDocumentosDoCaixa, kArquivoIdentidadeDoCaixa,
                                               kArquivoReservaDoCaixa}));
    EXPECT_EQ(teste::LerArquivo(*fora / kArquivoDocumentosDoCaixa), "7\n");
  }
}

// The till's open reservation beside its documents: read back while no document of its number
// was saved; marked so for its own number only (a later reservation's record is not touched by
// an earlier run's mark); a record that is not whole, or not the till's writing, is none.
TEST(VendasDoCaixa, ReservaAbertaAteODocumento) {
  teste::PastaDescartavel pasta;
  const std::string caixa = "0123456789abcdef";
  EXPECT_FALSE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
  // The place of the till that made it, as the record keeps it: one line, spaces and all.
  const std::string lugar = "ab-cd;caixa da frente;/opt/nfce loja\n2";
  GravarReservaDoCaixa(*pasta, caixa, {151, "feedbeef00112233", ChaveDeTeste('1'), 2, lugar});
  const auto aberta = ReservaAbertaDoCaixa(*pasta, caixa);
  ASSERT_TRUE(aberta.has_value());
  EXPECT_EQ(aberta->Numero, 151);
  // The proof itself is never written beside the documents: its digest is.
  EXPECT_EQ(aberta->Prova, ResumoDaProva("feedbeef00112233"));
  EXPECT_EQ(ResumoDaProva("feedbeef00112233").size(), 32u);
  EXPECT_EQ(teste::LerArquivo(PastaDasVendas(*pasta, caixa) / kArquivoReservaDoCaixa).find("feedbeef"),
            std::string::npos);
  EXPECT_EQ(aberta->Chave, ChaveDeTeste('1'));
  EXPECT_EQ(aberta->Ambiente, 2);
  EXPECT_EQ(aberta->Lugar, "ab-cd;caixa da frente;/opt/nfce loja?2");
  EXPECT_EQ(aberta->Lugar, LugarNumaLinha(lugar));
  EXPECT_FALSE(ReservaAbertaDoCaixa(*pasta, "fedcba9876543210").has_value());
  struct stat st {};
  ASSERT_EQ(::stat((PastaDasVendas(*pasta, caixa) / kArquivoReservaDoCaixa).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ReservaComDocumento(*pasta, caixa, 150);
  EXPECT_TRUE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
  ReservaComDocumento(*pasta, caixa, 151);
  EXPECT_FALSE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
  ReservaComDocumento(*pasta, caixa, 151);  // once more: nothing to mark
  EXPECT_FALSE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
  // Who reserved last stays known once the document was saved; a till that left the identity
  // takes its place out (only its own).
  ASSERT_TRUE(UltimaReservaDoCaixa(*pasta, caixa).has_value());
  EXPECT_EQ(UltimaReservaDoCaixa(*pasta, caixa)->Lugar, LugarNumaLinha(lugar));
  EXPECT_FALSE(SoltarLugarDaReserva(*pasta, caixa, "ab-cd;outro;/opt/nfce"));
  EXPECT_TRUE(SoltarLugarDaReserva(*pasta, caixa, lugar));
  EXPECT_EQ(UltimaReservaDoCaixa(*pasta, caixa)->Lugar, "");
  EXPECT_EQ(UltimaReservaDoCaixa(*pasta, caixa)->Numero, 151);
  EXPECT_FALSE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());

  const fs::path arquivo = PastaDasVendas(*pasta, caixa) / kArquivoReservaDoCaixa;
  for (const std::string& estranho :
       {std::string("151 feedbeef00112233 ") + ChaveDeTeste('1') + " 2",  // cut short
        std::string("151 feedbeef00112233 123 2 aberta"),                  // no key
        std::string("0 feedbeef00112233 ") + ChaveDeTeste('1') + " 2 aberta",
        std::string("1000000000 feedbeef00112233 ") + ChaveDeTeste('1') + " 2 aberta",
        std::string("x feedbeef00112233 ") + ChaveDeTeste('1') + " 2 aberta"}) {
    SCOPED_TRACE(estranho);
    teste::GravarArquivo(arquivo, estranho);
    EXPECT_FALSE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
  }
  // A state the till never writes (a NUL in it, another word): a till that leaves the identity
  // takes its place out and the record stays one the reader takes, open for no voiding.
  for (const std::string& estado : {std::string(1, '\0'), std::string("ab\0ta", 5), std::string("fechada")}) {
    SCOPED_TRACE(estado.size());
    teste::GravarArquivo(arquivo, "151 " + ResumoDaProva("feedbeef00112233") + " " + ChaveDeTeste('1') +
                                      " 2 " + estado + " " + LugarNumaLinha(lugar) + "\n");
    EXPECT_TRUE(SoltarLugarDaReserva(*pasta, caixa, lugar));
    const auto ultima = UltimaReservaDoCaixa(*pasta, caixa);
    ASSERT_TRUE(ultima.has_value()) << teste::LerArquivo(arquivo);
    EXPECT_EQ(ultima->Numero, 151);
    EXPECT_EQ(ultima->Prova, ResumoDaProva("feedbeef00112233"));
    EXPECT_EQ(ultima->Lugar, "");
    EXPECT_FALSE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
    EXPECT_EQ(teste::LerArquivo(arquivo).find('\0'), std::string::npos);
  }
  // Nor is a record written that its reader would refuse (a key that is none).
  EXPECT_THROW(GravarReservaDoCaixa(*pasta, caixa, {152, "feedbeef00112233", "", 2, lugar}), EZeltException);
  EXPECT_EQ(UltimaReservaDoCaixa(*pasta, caixa)->Numero, 151);

  fs::remove(arquivo);
  fs::create_directory(arquivo);
  EXPECT_FALSE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
}

// The previous version's record held the proof itself: read as it wrote it, its digest is what
// this version compares. Once the number is to be voided, the open record of that number is
// written again with the proof itself (the previous version's form, which it reads), and only
// for the proof whose digest it holds.
TEST(VendasDoCaixa, ReservaDaVersaoAnteriorLidaComoFoiGravada) {
  teste::PastaDescartavel pasta;
  const std::string caixa = "0123456789abcdef";
  const fs::path arquivo = PastaDasVendas(*pasta, caixa) / kArquivoReservaDoCaixa;
  fs::create_directories(arquivo.parent_path());
  const std::string anterior = "151 feedbeef00112233 " + ChaveDeTeste('1') + " 2 aberta\n";
  teste::GravarArquivo(arquivo, anterior);
  ASSERT_TRUE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
  EXPECT_EQ(ReservaAbertaDoCaixa(*pasta, caixa)->Prova, ResumoDaProva("feedbeef00112233"));

  GravarReservaDoCaixa(*pasta, caixa, {152, "0011223344556677", ChaveDeTeste('2'), 2, ""});
  EXPECT_FALSE(ReservaComAProva(*pasta, caixa, 151, "0011223344556677"));  // another number
  EXPECT_FALSE(ReservaComAProva(*pasta, caixa, 152, "feedbeef00112233"));  // another proof
  EXPECT_EQ(teste::LerArquivo(arquivo).find("0011223344556677"), std::string::npos);
  EXPECT_TRUE(ReservaComAProva(*pasta, caixa, 152, "0011223344556677"));
  EXPECT_EQ(teste::LerArquivo(arquivo), "152 0011223344556677 " + ChaveDeTeste('2') + " 2 aberta\n");
  ASSERT_TRUE(ReservaAbertaDoCaixa(*pasta, caixa).has_value());
  EXPECT_EQ(ReservaAbertaDoCaixa(*pasta, caixa)->Prova, ResumoDaProva("0011223344556677"));
}

// A document names a sale when its "Venda", as the document's filter wrote it, is that sale's
// number; another number, however alike, is another sale. And the numbers no document can carry.
TEST(VendasDoCaixa, DocumentoNomeiaAVendaEOsNumerosRecusados) {
  struct Caso {
    const char* noDocumento;
    const char* venda;
    bool nomeia;
  };
  for (const Caso& k : {Caso{"7851", " 7851 ", true}, Caso{"78 51", "78\t51", true},
                        Caso{"Cue", "Çüé", true}, Caso{"Çüé", "Çüé", true},
                        Caso{"<&>", "<&>", true}, Caso{"7851", "78510", false},
                        Caso{"7851", "7852", false}, Caso{"<&>", "<>", false},
                        Caso{"Cue", "Cua", false}, Caso{"7851", "78-51", false},
                        Caso{"78-51", "78-51", true}, Caso{"A B", "A  B", true},
                        Caso{"AB", "A B", false}, Caso{"78 51", "78\x7f" "51", true}})
    EXPECT_EQ(DocumentoNomeiaAVenda(k.noDocumento, k.venda), k.nomeia) << k.noDocumento << " / " << k.venda;
  EXPECT_EQ(RecusaDoNumeroDaVenda("78\t51"), "");
  EXPECT_EQ(RecusaDoNumeroDaVenda("Çüé <&>"), "");
  const std::string esc = RecusaDoNumeroDaVenda("78\x1b" "51");
  EXPECT_NE(esc.find("ESC"), std::string::npos) << esc;
  EXPECT_NE(esc.find("27"), std::string::npos) << esc;
  const std::string nul = RecusaDoNumeroDaVenda(std::string("78\0" "51", 5));
  EXPECT_NE(nul.find("NUL"), std::string::npos) << nul;
  EXPECT_EQ(nul.find("forpag"), std::string::npos);
}

}  // namespace
}  // namespace zelt::nfce
