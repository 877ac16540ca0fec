#pragma once
#include "common/Types.h"

namespace ks::fnd {

// A doubly linked list whose links live in the elements: T derives from
// IntrusiveList<T, Tag>::Node (Tag tells apart several lists an element can be in).
// The list allocates nothing and owns nothing.
template <class T, class Tag = void> class IntrusiveList {
public:
    class Node {
    public:
        Node() = default;
        // Links are not copied: a copy is in no list.
        Node(const Node&) {}
        Node& operator=(const Node&) { return *this; }

        T* getNext() const { return m_next != nullptr ? toElement(m_next) : nullptr; }
        T* getPrev() const { return m_prev != nullptr ? toElement(m_prev) : nullptr; }

    private:
        friend class IntrusiveList;
        Node* m_next = nullptr;
        Node* m_prev = nullptr;
    };

    class Iterator {
    public:
        explicit Iterator(Node* n) : m_node(n) {}
        T& operator*() const { return *toElement(m_node); }
        T* operator->() const { return toElement(m_node); }
        Iterator& operator++() {
            m_node = m_node->m_next;
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_node == o.m_node; }
        bool operator!=(const Iterator& o) const { return m_node != o.m_node; }

    private:
        Node* m_node;
    };

    IntrusiveList() = default;
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    void pushBack(T* element) {
        Node* n = toNode(element);
        if (m_tail != nullptr) {
            n->m_next = nullptr;
            n->m_prev = m_tail;
            m_tail->m_next = n;
            m_tail = n;
        } else {
            n->m_next = m_head;
            n->m_prev = nullptr;
            m_head = n;
            m_tail = n;
        }
        ++m_count;
    }

    void pushFront(T* element) {
        Node* n = toNode(element);
        n->m_prev = nullptr;
        n->m_next = m_head;
        if (m_head != nullptr)
            m_head->m_prev = n;
        else
            m_tail = n;
        m_head = n;
        ++m_count;
    }

    // False when the element is not linked (not the head and without neighbours).
    bool remove(T* element) {
        Node* n = toNode(element);
        if (n != m_head && n->m_next == nullptr && n->m_prev == nullptr) return false;
        if (n->m_prev != nullptr)
            n->m_prev->m_next = n->m_next;
        else
            m_head = n->m_next;
        if (n->m_next != nullptr)
            n->m_next->m_prev = n->m_prev;
        else
            m_tail = n->m_prev;
        n->m_next = nullptr;
        n->m_prev = nullptr;
        --m_count;
        return true;
    }

    T* popFront() {
        if (m_head == nullptr) return nullptr;
        T* e = toElement(m_head);
        remove(e);
        return e;
    }

    // Unlinks every element.
    void clear() {
        while (m_head != nullptr)
            popFront();
    }

    bool contains(const T* element) const {
        for (Node* n = m_head; n != nullptr; n = n->m_next)
            if (toElement(n) == element) return true;
        return false;
    }

    T* front() const { return m_head != nullptr ? toElement(m_head) : nullptr; }
    T* back() const { return m_tail != nullptr ? toElement(m_tail) : nullptr; }
    u64 size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    Iterator begin() const { return Iterator(m_head); }
    Iterator end() const { return Iterator(nullptr); }

private:
    static Node* toNode(T* e) { return static_cast<Node*>(e); }
    static T* toElement(Node* n) { return static_cast<T*>(n); }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    u64 m_count = 0;
};

} // namespace ks::fnd
