/*
 * Gives the mail client types a shared base on NetConnection. Init, Open, Close, ErrorTrap and
 * Kill log, adjust NetMail's own state and call the NetConnection versions. Data moves through the
 * fixed PACKET.BINDATA array of kPacketSize bytes, with BINDATALEN marking the used part.
 * SendBuffer_ cuts long text into packet-sized Send calls, while BufferReply_ and GetBufferedData_
 * collect a reply that arrives over several packets in SERVERREPLYBUFFER_. Kill, Free and the
 * ClearMessage helpers release the record queues and the three TextBuffer fields and reset the
 * message fields between messages.
 */
#include "netlib/net_mail.h"

#include <algorithm>

#include "platform/base/fixed_width_text.h"
#include "platform/net/records.h"

namespace netlib {
namespace {

constexpr std::int32_t kPacketSize = rt::net::kMaxBinData;
constexpr std::int32_t kRefused = 10061;

}  // namespace

NetMail::NetMail()
    : MESSAGETEXTST(std::make_unique<textlib::TextBuffer>()),
      MESSAGEHTMLST(std::make_unique<textlib::TextBuffer>()),
      WHOLEMESSAGEST(std::make_unique<textlib::TextBuffer>()) {}

NetMail::~NetMail() = default;

// Empties the queues and sets the open and inactivity timeouts and the try count before the base
// Init runs with mode.
void NetMail::Init(std::int32_t mode) {
  Log("NetMail.Init", "Init Called");
  emptyQueues();
  ASYNCOPENUSE = 1;
  ASYNCOPENTIMEOUT = 1200;
  INACTIVETIMEOUT = 9000;
  MAXTRIES = 5;
  NetConnection::Init(mode);
}

void NetMail::Open(std::string_view server, std::uint16_t port) {
  Log("NetMail.Open (" + SERVERDESC_ + ")",
      "Attempting to open connection to remote " + SERVERDESC_ + " Server");
  // An already open connection (OPENFLAG not 0) is left as it is; only the log line is written.
  if (OPENFLAG == 0) NetConnection::Open(server, port);
}

void NetMail::Close() {
  Log("NetMail.Close",
      "Attempting to close the connection to the remote " + SERVERDESC_ + " Server");
  NetConnection::Close();
  // STATE_ returns to 0 after the base Close, so the next session starts from state 0.
  STATE_ = 0;
}

void NetMail::ErrorTrap(std::string_view errorText, std::string_view functionName) {
  // When ERROR equals kRefused, the given text is replaced by a fixed message naming SERVERDESC_;
  // otherwise the clipped text is passed on.
  const std::string text =
      ERROR == kRefused ? "Could not open a connection to the remote " + SERVERDESC_ + " Server"
                        : std::string(rt::clip(errorText));
  NetConnection::ErrorTrap(text, functionName);
}

void NetMail::Kill() {
  Log("NetMail.Kill", "Kill called");
  // The base Kill runs first, then the queues and the whole-message buffer are released.
  NetConnection::Kill();
  emptyQueues();
  Free();
  Log("NetMail.Kill", "End of Kill()");
}

// Called by both Init and Kill.
void NetMail::emptyQueues() {
  // Emptied with their memory given back: a long-lived object keeps none.
  std::vector<AttachmentRecord>().swap(ATTACHMENTLISTQ);
  std::vector<EmbedRecord>().swap(EMBEDLISTQ);
  std::vector<EmailsListRecord>().swap(EMAILSLISTQ);
  std::vector<EmailsDoneBeforeRecord>().swap(EMAILSDONEBEFOREQ);
}

void NetMail::Free() {
  Log("NetMail.Free", "Freeing extra memory used by the object.");
  // Only the whole-message buffer is released; the text and HTML buffers stay.
  WHOLEMESSAGEST->Free(true);
  Log("NetMail.Free", "End of free()");
}

std::string NetMail::ObjectTypeName() const {
  // OBJECTTYPE_ values 1 to 5 have names; every other value reads as "Unknown Type".
  switch (OBJECTTYPE_) {
    case 1:
      return "Mail Client";
    case 2:
      return "POP Client";
    case 3:
      return "SMTP Client";
    case 4:
      return "NNTP Client";
    case 5:
      return "IMAP Client";
    default:
      return "Unknown Type";
  }
}

std::string NetMail::GetPacketData() const {
  const std::int32_t length = PACKET.BINDATALEN;
  // A length of zero or less gives an empty string, and a length over kPacketSize is read as
  // kPacketSize so the copy stays inside BINDATA.
  if (length <= 0) return {};
  return std::string(PACKET.BINDATA, static_cast<std::size_t>(std::min(length, kPacketSize)));
}

std::int32_t NetMail::GetPacketDataLen() const { return PACKET.BINDATALEN; }

std::int32_t NetMail::SetPacketData(std::string_view text, std::int32_t length) {
  // Without a positive length, the clipped text's size is used. A length over kPacketSize is
  // reported through ErrorTrap and then cut to kPacketSize, and the call still fills the packet.
  std::int32_t wanted = length > 0 ? length : static_cast<std::int32_t>(rt::clip(text).size());
  if (wanted > kPacketSize) {
    ErrorTrap("The data passed was too large for a single packet and was truncated! ",
              "NetMail.SetPacketData");
    wanted = kPacketSize;
  }
  // Only the bytes the text has are copied, and the rest of wanted is space-filled. Example:
  // "QUIT" with length 10 copies 4 bytes, adds 6 spaces and sets BINDATALEN to 10.
  const std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(wanted), text.size());
  text.copy(PACKET.BINDATA, copied);
  std::fill(PACKET.BINDATA + copied, PACKET.BINDATA + wanted, ' ');
  PACKET.BINDATALEN = wanted;
  return wanted;
}

std::string NetMail::ClipText_(std::string_view text) const { return std::string(rt::clip(text)); }

void NetMail::SendBuffer_(std::string_view text, std::int32_t count) {
  // A positive count smaller than the text limits how much is sent; a count of zero or less, or
  // one at least the text's size, sends all of it.
  if (count > 0 && static_cast<std::size_t>(count) < text.size()) text = text.substr(0, count);
  // One Send runs per kPacketSize piece, with the last piece shorter: a text of 2.5 packets makes
  // three Send calls, and empty text sends nothing. BINDATALEN marks each piece's end, because the
  // bytes after it are left over from earlier data.
  for (std::size_t at = 0; at < text.size(); at += kPacketSize) {
    const std::string_view piece = text.substr(at, kPacketSize);
    piece.copy(PACKET.BINDATA, piece.size());
    PACKET.BINDATALEN = static_cast<std::int32_t>(piece.size());
    Send();
  }
}

void NetMail::CidToFileLinks_(textlib::TextBuffer& html) {
  // Only the exact text src="cid: is rewritten; other spellings of the attribute stay as they are.
  html.Replace("src=\"cid:", "src=\"file:");
}

void NetMail::BufferReply_() {
  const std::string data = GetPacketData();
  SERVERREPLYBUFFER_ += data;
  // The buffer is capped at kPacketSize, keeping the earliest bytes and dropping what comes after.
  if (SERVERREPLYBUFFER_.size() > static_cast<std::size_t>(kPacketSize)) {
    SERVERREPLYBUFFER_.resize(kPacketSize);
  }
}

// Call after BufferReply_ once the rest of the reply is in PACKET. The buffered bytes go in front
// of the current data, and the result, capped at kPacketSize, replaces PACKET's contents. The
// buffer is then emptied for the next reply.
void NetMail::GetBufferedData_() {
  std::string joined = SERVERREPLYBUFFER_ + GetPacketData();
  if (joined.size() > static_cast<std::size_t>(kPacketSize)) joined.resize(kPacketSize);
  joined.copy(PACKET.BINDATA, joined.size());
  PACKET.BINDATALEN = static_cast<std::int32_t>(joined.size());
  Trace("Okay we put the buffered lines together and got [" + joined + "]");
  SERVERREPLYBUFFER_.clear();
}

// Returns the n-th token (counted from 1) between delimiters, or an empty string when n is below 1
// or past the last token. With skipEmpty, empty tokens are not counted except one ending at
// position 0, so a leading delimiter still counts. Example with ',': "a,,b" gives "b" for n = 2
// when skipping and "" when not; ",a" gives "a" for n = 2 either way.
std::string NetMail::FindToken_(std::string_view text, int n, bool skipEmpty, char delimiter) {
  int counted = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != delimiter) continue;
    const std::string_view token = text.substr(start, i - start);
    if (!token.empty() || !skipEmpty || i == 0) {
      if (++counted == n) return std::string(token);
    }
    start = i + 1;
  }
  return {};
}

std::string NetMail::GetToken_(std::string_view text, int n, char delimiter) {
  // Keeps empty tokens, so token positions follow the delimiter count.
  return FindToken_(text, n, false, delimiter);
}

void NetMail::ClearMessage_() {
  MESSAGETEXTST->Free(true);
  MESSAGEHTMLST->Free(true);
  WHOLEMESSAGEST->Free(true);
  // ENCODING and CODEPAGE go back to 0; utf8FromCodePage chooses a code page again when CODEPAGE
  // is 0.
  ENCODING = 0;
  CODEPAGE = 0;
}

void NetMail::ClearMessageFields_() {
  ClearMessage_();
  MSGNUMBER = 0;
  BYTES = 0;
  // UID is reset to "0", not to an empty string.
  UID = "0";
  // MIMEBOUNDARY, RETURNRECEIPTTO, ATTACHMENTPATH and the options are kept.
  for (std::string* field : {&TOLIST,
                             &CCLIST,
                             &FROM,
                             &SUBJECT,
                             &REPLYTO,
                             &ORGANIZATION,
                             &SENTDATE,
                             &MESSAGEID,
                             &REFERENCES,
                             &USERFILTERCONTENT,
                             &ATTACHMENTLIST,
                             &EMBEDLIST,
                             &MIMEVERSION,
                             &MIMEALTBOUNDARY,
                             &MIMEMIXEDBOUNDARY,
                             &MIMERELBOUNDARY,
                             &CONTENTTYPE,
                             &TEXTCHARSET,
                             &HTMLCHARSET,
                             &CONTENTTRANSFERENCODING,
                             &DELIVERYSTATUSORIGINALRECIPIENT,
                             &DELIVERYSTATUSFINALRECIPIENT,
                             &DELIVERYSTATUSACTION,
                             &DELIVERYSTATUSSTATUS,
                             &DELIVERYSTATUSREMOTEMTA,
                             &DELIVERYSTATUSDIAGNOSTICCODE,
                             &DELIVERYSTATUSLASTATTEMPTDATE,
                             &DELIVERYRECEIPTTO,
                             &DISPOSITIONNOTIFICATIONTO,
                             &CONTENTDISPOSITION,
                             &MDCONTENTTYPE_,
                             &MDCHARSET_,
                             &MDCONTENTTRANSFER_,
                             &MDCONTENTBOUNDARY_,
                             &MDCONTENTDISPOSITION_,
                             &MDCONTENTID_,
                             &MDFILENAME_,
                             &MDNAME_}) {
    field->clear();
  }
}

std::int32_t NetMail::ProcessRaiseError_(std::string_view serverText) {
  // SERVERERRORDESC holds the server text only during the ErrorTrap call and is cleared
  // afterwards. The connection is then closed and 1 returned.
  SERVERERRORDESC = std::string(rt::clip(serverText));
  ErrorTrap("The " + SERVERDESC_ + " Server returned error = " + SERVERERRORDESC,
            "NetMail._ProcessRaiseError");
  SERVERERRORDESC.clear();
  Close();
  return 1;
}

void NetMail::ProcessSendIt_() {
  // The packet bytes are clipped before sending, and BINDATALEN is set to the clipped length so
  // Send uses only those bytes.
  const std::string data(rt::clip(std::string_view(PACKET.BINDATA, PACKET.BINDATALEN)));
  Trace("Sending [" + data + "]");
  PACKET.BINDATALEN = static_cast<std::int32_t>(data.size());
  Send();
}

}  // namespace netlib
