/*
 * Converts between UTF-16 units and the bytes of a stream. SetStreamEncoding stores one of the
 * codec tables in the stream, and the unit functions call through that table, choosing a default
 * first when none was set. Reading and writing share the stream's pendingUnit: a reader keeps
 * there the second unit of a character it has already consumed, a writer keeps a high surrogate
 * until the next unit arrives. Functions return 0 or a Windows error number, which is passed up
 * unchanged in most places.
 */
#include "runtime/stream_text.h"

#include "runtime/byte_stream_win.h"

namespace vel {
namespace {

bool IsHighSurrogate(wchar_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(wchar_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Hands out a unit left over from an earlier read (the low half of a pair).
bool TakePending(ByteStream& s, wchar_t& unit) {
  // Zero means that nothing is held.
  if (!s.pendingUnit) return false;
  unit = s.pendingUnit;
  s.pendingUnit = 0;
  return true;
}

// The next byte without consuming it.
DWORD PeekByte(ByteStream& s, uint8_t& byte) {
  // Refills only an empty buffer. If the refill succeeds and there is still no byte, the stream
  // has ended.
  if (StreamUnreadCount(s) == 0)
    if (DWORD e = StreamRefill(s)) return e;
  if (StreamUnreadCount(s) == 0) return ERROR_HANDLE_EOF;
  byte = *StreamUnread(s);
  return 0;
}

DWORD WriteBytes(ByteStream& s, const void* bytes, size_t n) { return StreamWrite(s, bytes, n, true, nullptr); }

// Raw bytes: a byte is a unit.
DWORD RawRead(ByteStream& s, wchar_t& unit) {
  uint8_t b = 0;
  if (DWORD e = StreamReadByte(s, b)) return e;
  unit = b;
  return 0;
}

// Keeps the low byte only: unit 0x0141 goes out as 0x41.
DWORD RawWrite(ByteStream& s, wchar_t unit) { return StreamWriteByte(s, static_cast<uint8_t>(unit)); }

// 8-bit code page: one byte, or two after a lead byte.
DWORD CodePageRead(ByteStream& s, wchar_t& unit) {
  if (TakePending(s, unit)) return 0;
  uint8_t bytes[2];
  if (DWORD e = StreamReadByte(s, bytes[0])) return e;
  int n = 1;
  // In code page 932, for example, 0x82 is a lead byte, and 0x82 0xA0 together give U+3042.
  if (IsDBCSLeadByteEx(s.codePage, bytes[0])) {
    // A lead byte without its second byte is broken text, so even the end of the stream is
    // reported as a conversion error here.
    if (StreamReadByte(s, bytes[1]) != 0) return ERROR_NO_UNICODE_TRANSLATION;
    n = 2;
  }
  wchar_t units[2];
  int got = MultiByteToWideChar(s.codePage, 0, reinterpret_cast<const char*>(bytes), n, units, 2);
  if (got <= 0) return ERROR_NO_UNICODE_TRANSLATION;
  unit = units[0];
  // The caller takes one unit per call, so the second one waits for the next read.
  if (got > 1) s.pendingUnit = units[1];
  return 0;
}

// Converts one unit or a whole surrogate pair and writes the result; 16 bytes leave ample room,
// since a pair takes 4 in UTF-8. With flags 0 a character the code page lacks is replaced and does
// not fail.
DWORD Convert(ByteStream& s, const wchar_t* units, int n) {
  char bytes[16];
  int length = WideCharToMultiByte(s.codePage, 0, units, n, bytes, sizeof(bytes), nullptr, nullptr);
  // Falls back to a fixed code so that a failed conversion cannot return 0 and look like success.
  if (length <= 0) return GetLastError() ? GetLastError() : ERROR_NO_UNICODE_TRANSLATION;
  return WriteBytes(s, bytes, static_cast<size_t>(length));
}

DWORD CodePageWrite(ByteStream& s, wchar_t unit) {
  wchar_t held = s.pendingUnit;
  // Cleared before anything is written, so an error below does not leave the old half behind to be
  // written twice.
  s.pendingUnit = 0;
  if (held) {
    if (IsLowSurrogate(unit)) {
      // Both halves must go through one conversion: D83D and DE00 become F0 9F 98 80 in UTF-8, but
      // separately neither is a character.
      const wchar_t pair[2] = {held, unit};
      return Convert(s, pair, 2);
    }
    // A high surrogate without its partner goes out alone.
    if (DWORD e = Convert(s, &held, 1)) return e;
  }
  if (unit < 128) return StreamWriteByte(s, static_cast<uint8_t>(unit));
  if (IsHighSurrogate(unit)) {
    s.pendingUnit = unit;
    return 0;
  }
  return Convert(s, &unit, 1);
}

// Strict UTF-8: the well-formed sequences of the Unicode standard only (no
// overlong forms, no surrogates, nothing above U+10FFFF).
DWORD Utf8Read(ByteStream& s, wchar_t& unit) {
  if (TakePending(s, unit)) return 0;
  uint8_t lead = 0;
  if (DWORD e = StreamReadByte(s, lead)) return e;
  if (lead < 0x80) {
    unit = lead;
    return 0;
  }
  // Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms,
  // and leads above 0xF4 would pass U+10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return ERROR_NO_UNICODE_TRANSLATION;
  int trail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or three
  // trailing bytes.
  uint32_t cp = lead & (0x3F >> trail);
  uint8_t low = 0x80, high = 0xBF;  // range of the first continuation byte
  // The narrowed ranges reject overlong forms after E0 and F0, surrogates after ED and values
  // above U+10FFFF after F4.
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  for (int i = 0; i < trail; ++i) {
    uint8_t b = 0;
    // A byte that does not continue the sequence stays in the stream.
    if (PeekByte(s, b) != 0 || b < low || b > high) return ERROR_NO_UNICODE_TRANSLATION;
    StreamConsume(s, 1);
    cp = (cp << 6) | (b & 0x3F);
    // Only the first continuation byte has a special range; the later ones may be anything from
    // 0x80 to 0xBF.
    low = 0x80;
    high = 0xBF;
  }
  // F0 9F 98 80 gives cp 0x1F600. Less 0x10000 that is 0xF600, whose upper bits 0x3D make D83D and
  // whose lower ten bits 0x200 make DE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    unit = static_cast<wchar_t>(0xD800 + (cp >> 10));
    s.pendingUnit = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  } else {
    unit = static_cast<wchar_t>(cp);
  }
  return 0;
}

// Surrogates pass through as they stand, so pendingUnit is not needed. Bytes 41 00 give 0x0041 in
// little-endian order and 0x4100 in big-endian order.
DWORD Utf16Read(ByteStream& s, wchar_t& unit, bool bigEndian) {
  uint8_t b[2];
  if (DWORD e = StreamRead(s, b, 2, true, nullptr)) return e;
  unit = bigEndian ? static_cast<wchar_t>((b[0] << 8) | b[1]) : static_cast<wchar_t>(b[0] | (b[1] << 8));
  return 0;
}

DWORD Utf16Write(ByteStream& s, wchar_t unit, bool bigEndian) {
  const uint8_t lo = static_cast<uint8_t>(unit), hi = static_cast<uint8_t>(unit >> 8);
  const uint8_t b[2] = {bigEndian ? hi : lo, bigEndian ? lo : hi};
  return WriteBytes(s, b, 2);
}

DWORD Utf16LeRead(ByteStream& s, wchar_t& unit) { return Utf16Read(s, unit, false); }
DWORD Utf16BeRead(ByteStream& s, wchar_t& unit) { return Utf16Read(s, unit, true); }
DWORD Utf16LeWrite(ByteStream& s, wchar_t unit) { return Utf16Write(s, unit, false); }
DWORD Utf16BeWrite(ByteStream& s, wchar_t unit) { return Utf16Write(s, unit, true); }

const StreamTextCodec kRawCodec = {RawRead, RawWrite};
const StreamTextCodec kCodePageCodec = {CodePageRead, CodePageWrite};
// Writing needs no function of its own: Convert uses the stream's code page, which is CP_UTF8
// whenever this table is chosen.
const StreamTextCodec kUtf8Codec = {Utf8Read, CodePageWrite};
const StreamTextCodec kUtf16LeCodec = {Utf16LeRead, Utf16LeWrite};
const StreamTextCodec kUtf16BeCodec = {Utf16BeRead, Utf16BeWrite};

bool IsConsole(const ByteStream& s) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, so a file or a pipe gives false.
  return s.file != kNoFile && GetConsoleMode(StreamHandle(s), &mode);
}

const StreamTextCodec& CodecOf(ByteStream& s) {
  // Both defaults are known encodings, so the call cannot fail and codec is set afterwards.
  if (!s.codec) SetStreamEncoding(s, (s.flags & kStreamFile) ? kEncodingCodePage : kEncodingNone, 0);
  return *s.codec;
}

}  // namespace

DWORD SetStreamEncoding(ByteStream& stream, int encoding, UINT codePage) {
  const StreamTextCodec* codec = nullptr;
  switch (encoding) {
    case kEncodingNone:
      codec = &kRawCodec;
      break;
    case kEncodingCodePage:
      if (codePage == 0) {
        if (IsConsole(stream))
          codePage = (stream.flags & kStreamReadable) ? GetConsoleCP() : GetConsoleOutputCP();
        else
          codePage = GetACP();
      }
      codec = codePage == CP_UTF8 ? &kUtf8Codec : &kCodePageCodec;
      break;
    case kEncodingUtf8:
      // Recorded as encoding 0 with code page 65001, so both ways of asking for UTF-8 leave the
      // stream in the same state.
      encoding = kEncodingCodePage;
      codePage = CP_UTF8;
      codec = &kUtf8Codec;
      break;
    case kEncodingUtf16Le:
    case kEncodingUtf16Be:
      // The code page still converts single 8-bit characters for these.
      if (codePage == 0) codePage = GetACP();
      codec = encoding == kEncodingUtf16Le ? &kUtf16LeCodec : &kUtf16BeCodec;
      break;
    default:
      // Returns before the stream is touched, so an unknown encoding leaves the previous one in
      // force.
      return ERROR_INVALID_PARAMETER;
  }
  stream.codec = codec;
  stream.textEncoding = encoding;
  stream.codePage = codePage;
  // Whatever was held belongs to the old encoding and is dropped.
  stream.pendingUnit = 0;
  stream.pendingByteCount = 0;
  return 0;
}

DWORD StreamReadUnit(ByteStream& stream, wchar_t& unit) { return CodecOf(stream).readUnit(stream, unit); }

DWORD StreamWriteUnit(ByteStream& stream, wchar_t unit) { return CodecOf(stream).writeUnit(stream, unit); }

DWORD StreamWriteText(ByteStream& stream, const wchar_t* text, size_t maximum) {
  if (!text) return 0;
  const StreamTextCodec& codec = CodecOf(stream);
  // maximum counts units of text, including dropped carriage returns, and is tested first so that
  // nothing beyond it is read.
  for (size_t i = 0; i < maximum && text[i]; ++i) {
    wchar_t unit = text[i];
    // Dropping these keeps an existing CR LF from coming out as CR CR LF.
    if (unit == L'\r') continue;
    if (unit == L'\n')
      if (DWORD e = codec.writeUnit(stream, L'\r')) return e;
    if (DWORD e = codec.writeUnit(stream, unit)) return e;
  }
  return 0;
}

}  // namespace vel
