#include "kivo/application/shop/OrganizeSequence.h"

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int BlockWord = 15, BlockBit = 4;

} // namespace

void OrganizeSequence::Start(const ShopSequenceStartRecord*) {
    state = FadeOut;
}

ShopSequenceId OrganizeSequence::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Update) {
        return id;
    }
    switch (state) {
    case FadeOut:
        owner_->CloseShopMessage();
        // The command list would stand over the organize screens; the top opens it again.
        if (owner_->command != nullptr) {
            owner_->command->CloseCommand(owner_->command->cursorRow, true, true);
        }
        owner_->SetActive(false);
        Kivo::Graphics::SetScreenFadeColour(true, FadeChannel, {0, FadeFrames, FadePriority});
        nn::diag::LogVerbose(0, "kivo: shop: the organize sequence fades the shop out");
        state = OpenScreens;
        return id;
    case OpenScreens:
        if (Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) != 1) {
            return id;
        }
        if (OpenOrganizeList(0) == nullptr) {
            nn::diag::LogVerbose(0, "kivo: shop: the organize screens did not open");
        } else {
            nn::diag::LogVerbose(0, "kivo: shop: the organize screens open on the army");
        }
        state = Organizing;
        return id;
    case Organizing:
        if (!IsOrganizeClosed()) {
            return id;
        }
        MenuBlockFlags[BlockWord] &= ~(1u << BlockBit);
        Kivo::Graphics::SetScreenFadeColour(false, FadeChannel, {0, FadeFrames, FadePriority});
        nn::diag::LogVerbose(1, "kivo: shop: the organize screens have closed; the shop fades back in");
        state = FadeIn;
        return id;
    case FadeIn:
        if (Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) != 1) {
            return id;
        }
        owner_->SetActive(true);
        state = Back;
        return id;
    case Back:
    default:
        return ShopSequenceId{0, static_cast<u8>(id.depth - 1), 0, -1};
    }
}

void DebugSequence::Start(const ShopSequenceStartRecord*) {
    if (owner_->money != nullptr) {
        owner_->money->follow = 1;
    }
    owner_->CloseShopMessage();
    if (owner_->command != nullptr) {
        owner_->command->SetActive(false);
    }
    owner_->SetActive(false);
    for (u64& w : work) {
        w = 0;
    }
    entryOpened = false;
    const i32 command = owner_->CommandUnderCursor();
    if (command == NameEntryCommand) {
        MenuNameInput::OpenParam p;
        p.mode = MenuNameInput::PlayerName;
        p.cancelAllowed = 1;
        entryOpened = MenuNameInput::Open(&p);
    }
    nn::diag::LogVerbose(0, "kivo: shop: the debug sequence starts on command %d (%s)", static_cast<int>(command),
                         entryOpened ? "the name entry opens" : "nothing opens");
}

ShopSequenceId DebugSequence::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Update) {
        return id;
    }
    if (entryOpened && !MenuNameInput::IsDone()) {
        return id;
    }
    if (owner_->command != nullptr) {
        owner_->command->SetActive(true);
    }
    owner_->SetActive(true);
    nn::diag::LogVerbose(0, "kivo: shop: the debug sequence returns to the top menu");
    return ShopSequenceId{0, static_cast<u8>(id.depth - 1), 0, -1};
}

} // namespace Kivo::Application
