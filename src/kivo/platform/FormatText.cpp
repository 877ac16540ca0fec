#include "kivo/platform/FormatText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextScan.h"

namespace Kivo::Platform {

bool ArgCodeListener::Append(const char* bytes, u64 n) {
    if (remaining <= 0) return false;
    if (n >= static_cast<u64>(remaining)) {
        *out = 0;
        remaining = 0;
        return false;
    }
    std::memcpy(out, bytes, n);
    out += n;
    remaining -= static_cast<i32>(n);
    return true;
}

bool ArgCodeListener::CopySegment(const char* to) {
    if (segmentStart == nullptr || to < segmentStart) return remaining > 0;
    return Append(segmentStart, static_cast<u64>(to - segmentStart));
}

u32 ArgCodeListener::OnTextEvent(int type, TextEventContext* context) {
    if (type == TextEventBegin) {
        segmentStart = context->position;
    } else if (type == TextEventEnd) {
        const char* end = context->position;
        // The walk may end inside an inserted text (a page cap): the copy ends at the text's end.
        if (end < textBegin || end > textEnd) end = textEnd;
        if (segmentStart != nullptr && end >= segmentStart &&
            static_cast<i64>(end - segmentStart) < static_cast<i64>(remaining)) {
            std::memcpy(out, segmentStart, static_cast<u64>(end - segmentStart));
            out += end - segmentStart;
            remaining -= static_cast<i32>(end - segmentStart);
        }
        if (remaining != 0) *out = 0;
    }
    return 0;
}

bool ArgCodeListener::OnControlCode(u8 code, TextEventContext* context) {
    if (code != 0x83 && code != 0x84) return false;
    const char* position = context->position;
    if (position < textBegin + MarkerLength + 1 || position > textEnd) return false;
    const char* codeByte = position - 1;
    const char* end = SkipControlCode(codeByte);
    // A code cut short by the text's end stays as it stands.
    if (static_cast<u32>(end - codeByte) != ControlCodeLength(code)) return false;
    const u32 slot = ArgByte(position);
    if (slot < 1 || slot > 4 || context->text == nullptr || context->text->state == nullptr) return false;
    const TextState& s = *context->text->state;

    current = codeByte - MarkerLength;
    if (!CopySegment(current)) return false;
    if (code == 0x83) {
        const auto* record = reinterpret_cast<const ArgumentText*>(s.args[slot - 1]);
        const char* form = record != nullptr && record->form0 != nullptr ? record->form0 : "";
        if (!Append(form, std::strlen(form))) return false;
    } else {
        char number[16] = {};
        const int language = g_fontRenderer != nullptr && g_fontRenderer->language != 8
                                 ? g_fontRenderer->language
                                 : Kivo::Application::GetLanguage();
        FormatTextNumber(number, sizeof number, static_cast<i32>(s.args[slot - 1]),
                         static_cast<int>(ArgByte(position + 3)), language);
        if (!Append(number, std::strlen(number))) return false;
    }
    segmentStart = end;
    return false;
}

void FormatText(char* out, int size, const char* text, ...) {
    if (out == nullptr || size <= 0) return;
    *out = 0;
    // The walk may write layout results into the text's codes; it works on a copy.
    const std::string copy(SkipTextHeader(text != nullptr ? text : EmptyText()));
    TextObject object;
    if (object.state == nullptr) return;
    ArgumentText records[4];
    ArgCodeListener listener;
    object.SetText(copy.c_str(), 3, 0);
    object.Update(nullptr);

    TextState& s = *object.state;
    std::va_list values;
    va_start(values, text);
    for (int i = 0; i < s.argCount && i < 4; ++i) {
        if (s.argKinds[i] == 1) {
            s.args[i] = static_cast<u64>(static_cast<i64>(va_arg(values, int)));
        } else {
            const char* value = va_arg(values, const char*);
            records[i].form0 = SkipTextHeader(value != nullptr ? value : EmptyText());
            s.args[i] = reinterpret_cast<u64>(&records[i]);
        }
    }
    va_end(values);

    s.needsRedraw = 1;
    listener.out = out;
    listener.remaining = size;
    listener.textBegin = copy.c_str();
    listener.textEnd = copy.c_str() + copy.size();
    object.Interpret(&listener, nullptr);
}

} // namespace Kivo::Platform
