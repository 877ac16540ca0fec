#pragma once
// The shop's sequences: one runs at a time (the top menu, buy, sell, employ, auction, blend,
// upgrade, organize, debug), and what its Procedure answers names the next. ShopSequenceSwitch
// is the shop window's side of that contract: when a sequence is left, when the next starts,
// and what the side command list's decisions do meanwhile.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}
namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

// {index, depth, spare, parameter}: index 0 top, 1 buy, 2 sell, 3 employ, 4 auction, 5 blend,
// 6 upgrade, 7 organize, 8 debug, 10 no change wanted; depth 0 for the top, 1 otherwise.
struct ShopSequenceId {
    u8 index = 0;
    u8 depth = 0;
    u16 spare = 0;
    i32 parameter = -1;

    u16 Key() const { return static_cast<u16>(index | (depth << 8)); }
    bool Same(const ShopSequenceId& o) const { return Key() == o.Key(); }
};
inline constexpr u8 ShopNoChange = 10;
inline constexpr u32 ShopSequenceCount = 9;

struct ShopSequenceStartRecord {
    ShopSequenceId previous;
    i32 parameter = -1;
};

class ISequenceProcessObject {
public:
    ISequenceProcessObject(u8 index, u8 depth) { id.index = index, id.depth = depth; }
    virtual ~ISequenceProcessObject() = default;
    // Null info: the shop has just opened.
    virtual void Start(const ShopSequenceStartRecord* info) = 0;
    virtual void OnEnter() {}
    virtual void OnInput(const Framework::MenuInputState&) {}
    virtual void Finish() = 0;
    virtual ShopSequenceId Procedure(const Framework::WindowMsg& msg) = 0;
    // Drawn after the shop's characters, shifted as the shop window is.
    virtual void Draw(Ov::Graphics::CommandContext&, f32, f32) {}
    virtual void OnSystemButton() {}
    virtual const char* Name() const = 0;

    ShopSequenceId id;
};

class ShopSequenceSwitch {
public:
    // Updates a sequence other than the top waits after its Finish before the next starts.
    static constexpr u16 LeaveWait = 3;

    // The table by (index, depth): [0][0] and [1..8][1]; the switch does not own them.
    ISequenceProcessObject* table[ShopSequenceCount][2] = {};
    ShopSequenceId current{0, 0, 0, -1};
    ShopSequenceId next{0, 0, 0, -1};
    u8 pending = 0;
    u16 waited = 0;
    // Set when the top menu becomes current (the menus' input-window routing).
    void (*onTopStarted)() = nullptr;
    // The help line of a disabled sell command.
    void (*onSellRefused)() = nullptr;

    ISequenceProcessObject* At(const ShopSequenceId& id) const;
    ISequenceProcessObject* Current() const { return At(current); }
    // The shop window opens: nothing pending, the top starts afresh.
    void Begin();
    // An update: 0, or 2 when a new sequence started in it.
    u64 Update(const Framework::WindowMsg& msg);
    // A command list event (event, the command type under the list's cursor): 0 unhandled, 2
    // handled.
    u64 CommandEvent(const Framework::WindowMsg& msg, u32 event, i32 commandType);

private:
    void StartNow(const ShopSequenceId& to, i32 parameter);
};

} // namespace Kivo::Application
