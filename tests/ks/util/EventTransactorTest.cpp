#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks/memory/MemoryPool.h"
#include "ks/util/EventTransactor.h"

namespace {

struct TestHandler : ks::util::IEventListener<TestHandler> {
    explicit TestHandler(const char* n, std::string* log) : name(n), log(log) {}
    void onEvent() { *log += name; }
    const char* name;
    std::string* log;
};
using Transactor = ks::util::EventTransactor<TestHandler>;

// A real dlmalloc-style pool over a small buffer, like the system's callback pool.
class CallbackPool {
public:
    CallbackPool() {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = m_block;
        desc.size = sizeof(m_block);
        desc.name = "test callback pool";
        m_pool = ks::memory::createMemoryPool(desc);
    }
    ~CallbackPool() { m_pool->~MemoryPool(); }
    ks::memory::MemoryPool* get() const { return m_pool; }

private:
    alignas(16) unsigned char m_block[4096];
    ks::memory::MemoryPool* m_pool;
};

std::string Fire(Transactor& t) {
    std::string log;
    t.dispatch([&](TestHandler& h) {
        std::string* keep = h.log;
        h.log = &log;
        h.onEvent();
        h.log = keep;
    });
    return log;
}

TEST(EventTransactorTest, RegistrationOrderDuplicatesAndReAdding) {
    CallbackPool pool;
    std::string unused;
    TestHandler a("A", &unused), b("B", &unused), c("C", &unused);
    {
        Transactor t(pool.get());
        EXPECT_TRUE(t.addListener(&a));
        EXPECT_TRUE(t.addListener(&b));
        EXPECT_TRUE(t.addListener(&c));
        EXPECT_FALSE(t.addListener(&b)); // already there: one node only
        EXPECT_EQ(t.getListenerCount(), 3u);
        EXPECT_EQ(Fire(t), "ABC");

        t.removeListener(&b);
        EXPECT_EQ(Fire(t), "AC");
        EXPECT_TRUE(t.addListener(&b));
        EXPECT_EQ(Fire(t), "ACB");
        EXPECT_EQ(t.getListenerCount(), 3u);
        // Nodes come from the pool, aligned to 16.
        EXPECT_EQ(pool.get()->getAllocationCount(), 3u);
        t.removeListener(&c);
        EXPECT_EQ(pool.get()->getAllocationCount(), 2u);
        EXPECT_FALSE(t.addListener(nullptr));
    }
    // The destructor releases the remaining nodes.
    EXPECT_EQ(pool.get()->getAllocationCount(), 0u);
}

TEST(EventTransactorTest, WithoutAPoolNodesComeFromTheCHeap) {
    std::string unused;
    TestHandler a("A", &unused), b("B", &unused);
    Transactor t;
    t.addListener(&a);
    t.addListener(&b);
    EXPECT_EQ(Fire(t), "AB");
    t.removeListener(&a);
    t.removeListener(&a); // absent: nothing happens
    EXPECT_EQ(Fire(t), "B");
}

TEST(EventTransactorTest, AListenerMayRemoveItselfWhileCalled) {
    std::string unused;
    TestHandler a("A", &unused), b("B", &unused), c("C", &unused);
    Transactor t;
    t.addListener(&a);
    t.addListener(&b);
    t.addListener(&c);
    std::string log;
    t.dispatch([&](TestHandler& h) {
        log += h.name;
        if (&h == &b) t.removeListener(&b);
    });
    EXPECT_EQ(log, "ABC");
    EXPECT_EQ(Fire(t), "AC");
}

// While B is called it changes the list; the round goes on safely, what was removed is not
// called again, and its nodes are back in the pool once the round is over.
TEST(EventTransactorTest, ListenersMayChangeTheListDuringADispatch) {
    std::string unused;
    TestHandler a("A", &unused), b("B", &unused), c("C", &unused), d("D", &unused);
    struct Case {
        const char* what;
        void (*act)(Transactor& t, TestHandler& a, TestHandler& c, TestHandler& d);
        const char* round;
        const char* next;
    };
    const Case cases[] = {
        {"removes the next one",
         [](Transactor& t, TestHandler&, TestHandler& c, TestHandler&) { t.removeListener(&c); }, "AB", "AB"},
        {"removes the one before",
         [](Transactor& t, TestHandler& a, TestHandler&, TestHandler&) { t.removeListener(&a); }, "ABC", "BC"},
        {"removes the next one from its group",
         [](Transactor& t, TestHandler&, TestHandler& c, TestHandler&) {
             Transactor::removeListenerFromGroup(t.getGroup(), &c);
         },
         "AB", "AB"},
        {"removes the next one and adds it again",
         [](Transactor& t, TestHandler&, TestHandler& c, TestHandler&) {
             t.removeListener(&c);
             t.addListener(&c);
         },
         "ABC", "ABC"},
        {"adds one", [](Transactor& t, TestHandler&, TestHandler&, TestHandler& d) { t.addListener(&d); }, "ABCD",
         "ABCD"},
        {"dispatches again and removes in there",
         [](Transactor& t, TestHandler&, TestHandler& c, TestHandler&) {
             t.dispatch([&](TestHandler& h) {
                 if (&h == &c) t.removeListener(&c);
             });
         },
         "AB", "AB"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CallbackPool pool;
        const u64 baseline = pool.get()->getAllocationCount();
        {
            Transactor t(pool.get());
            for (TestHandler* h : {&a, &b, &c})
                ASSERT_TRUE(t.addListener(h));
            std::string log;
            bool acted = false;
            t.dispatch([&](TestHandler& h) {
                log += h.name;
                if (&h == &b && !acted) {
                    acted = true;
                    k.act(t, a, c, d);
                }
            });
            EXPECT_EQ(log, k.round);
            EXPECT_EQ(t.getListenerCount(), std::string(k.next).size());
            EXPECT_EQ(pool.get()->getAllocationCount(), baseline + t.getListenerCount());
            EXPECT_EQ(Fire(t), k.next);
        }
        EXPECT_EQ(pool.get()->getAllocationCount(), baseline);
    }
}

TEST(EventTransactorTest, TransactorsJoinAndLeaveTheGlobalListOfTheirType) {
    Transactor::TransactorList& list = Transactor::getTransactorList();
    u64 before = list.size();
    {
        Transactor first;
        Transactor second;
        EXPECT_TRUE(first.isRegistered());
        EXPECT_EQ(first.getGroup(), 0u);
        EXPECT_EQ(list.size(), before + 2);
        EXPECT_EQ(list.back(), &second);
    }
    EXPECT_EQ(list.size(), before);
}

struct FormHandler : ks::util::IEventListener<FormHandler> {};
using FormTransactor = ks::util::EventTransactor<FormHandler>;

TEST(EventTransactorTest, EveryRegistrationFormEntersTheListOnceAndLeavesIt) {
    FormTransactor::TransactorList& list = FormTransactor::getTransactorList();
    u64 before = list.size();
    const ks::util::EventRegistration forms[] = {ks::util::EventRegistration::Checked,
                                                 ks::util::EventRegistration::UniqueInList,
                                                 ks::util::EventRegistration::Unchecked};
    for (ks::util::EventRegistration form : forms) {
        {
            FormTransactor t(nullptr, form);
            EXPECT_TRUE(t.isRegistered());
            EXPECT_TRUE(list.contains(&t));
            EXPECT_EQ(list.size(), before + 1);
        }
        EXPECT_EQ(list.size(), before);
    }
}

TEST(EventTransactorTest, GroupAddAndRemoveUseTheFirstTransactorOfTheGroup) {
    CallbackPool pool;
    std::string unused;
    TestHandler a("A", &unused), b("B", &unused);
    Transactor::TransactorList& list = Transactor::getTransactorList();
    ASSERT_EQ(list.size(), 0u) << "another transactor of this handler type is still alive";
    Transactor groupOwner(pool.get());
    Transactor later;
    EXPECT_EQ(Transactor::findGroup(0), &groupOwner);
    EXPECT_EQ(Transactor::findGroup(1), nullptr);
    EXPECT_FALSE(Transactor::addListenerToGroup(1, &a));

    EXPECT_TRUE(Transactor::addListenerToGroup(0, &a));
    EXPECT_FALSE(Transactor::addListenerToGroup(0, &a));
    EXPECT_TRUE(Transactor::addListenerToGroup(0, &b));
    EXPECT_EQ(Fire(groupOwner), "AB");
    EXPECT_EQ(later.getListenerCount(), 0u);
    EXPECT_EQ(pool.get()->getAllocationCount(), 2u);

    Transactor::removeListenerFromGroup(0, &a);
    EXPECT_EQ(Fire(groupOwner), "B");
    EXPECT_EQ(groupOwner.getListenerCount(), 1u);
    EXPECT_EQ(pool.get()->getAllocationCount(), 1u);
    Transactor::removeListenerFromGroup(0, &a); // absent
    Transactor::removeListenerFromGroup(0, &b);
    EXPECT_EQ(groupOwner.getListenerCount(), 0u);
    EXPECT_EQ(pool.get()->getAllocationCount(), 0u);
}

} // namespace
