#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/OwnedBlocks.h"
#include "ks/fnd/ScopedBuffer.h"
#include "ks/fnd/Singleton.h"

namespace {

struct Item : ks::fnd::IntrusiveList<Item>::Node {
    explicit Item(int v) : value(v) {}
    int value;
};

std::vector<int> Values(const ks::fnd::IntrusiveList<Item>& list) {
    std::vector<int> out;
    for (const Item& i : list)
        out.push_back(i.value);
    return out;
}

TEST(IntrusiveListTest, PushRemoveKeepsLinksHeadTailAndCount) {
    ks::fnd::IntrusiveList<Item> list;
    Item a(1), b(2), c(3), d(4);
    list.pushBack(&a);
    list.pushBack(&b);
    list.pushBack(&c);
    list.pushFront(&d);
    EXPECT_EQ(Values(list), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(list.size(), 4u);

    struct Case {
        Item* node;
        std::vector<int> after;
    };
    // Middle, head, tail, then the only node.
    const Case cases[] = {{&b, {4, 1, 3}}, {&d, {1, 3}}, {&c, {1}}, {&a, {}}};
    for (const Case& k : cases) {
        EXPECT_TRUE(list.remove(k.node)) << k.node->value;
        EXPECT_EQ(Values(list), k.after);
        EXPECT_EQ(list.size(), k.after.size());
        EXPECT_EQ(k.node->getNext(), nullptr);
        EXPECT_EQ(k.node->getPrev(), nullptr);
    }
    EXPECT_EQ(list.front(), nullptr);
    EXPECT_EQ(list.back(), nullptr);
    EXPECT_TRUE(list.empty());

    // Backwards links survive the removals.
    list.pushBack(&a);
    list.pushBack(&b);
    list.pushBack(&c);
    list.remove(&b);
    EXPECT_EQ(list.back()->getPrev(), &a);
    EXPECT_EQ(list.front()->getNext(), &c);
}

TEST(IntrusiveListTest, RemovingAnUnlinkedNodeAnswersFalse) {
    ks::fnd::IntrusiveList<Item> list;
    Item a(1), b(2), stranger(9);
    EXPECT_FALSE(list.remove(&stranger)); // empty list
    list.pushBack(&a);
    list.pushBack(&b);
    EXPECT_FALSE(list.remove(&stranger));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
    EXPECT_TRUE(list.remove(&a));
    EXPECT_FALSE(list.remove(&a)); // twice
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.popFront(), &b);
    EXPECT_EQ(list.popFront(), nullptr);
}

struct Tracked : ks::fnd::IntrusiveRefCounter {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

TEST(IntrusiveRefCounterTest, TheLastReleaseDeletes) {
    int deaths = 0;
    auto* t = new Tracked(&deaths);
    t->addReference();
    t->addReference();
    EXPECT_EQ(t->getReferenceCount(), 2);
    EXPECT_FALSE(t->releaseReference());
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(t->releaseReference());
    EXPECT_EQ(deaths, 1);

    {
        ks::fnd::RefPtr<Tracked> p(new Tracked(&deaths));
        ks::fnd::RefPtr<Tracked> q = p;
        EXPECT_EQ(p->getReferenceCount(), 2);
        ks::fnd::RefPtr<Tracked> r(static_cast<ks::fnd::RefPtr<Tracked>&&>(q));
        EXPECT_FALSE(q);
        EXPECT_EQ(r->getReferenceCount(), 2);
        p.reset();
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2);
}

struct Counted : ks::fnd::Singleton<Counted> {
    Counted() { ++constructions; }
    static inline int constructions = 0;
    int value = 7;
};

struct Owned : ks::fnd::SingletonPtr<Owned> {
    int value = 3;
};

TEST(SingletonTest, BuiltOnceOnFirstUseAndPublishedByOwner) {
    EXPECT_EQ(Counted::peekInstance(), nullptr);
    Counted& a = Counted::getInstance();
    Counted& b = Counted::getInstance();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(Counted::constructions, 1);
    EXPECT_EQ(Counted::peekInstance(), &a);

    EXPECT_EQ(Owned::getInstance(), nullptr);
    {
        Owned o;
        EXPECT_EQ(Owned::getInstance(), &o);
        EXPECT_EQ(Owned::getInstance()->value, 3);
    }
    EXPECT_EQ(Owned::getInstance(), nullptr);
}

struct Recorder {
    static inline std::vector<std::string> log;
};
struct Single {
    ~Single() { Recorder::log.push_back("object"); }
};
struct ElemA {
    ~ElemA() { Recorder::log.push_back("first"); }
};
struct ElemB {
    ~ElemB() { Recorder::log.push_back("second"); }
};
struct ElemD {
    ~ElemD() { Recorder::log.push_back("fourth"); }
};

TEST(OwnedBlocksTest, ObjectThenSecondFirstAndFourthArrays) {
    Recorder::log.clear();
    ElemA* first = new ElemA[1];
    ElemB* second = new ElemB[1];
    Single* object = new Single;
    ElemD* fourth = new ElemD[1];
    ks::fnd::releaseOwnedBlocks(first, second, object, fourth);
    EXPECT_EQ(Recorder::log, (std::vector<std::string>{"object", "second", "first", "fourth"}));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(fourth, nullptr);
    // Already released blocks are skipped.
    ks::fnd::releaseOwnedBlocks(first, second, object, fourth);
    EXPECT_EQ(Recorder::log.size(), 4u);
}

struct CountingDeleter {
    static inline int calls = 0;
    void operator()(unsigned char* p) const {
        ++calls;
        delete[] p;
    }
};

TEST(ScopedBufferTest, ReleasesOnceAndNotAfterRelease) {
    CountingDeleter::calls = 0;
    {
        ks::fnd::ScopedBuffer<unsigned char, CountingDeleter> b(new unsigned char[8]);
        b.reset(new unsigned char[4]);
        EXPECT_EQ(CountingDeleter::calls, 1);
    }
    EXPECT_EQ(CountingDeleter::calls, 2);
    unsigned char* kept = nullptr;
    {
        ks::fnd::ScopedBuffer<unsigned char, CountingDeleter> b(new unsigned char[8]);
        kept = b.release();
        ks::fnd::ScopedBuffer<unsigned char, CountingDeleter> empty;
    }
    EXPECT_EQ(CountingDeleter::calls, 2);
    delete[] kept;
}

} // namespace
