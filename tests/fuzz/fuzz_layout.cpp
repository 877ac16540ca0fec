// Layout entries of any content inside an archive with two textures: the resource load, the pane
// tree built from it and its release must stay inside the entry. A loaded tree is saved, the
// save loaded again and saved again: both loads must agree and both saves be the same bytes.
// Text blocks' style strings must come out terminated within their fields. The pointer hovers,
// presses and releases over the tree, so button records drive their state machines and
// transitions, and a reset puts every button back to its initial state. The archive is also
// registered as the parts layout "fuzz.lyt", as the menu packs register theirs, so a parts pane
// or a list's scroll group of the input can embed the layout in itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ks/gfx/TextureDb.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "support/RegisteredPool.h"
#include "writers/ArcWriter.h"

using namespace ks::lyt;

namespace {

std::vector<u8> saveTree(RootParam* root) {
    std::vector<u8> out(root->calcStreamSize());
    if (root->saveStream(out.data(), out.size()) != out.size()) __builtin_trap();
    return out;
}

void roundTrip(RootParam* first, ks::memory::MemoryPool* pool) {
    const std::vector<u8> saved = saveTree(first);
    RootParam* second = RootParam::create(pool);
    if (second == nullptr) return;
    ParamStreamContext c;
    c.base = saved.data();
    c.cursor = c.base;
    c.end = saved.data() + saved.size();
    c.root = second;
    second->load(c);
    if (c.failed != 0 || c.cursor != c.end) __builtin_trap();
    if (first->getChildCount() != second->getChildCount()) __builtin_trap();
    for (const PaneParamBase *a = first->getFirstChild(), *b = second->getFirstChild(); a != nullptr;
         a = a->getNext(), b = b->getNext()) {
        if (a->differs(*b)) __builtin_trap();
    }
    const std::vector<u8> again = saveTree(second);
    if (again.size() != saved.size() || std::memcmp(again.data(), saved.data(), saved.size()) != 0) __builtin_trap();
    RootParam::destroy(second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static kivo::test::RegisteredPool pool{64u << 20, "lyt-fuzz"};
    // The first byte picks texture registration, selective loading and the state index.
    const u8 mode = data[0];
    kivo::tools::ArcWriter arc;
    arc.add("tex", 0, "logo.btx", kivo::tools::Bytes(64, 7));
    arc.add("lyt", 1, "fuzz.lyt", kivo::tools::Bytes(data + 1, data + size));
    arc.add("tex", 2, "logo.btx", kivo::tools::Bytes(32, 9));
    const kivo::tools::Bytes archive = arc.build();

    ks::gfx::TextureDb db;
    if (!db.initialize(pool.get())) return 0;
    {
        ResourceManager manager{pool.get()};
        manager.setTextureDb(&db);
        (void)manager.addLayoutPartsResource(archive.data(), archive.size());
        ResourceLoadDesc d;
        d.archive = archive.data();
        d.archiveSize = archive.size();
        d.allocator = pool.get();
        d.registerTextures = mode & 1;
        d.selectFlag = (mode >> 1) & 1;
        d.selectedChild = (mode >> 2) & 3;
        d.archiveName = "fuzz.arc";
        auto* r = new (pool.get()->allocate(sizeof(Resource), 16)) Resource(&manager, d);
        r->addReference();
        if (RootParam* root = r->getRootParam()) {
            volatile u32 n = root->countDescendants();
            (void)n;
            // Whatever the stream held, a text block's strings end inside their fields.
            root->traverse([](PaneParamBase& b) {
                if (b.getType() != PaneType::Text) return false;
                const auto& text = static_cast<const TextParam&>(b);
                for (const TextStyleString& f : kTextStyleStrings) {
                    if (text.getStyle()[f.offset + f.capacity - 1] != 0) __builtin_trap();
                }
                return false;
            });
            roundTrip(root, pool.get());
            if (RootPane* pane = RootPane::create({root, pool.get(), static_cast<u8>(mode >> 4)})) {
                pane->initializePostConstruction();
                // A few frames of the update and draw walks, animations included, with the
                // pointer in, pressed, held and released.
                UpdateContext frame;
                frame.step = 7.0f;
                for (int i = 0; i < 5; ++i) {
                    pane->input = PointerInput{};
                    pane->input.active = 1;
                    pane->input.x = static_cast<f32>(40 * i + 8 * (mode & 3));
                    pane->input.y = static_cast<f32>(30 * i);
                    pane->input.pressedNow = i == 1 ? 1 : 0;
                    pane->input.held = i == 1 || i == 2 ? 1 : 0;
                    pane->input.released = i == 3 ? 1 : 0;
                    pane->update(frame);
                    pane->draw(DrawContext{});
                }
                pane->traverse([](PaneBase& p) {
                    if (auto* button = dynamic_cast<ButtonPane*>(&p)) {
                        volatile bool finished = button->getTransition().isTransitionFinished();
                        (void)finished;
                        button->getButtonParam()->reassignComponentPanes();
                        ApplyButtonToggleState(*button);
                    }
                    return false;
                });
                UpdateSelectedStateTree(pane->animState);
                pane->update(frame);
                pane->finalize();
                RootPane::destroy(pane);
            }
        }
        r->releaseReference();
    }
    db.finalize();
    return 0;
}
