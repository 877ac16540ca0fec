#pragma once
// What the effect-library draw benchmarks share: the frame's command memory, the order table
// the elements record into and the element definition their render-state lists come from; each
// frame starts from empty memory and an empty table.
#include <memory>
#include <vector>

#include "kivo/graphics/OrderTable.h"
#include "ks/memory/MemoryArea.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffLayout.h"
#include "qs/QsEffView.h"

namespace kivo::bench {

struct QsBenchFrame {
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> memory;
    std::unique_ptr<Kivo::Graphics::OrderTable> table;
    std::vector<u8> def = std::vector<u8>(0x500, 0);

    // 8 MB of command memory at most: the graphics area refuses larger buffers.
    QsBenchFrame(u32 entries, u8 elementType, u64 bytes = 8u << 20) {
        SetupMemoryAreas();
        memory = Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, bytes);
        table = std::make_unique<Kivo::Graphics::OrderTable>(entries);
        def[QsEffLayout::ElementTypeAt] = elementType;
    }
    void Begin() {
        memory->Rewind();
        table->Reset(memory);
        g_qsDrawTarget = {memory, nullptr, nullptr, 1280, 720, table.get()};
        QsEffBuildRenderStateLists(def.data());
    }
};

} // namespace kivo::bench
