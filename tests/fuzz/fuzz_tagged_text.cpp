// The text interpreter over arbitrary bytes: a layout with soft breaks, a reflow into a buffer
// of a chosen capacity, and a walk of the condition codes, all with fixed font metrics. The
// first bytes choose the language, box, wrap mode, page limit, capacity and variant tags.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextObject.h"
#include "kivo/platform/TextScan.h"
#include "support/FixedMetricsFont.h"

using namespace Kivo::Platform;

namespace {

// Inserted texts hold codes too, so insertions inside insertions are reached.
const char* Substitute(u32 index) {
    static const char* const texts[] = {"", "abc", "\xEF\xA3\xBF\x80x", "\xEF\xA3\xBD\x02y", "\xEF\xA3\xBC\x01"};
    return texts[index % 5];
}

ArgumentText g_records[4] = {{"one", "ones", "1!", {}},
                             {"\xEF\xA3\xBF\x84\x02\x02\x01\x01", nullptr, nullptr, {}},
                             {"\xEF\xA3\xBF\x93z", "s", "", {}},
                             {nullptr, nullptr, nullptr, {}}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::memoryAreas();
    static const bool ready = [] {
        FontRenderer::Create();
        g_fontRenderer->SetFont(1, std::make_shared<kivo::test::FixedMetricsFont>());
        g_fontRenderer->conditionChars = {'A', 'E'};
        SetFirstNameText("Arlen");
        SetSecondNameText("\xEF\xA3\xBC\x02\x41\x42\x43\x44"
                          "Ed");
        SetSubstitutionCallback(Substitute);
        SetLineBreakLists("\xE3\x80\x81\xE3\x80\x82)", "(\xE3\x80\x8C");
        std::atexit(FontRenderer::Release);
        return true;
    }();
    (void)ready;

    fuzz::Input in{data, size};
    const u8 language = in.byte() % 2 == 0 ? 1 : 0;
    const u16 box = static_cast<u16>(in.byte() * 2);
    const u8 mode = in.byte();
    const u8 maxLines = in.byte() % 5;
    const u64 capacity = in.byte();
    const u8 tags = in.byte();
    Kivo::Application::SetLanguage(language);
    g_fontRenderer->language = language;

    std::vector<char> text(in.data, in.data + in.size);
    text.push_back(0);

    TextObject object;
    if (object.state == nullptr) return 0;
    object.SetText(text.data(), 3, (mode & 0x40) != 0 ? 0 : 1);
    TextState& s = *object.state;
    s.boxWidth = box;
    s.maxLinesPerPage = maxLines;
    s.singleLine = (mode & 1) != 0 ? 1 : 0;
    s.cellSize = (mode & 2) != 0 ? 12 : 0;
    s.proportional = (mode & 4) != 0 ? 0 : 1;
    s.fixedAdvance = (mode & 4) != 0 ? 30 : 0;
    s.scaleX = (mode & 8) != 0 ? 0x18000 : 0x10000;
    s.conditionMode = tags & 3;
    const char* variants[] = {nullptr, "M", "F", "X"};
    s.variantTag1 = variants[(tags >> 2) & 3];
    s.variantTag2 = variants[(tags >> 4) & 3];
    for (int i = 0; i < 4; ++i)
        s.args[i] = reinterpret_cast<u64>(&g_records[i]);
    object.quarterUnits = (mode & 0x10) != 0 ? 1 : 0;
    object.plainIcons = (mode & 0x20) != 0 ? 1 : 0;

    object.SetWrapFlag(true);
    object.Update(nullptr);
    if (s.pageCount > MaxTextPages) std::abort();
    u32 glyphs = 0;
    for (int page = 0; page < s.pageCount; ++page)
        glyphs += object.GetPage(page).glyphs;
    if (glyphs != s.totalGlyphs && s.pages != nullptr) std::abort();
    // Every page walks again into a code stream; it always ends with its terminator.
    for (int page = 0; page < s.pageCount; ++page) {
        s.currentPage = static_cast<u8>(page);
        const std::vector<u32> codes = object.ToString();
        if (codes.empty() || codes.back() != 0) std::abort();
    }
    s.currentPage = 0;

    std::vector<char> out(capacity + 1, '#');
    object.Interpret(nullptr, out.data(), capacity);
    if (capacity > 0 && std::memchr(out.data(), 0, capacity) == nullptr) std::abort();
    object.SetWrapFlag(false);
    return 0;
}
