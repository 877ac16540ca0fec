// Menu parts-data blocks: every window of the block is built into draw objects (with a loaded
// chip texture for the block's first chip, so the frame, digit, image and gauge sprites are
// looked up) and drawn into a command list.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuWindow.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

namespace {

class FuzzWindow : public Kivo::Framework::MenuWindowWrap {
public:
    u64 Procedure(const Kivo::Framework::WindowMsg&) override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Framework;
    fuzz::memoryAreas();
    // A copy at the block's own alignment, as the loader holds it.
    std::unique_ptr<u8[]> block(new u8[size + 1]);
    if (size != 0) std::memcpy(block.get(), data, size);
    PartsData parts;
    if (!parts.Parse(block.get(), size)) return 0;
    i16 chipId = 0;
    u16 number = 0;
    if (parts.GetChip(0, chipId, number))
        AddChipTexture(parts.ChipCode(number), std::make_shared<Ov::Graphics::Texture>(), 64, 64, number & 2);
    Ov::Graphics::CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 20));
    FuzzWindow* window = NewMenuWindow<FuzzWindow>();
    if (window == nullptr) return 0;
    const int windows = parts.GetWindowCount() < 64 ? parts.GetWindowCount() : 64;
    for (int i = 0; i < windows; ++i) {
        if (!BuildDrawObjectsFromParts(window, &parts, i)) continue;
        MenuDrawObjectList& list = *window->drawObjects;
        for (u32 k = 0; k < list.count; ++k) {
            MenuDrawObject* o = list.Get(k);
            o->SetVisible(true, true);
            if (auto* n = dynamic_cast<MenuNumDrawObject*>(o)) n->SetValue(static_cast<i32>(k * 7919));
            if (auto* g = dynamic_cast<MenuGaugeDrawObject*>(o)) g->percent = static_cast<u8>(k * 37 % 101);
            o->Move(true, 1.5f, -2.5f);
        }
        list.Update();
        list.Update();
        MenuDrawState state;
        context.Clear();
        if (context.GetBuffer() != nullptr) context.GetBuffer()->Rewind();
        list.Draw(context, state);
    }
    MenuWindow::Delete(window);
    ReleaseMenuTables();
    return 0;
}
