/*
 * Builds pieces of HTTP headers for a NetHttpHeaders object. It makes GMT date strings from a
 * local date and time shifted by the platform time zone, and keeps a cookie list in the owned
 * COOKIEQUEUE_ that is joined into COOKIE. It also normalizes URLs and strips chunked transfer
 * framing from a received message. The encoding helpers hand their text to a textlib::TextBuffer.
 * SetCookie and DeleteCookie only edit the list; COOKIE changes only when BuildCookieHeader_ runs,
 * so it must follow them for their effect to show.
 */
#include "netlib/net_http_headers.h"

#include <algorithm>
#include <cstring>

#include "netlib/content_types.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/text_order.h"
#include "platform/net/socket_library.h"
#include "textlib/text_buffer.h"

namespace netlib {
namespace {

// Hundredths of a second in a day (24 × 3600 × 100); times in this file count hundredths.
constexpr std::int32_t kDayHundredths = 8640000;
// Byte cap on the joined COOKIE text.
constexpr std::size_t kCookieHeaderMax = 4096;
// Index 0 is Sunday, matching RfcDate_'s use of date % 7.
constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void removeAll(std::string& text, std::string_view piece) {
  // Each search resumes at the erase point rather than at the start, so the text is scanned
  // forward only once per piece.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
    text.erase(at, piece.size());
  }
}

// Line ends a header value must not carry, written or escaped.
std::string cleaned(std::string_view text) {
  std::string out(rt::clip(text));
  // Runs on the clipped text, and each form is removed wherever it occurs, not only at the ends.
  for (std::string_view piece : {"\r", "\n", "\\n", "\\r", "%13", "%10"}) removeAll(out, piece);
  return out;
}

// Pads 0–9 with a leading zero: 7 gives "07", while 12 stays "12".
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

NetHttpHeaders::NetHttpHeaders() : COOKIEQUEUE_(std::make_unique<CookieStore>()) {}

NetHttpHeaders::~NetHttpHeaders() = default;

std::string NetHttpHeaders::GetContentType(std::string_view fileName) {
  return netlib::GetContentType(fileName);
}

std::string NetHttpHeaders::TimeZone_() { return rt::net::NetGetTimeZone(); }

std::string NetHttpHeaders::GetRfcDate(rt::Date date, rt::Time time) {
  return RfcDate_(date, time);
}

std::string NetHttpHeaders::RfcDate_(rt::Date date, rt::Time time) {
  if (date == 0) date = rt::today();
  if (time == 0) time = rt::clockTime();
  const std::string zone = TimeZone_();
  // A zone of at least five characters is read as a sign plus HHMM. The offset in hundredths is
  // added for a '-' zone and subtracted otherwise, turning local time into GMT. Example: "+0200"
  // gives (2 × 60 + 0) × 6000 = 720000, so a clock time of 3600001 (10:00) becomes 2880001
  // (08:00). Shorter zone texts leave the time unshifted.
  if (zone.size() >= 5) {
    const int hours = std::atoi(zone.substr(1, 2).c_str());
    const int minutes = std::atoi(zone.substr(3, 2).c_str());
    const std::int32_t offset = (hours * 60 + minutes) * 6000;
    time += zone[0] == '-' ? offset : -offset;
  }
  // A shift past midnight in either direction moves the time by one day's hundredths and the date
  // by one day.
  if (time < 0) {
    time += kDayHundredths;
    --date;
  } else if (time > kDayHundredths) {
    time -= kDayHundredths;
    ++date;
  }
  const rt::YearMonthDay day = rt::splitDate(date);
  // The clock counts from 1, so one is subtracted before dividing into whole seconds: 2880001
  // gives 28800 s, printed as 08:00:00.
  const int seconds = (time - 1) / 100;
  // Produces "Www, DD Mon YYYY HH:MM:SS GMT". The + 7 keeps a negative date % 7 inside the weekday
  // table.
  return std::string(kWeekdays[((date % 7) + 7) % 7]) + ", " + twoDigits(day.day) + " " +
         std::string(kMonths[day.month - 1]) + " " + std::to_string(day.year) + " " +
         twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" +
         twoDigits(seconds % 60) + " GMT";
}

void NetHttpHeaders::SetCookie(std::string_view name, std::string_view value,
                               std::optional<std::string_view> path,
                               std::optional<std::string_view> domain,
                               std::optional<std::int32_t> expiresDate,
                               std::optional<std::int32_t> expiresTime,
                               std::optional<std::int32_t> secure, std::int32_t httpOnly) {
  // A blank name is ignored. Names are stored clipped, uppercased and cleaned, so names that
  // differ only in case share one record.
  if (rt::clip(name).empty()) return;
  const std::string key = cleaned(rt::upper(rt::clip(name)));
  auto found = std::find_if(COOKIEQUEUE_->begin(), COOKIEQUEUE_->end(),
                            [&](const CookieRecord& r) { return r.NAME == key; });
  if (found == COOKIEQUEUE_->end()) {
    CookieRecord added;
    added.NAME = key;
    COOKIEQUEUE_->push_back(std::move(added));
    // Taken again from end() because push_back may reallocate and invalidate the earlier iterator.
    found = COOKIEQUEUE_->end() - 1;
  }
  CookieRecord& cookie = *found;
  cookie.VALUE = cleaned(value);
  // Expiry and secure flags change only when given, so a later call with just a new value keeps
  // them. Value, path and httpOnly are set on every call, and a missing path resets to "/".
  if (expiresDate) cookie.EXPIRESDATE = *expiresDate;
  if (expiresTime) cookie.EXPIRESTIME = *expiresTime;
  if (secure) cookie.SECURE = *secure;
  if (!path) {
    cookie.PATH = "/";
  } else {
    std::string p(rt::clip(*path));
    // Paths drop raw and %-escaped line ends, then backslashes turn into '/'.
    for (std::string_view piece : {"\r", "\n", "%13", "%10"}) removeAll(p, piece);
    std::replace(p.begin(), p.end(), '\\', '/');
    cookie.PATH = p;
  }
  if (domain) cookie.DOMAIN = cleaned(*domain);
  cookie.HTTPONLY = httpOnly;
}

// Rebuilds COOKIE from scratch as NAME=VALUE; pairs in list order with no blank between, e.g.
// A=1;B=2;. Past kCookieHeaderMax bytes the text is cut at that byte count, wherever that falls.
void NetHttpHeaders::BuildCookieHeader_() {
  COOKIE.clear();
  for (const CookieRecord& cookie : *COOKIEQUEUE_) {
    COOKIE += std::string(rt::clip(cookie.NAME)) + "=" + std::string(rt::clip(cookie.VALUE)) + ";";
  }
  if (COOKIE.size() > kCookieHeaderMax) COOKIE.resize(kCookieHeaderMax);
}

// Matches the clipped, uppercased name against the stored keys and removes every match. COOKIE is
// unchanged until BuildCookieHeader_ runs.
void NetHttpHeaders::DeleteCookie(std::string_view name) {
  if (rt::clip(name).empty()) return;
  const std::string key = rt::upper(rt::clip(name));
  std::erase_if(*COOKIEQUEUE_, [&](const CookieRecord& r) { return r.NAME == key; });
}

std::string NetHttpHeaders::Base64EncodeText_(std::string_view text) {
  textlib::TextBuffer buffer;
  buffer.SetValue(text);
  buffer.Base64Encode();
  return buffer.GetValue();
}

std::string NetHttpHeaders::Base64DecodeText_(std::string_view text) {
  textlib::TextBuffer buffer;
  buffer.SetValue(text);
  buffer.Base64Decode();
  return buffer.GetValue();
}

std::string NetHttpHeaders::UrlEncodeText_(std::string_view text, int options) {
  return textlib::TextBuffer::UrlEncode(rt::clip(text), options, "%", "+", {});
}

// Measures by encoding the whole text, so it costs as much as UrlEncodeText_.
std::int32_t NetHttpHeaders::UrlEncodeLength_(std::string_view text, int options) {
  return static_cast<std::int32_t>(UrlEncodeText_(text, options).size());
}

void NetHttpHeaders::NormalizeUrl_(textlib::TextBuffer& url) {
  std::string text = url.GetValue();
  // Every '?' becomes '&', then the first '&' becomes '?', so the query starts at the first of
  // either and every later separator is '&'. Example: "a\b?x=1?y=2" becomes "a/b?x=1&y=2" once the
  // backslashes before the '?' turn into '/'. A trailing '?' is dropped.
  std::replace(text.begin(), text.end(), '?', '&');
  const std::size_t amp = text.find('&');
  if (amp != std::string::npos) text[amp] = '?';
  if (!text.empty() && text.back() == '?') text.pop_back();
  const std::size_t query = text.find('?');
  std::replace(text.begin(), query == std::string::npos ? text.end() : text.begin() + query, '\\',
               '/');
  url.SetValue(text);
}

std::string NetHttpHeaders::NormalizeUrl(std::string_view url) {
  textlib::TextBuffer buffer;
  buffer.SetValue(rt::clip(url));
  NormalizeUrl_(buffer);
  return buffer.GetValue();
}

// A message without a blank line is left untouched. The kept header ends with the first CRLF of
// that blank line. Each chunk is a size line read by HexToLong_, followed by that many bytes. A
// size of zero or less, a missing line end or the end of text stops the loop. Example:
// "H\r\n\r\n5\r\nhello\r\n0\r\n\r\n" keeps "H\r\n", collects "hello", stops at the 0 with two
// bytes left and becomes "H\r\n\r\nhello".
void NetHttpHeaders::Unchunk_(textlib::TextBuffer& message) {
  const std::string text = message.GetValue();
  const std::size_t blank = text.find("\r\n\r\n");
  if (blank == std::string::npos) return;
  const std::string header = text.substr(0, blank + 2);
  std::string body;
  std::size_t cursor = blank + 2;
  for (;;) {
    while (cursor < text.size() && (text[cursor] == '\r' || text[cursor] == '\n')) ++cursor;
    const std::size_t lineEnd = text.find("\r\n", cursor);
    if (lineEnd == std::string::npos) break;
    const std::int32_t size = HexToLong_(text.substr(cursor, lineEnd - cursor));
    cursor = lineEnd + 2;
    if (size <= 0 || cursor >= text.size()) break;
    body += text.substr(cursor, static_cast<std::size_t>(size));
    // A chunk size running past the end takes only the bytes present.
    cursor = std::min(text.size(), cursor + static_cast<std::size_t>(size));
  }
  const std::size_t rest = cursor < text.size() ? text.size() - cursor : 0;
  // With more than two bytes left after the loop, that tail goes between the header and the
  // collected body.
  message.SetValue(rest <= 2 ? header + "\r\n" + body : header + text.substr(cursor) + body);
}

void NetHttpHeaders::UnchunkText_(char* buffer, std::int32_t size, std::int32_t& length) {
  textlib::TextBuffer message;
  message.SetValue(std::string_view(buffer, static_cast<std::size_t>(size)), true);
  Unchunk_(message);
  const std::string result = message.GetValue();
  // The result goes back into the caller's fixed-size buffer: it is cut to size, the rest is
  // filled with spaces, and length is set to the bytes kept.
  const std::size_t kept = std::min(result.size(), static_cast<std::size_t>(size));
  std::memcpy(buffer, result.data(), kept);
  std::memset(buffer + kept, ' ', static_cast<std::size_t>(size) - kept);
  length = static_cast<std::int32_t>(kept);
}

}  // namespace netlib
