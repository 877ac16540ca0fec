// Caption data as the caption sequences read it: the first byte picks the sequence, the rest is
// the file; both timelines are set up and stepped over it.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/title/CaptionTimeline.h"

namespace {

class NullSink : public Kivo::Application::TextSeq::CaptionSink {
public:
    void SetPaneText(const std::string&, const char* label) override { Touch(label); }
    void ShowPane(const std::string&) override {}
    void HidePane(const std::string&) override {}
    void StartPaneAnim(const std::string&, const std::string&) override {}
    f32 PaneVisibility(const std::string&) override { return 0.0f; }
    void StepLayout() override {}
    void ShowCaptionText(const char* label) override { Touch(label); }
    void CaptionWindowIn() override {}
    void CaptionWindowOut() override {}
    void Touch(const char* s) {
        if (s != nullptr) sum += static_cast<unsigned>(std::strlen(s));
    }
    unsigned sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application::TextSeq;
    if (size == 0) return 0;
    const i32 sequence = static_cast<i8>(data[0]);
    std::vector<u8> bytes(data + 1, data + size);
    CaptionData caption;
    if (!caption.Open(bytes.data(), bytes.size(), sequence)) return 0;
    NullSink sink;
    for (u32 n = 0; n < caption.StringCount() && n < 4096; ++n)
        sink.Touch(caption.String(n));
    LytTimeline lyt(caption, sink, {"a", "b"});
    lyt.Setup();
    ObjTimeline obj(caption, sink);
    obj.Setup();
    obj.Start();
    for (i32 frame = 0; frame < 2000; frame += 7) {
        lyt.Update(frame);
        obj.Update(frame);
    }
    return 0;
}
