// The message builder without a connection: header lines, charsets, address
// formats, identifiers, embedded images and attachment lists; the dot-stuffing
// of the text across chunks; replies split over packets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "netlib/net_mail_send.h"
#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/net/records.h"
#include "platform/net/socket_library.h"

namespace netlib {
namespace {

class MailBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    mail.SUPPRESSERRORMSG = 1;
    mail.Init(0);
    mail.FROM = "consulta@varneta.test";
    mail.TOLIST = "paciente@example.org";
    mail.MESSAGETEXTST->SetValue("Hola");
  }
  void TearDown() override { mail.Kill(); }
  // Each call must build successfully, and each call adds one more entry to DATAQUEUE. The
  // returned text is the whole message exactly as queued, header and body together.
  std::string built() {
    EXPECT_EQ(mail.BuildMail(2), 1);
    return mail.WHOLEMESSAGEST->GetValue();
  }
  // Creates the parent folder first, or "." when the name has none. Writes in binary mode so CR LF
  // pairs and high bytes reach the disk unchanged.
  static void write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                            ? "."
                                            : std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << bytes;
  }
  NetMailSend mail;
};

// The literals are CP1252, but both the encoded-word subject and the quoted-printable body carry
// UTF-8. For example, é is one CP1252 byte but becomes =C3=A9 in the output, and the blank before
// "de" is written as "_".
TEST_F(MailBuild, TextOnlyMessageWithAccentsIsSentInUtf8) {
  mail.SUBJECT = "Cita de José"_cp;
  mail.MESSAGETEXTST->SetValue("Señor Pérez"_cp);
  const std::string m = built();
  EXPECT_NE(m.find("\r\nSubject: =?utf-8?Q?Cita_de_Jos=C3=A9?=\r\n"), std::string::npos) << m;
  EXPECT_NE(m.find("From: \"consulta@varneta.test\" <consulta@varneta.test>\r\n"),
            std::string::npos);
  EXPECT_NE(m.find("MIME-version: 1.0\r\nContent-Type: text/plain;\r\n\tcharset=UTF-8\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n"),
            std::string::npos);
  // The body is everything after the first blank line. It ends with the last encoded byte and has
  // no trailing line end.
  EXPECT_EQ(m.substr(m.find("\r\n\r\n") + 4), "Se=C3=B1or P=C3=A9rez");
  EXPECT_EQ(mail.OPTIONSMIMETEXTCHARSET, "UTF-8") << "kept for the next messages";
  EXPECT_EQ(mail.DATAQUEUE->size(), 1u);
  // The queued length counts every byte of the built message, so it matches the string's size.
  EXPECT_EQ(mail.DATAQUEUE->front().WHOLEMESSAGELEN, static_cast<std::int32_t>(m.size()));
}

TEST_F(MailBuild, AddressListsAndIdentifiers) {
  // A comma inside quotes does not split; the list is split at ";" when it has no other comma.
  EXPECT_EQ(mail.NormalizeAddressList_("\"Ana, Dra\" <ana@x.es>; b@y.es", 0, 3),
            "\"Ana, Dra\" <ana@x.es>,\"b@y.es\" <b@y.es>");
  // The second argument picks one address counting from 1, with 0 giving all of them. Format 2
  // gives the bare address, while format 3 gives "name" <address> and uses the address as the name
  // when there is none.
  EXPECT_EQ(mail.NormalizeAddressList_("\"Ana, Dra\" <ana@x.es>; b@y.es", 2, 2), "b@y.es");
  EXPECT_EQ(mail.NormalizeAddressList_("Ana <ana@x.es>, b@y.es", 0, 3),
            "\"Ana\" <ana@x.es>,\"b@y.es\" <b@y.es>");
  // A name with non-ASCII characters is Q-encoded as UTF-8 inside the quotes, just as the subject
  // is.
  EXPECT_EQ(mail.NormalizeAddressList_("José <j@x.es>"_cp, 1, 3),
            "\"=?utf-8?Q?Jos=C3=A9?=\" <j@x.es>");
  // "|" also separates addresses. Asking for an index past the end (3 of 2) gives an empty string.
  EXPECT_EQ(mail.NormalizeAddressList_("a@x.es|b@y.es", 2, 2), "b@y.es");
  EXPECT_EQ(mail.NormalizeAddressList_("a@x.es|b@y.es", 3, 2), "");
  std::string name;
  std::string address;
  // GetAddress_ returns 1 when the requested entry exists. It fills the name without its quotes,
  // keeping the comma inside, and fills the address without its angle brackets.
  EXPECT_EQ(mail.GetAddress_("\"Pérez, Ana\" <ana@x.es>; b@y.es"_cp, 1, name, address), 1);
  EXPECT_EQ(name, "Pérez, Ana"_cp);
  EXPECT_EQ(address, "ana@x.es");
  EXPECT_EQ(mail.GetAddress_("\"Pérez, Ana\" <ana@x.es>; b@y.es"_cp, 2, name, address), 1);
  EXPECT_EQ(address, "b@y.es");
  // Returns 0 when the index is past the last entry or the list is empty.
  EXPECT_EQ(mail.GetAddress_("a@x.es", 2, name, address), 0);
  EXPECT_EQ(mail.GetAddress_("", 1, name, address), 0);
  // The domain comes from the first address in the list. The identifier is "<", eight characters,
  // a dot, more text and then "@varneta.es>", with ">" appearing only at the end.
  const std::string id = mail.MakeMessageId_("\"Consulta\" <c@varneta.es>, otro@x.es");
  EXPECT_EQ(id.front(), '<');
  EXPECT_EQ(id.substr(id.size() - 12), "@varneta.es>");
  EXPECT_EQ(id.find('>'), id.size() - 1);
  EXPECT_EQ(id.find('.'), 9u) << "eight characters, then a dot";
}

// A missing recipient or sender is caught while building, before anything is queued. Mode 2
// reports -37 in both cases, and mode 3 reports -22 for the same missing sender.
TEST_F(MailBuild, BuildErrorsQueueNothing) {
  mail.TOLIST.clear();
  EXPECT_EQ(mail.SendMail(2), 0);
  EXPECT_EQ(mail.ERROR, -37);
  mail.TOLIST = "a@x.es";
  mail.FROM.clear();
  EXPECT_EQ(mail.SendMail(2), 0);
  EXPECT_EQ(mail.ERROR, -37);
  EXPECT_EQ(mail.SendMail(3), 0);
  EXPECT_EQ(mail.ERROR, -22);
  EXPECT_TRUE(mail.DATAQUEUE->empty());
  // A sum of zero means both flags are still zero.
  EXPECT_EQ(mail.OPENFLAG + mail.ASYNCOPENBUSY, 0) << "the connection is not touched";
}

// Local image references in background and src attributes are rewritten to cid: names whatever
// their case or slash direction, and blanks in the name become "-". A URL and a single-quoted src
// are left as written.
TEST_F(MailBuild, ImagesAreEmbeddedOnceUnderNamesWithoutBlanks) {
  write("img/mi logo.png", "PNGDATA");
  write("img/b.gif", "GIFDATA");
  mail.MESSAGEHTMLST->SetValue(
      "<body background=\"img/b.gif\"><IMG SRC=\"img/mi logo.png\"><img src=\"img\\mi logo.png\">"
      "<img src=\"http://x/y.png\"><img src='z.png'></body>");
  const std::string m = built();
  EXPECT_EQ(mail.MESSAGEHTMLST->GetValue(),
            "<body background=\"cid:b.gif\"><IMG SRC=\"cid:mi-logo.png\"><img "
            "src=\"cid:mi-logo.png\"><img src=\"http://x/y.png\"><img src='z.png'></body>");
  EXPECT_NE(m.find("Content-Type: multipart/related; type=\"multipart/alternative\";"),
            std::string::npos);
  // "UE5HREFUQQ==" is the base64 of the seven bytes "PNGDATA". This shows the part carries the
  // content of the file as named on disk, blanks included.
  EXPECT_NE(m.find("Content-Type: image/png;\r\n name=\"mi-logo.png\"\r\n"
                   "Content-Transfer-Encoding: base64\r\nContent-ID: <mi-logo.png>\r\n\r\n"
                   "UE5HREFUQQ=="),
            std::string::npos)
      << "read under the name it has on disk";
  EXPECT_NE(m.find("Content-ID: <b.gif>\r\n\r\nR0lGREFUQQ=="), std::string::npos);
  // find and rfind agree only when the header occurs once. The two references to the same file
  // therefore share a single embedded part.
  EXPECT_EQ(m.find("Content-ID: <mi-logo.png>"), m.rfind("Content-ID: <mi-logo.png>"));
}

TEST_F(MailBuild, FolderFormAttachesEveryFileWithItsType) {
  const std::string folder = std::filesystem::absolute("adjuntos").string();
  write(folder + "/a.txt", "uno");
  write(folder + "/data.xyz1", "dos");
  // In the folder form, the first field is the folder in CP1252 and each following field names one
  // file inside it.
  mail.ATTACHMENTLIST = rt::utf8ToCp1252(folder) + "|a.txt|data.xyz1";
  const std::string m = built();
  EXPECT_NE(m.find("Content-Type: multipart/mixed;"), std::string::npos);
  const std::size_t first = m.find("Content-Type: text/plain;\r\n name=\"a.txt\"");
  // An extension without a known type falls back to application/x-unknown. The attachments keep
  // the order of the list.
  const std::size_t second = m.find("Content-Type: application/x-unknown;\r\n name=\"data.xyz1\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // "dW5v" is the base64 of "uno". The blank line after it, followed by the boundary, shows where
  // the next part begins.
  EXPECT_NE(m.find("filename=\"a.txt\"\r\n\r\ndW5v\r\n\r\n----=_NextPart_000_"), std::string::npos)
      << "the second attachment has one more line end before it";
}

// The text of one Q-encoded word of UTF-8, decoded.
std::string decodedWord(const std::string& word) {
  // Takes the text between the "=?utf-8?Q?" prefix and the two-character "?=" suffix. The
  // UrlDecode call with "=" and "_" undoes the Q escapes on that text.
  const std::string prefix = "=?utf-8?Q?";
  EXPECT_EQ(word.rfind(prefix, 0), 0u) << word;
  textlib::TextBuffer bytes;
  bytes.SetValue(word.substr(prefix.size(), word.size() - prefix.size() - 2));
  bytes.UrlDecode("=", "_");
  return bytes.GetValue();
}

TEST_F(MailBuild, ALongSubjectIsFoldedIntoShortEncodedWordsOfWholeCharacters) {
  std::string utf8;
  while (utf8.size() < 240) utf8 += "Turno de José Núñez – 50 € – ";
  utf8 += "fin";
  // Every character in the phrase exists in CP1252, so the conversion loses nothing. The builder
  // must then turn the text back into UTF-8.
  mail.SUBJECT = rt::utf8ToCp1252(utf8);
  const std::string m = built();
  const std::size_t start = m.find("\r\nSubject: ") + 2;
  std::size_t end = start;
  while ((end = m.find("\r\n", end)) != std::string::npos && m[end + 2] == ' ') end += 2;
  const std::string field = m.substr(start, end - start);
  std::vector<std::string> lines;
  // The condition at <= size lets the last line, which has no CR LF, be pushed. Taking the min
  // handles the case where find returns npos.
  for (std::size_t at = 0; at <= field.size();) {
    const std::size_t next = std::min(field.find("\r\n", at), field.size());
    lines.push_back(field.substr(at, next - at));
    at = next + 2;
  }
  ASSERT_GT(lines.size(), 3u) << field;
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 76u) << lines[i];
    // The first line starts after "Subject: ", and continuation lines start after their single
    // leading blank.
    const std::string word = lines[i].substr(i == 0 ? std::string("Subject: ").size() : 1);
    EXPECT_LE(word.size(), 75u) << word;
    EXPECT_EQ(word.find(' '), std::string::npos) << "one word a line: " << word;
    const std::string text = decodedWord(word);
    textlib::TextBuffer check;
    check.SetValue(text);
    // Each word must decode to valid UTF-8 on its own. This means no multi-byte character is split
    // between two words.
    EXPECT_EQ(check.IsValidUtf8(), 1) << "whole characters only: " << word;
    joined += text;
  }
  EXPECT_EQ(joined, utf8);

  // NetMail parses the built message and must join the folded words back into the original CP1252
  // subject.
  NetMail reader;
  textlib::TextBuffer whole;
  whole.SetValue(m);
  reader.ProcessWholeMessage(whole);
  EXPECT_EQ(reader.SUBJECT, mail.SUBJECT) << "read back whole";
  reader.Kill();
}

TEST_F(MailBuild, ATextAttachmentNamesItsCharset) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* contentType;
  };
  // The charset is chosen from the file's bytes. Valid UTF-8 gives utf-8, other high bytes give
  // windows-1252, and pure ASCII gives none. A .bin file gets no charset even though its bytes are
  // valid UTF-8.
  const Case cases[] = {
      {"utf8.txt", "Se\xC3\xB1or P\xC3\xA9rez \xE2\x82\xAC",
       "text/plain;\r\n\tcharset=utf-8;\r\n name=\"utf8.txt\""},
      {"ansi.txt", "Se\xF1or P\xE9rez \x80",
       "text/plain;\r\n\tcharset=windows-1252;\r\n name=\"ansi.txt\""},
      {"ascii.txt", "Senor Perez", "text/plain;\r\n name=\"ascii.txt\""},
      {"nota.html", "<p>Se\xC3\xB1or</p>", "text/html;\r\n\tcharset=utf-8;\r\n name=\"nota.html\""},
      {"datos.bin", "\xC3\xB1", "application/octet-stream;\r\n name=\"datos.bin\""},
  };
  const std::string folder = std::filesystem::absolute("textos").string();
  std::string list = rt::utf8ToCp1252(folder);
  for (const Case& c : cases) {
    write(folder + "/" + c.name, c.bytes);
    list += std::string("|") + c.name;
  }
  mail.ATTACHMENTLIST = list;
  const std::string m = built();
  for (const Case& c : cases) {
    // On failure, the first 3000 characters of the message are printed to help locate the headers.
    EXPECT_NE(m.find(std::string("Content-Type: ") + c.contentType + "\r\n"), std::string::npos)
        << c.name << "\n"
        << m.substr(0, 3000);
  }
}

TEST_F(MailBuild, ProgressCountsTheBytesStillQueued) {
  // With nothing queued, the progress reads as complete at 1000.
  mail.UpdateProgress_();
  EXPECT_EQ(mail.PROGRESS1000, 1000);
  built();
  const std::int32_t first = mail.DATAQUEUE->front().WHOLEMESSAGELEN;
  // A 3000-byte text makes the second message clearly larger than the first.
  mail.MESSAGETEXTST->SetValue(std::string(3000, 'x'));
  built();
  const std::int32_t second = mail.DATAQUEUE->back().WHOLEMESSAGELEN;
  mail.UpdateProgress_();
  // Bytes still to go is the sum of every queued length, and progress is 0 while all of it
  // remains.
  EXPECT_EQ(mail.PROGRESSBYTESTOGO, first + second);
  EXPECT_EQ(mail.PROGRESS1000, 0);
  mail.DATAQUEUE->pop_front();
  mail.UpdateProgress_();
  EXPECT_EQ(mail.PROGRESSBYTESMAX, first + second) << "the greatest size seen";
  // Progress is (maximum − still to go) × 1000 / maximum, using integer division. For example,
  // lengths 300 and 3300 give 300 × 1000 / 3600 = 83.
  EXPECT_EQ(mail.PROGRESS1000, first * 1000 / (first + second));
}

TEST(MailDots, StuffingIsTheSameWhereverTheChunksSplit) {
  const std::string text = ".a\r\n.\r\n..\r\nx.\r\n\r\n.\r\r\n.b";
  // The last two arguments are the two characters before the chunk. Blanks mean the chunk does not
  // begin a line, so only a "." right after CR LF gets an extra dot.
  const std::string whole = stuffDots(text, ' ', ' ');
  // The text of a message starts with its header: the first line is never stuffed.
  EXPECT_EQ(whole, ".a\r\n..\r\n...\r\nx.\r\n\r\n..\r\r\n..b");
  // For every split point, the second chunk is given the last two output characters of the first.
  // If the first output has only one character, a blank stands for the one before it.
  for (std::size_t split = 1; split < text.size(); ++split) {
    const std::string first = stuffDots(text.substr(0, split), ' ', ' ');
    const char beforeLast = first.size() >= 2 ? first[first.size() - 2] : ' ';
    EXPECT_EQ(first + stuffDots(text.substr(split), beforeLast, first.back()), whole) << split;
  }
}

// Reports are collected into errors through the ErrorTrap override. arrive places data in PACKET
// as a data packet and runs Process, as if the bytes had come from the socket.
class RepliesInPieces : public NetMailSend {
 public:
  std::vector<std::string> errors;
  void ErrorTrap(std::string_view text, std::string_view) override { errors.emplace_back(text); }
  void arrive(std::string_view data) {
    data.copy(PACKET.BINDATA, data.size());
    PACKET.BINDATALEN = static_cast<std::int32_t>(data.size());
    PACKET.PACKETTYPE = rt::net::packet::kData;
    Process();
  }
};

TEST(MailReplies, SplitAndMultiLineRepliesAreJoinedBeforeTheyAreRead) {
  RepliesInPieces mail;
  mail.SUPPRESSERRORMSG = 1;
  mail.Init(0);
  mail.arrive("22");  // state 0 accepts the 221 to QUIT only
  // A reply without its CR LF is held in the buffer, so it is not judged yet.
  EXPECT_EQ(mail.SERVERREPLYBUFFER_, "22");
  mail.arrive("1 bye\r\n");
  // The message after << is evaluated only on failure, so errors[0] exists whenever it is read.
  EXPECT_TRUE(mail.errors.empty()) << mail.errors[0];
  mail.arrive("221-first\r\n");
  // A line "221-" announces more lines, so the buffer keeps the whole multi-line reply.
  EXPECT_EQ(mail.SERVERREPLYBUFFER_, "221-first\r\n");
  mail.arrive("221-second\r\n221 last\r\n");
  EXPECT_TRUE(mail.errors.empty());
  // The final "221 " line completes the reply. It is then read as one reply and the buffer is
  // emptied.
  EXPECT_EQ(mail.SERVERREPLYBUFFER_, "");
  mail.arrive("250 what\r\n");
  // A 250 reply is not accepted in state 0. It is reported once as fatal, with the text, the state
  // and the abort of all queued messages.
  ASSERT_EQ(mail.errors.size(), 1u);
  EXPECT_EQ(mail.errors[0],
            "Fatal Error. The remote Email (SMTP) server sent error = 250 what\r\n State = 0. "
            "Will abort all messages in the DataQueue");
  mail.Kill();
}

}  // namespace
}  // namespace netlib
