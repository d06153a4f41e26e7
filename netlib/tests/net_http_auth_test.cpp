/*
 * Checks the authentication values that NetHttpHeaders builds: the NTLM hashes and responses
 * against published vectors, Basic and Digest headers, the NTLM negotiate and authenticate
 * messages read back field by field, and OAuth 1.0 authorization headers. SeamedHeaders replaces
 * the random client text and the clock with fixed values, so NTLM v2 and OAuth results can be
 * computed in advance. The small helpers turn hex text into bytes and back, undo Base64 through
 * the text buffer, and read the little-endian 16-bit values in the NTLM layout.
 */
#include <gtest/gtest.h>

#include <string>

#include "netlib/net_auth_crypto.h"
#include "netlib/net_http_headers.h"
#include "platform/net/testing/fake_socket_library.h"
#include "textlib/text_buffer.h"

namespace netlib {
namespace {

// Reads two hex digits at a time; an odd last digit is ignored.
std::string bytes(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Writes each byte as two lower-case hex digits, high nibble first.
std::string hex(std::string_view data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : data) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string unbase64(std::string_view text) {
  textlib::TextBuffer buffer;
  buffer.SetValue(text);
  buffer.Base64Decode();
  return buffer.GetValue();
}

// Reads the little-endian 16-bit value at the given offset; the caller must leave two bytes there.
int le16(std::string_view m, std::size_t at) {
  return static_cast<unsigned char>(m[at]) | static_cast<unsigned char>(m[at + 1]) << 8;
}

// Injects the client challenge or nonce and the clock.
class SeamedHeaders : public NetHttpHeaders {
 public:
  std::string randomText;
  std::int64_t unixSeconds = 0;

 protected:
  // Returns at most the first length characters of the injected text.
  std::string AuthRandomText_(int length) override { return randomText.substr(0, length); }
  std::int64_t AuthUnixSeconds_() override { return unixSeconds; }
};

// The protocol's published values: user "User", domain "Domain", password
// "Password", server challenge 0123456789abcdef.
const std::string kServerChallenge = bytes("0123456789abcdef");

TEST(NtlmCrypto, VersionOneHashesAndResponsesMatchThePublishedVectors) {
  EXPECT_EQ(hex(auth::lmHash("Password")), "e50ad92fe673450930a80f8c0a5b027b");
  EXPECT_EQ(hex(auth::ntHash("Password")), "a46ecfd7d3e5be03630ec990b6f5164d");
  // A version-one response is built from a hash and the server challenge, so the same function
  // makes the LM and NT responses.
  EXPECT_EQ(hex(auth::ntlmV1Response(auth::lmHash("Password"), kServerChallenge)),
            "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
  EXPECT_EQ(hex(auth::ntlmV1Response(auth::ntHash("Password"), kServerChallenge)),
            "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
}

TEST(NtlmCrypto, VersionTwoHashAndResponsesMatchThePublishedVectors) {
  const std::string v2Hash =
      auth::ntlmV2Hash(auth::ntHash("Password"), "User", auth::utf16FromAscii("Domain"));
  EXPECT_EQ(hex(v2Hash), "0c868a403bfd7a93a3001ef22ef02e3f");
  const std::string clientChallenge(8, '\xaa');
  EXPECT_EQ(hex(auth::ntlmV2Response(v2Hash, kServerChallenge, clientChallenge)),
            "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
  // 37 bytes of target information.
  const std::string targetInfo = bytes(
      "02000c0044006f006d00610069006e00"
      "01000c005300650072007600650072000000000000");
  // Only the first 36 bytes go into the blob, with a time stamp of 0.
  const std::string blob = auth::ntlmV2Blob(0, clientChallenge, targetInfo.substr(0, 36));
  // Only the first 16 bytes, the proof, are compared, and the blob follows them.
  EXPECT_EQ(hex(auth::ntlmV2Response(v2Hash, kServerChallenge, blob).substr(0, 16)),
            "68cd0ab851e51c96aabc927bebef6a1c");
}

TEST(CreateAuthHeader, BasicDropsColonsFromTheUserAndHonoursTheNoWrapBit) {
  NetHttpHeaders headers;
  // The expected value is the Basic encoding of the user and the password, while AUTHUSER still
  // keeps the user as it was given.
  EXPECT_EQ(headers.CreateAuthHeader("Ala:ddin", "open sesame  ", 0, 1),
            "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(headers.AUTHUSER, "Ala:ddin");
  const std::string longUser(80, 'u');
  // An 80-character user makes a long Base64 text; the fourth argument decides whether it is
  // wrapped over lines.
  const std::string wrapped = headers.CreateAuthHeader(longUser, "p", 2, 0);
  const std::string flat = headers.CreateAuthHeader(longUser, "p", 2, 1);
  EXPECT_NE(wrapped.find('\n'), std::string::npos);
  EXPECT_EQ(flat.find('\n'), std::string::npos);
  // Skipping "Basic " leaves the Base64 text, which decodes back to user:password.
  EXPECT_EQ(unbase64(flat.substr(6)), longUser + ":p");
}

TEST(CreateAuthHeader, BlankCredentialsOrUnknownKindsBuildNothing) {
  NetHttpHeaders headers;
  // A user of only spaces builds nothing, as does kind 4 or kind 3 with option 1.
  EXPECT_EQ(headers.CreateAuthHeader("  ", "", 0, 1), "");
  EXPECT_EQ(headers.CreateAuthHeader("u", "p", 4, 1), "");
  EXPECT_EQ(headers.CreateAuthHeader("u", "p", 3, 1), "");
}

// Expected responses computed with Python's hashlib from RFC 2617's example,
// its nonce cut to the 32 characters the nonce field holds.
TEST(CreateAuthHeader, DigestMatchesAnIndependentComputation) {
  struct Case {
    const char* verb;
    const char* uri;
    int option;
    const char* sentUri;
    const char* response;
  } cases[] = {
      {"", "/dir/index.html", 0, "/dir/index.html", "2dc8ab96a02f084e65cfbb50f2122d93"},
      {"post", "dir/x", 2, "/dir/x", "67e07fcfd03bbc779d5e049acad41ea1"},
  };
  for (const Case& c : cases) {
    NetHttpHeaders headers;
    headers.VERB = c.verb;
    // Option 2 is the proxy case, so its fields are filled; otherwise the server's Digest fields
    // are.
    std::string& uri = c.option == 2 ? headers.AUTHPROXYMD5URI : headers.AUTHMD5URI;
    uri = c.uri;
    (c.option == 2 ? headers.AUTHPROXYMD5REALM : headers.AUTHMD5REALM) = "testrealm@host.com";
    (c.option == 2 ? headers.AUTHPROXYMD5NONCE : headers.AUTHMD5NONCE) =
        "dcd98b7102dd2f0e8b11d0f600bfb0c0";
    (c.option == 2 ? headers.AUTHPROXYMD5CNONCE : headers.AUTHMD5CNONCE) = "0a4f113b";
    (c.option == 2 ? headers.AUTHPROXYMD5OPAQUE : headers.AUTHMD5OPAQUE) = "";
    // The second case sends a URI without a leading slash with one added.
    EXPECT_EQ(headers.CreateAuthHeader("Mufasa", "Circle Of Life", 1, c.option),
              std::string("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
                          "qop=\"auth\", algorithm=\"MD5\", uri=\"") +
                  c.sentUri +
                  "\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c0\", nc=00000001, "
                  "cnonce=\"0a4f113b\", opaque=\"\", response=\"" +
                  c.response + "\"")
        << c.uri;
  }
}

TEST(CreateAuthHeader, NtlmNegotiateIsTheSixteenByteTypeOneMessage) {
  NetHttpHeaders headers;
  const std::string value = headers.CreateAuthHeader("User", "Password", 3, 2);
  // 16 bytes of message take 24 Base64 characters, after the five characters of "NTLM ".
  ASSERT_EQ(value.size(), 5u + 24u);
  EXPECT_EQ(value.substr(0, 5), "NTLM ");
  EXPECT_EQ(hex(unbase64(value.substr(5))),
            "4e544c4d5353500001000000"
            "03820000");
}

class NtlmAuthenticate : public ::testing::Test {
 protected:
  // The fake library is installed for each test; the workstation field is expected to read
  // FAKEHOST.
  rt::net::FakeSocketLibrary fake;
  rt::net::ScopedSocketLibrary scoped{fake};
  SeamedHeaders headers;

  // Kind 3 with option 3 builds the authenticate message from the stored type, challenge and
  // target name; the "NTLM " prefix is checked and the rest is decoded.
  std::string message(int type, std::string_view domain) {
    headers.AUTHNTLMTYPE = type;
    headers.AUTHNTLMNONCE = kServerChallenge;
    headers.AUTHNTLMTARGETNAME = std::string(domain);
    const std::string value = headers.CreateAuthHeader("User", "Password", 3, 3);
    EXPECT_EQ(value.substr(0, 5), "NTLM ");
    return unbase64(value.substr(5));
  }
  // Reads an NTLM security buffer: its length at the given offset and the 32-bit start of the data
  // at offset+4, made from two 16-bit halves.
  static std::string field(std::string_view m, std::size_t at) {
    return std::string(m.substr(le16(m, at + 4) | le16(m, at + 6) << 16, le16(m, at)));
  }
};

TEST_F(NtlmAuthenticate, VersionOneLaysOutTheFieldsAndCarriesTheVectorResponses) {
  const std::string m = message(1, "");
  ASSERT_GE(m.size(), 64u);
  EXPECT_EQ(m.substr(0, 12), std::string("NTLMSSP\0\x03\0\0\0", 12));
  // Version one with an empty target name has an empty domain, so the user name is the first data
  // after the 64-byte header.
  EXPECT_EQ(le16(m, 28), 0);
  EXPECT_EQ(le16(m, 40), 64);  // the user name right after the header
  EXPECT_EQ(field(m, 36), auth::utf16FromAscii("User"));
  EXPECT_EQ(field(m, 44), auth::utf16FromAscii("FAKEHOST"));
  EXPECT_EQ(hex(field(m, 12)), "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
  EXPECT_EQ(hex(field(m, 20)), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
  // The session key is empty and its offset points at the end of the message.
  EXPECT_EQ(le16(m, 52), 0);
  EXPECT_EQ(le16(m, 56), static_cast<int>(m.size()));
  EXPECT_EQ(m.substr(60, 4), std::string("\x01\x82\0\0", 4));
}

TEST_F(NtlmAuthenticate, VersionTwoUsesTheInjectedChallengeAndTimeStamp) {
  const std::string targetInfo = bytes("02000c0044006f006d00610069006e000000000000");
  // Padded with 40 bytes that must not reach the blob: only AUTHNTLMTARGETLENGTH bytes are to be
  // used.
  headers.AUTHNTLMTARGETINFORMATION = targetInfo + std::string(40, 'x');
  headers.AUTHNTLMTARGETLENGTH = static_cast<std::int32_t>(targetInfo.size());
  headers.randomText = "ABCDEFGH";
  headers.unixSeconds = 1759141800;
  const std::string domain = auth::utf16FromAscii("Domain");
  const std::string m = message(2, domain);
  EXPECT_EQ(field(m, 28), domain);
  // Here the domain comes first, right after the 64-byte header.
  EXPECT_EQ(le16(m, 32), 64);

  const std::string v2Hash = auth::ntlmV2Hash(auth::ntHash("Password"), "User", domain);
  // Unix seconds plus 11644473600 seconds, times 10,000,000, makes 100-nanosecond units counted
  // from 1601.
  const std::uint64_t stamp = (1759141800ULL + 11644473600ULL) * 10000000ULL;
  const std::string blob = auth::ntlmV2Blob(stamp, "ABCDEFGH", targetInfo);
  // The NT v2 response is a 16-byte proof followed by the blob.
  EXPECT_EQ(le16(m, 20), 16 + static_cast<int>(blob.size()));
  EXPECT_EQ(field(m, 20), auth::ntlmV2Response(v2Hash, kServerChallenge, blob));
  // The LM v2 response uses the client challenge alone as its blob, so the challenge follows the
  // 16-byte proof.
  EXPECT_EQ(field(m, 12), auth::ntlmV2Response(v2Hash, kServerChallenge, "ABCDEFGH"));
  EXPECT_EQ(field(m, 12).substr(16), "ABCDEFGH");
  // 29 Sep 2025 10:30 UTC in 100 ns units since 1601, little-endian.
  EXPECT_EQ(hex(field(m, 20).substr(16 + 8, 8)), "00c43a022c31dc01");
}

TEST_F(NtlmAuthenticate, AnyOtherTypeSendsEmptyResponses) {
  const std::string m = message(0, "");
  // A type other than 1 or 2 leaves both the LM and NT responses empty.
  EXPECT_EQ(le16(m, 12), 0);
  EXPECT_EQ(le16(m, 20), 0);
}

// Signature computed with Python's hmac and hashlib over the same base string.
TEST(CreateAuthorization, RequestTokenStepStartsWithTheCallbackAndSignsIndependently) {
  // The 32-character nonce and the timestamp come from the injected text and clock.
  SeamedHeaders headers;
  headers.randomText = std::string(32, 'N');
  headers.unixSeconds = 1759141800;
  OAuthParameters parameters;
  parameters.CONSUMERKEY = "ckey";
  parameters.CONSUMERSECRET = "c secret";
  parameters.CALLBACKURL = "http://localhost/cb";
  // With no token, oauth_callback comes first and is percent-encoded, and the signature is
  // percent-encoded HMAC-SHA1.
  EXPECT_EQ(
      headers.CreateAuthorization("post", "https://api.example.com/request_token", parameters),
      "OAuth oauth_callback=\"http%3A%2F%2Flocalhost%2Fcb\", oauth_consumer_key=\"ckey\", "
      "oauth_signature_method=\"HMAC-SHA1\", "
      "oauth_signature=\"GYGLcfVYWgCKTQktmvy0x3YUJOQ%3D\", "
      "oauth_timestamp=\"1759141800\", oauth_nonce=\"" +
          std::string(32, 'N') + "\", oauth_version=\"1.0\"");
}

TEST(CreateAuthorization, WithATokenTheTokenFollowsTheKeyAndTheVerifierStaysOut) {
  SeamedHeaders headers;
  headers.randomText = std::string(32, 'N');
  headers.unixSeconds = 1;
  OAuthParameters parameters;
  parameters.CONSUMERKEY = "ckey";
  parameters.TOKEN = "tok";
  parameters.VERIFIER = "ver1fier";
  const std::string value = headers.CreateAuthorization("GET", "https://x/", parameters);
  // With a token set there is no callback, and oauth_token follows the consumer key.
  EXPECT_EQ(value.rfind("OAuth oauth_consumer_key=\"ckey\", oauth_token=\"tok\", ", 0), 0u);
  EXPECT_EQ(value.find("ver1fier"), std::string::npos);
  parameters.VERIFIER = "other";
  // The verifier never shows in the header, but changing it changes the header, so it must go into
  // the signature.
  EXPECT_NE(headers.CreateAuthorization("GET", "https://x/", parameters), value);
}

}  // namespace
}  // namespace netlib
