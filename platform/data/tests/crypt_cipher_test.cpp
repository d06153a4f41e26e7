// The tags that vouch for a sealed file's parts: a header is read back only
// under the key that wrote it and only as written. The journals are checked
// again as a whole, so this is the one place where a tag check that let
// everything through would show for a sealed file that is not a journal.
#include "platform/data/crypt_cipher.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rt::crypt {
namespace {

CipherKeys keysOf(unsigned char seed) {
  CipherKeys keys;
  for (int i = 0; i < kKeyBytes; ++i) {
    keys.encryption[i] = static_cast<unsigned char>(seed + i);
    keys.authentication[i] = static_cast<unsigned char>(seed * 3 + i);
  }
  return keys;
}

TEST(SaltedHeader, IsReadBackOnlyUnderItsKeyAndAsWritten) {
  SaltedCipher writer(keysOf(1));
  Salt salt{};
  unsigned char header[kAuxHeaderBytes];
  ASSERT_TRUE(writer.newHeader(salt, header));
  struct Case {
    const char* what;
    int flippedByte;  // -1: none
    unsigned char keySeed;
    bool read;
  };
  const Case cases[] = {
      {"as written, same key", -1, 1, true},
      {"a bit of the salt", 3, 1, false},
      {"the first byte of the tag", kSaltBytes, 1, false},
      {"the last byte of the tag", kAuxHeaderBytes - 1, 1, false},
      {"as written, another key", -1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char bytes[kAuxHeaderBytes];
    std::memcpy(bytes, header, sizeof bytes);
    if (c.flippedByte >= 0) bytes[c.flippedByte] ^= 0x10;
    SaltedCipher reader(keysOf(c.keySeed));
    Salt read{};
    EXPECT_EQ(reader.readHeader(bytes, read), c.read);
    if (c.read) {
      EXPECT_EQ(read, salt);
    }
  }
}

TEST(Authenticator, VerifiesOnlyTheTagOfTheSameParts) {
  Authenticator mac(keysOf(7).authentication);
  const unsigned char first[] = {'p', 'a', 'g', 'e'};
  const unsigned char second[] = {1, 2, 3, 4, 5};
  unsigned char tag[kTagBytes];
  ASSERT_TRUE(mac.tag({first, second}, tag));
  EXPECT_TRUE(mac.verify({first, second}, tag));
  for (int i = 0; i < kTagBytes; ++i) {
    unsigned char changed[kTagBytes];
    std::memcpy(changed, tag, sizeof changed);
    changed[i] ^= 0x01;
    EXPECT_FALSE(mac.verify({first, second}, changed)) << "tag byte " << i;
  }
  const unsigned char other[] = {1, 2, 3, 4, 6};
  EXPECT_FALSE(mac.verify({first, other}, tag));
  EXPECT_FALSE(mac.verify({second, first}, tag));
}

}  // namespace
}  // namespace rt::crypt
