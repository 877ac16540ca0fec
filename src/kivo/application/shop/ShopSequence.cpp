#include "kivo/application/shop/ShopSequence.h"

#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 DecideEvent = 2, DisabledDecideEvent = 14;
constexpr i32 LeaveCommand = 7, SellCommand = 1, EmployCommand = 2;
constexpr u8 EmployIndex = 3;

} // namespace

ISequenceProcessObject* ShopSequenceSwitch::At(const ShopSequenceId& id) const {
    if (id.index >= ShopSequenceCount || id.depth > 1) {
        return nullptr;
    }
    return table[id.index][id.depth];
}

void ShopSequenceSwitch::Begin() {
    pending = 0;
    waited = 0;
    current = next = ShopSequenceId{0, 0, 0, -1};
    if (ISequenceProcessObject* top = Current()) {
        top->Start(nullptr);
    }
}

void ShopSequenceSwitch::StartNow(const ShopSequenceId& to, i32 parameter) {
    const ShopSequenceStartRecord arg{current, parameter};
    if (to.index == 0 && onTopStarted != nullptr) {
        onTopStarted();
    }
    current = next = to;
    pending = 0;
    waited = 0;
    if (ISequenceProcessObject* s = Current()) {
        s->Start(&arg);
    }
}

u64 ShopSequenceSwitch::Update(const Framework::WindowMsg& msg) {
    ISequenceProcessObject* cur = Current();
    if (cur == nullptr) {
        return 0;
    }
    if (pending == 0) {
        const ShopSequenceId n = cur->Procedure(msg);
        // An index past the table other than "no change" changes nothing either.
        if (n.index == ShopNoChange || n.Same(current) || At(n) == nullptr) {
            return 0;
        }
        next = n;
        // The top's Finish is its farewell: leaving it for a command must not say goodbye.
        if (current.index != 0) {
            cur->Finish();
        }
        pending = 1;
        return 0;
    }
    if (waited < LeaveWait && current.index != 0) {
        ++waited;
        return 0;
    }
    StartNow(next, next.parameter);
    return 2;
}

u64 ShopSequenceSwitch::CommandEvent(const Framework::WindowMsg& msg, u32 event, i32 commandType) {
    ISequenceProcessObject* cur = Current();
    if (cur == nullptr) {
        return 0;
    }
    // A switch under way: the sequence being left has finished once and must not again.
    if (pending != 0) {
        return 0;
    }
    if (current.index != 0 && event == DecideEvent) {
        if (commandType == LeaveCommand) {
            cur->Finish();
            StartNow(ShopSequenceId{0, static_cast<u8>(current.depth - 1), 0, -1}, next.parameter);
            if (ISequenceProcessObject* top = Current()) {
                (void)top->Procedure(msg);
            }
            return 2;
        }
        ShopSequenceId to{static_cast<u8>(commandType + 1), 1, 0, -1};
        if (commandType + 1 == next.index) {
            to = ShopSequenceId{0, static_cast<u8>(next.depth - 1), 0, -1};
        }
        // Commands past the table (8 and 9 on the side list) have no sequence here.
        if (commandType < 0 || At(to) == nullptr) {
            return 0;
        }
        next = to;
        cur->Finish();
        pending = 1;
        return 2;
    }
    if (current.index != 0 && event == DisabledDecideEvent) {
        if (commandType == EmployCommand) {
            cur->Finish();
            StartNow(ShopSequenceId{EmployIndex, 1, 0, -1}, -1);
            return 2;
        }
        if (commandType == SellCommand && onSellRefused != nullptr) {
            onSellRefused();
        }
        return 0;
    }
    const ShopSequenceId n = cur->Procedure(msg);
    if (n.index == ShopNoChange) {
        return 0;
    }
    if (n.Same(current)) {
        return 2;
    }
    if (At(n) == nullptr) {
        return 0;
    }
    next = n;
    if (current.index != 0) {
        cur->Finish();
    }
    pending = 1;
    return 2;
}

} // namespace Kivo::Application
