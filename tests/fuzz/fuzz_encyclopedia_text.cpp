// An encyclopedia article's body over arbitrary bytes: laid out and walked with the article
// pages' text listener, which counts lines, culls them to a view and records link spans (codes
// 0x90/0x91, cut short, unclosed or more than its 32 records). The first bytes choose the box,
// the view and the line height.
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/encyclopedia/TextWindowCommon.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextObject.h"
#include "support/FixedMetricsFont.h"

using namespace Kivo::Platform;
using Kivo::Application::HadrelReport::LinkSpan;
using Kivo::Application::HadrelReport::Listner;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::memoryAreas();
    static const bool ready = [] {
        FontRenderer::Create();
        g_fontRenderer->SetFont(1, std::make_shared<kivo::test::FixedMetricsFont>());
        std::atexit(FontRenderer::Release);
        return true;
    }();
    (void)ready;

    fuzz::Input in{data, size};
    const u16 box = static_cast<u16>(in.byte() * 2);
    const i16 top = static_cast<i16>(in.byte()), height = static_cast<i16>(in.byte());
    const i16 lineHeight = static_cast<i16>(in.byte() % 40);
    std::vector<char> text(in.data, in.data + in.size);
    text.push_back(0);

    TextObject object;
    if (object.state == nullptr) return 0;
    object.SetText(text.data(), 3, 1);
    object.state->boxWidth = box;
    object.SetWrapFlag(true);
    // The listener writes no further than its records, and a guard record behind them stays
    // untouched.
    LinkSpan spans[Listner::Capacity + 1] = {};
    spans[Listner::Capacity].linkId = 77;
    Listner listener;
    listener.Begin(spans, lineHeight, 0, top, static_cast<i16>(box), static_cast<i16>(top + height));
    object.Update(&listener);
    listener.Begin(spans, lineHeight, 0, top, static_cast<i16>(box), static_cast<i16>(top + height));
    object.Interpret(&listener);
    if (listener.SpanCount() < 0 || listener.SpanCount() > Listner::Capacity) std::abort();
    if (spans[Listner::Capacity].linkId != 77) std::abort();
    object.SetWrapFlag(false);
    return 0;
}
