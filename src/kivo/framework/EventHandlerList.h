#pragma once
// A growable list of handler pointers in the system memory area: handlers register and leave;
// the owner calls each registered handler in registration order.
#include "common/Types.h"
#include "ov/memory/Memory.h"

#include <cstring>

namespace Kivo::Framework {

template <class Handler> class EventHandlerList {
public:
    EventHandlerList() = default;
    EventHandlerList(const EventHandlerList&) = delete;
    EventHandlerList& operator=(const EventHandlerList&) = delete;
    ~EventHandlerList() { Ov::Memory::Free(begin_); }

    // False when the list could not grow; the handler is then not registered. A full list grows
    // to twice its capacity or to one more than its size, whichever is larger.
    bool Add(Handler* handler) {
        if (end_ == capacity_) {
            const u64 count = u64(end_ - begin_);
            const u64 capacity = u64(capacity_ - begin_);
            constexpr u64 Largest = ~u64(0) / sizeof(Handler*);
            if (count >= Largest) return false;
            u64 grown = capacity > Largest / 2 ? Largest : capacity * 2;
            if (grown < count + 1) grown = count + 1;
            auto* block = static_cast<Handler**>(Ov::Memory::Allocate(
                grown * sizeof(Handler*), alignof(Handler*), Ov::Memory::MS_sys, "Framework/EventHandlerList", 0));
            if (block == nullptr) return false;
            if (count != 0) std::memcpy(block, begin_, count * sizeof(Handler*));
            Ov::Memory::Free(begin_);
            begin_ = block;
            end_ = block + count;
            capacity_ = block + grown;
        }
        *end_++ = handler;
        return true;
    }
    // Erases the first entry equal to `handler`; the later ones move up.
    void Remove(Handler* handler) {
        for (Handler** p = begin_; p != end_; ++p) {
            if (*p != handler) continue;
            std::memmove(p, p + 1, u64(end_ - p - 1) * sizeof(Handler*));
            --end_;
            return;
        }
    }

    Handler** begin() const { return begin_; }
    Handler** end() const { return end_; }
    u64 size() const { return u64(end_ - begin_); }
    u64 capacity() const { return u64(capacity_ - begin_); }

private:
    Handler** begin_ = nullptr;
    Handler** end_ = nullptr;
    Handler** capacity_ = nullptr;
};

} // namespace Kivo::Framework
