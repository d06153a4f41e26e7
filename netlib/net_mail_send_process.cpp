// The SMTP conversation, reply by reply: whole and multi-line replies, the
// state table, the envelope, and the message text dot-stuffed in chunks.
#include <cstdlib>
#include <string>

#include "netlib/net_mail_send.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/text_order.h"
#include "platform/net/records.h"
#include "platform/net/socket_library.h"

namespace netlib {
namespace {

namespace st = smtp_state;

// Message text is dot-stuffed and sent this many bytes at a time; stuffing adds one byte per dot
// at a line start, so a sent packet can be longer than this.
constexpr std::size_t kChunk = 8192;
// At most this many characters after the three-digit code go into the log and error text.
constexpr std::size_t kReplyTextMax = 255;

// True only when the data ends in CRLF; a reply split across packets fails this and is buffered
// until its end arrives.
bool isWholeLine(std::string_view data) {
  return data.size() >= 2 && data.substr(data.size() - 2) == "\r\n";
}

// The length of the first whole reply in data (its last line included).
std::size_t replyLength(std::string_view data) {
  // Walks line by line: a line whose 4th character is '-' continues the reply, and any other
  // complete line ends it. Example: "250-A\r\n250 B\r\n220 x" gives 14, the end of "250 B\r\n".
  // With no CRLF left, the whole data counts, and a line shorter than 4 characters ends the reply.
  std::size_t lineStart = 0;
  for (;;) {
    const std::size_t end = data.find("\r\n", lineStart);
    if (end == std::string_view::npos) return data.size();
    if (end < lineStart + 4 || data[lineStart + 3] != '-') return end + 2;
    lineStart = end + 2;
  }
}

// True when the EHLO reply lists the extension (a line "250-KEYWORD ..." or
// "250 KEYWORD").
bool offersExtension(std::string_view reply, std::string_view keyword) {
  // Skips the code and its separator (4 characters) on each line and compares the first word,
  // upper-cased, with keyword, so keyword must be given in upper case. A last line without CRLF is
  // read to the end of the data, and lines shorter than 4 characters are passed over.
  for (std::size_t lineStart = 0; lineStart < reply.size();) {
    std::size_t end = reply.find("\r\n", lineStart);
    if (end == std::string_view::npos) end = reply.size();
    if (end >= lineStart + 4) {
      const std::string_view line = reply.substr(lineStart + 4, end - lineStart - 4);
      const std::string_view word = line.substr(0, line.find(' '));
      if (rt::upper(word) == keyword) return true;
    }
    lineStart = end + 2;
  }
  return false;
}

// True when every line of a multi-line reply has come: the lines whose 4th
// character is "-" are followed by one whose 4th character is not.
bool isWholeReply(std::string_view data) {
  // Skips the continuation lines; a continuation line without its CRLF means more is to come. The
  // reply counts as whole once anything follows the last continuation line, because the caller has
  // already required the data to end in CRLF.
  std::size_t lineStart = 0;
  while (lineStart + 3 < data.size() && data[lineStart + 3] == '-') {
    const std::size_t end = data.find("\r\n", lineStart);
    if (end == std::string_view::npos) return false;
    lineStart = end + 2;
  }
  return lineStart < data.size();
}

}  // namespace

// Doubles every '.' that begins a line, as SMTP's DATA transparency requires, so a line holding
// only '.' inside the text cannot end the message early. Because the text goes in chunks,
// beforeLast and last carry the two characters that ended the previous stuffed chunk, so a dot at
// position 0 or 1 still sees its line start. Example: the previous chunk ended "\r\n" and this one
// begins ".x"; at i == 0 beforeLast is '\r' and last is '\n', so "..x" is written.
std::string stuffDots(std::string_view chunk, char beforeLast, char last) {
  std::string out;
  // Leaves room for some added dots without regrowing.
  out.reserve(chunk.size() + 64);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const char c = chunk[i];
    if (c == '.') {
      bool lineStart;
      if (i >= 2) {
        lineStart = chunk[i - 2] == '\r' && chunk[i - 1] == '\n';
      } else if (i == 1) {
        lineStart = last == '\r' && chunk[0] == '\n';
      } else {
        lineStart = beforeLast == '\r' && last == '\n';
      }
      if (lineStart) out.push_back('.');
    }
    out.push_back(c);
  }
  return out;
}

// Dispatches one incoming packet by its type. Data goes to the reply parser, an open event starts
// or resumes the conversation, and an idle warning is reported through serverError as an error of
// the current message, with the next-message action requested; other packet types are ignored.
void NetMailSend::Process() {
  switch (static_cast<std::int32_t>(PACKET.PACKETTYPE)) {
    case rt::net::packet::kData:
      replyArrived();
      break;
    case rt::net::packet::kOpened:
      ProcessOpen_();
      break;
    case rt::net::packet::kIdle: {
      Log("NetMailSend.Process", "Received Idle Warning. Will abort connection.");
      // INACTIVETIMEOUT is divided by 100 to report seconds, so 6000 reads as 60.
      const std::string text = "Idle Timeout - Warning connection has been idle for more than " +
                               std::to_string(CONNECTION_.INACTIVETIMEOUT / 100) +
                               " seconds. Connection will be closed";
      ERROR = -57;
      WINSOCKERROR = 0;
      SSLERROR = 0;
      serverError(1, after_error::kNextMessage, 0, text, "Error in this Message. ",
                  ". Will try and send next email");
      break;
    }
    default:
      break;
  }
}

// Runs when the socket reports open. If the state is kSwitchingToTls and SSL is set, this open
// completes a STARTTLS switch: the certificate name is checked and the greeting starts again, with
// EHLO when there is an account to log in with and HELO otherwise. For a fresh connection nothing
// is sent; the state waits for the server's 220 greeting.
void NetMailSend::ProcessOpen_() {
  const std::string where = NetConnection::SERVER() + ":" + std::to_string(NetConnection::PORT());
  if (STATE_ == st::kSwitchingToTls && SSL == 1) {
    Log("NetMailSend._ProcessOpen",
        "The connection successfully switched to SSL mode (" + where + ")");
    // A nonzero result from the name check stops here, and nothing is sent from this method.
    if (CheckCommonName_() != 0) return;
    // SMTP needs a new greeting after STARTTLS. EHLO is used only when AUTH will follow, because
    // AUTH is an extended command.
    if (!rt::clip(AUTHUSER).empty() || !rt::clip(AUTHPASSWORD).empty()) {
      STATE_ = st::kAuthEhlo;
      sendCommand("EHLO " + std::string(rt::clip(HELO)) + "\r\n", SmtpStep::kHello);
    } else {
      STATE_ = st::kReady;
      sendCommand("HELO " + std::string(rt::clip(HELO)) + "\r\n", SmtpStep::kHello);
    }
    return;
  }
  awaitedStep_ = SmtpStep::kGreeting;
  Log("NetMailSend._ProcessOpen", "The connection opened to " + where +
                                      " The EmailSend will wait for the Welcome message from "
                                      "the Server.");
  STATE_ = st::kGreeting;
}

// Collects a whole reply before acting. A packet not ending in CRLF is buffered. When a complete
// line arrives, earlier pieces are merged through GetBufferedData_ and the packet data is read
// again. A multi-line reply that still lacks its last line is kept in SERVERREPLYBUFFER_. Only
// then are the code and text taken and passed to actOnReply.
void NetMailSend::replyArrived() {
  if (STATE_ == st::kSwitchingToTls) {
    // Plain text read before the handshake began: the server went on in
    // clear after agreeing to TLS.
    failSwitchOnPlainText();
    return;
  }
  Log("NetMailSend.Process", "Received Data from the remote " + SERVERDESC_ + " Server");
  std::string data = GetPacketData();
  if (!isWholeLine(data)) {
    Log("NetMailSend.Process",
        "Warning. We Received Data from the remote " + SERVERDESC_ +
            " Server - but did not receive a whole line. Will store the line in the buffer",
        log_type::kError);
    BufferReply_();
    return;
  }
  if (!SERVERREPLYBUFFER_.empty()) {
    GetBufferedData_();
    data = GetPacketData();
  }
  if (data.size() >= 4 && data[3] == '-' && !isWholeReply(data)) {
    Log("NetMailSend.Process",
        "Warning. We Received **MultiLine** Data from the remote " + SERVERDESC_ +
            " Server - but did not receive a whole set of lines. Will store the data in the "
            "buffer",
        log_type::kError);
    SERVERREPLYBUFFER_ = data;
    return;
  }
  // A read error on the connection is reported locally, and the reply is not acted on.
  if (ERROR != 0) {
    localError("Error reading data from the remote " + SERVERDESC_ + " Server");
    return;
  }
  // The reply code of a multi-line reply is that of its last line.
  const std::int32_t code = data.size() < 3 ? 0 : std::atoi(data.substr(0, 3).c_str());
  // The text keeps the character after the code (a space or '-'); serverError trims leading blanks
  // later.
  const std::string text = data.size() <= 3 ? std::string() : data.substr(3, kReplyTextMax);
  Log("NetMailSend.Process", "<-- Data : " + std::to_string(code) + " [" + text + "]");
  // An idle connection with an empty queue ignores the reply. Once messages are queued, the reply
  // is handled as in kReady, where a 250 starts the next envelope.
  if (STATE_ == st::kConnectedAndIdle) {
    if (DATAQUEUE->empty()) return;
    STATE_ = st::kReady;
  }
  actOnReply(code, text, data);
}

// The state table. STATE_ names the reply being awaited, and each case checks for its expected
// code, moves to the next state and sends the next command. Failures before the envelope
// (greeting, EHLO, login) call fatal, which requests deleting every queued message. Failures
// inside a message's envelope or text call messageError, which concerns only the current message.
void NetMailSend::actOnReply(std::int32_t code, const std::string& text,
                             std::string_view wholeReply) {
  const std::string helo(rt::clip(HELO));
  const bool account = !rt::clip(AUTHUSER).empty() || !rt::clip(AUTHPASSWORD).empty();
  auto fatal = [&] {
    serverError(0, after_error::kDeleteAllAfter, code, text, "Fatal Error. ",
                ". Will abort all messages in the DataQueue");
  };
  auto messageError = [&] {
    serverError(1, after_error::kNextMessage, code, text, "Error in this Message. ",
                ". Will try and send next email");
  };
  switch (STATE_) {
    // After QUIT only 221 is expected.
    case st::kNotConnected:
      if (code != 221) fatal();
      return;
    case st::kGreeting:
      if (code != 220) return fatal();
      // Any STARTTLS setting other than kNever sends EHLO first to learn the extensions. A login
      // without TLS also needs EHLO; otherwise plain HELO is enough.
      if (SECUREEMAILSTARTTLS != start_tls::kNever) {
        STATE_ = st::kTlsEhlo;
        sendCommand("EHLO " + helo + "\r\n", SmtpStep::kHello);
      } else if (account) {
        STATE_ = st::kAuthEhlo;
        sendCommand("EHLO " + helo + "\r\n", SmtpStep::kHello);
      } else {
        STATE_ = st::kReady;
        sendCommand("HELO " + helo + "\r\n", SmtpStep::kHello);
      }
      return;
    case st::kTlsEhlo:
      if (code != 250) return fatal();
      afterTlsEhlo(code, text, wholeReply);
      return;
    case st::kStartTls:
      if (code != 220) return fatal();
      // Anything behind the 220 came in clear where the handshake was due.
      if (replyLength(wholeReply) < wholeReply.size()) return failSwitchOnPlainText();
      // kSwitchingToTls makes the next open event finish the switch in ProcessOpen_, and it turns
      // any data packet that arrives before then into a failure.
      STATE_ = st::kSwitchingToTls;
      SSLSwitchToSSL_();
      return;
    case st::kAuthEhlo:
      if (code != 250) return fatal();
      STATE_ = st::kAuthLogin;
      sendCommand("AUTH LOGIN\r\n", SmtpStep::kLogin);
      return;
    case st::kAuthLogin:
      if (code != 334) return fatal();
      // Each 334 prompt is answered with the next base64 field: the user name after the first
      // prompt, the password after the second.
      STATE_ = st::kAuthUser;
      sendCommand(rt::net::NetBase64Encode(rt::clip(AUTHUSER)) + "\r\n", SmtpStep::kLogin, true);
      return;
    case st::kAuthUser:
      if (code != 334) return fatal();
      // The server's answer to the password (235) arrives in kReady, which is why that state also
      // accepts 235 when both the user and the password are set.
      STATE_ = st::kReady;
      sendCommand(rt::net::NetBase64Encode(rt::clip(AUTHPASSWORD)) + "\r\n", SmtpStep::kLogin,
                  true);
      return;
    case st::kReady: {
      const bool bothSet = !rt::clip(AUTHUSER).empty() && !rt::clip(AUTHPASSWORD).empty();
      // Accepted are 250 (to HELO, to EHLO taken as HELO, or to RSET) and 235 after a login. A 421
      // requests that the current message be postponed; any other code is fatal.
      if (!(code == 250 || (bothSet && code == 235))) {
        if (code == 421) {
          return serverError(0, after_error::kPostpone, code, text, "Error. ",
                             ". Will try message again after everything else has been sent");
        }
        return fatal();
      }
      // With nothing queued the connection stays open and idle; replyArrived resumes from
      // kConnectedAndIdle.
      if (DATAQUEUE->empty()) {
        STATE_ = st::kConnectedAndIdle;
        return;
      }
      STATE_ = st::kMailFrom;
      // LISTWHICH2_ picks the list (0 To, 1 Cc, 2 Bcc) and LISTINDEX2_ the 1-based entry within
      // it; both are reset for the new message.
      LISTINDEX2_ = 0;
      LISTWHICH2_ = 0;
      std::string name;
      std::string address;
      // Takes the first entry of FROM; a result of 0 means no address was found.
      if (GetAddress_(DATAQUEUE->front().FROM, 1, name, address) == 0) {
        return localError("Invalid from address found in data queue");
      }
      sendCommand("MAIL FROM: <" + address + ">\r\n", SmtpStep::kSender);
      return;
    }
    case st::kMailFrom:
    // The MAIL FROM reply and every RCPT TO reply share one path. A 250 or 251 offers the next
    // recipient; anything else fails this message only.
    case st::kRcptTo:
      if (code != 250 && code != 251) return messageError();
      offerNextRecipient();
      return;
    case st::kData:
      if (code != 354) return messageError();
      STATE_ = st::kEndOfData;
      sendMessageText();
      return;
    case st::kEndOfData:
      if (code != 250) return messageError();
      messageFinished(true);
      return;
    default:
      localError("Error. NetMailSend - no state found. State = " + std::to_string(STATE_));
      return;
  }
}

void NetMailSend::afterTlsEhlo(std::int32_t code, const std::string& text,
                               std::string_view wholeReply) {
  if (SECUREEMAILSTARTTLS != start_tls::kWhenOffered || offersExtension(wholeReply, "STARTTLS")) {
    STATE_ = st::kStartTls;
    sendCommand("STARTTLS\r\n", SmtpStep::kStartTls);
    return;
  }
  if (!rt::clip(AUTHUSER).empty() || !rt::clip(AUTHPASSWORD).empty()) {
    RaiseError_(kNoSecureLogin, 0, after_error::kDeleteAllNow,
                "The remote " + SERVERDESC_ +
                    " server offers no STARTTLS: the password is not sent in clear. Will abort "
                    "all messages in the DataQueue",
                "NetMailSend.Process");
    return;
  }
  // Nothing secret to protect: the EHLO reply stands for the HELO one.
  STATE_ = st::kReady;
  actOnReply(code, text, wholeReply);
}

// Sends one RCPT TO per call and resumes from LISTWHICH2_ and LISTINDEX2_. The To entries come
// first, then Cc, then Bcc, and the index is advanced before each lookup. When a list runs out,
// the next list starts at index 0, and when Bcc is exhausted, DATA is sent. Example: two To
// addresses with empty Cc and Bcc give RCPT, RCPT, then DATA on the third call.
void NetMailSend::offerNextRecipient() {
  const MailQueueRecord& message = DATAQUEUE->front();
  std::string name;
  std::string address;
  if (LISTWHICH2_ == 0) {
    if (GetAddress_(message.TOLIST, ++LISTINDEX2_, name, address) != 0) {
      STATE_ = st::kRcptTo;
      return sendCommand("RCPT TO: <" + address + ">\r\n", SmtpStep::kRecipient);
    }
    LISTINDEX2_ = 0;
    LISTWHICH2_ = 1;
  }
  if (LISTWHICH2_ == 1) {
    // Cc entries come through NormalizeAddressList_; an empty result marks the end of the list.
    address = NormalizeAddressList_(message.CCLIST, ++LISTINDEX2_, 2);
    if (!address.empty()) {
      STATE_ = st::kRcptTo;
      return sendCommand("RCPT TO: <" + address + ">\r\n", SmtpStep::kRecipient);
    }
    LISTINDEX2_ = 0;
    LISTWHICH2_ = 2;
  }
  if (GetAddress_(message.BCCLIST, ++LISTINDEX2_, name, address) != 0) {
    STATE_ = st::kRcptTo;
    return sendCommand("RCPT TO: <" + address + ">\r\n", SmtpStep::kRecipient);
  }
  STATE_ = st::kData;
  sendCommand("DATA\r\n", SmtpStep::kMessage);
}

// Sends the text after the 354 in kChunk-byte pieces. Each piece is dot-stuffed, copied into
// PACKET.BINDATA and sent as one packet. Example: 20000 bytes go as 8192, 8192 and 3616 before
// stuffing. Then CRLF.CRLF goes as a command, and its 250 is handled in kEndOfData.
void NetMailSend::sendMessageText() {
  const std::string& text = DATAQUEUE->front().WHOLEMESSAGE;
  char beforeLast = ' ';
  char last = ' ';
  for (std::size_t at = 0; at < text.size(); at += kChunk) {
    const std::string_view chunk = std::string_view(text).substr(at, kChunk);
    const std::string stuffed = stuffDots(chunk, beforeLast, last);
    stuffed.copy(PACKET.BINDATA, stuffed.size());
    PACKET.BINDATALEN = static_cast<std::int32_t>(stuffed.size());
    if (LOGGINGON != 0) {
      Log("NetMailSend.Process", "Sending Message DataLen = " + std::to_string(stuffed.size()));
    }
    sendPacket();
    // A failed send, or the close it found, ends the message (the queue may
    // be gone with it).
    if (ERROR != 0 || STATE_ != st::kEndOfData) return;
    // Carries the last two characters sent; after a one-character piece, the earlier last
    // character moves to beforeLast.
    beforeLast = stuffed.size() >= 2 ? stuffed[stuffed.size() - 2] : last;
    last = stuffed.back();
  }
  sendCommand("\r\n.\r\n", SmtpStep::kMessage);
}

}  // namespace netlib
