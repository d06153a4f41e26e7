/*
 * Builds and sends a support ticket by mail. supportAccount reads the mail account from a section
 * of the program settings, writing an example value for any entry it lacks; SupportTicketComposer
 * turns the form and machine details into a subject, a plain-text body and an HTML body.
 * SupportWindow captures the screen before its form appears, offers it as an attachment, and on
 * Enviar checks the fields, composes the ticket, adds the log file and hands one MailMessage to
 * its mailer. Timer ticks drive the mailer's progress, and Kill writes the sender settings to
 * their own INI file before shutting the mailer down.
 */
#include "output/support_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/aids/window_parts.h"
#include "core/frame/environment_variables.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "output/screen_capture.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_file.h"
#include "platform/base/message_hook.h"
#include "platform/base/paths.h"
#include "platform/base/private_temp.h"
#include "platform/base/text_order.h"
#include "platform/export/export_cells.h"
#include "platform/ui/windows/qt_text.h"
#include "textlib/registry_access.h"

namespace output {
namespace {

// Settings file read by Init for Helo and ReplyTo and written by Kill, always under kSection.
constexpr const char* kIni = ".\\emailtl.ini";
constexpr const char* kSection = "EmailSendDemo";
constexpr const char* kCaption = "Envío de Email a Tolvane"_cp;
// Cap on the description and on both composed bodies.
constexpr std::size_t kBodyWidth = 64000;

// Section of the program INI that supportAccount reads the account from.
constexpr const char* kAccountSection = "Soporte";
// The example account: the defaults until the practice names its own.
constexpr std::string_view kExampleServer = "smtp.tolvane.example";
constexpr std::uint16_t kExamplePort = 587;
constexpr std::string_view kExampleSender = "soporte@tolvane.example";
constexpr std::string_view kExampleRecipient = "info@tolvane.example";
constexpr std::string_view kExamplePassword = "7hotmpr58Kbn";

// The description's lines (CR LF apart, as the box gives them) with the
// characters that would be read as markup escaped, each "<br>" apart: the
// text arrives as typed and adds no markup of its own.
std::string descriptionHtml(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    // Each pass escapes the piece up to the next CR LF; e.g. "a\r\nb<c" becomes "a<br>b&lt;c".
    // When find gives npos, end - start wraps to a huge count, which substr clamps to the rest, so
    // the last piece is taken whole before returning.
    rt::exporting::appendXmlEscaped(out, text.substr(start, end - start));
    if (end == std::string_view::npos) return out;
    out += "<br>";
    // Skips both characters of the CR LF; a lone LF is not a break and stays inside its piece.
    start = end + 2;
  }
}

std::string clipped(std::string_view text) { return std::string(rt::clip(text)); }

// Named entry from core::namedEntry, filled with the clipped value.
QLineEdit* entryWith(QWidget* parent, const char* name, int width, const std::string& value) {
  QLineEdit* e = core::namedEntry(parent, name, width);
  e->setText(rt::toQString(rt::clip(value)));
  return e;
}

}  // namespace

SupportAccount supportAccount() {
  const auto entries = rt::getIniSection(kAccountSection, core::kProgramIni);
  // Matches the key without regard to case; a missing entry is written to the INI with the example
  // and the example returned, so the next read finds it.
  auto entry = [&](std::string_view name, std::string_view example) {
    for (const auto& [key, value] : entries) {
      if (rt::upper(key) == rt::upper(name)) return value;
    }
    rt::putIni(kAccountSection, name, example, core::kProgramIni);
    return std::string(example);
  };
  SupportAccount account;
  account.server = clipped(entry("Servidor", kExampleServer));
  const std::int64_t port = rt::textToNumber(entry("Puerto", std::to_string(kExamplePort)));
  // A value outside 1..65535 falls back to kExamplePort; e.g. "70000" gives 587.
  account.port = port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : kExamplePort;
  account.sender = clipped(entry("Cuenta", kExampleSender));
  account.password = clipped(entry("Clave", kExamplePassword));
  account.recipient = clipped(entry("Destinatario", kExampleRecipient));
  return account;
}

// The plain body joins lines with CR LF and ends with a lone CR; the HTML body escapes every typed
// or machine value except the date and time. Both are passed through cutTo with kBodyWidth after
// being built, so an overlong description loses its end.
SupportTicket SupportTicketComposer(const TicketInput& in) {
  SupportTicket ticket;
  // E.g. organization "Consultorio Sur" gives "Ticket de Soporte - Consultorio Sur", then cut to
  // 255.
  ticket.subject = cutTo("Ticket de Soporte - " + clipped(in.organization), 255);
  const std::string description = clipped(in.description);
  const std::string when = in.date + " - " + in.time;
  ticket.plain =
      cutTo("Sistema:" + in.systemText + "\r\nFecha y Hora: " + when +
                "\r\nUsuario: " + clipped(in.loggedUser) + "\r\nTerminal: " + in.computer +
                "\r\nID Teamviewer: " + in.remoteId + "\r\nDescripcion: " + description + "\r",
            kBodyWidth);
  ticket.html =
      cutTo("<strong>Sistema:</strong> " + rt::exporting::xmlEscaped(in.systemText) + "<br>" +
                "<strong>Fecha y Hora:</strong> " + when + "<br>" + "<strong>Usuario:</strong> " +
                rt::exporting::xmlEscaped(clipped(in.loggedUser)) + "<br>" +
                "<strong>Terminal:</strong> " + rt::exporting::xmlEscaped(in.computer) + "<br>" +
                "<strong>ID Teamviewer:</strong> " + rt::exporting::xmlEscaped(in.remoteId) +
                "<br>" + "<strong>Descripcion:</strong> " + descriptionHtml(description),
            kBodyWidth);
  return ticket;
}

SupportWindow::SupportWindow() : MailWindow("TLSoporte") {}
SupportWindow::~SupportWindow() = default;

// Tries the name as a line edit, then as a plain text edit (its text through crlfText), cut to
// width; a name matching neither gives an empty string.
std::string SupportWindow::text(const char* name, std::size_t width) const {
  if (auto* e = control<QLineEdit>(name)) return cutTo(rt::fromQString(e->text()), width);
  if (auto* t = control<QPlainTextEdit>(name)) return cutTo(crlfText(t->toPlainText()), width);
  return {};
}

int SupportWindow::Init() {
  MailWindow::Init();
  attachmentList_.clear();
  // In the account's own temp folder: in the shared data folder two desks
  // would send each other's screens.
  picturePath_ = rt::runtimeName(rt::privateTempFolder() / "pantalla.jpg");
  // The picture shows the screen as it was before this window came up.
  std::string candidate = WindowToJpeg(picturePath_) == 0 ? picturePath_ : std::string();

  // Controls go into frame.general until openFrame below adds the mail foot and shows the window.
  const Frame frame = buildFrame(kCaption);
  QWidget* general = frame.general;
  QVBoxLayout* generalLayout = frame.generalLayout;

  std::string user = GLO::Nombre_Usuario_Logueado;
  // A blank logged-in user falls back to the name Kill saved under TLSoporte.
  if (rt::clip(user).empty()) user = rt::getIni("TLSoporte", "Usuario");
  // Helo is only kept to be written back by Kill; the message itself uses the sender as its hello.
  helo_ = cutTo(rt::getIni(kSection, "Helo", "", kIni), 80);
  replyTo_ = cutTo(rt::getIni(kSection, "ReplyTo", "", kIni), 255);

  auto* details = new QGroupBox(QStringLiteral(" Email Details "), general);
  auto* detailsRow = new QHBoxLayout(details);
  auto* detailsForm = new QFormLayout;
  detailsForm->addRow(new QLabel(rt::toQString("Razón Social:"_cp), details),
                      entryWith(details, "?ORGANIZATION", 255, GLO::UsuarioSistema));
  detailsForm->addRow(new QLabel(QStringLiteral("Su email:"), details),
                      entryWith(details, "?REPLYTO", 255, replyTo_));
  detailsForm->addRow(new QLabel(QStringLiteral("Usuario:"), details),
                      entryWith(details, "?USUARIO", 80, user));
  detailsRow->addLayout(detailsForm, 3);
  auto* notice = new QLabel(
      rt::toQString("Importante: Todos los campos coloreados deben ser completados. Si algún "
                    "campo no amerita, completar con \"No es necesario\".\nDe considerarse que los "
                    "datos son insuficientes, o se omite alguno, se descartará el ticket de "
                    "soporte."_cp),
      details);
  notice->setObjectName("?IMPORTANTE");
  notice->setWordWrap(true);
  QFont bold = notice->font();
  bold.setBold(true);
  notice->setFont(bold);
  detailsRow->addWidget(notice, 2);
  generalLayout->addWidget(details);

  auto* textGroup = new QGroupBox(QStringLiteral("Texto del Mensaje:"), general);
  auto* textLayout = new QVBoxLayout(textGroup);
  auto* hint = new QLabel(
      QStringLiteral("Describa con el mayor lujo de detalles posible cual es la consulta, duda, "
                     "error o comportamiento que motiva la solicitud de soporte. Si accede al "
                     "sistema en forma remota, por favor copie en el mensaje su ID de Teamviewer"),
      textGroup);
  hint->setWordWrap(true);
  textLayout->addWidget(hint);
  auto* description = new QPlainTextEdit(textGroup);
  description->setObjectName("?MESSAGETEXT");
  textLayout->addWidget(description, 1);
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(mailStatusLine(textGroup), 1);
  auto* picture = new QCheckBox(rt::toQString("¿Adjuntar Captura de Pantalla?"_cp), textGroup);
  picture->setObjectName("?ADJUNTARPANTALLA:2");
  picture->setToolTip(QStringLiteral("Marca que indica que se debe adjuntar la pantalla"));
  statusRow->addWidget(picture);
  textLayout->addLayout(statusRow);
  generalLayout->addWidget(textGroup, 1);

  // Everything placed in the form must exist before this call, which opens the window.
  openFrame(frame, 640, 420);

  // Set before the mailer's Init, so it is in force from the first send.
  mailer_.SUPPRESSERRORMSG = 1;
  mailer_.Init(0);
  // A capture that failed left candidate empty, and keptAttachment returns empty for it; otherwise
  // the picture is kept only if the file exists.
  attachmentList_ = cutTo(keptAttachment(candidate), 1024);
  mailer_.PROGRESSCONTROL = 1;
  systemText_ = cutTo(clipped(GLO::TituloSistema) + " - " + clipped(GLO::UsuarioSistema), 120);
  remoteId_ = cutTo(textlib::registryAccess().GetRegValue(rt::RegistryRoot::LocalMachine,
                                                          "SOFTWARE\\TeamViewer", "ClientID"),
                    40);
  // Padded with spaces after being cut, so the ID is always exactly 40 characters in the ticket.
  remoteId_.resize(40, ' ');

  // Asks for the reply address and organization when either is still blank.
  if (rt::clip(replyTo_).empty() || rt::clip(GLO::UsuarioSistema).empty()) askForResponseFields();
  // Filled in already: kept out of the way of keyboard navigation, still editable.
  for (const char* name : {"?ORGANIZATION", "?REPLYTO"}) {
    if (auto* e = control<QLineEdit>(name);
        e != nullptr && !rt::clip(rt::fromQString(e->text())).empty()) {
      e->setFocusPolicy(Qt::ClickFocus);
    }
  }
  // Starts checked when the global asks for it or when the current thread number is above 2.
  picture->setChecked(GLO::AdjuntarCaptura == 1 || rt::currentThreadNumber() > 2);
  markAndNavigate(frame.window);
  // Each tick reaches TakeEvent, which updates the mailer's progress.
  setTimer(15);
  return rt::level::Benign;
}

int SupportWindow::TakeEvent() {
  // Every event goes to the mailer first; a tick stops after the progress update, other events
  // continue to the window driver.
  mailer_.TakeEvent(event());
  if (event() == rt::event::Timer) {
    mailer_.UpdateProgress_();
    return rt::level::Benign;
  }
  return WindowDriver::TakeEvent();
}

int SupportWindow::TakeAccepted() {
  QWidget* c = field();
  if (c == control("?SEND")) {
    send();
  } else if (c == control("?ABORT")) {
    mailer_.abortNow();
  } else if (c == control("?CLOSE")) {
    post(rt::event::CloseWindow);
  }
  return rt::level::Benign;
}

void SupportWindow::send() {
  const std::string organization = text("?ORGANIZATION", 255);
  const std::string replyTo = text("?REPLYTO", 255);
  const std::string user = text("?USUARIO", 80);
  const std::string description = text("?MESSAGETEXT", kBodyWidth);
  // The ticket's sender is the account's own mailbox (its entry Cuenta).
  const SupportAccount a = supportAccount();
  // All five must be non-blank after clipping; the sender comes from the account, not the form, so
  // a blank Cuenta also blocks sending.
  if (rt::clip(organization).empty() || rt::clip(a.sender).empty() || rt::clip(replyTo).empty() ||
      rt::clip(user).empty() || rt::clip(description).empty()) {
    QApplication::beep();
    rt::showMessage({"Datos incompletos...||El mail no puede ser enviado en estas condiciones.",
                     "Error",
                     rt::MessageIcon::None,
                     rt::button::Ok,
                     {},
                     rt::button::Ok});
    return;
  }
  // One ticket per window: a failed one is sent again from a new window.
  if (QWidget* send = control("?SEND")) send->setEnabled(false);
  const SupportTicket ticket =
      SupportTicketComposer({organization, description, systemText_, GLO::Nombre_Usuario_Logueado,
                             core::EnvVarValue(6), remoteId_, shortDateNow(), shortTimeNow()});
  subject_ = ticket.subject;
  // The description box is replaced by the composed plain body, showing what was sent.
  if (auto* box = control<QPlainTextEdit>("?MESSAGETEXT"))
    box->setPlainText(controlText(ticket.plain));
  auto* picture = control<QCheckBox>("?ADJUNTARPANTALLA:2");
  // The screenshot chosen at Init is dropped when the box is unchecked; an existing log file is
  // then appended, e.g. "pantalla.jpg" plus the log gives "pantalla.jpg, " and its name, cut to
  // 1024.
  if (picture == nullptr || !picture->isChecked()) attachmentList_.clear();
  if (namesAFile(GLO::ArchivoLog)) {
    if (!attachmentList_.empty()) attachmentList_ += ", ";
    attachmentList_ = cutTo(attachmentList_ + clipped(GLO::ArchivoLog), 1024);
  }
  MailMessage m;
  m.server = a.server;
  m.port = a.port;
  m.to = a.recipient;
  m.from = a.sender;
  // The hello is the sender address; helo_ is not used for sending.
  m.helo = a.sender;
  m.replyTo = replyTo;
  m.subject = subject_;
  m.organization = organization;
  m.attachments = attachmentList_;
  m.user = a.sender;
  m.password = a.password;
  // The ticket shows the screen and the account's password goes with it:
  // over TLS whenever the server offers it, with the certificate checked
  // against the system's authorities and the server's name; a server that
  // offers no TLS gets no password (the sender refuses AUTH in clear).
  m.startTls = netlib::start_tls::kWhenOffered;
  m.text = ticket.plain;
  m.html = ticket.html;
  // The text sendNow returns goes straight to the status line.
  mailStatus(mailer_.sendNow(m));
}

// Writes the account, the typed reply address and organization, and the fixed TLS choices to kIni,
// reading the controls before AidedWindow::Kill runs last.
int SupportWindow::Kill() {
  const SupportAccount a = supportAccount();
  const std::string replyTo = text("?REPLYTO", 255);
  auto put = [](std::string_view key, std::string_view value) {
    rt::putIni(kSection, key, rt::clip(value), kIni);
  };
  put("Server", a.server);
  put("Port", std::to_string(a.port));
  // Fixed TLS choices: no implicit TLS, STARTTLS as send requests it, and both certificate checks
  // left on.
  put("SecureEmailAlways", "0");
  put("SecureEmailStartTLS", std::to_string(netlib::start_tls::kWhenOffered));
  put("ReplyTo", replyTo);
  put("Helo", helo_);
  put("ToField", a.recipient);
  put("CC", "");
  put("BCC", "");
  put("Subject", subject_);
  put("ReplyTo", replyTo);
  put("Organization", text("?ORGANIZATION", 255));
  put("AttachmentList", attachmentList_);
  put("EmbedList", "");
  put("AuthUser", a.sender);
  put("AuthPassword", a.password);  // plain text, as the settings have always kept it
  put("CertificateFile", "");
  put("PrivateKeyFile", "");
  put("CARootFile", "");
  put("DontVerifyRemoteCertificateCommonName", "0");
  put("DontVerifyRemoteCertificateWithCARoot", "0");
  // Saved under TLSoporte, which Init reads when no user is logged in.
  rt::putIni("TLSoporte", "Usuario", rt::clip(text("?USUARIO", 80)));
  mailer_.Kill();
  return AidedWindow::Kill();
}

// On delivery the user is told and the window closes itself.
void SupportWindow::mailDelivered() {
  rt::showMessage({"El email se envió con éxito"_cp,
                   kCaption,
                   rt::MessageIcon::None,
                   rt::button::Ok,
                   {},
                   rt::button::Ok});
  post(rt::event::CloseWindow);
}

// After a failure Abortar and Cerrar are enabled again; Enviar stays disabled, as send left it.
void SupportWindow::mailFailed() {
  for (const char* name : {"?ABORT", "?CLOSE"}) {
    if (QWidget* c = control(name)) c->setEnabled(true);
  }
}

// Runs the support window until it closes; the result is always rt::kCompleted.
int runTLSoporte() {
  SupportWindow window;
  window.Run();
  return rt::kCompleted;
}

}  // namespace output
