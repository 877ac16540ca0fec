#pragma once
// A singly linked list through a link inside its elements, with a tail for appending in order.
#include "common/Types.h"

namespace ks::fnd {

template <typename T> class IntrusiveSinglyList {
public:
    class Node {
    public:
        T* nextNode() const { return next; }

    private:
        friend class IntrusiveSinglyList;
        T* next = nullptr;
    };

    void pushBack(T* item) {
        static_cast<Node*>(item)->next = nullptr;
        if (tail == nullptr)
            head = item;
        else
            static_cast<Node*>(tail)->next = item;
        tail = item;
        ++count;
    }
    void clear() {
        for (T* p = head; p != nullptr;) {
            T* n = static_cast<Node*>(p)->next;
            static_cast<Node*>(p)->next = nullptr;
            p = n;
        }
        head = tail = nullptr;
        count = 0;
    }
    T* front() const { return head; }
    u32 size() const { return count; }
    bool empty() const { return count == 0; }

private:
    T* head = nullptr;
    T* tail = nullptr;
    u32 count = 0;
};

} // namespace ks::fnd
