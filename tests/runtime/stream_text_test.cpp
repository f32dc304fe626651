/*
 * Tests the conversion between bytes in a stream and UTF-16 units, in both directions and for each
 * supported encoding. Reading tests pass bytes through Reader and collect units with ReadAll;
 * writing tests use Written, which returns the bytes that reached the sink. Both helpers use tiny
 * buffers, so multi-byte sequences are split across buffer boundaries. Further tests cover line
 * ends, changes of encoding and the defaults of a file stream.
 */
#include "runtime/stream_text.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "runtime/byte_stream_win.h"
#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"

namespace vel {
namespace {

using Bytes = std::vector<uint8_t>;

class StreamTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }

  // A reading stream over bytes with the encoding; small buffers make the
  // decoder cross buffer boundaries. The fixture keeps the bytes alive.
  StreamPtr Reader(const Bytes& bytes, int encoding, UINT codePage = 0, size_t bufferSize = 3) {
    // The stream is opened over this stored copy, not over the caller's temporary, which is gone
    // after the statement.
    const Bytes& kept = kept_.emplace_back(bytes);
    StreamPtr s;
    // ASSERT macros need a function returning void, so helpers that return a value use EXPECT.
    EXPECT_EQ(OpenMemoryReadStream(kept.data(), kept.size(), s, bufferSize), 0u);
    EXPECT_EQ(SetStreamEncoding(*s, encoding, codePage), 0u);
    return s;
  }

  // Every unit until the end or an error; the error ends the list as -error.
  static std::vector<long> ReadAll(ByteStream& s) {
    std::vector<long> out;
    // The limit stops the loop if the decoder reports an error without consuming a byte. Inputs
    // must therefore produce fewer than 100 units and errors together.
    for (int guard = 0; guard < 100; ++guard) {
      wchar_t unit = 0;
      DWORD e = StreamReadUnit(s, unit);
      if (e == ERROR_HANDLE_EOF) break;
      if (e) {
        // Reading continues after an error, so one list can hold several. The minus sign keeps
        // error codes apart from units, which are 0 to 0xFFFF.
        out.push_back(-static_cast<long>(e));
        continue;
      }
      out.push_back(unit);
    }
    return out;
  }

  // Encodes the text and returns the resulting bytes. With asText the whole string goes through
  // StreamWriteText, which converts line ends; otherwise each unit is written by itself and
  // unchanged.
  static Bytes Written(int encoding, UINT codePage, const std::wstring& text, bool asText) {
    Bytes sink;
    StreamPtr s;
    EXPECT_EQ(OpenMemoryWriteStream(&sink, s, 4), 0u);
    EXPECT_EQ(SetStreamEncoding(*s, encoding, codePage), 0u);
    if (asText) {
      EXPECT_EQ(StreamWriteText(*s, text.c_str()), 0u);
    } else {
      for (wchar_t u : text) EXPECT_EQ(StreamWriteUnit(*s, u), 0u);
    }
    // Closing writes out what is still buffered, so the sink is complete only after this call.
    EXPECT_EQ(CloseStream(s), 0u);
    return sink;
  }

  // A list, because adding an element does not move the earlier ones; streams opened before keep
  // valid data pointers.
  std::list<Bytes> kept_;
};

// ReadAll's entry for a malformed sequence.
constexpr long kBad = -static_cast<long>(ERROR_NO_UNICODE_TRANSLATION);

TEST_F(StreamTextTest, Utf8SurrogatePairOverTwoReads) {
  // The bytes encode U+1F600. Less 0x10000 that is 0xF600: the upper ten bits 0x3D give 0xD83D,
  // the lower ten bits 0x200 give 0xDE00. The three-byte buffer ends inside the sequence.
  StreamPtr s = Reader({0xF0, 0x9F, 0x98, 0x80, 'A'}, kEncodingUtf8);
  wchar_t unit = 0;
  ASSERT_EQ(StreamReadUnit(*s, unit), 0u);
  EXPECT_EQ(unit, 0xD83D);
  ASSERT_EQ(StreamReadUnit(*s, unit), 0u);
  EXPECT_EQ(unit, 0xDE00);
  ASSERT_EQ(StreamReadUnit(*s, unit), 0u);
  EXPECT_EQ(unit, L'A');
  EXPECT_EQ(StreamReadUnit(*s, unit), static_cast<DWORD>(ERROR_HANDLE_EOF));
}

TEST_F(StreamTextTest, Utf8StrictDecoding) {
  // An error consumes only the bytes that formed a valid start. E2 82 'B' gives one error for two
  // bytes, then 'B'. E0 80 80 gives three: 80 may not follow E0, so E0 fails alone and each 80
  // then fails as a lead byte.
  const struct {
    Bytes bytes;
    std::vector<long> units;
  } cases[] = {
      {{'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, {'a', 0xE9, 0x20AC}},
      {{0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},  // U+10FFFF, the last code point
      {{0xEF, 0xBF, 0xBF}, {0xFFFF}},
      {{0xC0}, {kBad}},
      {{0xC1, 0xBF}, {kBad, kBad}},  // an overlong lead; its follower is no lead either
      {{0x80, 'x'}, {kBad, 'x'}},
      {{0xBF}, {kBad}},
      {{0xF5, 0x80}, {kBad, kBad}},
      {{0xFF}, {kBad}},
      {{0xC3, 'A'}, {kBad, 'A'}},      // the byte that does not continue stays in the stream
      {{0xE2, 0x82, 'B'}, {kBad, 'B'}},
      {{0xC3}, {kBad}},                // cut off by the end of the stream
      {{0xE0, 0x80, 0x80}, {kBad, kBad, kBad}},  // overlong three-byte form
      {{0xED, 0xA0, 0x80}, {kBad, kBad, kBad}},  // an encoded surrogate
      {{0xF4, 0x90, 0x80, 0x80}, {kBad, kBad, kBad, kBad}},  // above U+10FFFF
      {{0xF0, 0x8F, 0xBF, 0xBF}, {kBad, kBad, kBad, kBad}},  // overlong four-byte form
  };
  for (const auto& c : cases) {
    StreamPtr s = Reader(c.bytes, kEncodingUtf8);
    EXPECT_EQ(ReadAll(*s), c.units) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(StreamTextTest, Utf16BothOrders) {
  StreamPtr le = Reader({0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x7F}, kEncodingUtf16Le);
  // The seventh byte, 0x7F, has no partner; the stream reports its end rather than an error.
  EXPECT_EQ(ReadAll(*le), (std::vector<long>{0x41, 0xD83D, 0xDE00}));  // the odd last byte is no unit
  StreamPtr be = Reader({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}, kEncodingUtf16Be);
  EXPECT_EQ(ReadAll(*be), (std::vector<long>{0x41, 0xD83D, 0xDE00}));
  // UTF-16 output needs no pairing, so each half of the surrogate pair is written as it comes.
  EXPECT_EQ(Written(kEncodingUtf16Le, 0, L"A\xD83D\xDE00", false), (Bytes{0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(Written(kEncodingUtf16Be, 0, L"A\xD83D\xDE00", false), (Bytes{0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}));
}

TEST_F(StreamTextTest, CodePages) {
  // Windows-1252: one byte per character.
  StreamPtr s = Reader({'a', 0xE9, 0x80}, kEncodingCodePage, 1252);
  // In this code page 0x80 is the euro sign, U+20AC, while 0xE9 keeps its value.
  EXPECT_EQ(ReadAll(*s), (std::vector<long>{'a', 0xE9, 0x20AC}));
  EXPECT_EQ(Written(kEncodingCodePage, 1252, L"a\xE9\x20AC", false), (Bytes{'a', 0xE9, 0x80}));
  // Shift-JIS: a lead byte takes its trail byte along.
  s = Reader({0x82, 0xA0, 'z'}, kEncodingCodePage, 932);
  // 82 A0 is one character, U+3042; 'z' shows that the decoder is back in step afterwards.
  EXPECT_EQ(ReadAll(*s), (std::vector<long>{0x3042, 'z'}));
  EXPECT_EQ(Written(kEncodingCodePage, 932, L"\x3042z", false), (Bytes{0x82, 0xA0, 'z'}));
  // Code page 65001 is UTF-8, strict as well.
  s = Reader({0xC0, 0xC3, 0xA9}, kEncodingCodePage, CP_UTF8);
  // C0 can never start a sequence and costs one error; C3 A9 then decodes to 0xE9.
  EXPECT_EQ(ReadAll(*s), (std::vector<long>{kBad, 0xE9}));
  EXPECT_EQ(s->codePage, static_cast<UINT>(CP_UTF8));
}

TEST_F(StreamTextTest, Utf8WritingHoldsTheHighSurrogate) {
  // The units arrive in separate calls. 0xD83D alone has no UTF-8 form, so no bytes can be written
  // until 0xDE00 completes the four-byte character.
  EXPECT_EQ(Written(kEncodingUtf8, 0, L"\xD83D\xDE00!", false), (Bytes{0xF0, 0x9F, 0x98, 0x80, '!'}));
  EXPECT_EQ(Written(kEncodingUtf8, 0, L"\xE9\x20AC", false), (Bytes{0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
}

TEST_F(StreamTextTest, TextLineEnds) {
  EXPECT_EQ(Written(kEncodingUtf8, 0, L"\n", true), (Bytes{0x0D, 0x0A}));
  // A carriage return is dropped and a line feed becomes CR LF, so text that already has "\r\n"
  // does not end up with a doubled CR.
  EXPECT_EQ(Written(kEncodingUtf8, 0, L"\r", true), Bytes{});
  EXPECT_EQ(Written(kEncodingUtf8, 0, L"a\r\nb\n", true), (Bytes{'a', 0x0D, 0x0A, 'b', 0x0D, 0x0A}));
  // Line ends are converted before encoding, so CR and LF each take two bytes here.
  EXPECT_EQ(Written(kEncodingUtf16Le, 0, L"\n", true), (Bytes{0x0D, 0x00, 0x0A, 0x00}));
  // The maximum length counts units of the text.
  Bytes sink;
  StreamPtr s;
  ASSERT_EQ(OpenMemoryWriteStream(&sink, s), 0u);
  ASSERT_EQ(SetStreamEncoding(*s, kEncodingUtf8, 0), 0u);
  // Four units are taken, 'a', 'b', 'c' and the line feed. They become five bytes, because the
  // added CR does not count.
  EXPECT_EQ(StreamWriteText(*s, L"abc\ndef", 4), 0u);
  // Null text succeeds and writes nothing.
  EXPECT_EQ(StreamWriteText(*s, nullptr, 4), 0u);
  ASSERT_EQ(CloseStream(s), 0u);
  EXPECT_EQ(sink, (Bytes{'a', 'b', 'c', 0x0D, 0x0A}));
}

TEST_F(StreamTextTest, EncodingSettings) {
  Bytes bytes = {0xC3, 0xA9};
  StreamPtr s;
  ASSERT_EQ(OpenMemoryReadStream(bytes.data(), bytes.size(), s), 0u);
  // An unknown encoding is refused and leaves the stream as it was, which the raw read below
  // confirms.
  EXPECT_EQ(SetStreamEncoding(*s, 7, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A memory stream without an encoding hands out raw bytes.
  EXPECT_EQ(ReadAll(*s), (std::vector<long>{0xC3, 0xA9}));

  ASSERT_EQ(SetStreamEncoding(*s, kEncodingNone, 850), 0u);
  EXPECT_EQ(s->textEncoding, kEncodingNone);
  EXPECT_EQ(s->codePage, 850u);  // only recorded
  ASSERT_EQ(SetStreamEncoding(*s, kEncodingUtf16Le, 0), 0u);
  // For UTF-16 a code page of 0 is replaced by the system's ANSI code page.
  EXPECT_EQ(s->codePage, GetACP());
  ASSERT_EQ(SetStreamEncoding(*s, kEncodingUtf8, 1252), 0u);
  // UTF-8 is kept as a code page encoding with CP_UTF8; the 1252 passed along is ignored.
  EXPECT_EQ(s->textEncoding, kEncodingCodePage);
  EXPECT_EQ(s->codePage, static_cast<UINT>(CP_UTF8));

  // Setting an encoding drops a half-delivered pair.
  Bytes pair = {0xF0, 0x9F, 0x98, 0x80, 'Z'};
  StreamPtr p = Reader(pair, kEncodingUtf8);
  wchar_t unit = 0;
  // This read takes all four bytes and delivers 0xD83D; 0xDE00 is still owed. Without the reset in
  // the next line it would come before 'Z'.
  ASSERT_EQ(StreamReadUnit(*p, unit), 0u);
  ASSERT_EQ(SetStreamEncoding(*p, kEncodingUtf8, 0), 0u);
  ASSERT_EQ(StreamReadUnit(*p, unit), 0u);
  EXPECT_EQ(unit, L'Z');
}

TEST_F(StreamTextTest, FileStreamStartsWithTheAnsiCodePage) {
  std::wstring path = vel::testing::TempPath(L"vel_stream_text") + L".txt";
  {
    StreamPtr s;
    ASSERT_EQ(OpenFileStream(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, s), 0u);
    // No encoding was set on this stream, so the checks below see the defaults of a file stream.
    EXPECT_EQ(StreamWriteText(*s, L"x\n"), 0u);
    EXPECT_EQ(s->textEncoding, kEncodingCodePage);
    EXPECT_EQ(s->codePage, GetACP());
    ASSERT_EQ(CloseStream(s), 0u);
  }
  StreamPtr s;
  ASSERT_EQ(OpenFileStream(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, s), 0u);
  // Reading does not undo the line end conversion: CR and LF come back as two units.
  EXPECT_EQ(ReadAll(*s), (std::vector<long>{'x', '\r', '\n'}));
  // The file was opened without delete sharing, so it must be closed before DeleteFileW can
  // succeed.
  CloseStream(s);
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace vel
