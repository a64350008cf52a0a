// tests/fiscal/security/autoridades_buscadas_test.cpp
// The signer's authority that nothing ships, fetched from the address its certificate names
// (a local repository on 127.0.0.1, support/repositorio_aia.hpp), over a PKI made for each
// test by gerar_pki_aia.sh whose root the settings trust as they would an ICP-Brasil root; and
// the holder and usage rules of the signer, on certificates of the same PKI.
#include "fiscal/security/confianca_assinatura.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fiscal/security/autoridades_buscadas.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"

#include "support/repositorio_aia.hpp"

// The tests' resolver, in front of the system's: a name with a byte outside ASCII or an ACE
// label ("xn--") answers 192.0.2.1, a public address as the check judges it, as a name made to
// pass the check would; any other name goes to the system's resolver. libcurl would turn
// "ｌｏｃａｌｈｏｓｔ" into localhost and ask for that name again: 127.0.0.1, the repository.
extern "C" int getaddrinfo(const char* nome, const char* servico, const addrinfo* dicas,
                           addrinfo** resultado) {
  using Funcao = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto sistema = reinterpret_cast<Funcao>(dlsym(RTLD_NEXT, "getaddrinfo"));
  const std::string n = nome != nullptr ? nome : "";
  const bool disfarcado =
      std::any_of(n.begin(), n.end(), [](unsigned char c) { return c >= 0x80; }) ||
      n.find("xn--") != std::string::npos || n.find("XN--") != std::string::npos;
  return sistema(disfarcado ? "192.0.2.1" : nome, servico, dicas, resultado);
}

namespace zelt {
namespace {

namespace fs = std::filesystem;

TDateTime AiaDaquiAUmaHora() { return TDateTime::FromUnixSeconds(static_cast<long long>(std::time(nullptr)) + 3600); }

// The authorities kept in the folder (the notes of failed addresses lie beside them).
std::vector<fs::path> AiaGuardados(const fs::path& pasta) {
  std::vector<fs::path> r;
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec))
    if (it->path().extension() == ".pem") r.push_back(it->path());
  return r;
}

std::size_t Ocorrencias(const std::string& texto, const std::string& parte) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

unsigned AiaModo(const fs::path& p) {
  struct stat s {};
  return ::stat(p.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0;
}

TEST(AutoridadesBuscadas, BuscaUmaVezGuardaESemRedeServeDaPasta) {
  teste::RepositorioAia repo;
  TOpcoesConfianca opcoes;
  opcoes.CaminhoConfiancaAdicional = (repo.Pki() / "raiz.pem").string();
  opcoes.PastaAutoridades = (repo.Pasta() / "AutoridadesICP").string();
  opcoes.PermitirLoopback = true;

  // Without the folder nothing is fetched: the missing authority is named, as before.
  TOpcoesConfianca semPasta = opcoes;
  semPasta.PastaAutoridades.clear();
  EXPECT_EQ(AvaliarCertificadoAssinante(repo.Certificado("s-ok"), AiaDaquiAUmaHora(), "12345678000195", semPasta).Falhas,
            std::vector<std::string>{"certificado não emitido pela ICP-Brasil (autoridade \"C=BR, O=ICP-Brasil, "
                                     "CN=AC TESTE AIA RFB v5\" não reconhecida)"});

  // PKCS#7 (DER) at the address; then PEM behind a redirect on the same host.
  for (const char* assinante : {"s-ok", "s-mesmo-host"}) {
    SCOPED_TRACE(assinante);
    const TConfiancaCertificado r =
        AvaliarCertificadoAssinante(repo.Certificado(assinante), AiaDaquiAUmaHora(), "12345678000195", opcoes);
    EXPECT_EQ(r.Falhas, std::vector<std::string>{});
    EXPECT_TRUE(r.Confiavel());
  }
  const std::vector<fs::path> guardados = AiaGuardados(opcoes.PastaAutoridades);
  ASSERT_EQ(guardados.size(), 2u);
  EXPECT_EQ(AiaModo(opcoes.PastaAutoridades), 0700u);
  std::vector<std::string> conteudos;
  for (const fs::path& g : guardados) {
    EXPECT_EQ(AiaModo(g), 0600u) << g;
    conteudos.push_back(teste::LerTexto(g));
  }
  std::sort(conteudos.begin(), conteudos.end());
  std::vector<std::string> esperados = {teste::LerTexto(repo.Pki() / "inter.pem"),
                                        teste::LerTexto(repo.Pki() / "inter2.pem")};
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(conteudos, esperados);

  // The repository gone: the kept authority serves, for the same signer and for another one
  // of the same authority never seen before.
  repo.Parar();
  for (const char* assinante : {"s-ok", "s-lento", "s-sem-servidor"}) {
    SCOPED_TRACE(assinante);
    const TConfiancaCertificado r =
        AvaliarCertificadoAssinante(repo.Certificado(assinante), AiaDaquiAUmaHora(), "12345678000195", opcoes);
    EXPECT_EQ(r.Falhas, std::vector<std::string>{});
  }
}

TEST(AutoridadesBuscadas, OQueNaoLevaAUmaRaizOuNaoVemATempoNaoEConfiavel) {
  teste::RepositorioAia repo;
  const std::string base = repo.Base();
  const std::string naoDisponivel = "cadeia não verificada: AC TESTE AIA RFB v5 não disponível (não foi possível obtê-la de ";
  struct Caso {
    const char* assinante;
    std::string falha;  // the chain's line
    bool naoVerificada;
  };
  const Caso casos[] = {
      {"s-alheia",
       "certificado não emitido pela ICP-Brasil (a autoridade obtida \"AC ALHEIA SSL\" (" + base +
           "/inter-alheia.crt) não leva a uma raiz da ICP-Brasil: autoridade \"C=BR, O=Outra PKI, CN=RAIZ ALHEIA\" "
           "não reconhecida)",
       false},
      // An authority not named as an ICP-Brasil one is not fetched at all.
      {"s-nao-icp",
       "certificado não emitido pela ICP-Brasil (autoridade \"C=BR, O=Outra PKI, CN=RAIZ ALHEIA\" não reconhecida)",
       false},
      {"s-errada",
       "certificado não emitido pela ICP-Brasil (" + base +
           "/inter2.cer não trouxe a autoridade que assinou \"LOJA TESTE LTDA:12345678000195\")",
       false},
      {"s-grande", naoDisponivel + base + "/grande/inter.crt: resposta maior que 262144 bytes)", true},
      {"s-lento", naoDisponivel + base + "/lento/inter.crt: tempo esgotado (3000 ms))", true},
      {"s-outro-host",
       naoDisponivel + base + "/outro-host/inter.crt: redirecionamento para outro endereço recusado (http://localhost:" +
           base.substr(base.rfind(':') + 1) + "/inter.crt))",
       true},
      {"s-sem-servidor", naoDisponivel + "http://127.0.0.1:1/inter.crt: servidor inacessível)", true},
      // A captive portal's or a proxy's page is the network's answer, not another authority.
      {"s-portal", naoDisponivel + base + "/portal/inter.crt: a resposta não é um certificado)", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.assinante);
    TOpcoesConfianca opcoes;
    opcoes.CaminhoConfiancaAdicional = (repo.Pki() / "raiz.pem").string();
    opcoes.PastaAutoridades = (repo.Pasta() / (std::string("guardadas-") + c.assinante)).string();
    opcoes.TempoLimiteBuscaMs = 3000;  // room for a loaded machine's own work
    opcoes.PermitirLoopback = true;
    const TConfiancaCertificado r =
        AvaliarCertificadoAssinante(repo.Certificado(c.assinante), AiaDaquiAUmaHora(), "12345678000195", opcoes);
    EXPECT_FALSE(r.IcpBrasil);
    EXPECT_FALSE(r.Confiavel());
    EXPECT_EQ(r.CadeiaNaoVerificada, c.naoVerificada);
    // Only the chain failed: the rest of the verdict holds.
    EXPECT_TRUE(r.ValidoNaAssinatura && r.DoEmitente && r.ParaAssinatura);
    ASSERT_EQ(r.Falhas.size(), 1u);
    EXPECT_EQ(r.Falhas[0], c.falha);
    EXPECT_EQ(AiaGuardados(opcoes.PastaAutoridades), std::vector<fs::path>{});
  }
  EXPECT_EQ(Ocorrencias(repo.Pedidos(), "/outra-raiz.crt"), 0u);
}

TEST(AutoridadesBuscadas, TitularEUsoComoAIcpBrasilDefine) {
  teste::RepositorioAia repo;
  const std::string improprio = "certificado impróprio para assinar documentos (uso da chave: ";
  struct Caso {
    const char* assinante;
    const char* emitente;
    std::vector<std::string> falhas;
  };
  const Caso casos[] = {
      // The shop's CNPJ inside O and OU values counts for nothing; the CN has no number.
      {"u-ou", "12345678000195",
       {"CNPJ do certificado diferente do emitente (certificado sem número, emitente 12345678000195)"}},
      {"u-ou-outro", "12345678000195",
       {"CNPJ do certificado diferente do emitente (certificado 11222333000181, emitente 12345678000195)"}},
      // The subject alternative name's CNPJ, with or without the CN's, is the holder's.
      {"u-outro-nome", "12345678000195", {}},
      {"u-outro-nome-vence", "12345678000195",
       {"CNPJ do certificado diferente do emitente (certificado 11222333000181, emitente 12345678000195)"}},
      {"u-cpf", "12345678909", {}},
      // Check digits that fail, or two CNPJ fields that disagree, name no holder.
      {"u-cnpj-invalido", "12345678000195",
       {"CNPJ do certificado inválido (certificado com CNPJ inválido 12345678000199, emitente 12345678000195)"}},
      {"u-cnpj-invalido", "12345678000199",
       {"CNPJ do certificado inválido (certificado com CNPJ inválido 12345678000199, emitente 12345678000199)"}},
      {"u-dois-cnpj", "12345678000195",
       {"CNPJ do certificado diferente do emitente (certificado com dois CNPJ diferentes: 12345678000195 e "
        "11222333000181, emitente 12345678000195)"}},
      {"u-tls", "12345678000195",
       {improprio + "com digitalSignature ou nonRepudiation; autoridade certificadora: não; uso estendido: "
                    "serverAuth (não permite assinar documentos))"}},
      {"u-ca", "12345678000195",
       {improprio + "com digitalSignature ou nonRepudiation; autoridade certificadora: sim; uso estendido: ausente)"}},
      {"u-ca-sem-keycertsign", "12345678000195",
       {improprio + "com digitalSignature ou nonRepudiation; autoridade certificadora: sim; uso estendido: ausente)"}},
      {"u-sem-ds", "12345678000195",
       {improprio + "sem digitalSignature nem nonRepudiation; autoridade certificadora: não; uso estendido: "
                    "clientAuth (permite assinar))"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.assinante);
    const TConfiancaCertificado r = AvaliarCertificadoAssinante(repo.Certificado(c.assinante), AiaDaquiAUmaHora(),
                                                                c.emitente, (repo.Pki() / "raiz.pem").string());
    EXPECT_EQ(r.Falhas, c.falhas);
    EXPECT_EQ(r.Confiavel(), c.falhas.empty());
    EXPECT_TRUE(r.IcpBrasil);
  }
}

// The addresses a certificate from outside may make the program fetch: only public ones. An
// IPv6 form that carries an IPv4 address is judged by that address.
TEST(AutoridadesBuscadas, SoEnderecosPublicos) {
  struct Caso {
    const char* ip;
    const char* motivo;  // "" public
  };
  const Caso casos[] = {
      {"200.152.38.1", ""},
      {"2804:14c::1", ""},
      {"127.0.0.1", "loopback"},
      {"127.8.9.10", "loopback"},
      {"::1", "loopback"},
      {"::ffff:127.0.0.1", "loopback"},
      {"0.0.0.0", "não especificado"},
      {"::", "não especificado"},
      {"10.1.2.3", "rede privada"},
      {"172.16.0.1", "rede privada"},
      {"172.31.255.255", "rede privada"},
      {"192.168.0.1", "rede privada"},
      {"fd00::1", "rede privada"},
      {"::ffff:192.168.0.1", "rede privada"},
      {"64:ff9b::a00:1", "rede privada"},
      {"2002:c0a8:1::1", "rede privada"},
      {"100.64.0.1", "rede compartilhada do provedor"},
      {"169.254.169.254", "link-local"},
      {"fe80::1", "link-local"},
      {"224.0.0.1", "multicast"},
      {"ff02::1", "multicast"},
      {"255.255.255.255", "reservado"},
      {"172.32.0.1", ""},
      {"::ffff:0:7f00:1", "loopback"},
      {"::ffff:0:a00:5", "rede privada"},
      {"::ffff:0:a9fe:a9fe", "link-local"},
      {"::ffff:1:7f00:1", ""},
      // Ranges that carry an IPv4 address the check cannot judge, and the discard range.
      {"64:ff9b:1::a00:1", "tradução NAT64 de uso local"},
      {"64:ff9b:1:7f00:1::", "tradução NAT64 de uso local"},
      {"64:ff9b:1:ffff::1", "tradução NAT64 de uso local"},
      {"64:ff9b:2::1", ""},
      {"2001:0:4136:e378:8000:63bf:3fff:fdd2", "túnel Teredo"},
      {"2001::7f00:1", "túnel Teredo"},
      {"2001:1::1", ""},
      {"100::1", "descarte"},
      {"100::ffff:7f00:1", "descarte"},
      {"100:0:0:1::1", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.ip);
    EXPECT_EQ(MotivoEnderecoIpRecusado(c.ip, false), c.motivo);
  }
  // The tests' own repository: loopback only, never the rest of the shop's network.
  EXPECT_EQ(MotivoEnderecoIpRecusado("127.0.0.1", true), "");
  EXPECT_EQ(MotivoEnderecoIpRecusado("::ffff:127.0.0.1", true), "");
  EXPECT_EQ(MotivoEnderecoIpRecusado("192.168.0.1", true), "rede privada");
}

// A made-up authority makes the program send nothing anywhere: one of another name is never
// fetched (even from a good repository), and one that calls itself ICP-Brasil is not fetched
// from an address no repository can have. The verdict is "not trusted", never "unverified".
TEST(AutoridadesBuscadas, AutoridadeInventadaNaoFazAMaquinaPedirNada) {
  teste::RepositorioAia repo;
  const std::string base = repo.Base();
  const std::string porta = base.substr(base.rfind(':') + 1);
  const std::string falsa = "certificado não emitido pela ICP-Brasil (a autoridade que assinou \"LOJA TESTE LTDA:"
                            "12345678000195\" não é buscada em ";
  struct Caso {
    const char* assinante;
    bool loopback;  // the tests' repository allowed
    std::string falha;
  };
  const Caso casos[] = {
      {"f-qualquer", true,
       "certificado não emitido pela ICP-Brasil (autoridade \"C=BR, O=AC QUALQUER, CN=AC QUALQUER\" não "
       "reconhecida)"},
      {"f-usuario", true,
       falsa + "http://user:pass@127.0.0.1:" + porta + "/cgi-bin/reboot.cgi: endereço recusado (usuário e senha no "
                                                        "endereço))"},
      {"f-consulta", true, falsa + base + "/inter.p7c?acao=reiniciar: endereço recusado (consulta no endereço))"},
      {"f-loopback", false, falsa + base + "/inter.p7c: endereço recusado (127.0.0.1: loopback))"},
      {"f-mapeado", false,
       falsa + "http://[::ffff:127.0.0.1]:" + porta + "/inter.p7c: endereço recusado (::ffff:127.0.0.1: loopback))"},
      {"f-privado", true, falsa + "http://192.168.0.1/ac.crt: endereço recusado (192.168.0.1: rede privada))"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.assinante);
    TOpcoesConfianca opcoes;
    opcoes.CaminhoConfiancaAdicional = (repo.Pki() / "raiz.pem").string();
    opcoes.PastaAutoridades = (repo.Pasta() / (std::string("guardadas-") + c.assinante)).string();
    opcoes.PermitirLoopback = c.loopback;
    const TConfiancaCertificado r =
        AvaliarCertificadoAssinante(repo.Certificado(c.assinante), AiaDaquiAUmaHora(), "12345678000195", opcoes);
    EXPECT_EQ(r.Falhas, std::vector<std::string>{c.falha});
    EXPECT_FALSE(r.CadeiaNaoVerificada);
    EXPECT_FALSE(r.Confiavel());
  }
  EXPECT_EQ(repo.Pedidos(), "");
}

// One signer's verdict in a process of its own (veredito_assinante): its lines, and how long it
// took by its own count.
struct TVereditoEmProcesso {
  std::string Linhas;
  long Ms = -1;
};

TVereditoEmProcesso VereditoEmProcesso(const teste::RepositorioAia& repo, const std::string& assinante,
                                       const fs::path& pasta, int prazoMs) {
  const teste::TSaidaComando r = teste::ExecutarComando(
      teste::Aspas(ZELT_VEREDITO_ASSINANTE) + " " + teste::Aspas(repo.Pki() / (assinante + ".der")) +
      " 12345678000195 " + teste::Aspas(repo.Pki() / "raiz.pem") + " " + teste::Aspas(pasta) + " " +
      std::to_string(prazoMs) + " 2>&1");
  TVereditoEmProcesso v;
  const std::size_t ms = r.texto.rfind("ms=");
  if (ms == std::string::npos) {
    ADD_FAILURE() << r.texto;
    return v;
  }
  v.Linhas = r.texto.substr(0, ms);
  v.Ms = std::stol(r.texto.substr(ms + 3));
  return v;
}

// Whatever the addresses make it wait for (a DNS that answers after 12 s or 25 s, 100
// addresses each silent for a minute, levels each served late), a verdict is cut by its one
// deadline, saying that the authority could not be had in time: it comes before the slow party
// would have let it go, however loaded the machine (that bound is the party's, not a measure of
// the verdict's speed).
TEST(AutoridadesBuscadas, UmPrazoParaTodoOVeredito) {
  teste::RepositorioAia repo;
  const std::string base = repo.Base();
  const std::string naoDisponivel = "cadeia não verificada: AC TESTE AIA RFB v5 não disponível (não foi possível "
                                    "obtê-la de ";
  struct Caso {
    const char* assinante;
    int prazoMs;
    std::string inicio;  // the chain's line begins so
    std::string fim;     // and ends so
    long retemMs;        // how long the slow party holds the verdict uncut (0: its line says it)
  };
  const Caso casos[] = {
      {"s-dns-12", 1500, naoDisponivel + "http://dns-12s.teste:", "tempo esgotado (1500 ms))", 12000},
      {"s-dns-25", 1500, naoDisponivel + "http://dns-25s.teste:", "tempo esgotado (1500 ms))", 25000},
      {"s-cem", 1000, naoDisponivel + base + "/lento/inter-1.crt: ", "tempo esgotado (1000 ms))", 60000},
      // Each level comes after 0.7 s: the deadline cuts the chain's third fetch.
      {"s-niveis", 1800, "cadeia não verificada: AC NIVEL ", "tempo esgotado (1800 ms))", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.assinante);
    const TVereditoEmProcesso v =
        VereditoEmProcesso(repo, c.assinante, repo.Pasta() / (std::string("guardadas-") + c.assinante), c.prazoMs);
    if (c.retemMs > 0) {
      EXPECT_LT(v.Ms, c.retemMs);
    }
    EXPECT_TRUE(v.Linhas.rfind(c.inicio, 0) == 0) << v.Linhas;
    EXPECT_NE(v.Linhas.find(c.fim + "\nnao verificada\n"), std::string::npos) << v.Linhas;
  }
  // Of the 100 addresses, two at most were asked.
  EXPECT_LE(Ocorrencias(repo.Pedidos(), "/lento/inter-"), 2u) << repo.Pedidos();
}

// An address that did not answer is noted beside the kept authorities (owner-only): the shop's
// next runs, each a process of its own, answer with the same line without asking it again (the
// repository's log says so; the deadline leaves room for a loaded machine's own work).
TEST(AutoridadesBuscadas, EnderecoQueNaoRespondeuFicaAnotadoParaOsOutrosProcessos) {
  teste::RepositorioAia repo;
  const fs::path pasta = repo.Pasta() / "AutoridadesICP";
  const TVereditoEmProcesso primeiro = VereditoEmProcesso(repo, "s-lento", pasta, 3000);
  EXPECT_EQ(primeiro.Linhas, "cadeia não verificada: AC TESTE AIA RFB v5 não disponível (não foi possível obtê-la de " +
                                 repo.Base() + "/lento/inter.crt: tempo esgotado (3000 ms))\nnao verificada\n");
  const fs::path notas = pasta / TPastaAutoridades::kAnotacoesFalhas;
  EXPECT_EQ(AiaModo(notas), 0600u);
  EXPECT_NE(teste::LerTexto(notas).find("\t" + repo.Base() + "/lento/inter.crt\ttempo esgotado (3000 ms)\n"),
            std::string::npos);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(VereditoEmProcesso(repo, "s-lento", pasta, 3000).Linhas, primeiro.Linhas);
  EXPECT_EQ(Ocorrencias(repo.Pedidos(), "/lento/inter.crt"), 1u) << repo.Pedidos();
}

// Whatever lies in the folder under the notes' name that is no plain file of the program's user
// (a FIFO, a folder, a link to notes that say the address failed) counts as no notes: the
// verdict neither waits on it nor believes it, and the address is fetched.
TEST(AutoridadesBuscadas, NotasQueNaoSaoArquivoComumContamComoAusentes) {
  teste::RepositorioAia repo;
  // Notes of another's that would have the address skipped, were the link followed.
  const fs::path alheias = repo.Pasta() / "notas-alheias.txt";
  std::ofstream(alheias) << std::time(nullptr) << "\t" << repo.Base()
                         << "/inter.p7c\ttempo esgotado (4000 ms)\n";
  struct Caso {
    const char* nome;
    int (*plantar)(const fs::path& notas, const fs::path& alheias);
  };
  const Caso casos[] = {
      {"fifo", [](const fs::path& n, const fs::path&) { return ::mkfifo(n.c_str(), 0600); }},
      {"pasta", [](const fs::path& n, const fs::path&) { return ::mkdir(n.c_str(), 0700); }},
      {"link",
       [](const fs::path& n, const fs::path& a) { return ::symlink(a.c_str(), n.c_str()); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TOpcoesConfianca opcoes;
    opcoes.CaminhoConfiancaAdicional = (repo.Pki() / "raiz.pem").string();
    opcoes.PastaAutoridades = (repo.Pasta() / (std::string("guardadas-") + c.nome)).string();
    opcoes.PermitirLoopback = true;
    ASSERT_EQ(::mkdir(opcoes.PastaAutoridades.c_str(), 0700), 0);
    ASSERT_EQ(
        c.plantar(fs::path(opcoes.PastaAutoridades) / TPastaAutoridades::kAnotacoesFalhas, alheias),
        0);
    const TConfiancaCertificado r = AvaliarCertificadoAssinante(
        repo.Certificado("s-ok"), AiaDaquiAUmaHora(), "12345678000195", opcoes);
    EXPECT_EQ(r.Falhas, std::vector<std::string>{});
    EXPECT_TRUE(r.Confiavel());
  }
  EXPECT_EQ(Ocorrencias(repo.Pedidos(), "/inter.p7c"), 3u) << repo.Pedidos();
}

// The host the address is checked for is the host connected to: a name libcurl would turn into
// another (international names under the program's UTF-8 locale) is refused before anything is
// resolved, even with the tests' loopback allowed, and the repository hears nothing though the
// tests' resolver answers a public address for the name as written.
TEST(AutoridadesBuscadas, NomeForaDoAsciiNaoChegaAMaquinaNemARede) {
  teste::RepositorioAia repo;
  const std::string base = repo.Base();
  const std::string porta = base.substr(base.rfind(':') + 1);
  const std::string foraDoAscii =
      "endereço recusado (nome de servidor com caracteres fora do ASCII)";
  const std::string internacional = "endereço recusado (nome de servidor internacional)";
  struct Caso {
    std::string host;
    bool loopback;  // the tests' repository allowed
    std::string motivo;
  };
  const Caso casos[] = {
      {"ｌｏｃａｌｈｏｓｔ", true, foraDoAscii},  // fullwidth letters: localhost
      {"１２７.０.０.１", true, foraDoAscii},     // fullwidth digits
      {"127。0。0。1", true, foraDoAscii},        // ideographic full stops
      {"localhost．", true, foraDoAscii},         // a fullwidth full stop
      {"ｒｅｂｉｎｄ４.test", true, foraDoAscii},
      {"lоcalhost", true, foraDoAscii},  // a Cyrillic "о" among Latin letters
      {"xn--lcalhost-nbh", true, internacional},
      {"XN--lcalhost-nbh", true, internacional},
      {"repositorio.xn--lcalhost-nbh", true, internacional},
      {"[::ffff:0:7f00:1]", false, "endereço recusado (::ffff:0:7f00:1: loopback)"},
      // Literal addresses of the IPv6 ranges no repository has: refused before any connection.
      {"[64:ff9b:1::7f00:1]", true,
       "endereço recusado (64:ff9b:1::7f00:1: tradução NAT64 de uso local)"},
      {"[2001::7f00:1]", true, "endereço recusado (2001::7f00:1: túnel Teredo)"},
      {"[100::7f00:1]", true, "endereço recusado (100::7f00:1: descarte)"},
  };
  const std::string antes = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.host);
    TLimitesBusca limites;
    limites.Fim = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    limites.PermitirLoopback = c.loopback;
    const TDownloadAutoridade d =
        BaixarAutoridade("http://" + c.host + ":" + porta + "/inter.p7c", limites);
    EXPECT_EQ(d.Erro, c.motivo);
    EXPECT_TRUE(d.Recusado);
    EXPECT_EQ(d.Conteudo, "");
  }
  std::setlocale(LC_ALL, antes.c_str());
  EXPECT_EQ(repo.Pedidos(), "");
}

// A failure of the HTTP library reaches the verdict in Portuguese with the library's code.
TEST(AutoridadesBuscadas, FalhaDaBibliotecaEmPortugues) {
  teste::RepositorioAia repo;
  struct Caso {
    const char* caminho;
    const char* erro;
  };
  const Caso casos[] = {
      {"/fecha/inter.crt", "o servidor fechou a conexão sem responder (código curl 52)"},
      {"/lixo/inter.crt", "resposta fora do protocolo HTTP (código curl 1)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caminho);
    TLimitesBusca limites;
    limites.Fim = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    limites.PermitirLoopback = true;
    const TDownloadAutoridade d = BaixarAutoridade(repo.Base() + c.caminho, limites);
    EXPECT_EQ(d.Erro, c.erro);
    EXPECT_FALSE(d.Recusado);
  }
}

// What a server writes reaches the verdict cut and cleaned: a redirect target of 70,000 bytes
// with a right-to-left override (that would show "ASSINATURA VÁLIDA"), terminal escapes and
// bytes that are no UTF-8 is quoted as 200 characters, each of those replaced; its note does not
// push the notes file past what is read, so the silent address noted before is still known.
TEST(AutoridadesBuscadas, AlvoDeRedirecionamentoSujoNaoChegaAoVereditoNemApagaAsNotas) {
  teste::RepositorioAia repo;
  TOpcoesConfianca opcoes;
  opcoes.CaminhoConfiancaAdicional = (repo.Pki() / "raiz.pem").string();
  opcoes.PastaAutoridades = (repo.Pasta() / "AutoridadesICP").string();
  opcoes.TempoLimiteBuscaMs = 1500;
  opcoes.PermitirLoopback = true;
  const auto linha = [&](const char* assinante) {
    const TConfiancaCertificado r = AvaliarCertificadoAssinante(
        repo.Certificado(assinante), AiaDaquiAUmaHora(), "12345678000195", opcoes);
    EXPECT_EQ(r.Falhas.size(), 1u) << assinante;
    return r.Falhas.empty() ? std::string() : r.Falhas[0];
  };
  const std::string lento = linha("s-lento");
  const std::string sujo = linha("s-sujo");
  EXPECT_EQ(sujo.rfind("cadeia não verificada: AC TESTE AIA RFB v5 não disponível (não foi "
                       "possível obtê-la de " +
                           repo.Base() +
                           "/sujo/inter.crt: redirecionamento para outro endereço recusado "
                           "(http://outro.teste/\uFFFDADILÁV "
                           "ARUTANISSA\uFFFD[2J\uFFFD]0;titulo\uFFFD\uFFFD\uFFFD/AAA",
                       0),
            0u)
      << sujo;
  EXPECT_TRUE(TerminaCom(sujo, "AAA\u2026))")) << sujo;
  EXPECT_LT(sujo.size(), 400u);
  EXPECT_TRUE(Utf8Valido(sujo));
  for (const char* cru : {"\x1b", "\x07", "\u202E"})
    EXPECT_EQ(sujo.find(cru), std::string::npos) << sujo;

  const fs::path notas = fs::path(opcoes.PastaAutoridades) / TPastaAutoridades::kAnotacoesFalhas;
  const std::string anotado = teste::LerTexto(notas);
  EXPECT_LT(anotado.size(), 2048u);
  EXPECT_NE(anotado.find("\t" + repo.Base() + "/lento/inter.crt\ttempo esgotado (1500 ms)\n"),
            std::string::npos);
  // Both answered from the notes: neither address is asked again, the lines are the same.
  EXPECT_EQ(linha("s-lento"), lento);
  EXPECT_EQ(linha("s-sujo"), sujo);
  EXPECT_EQ(Ocorrencias(repo.Pedidos(), "/lento/inter.crt"), 1u) << repo.Pedidos();
  EXPECT_EQ(Ocorrencias(repo.Pedidos(), "/sujo/inter.crt"), 1u) << repo.Pedidos();
}

// The notes file stays readable whatever is noted: reasons are cut, the oldest notes go when the
// file would grow past its bound, never the newest; a reason someone wrote into the file comes
// back cleaned.
TEST(AutoridadesBuscadas, NotasLimitadasPerdemAsMaisAntigas) {
  teste::PastaTemp pasta("zelt-notas");
  const TPastaAutoridades autoridades((pasta.Caminho() / "AutoridadesICP").string());
  const std::string longo(70000, 'x');
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(autoridades.LembrarFalha("http://ac" + std::to_string(i) + ".teste/ac.crt", longo));
  const fs::path notas = pasta.Caminho() / "AutoridadesICP" / TPastaAutoridades::kAnotacoesFalhas;
  EXPECT_LE(fs::file_size(notas), 48u * 1024);
  EXPECT_EQ(autoridades.FalhaRecente("http://ac199.teste/ac.crt"),
            std::string(400, 'x') + "\u2026");
  EXPECT_EQ(autoridades.FalhaRecente("http://ac0.teste/ac.crt"), std::nullopt);
  EXPECT_NE(autoridades.FalhaRecente("http://ac150.teste/ac.crt"), std::nullopt);

  std::ofstream(notas, std::ios::app)
      << std::time(nullptr) << "\thttp://plantado.teste/ac.crt\tVÁLIDA \u202E\x1b[31m\xff\n";
  EXPECT_EQ(autoridades.FalhaRecente("http://plantado.teste/ac.crt"),
            "VÁLIDA \uFFFD\uFFFD[31m\uFFFD");
}

// Addresses tried in turn share the deadline: a silent first address leaves the second its
// turn, and what the second serves is had.
TEST(AutoridadesBuscadas, EnderecoMudoDeixaAVezDoSeguinte) {
  teste::RepositorioAia repo;
  TLimitesBusca limites;
  limites.Fim = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  limites.TempoLimiteMs = 3000;
  limites.PermitirLoopback = true;
  const std::string enderecos[] = {repo.Base() + "/lento/inter.crt", repo.Base() + "/inter.p7c"};
  std::vector<TDownloadAutoridade> baixados;
  for (std::size_t i = 0; i < std::size(enderecos); ++i)
    baixados.push_back(
        BaixarAutoridade(enderecos[i], ParteDoPrazo(limites, std::size(enderecos) - i)));
  EXPECT_EQ(baixados[0].Erro, "tempo esgotado (3000 ms)");
  EXPECT_EQ(baixados[1].Erro, "");
  EXPECT_EQ(LerCertificadosBaixados(baixados[1].Conteudo).size(), 1u);
  EXPECT_EQ(Ocorrencias(repo.Pedidos(), "/inter.p7c"), 1u) << repo.Pedidos();
}

}  // namespace
}  // namespace zelt
