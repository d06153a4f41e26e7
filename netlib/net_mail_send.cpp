// The sender's life: initialisation, opening and closing, SendMail, and the
// error report that every failure goes through.
#include "netlib/net_mail_send.h"

#include <string>

#include "platform/base/fixed_width_text.h"
#include "platform/net/errors.h"

namespace netlib {
// CUSTOMHEADER is owned from construction, so it exists before Init runs; OBJECTTYPE_ stays 0
// until Init sets it to 3.
NetMailSend::NetMailSend() : CUSTOMHEADER(std::make_unique<textlib::TextBuffer>()) {
  OBJECTTYPE_ = 0;
}

NetMailSend::~NetMailSend() = default;

// The first block runs once per object because it sets SERVERDESC_SET_, and it fills XMAILER and
// PORT only when they are empty or zero. The second block runs while INITED_ is 0 and forces PORT
// to 25 even if the first block kept an owner's port.
void NetMailSend::Init(std::int32_t /*mode*/) {
  Log("NetMailSend.Init", "Init called");
  if (SERVERDESC_SET_ == 0) {
    SERVERDESC_SET_ = 1;
    OBJECTTYPE_ = 3;
    SERVERDESC_ = "Email (SMTP)";
    if (rt::clip(XMAILER).empty()) XMAILER = "Rednet Email 11.05";
    if (PORT == 0) PORT = 25;
  }
  if (INITED_ == 0) {
    PORT = 25;
    OPTIONSMIMETEXTCHARSET = "us-ascii";
    OPTIONSMIMEHTMLCHARSET = "us-ascii";
    OPTIONSMIMETEXTTRANSFERENCODING = "quoted-printable";
    OPTIONSMIMEHTMLTRANSFERENCODING = "quoted-printable";
    OPTIONSATTACHMENTCONTENTTYPE = "application/x-unknown";
  }
  ASYNCOPENUSE = 1;
  ASYNCOPENTIMEOUT = 1200;
  INACTIVETIMEOUT = 9000;
  // A send that finds the connection closed is told as the server's close
  // (sendPacket), not as a failure of its own.
  DONTERRORTRAPINSENDIFCONNECTIONCLOSED = 1;
  // Each Init makes a new queue, so records built before a repeated Init are dropped. DATAQUEUE is
  // only a non-owning alias of DATAQUEUE_ and must be kept in step with it.
  DATAQUEUE_ = std::make_unique<MailQueue>();
  DATAQUEUE = DATAQUEUE_.get();
  NetMail::Init(0);
}

void NetMailSend::Open(std::string_view server, std::uint16_t port) {
  Log("NetMailSend.Open", "Trying to open connection to remote " + SERVERDESC_ + " Server");
  NetMail::Open(server, port);
}

void NetMailSend::Close() {
  Log("NetMailSend.Close", "Trying to close connection to the remote " + SERVERDESC_ + " Server");
  NetMail::Close();
}

// The sent-message counter and the state are reset after the base abort, so the next SendMail sees
// kNotConnected.
void NetMailSend::Abort() {
  Log("NetMailSend.Abort", "Aborting connection to " + SERVERDESC_ + " Server");
  NetConnection::Abort();
  MESSAGESSENTONCURRENTCONNECTION_ = 0;
  STATE_ = smtp_state::kNotConnected;
}

void NetMailSend::Kill() {
  Log("NetMailSend.Kill", "Kill called");
  NetMail::Kill();
  // The records are deleted before the queue is released, and DATAQUEUE is nulled so that
  // ErrorTrap's null check holds afterwards.
  DeleteAllMessagesInDataQueue_();
  DATAQUEUE_.reset();
  DATAQUEUE = nullptr;
  NetMail::Free();
  Log("NetMailSend.Kill", "Kill complete");
}

void NetMailSend::ConnectionClosed() {
  const std::string text =
      "The remote " + SERVERDESC_ + " server closed the connection or a dial-up connection closed";
  Log("NetMailSend.ConnectionClosed", text + ".");
  MESSAGESSENTONCURRENTCONNECTION_ = 0;
  // Only a close during a conversation is reported, and kDeleteAllNow makes ErrorTrap drop the
  // queue. sendPacket and the close event can both arrive here; the second call finds
  // kNotConnected and only logs.
  if (STATE_ != smtp_state::kNotConnected) {
    ERRORSTATUS_ = 0;
    AFTERERRORACTION_ = after_error::kDeleteAllNow;
    ErrorTrap(text, "NetMailSend.ConnectionClosed");
  }
  STATE_ = smtp_state::kNotConnected;
}

void NetMailSend::TryOpen_() {
  // While an asynchronous open is running, a second Open is not started; the queued message waits
  // for that open's outcome.
  if (ASYNCOPENBUSY != 0) {
    Log("NetMailSend._TryOpen",
        "The connection is currently being opened asynchronously, we will just wait for it to "
        "work or fail.");
    return;
  }
  Open(SERVER, PORT);
}

void NetMailSend::sendCommand(std::string_view command, SmtpStep step, bool credential) {
  // The step is set before sending, so an ErrorTrap raised inside sendPacket already knows which
  // command failed.
  awaitedStep_ = step;
  // A command longer than BINDATA is cut to the buffer's size, and BINDATALEN counts only the
  // clipped text.
  const std::size_t length = std::min(command.size(), sizeof(PACKET.BINDATA));
  command.copy(PACKET.BINDATA, length);
  PACKET.BINDATALEN = static_cast<std::int32_t>(rt::clip(command.substr(0, length)).size());
  credentialInPacket_ = credential;
  Log("NetMailSend.Send", "Sending --> [" + SentPacketForLog() + "]");
  sendPacket();
  // The credential flag holds for this one send only, so later packets are logged in full.
  credentialInPacket_ = false;
}

std::string NetMailSend::PacketText() const {
  // A negative BINDATALEN counts as 0, and the length never goes past the buffer.
  const auto length = static_cast<std::size_t>(std::max<std::int32_t>(0, PACKET.BINDATALEN));
  return std::string(
      rt::clip(std::string_view(PACKET.BINDATA, std::min(length, sizeof PACKET.BINDATA))));
}

std::string NetMailSend::SentPacketForLog() const {
  if (!credentialInPacket_) return PacketText();
  // Base64 is no secret: a log shows that the line went, never what it held,
  // and the line ends as it was sent, so what follows starts a line of its own.
  const std::string text = PacketText();
  const std::size_t end = text.find_last_not_of("\r\n");
  // For example, "dXNlcg==\r\n" is logged as "********\r\n". A text made only of line ends keeps
  // all of it after the stars.
  return "********" + text.substr(end == std::string::npos ? 0 : end + 1);
}

void NetMailSend::sendPacket() {
  Send();
  // The server closed the connection before this was sent (it may drop it
  // while the message text is still going out): told as the close it is,
  // whichever comes first, this or the close's own event.
  if (ERROR == rt::net::err::kConnectionGone) ConnectionClosed();
}

std::int32_t NetMailSend::SendMail(std::int32_t mode) {
  // SendMail returns 0 when the build fails or the state is illegal, and 1 otherwise. When no
  // connection is open, it only starts one; the conversation then takes the queued message from
  // the connection's events.
  if (BuildMail(mode) == 0) return 0;
  ResetProgress_();
  if (OPENFLAG == 0) {
    TryOpen_();
    return 1;
  }
  if (STATE_ == smtp_state::kNotConnected) {
    ShowProgress_(false, 0);
    ERRORSTATUS_ = 0;
    AFTERERRORACTION_ = after_error::kDeleteAllNow;
    ErrorTrap("Illegal State. NET:ES_NOTCONNECTED in section of SendMail.", "NetMailSend.SendMail");
    return 0;
  }
  // A conversation already under way keeps the new record queued behind the current one. Only an
  // idle connection starts a new message here, with RSET.
  if (STATE_ != smtp_state::kConnectedAndIdle) return 1;
  STATE_ = smtp_state::kReady;
  sendCommand("RSET\r\n", SmtpStep::kReset);
  return 1;
}

std::int32_t NetMailSend::RaiseError_(std::int32_t error, std::int32_t kind, std::int32_t action,
                                      std::string_view text, std::string_view functionName) {
  ERROR = error;
  ERRORSTATUS_ = kind;
  AFTERERRORACTION_ = action;
  ErrorTrap(rt::clip(text), functionName);
  // It always returns 0, so a failing caller can return its result directly.
  return 0;
}

void NetMailSend::ErrorTrap(std::string_view errorText, std::string_view functionName) {
  NetMail::ErrorTrap(errorText, functionName);
  switch (AFTERERRORACTION_) {
    case after_error::kDeleteAllNow:
      Log("NetMailSend.ErrorTrap",
          "This error was so bad we need to delete all records from DataQueue and abort the "
          "connection",
          log_type::kError);
      DeleteAllMessagesInDataQueue_();
      if (OPENFLAG != 0 || ASYNCOPENBUSY != 0) NetConnection::Abort();
      STATE_ = smtp_state::kNotConnected;
      break;
    case after_error::kNextMessage:
      Log("NetMailSend.ErrorTrap", "Attempting to send next message", log_type::kError);
      break;
    case after_error::kNotQueued:
      Log("NetMailSend.ErrorTrap",
          "The email was not added to the DataQueue, so no further actions are necessary.",
          log_type::kError);
      break;
    case after_error::kDeleteAllAfter:
      Log("NetMailSend.ErrorTrap",
          "This error was so bad we need to delete all records from DataQueue and abort the "
          "connection, but this will be done after ErrorTrap.",
          log_type::kError);
      break;
    default:
      Log("NetMailSend.ErrorTrap", "ERROR. Invalid Error Status in NetMailSend.ErrorTrap..",
          log_type::kError);
      break;
  }
  // The bar is hidden only when at most one record is left, that is, when the failed message is
  // the last one.
  if (PROGRESSCONTROL != 0 && (DATAQUEUE == nullptr || DATAQUEUE->size() <= 1)) {
    ShowProgress_(false, 0);
  }
  // The action is saved before being cleared to 0, so code that runs after ErrorTrap can still act
  // on it.
  AFTERERRORSAVEDACTION_ = AFTERERRORACTION_;
  ERRORSTATUS_ = 0;
  AFTERERRORACTION_ = 0;
}

void NetMailSend::CloseIdleConnection_() {
  Log("NetMailSend._CloseIdleConnection", "The connection was idle and will be aborted.");
  ERROR = -57;
  WINSOCKERROR = 0;
  SSLERROR = 0;
  // INACTIVETIMEOUT is in hundredths of a second: 9000 / 100 gives 90 seconds. AFTERERRORACTION_
  // is not set here, and ErrorTrap leaves it at 0 (kDeleteAllNow) after each report.
  ErrorTrap("Idle Timeout - Warning connection has been idle for more than " +
                std::to_string(INACTIVETIMEOUT / 100) +
                " seconds. Connection will be closed. State = " + std::to_string(STATE_),
            "NetMailSend._CloseIdleConnection");
  Abort();
}

}  // namespace netlib
