#pragma once
// The shop's organize command: the shop fades out, the organize screens open on the whole
// army, and the shop fades back in once they close. The debug commands: the player's name
// entry over the shop.
#include "common/Types.h"
#include "kivo/application/shop/ShopSequence.h"

namespace Kivo::Application {

class ShopMenu;

class OrganizeSequence : public ISequenceProcessObject {
public:
    enum State : i32 { FadeOut = 0, OpenScreens = 1, Organizing = 2, FadeIn = 3, Back = 4 };
    static constexpr i32 FadeChannel = 2, FadeFrames = 12;
    static constexpr u32 FadePriority = 128;

    explicit OrganizeSequence(ShopMenu* owner) : ISequenceProcessObject(7, 1), owner_(owner) {}
    void Start(const ShopSequenceStartRecord* info) override;
    void Finish() override {}
    ShopSequenceId Procedure(const Framework::WindowMsg& msg) override;
    const char* Name() const override { return "organize"; }

    i32 state = FadeOut;

private:
    ShopMenu* owner_;
};

// Debug commands 8 (the player's name entry) and 9 (character creation, which has no open call
// over the shop yet: it opens nothing); any other command returns at the first update.
class DebugSequence : public ISequenceProcessObject {
public:
    static constexpr i32 NameEntryCommand = 8, CharacterCreationCommand = 9;

    explicit DebugSequence(ShopMenu* owner) : ISequenceProcessObject(8, 1), owner_(owner) {}
    void Start(const ShopSequenceStartRecord* info) override;
    void Finish() override {}
    ShopSequenceId Procedure(const Framework::WindowMsg& msg) override;
    const char* Name() const override { return "debug"; }

    u64 work[8] = {};
    bool entryOpened = false;

private:
    ShopMenu* owner_;
};

} // namespace Kivo::Application
