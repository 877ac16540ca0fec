#pragma once
// Event fan-out: a transactor keeps the listeners of one handler interface H in the order
// they registered and calls them in that order. Every transactor of H is also linked into
// one global list of H, through which handlers can join an event group.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"

namespace ks::util {

// The listener side; H derives from IEventListener<H>.
template <class H> class IEventListener {
protected:
    IEventListener() = default;
    ~IEventListener() = default;
};

// How a transactor enters the global list of its handler type.
enum class EventRegistration {
    Checked,      // only when its registered flag is clear
    UniqueInList, // only when it is not in the list yet (the flag is not consulted)
    Unchecked,    // always appended
};

template <class H> class EventTransactor : public ks::fnd::IntrusiveList<EventTransactor<H>>::Node {
public:
    using TransactorList = ks::fnd::IntrusiveList<EventTransactor<H>>;

    explicit EventTransactor(ks::memory::MemoryPool* allocator = nullptr,
                             EventRegistration form = EventRegistration::Checked)
        : m_allocator(allocator) {
        m_sentinel.prev = &m_sentinel;
        m_sentinel.next = &m_sentinel;
        m_sentinel.listener = nullptr;
        RegisterEventTransactor(this, form);
    }

    virtual ~EventTransactor() {
        if (m_registered) {
            getTransactorList().remove(this);
            m_registered = false;
        }
        clearListeners();
    }

    EventTransactor(const EventTransactor&) = delete;
    EventTransactor& operator=(const EventTransactor&) = delete;

    // Appends the listener; false when it is already present or no node could be allocated.
    bool addListener(H* listener) {
        if (listener == nullptr || hasListener(listener)) return false;
        return appendNode(listener);
    }

    // Unlinks and releases every node of the listener (during a dispatch: once it is over).
    void removeListener(H* listener) {
        if (listener == nullptr) return;
        ListenerNode* n = m_sentinel.next;
        while (n != &m_sentinel) {
            ListenerNode* next = n->next;
            if (n->listener == listener) dropNode(n);
            n = next;
        }
    }

    bool hasListener(const H* listener) const {
        if (listener == nullptr) return false;
        for (const ListenerNode* n = m_sentinel.next; n != &m_sentinel; n = n->next)
            if (n->listener == listener) return true;
        return false;
    }

    // Calls f(H&) on every listener from the first registered to the last. A listener may
    // add or remove listeners (itself or others) from inside the call: a removed one is not
    // called any more, an added one is called in this round too, and the nodes of removed
    // listeners are released when the outermost dispatch ends.
    template <class F> void dispatch(F&& f) {
        struct Depth {
            EventTransactor& t;
            explicit Depth(EventTransactor& t) : t(t) { ++t.m_dispatchDepth; }
            ~Depth() {
                if (--t.m_dispatchDepth == 0) t.releaseDroppedNodes();
            }
        } depth(*this);
        for (ListenerNode* n = m_sentinel.next; n != &m_sentinel; n = n->next)
            if (n->listener != nullptr) f(*n->listener);
    }

    u64 getListenerCount() const { return m_count; }
    ks::memory::MemoryPool* getAllocator() const { return m_allocator; }
    u32 getGroup() const { return m_group; }
    bool isRegistered() const { return m_registered != 0; }

    // The global list of every transactor of H, built on first use.
    static TransactorList& getTransactorList() {
        static TransactorList list;
        return list;
    }

    // Appends the transactor to the global list of its type (made on first use) as its form
    // allows, in group 0; a constructed transactor is registered already.
    static void RegisterEventTransactor(EventTransactor* t, EventRegistration form = EventRegistration::Checked) {
        if (t != nullptr) t->registerTransactor(0, form);
    }

    // The first transactor of the group in the global list, or null.
    static EventTransactor* findGroup(u32 group) {
        for (EventTransactor& t : getTransactorList())
            if (t.m_group == group) return &t;
        return nullptr;
    }

    // Adds the handler to the first transactor of the group; false when there is none, the
    // handler is there already or no node could be allocated.
    static bool addListenerToGroup(u32 group, H* listener) {
        EventTransactor* t = findGroup(group);
        if (t == nullptr) return false;
        return t->addListener(listener);
    }

    // Moves every node of the handler out of the first transactor of the group (runs of
    // adjacent nodes at once) and releases them.
    static void removeListenerFromGroup(u32 group, H* listener) {
        EventTransactor* t = findGroup(group);
        if (t == nullptr || listener == nullptr) return;
        if (t->m_dispatchDepth != 0) {
            t->removeListener(listener);
            return;
        }
        ListenerNode removed;
        removed.prev = &removed;
        removed.next = &removed;
        removed.listener = nullptr;
        ListenerNode* n = t->m_sentinel.next;
        while (n != &t->m_sentinel) {
            if (n->listener != listener) {
                n = n->next;
                continue;
            }
            ListenerNode* first = n;
            ListenerNode* last = n;
            u64 run = 1;
            while (last->next != &t->m_sentinel && last->next->listener == listener) {
                last = last->next;
                ++run;
            }
            ListenerNode* after = last->next;
            first->prev->next = after;
            after->prev = first->prev;
            t->m_count -= run;
            first->prev = removed.prev;
            last->next = &removed;
            removed.prev->next = first;
            removed.prev = last;
            n = after;
        }
        n = removed.next;
        while (n != &removed) {
            ListenerNode* next = n->next;
            t->releaseNode(n);
            n = next;
        }
    }

private:
    struct ListenerNode {
        ListenerNode* prev;
        ListenerNode* next;
        H* listener;
    };

    void registerTransactor(u32 group, EventRegistration form) {
        TransactorList& list = getTransactorList();
        switch (form) {
        case EventRegistration::Checked:
            if (m_registered) return;
            break;
        case EventRegistration::UniqueInList:
            if (list.contains(this)) return;
            break;
        case EventRegistration::Unchecked:
            break;
        }
        m_group = group;
        m_registered = 1;
        list.pushBack(this);
    }

    bool appendNode(H* listener) {
        void* mem = m_allocator != nullptr ? m_allocator->allocate(sizeof(ListenerNode), 16)
                                           : ks::memory::cheap::AlignedAlloc(16, sizeof(ListenerNode));
        if (mem == nullptr) return false;
        ListenerNode* n = static_cast<ListenerNode*>(mem);
        n->listener = listener;
        n->next = &m_sentinel;
        n->prev = m_sentinel.prev;
        m_sentinel.prev->next = n;
        m_sentinel.prev = n;
        ++m_count;
        return true;
    }

    void unlink(ListenerNode* n) {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        --m_count;
    }

    // Outside a dispatch the node goes at once; inside one it stays linked, with no listener,
    // so that the walk can step over it.
    void dropNode(ListenerNode* n) {
        if (m_dispatchDepth == 0) {
            unlink(n);
            releaseNode(n);
            return;
        }
        n->listener = nullptr;
        --m_count;
        m_hasDroppedNodes = true;
    }

    void releaseDroppedNodes() {
        if (!m_hasDroppedNodes) return;
        m_hasDroppedNodes = false;
        ListenerNode* n = m_sentinel.next;
        while (n != &m_sentinel) {
            ListenerNode* next = n->next;
            if (n->listener == nullptr) {
                n->prev->next = n->next;
                n->next->prev = n->prev;
                releaseNode(n);
            }
            n = next;
        }
    }

    void releaseNode(ListenerNode* n) {
        if (m_allocator != nullptr)
            m_allocator->free(n);
        else
            ks::memory::cheap::Free(n);
    }

    void clearListeners() {
        ListenerNode* n = m_sentinel.next;
        while (n != &m_sentinel) {
            ListenerNode* next = n->next;
            releaseNode(n);
            n = next;
        }
        m_sentinel.prev = &m_sentinel;
        m_sentinel.next = &m_sentinel;
        m_count = 0;
    }

    ListenerNode m_sentinel;
    u64 m_count = 0;
    ks::memory::MemoryPool* m_allocator;
    u32 m_group = 0;
    u32 m_dispatchDepth = 0;
    bool m_hasDroppedNodes = false;
    u8 m_registered = 0;
};

} // namespace ks::util
