// The receive side of NetMail: one whole raw message is split into its
// header fields, plain and HTML text, and attachments and embedded files
// saved in ATTACHMENTPATH. Base64, quoted-printable and MIME words go
// through the string class; uuencoded blocks are decoded here.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>

#include "netlib/net_mail.h"
#include "platform/base/cp1252.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/text_order.h"

namespace netlib {
namespace {

// Header fields and uuencoded lines are found by this pair, so those searches split only at CR LF,
// not at a bare LF.
constexpr std::string_view kCrLf = "\r\n";
// Separates a header from its body, both for the whole message and for each part.
constexpr std::string_view kBlankLine = "\r\n\r\n";

// Parts without a file name, content id or name are numbered across the
// process (the receiving objects all run on the GUI thread).
int unnamedPartCount = 0;

std::string lowerText(std::string_view text) { return rt::lower(text); }

// Only spaces are dropped, not tabs; text of nothing but spaces gives an empty string.
std::string withoutLeadingSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

bool isLineSeparator(char c) { return c == '\r' || c == '\n'; }

// A delimiter line of a multipart body: "--" and the boundary at the start
// of a line, followed by nothing but "--" (the closing delimiter), blanks and
// the line end. The boundary's bare text anywhere else (inside a base64
// attachment, say) is the part's own.
struct Delimiter {
  std::size_t bodyEnd;  // where the part before it ends: its preceding line end
  std::size_t end;      // after its own line end
  // True for the final "--boundary--" line, which ends the sequence of parts.
  bool closing;
};

// Tries each occurrence of "--" plus the boundary from the given offset and returns the first that
// passes the line tests. Example with boundary "b" in "x\r\n--b\r\nbody": the match at 3 follows
// '\n'; after starts at 6 on '\r', the CR LF moves it to 8, so end is 8 (where "body" starts) and
// bodyEnd backs over "\r\n" to 1.
std::optional<Delimiter> nextDelimiter(std::string_view whole, std::size_t from,
                                       std::string_view boundary) {
  const std::string dashed = "--" + std::string(boundary);
  for (std::size_t at = whole.find(dashed, from); at != std::string_view::npos;
       at = whole.find(dashed, at + 1)) {
    // A match that is not at the start of the text must follow a line end.
    if (at > 0 && whole[at - 1] != '\n' && whole[at - 1] != '\r') continue;
    std::size_t after = at + dashed.size();
    const bool closing = whole.substr(after, 2) == "--";
    if (closing) after += 2;
    while (after < whole.size() && (whole[after] == ' ' || whole[after] == '\t')) ++after;
    // Any other character after the boundary and its blanks rejects the match, so boundary "b" is
    // not taken from "--bx" or "--b2".
    if (after < whole.size() && !isLineSeparator(whole[after])) continue;
    // Consumes one CR LF, or a single CR or LF; a delimiter at the very end of the text leaves end
    // equal to the text's size.
    if (whole.substr(after, 2) == kCrLf) {
      after += 2;
    } else if (after < whole.size()) {
      ++after;
    }
    std::size_t bodyEnd = at;
    // Backs over one LF and then one CR, so both CR LF and bare LF line ends before the delimiter
    // are left out of the preceding part.
    if (bodyEnd > 0 && whole[bodyEnd - 1] == '\n') --bodyEnd;
    if (bodyEnd > 0 && whole[bodyEnd - 1] == '\r') --bodyEnd;
    return Delimiter{bodyEnd, after, closing};
  }
  return std::nullopt;
}

// One uuencoded line to its bytes: the first character gives the count.
std::string uuDecodeLine(std::string_view line) {
  std::string out;
  if (line.empty()) return out;
  // The count character is offset by a space and masked to six bits, so 'M' gives 45 and the
  // backtick gives 0.
  const int count = (line[0] - ' ') & 0x3F;
  // Characters past the line's end read as zero sextets.
  auto sextet = [&](std::size_t i) {
    return i < line.size() ? static_cast<unsigned>((line[i] - ' ') & 0x3F) : 0u;
  };
  // Each four characters give 24 bits, cut into up to three bytes, and output stops at the count.
  // Example: the line "#86)C" has count 3 and sextets 24, 22, 9 and 35, whose 24 bits split into
  // the bytes 0x61, 0x62 and 0x63.
  for (std::size_t i = 1; static_cast<int>(out.size()) < count; i += 4) {
    const unsigned group =
        sextet(i) << 18 | sextet(i + 1) << 12 | sextet(i + 2) << 6 | sextet(i + 3);
    for (int shift = 16; shift >= 0 && static_cast<int>(out.size()) < count; shift -= 8)
      out += static_cast<char>((group >> shift) & 0xFF);
    // The loop stops after the first group that begins at or past the line's end, so a line far
    // shorter than its count yields its own bytes plus at most one group of zero bytes, not the
    // full count.
    if (i >= line.size()) break;
  }
  return out;
}

// Examples: ("mail", "a.pdf") gives "mail/a.pdf"; ("mail/", "a.pdf") and ("mail", "/a.pdf") add no
// separator; an empty folder gives "a.pdf".
std::string joinPath(std::string_view folder, std::string_view name) {
  std::string path(rt::clip(folder));
  // An empty folder is the current one; otherwise one separator between.
  if (!path.empty() && path.back() != '/' && path.back() != '\\' &&
      (name.empty() || (name.front() != '/' && name.front() != '\\')))
    path += '/';
  return path + std::string(name);
}

// Entries are joined with a comma and a space; the first entry is stored alone.
void appendToList(std::string& list, std::string_view name) {
  list = list.empty() ? std::string(name) : list + ", " + std::string(name);
}

// A name already in the queue becomes "Copy (<rows>) <name>"; each row is
// compared in turn with the name as it stands.
template <typename Queue>
void renameCopy(const Queue& queue, std::string& name) {
  // Example: with rows "a.pdf" and "b.pdf" queued, "a.pdf" becomes "Copy (2) a.pdf"; the prefix is
  // always built from the name as given, so prefixes never stack.
  const std::string given = name;
  for (const auto& row : queue)
    if (row.NAME == name) name = "Copy (" + std::to_string(queue.size()) + ") " + given;
}

}  // namespace

// Every offset used in the later parsing refers to this stored copy.
std::int32_t NetMail::ProcessWholeMessage(const textlib::TextBuffer& message) {
  WHOLEMESSAGEST->SetValue(message);
  return ProcessSplitWholeMessage_();
}

// Leading spaces are dropped from the name before loading.
std::int32_t NetMail::LoadMessageFile(std::string_view fileName) {
  textlib::TextBuffer file;
  file.LoadFile(withoutLeadingSpaces(fileName));
  return ProcessWholeMessage(file);
}

// The order is the option checks, clearing both part queues, the header, then the body; the header
// comes first because the body's route depends on the fields it sets.
std::int32_t NetMail::ProcessSplitWholeMessage_() {
  if (OPTIONSDONTPROCESSWHOLEMESSAGE != 0) {
    Log("ProcessSplitWholeMessage", "Ignoring function as .optionsDontProcessWholeMessage is set.");
    return 0;
  }
  // Only the queues are cleared here; parsing refills them through AddAttachment_ and AddEmbed_.
  ATTACHMENTLISTQ.clear();
  EMBEDLISTQ.clear();
  const std::string_view whole = WHOLEMESSAGEST->GetValueRef();
  if (whole.empty()) {
    Log("ProcessSplitWholeMessage", "Warning: the whole message is empty.");
    return 0;
  }
  // headerEnd is one past the blank line's start. Example: "A: b\r\n\r\nbody" has the blank line
  // at 4, so headerEnd is 5; the header reads "A: b\r" and trims the CR, and the no-content-type
  // route adds 3 to reach "body" at 8. With no blank line the whole message is header.
  const std::size_t blank = whole.find(kBlankLine);
  const std::int32_t headerEnd = blank == std::string_view::npos
                                     ? static_cast<std::int32_t>(whole.size())
                                     : static_cast<std::int32_t>(blank) + 1;
  ProcessHeader_(0, headerEnd);
  if (OPTIONSONLYPROCESSHEADER != 0) {
    Log("ProcessSplitWholeMessage",
        " Wont process email body as .OptionsOnlyProcessHeader is set.");
    return 0;
  }
  return ProcessBody_(headerEnd);
}

// The start offset is ignored and the block always begins at 0; an end out of range is replaced by
// the message's size.
std::int32_t NetMail::ProcessHeader_(std::int32_t /*start*/, std::int32_t end) {
  const std::string_view whole = WHOLEMESSAGEST->GetValueRef();
  if (end <= 0 || end > static_cast<std::int32_t>(whole.size()))
    end = static_cast<std::int32_t>(whole.size());
  // The header block ends before the blank line's first line end, so that
  // the last field does not keep a carriage return.
  std::string_view block = whole.substr(0, static_cast<std::size_t>(end));
  while (!block.empty() && isLineSeparator(block.back())) block.remove_suffix(1);
  textlib::TextBuffer header;
  header.SetValue(block);
  // Each field is looked up by name in the trimmed block and decoded, so folded lines and MIME
  // words come back as one line of text.
  TOLIST = HeaderField_(header, "to", true);
  CCLIST = HeaderField_(header, "cc", true);
  FROM = HeaderField_(header, "from", true);
  SUBJECT = HeaderField_(header, "subject", true);
  REPLYTO = HeaderField_(header, "reply-to", true);
  ORGANIZATION = HeaderField_(header, "organization", true);
  DELIVERYRECEIPTTO = HeaderField_(header, "delivery-receipt-to", true);
  // The spelling without hyphens is tried first; the hyphenated one only when that gives nothing.
  DISPOSITIONNOTIFICATIONTO = HeaderField_(header, "dispositionnotificationto", true);
  if (DISPOSITIONNOTIFICATIONTO.empty())
    DISPOSITIONNOTIFICATIONTO = HeaderField_(header, "disposition-notification-to", true);
  SENTDATE = HeaderField_(header, "date", true);
  MESSAGEID = HeaderField_(header, "message-id", true);
  REFERENCES = HeaderField_(header, "references", true);
  MIMEVERSION = HeaderField_(header, "mime-version", true);
  CONTENTTRANSFERENCODING = HeaderField_(header, "content-transfer-encoding", true);
  MDCONTENTTRANSFER_ = CONTENTTRANSFERENCODING;
  // Read only when a user filter name is set; otherwise the content is cleared.
  USERFILTERCONTENT = rt::clip(OPTIONSUSERFILTER).empty()
                          ? std::string()
                          : HeaderField_(header, rt::clip(OPTIONSUSERFILTER), true);

  MDCONTENTID_ = HeaderField_(header, "content-id", true);

  // Read raw, then GetHeaderAttribute_ fills MDFILENAME_ from its parameters and cuts the value
  // itself to the disposition type before the first ';', which is what MDCONTENTDISPOSITION_
  // receives.
  CONTENTDISPOSITION = HeaderField_(header, "Content-Disposition", false);
  GetHeaderAttribute_(CONTENTDISPOSITION, nullptr, nullptr, nullptr, &MDFILENAME_);
  MDCONTENTDISPOSITION_ = CONTENTDISPOSITION;
  // Cleared for each message; at most one of the three is set again below.
  MIMEMIXEDBOUNDARY.clear();
  MIMEALTBOUNDARY.clear();
  MIMERELBOUNDARY.clear();
  // As with the disposition, the value is cut to the bare type, so "multipart/mixed; boundary=x"
  // leaves CONTENTTYPE as "multipart/mixed" and MIMEBOUNDARY as "x".
  CONTENTTYPE = HeaderField_(header, "Content-Type", false);
  GetHeaderAttribute_(CONTENTTYPE, &MIMEBOUNDARY, &MDNAME_, &MDCHARSET_);
  MDCONTENTTYPE_ = CONTENTTYPE;
  MDCONTENTBOUNDARY_ = MIMEBOUNDARY;
  // The comparisons use the lowercased bare type; multipart/report is treated like
  // multipart/mixed.
  const std::string type = lowerText(CONTENTTYPE);
  if (type == "multipart/mixed" || type == "multipart/report") MIMEMIXEDBOUNDARY = MIMEBOUNDARY;
  if (type == "multipart/alternative") MIMEALTBOUNDARY = MIMEBOUNDARY;
  if (type == "multipart/related") MIMERELBOUNDARY = MIMEBOUNDARY;
  return 0;
}

// Matching is on uppercased copies, so names are case-insensitive; the field must start the block
// or follow a CR LF, so "cc" is not found in "Bcc:" or inside another field's value. Only the
// first occurrence is returned.
std::string NetMail::HeaderField_(const textlib::TextBuffer& header, std::string_view name,
                                  bool decode) {
  const std::string_view block = header.GetValueRef();
  const std::string upper = rt::upper(block);
  const std::string key = rt::upper(name) + ":";
  std::size_t start = upper.find(std::string(kCrLf) + key);
  if (start != std::string::npos) {
    start += kCrLf.size();
  } else if (upper.compare(0, key.size(), key) == 0) {
    start = 0;
  } else {
    return {};
  }
  // Folded lines (a line end followed by a blank or a tab) belong to the field.
  std::size_t end = start;
  // Example: "Subject: a\r\n b\r\nTo: c" stops at the second CR LF, so the value is "a\r\n b";
  // decoding with the flag set removes the kept CR LF and gives "a b".
  for (;;) {
    end = block.find(kCrLf, end);
    if (end == std::string_view::npos) {
      end = block.size();
      break;
    }
    if (end + 2 < block.size() && (block[end + 2] == ' ' || block[end + 2] == '\t')) {
      end += 2;
      continue;
    }
    break;
  }
  const std::size_t valueStart = start + key.size();
  std::string value = withoutLeadingSpaces(block.substr(valueStart, end - valueStart));
  // Undecoded values keep their folding line ends; the attribute parsing erases them.
  if (!decode) return value;
  const std::string lower = lowerText(name);
  // Address fields are decoded one space-separated word at a time and rejoined with single spaces,
  // so each encoded word is decoded on its own beside plain addresses.
  if (lower == "from" || lower == "to" || lower == "cc" || lower == "bcc") {
    std::string joined;
    std::size_t at = 0;
    while (at <= value.size()) {
      std::size_t space = value.find(' ', at);
      if (space == std::string::npos) space = value.size();
      if (!joined.empty() || at > 0) joined += ' ';
      joined += DecodeHeaderText_(std::string_view(value).substr(at, space - at), true);
      at = space + 1;
    }
    return joined;
  }
  return DecodeHeaderText_(value, true);
}

// With an attribute, returns the text after "ATTR=" (matched case-insensitively) up to the next
// ';'; with none, the text before the first ';'. Example: for text/plain; charset="utf-8" the
// charset gives utf-8 once the quotes go, and an empty attribute gives "text/plain".
std::string NetMail::ExtractHeaderPart_(std::string_view attribute, std::string_view value) {
  std::string text(rt::clip(value));
  // Line ends are removed first, so a folded value reads as one line.
  std::erase_if(text, isLineSeparator);
  std::string result;
  if (!rt::clip(attribute).empty()) {
    const std::string key = rt::upper(rt::clip(attribute)) + "=";
    const std::size_t at = rt::upper(text).find(key);
    if (at != std::string::npos) {
      const std::size_t from = at + key.size();
      const std::size_t semicolon = text.find(';', from);
      result =
          text.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from);
    }
  } else {
    result = text.substr(0, text.find(';'));
  }
  const std::size_t first = result.find_first_not_of(' ');
  // A leading quote goes together with the spaces before it; a value whose last character is a
  // quote loses that character.
  if (first != std::string::npos && result[first] == '"') result.erase(0, result.find('"') + 1);
  const std::size_t last = result.find_last_not_of(' ');
  if (last != std::string::npos && result[last] == '"') result.erase(result.size() - 1);
  Trace("ExtractHeaderPart " + std::string(attribute) + " [" + text + "] -> [" + result + "]");
  return result;
}

namespace {

// A parameter written as RFC 2231 does (name*=utf-8''%C3%B1.pdf, or in
// numbered pieces name*0*=..., name*1=...), as runtime text; empty when the
// header has none.
std::string extendedParameter(std::string_view attribute, std::string_view header) {
  // Splits the header at each ';' outside double quotes and keeps each parameter whose key starts
  // with the attribute and '*'. The rest of the key picks the piece: "name*" is piece 0 and
  // encoded, "name*1*" is encoded piece 1, "name*1" is plain piece 1; any other rest is skipped,
  // and "filename*" never passes the prefix test for "name*".
  std::map<int, std::pair<std::string, bool>> pieces;  // number -> text, percent-encoded
  const std::string wanted = rt::lower(attribute);
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = at;
    bool quoted = false;
    // A semicolon inside quotes does not end a parameter.
    while (end < header.size() && (quoted || header[end] != ';')) {
      if (header[end] == '"') quoted = !quoted;
      ++end;
    }
    std::string parameter(header.substr(at, end - at));
    at = end + 1;
    std::erase_if(parameter, isLineSeparator);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string::npos) continue;
    std::string key = rt::lower(rt::clip(parameter.substr(0, equals)));
    key.erase(0, key.find_first_not_of(" \t"));
    if (key.rfind(wanted + "*", 0) != 0) continue;
    std::string rest = key.substr(wanted.size() + 1);
    const bool encoded = rest.empty() || rest.back() == '*';
    if (!rest.empty() && rest.back() == '*') rest.pop_back();
    if (!rest.empty() &&
        !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::string text(rt::clip(parameter.substr(equals + 1)));
    text.erase(0, text.find_first_not_of(" \t"));
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
      text = text.substr(1, text.size() - 2);
    // Pieces are kept in a map by number, so they are joined in numeric order whatever their order
    // in the header; a repeated number keeps the later piece.
    pieces[rest.empty() ? 0 : std::stoi(rest)] = {text, encoded};
  }
  if (pieces.empty()) return {};
  std::string charset;
  std::string bytes;
  for (auto& [number, piece] : pieces) {
    std::string text = piece.first;
    // Only an encoded piece 0 carries the charset and language prefix: the text before the first
    // apostrophe is the charset, and all up to the second apostrophe is dropped. Example:
    // utf-8''a%20b.pdf gives charset utf-8 and text a%20b.pdf.
    if (piece.second && number == 0) {
      const std::size_t quote = text.find('\'');
      const std::size_t second =
          quote == std::string::npos ? std::string::npos : text.find('\'', quote + 1);
      if (second != std::string::npos) {
        charset = rt::lower(text.substr(0, quote));
        text.erase(0, second + 1);
      }
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Percent escapes are decoded only in encoded pieces and only with two hex digits after the
      // '%'; other characters are copied, so a%20b.pdf becomes "a b.pdf".
      if (piece.second && text[i] == '%' && i + 2 < text.size() &&
          std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        bytes += text[i];
      }
    }
  }
  // Only a UTF-8 charset is converted; bytes under any other charset, or none, are returned as
  // they are.
  return charset == "utf-8" || charset == "utf8" ? rt::utf8ToCp1252(bytes) : bytes;
}

}  // namespace

std::int32_t NetMail::GetHeaderAttribute_(std::string& value, std::string* boundary,
                                          std::string* name, std::string* charset,
                                          std::string* fileName) {
  // The outputs are cleared first, so a caller sees empty results for an empty value or a missing
  // parameter.
  for (std::string* output : {boundary, name, charset, fileName})
    if (output != nullptr) output->clear();
  if (value.empty()) return 0;
  if (boundary != nullptr) *boundary = ExtractHeaderPart_("boundary", value);
  // Names outside ASCII come as RFC 2231 parameters or RFC 2047 words.
  auto nameParameter = [&](std::string_view attribute) {
    std::string text = extendedParameter(attribute, value);
    if (text.empty()) text = ExtractHeaderPart_(attribute, value);
    if (text.find("=?") != std::string::npos) text = DecodeHeaderText_(text, true);
    return text;
  };
  if (name != nullptr) *name = nameParameter("name");
  if (charset != nullptr) *charset = ExtractHeaderPart_("charset", value);
  if (fileName != nullptr) *fileName = nameParameter("filename");
  // The value is rewritten last because every parameter above is read from its full text;
  // afterwards it holds only the decoded part before the first ';'.
  value = DecodeHeaderText_(ExtractHeaderPart_({}, value), true);
  return 0;
}

std::string NetMail::DecodeHeaderText_(std::string_view text, bool flag) {
  if (text.empty()) return {};
  textlib::TextBuffer words;
  words.SetValue(rt::clip(text));
  // MIME words are decoded in a separate buffer; then, with ENCODING 1 or 2, words left at
  // ENCODING 0 go through ToUnicode with the US-ASCII code page, and otherwise the text is brought
  // to CODEPAGE, which SetCodePage_ sets first when it is 0.
  words.DecodeMimeWords();
  if (ENCODING == 1 || ENCODING == 2) {
    if (words.ENCODING == 0) words.ToUnicode(ENCODING, textlib::TextBuffer::kUsAsciiCodePage);
  } else {
    if (CODEPAGE == 0) SetCodePage_(0, true);
    if (words.ENCODING != 0) {
      words.ToAnsi(0, CODEPAGE);
    } else if (words.CODEPAGE != 0 && words.CODEPAGE != CODEPAGE) {
      words.ToUnicode(1, words.CODEPAGE);
      words.ToAnsi(0, CODEPAGE);
    }
  }
  std::string result = words.GetValue();
  // With the flag set, tabs become spaces and every CR LF is removed, so "a\r\n\tb" comes back as
  // "a b".
  if (flag) {
    std::replace(result.begin(), result.end(), '\t', ' ');
    for (std::size_t at; (at = result.find(kCrLf)) != std::string::npos;) result.erase(at, 2);
  }
  return result;
}

std::int32_t NetMail::ProcessBody_(std::int32_t headerEnd) {
  Trace("ProcessBody MimeVersion=" + MIMEVERSION + " ContentType=" + CONTENTTYPE +
        " Boundary=" + MIMEBOUNDARY);
  // Three routes: no MIME version and no type means a plain or uuencoded body; a type without a
  // boundary is one part taking the whole message, header included; otherwise the body is split at
  // the boundary.
  if (MIMEVERSION.empty() && CONTENTTYPE.empty()) return ProcessBodyNoContentType_(headerEnd);
  if (MIMEBOUNDARY.empty()) return ProcessPart_(WHOLEMESSAGEST->GetValueRef());
  // The search starts after the header, so that the boundary's mention in
  // the Content-Type field is not taken for a delimiter.
  return ProcessParts_(WHOLEMESSAGEST->GetValueRef(), headerEnd, MIMEBOUNDARY);
}

std::int32_t NetMail::ProcessParts_(std::string_view whole, std::int32_t start,
                                    std::string_view boundary) {
  const std::string_view mark = rt::clip(boundary);
  if (mark.empty()) return 0;
  // The depth count limits nesting; Deeper raises it on entry and lowers it on every return,
  // including early returns from parts below.
  if (partDepth_ >= kMaxPartDepth) {
    Log("ProcessParts",
        "Multipart nested more than " + std::to_string(kMaxPartDepth) +
            " levels deep: its parts are skipped.",
        log_type::kError);
    return 0;
  }
  struct Deeper {
    int& depth;
    explicit Deeper(int& d) : depth(d) { ++depth; }
    ~Deeper() { --depth; }
  } deeper(partDepth_);
  // The search starts one before the given offset, and never before 1: with headerEnd 5 it begins
  // at 4, the blank line's first CR.
  std::optional<Delimiter> opening =
      nextDelimiter(whole, static_cast<std::size_t>(std::max(start - 1, 1)), mark);
  std::int32_t result = 0;
  // Each part is the text between one delimiter's end and the next one's bodyEnd; the loop ends at
  // the closing delimiter, and a part with no delimiter after it is not processed. The result is
  // the last part's.
  while (opening && !opening->closing) {
    const std::optional<Delimiter> next = nextDelimiter(whole, opening->end, mark);
    if (!next) break;
    // The line end before the next delimiter belongs to the delimiter.
    const std::size_t from = opening->end;
    // max keeps to from falling below from when two delimiters are adjacent, so the length cannot
    // wrap.
    const std::size_t to = std::max(from, next->bodyEnd);
    result = ProcessPart_(rt::clip(whole.substr(from, to - from)));
    opening = next;
  }
  return result;
}

std::int32_t NetMail::ProcessPart_(std::string_view text) {
  Trace("start pPart=" + std::string(text.substr(0, 200)));
  if (text.empty()) return 0;
  // A part's header ends at its first blank line; with none, dataStart stays 0, and the whole part
  // is read as header and also passed on as data.
  const std::size_t blank = text.find(kBlankLine);
  const std::size_t dataStart =
      blank == std::string_view::npos ? 0 : std::min(blank + kBlankLine.size(), text.size());
  textlib::TextBuffer header;
  header.SetValue(text.substr(0, dataStart == 0 ? text.size() : dataStart));
  const std::string_view data = text.substr(dataStart);

  const std::string transfer = HeaderField_(header, "content-transfer-encoding", true);
  const std::string contentId = HeaderField_(header, "content-id", true);
  // Decoded fields are cut to their bare value by GetHeaderAttribute_, so the comparisons below
  // see, for example, "text/html" without parameters; the comparisons are exact.
  std::string contentType = HeaderField_(header, "content-type", true);
  std::string boundary, name, charset, fileName;
  GetHeaderAttribute_(contentType, &boundary, &name, &charset);
  std::string disposition = HeaderField_(header, "content-disposition", false);
  GetHeaderAttribute_(disposition, nullptr, nullptr, nullptr, &fileName);

  // A nested multipart is split with its own boundary, searching from its data, so the boundary
  // named in its own header is skipped.
  if (contentType.rfind("multipart/", 0) == 0)
    return ProcessParts_(text, static_cast<std::int32_t>(dataStart) + 1, boundary);
  // A part marked "attachment" is stored; any other disposition except "inline" drops the part.
  // Inline or unmarked parts go by type: HTML, plain text (also when there is no type), and any
  // other type is stored.
  if (!disposition.empty() && disposition != "inline") {
    if (disposition != "attachment") return 0;
    return ProcessStoreAttachment_(data, transfer, fileName, contentId, name, contentType,
                                   disposition);
  }
  if (contentType == "text/html") return DecodeHtmlPart_(data, transfer, charset);
  if (contentType.empty() || contentType == "text/plain")
    return DecodeTextPart_(data, transfer, charset);
  return ProcessStoreAttachment_(data, transfer, fileName, contentId, name, contentType,
                                 disposition);
}

std::int32_t NetMail::DecodeTextPart_(std::string_view data, std::string_view transfer,
                                      std::string_view charset) {
  // Each plain-text part replaces the previous one, so the last one wins, unlike HTML.
  TEXTCHARSET = std::string(charset);
  MESSAGETEXTST->SetValue(data, true);
  const std::string encoding = lowerText(transfer);
  if (encoding == "quoted-printable") MESSAGETEXTST->QuotedPrintableDecode();
  if (encoding == "base64") MESSAGETEXTST->Base64Decode();
  return 0;
}

std::int32_t NetMail::DecodeHtmlPart_(std::string_view data, std::string_view transfer,
                                      std::string_view charset) {
  if (MESSAGEHTMLST->GetValueRef().size() > 0) return 0;  // the first HTML part wins
  HTMLCHARSET = std::string(charset);
  MESSAGEHTMLST->SetValue(data, true);
  const std::string encoding = lowerText(transfer);
  if (encoding == "quoted-printable") {
    MESSAGEHTMLST->QuotedPrintableDecode();
    if (OPTIONSCONVERTHTMLTOWEB != 0) CidToFileLinks_(*MESSAGEHTMLST);
  }
  if (encoding == "base64") MESSAGEHTMLST->Base64Decode();
  return 0;
}

std::int32_t NetMail::ProcessStoreAttachment_(std::string_view data, std::string_view transfer,
                                              std::string_view fileName, std::string_view contentId,
                                              std::string_view name, std::string_view contentType,
                                              std::string_view disposition) {
  Trace("ProcessStoreAttachment transfer=" + std::string(transfer) +
        " file=" + std::string(fileName) + " id=" + std::string(contentId));
  const std::string encoding = lowerText(transfer);
  // Uuencoded parts go to UuDecode_ and never reach the queues here.
  if (encoding == "x-uuencode") return UuDecode_(data);
  // The stored name is the file name, else the content id, else the type's name parameter; with
  // none, a process-wide counter gives EmailFile000000001 for the first, with ".eml" added for a
  // message/rfc822 part.
  std::string partName(!fileName.empty() ? fileName : !contentId.empty() ? contentId : name);
  if (partName.empty()) {
    char number[16];
    std::snprintf(number, sizeof number, "%09d", ++unnamedPartCount);
    partName = std::string("EmailFile") + number;
    if (lowerText(contentType) == "message/rfc822") partName += ".eml";
  }
  partName = std::string(rt::clip(MakeFileName_(partName)));
  // A part with a content id counts as an embed unless marked "attachment"; the Add calls may
  // first rename partName to "Copy (n) ...", and the file is saved under that final name.
  if (!contentId.empty() && disposition != "attachment") {
    AddEmbed_(partName, contentType, transfer, contentId);
    if (OPTIONSDONTSAVEEMBEDS != 0) {
      Log("ProcessStoreAttachment",
          "Not Saving: OptionsDontSaveEmbeds=" + std::to_string(OPTIONSDONTSAVEEMBEDS));
      return 0;
    }
  } else {
    AddAttachment_(partName, contentType, transfer, contentId);
    if (OPTIONSDONTSAVEATTACHMENTS != 0) {
      Log("ProcessStoreAttachment",
          "Not Saving: OptionsDontSaveAttachments=" + std::to_string(OPTIONSDONTSAVEATTACHMENTS));
      return 0;
    }
  }
  const std::string file = joinPath(ATTACHMENTPATH, partName);
  textlib::TextBuffer bytes;
  bytes.SetValue(data, true);
  if (encoding == "base64") {
    bytes.Base64Decode();
  } else if (encoding == "quoted-printable") {
    bytes.QuotedPrintableDecode();
  }
  const std::string decoded = bytes.GetValue();
  // Apart from the uuencoded case, every path returns 0; the save result is only traced.
  const std::int32_t result = SaveFile_(file, decoded, static_cast<std::int32_t>(decoded.size()));
  if (encoding == "base64")
    Trace("After call to SaveFile " + file + " len=" + std::to_string(decoded.size()) +
          " result=" + std::to_string(result));
  return 0;
}

namespace {

// The name is renamed in place when it duplicates a queued row, so the list text and the record
// both get the final name, which the caller also sees through the reference.
void addPart(std::vector<NetMail::AttachmentRecord>& queue, std::string& list, std::string& name,
             std::string_view contentType, std::string_view transfer, std::string_view contentId) {
  renameCopy(queue, name);
  appendToList(list, name);
  queue.push_back({name, std::string(contentType), std::string(transfer), std::string(contentId)});
}

}  // namespace

std::int32_t NetMail::AddAttachment_(std::string& name, std::string_view contentType,
                                     std::string_view transfer, std::string_view contentId) {
  addPart(ATTACHMENTLISTQ, ATTACHMENTLIST, name, contentType, transfer, contentId);
  return 0;
}

std::int32_t NetMail::AddEmbed_(std::string& name, std::string_view contentType,
                                std::string_view transfer, std::string_view contentId) {
  addPart(EMBEDLISTQ, EMBEDLIST, name, contentType, transfer, contentId);
  return 0;
}

// Each block runs from a line "begin ..." after a CR LF to the next "\r\nend"; the result is the
// offset of the first block's CR LF, which lets the caller keep only the text before it.
std::int32_t NetMail::UuDecode_(std::string_view text) {
  std::int32_t result = 0;
  std::size_t p = 0;
  for (;;) {
    const std::size_t begin = text.find("\r\nbegin ", p);
    if (begin == std::string_view::npos) break;
    const std::size_t lineStart = begin + 2;
    const std::size_t lineEnd = text.find(kCrLf, lineStart);
    if (lineEnd == std::string_view::npos) break;
    const std::string_view beginLine = text.substr(lineStart, lineEnd - lineStart);
    // The name starts at column 10, after "begin ", a three-digit mode and its space, as in "begin
    // 644 a.txt"; a shorter line gives an empty name to MakeFileName_.
    const std::string name(
        rt::clip(MakeFileName_(beginLine.size() > 10 ? beginLine.substr(10) : std::string_view())));
    appendToList(ATTACHMENTLIST, name);
    const std::size_t end = text.find("\r\nend", lineEnd);
    if (end == std::string_view::npos) break;
    if (result == 0) result = static_cast<std::int32_t>(begin);
    if (OPTIONSDONTSAVEATTACHMENTS == 0) {
      std::string decoded;
      std::size_t at = lineEnd + 2;
      // Lines are decoded from the one after the begin line up to the end line's CR LF; next is
      // clamped to end, so the last data line stops there.
      while (at < end + 2) {
        std::size_t next = text.find(kCrLf, at);
        if (next == std::string_view::npos || next > end) next = end;
        decoded += uuDecodeLine(text.substr(at, next - at));
        at = next + 2;
      }
      SaveFile_(joinPath(ATTACHMENTPATH, name), decoded, static_cast<std::int32_t>(decoded.size()));
    }
    // Skips the 5 characters of "\r\nend" before looking for another block.
    p = end + 5;
  }
  return result;
}

std::int32_t NetMail::SaveFile_(std::string_view file, std::string_view data, std::int32_t length) {
  // An empty file name saves nothing and returns 0; otherwise 1 is returned. A length of zero or
  // below, or beyond the data, means the whole data.
  if (rt::clip(file).empty()) return 0;
  if (length <= 0 || length > static_cast<std::int32_t>(data.size()))
    length = static_cast<std::int32_t>(data.size());
  textlib::TextBuffer bytes;
  bytes.SetValue(data.substr(0, static_cast<std::size_t>(length)));
  bytes.SaveFile(rt::clip(file));
  Trace(" Saved File " + std::string(file) + " length=" + std::to_string(length));
  return 1;
}

// MIME words are decoded, the name is reduced to its file-name part, angle brackets are removed
// and the name cleaned; an empty result becomes "file".
std::string NetMail::MakeFileName_(std::string_view name) {
  textlib::TextBuffer text;
  text.SetValue(rt::clip(name));
  text.DecodeMimeWords();
  std::string fileName = text.FileNameOnly(text.GetValue(), true);
  std::erase_if(fileName, [](char c) { return c == '<' || c == '>'; });
  fileName = text.CleanFileName(fileName);
  return rt::clip(fileName).empty() ? std::string("file") : fileName;
}

std::int32_t NetMail::ProcessDeliveryStatus_(std::int32_t start, std::int32_t end) {
  // The offsets are 1-based. Example: start 10 and end 100 give from 14 and to 95, so the region
  // is 82 characters from index 13.
  const std::int32_t from = start + 4;
  const std::int32_t size = static_cast<std::int32_t>(WHOLEMESSAGEST->GetValueRef().size());
  const std::int32_t to = std::min(end - 5, size);
  if (from < 1 || to < from) return 0;
  // The region alone is searched, its blank lines removed: the header
  // search stops at the first blank line, which would hide the status part
  // (after the message's header) and its per-recipient fields (after the
  // per-message ones).
  std::string region(WHOLEMESSAGEST->GetValueRef().substr(static_cast<std::size_t>(from - 1),
                                                          static_cast<std::size_t>(to - from + 1)));
  // Each blank line loses one CR LF, so the region reads as one header block without a blank line
  // in it.
  for (std::size_t at; (at = region.find(kBlankLine)) != std::string::npos;)
    region.erase(at, kCrLf.size());
  auto value = [&](std::string_view name) { return GetHeaderValue_(region, name, 1, 0, 1); };
  // A leading "rfc822;" in any case loses its seven characters only, so "rfc822; a@b" keeps " a@b"
  // with its space.
  auto recipient = [](std::string text) {
    if (lowerText(text).rfind("rfc822;", 0) == 0) text.erase(0, 7);
    return text;
  };
  DELIVERYSTATUSORIGINALRECIPIENT = recipient(value("Original-recipient"));
  DELIVERYSTATUSFINALRECIPIENT = recipient(value("Final-recipient"));
  DELIVERYSTATUSACTION = value("Action");
  DELIVERYSTATUSSTATUS = value("Status");
  DELIVERYSTATUSREMOTEMTA = value("Remote-MTA");
  DELIVERYSTATUSDIAGNOSTICCODE = value("Diagnostic-Code");
  DELIVERYSTATUSLASTATTEMPTDATE = value("Last-Attempt-Date");
  return 0;
}

std::int32_t NetMail::ProcessBodyNoContentType_(std::int32_t headerEnd) {
  Trace("No Mime or ContentType - (may have UUDecode)");
  const std::string_view whole = WHOLEMESSAGEST->GetValueRef();
  // headerEnd is one past the blank line's start, so adding 3 lands on the first body character;
  // the message text is the body before the first uuencoded block, or all of it when there is
  // none.
  const std::size_t from = std::min(whole.size(), static_cast<std::size_t>(headerEnd) + 3);
  const std::string_view body = whole.substr(from);
  const std::int32_t before = UuDecode_(body);
  MESSAGETEXTST->SetValue(before > 0 ? body.substr(0, static_cast<std::size_t>(before)) : body);
  return 0;
}

}  // namespace netlib
