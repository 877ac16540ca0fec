#pragma once
#include "common/Types.h"

namespace ks::util {

// Steps through NUL-terminated text one character at a time. `text` and `cursor` point at
// units of the encoding: bytes, or 16-bit units for UTF16Parser. Both are null until reset.
// Parsers live in memory pools; deleting one releases it by address.
class StringParser {
public:
    StringParser() = default;
    virtual ~StringParser();

    virtual u32 length() const = 0;
    virtual bool isEnd() const = 0;
    virtual bool isLineEnd() const = 0;
    virtual bool isEndOrLineEnd() const = 0;
    // Reads the character at `at`, moves `at` past it and returns its code; at the
    // terminator it returns 0 and leaves `at` where it is.
    virtual u32 decode(const void*& at) const = 0;

    void reset(const void* string) {
        text = string;
        cursor = string;
    }
    u32 advance() { return decode(cursor); }

    static void operator delete(void* p);

    const void* text = nullptr;
    const void* cursor = nullptr;
};

// Byte-unit parsers share the end tests.
class ByteStringParser : public StringParser {
public:
    bool isEnd() const override;
    bool isLineEnd() const override;
    bool isEndOrLineEnd() const override;
};

// Shift-JIS: 0x81-0x9F and 0xE0-0xFC lead a two-byte character (lead * 256 + trail).
class SJISParser final : public ByteStringParser {
public:
    u32 length() const override;
    u32 decode(const void*& at) const override;
};

// U+FFFD, what the validating UTF-8 parser gives for each byte of a malformed sequence.
constexpr u32 kReplacementCharacter = 0xFFFD;

// Validated UTF-8: yields code points; an illegal or cut sequence yields U+FFFD and moves one
// byte, never past a terminator.
class UTF8Parser final : public ByteStringParser {
public:
    u32 length() const override;
    u32 decode(const void*& at) const override;
};

// Unvalidated UTF-8: a multi-byte sequence yields its raw bytes packed, lead byte highest.
class PackedUTF8Parser final : public ByteStringParser {
public:
    u32 length() const override;
    u32 decode(const void*& at) const override;
};

// 16-bit units; a high/low surrogate pair is one character, lone surrogates stand alone.
class UTF16Parser final : public StringParser {
public:
    u32 length() const override;
    bool isEnd() const override;
    bool isLineEnd() const override;
    bool isEndOrLineEnd() const override;
    u32 decode(const void*& at) const override;
};

// Length of the UTF-8 sequence that begins with `lead` (1-4), or 0 when no sequence can begin
// with it (0xF8 and above; continuation bytes count as one-byte sequences, as the validator
// rejects them on their own).
u32 utf8SequenceLength(u8 lead);

// Validates and decodes one UTF-8 sequence at `in`; returns its length in bytes, or 0 when
// the sequence is illegal (overlong, surrogate, beyond U+10FFFF, bad or missing trail bytes).
u32 decodeUtf8(const u8* in, u32& codePoint);

} // namespace ks::util
