/*
 * Checks how TextBuffer adds text at its end and start, and how it streams to a file once its
 * buffer is full. The Append and Prepend tables hold BufferCase rows, each run by
 * testing::runCase: a name, a starting value, an action on the buffer, the expected value, and a
 * text expected alongside what the action returns (LASTERROR in the blob rows). The streaming
 * fixtures each write one file in the current directory. They hand Stream the runtime form of its
 * name, then compare the file's bytes with what the buffer wrote out.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/debug_sink.h"
#include "platform/base/paths.h"
#include "textlib/tests/text_buffer_cases.h"
#include "textlib/text_buffer.h"

namespace textlib {
namespace {

using testing::BufferCase;

// Reads the whole file as raw bytes; a file that does not exist gives an empty string, which the
// streaming tests rely on before anything is written.
std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One megabyte as 1024 × 1024 bytes, the buffer size Stream gives for a size argument of 1.
constexpr int kMegabyte = 1048576;

class Append : public ::testing::TestWithParam<BufferCase> {};
TEST_P(Append, AddsAtTheEnd) { testing::runCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Cases, Append,
    ::testing::Values(
        BufferCase{"NoSeparatorOnAnEmptyValue", "",
                   [](TextBuffer& b) {
                     // On an empty value the separator is left out, so "" plus "x" is just "x".
                     b.Append("x", ",", 0);
                     return "";
                   },
                   "x", ""},
        BufferCase{"SeparatorBeforeAnEmptyText", "a",
                   [](TextBuffer& b) {
                     // With flags 0 an empty text still brings its separator: "a" becomes "a,".
                     b.Append("", ",", 0);
                     return "";
                   },
                   "a,", ""},
        BufferCase{"SkipEmptyAddsNothing", "a",
                   [](TextBuffer& b) {
                     b.Append("", ",", TextBuffer::kAddSkipEmpty);
                     return "";
                   },
                   "a", ""},
        BufferCase{"SkipEmptyAfterClip", "a",
                   [](TextBuffer& b) {
                     // With flags 3 the two blanks add nothing, not even the separator, so the
                     // blanks are clipped before the empty test is made.
                     b.Append("  ", ",", 3);
                     return "";
                   },
                   "a", ""},
        BufferCase{"ClippedBlanksAddNothing", "a",
                   [](TextBuffer& b) {
                     // The two-argument form takes no separator; clipped, the blanks leave the
                     // value as it was.
                     b.Append("   ", TextBuffer::kAddClip);
                     return "";
                   },
                   "a", ""},
        BufferCase{"BlanksWithoutClip", "a",
                   [](TextBuffer& b) {
                     // Without a clip flag the blanks are kept as text.
                     b.Append("   ", 0);
                     return "";
                   },
                   "a   ", ""},
        BufferCase{"FirstBytesOfAText", "",
                   [](TextBuffer& b) {
                     // Only the first count bytes are added: 3 of "abcdef" gives "abc".
                     b.AppendFirst("abcdef", 3);
                     return "";
                   },
                   "abc", ""},
        BufferCase{"NegativeCountAddsAll", "",
                   [](TextBuffer& b) {
                     // A negative count means the whole text.
                     b.AppendFirst("abc", -1);
                     return "";
                   },
                   "abc", ""},
        BufferCase{"ZeroCountAddsNothing", "z",
                   [](TextBuffer& b) {
                     b.AppendFirst("abc", 0);
                     return "";
                   },
                   "z", ""},
        BufferCase{"LongBytesLeastSignificantFirst", "",
                   [](TextBuffer& b) {
                     // The number's bytes go least significant first: 65 then 0, two bytes, giving
                     // "A" and a zero byte.
                     b.AppendLongBytes(65, 2);
                     return "";
                   },
                   std::string("A\0", 2), ""},
        BufferCase{"LongBytesAtMostFour", "",
                   [](TextBuffer& b) {
                     // A count above four is held to four: 0x44434241 gives bytes 0x41, 0x42,
                     // 0x43, 0x44 in that order.
                     b.AppendLongBytes(0x44434241, 9);
                     return "";
                   },
                   "ABCD", ""},
        BufferCase{"SingleByteAtAnAddress", "a",
                   [](TextBuffer& b) {
                     // Only the single byte at the address is added, not the text after it.
                     b.AppendByteAt("xyz");
                     return "";
                   },
                   "ax", ""},
        BufferCase{"ObjectWithSeparator", "a",
                   [](TextBuffer& b) {
                     TextBuffer other;
                     other.SetValue("b  ");
                     // The other object's "b  " is clipped by kAddClip before the ";" separator
                     // joins it: "a;b".
                     b.Append(other, TextBuffer::kAddClip, ";");
                     return "";
                   },
                   "a;b", ""},
        BufferCase{"EmptyObjectAddsTheSeparatorAlone", "a",
                   [](TextBuffer& b) {
                     TextBuffer other;
                     // Appending an empty object still adds the separator; Prepend in the same
                     // case adds nothing.
                     b.Append(other, ";");
                     return "";
                   },
                   "a;", ""},
        BufferCase{"BlobIsAppended", "a",
                   [](TextBuffer& b) {
                     const std::string blob("b\0c", 3);
                     // The blob's embedded zero byte is kept, so four bytes result; LASTERROR is a
                     // single blank after a success.
                     b.Append(&blob);
                     return b.LASTERROR;
                   },
                   std::string("ab\0c", 4), " "},
        BufferCase{"MissingBlobIsRefused", "a",
                   [](TextBuffer& b) {
                     // A null blob leaves the value unchanged and records the message.
                     b.Append(static_cast<const std::string*>(nullptr));
                     return b.LASTERROR;
                   },
                   "a", "The passed BLOB pointer was null or the BLOB did not contain any data."}),
    testing::caseName);

class Prepend : public ::testing::TestWithParam<BufferCase> {};
TEST_P(Prepend, AddsAtTheStart) { testing::runCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, Prepend,
                         ::testing::Values(BufferCase{"WithSeparator", "cd",
                                                      [](TextBuffer& b) {
                                                        // The separator goes between the new text and the
                                                        // old value.
                                                        b.Prepend("ab", ",", 0);
                                                        return "";
                                                      },
                                                      "ab,cd", ""},
                                           BufferCase{"NoSeparatorOnAnEmptyValue", "",
                                                      [](TextBuffer& b) {
                                                        b.Prepend("ab", ",", 0);
                                                        return "";
                                                      },
                                                      "ab", ""},
                                           BufferCase{"AnyFlagClips", "v",
                                                      [](TextBuffer& b) {
                                                        // Flags 2 clip too: "x  " is added as "x".
                                                        b.Prepend("x  ", 2);
                                                        return "";
                                                      },
                                                      "xv", ""},
                                           BufferCase{"SkipEmptyBlanks", "v",
                                                      [](TextBuffer& b) {
                                                        b.Prepend("  ", 2);
                                                        return "";
                                                      },
                                                      "v", ""},
                                           BufferCase{"ObjectAndSeparator", "v",
                                                      [](TextBuffer& b) {
                                                        TextBuffer other;
                                                        other.SetValue("o");
                                                        b.Prepend(other, "-");
                                                        return "";
                                                      },
                                                      "o-v", ""},
                                           BufferCase{"EmptyObjectAddsNothing", "v",
                                                      [](TextBuffer& b) {
                                                        TextBuffer other;
                                                        // Unlike Append, an empty object adds no separator
                                                        // either.
                                                        b.Prepend(other, "-");
                                                        return "";
                                                      },
                                                      "v", ""}),
                         testing::caseName);

// Each append reads its source from b's own storage, which growing may move; the doubled results
// show the bytes are taken before that happens.
TEST(TextBufferAppend, AppendingToItselfDoublesTheValueAlsoWhenGrowing) {
  TextBuffer b;
  b.SetValue("abc");
  // The allocation holds just the three bytes, so the first self-append has to grow it.
  ASSERT_EQ(b.Size(), 3);
  b.Append(b);
  EXPECT_EQ(b.GetValue(), "abcabc");
  b.Append(b.Length(), b.GetAddress());
  EXPECT_EQ(b.GetValue(), "abcabcabcabc");
  // GetValueRef(2, 3) spans bytes 2 through 3, counted from 1, so "bc" follows the comma.
  b.Append(b.GetValueRef(2, 3), ",", 0);
  EXPECT_EQ(b.GetValue(), "abcabcabcabc,bc");
}

TEST(TextBufferAppend, PrependInPlaceKeepsTheAllocation) {
  TextBuffer b;
  b.SetValue("world");
  // Growing to 100 and shrinking back to 5 leaves room to spare; the six bytes of "hello " then
  // fit without a new allocation, which the Size check confirms.
  b.SetLength(100);
  b.SetLength(5);
  const int size = b.Size();
  b.Prepend("hello", " ", 0);
  EXPECT_EQ(b.GetValue(), "hello world");
  EXPECT_EQ(b.Size(), size);
}

class TextBufferStream : public ::testing::Test {
 protected:
  // The file, and its name as the program is given it (runtime text).
  std::filesystem::path file = std::filesystem::current_path() / "stream.out";
  std::string name = rt::runtimeName(file);
};

TEST_F(TextBufferStream, AppendsOverflowToTheFile) {
  TextBuffer b;
  // Stream returns 0 on success; with append false, any existing file is deleted (see the next
  // test).
  ASSERT_EQ(b.Stream(name, 1, false), 0);
  EXPECT_EQ(b.Size(), kMegabyte);
  const std::string first(600000, 'a');
  const std::string second(600000, 'b');
  // 600000 bytes fit in the 1 MB buffer, so nothing reaches the file yet.
  b.Append(first);
  EXPECT_EQ(fileText(file), "");
  // 1200000 bytes would not fit: the pending first block is written and the second is held
  // instead.
  b.Append(second);
  EXPECT_EQ(fileText(file), first);
  EXPECT_EQ(b.GetValue(), second);
  const std::string large(2000000, 'c');
  // A text larger than the whole buffer is written straight through after the pending bytes,
  // leaving nothing held.
  b.Append(large);
  EXPECT_EQ(fileText(file), first + second + large);
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.Size(), kMegabyte);  // a streaming object never grows
  b.Append("tail");
  // Start ends streaming and writes what is still held.
  b.Start();
  EXPECT_EQ(fileText(file), first + second + large + "tail");
  EXPECT_FALSE(b.streaming());
}

TEST_F(TextBufferStream, StartsWithTheHeldValueAndDeletesUnlessAppending) {
  { std::ofstream(file, std::ios::binary) << "old "; }
  TextBuffer b;
  b.SetValue("abc");
  // With append true the old file is kept and the held "abc" is written at once, leaving the
  // buffer empty.
  ASSERT_EQ(b.Stream(name, 1, true), 0);
  EXPECT_EQ(fileText(file), "old abc");
  EXPECT_EQ(b.Length(), 0);
  TextBuffer c;
  c.SetValue("abc");
  // With append false the file is deleted, and the held "abc" does not reach it later; only "new"
  // does.
  ASSERT_EQ(c.Stream(name, 1, false), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  c.Append("new");
  EXPECT_EQ(c.Flush(), 0);
  EXPECT_EQ(fileText(file), "new");
}

TEST_F(TextBufferStream, BufferSizeOutsideTheLimitsIsTenMegabytes) {
  // Sizes of 0 and 501 megabytes are both refused in favour of 10 MB.
  for (int mb : {0, 501}) {
    TextBuffer b;
    ASSERT_EQ(b.Stream(name, mb, true), 0);
    EXPECT_EQ(b.Size(), 10 * kMegabyte) << mb;
  }
}

TEST_F(TextBufferStream, DestructWritesThePendingValue) {
  {
    TextBuffer b;
    b.Stream(name, 1, false);
    // Nothing is flushed here; the destructor at the block's end must write "pending".
    b.Append("pending");
  }
  EXPECT_EQ(fileText(file), "pending");
}

TEST_F(TextBufferStream, WriteToStreamBypassesTheBuffer) {
  TextBuffer b;
  b.Stream(name, 1, false);
  b.Append("held,");
  // The held bytes go first so the file keeps their order, and the buffer is emptied.
  EXPECT_EQ(b.WriteToStream("direct"), 0);
  EXPECT_EQ(fileText(file), "held,direct");
  EXPECT_EQ(b.Length(), 0);
}

TEST_F(TextBufferStream, PrependWhileStreamingWarnsAndWritesThePendingValue) {
  rt::DebugCapture capture;
  TextBuffer b;
  b.Stream(name, 1, false);
  b.Append("old");
  // Prepending while streaming writes the pending "old" to the file, yet the value still becomes
  // "new|old"; the warning goes both to LASTERROR and to the debug trace.
  b.Prepend("new", "|", 0);
  EXPECT_EQ(b.GetValue(), "new|old");
  EXPECT_EQ(fileText(file), "old");
  EXPECT_EQ(b.LASTERROR, "Warning: Dubious use of prepend when streaming to " + name);
  ASSERT_FALSE(capture.lines().empty());
  EXPECT_EQ(capture.lines().back(),
            "[tb][1] Prepend: Warning: Dubious use of prepend when streaming to " + name);
}

TEST_F(TextBufferStream, RefusedRequestsRecordTracedErrors) {
  rt::DebugCapture capture;
  TextBuffer b;
  b.SetValue("keep");
  // Flush and FlushAndKeep return 1 when not streaming and leave the value alone.
  EXPECT_EQ(b.Flush(), 1);
  EXPECT_EQ(b.FlushAndKeep(), 1);
  EXPECT_EQ(b.GetValue(), "keep");
  EXPECT_EQ(b.Stream("   ", 1, false), 1);
  EXPECT_EQ(b.LASTERROR, "No filename specified");
  // Turning USEBUFFER off makes Stream refuse even a valid name; each refusal adds one trace line,
  // in call order.
  b.USEBUFFER = 0;
  EXPECT_EQ(b.Stream(name, 1, false), 1);
  EXPECT_EQ(b.LASTERROR, "Cannot Stream if UseBuffer not true");
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "[tb][1] Flush: flush ignored as not currently streaming",
                                 "[tb][1] FlushAndKeep: flush ignored as not currently streaming",
                                 "[tb][1] Stream: No filename specified",
                                 "[tb][1] Stream: Cannot Stream if UseBuffer not true"}));
}

TEST_F(TextBufferStream, UnwritableFileIsReportedAndTheBufferStillEmpties) {
  TextBuffer b;
  const std::string missing = (std::filesystem::current_path() / "no-such-dir" / "x").string();
  // Stream succeeds although the directory is missing; the failure only appears when Flush tries
  // to create the file.
  ASSERT_EQ(b.Stream(missing, 1, true), 0);
  b.Append("lost?");
  EXPECT_EQ(b.Flush(), 1);
  // The held bytes are dropped even though the write failed.
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.WINERRORCODE, 2);
  EXPECT_EQ(b.LASTERROR, "Could not save the file, the CreateFile API failed to create " + missing);
}

}  // namespace
}  // namespace textlib

namespace textlib {
namespace {

class TextBufferStreamMisuse : public ::testing::Test {
 protected:
  // The file, and its name as the program is given it (runtime text).
  std::filesystem::path file = std::filesystem::current_path() / "misuse.out";
  std::string name = rt::runtimeName(file);
};

TEST_F(TextBufferStreamMisuse, PointingAtABlockWhileStreamingWritesInsteadOfAdopting) {
  rt::DebugCapture capture;
  TextBuffer b;
  b.Stream(name, 1, false);
  b.Append("pending,");
  char* block = static_cast<char*>(std::malloc(5));
  std::memcpy(block, "block", 5);
  // While streaming, the block is not taken as storage: the pending bytes are written, the block's
  // text is copied into the existing 1 MB buffer, and one error line is traced.
  b.SetValuePointer_(block, 5, 5, false);
  EXPECT_EQ(fileText(file), "pending,");
  EXPECT_EQ(b.GetValue(), "block");
  EXPECT_EQ(b.Size(), kMegabyte);
  EXPECT_EQ(b.LASTERROR, "Error: Incorrect use when streaming to " + name);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0],
            "[tb][1] _SetValuePointer: Error: Incorrect use when streaming to " + name);
}

TEST_F(TextBufferStreamMisuse, StreamingAgainKeepsANameEqualButForCase) {
  TextBuffer b;
  b.Stream(name, 1, false);
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A name equal but for case counts as the same file: the name stays as first given, while the
  // size becomes 2 MB.
  b.Stream(upper, 2, true);
  EXPECT_EQ(b.STREAMFILENAME, name);
  EXPECT_EQ(b.Size(), 2 * kMegabyte);
  const std::string other = name + ".2";
  b.Append("x");
  // A different name first writes the pending "x" to the old file, then switches.
  b.Stream(other, 1, true);
  EXPECT_EQ(b.STREAMFILENAME, other);
  EXPECT_EQ(fileText(file), "x");
}

TEST_F(TextBufferStreamMisuse, AppendingItsOwnPendingValueWhileStreaming) {
  TextBuffer b;
  b.Stream(name, 1, false);
  b.Append(std::string(700000, 'p'));
  // 700000 plus 700000 bytes exceed 1 MB, so the pending copy is written before the same bytes are
  // added again; the file ends with 1400000 of them.
  b.Append(b);  // does not fit: the pending bytes are written, then appended again
  b.Flush();
  EXPECT_EQ(fileText(file), std::string(1400000, 'p'));
}

}  // namespace
}  // namespace textlib
