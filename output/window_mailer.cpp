/*
 * Sends a mail window's messages over SMTP and reports each step of the exchange back to the
 * window that owns the sender, and also builds the parts and texts that both mail windows share. A
 * window fills a MailMessage and calls sendNow, which copies it into the sender's fields through
 * take and runs SendMail under a busy cursor. The overridden Send and Process hand every packet to
 * the owner's traffic log. MessageSent records each delivered recipient and posts kSentEvent after
 * the last one, and TakeEvent turns that event into mailDelivered. ErrorTrap records the failure
 * text and sets failed_, and sendNow reads both; abortNow drops the connection and everything
 * still queued.
 */
#include "output/window_mailer.h"

#include <QApplication>
#include <QLabel>

#include "core/aids/window_parts.h"
#include "output/mail_failure_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/message_hook.h"
#include "platform/base/picture.h"
#include "platform/net/records.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window.h"

namespace output {

// For example, a count of 3 gives "Enviando 3 Email(s)".
std::string sendingText(std::size_t count) {
  return "Enviando " + std::to_string(count) + " Email(s)";
}

void MailWindowOwner::mailStatus(const std::string& text) {
  // A window without a ?STATUS label is left as it is, so the call is then a no-op.
  if (auto* status = mailWindow().control<QLabel>("?STATUS")) status->setText(rt::toQString(text));
}

QProgressBar* MailWindowOwner::mailProgress() {
  return mailWindow().control<QProgressBar>("?OURPROGRESS");
}

// The object name is what mailStatus looks the label up by.
QLabel* mailStatusLine(QWidget* parent) {
  auto* status = new QLabel(parent);
  status->setObjectName("?STATUS");
  status->setWordWrap(true);
  return status;
}

void addMailWindowFoot(QWidget* window, QBoxLayout* outer) {
  auto* progress = new QProgressBar(window);
  progress->setObjectName("?OURPROGRESS");
  // ShowProgress_ writes the sender's value into this range unchanged.
  progress->setRange(0, 1000);
  progress->setValue(0);
  progress->setTextVisible(false);
  outer->addWidget(progress);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Tests and the windows find these buttons by their object names, so the names must stay as they
  // are.
  buttons->addWidget(core::namedButton(window, "?SEND", "  &Enviar"));
  buttons->addWidget(core::namedButton(window, "?ABORT", "Abortar"));
  buttons->addWidget(core::namedButton(window, "?CLOSE", "Cerrar"));
  outer->addLayout(buttons);
}

void askForResponseFields() {
  QApplication::beep();
  rt::showMessage(
      {"Por favor, complete correctamente los campos de |Email y Razón Social, para "
       "poder enviarles prontamente |una respuesta.||Estos campos solo tendrá que "
       "completarlos una vez, |aunque posteriormente podrá modificarlos.||Muchas "
       "Gracias."_cp,
       "Campos necesarios para darle respuesta",
       rt::MessageIcon::None,
       rt::button::Ok,
       {},
       rt::button::Ok});
}

// No is the default button, so Enter keeps the window open; only Yes returns true.
bool leaveWhileSending() {
  return rt::showMessage({"El email aún está enviándose.|¿Está seguro de salir?"_cp,
                          "Envío de Email a Tolvane"_cp,
                          rt::MessageIcon::Warning,
                          rt::button::Yes | rt::button::No,
                          {},
                          rt::button::No}) == rt::button::Yes;
}

// The value is cast to double because format takes a number; the picture sets the layout instead
// of the locale.
std::string shortDateNow() { return rt::format(static_cast<double>(rt::today()), "@d17"); }
std::string shortTimeNow() { return rt::format(static_cast<double>(rt::clockTime()), "@t7"); }

// A CR is added only before an LF that has none, so text that already has CR LF keeps it:
// "a\nb\r\nc" becomes "a\r\nb\r\nc".
std::string crlfText(const QString& text) {
  std::string plain = rt::fromQString(text);
  std::string out;
  out.reserve(plain.size() + plain.size() / 16);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\n' && (i == 0 || plain[i - 1] != '\r')) out += '\r';
    out += plain[i];
  }
  return out;
}

// A CR is dropped only when an LF follows it, and a lone CR stays: "a\r\nb\rc" becomes "a\nb\rc".
QString controlText(std::string_view text) {
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  return rt::toQString(lf);
}

// The width counts the string's bytes; shorter text comes back unchanged.
std::string cutTo(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// The base Init runs first, since it sets the defaults that the lines below then overwrite.
void WindowMailer::Init(std::int32_t mode) {
  NetMailSend::Init(mode);
  OPTIONSMIMETEXTTRANSFERENCODING = "quoted-printable";
  OPTIONSMIMEHTMLTRANSFERENCODING = "quoted-printable";
  OPTIONSKEEPCONNECTIONOPEN = 0;
  RECONNECTAFTERXMSGS = 20;
  INACTIVETIMEOUT = 9000;
  LOGDATABYTES = 100;
}

void WindowMailer::Send() {
  // The packet is logged before the base sends it, together with the state the sender was in when
  // it sent it.
  owner_.mailTraffic(STATE_, '>', SentPacketForLog());
  NetMailSend::Send();
}

void WindowMailer::Process() {
  // The reply is logged before the base processes it, so the state shown is the one the reply
  // answers.
  owner_.mailTraffic(STATE_, '<', PacketText());
  NetMailSend::Process();
}

void WindowMailer::TakeEvent(std::int32_t event) {
  // kSentEvent is the event MessageSent posts to the window; the owner hears of the delivery
  // before the base handles the event.
  if (event == kSentEvent) owner_.mailDelivered();
  NetMailSend::TakeEvent(event);
}

void WindowMailer::ErrorTrap(std::string_view errorText, std::string_view functionName) {
  // Named before the sender's own handling clears the server's answer, and
  // shown before that handling's message waits for its answer: until then
  // the status line must not go on saying that the mail is being sent.
  failure_ = mailFailureText(*this, functionName, delivered_);
  // Once failed_ is set, sending() is false while the failed message is still queued.
  failed_ = true;
  owner_.mailStatus(failure_);
  NetMailSend::ErrorTrap(errorText, functionName);
  // The owner is told only after the base's own error handling has run.
  owner_.mailFailed();
}

void WindowMailer::MessageSent() {
  NetMailSend::MessageSent();
  // The base call comes first, and the delivered message is still at the front of the queue, so
  // its recipients are taken from there.
  delivered_.push_back(DATAQUEUE->front().TOLIST);
  // The delivered message is still at the front of the queue.
  if (queued() > 1) {
    owner_.mailStatus(sendingText(queued() - 1));
    return;
  }
  owner_.mailStatus("");
  // After the last message the status line is cleared, and the posted event reaches the owner
  // later through TakeEvent, from the window's event loop.
  owner_.mailWindow().post(kSentEvent);
}

void WindowMailer::ShowProgress_(bool visible, std::int32_t value) {
  QProgressBar* bar = owner_.mailProgress();
  // A window without a progress bar skips the update.
  if (bar == nullptr) return;
  bar->setVisible(visible);
  bar->setValue(value);
}

void WindowMailer::take(const MailMessage& message) {
  SERVER = message.server;
  PORT = message.port;
  TOLIST = message.to;
  CCLIST = message.cc;
  BCCLIST = message.bcc;
  FROM = message.from;
  HELO = message.helo;
  SUBJECT = message.subject;
  REPLYTO = message.replyTo;
  ORGANIZATION = message.organization;
  // These fields are cleared so that values from an earlier message of this mailer do not carry
  // over.
  DELIVERYRECEIPTTO.clear();
  DISPOSITIONNOTIFICATIONTO.clear();
  REFERENCES.clear();
  ATTACHMENTLIST = message.attachments;
  EMBEDLIST = message.embeds;
  AUTHUSER = std::string(rt::clip(message.user));
  AUTHPASSWORD = std::string(rt::clip(message.password));
  SSL = message.secureAlways;
  SECUREEMAILSTARTTLS = message.startTls;
  rt::net::setFieldText(SSLCERTIFICATEOPTIONS.CERTIFICATEFILE, message.certificateFile);
  rt::net::setFieldText(SSLCERTIFICATEOPTIONS.PRIVATEKEYFILE, message.privateKeyFile);
  rt::net::setFieldText(SSLCERTIFICATEOPTIONS.CAROOTFILE, message.caRootFile);
  SSLCERTIFICATEOPTIONS.DONTVERIFYREMOTECERTIFICATEWITHCAROOT = message.dontVerifyWithCaRoot;
  SSLCERTIFICATEOPTIONS.DONTVERIFYREMOTECERTIFICATECOMMONNAME = message.dontVerifyCommonName;
  // SSLMETHOD is set only when asked for; otherwise it keeps whatever value it already had.
  if (message.tlsV1Only) SSLMETHOD = 3;
  // Each message carries its own texts, in the program's code page
  // whatever an earlier message of this mailer was sent as: the build
  // chooses their charset anew (UTF-8 for one that is not ASCII) and
  // converts them to it.
  MESSAGETEXTST->SetValue(rt::clip(message.text));
  MESSAGEHTMLST->SetValue(rt::clip(message.html));
  OPTIONSMIMETEXTCHARSET = "us-ascii";
  OPTIONSMIMEHTMLCHARSET = "us-ascii";
}

void WindowMailer::abortNow() {
  // The recipients are collected first, because Abort and the deletion empty the queue; the status
  // line changes only when something was still unsent.
  std::vector<std::string> unsent;
  if (DATAQUEUE != nullptr) {
    for (const netlib::MailQueueRecord& message : *DATAQUEUE) unsent.push_back(message.TOLIST);
  }
  Abort();
  DeleteAllMessagesInDataQueue_();
  if (!unsent.empty()) owner_.mailStatus(mailAbortedText(delivered_, unsent));
}

std::string WindowMailer::sendNow(const MailMessage& message) {
  // An earlier attempt that left an error is dropped as Abortar drops it, so its queued copy does
  // not go out again alongside this one.
  if (ERROR != 0) {
    Abort();
    DeleteAllMessagesInDataQueue_();
  }
  // delivered_ grows across messages while the queue still holds some and restarts only when the
  // queue is empty, so a failure names the deliveries of the current batch.
  if (queued() == 0) delivered_.clear();
  take(message);
  // Cleared before SendMail, so whatever failure_ holds afterwards belongs to this attempt.
  failure_.clear();
  failed_ = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SendMail(2);
  QApplication::restoreOverrideCursor();
  // An error that never reached ErrorTrap leaves failure_ empty and gets the generic connection
  // text; with no error, a non-empty queue gives "Enviando n Email(s)" and an empty one gives an
  // empty string.
  if (ERROR != 0) return failure_.empty() ? "No es posible conectar con el Servidor." : failure_;
  return queued() > 0 ? sendingText(queued()) : std::string();
}

}  // namespace output
