// The event scene's own map objects: event objects draw their actor slot's animation holder with
// the slot's palette; event units are plain units owned by the actor table.
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

// The slot that holds the object, when it is active and its holder has a texture.
const EventActorSlot* DrawnSlot(const EventObject& o) {
    const EventActorSlot* s = g_eventActorTable.FindByHandle(o.listIndex);
    if (s == nullptr || !s->IsActive() || s->holder == nullptr || s->holder->texture == nullptr) return nullptr;
    return s;
}

} // namespace

void EventObject::Draw(Ov::Graphics::CommandContext& context, const Vec4* offset) {
    const EventActorSlot* s = DrawnSlot(*this);
    if (s == nullptr) return;
    Vec4 at = world + display.offset;
    if (offset != nullptr) at = at + *offset;
    context.SetState1F(2);
    SetMapSpriteDrawState(context);
    const MenuDynamicTexture& holder = *s->holder;
    const bool paletted = !holder.palettes.empty();
    if (paletted) {
        // No union or aura colours: the object's sprite is drawn with its own.
        static constexpr u8 PlainEffectColors[96] = {};
        context.PushDraw32(PlainEffectColors);
    }
    if (!holder.BindBackEnd(context)) return;
    // The palette texture goes with the "unit" program (shader type 1), which looks the indices
    // up in it; the PushInt(0) after the draw ends that binding.
    const Ov::Graphics::Texture* backEnd = paletted ? holder.BackEndTexture() : nullptr;
    if (backEnd != nullptr) context.PushPaletteBind(*backEnd);
    // The colours bound to the object's palette slot are the holder's own: the draw takes them
    // from this frame's copy, which a palette of fewer than a slot block's eight colours still
    // fills. The brightness tints the sprite.
    if (paletted) (void)holder.LoadClut(context, 0);
    const u32 grey = brightness[0];
    display.colors[1] = (display.colors[1] & 0xFF000000u) | grey | (grey << 8) | (grey << 16);
    (void)DrawSpriteWithDepth(display, context, at, static_cast<i32>(holder.GetWidth()),
                              static_cast<i32>(holder.GetHeight()), 0, 0, 0);
    if (paletted) context.PushInt(0);
}

void EventObject::DrawShadow(Ov::Graphics::CommandContext& context) {
    const EventActorSlot* s = g_eventActorTable.FindByHandle(listIndex);
    constexpr u16 Drawn = EventActorFlags::Active | EventActorFlags::Shown;
    if (s == nullptr || (s->flags & Drawn) != Drawn) return;
    context.SetMode(138);
    const Vec4 at = world + display.offset;
    DrawShadowQuad(context, at, 0xC0000000u, g_battleMapMetrics.shadowSize);
    context.SetStateFlag(16, true);
}

void EventObject::Update(int) {
    UpdateMotionOffsets();
    StepDisplay();
}

void EventObject::DeleteThis() {
    delete this;
}

void EventUnit::DeleteThis() {
    texture.Release();
    displayRef.reset();
    delete this;
}

} // namespace Kivo::Application
