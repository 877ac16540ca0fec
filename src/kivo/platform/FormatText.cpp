#include "kivo/platform/FormatText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/text/TEXT_MANAGER.h"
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

namespace {

constexpr u32 BonusTextRow = 3645;
constexpr u32 ConditionTextRow = 3657;
constexpr u32 ResultTextRow = 3689;
// The stage's extra condition: a game variable, read through its descriptor.
constexpr int ConditionVariableRow = 335;

struct TableText {
    const char* text = nullptr;
    u16 kind = 0;
};

// Row `row` of the game-data text table: its first label through the text manager, and its kind.
TableText TextTableRow(i64 row) {
    using Kivo::Application::g_battleDataManager;
    const Kivo::Application::DataRow r = g_battleDataManager.Entry(1).Row(row);
    TableText t;
    if (!r.valid()) return t;
    t.kind = r.U16(2);
    const char* label = r.Label(8);
    if (label == nullptr) return t;
    t.text = Kivo::Application::g_textManager != nullptr ? Kivo::Application::g_textManager->GetText(label, true)
                                                         : label;
    return t;
}

void CopyText(char* out, int size, const char* text) {
    if (out == nullptr || size <= 0) return;
    std::strncpy(out, text != nullptr ? text : "", static_cast<u64>(size));
    out[size - 1] = 0;
}

} // namespace

void FormatBonusText(char* out, int size, int bonusId, int argRow) {
    const TableText t = TextTableRow(static_cast<i64>(BonusTextRow) + bonusId);
    if (t.text == nullptr) return;
    if (t.kind != 1) {
        CopyText(out, size, t.text);
        return;
    }
    const Kivo::Application::DataRow r =
        Kivo::Application::g_eventDataManager.CommonTable(BonusNameBlock).Row(argRow);
    const char* label = r.valid() ? r.Label(BonusNameLabel) : nullptr;
    // A name whose text is missing shows its label.
    const char* name = label;
    if (label != nullptr && Kivo::Application::g_textManager != nullptr)
        name = Kivo::Application::g_textManager->GetText(label, false);
    FormatText(out, size, t.text, name != nullptr ? name : "");
}

bool GetBonusConditionText(char* out, int size, int row, int column) {
    using namespace Kivo::Application;
    u8 index = 0;
    if (column == 3) {
        const FlagStore store = GameFlagWorkStore();
        index = store.bytes != nullptr ? static_cast<u8>(GetVariable(store, ConditionVariableRow) & 0xFF) : 0;
    } else if (row >= 1 && column >= 0) {
        index = g_battleDataManager.Entry(12).Row(row).U8(78 + 2 * static_cast<u32>(column));
    }
    if (index == 0) return false;
    if (index == 1) {
        const Battle* battle = GetCurrentBattle();
        if (battle == nullptr || !battle->HasLeaderUnit()) return false;
    }
    CopyText(out, size, TextTableRow(ConditionTextRow + index).text);
    return true;
}

bool FormatResultText(char* out, int size, unsigned id) {
    const Kivo::Application::DataRow r = Kivo::Application::g_battleDataManager.Entry(61).Row(id & 0xFFFF);
    const TableText t = TextTableRow(ResultTextRow + r.U16(6));
    if (t.text == nullptr) return false;
    if (t.kind == 1)
        FormatText(out, size, t.text, static_cast<int>(r.U16(4)));
    else
        CopyText(out, size, t.text);
    return true;
}

} // namespace Kivo::Platform
