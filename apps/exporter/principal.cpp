// apps/exporter/principal.cpp
#include "apps/exporter/principal.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"

#ifndef ZELT_VERSAO
#error "ZELT_VERSAO: the program's version, major.minor.revision, comes from the build"
#endif

namespace zelt::quintor {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

QFont Negrito(const QFont& base, double pontos) {
  QFont f = base;
  f.setBold(true);
  f.setPointSizeF(pontos);
  return f;
}

// A system error as the shop's users read it.
std::string Motivo(int erro) {
  switch (erro) {
    case ENOENT: return "arquivo não encontrado";
    case ENOTDIR: return "pasta não encontrada";
    case EACCES:
    case EPERM: return "permissão negada";
    case ENOSPC:
    case EDQUOT: return "disco cheio";
    case EROFS: return "o disco é somente leitura";
    case EISDIR: return "é uma pasta";
    case EBUSY:
    case ETXTBSY: return "o arquivo está em uso";
    case EIO: return "erro de leitura ou gravação no disco";
    default: return "erro do sistema " + std::to_string(erro) + " (" + std::strerror(erro) + ")";
  }
}

EZeltException Falhou(const char* acao, const std::string& arquivo, const std::string& motivo) {
  return EZeltException(std::string("Não foi possível ") + acao + " o arquivo " + arquivo + ": " + motivo);
}

// The system's own folders, where a spreadsheet has no place: the kernel's views (/proc,
// /sys), the devices (/dev), the run-time state, the programs and their settings, and the
// root folder itself. Any folder on a kernel file system counts too, wherever it is mounted.
constexpr const char* kPastasDoSistema[] = {"/dev", "/proc", "/sys", "/run", "/boot", "/etc", "/bin", "/sbin",
                                            "/lib", "/lib32", "/lib64", "/libx32", "/usr"};

bool SistemaDeArquivosDoNucleo(const std::string& pasta) {
  struct statfs fs {};
  if (::statfs(pasta.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// The system folder the target's folder lies in (links followed), or "" for any other folder.
std::string PastaDoSistema(const std::string& destino) {
  const std::filesystem::path alvo(destino);
  const std::filesystem::path pai = alvo.has_parent_path() ? alvo.parent_path() : std::filesystem::path(".");
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(pai.c_str(), nullptr), &std::free);
  if (!real) return {};  // a folder that does not exist is said by the copy itself
  const std::string pasta = real.get();
  if (pasta == "/") return pasta;
  for (const std::string sistema : kPastasDoSistema)
    if (pasta == sistema || pasta.starts_with(sistema + "/")) return sistema;
  return SistemaDeArquivosDoNucleo(pasta) ? pasta : std::string();
}

struct TDescritor {
  int Fd = -1;
  ~TDescritor() {
    if (Fd >= 0) ::close(Fd);
  }
};

}  // namespace

void ConferirDestino(const std::string& destino) {
  // What stands at the target's name: nothing, a regular file or a link is replaced; a device,
  // a folder or a pipe is never written.
  struct stat sd {};
  if (::lstat(destino.c_str(), &sd) == 0) {
    if (S_ISDIR(sd.st_mode)) throw Falhou("gravar", destino, Motivo(EISDIR));
    if (S_ISCHR(sd.st_mode) || S_ISBLK(sd.st_mode)) throw Falhou("gravar", destino, "é um dispositivo");
    if (!S_ISREG(sd.st_mode) && !S_ISLNK(sd.st_mode)) throw Falhou("gravar", destino, "não é um arquivo comum");
  } else if (errno != ENOENT) {
    throw Falhou("gravar", destino, Motivo(errno));
  }
  if (const std::string pasta = PastaDoSistema(destino); !pasta.empty())
    throw Falhou("gravar", destino, pasta + " é uma pasta do sistema, não de documentos");
}

namespace {

// Whether a name is one of this program's temporary files: "." + the target's name +
// ".tmp-" + the six letters or digits mkostemp chose.
bool NomeDeTemporario(const std::string& nome, const std::string& prefixo) {
  constexpr std::string_view kMeio = ".tmp-";
  if (nome.size() < prefixo.size() + 6 || nome.compare(0, prefixo.size(), prefixo) != 0)
    return false;
  if (nome.size() < 1 + 1 + kMeio.size() + 6 || nome[0] != '.') return false;
  const std::size_t meio = nome.size() - 6 - kMeio.size();
  if (nome.compare(meio, kMeio.size(), kMeio) != 0) return false;
  return std::all_of(nome.end() - 6, nome.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// The temporary files that copies killed before their rename left in the folder (those of
// targets whose name begins with prefixo), removed: only regular files of this user that no
// running copy holds, by the name that still leads to the file looked at.
void RemoverSobras(const std::filesystem::path& pasta, const std::string& prefixo) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    if (!NomeDeTemporario(nome, prefixo)) continue;
    TDescritor f{::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (f.Fd < 0) continue;
    struct stat aberto {}, nomeado {};
    if (::fstat(f.Fd, &aberto) != 0 || !S_ISREG(aberto.st_mode) || aberto.st_uid != ::geteuid()) continue;
    if (::flock(f.Fd, LOCK_EX | LOCK_NB) != 0) continue;  // a copy running now
    if (::lstat(it->path().c_str(), &nomeado) == 0 && nomeado.st_ino == aberto.st_ino && nomeado.st_dev == aberto.st_dev)
      (void)::unlink(it->path().c_str());  // gone meanwhile or not: either way not ours to report
  }
}

}  // namespace

void RemoverSobrasDeCopias(const std::string& pasta) {
  if (!pasta.empty()) RemoverSobras(pasta, ".");
}

void CopiarArquivo(const std::string& origem, const std::string& destino) {
  TDescritor de{::open(origem.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (de.Fd < 0) throw Falhou("ler", origem, Motivo(errno));
  struct stat so {};
  if (::fstat(de.Fd, &so) != 0) throw Falhou("ler", origem, Motivo(errno));
  if (!S_ISREG(so.st_mode)) throw Falhou("ler", origem, S_ISDIR(so.st_mode) ? Motivo(EISDIR) : "não é um arquivo comum");

  ConferirDestino(destino);
  const std::filesystem::path alvo(destino);
  const std::filesystem::path pasta = alvo.has_parent_path() ? alvo.parent_path() : std::filesystem::path(".");
  const std::string prefixo = "." + alvo.filename().string() + ".tmp-";
  RemoverSobras(pasta, prefixo);
  std::string temporario = (pasta / (prefixo + "XXXXXX")).string();
  TDescritor para{::mkostemp(temporario.data(), O_CLOEXEC)};
  if (para.Fd < 0) throw Falhou("gravar", destino, errno == ENOENT ? Motivo(ENOTDIR) : Motivo(errno));
  // Held while the copy runs: the mark by which a later run tells a live copy's file from the
  // leftover of one that was killed.
  (void)::flock(para.Fd, LOCK_EX | LOCK_NB);
  const auto desfazer = [&](const char* acao, const std::string& arquivo, int erro) {
    ::unlink(temporario.c_str());
    return Falhou(acao, arquivo, Motivo(erro));
  };
  std::vector<char> bloco(1 << 20);
  for (;;) {
    const ssize_t lidos = ::read(de.Fd, bloco.data(), bloco.size());
    if (lidos < 0 && errno == EINTR) continue;
    if (lidos < 0) throw desfazer("ler", origem, errno);
    if (lidos == 0) break;
    for (ssize_t feito = 0; feito < lidos;) {
      const ssize_t n = ::write(para.Fd, bloco.data() + feito, static_cast<std::size_t>(lidos - feito));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw desfazer("gravar", destino, n < 0 ? errno : EIO);
      feito += n;
    }
  }
  // The copy keeps the table's permissions, and is on the disk before it takes the name.
  if (::fchmod(para.Fd, so.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0 || ::fsync(para.Fd) != 0)
    throw desfazer("gravar", destino, errno);
  if (::rename(temporario.c_str(), destino.c_str()) != 0) throw desfazer("gravar", destino, errno);
}

void TAbridorDoSistema::Abrir(const std::string& arquivo) {
  (void)QDesktopServices::openUrl(QUrl::fromLocalFile(Q(arquivo)));  // nothing is reported
}

std::string PastaEspecial(QStandardPaths::StandardLocation local) {
  const std::string pasta = S(QStandardPaths::writableLocation(local));
  if (pasta.empty()) return {};
  return pasta.back() == '/' ? pasta : pasta + "/";
}

std::string NomeBase(std::string_view nomeArquivo) {
  return S(Q(nomeArquivo).toLower().remove(QStringLiteral(".dbf")));
}

TfrmPrincipal::TfrmPrincipal(IDialogos& dialogos, IAbridorDeArquivo& abridor,
                             std::string pastaDoPrograma, std::string pastaDesktop, QWidget* pai)
    : QWidget(pai, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FDialogos(dialogos), FAbridor(abridor), FPastaDoPrograma(std::move(pastaDoPrograma)),
      FPastaDesktop(std::move(pastaDesktop)) {
  setObjectName("frmPrincipal");
  setWindowTitle(QString::fromUtf8(kTitulo));

  Label1 = new QLabel(QStringLiteral("Caminho do arquivo :"), this);
  Label1->setObjectName("Label1");
  Label1->setFont(Negrito(font(), 9.75));
  txtCaminhoArquivo = new QPlainTextEdit(this);
  txtCaminhoArquivo->setObjectName("txtCaminhoArquivo");
  txtCaminhoArquivo->setReadOnly(true);  // filled by the open dialog only
  txtCaminhoArquivo->setFont(Negrito(font(), 9.75));
  txtCaminhoArquivo->setFixedHeight(2 * txtCaminhoArquivo->fontMetrics().lineSpacing() + 12);
  btBuscarArquivo = new QPushButton(QStringLiteral("..."), this);
  btBuscarArquivo->setObjectName("btBuscarArquivo");
  btBuscarArquivo->setFont(Negrito(font(), 13.5));
  btExportar = new QPushButton(QStringLiteral("Exportar"), this);
  btExportar->setObjectName("btExportar");
  lblLog = new QLabel(QStringLiteral("Escolha um arquivo para exportar"), this);
  lblLog->setObjectName("lblLog");
  lblVersao = new QLabel(QStringLiteral("v."), this);
  lblVersao->setObjectName("lblVersao");
  lblVersao->setFont(Negrito(font(), 8.25));

  auto* grade = new QGridLayout(this);
  grade->addWidget(Label1, 0, 0);
  grade->addWidget(lblVersao, 0, 2, Qt::AlignRight);
  grade->addWidget(txtCaminhoArquivo, 1, 0, 1, 2);
  grade->addWidget(btBuscarArquivo, 1, 2);
  grade->addWidget(lblLog, 2, 0, 1, 2);
  grade->addWidget(btExportar, 2, 2);
  grade->setColumnStretch(0, 1);
  setFixedSize(sizeHint().expandedTo(QSize(590, 94)));

  connect(btBuscarArquivo, &QPushButton::clicked, this, [this] { btBuscarArquivoClick(); });
  connect(btExportar, &QPushButton::clicked, this, [this] { btExportarClick(); });
  if (const QScreen* tela = QGuiApplication::primaryScreen())
    move(tela->availableGeometry().center() - rect().center());
  FormLoad();
}

void TfrmPrincipal::FormLoad() {
  lblVersao->setText(QStringLiteral(ZELT_VERSAO));
  // Copies go to the desktop unless the user chose another folder: what killed ones left
  // there goes at start, not only when a later copy takes the same name.
  RemoverSobrasDeCopias(FPastaDesktop);
}

void TfrmPrincipal::Mostrar(const char* texto) {
  lblLog->setText(QString::fromUtf8(texto));
  QCoreApplication::processEvents();
}

void TfrmPrincipal::btBuscarArquivoClick() {
  // A bare name (the one the save dialog was given) starts in the program's folder.
  std::string arquivo = FArquivoDialogo;
  if (std::filesystem::path(arquivo).parent_path().empty()) arquivo = FPastaDoPrograma + arquivo;
  if (FDialogos.AbrirArquivo("quintor.abrir-tabela", "Selecione o arquivo para ser exportado",
                             "Apps (*.dbf)", arquivo))
    FArquivoDialogo = arquivo;
  txtCaminhoArquivo->setPlainText(Q(FArquivoDialogo));
  lblLog->setText(FArquivoDialogo.empty() ? QStringLiteral("Você não escolheu um arquivo")
                                          : QStringLiteral("Clique em exportar"));
}

bool TfrmPrincipal::ValidarCaminho() {
  if (!Trim(S(txtCaminhoArquivo->toPlainText())).empty()) return true;
  FDialogos.Mensagem("quintor.caminho-em-branco", TTipoDialogo::Erro,
                     "caminho do arquivo em branco!", TBotaoDialogo::OK, kTitulo);
  return false;
}

void TfrmPrincipal::btExportarClick() {
  Mostrar("Iniciando a Validação");
  if (!ValidarCaminho()) return;
  Mostrar("Validado");

  const std::string origem = S(txtCaminhoArquivo->toPlainText());
  std::error_code ec;
  FNomeArquivo = std::filesystem::is_regular_file(origem, ec)
                     ? std::filesystem::path(origem).filename().string()
                     : std::string();
  FNomeBase = NomeBase(FNomeArquivo);

  FArquivoDialogo = FNomeBase;
  std::string destino = FPastaDesktop + FNomeBase;
  if (!FDialogos.SalvarArquivo("quintor.salvar-planilha",
                               "Escolha um local para salvar o arquivo exportado",
                               "Documento de Excel (*.xls);;Documento de Excel (*.xlsx)", destino))
    return;  // cancelled: nothing to copy, nothing to say
  try {
    // The name as typed is looked at before it takes an extension: "/dev/null" is a device,
    // never a spreadsheet named "/dev/null.xls".
    ConferirDestino(destino);
    // A name typed without an extension takes the dialog's default one.
    if (std::filesystem::path(destino).extension().empty()) destino += ".xls";
    FArquivoDialogo = destino;
    CopiarArquivo(origem, destino);
  } catch (const EZeltException& e) {
    FDialogos.Mensagem("quintor.falha-copia", TTipoDialogo::Erro, e.what(), TBotaoDialogo::OK, kTitulo);
    return;
  }
  if (FDialogos.Mensagem("quintor.concluido", TTipoDialogo::Informacao,
                         "Concluído com sucesso!\n\nDeseja abrir o arquivo?",
                         TBotaoDialogo::Sim | TBotaoDialogo::Nao, kTitulo) == TBotaoDialogo::Sim)
    FAbridor.Abrir(destino);
  Mostrar("Finalizado com sucesso");
}

}  // namespace zelt::quintor
