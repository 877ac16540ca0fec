#include "kivo/platform/TextScan.h"

#include <cstring>
#include <string>

#include "kivo/platform/FontRenderer.h"
#include "ov/util/TextEncoding.h"

namespace Kivo::Platform {
namespace {

// clang-format off
constexpr u8 kControlCodeLengths[ControlCodeCount] = {
    1, 3, 5, 6, 5, 3, 1, 2, 2, 2, 2, 3, 2, 3, 3, 3, // 0x80-0x8F
    3, 1, 1, 1, 1, 4, 1, 1, 3, 3, 2, 1, 3, 2, 1, 1, // 0x90-0x9F
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 3, 1, 3, 3, // 0xA0-0xAF
    1, 1, 4, 4, 3, 3,                               // 0xB0-0xB5
};
// clang-format on

const char* const kBuiltInMarkers[4] = {TagMarker, SubstitutionMarkerA, SubstitutionMarkerB, ControlMarker};
std::string* g_markerStrings[4] = {};

const char kEmptyText[] = "";
SubstitutionCallback g_substitution = nullptr;

} // namespace

void MakeTextMarkerStrings() {
    const char32_t codes[4] = {0xF8FC, 0xF8FD, 0xF8FE, 0xF8FF};
    for (int i = 0; i < 4; ++i) {
        if (g_markerStrings[i] != nullptr) continue;
        Ov::String bytes;
        Ov::AppendUtf32AsUtf8(std::u32string_view(&codes[i], 1), bytes);
        g_markerStrings[i] = new std::string(bytes.c_str());
    }
}

void FreeTextMarkerStrings() {
    for (std::string*& s : g_markerStrings) {
        delete s;
        s = nullptr;
    }
}

const char* GetTextMarkerString(int which) {
    if (which < 0 || which > 3) return kEmptyText;
    return g_markerStrings[which] != nullptr ? g_markerStrings[which]->c_str() : kBuiltInMarkers[which];
}

bool DecodeUtf8Char(u32* codePoint, u64* length, const char* s) {
    *codePoint = 0;
    *length = 0;
    if (s == nullptr || *s == 0) return true;
    const u8 lead = static_cast<u8>(*s);
    u64 n = 0;
    if (lead < 0x80)
        n = 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3;
    else if (lead >= 0xF0 && lead <= 0xF7)
        n = 4;
    *length = n;
    if (n == 0) return false;
    char buffer[5] = {};
    // A sequence cut short by the NUL is copied only up to it, so it fails in the decoder.
    for (u64 i = 0; i < n && s[i] != 0; ++i)
        buffer[i] = s[i];
    u32 value = 0;
    const bool ok = Ov::DecodeUtf8Sequence(buffer, value);
    if (ok) *codePoint = value;
    return ok;
}

bool IsMarker(const char* s, const char* marker) {
    return s != nullptr && s[0] == marker[0] && s[0] != 0 && s[1] == marker[1] && s[1] != 0 && s[2] == marker[2];
}

const char* SkipTextHeader(const char* s) {
    if (!IsMarker(s, TagMarker)) return s;
    const char* p = s + MarkerLength;
    u32 recordLength = 5;
    for (;;) {
        const char* record = p;
        for (u32 i = 0; i < recordLength; ++i, ++p)
            if (*p == 0) return p; // a header cut short ends at the NUL
        if ((static_cast<u8>(record[0]) & 1) == 0) return p;
        recordLength = 6;
    }
}

u64 TextLength(const char* s) {
    if (s == nullptr) return 0;
    const char* body = SkipTextHeader(s);
    return static_cast<u64>(body - s) + std::strlen(body);
}

const char* DefaultSubstitution(u32) {
    return kEmptyText;
}

const char* CallSubstitution(u32 index) {
    return g_substitution != nullptr ? g_substitution(index) : kEmptyText;
}

SubstitutionCallback GetSubstitutionCallback() {
    return g_substitution;
}
void SetSubstitutionCallback(SubstitutionCallback callback) {
    g_substitution = callback;
}
void InstallDefaultSubstitution() {
    if (g_substitution == nullptr) g_substitution = DefaultSubstitution;
}

u32 SubstitutionIndex(const char* marker) {
    const u8 b = static_cast<u8>(marker[MarkerLength]);
    return IsMarker(marker, SubstitutionMarkerA) ? b - 1u : b + 253u;
}

void StepSubstitution(const char** position, const char** resume) {
    const char* marker = *position;
    if (marker[MarkerLength] == 0) {
        *position = marker + MarkerLength;
        return;
    }
    const char* text = CallSubstitution(SubstitutionIndex(marker));
    const char* after = marker + MarkerLength + 1;
    *position = after;
    if (text != nullptr) {
        *resume = after;
        *position = SkipTextHeader(text);
    }
}

const u8* BuiltInControlCodeLengths() {
    return kControlCodeLengths;
}

const u8* GetControlCodeLengthTable() {
    if (g_fontRenderer != nullptr) return g_fontRenderer->controlCodeLengths;
    return kControlCodeLengths;
}

u32 ControlCodeLength(u8 code, const u8* table) {
    if (code < FirstControlCode || code > LastControlCode) return 1;
    if (table == nullptr) table = GetControlCodeLengthTable();
    const u32 n = table[code - FirstControlCode];
    return n == 0 ? 1 : n;
}

const char* SkipControlCode(const char* code, const u8* table) {
    if (*code == 0) return code;
    const u32 n = ControlCodeLength(static_cast<u8>(*code), table);
    const char* p = code + 1;
    for (u32 i = 1; i < n && *p != 0; ++i)
        ++p;
    return p;
}

bool HasBytes(const char* p, u32 count) {
    for (u32 i = 0; i < count; ++i)
        if (p[i] == 0) return false;
    return true;
}

const char* ClampedAdvance(const char* end, u32 offset) {
    const char* p = end;
    for (u32 i = 0; i < offset && *p != 0; ++i)
        ++p;
    return p;
}

} // namespace Kivo::Platform
