// The support message window against a real SMTP server on loopback: the
// ticket with both bodies, the screen picture and the activity log, the
// incomplete-data box, the picture box by how the window was reached, and the
// settings it writes back.
#include "output/support_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/frame/globals.h"
#include "core/frame/message_window.h"
#include "netlib/net_event_delivery.h"
#include "netlib/testing/mail_probe.h"
#include "netlib/testing/smtp_test_server.h"
#include "output/register_procedures.h"
#include "output/screen_capture.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/ini_file.h"
#include "platform/base/paths.h"
#include "platform/base/private_temp.h"
#include "platform/base/procedures.h"
#include "platform/base/registry_store.h"
#include "platform/base/testing/test_environment.h"
#include "platform/net/testing/test_certificates.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"

namespace output {
namespace {

namespace fs = std::filesystem;
using netlib::testing::probeMail;
using netlib::testing::SmtpServerOptions;
using netlib::testing::SmtpTestServer;
using rt::testing::click;
using rt::testing::ScriptedMessages;
using rt::testing::waitUntil;
using rt::testing::WindowScript;

// Holds the Soporte account section; SetUp removes it, so every test starts without one.
constexpr const char* kProgramIni = ".\\varneta.INI";
constexpr const char* kCaption = "Envío de Email a Tolvane"_cp;
// The log's lines end in CR LF, and the attached log is compared byte for byte, so those ends must
// survive the send.
constexpr const char* kLogBytes =
    "29/09/2025 10:30 - FORMULARIOPACIENTES - Ingreso\r\n"
    "29/09/2025 10:31 - FORMULARIOPACIENTES - Salida\r\n";

// SetUp removes both INI files and fixes the clock. It swaps the screen capture for a plain 64x48
// picture and sets the globals the ticket reads. It also writes a log file, a reply-to address, a
// remote-access client ID in the registry and the machine name.
class SupportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerProcedures();
    // Without these files, the first call to supportAccount writes the example account, and the
    // key count of emailtl.ini is exact.
    fs::remove(rt::resolvePath(".\\emailtl.ini"));
    fs::remove(rt::resolvePath(kProgramIni));
    // A fixed clock makes the ticket's date-and-time line known in advance.
    rt::setFixedClock(rt::makeDate(10, 2, 2025), rt::makeTime(9, 5, 0));
    // The previous capture is kept so TearDown can restore it for later tests.
    previousCapture_ = setScreenCapture([] {
      QImage picture(64, 48, QImage::Format_RGB32);
      picture.fill(Qt::darkCyan);
      return picture;
    });
    GLO::UsuarioSistema = "Consultorio Sur";
    GLO::TituloSistema = "Varneta Versión 9.0"_cp;
    GLO::Nombre_Usuario_Logueado = "Ana Ruiz";
    // With 0, the picture box depends on how the window was reached, unless a test sets this
    // global to 1.
    GLO::AdjuntarCaptura = 0;
    GLO::ArchivoLog = rt::runtimeName(fs::current_path() / "LogTL-0001-82095.txt");
    // Written in binary mode, so the CR LF ends reach the file unchanged.
    std::ofstream(rt::resolvePath(GLO::ArchivoLog), std::ios::binary) << kLogBytes;
    rt::putIni("EmailSendDemo", "ReplyTo", "ana@consultorio.example", ".\\emailtl.ini");
    rt::registryWriteString(rt::RegistryRoot::LocalMachine, "SOFTWARE\\TeamViewer", "ClientID",
                            "123 456 789");
    // Read for the Terminal line of the ticket.
    setenv("COMPUTERNAME", "RECEPCION-2", 1);
  }
  void TearDown() override {
    setScreenCapture(previousCapture_);
    // Only startServer sets SSL_CERT_FILE; it is unset here, so the test CA does not stay trusted
    // in the next test.
    unsetenv("SSL_CERT_FILE");
  }
  // A server that offers STARTTLS with a certificate for "localhost", which
  // the system's trusted authorities (here the test CA) vouch for; reached
  // by `name`.
  void startServer(SmtpServerOptions options = {}, const std::string& name = "localhost",
                   bool offerStartTls = true) {
    // The same account that the INI file gets below, so the server accepts the window's login.
    options.user = "soporte@tolvane.example";
    options.password = "7hotmpr58Kbn";
    if (offerStartTls) {
      ASSERT_TRUE(rt::net::testing::testCertificates().made);
      options.tls = SmtpServerOptions::Tls::kStartTls;
      options.certFile = rt::net::testing::testCertificates().serverCert;
      options.keyFile = rt::net::testing::testCertificates().serverKey;
      // Points the TLS library's default trust at the test CA, so a certificate for "localhost"
      // verifies.
      setenv("SSL_CERT_FILE", rt::net::testing::testCertificates().ca.c_str(), 1);
    }
    server_ = std::make_unique<SmtpTestServer>(options);
    ASSERT_TRUE(server_->started()) << server_->startError();
    // The practice's own account, as it sets it in the program's INI file.
    const std::pair<const char*, std::string> entries[] = {
        {"Servidor", name},
        {"Puerto", std::to_string(server_->port())},
        {"Cuenta", "soporte@tolvane.example"},
        {"Clave", "7hotmpr58Kbn"},
        {"Destinatario", "info@tolvane.example"}};
    for (const auto& [key, value] : entries) rt::putIni("Soporte", key, value, kProgramIni);
  }
  // Runs the window on a new thread, under the procedure scope TLSoporte. It returns null when Run
  // came back without the window ever opening.
  rt::WindowDriver* open() {
    done_ = false;
    shown_ = nullptr;
    rt::start([this] {
      rt::ProcedureScope scope("TLSoporte");
      SupportWindow window;
      shown_ = &window;
      window.Run();
      // Cleared before the local window goes out of scope, so shown_ never points at a window that
      // is gone.
      shown_ = nullptr;
      done_ = true;
    });
    // Returns when the window is open or when Run has returned; in the latter case shown_ is null,
    // which the callers assert against.
    waitUntil([&] { return done_ || (shown_ != nullptr && shown_->isOpen()); }, "the window open");
    return shown_;
  }
  bool closed() {
    // A longer limit than the default wait, since closing may wait for the SMTP exchange to end.
    return waitUntil([&] { return done_; }, "closed", std::chrono::seconds(30));
  }
  static void describe(rt::WindowDriver& w, const char* text) {
    // Fills ?MESSAGETEXT the way the user would type it, with LF line ends.
    w.control<QPlainTextEdit>("?MESSAGETEXT")->setPlainText(rt::toQString(text));
  }

  netlib::ScopedNetEventDelivery delivery_;
  std::unique_ptr<SmtpTestServer> server_;
  ScreenCapture previousCapture_;
  rt::WindowDriver* shown_ = nullptr;
  bool done_ = false;
};

TEST_F(SupportWindowTest, ATicketArrivesWithBothBodiesThePictureAndTheLog) {
  startServer();
  GLO::AdjuntarCaptura = 1;
  ScriptedMessages messages;
  rt::WindowDriver* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(messages.asked().empty());
  // AdjuntarCaptura set to 1 ticks the picture box whatever thread the window runs on.
  EXPECT_TRUE(w->control<QCheckBox>("?ADJUNTARPANTALLA:2")->isChecked());
  // The reply-to address is already filled from emailtl.ini, so the field takes focus only when
  // clicked.
  EXPECT_EQ(w->control("?REPLYTO")->focusPolicy(), Qt::ClickFocus) << "pre-filled: skipped";
  EXPECT_TRUE(w->control("?REPLYTO")->isEnabled());
  // LF line ends plus <, & and > let the test check CR LF in the plain part, and the escaping and
  // <br> tags in the html part.
  describe(*w, "Al imprimir\nel listado a<b & c>d\nse cierra.\n");
  // The success box comes while the window is still there, Send greyed for good.
  std::vector<rt::MessageRequest> asked;
  bool sendEnabledAtSuccess = true;
  // Replaces the scripted handler for the send: it records each message box, samples whether Send
  // is enabled at that moment, and answers Ok so the window can close.
  rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& request) {
    asked.push_back(request);
    sendEnabledAtSuccess = w->control("?SEND")->isEnabled();
    return rt::button::Ok;
  });
  ASSERT_TRUE(click(*w, "?SEND"));
  ASSERT_TRUE(closed());
  rt::setMessageHandler(previous);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "El email se envió con éxito"_cp);
  EXPECT_EQ(asked[0].caption, kCaption);
  // Send is already disabled when the success box shows, so the ticket cannot be sent twice.
  EXPECT_FALSE(sendEnabledAtSuccess);

  ASSERT_EQ(server_->messages().size(), 1u);
  const netlib::testing::StoredMessage stored = server_->messages()[0];
  // STARTTLS was negotiated, so the ticket travelled encrypted.
  EXPECT_TRUE(stored.overTls) << "the server offers STARTTLS";
  EXPECT_EQ(stored.login, "soporte@tolvane.example");
  EXPECT_EQ(stored.mailFrom, "soporte@tolvane.example");
  EXPECT_EQ(stored.rcptTos, std::vector<std::string>{"info@tolvane.example"});
  const netlib::testing::ProbedMail m = probeMail(stored.content);
  EXPECT_EQ(m.defects, 0);
  EXPECT_EQ(m.headers.at("Subject"), "Ticket de Soporte - Consultorio Sur");
  EXPECT_NE(m.headers.at("Reply-To").find("ana@consultorio.example"), std::string::npos);
  const netlib::testing::ProbedPart* plain = m.part("text/plain");
  ASSERT_NE(plain, nullptr);
  // The ID field is padded to 40 characters: the 11 characters of the ID plus 29 spaces.
  const std::string id = "123 456 789" + std::string(29, ' ');
  // Everything before the description must match exactly: the system line, the date and time from
  // the fixed clock, the user, the terminal and the ID.
  EXPECT_EQ(plain->bytes.substr(0, plain->bytes.find("Descripcion: ")),
            "Sistema:Varneta Versión 9.0 - Consultorio Sur\r\nFecha y Hora: 02/10/2025 - 09:05\r\n"
            "Usuario: Ana Ruiz\r\nTerminal: RECEPCION-2\r\nID Teamviewer: " +
                id + "\r\n");
  EXPECT_NE(plain->bytes.find("Descripcion: Al imprimir\r\nel listado a<b & c>d\r\nse cierra."),
            std::string::npos);
  const netlib::testing::ProbedPart* html = m.part("text/html");
  ASSERT_NE(html, nullptr);
  EXPECT_NE(html->bytes.find("<strong>Usuario:</strong> Ana Ruiz<br>"), std::string::npos);
  std::string description = html->bytes.substr(html->bytes.find("Descripcion:</strong> "));
  // Cut 6 characters past "se cierra." (10 + 6 = 16), enough for "<br>" and a CR LF, so the loop
  // below checks only the description.
  description.resize(description.find("se cierra.") + 16);
  EXPECT_NE(description.find("Al imprimir<br>"), std::string::npos);
  EXPECT_NE(description.find("el listado a&lt;b &amp; c&gt;d<br>"), std::string::npos);
  EXPECT_NE(description.find("se cierra.<br>"), std::string::npos) << "the last line end too";
  // Every LF in the description must come right after a <br>, with nothing but CRs in between.
  for (std::size_t at = description.find('\n'); at != std::string::npos;
       at = description.find('\n', at + 1)) {
    const std::size_t br = description.rfind("<br>", at);
    EXPECT_TRUE(br != std::string::npos && description.find_first_not_of("\r", br + 4) == at)
        << "a line end without <br> at " << at;
  }
  // Every LF in the data that reached the server must have a CR before it, as SMTP line ends
  // require.
  for (std::size_t at = stored.content.find('\n'); at != std::string::npos;
       at = stored.content.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && stored.content[at - 1] == '\r')
        << "a bare LF reached the server at " << at;
  }
  const netlib::testing::ProbedPart* picture = m.attachment("pantalla.jpg");
  ASSERT_NE(picture, nullptr);
  // The attachment is decoded as a JPG; a 64x48 size shows it is the substituted capture.
  const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(picture->bytes.data()),
                                          static_cast<int>(picture->bytes.size()), "JPG");
  EXPECT_EQ(decoded.size(), QSize(64, 48));
  const netlib::testing::ProbedPart* log = m.attachment("LogTL-0001-82095.txt");
  ASSERT_NE(log, nullptr) << "the log follows the picture after \", \"";
  EXPECT_EQ(log->bytes, kLogBytes);
}

// The ticket (a picture of the screen, the activity log) and the account's
// password go only over a connection whose certificate names the server: a
// certificate for another name, or a server that offers no STARTTLS, stops
// the ticket before anything is sent, and the status line says why.
TEST_F(SupportWindowTest, TheTicketGoesOnlyOverAVerifiedSecureConnection) {
  // Each case sets the server name to write, whether STARTTLS is offered, and the status text the
  // refusal must show.
  struct Case {
    const char* name;
    std::string server;
    bool offerStartTls;
    std::string shown;
  };
  const Case cases[] = {
      {"certificate for another name", "127.0.0.1", true,
       "El certificado del servidor no corresponde a su nombre (127.0.0.1); no se envió nada."_cp},
      {"no STARTTLS offered", "127.0.0.1", false,
       "El servidor no ofrece conexión segura (STARTTLS); no se envió nada, para no mandar la "
       "clave sin cifrar."_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called once per case; it replaces server_ and rewrites the INI entries.
    startServer({}, c.server, c.offerStartTls);
    ScriptedMessages messages;
    rt::WindowDriver* w = open();
    ASSERT_NE(w, nullptr);
    describe(*w, "No imprime.");
    ASSERT_TRUE(click(*w, "?SEND"));
    auto shown = [&] { return rt::fromQString(w->control<QLabel>("?STATUS")->text()); };
    // Waits for either the refusal text or the window returning; the next assertion tells the two
    // apart.
    ASSERT_TRUE(waitUntil([&] { return done_ || shown() == c.shown; }, "refused"));
    ASSERT_FALSE(done_) << "the ticket went";
    EXPECT_TRUE(server_->messages().empty());
    // Close stays enabled after a refusal, so the user can still leave.
    EXPECT_TRUE(w->control("?CLOSE")->isEnabled());
    ASSERT_TRUE(click(*w, "?CLOSE"));
    ASSERT_TRUE(closed());
  }
}

TEST_F(SupportWindowTest, TheAccountIsReadFromTheProgramIniWrittenWithTheExampleOnFirstUse) {
  // With no INI file, supportAccount returns the example account and writes its five entries.
  const SupportAccount example = supportAccount();
  EXPECT_EQ(example.server, "smtp.tolvane.example");
  EXPECT_EQ(example.port, 587);
  EXPECT_EQ(example.sender, "soporte@tolvane.example");
  EXPECT_EQ(example.password, "7hotmpr58Kbn");
  EXPECT_EQ(example.recipient, "info@tolvane.example");
  const auto written = rt::getIniSection("Soporte", kProgramIni);
  ASSERT_EQ(written.size(), 5u) << "every entry written on first use, to be filled in";
  EXPECT_EQ(rt::getIni("Soporte", "Puerto", "", kProgramIni), "587");

  // The section and key differ in case and the value has trailing spaces, yet the lookup finds the
  // entry and the server comes back trimmed.
  rt::putIni("soporte", "SERVIDOR", "correo.consultorio.example  ", kProgramIni);
  rt::putIni("Soporte", "Puerto", "465", kProgramIni);
  rt::putIni("Soporte", "Destinatario", "ayuda@consultorio.example", kProgramIni);
  SupportAccount own = supportAccount();
  EXPECT_EQ(own.server, "correo.consultorio.example");
  EXPECT_EQ(own.port, 465);
  EXPECT_EQ(own.recipient, "ayuda@consultorio.example");
  // Entries that were not rewritten keep their example values.
  EXPECT_EQ(own.sender, "soporte@tolvane.example");
  rt::putIni("Soporte", "Puerto", "no", kProgramIni);
  EXPECT_EQ(supportAccount().port, 587) << "a port that is no number falls back to the default";
  // Still five entries: reading the account again adds nothing.
  EXPECT_EQ(rt::getIniSection("Soporte", kProgramIni).size(), 5u) << "nothing written twice";
}

TEST_F(SupportWindowTest, IncompleteDataIsRefusedAndNothingIsSent) {
  startServer();
  ScriptedMessages messages;
  rt::WindowDriver* w = open();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* control;
    const char* value;
  };
  // The cases are not undone, so each later click has more blank fields, and every click must
  // still be refused. " " shows that a blank counts as empty.
  const Case cases[] = {
      {"?MESSAGETEXT", ""}, {"?USUARIO", " "}, {"?REPLYTO", ""}, {"?ORGANIZATION", ""}};
  describe(*w, "Algo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // Of these, only ?MESSAGETEXT is not a line edit, so it is filled through describe.
    if (auto* e = w->control<QLineEdit>(c.control))
      e->setText(c.value);
    else
      describe(*w, c.value);
    const std::size_t before = messages.asked().size();
    ASSERT_TRUE(click(*w, "?SEND"));
    ASSERT_TRUE(waitUntil([&] { return messages.asked().size() == before + 1; }, "refused"));
    EXPECT_EQ(messages.asked().back().text,
              "Datos incompletos...||El mail no puede ser enviado en estas condiciones.");
    EXPECT_EQ(messages.asked().back().caption, "Error");
    EXPECT_TRUE(w->control("?SEND")->isEnabled());
  }
  // No connection was made: the check happens before anything reaches the server.
  EXPECT_EQ(server_->connections(), 0);
  ASSERT_TRUE(click(*w, "?CLOSE"));
  ASSERT_TRUE(closed());
}

// The account's sender (entry Cuenta) left blank is missing data too: the
// ticket would go out from nobody.
TEST_F(SupportWindowTest, ABlankAccountSenderIsIncompleteData) {
  startServer();
  // Overrides the Cuenta entry that startServer wrote.
  rt::putIni("Soporte", "Cuenta", "", kProgramIni);
  ScriptedMessages messages;
  rt::WindowDriver* w = open();
  ASSERT_NE(w, nullptr);
  describe(*w, "No imprime.");
  ASSERT_TRUE(click(*w, "?SEND"));
  ASSERT_TRUE(waitUntil([&] { return !messages.asked().empty(); }, "refused"));
  EXPECT_EQ(messages.asked().back().text,
            "Datos incompletos...||El mail no puede ser enviado en estas condiciones.");
  EXPECT_EQ(messages.asked().back().caption, "Error");
  EXPECT_TRUE(w->control("?SEND")->isEnabled());
  EXPECT_EQ(rt::fromQString(w->control<QPlainTextEdit>("?MESSAGETEXT")->toPlainText()),
            "No imprime.")
      << "what was typed stays";
  EXPECT_EQ(server_->connections(), 0);
  ASSERT_TRUE(click(*w, "?CLOSE"));
  ASSERT_TRUE(closed());
}

TEST_F(SupportWindowTest, NobodyLoggedInShowsTheRememberedUserAndTheSettingsAreWritten) {
  GLO::Nombre_Usuario_Logueado.clear();
  // The remembered user is stored under TLSoporte, the procedure scope that open() runs the window
  // in.
  rt::putIni("TLSoporte", "Usuario", "Recepcion");
  ScriptedMessages messages;
  rt::WindowDriver* w = open();
  ASSERT_NE(w, nullptr);
  auto* user = w->control<QLineEdit>("?USUARIO");
  EXPECT_EQ(rt::fromQString(user->text()), "Recepcion");
  user->setText(QStringLiteral("Dra. Paz"));
  // Closing without sending still writes the settings back.
  ASSERT_TRUE(click(*w, "?CLOSE"));
  ASSERT_TRUE(closed());
  EXPECT_EQ(rt::getIni("TLSoporte", "Usuario"), "Dra. Paz");
  const auto keys = rt::getIniSection("EmailSendDemo", ".\\emailtl.ini");
  EXPECT_EQ(keys.size(), 20u) << "every key once (ReplyTo is written twice)";
  // No server was started, so the program INI held the example account, and that password is what
  // emailtl.ini gets.
  EXPECT_EQ(rt::getIni("EmailSendDemo", "AuthPassword", "", ".\\emailtl.ini"), "7hotmpr58Kbn");
  EXPECT_EQ(rt::getIni("EmailSendDemo", "ReplyTo", "", ".\\emailtl.ini"),
            "ana@consultorio.example");
}

// The picture shows patients: it is the account's own, never in the shared
// data folder, and a link planted there is not written through.
TEST_F(SupportWindowTest, ThePictureIsWrittenPrivatelyOutsideTheSharedFolder) {
  // A link in the working folder named like the picture points at a bait file outside it.
  const fs::path bait = fs::path(rt::testing::testRoot()) / "cebo.jpg";
  std::ofstream(bait) << "intacto";
  fs::create_symlink(bait, rt::workingFolder() / "pantalla.jpg");
  ScriptedMessages messages;
  rt::WindowDriver* w = open();
  ASSERT_NE(w, nullptr);
  const fs::path picture = rt::privateTempFolder() / "pantalla.jpg";
  // The picture goes to the private temp folder: a regular file that only its owner may read and
  // write, in a folder only its owner may use.
  EXPECT_TRUE(fs::is_regular_file(picture));
  EXPECT_EQ(fs::status(picture).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(rt::privateTempFolder()).permissions(), fs::perms::owner_all);
  std::ifstream in(bait);
  // The bait is unchanged, so nothing was written through the link.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "intacto");
  ASSERT_TRUE(click(*w, "?CLOSE"));
  ASSERT_TRUE(closed());
  // Removes the link, so a later run can create it again.
  fs::remove(rt::workingFolder() / "pantalla.jpg");
}

TEST_F(SupportWindowTest, ThePictureBoxStartedFromTheToolbar) {
  ScriptedMessages messages;
  // Started from the toolbar: ticked only on a thread above 2 (the frame
  // runs on thread 1, the first window it starts on thread 2).
  std::vector<rt::ThreadNumber> threads;
  // Two windows opened in the same process run on threads 2 and 3; the box is ticked only on the
  // second.
  for (int i = 0; i < 2; ++i) {
    rt::WindowDriver* w = open();
    ASSERT_NE(w, nullptr);
    const rt::ThreadNumber thread = w->thread();
    EXPECT_EQ(w->control<QCheckBox>("?ADJUNTARPANTALLA:2")->isChecked(), thread > 2) << thread;
    threads.push_back(thread);
    ASSERT_TRUE(click(*w, "?CLOSE"));
    ASSERT_TRUE(closed());
  }
  // Thread numbers count across the whole process, so the check is skipped when earlier tests have
  // used threads already.
  if (threads[0] != 2) GTEST_SKIP() << "threads 2 and 3 need a process of their own (ctest)";
  EXPECT_EQ(threads[1], 3u);
}

// From a message's F12, on the message's own thread: ticked on thread 2 too.
TEST_F(SupportWindowTest, ThePictureBoxThroughF12) {
  ScriptedMessages messages;
  bool tickedThroughF12 = false;
  rt::ThreadNumber thread = 0;
  WindowScript script;
  // In the message box titled "Soporte", F12 opens the support window on the box's own thread;
  // ?BUTTON1 then closes the box.
  script.on("Soporte", [](rt::WindowDriver& w) {
    QTest::keyClick(w.window(), Qt::Key_F12);
    click(w, "?BUTTON1");
  });
  script.on(kCaption, [&](rt::WindowDriver& w) {
    tickedThroughF12 = w.control<QCheckBox>("?ADJUNTARPANTALLA:2")->isChecked();
    thread = w.thread();
    click(w, "?CLOSE");
  });
  ASSERT_TRUE(
      rt::testing::runOnThread([&] { core::Kov_Message("Error grave", "Soporte", "", "65"); }));
  EXPECT_TRUE(tickedThroughF12);
  // The F12 path also sets AdjuntarCaptura to 1.
  EXPECT_EQ(GLO::AdjuntarCaptura, 1);
  // Thread 2 can only be checked in a fresh process, so the test is skipped otherwise.
  if (thread != 2) GTEST_SKIP() << "thread 2 needs a process of its own (ctest)";
}

}  // namespace
}  // namespace output
