#include "kivo/platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "FileLayerTestSupport.h"
#include "kivo/application/core/GameFiber.h"
#include "kivo/platform/GameFileRead.h"
#include "ov/threading/KestoFiberManager.h"

namespace {

using namespace filelayer_test;
using Kivo::Platform::FileCancelled;
using Kivo::Platform::FileDone;
using Kivo::Platform::FileFailed;
using kivo::tools::FileTableFile;
using kivo::tools::FileTableRange;
using kivo::tools::ZipMethod;

// What a load's callbacks saw, and on which threads they ran.
struct LoadRecord {
    std::atomic<int> allocateCalls{0};
    std::atomic<int> receiveCalls{0};
    unsigned long allocateSize = ~0ul;
    unsigned long receiveSize = ~0ul;
    std::vector<u8> received;
    std::vector<u8> buffer;
    std::thread::id allocateThread;
    std::thread::id receiveThread;
    std::thread::id completionThread;
    int completions = 0;

    FileDesc::Allocate Allocate() {
        return [this](unsigned long size) {
            allocateSize = size;
            allocateThread = std::this_thread::get_id();
            buffer.assign(size + 1, 0xEE);
            ++allocateCalls;
            return static_cast<void*>(buffer.data());
        };
    }
    FileDesc::Receive Receive() {
        return [this](void* data, unsigned long size) {
            receiveSize = size;
            receiveThread = std::this_thread::get_id();
            received.assign(static_cast<u8*>(data), static_cast<u8*>(data) + size);
            ++receiveCalls;
        };
    }
    static void Completion(FileDesc*, void* user) {
        auto* r = static_cast<LoadRecord*>(user);
        r->completionThread = std::this_thread::get_id();
        ++r->completions;
    }
};

class FileSystemTest : public FileLayerTest {
protected:
    // File 1001: format 1 stored and deflated, format 2, and the raw original; file 1002
    // names reached by path hash.
    void WriteSampleContent() {
        original = Pattern(3000, 7);
        FileTableFile entry;
        entry.fileId = 1001;
        FileTableRange r;
        r.first = 0;
        r.kind = 5;
        r.elements.push_back(Add("entry/stored.bin", kivo::tools::scrambledZipLocalEntry(original, ZipMethod::Stored)));
        r.elements.push_back(
            Add("entry/deflated.bin", kivo::tools::scrambledZipLocalEntry(original, ZipMethod::Deflate, "d.bin")));
        r.elements.push_back(Add("entry/lz4.bin", kivo::tools::lz4Entry(original)));
        r.elements.push_back(Add("entry/raw.bin", original));
        entry.ranges.push_back(r);
        FileTableFile maps;
        maps.fileId = 1002;
        FileTableRange m;
        m.first = 4;
        m.kind = 0;
        m.elements.push_back(Add("maps/m01.bin", Pattern(100, 3)));
        maps.ranges.push_back(m);
        maps.names.push_back({kivo::tools::FileTablePathHash("maps/m01.bin"), 4});
        WriteTable({entry, maps});
        Write("loose/direct.bin", Pattern(77, 9));
    }

    std::vector<u8> original;
};

TEST_F(FileSystemTest, ReadResolvesThroughTheTableAndOpenThroughTheHashList) {
    WriteSampleContent();
    MountLayer();
    FileDesc* d = fs->Read(1001, 1, 32);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->fileId, 1001);
    EXPECT_EQ(d->index, 1);
    EXPECT_EQ(d->priority, 32);
    EXPECT_EQ(d->path, "rom:/entry/deflated.bin");
    EXPECT_EQ(d->file != nullptr, true);
    d->Release();
    EXPECT_EQ(d->state.load(), 0u);

    FileDesc* byName = fs->Open("maps/m01.bin", 0x2000000);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->fileId, 1002);
    EXPECT_EQ(byName->index, 4);
    EXPECT_EQ(byName->size, 100); // kind 0: the size after the name in the pool
    EXPECT_NE(byName->state.load() & 0x200u, 0u);
    EXPECT_EQ(byName->priority, 0);
    byName->Release();

    FileDesc* direct = fs->Open("loose/direct.bin", 0);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->fileId, 0xFFFF);
    EXPECT_EQ(direct->index, 0xFFFF);
    EXPECT_EQ(direct->pathHash, Kivo::Platform::FileTablePathHash("loose/direct.bin"));
    EXPECT_EQ(direct->size, 77);
    direct->Release();

    EXPECT_EQ(fs->Open("loose/absent.bin", 0), nullptr);
    std::string name;
    fs->GetFileName(1001, 2, &name);
    EXPECT_EQ(name, "entry/lz4.bin");
    fs->GetFileName(1001, 4, &name); // first + count is past the range
    EXPECT_EQ(name, "");
}

TEST_F(FileSystemTest, TablesAnswerInPriorityOrderAndDisabledEntriesAreSkipped) {
    FileTableFile a300{300, false, {{0, 5, {Add("a300.bin", {1})}}}, {}};
    FileTableFile a301{301, false, {{0, 5, {Add("a301.bin", {2})}}}, {}};
    WriteTable({a300, a301});
    FileTableFile b300{300, false, {{0, 5, {Add("b300.bin", {3})}}}, {}};
    FileTableFile b301{301, true, {{0, 5, {Add("b301.bin", {4})}}}, {}};
    WriteTable({b300, b301}, "second/");
    MountLayer();
    Kivo::Platform::FileTable& second = fs->tables[1];
    ASSERT_TRUE(second.Load("second/", true, false, 10));
    fs->EnterTableOrder(&second);

    std::string name;
    fs->GetFileName(300, 0, &name);
    EXPECT_EQ(name, "b300.bin"); // the lower priority value answers; the other is not asked
    fs->GetFileName(301, 0, &name);
    EXPECT_EQ(name, "a301.bin"); // disabled in the first table: the next one answers
    EXPECT_EQ(fs->lastMountedTable, &second);
}

TEST_F(FileSystemTest, ElementKindsGiveTheirSizes) {
    FileTableFile f;
    f.fileId = 50;
    const u8 kinds[] = {0, 1, 2, 3, 4, 5};
    for (u8 k = 0; k < 6; ++k)
        f.ranges.push_back(
            {static_cast<u16>(k * 10),
             kinds[k],
             {{"k" + std::to_string(k) + "a.bin", 1000 + k}, {"k" + std::to_string(k) + "b.bin", 2000 + k}}});
    WriteTable({f});
    MountLayer();
    struct Case {
        u16 index;
        const char* name;
        i32 size;
    };
    const Case cases[] = {
        {0, "k0a.bin", 1000},  {1, "k0b.bin", 2000},  {10, "k1a.bin", 0},    {11, "k1a.bin", 0}, // kind 1 shares
        {21, "k2b.bin", 2002}, {31, "k3b.bin", 2003}, {41, "k4b.bin", 2004}, {51, "k5b.bin", 2005},
    };
    for (const Case& c : cases) {
        Kivo::Platform::FileTable::Element e;
        ASSERT_TRUE(fs->Resolve(50, c.index, &e)) << c.index;
        // Kinds 2 and 3 keep their size over the name reference's upper half; the names of
        // these small tables fit below it.
        EXPECT_STREQ(e.name, c.name) << c.index;
        EXPECT_EQ(e.size, c.size) << c.index;
    }
}

TEST_F(FileSystemTest, LoadSyncDecodesEachFormatIntoTheAllocatedDestination) {
    WriteSampleContent();
    MountLayer();
    struct Case {
        u16 index;
        int format;
        bool decoded; // raw blocks decode to nothing
    };
    const Case cases[] = {{0, 1, true}, {1, 1, true}, {2, 2, true}, {3, 0, false}};
    for (const Case& c : cases) {
        LoadRecord rec;
        FileDesc* d = fs->Read(1001, c.index, 32);
        ASSERT_NE(d, nullptr);
        const u32 raw = d->LoadSync(rec.Allocate(), rec.Receive(), c.format);
        EXPECT_EQ(raw, static_cast<u32>(d->size)) << c.index;
        EXPECT_EQ(d->state.load() & (FileFailed | FileCancelled), 0u) << c.index;
        EXPECT_EQ(rec.allocateCalls, 1) << c.index;
        EXPECT_EQ(rec.receiveCalls, 1) << c.index;
        EXPECT_EQ(rec.allocateSize, c.decoded ? original.size() : 0u) << c.index;
        if (c.decoded) {
            EXPECT_EQ(rec.received, original) << c.index;
        }
        // Synchronous: allocate on the read thread, receive on the decode thread.
        EXPECT_NE(rec.allocateThread, std::this_thread::get_id());
        EXPECT_NE(rec.receiveThread, std::this_thread::get_id());
        EXPECT_NE(rec.allocateThread, rec.receiveThread);
        d->Release();
        EXPECT_EQ(d->tempBuffer, nullptr);
    }

    // A raw read hands over the file as stored.
    FileDesc* d = fs->Read(1001, 3, 32);
    std::vector<u8> bytes(d->size);
    EXPECT_EQ(d->ReadAllSync(bytes.data()), original.size());
    EXPECT_EQ(bytes, original);
    d->Release();
}

TEST_F(FileSystemTest, AsynchronousLoadAllocatesAndCompletesInUpdateAndReceivesOnTheDecodeThread) {
    WriteSampleContent();
    MountLayer();
    LoadRecord rec;
    FileDesc* d = fs->Read(1001, 1, 32);
    ASSERT_NE(d, nullptr);
    d->SetCallback(&LoadRecord::Completion, &rec);
    EXPECT_EQ(d->Setup(rec.Allocate(), rec.Receive(), 1), 0);
    UpdateUntilFinished(fs, d);
    ASSERT_TRUE(d->IsFinished());
    EXPECT_EQ(d->state.load() & FileFailed, 0u);
    EXPECT_EQ(rec.received, original);
    EXPECT_EQ(rec.allocateThread, std::this_thread::get_id());
    EXPECT_NE(rec.receiveThread, std::this_thread::get_id());
    EXPECT_EQ(rec.completions, 1);
    EXPECT_EQ(rec.completionThread, std::this_thread::get_id());
    d->Wait(); // ended: returns at once
    d->Release();
    EXPECT_EQ(d->state.load(), 0u);
    EXPECT_EQ(d->tempBuffer, nullptr);
}

// Each completion starts the next read, as a load group's does, while the read thread goes on
// ending requests: the completions run on the updating thread in the order the reads ended.
TEST_F(FileSystemTest, CompletionsThatStartTheNextReadRunInOrder) {
    WriteSampleContent();
    MountLayer();
    struct Chain {
        FileDesc* desc[3] = {};
        std::vector<u8> sink = std::vector<u8>(64);
        std::vector<int> order;
        std::thread::id thread;
        bool oneThread = true;
        int left = 12;
        static void Completion(FileDesc* d, void* self) {
            auto* c = static_cast<Chain*>(self);
            c->oneThread = c->oneThread && std::this_thread::get_id() == c->thread;
            c->order.push_back(d->index);
            if (--c->left <= 0) return;
            FileDesc* next = c->desc[(d->index + 1) % 3];
            next->Seek(0);
            next->StartRead(c->sink.data(), 16);
        }
    } chain;
    chain.thread = std::this_thread::get_id();
    for (u16 i = 0; i < 3; ++i) {
        chain.desc[i] = fs->Read(1001, i, 32);
        ASSERT_NE(chain.desc[i], nullptr);
        chain.desc[i]->SetCallback(&Chain::Completion, &chain);
    }
    chain.desc[0]->StartRead(chain.sink.data(), 16);
    for (int i = 0; i < 5000 && chain.order.size() < 12; ++i) {
        fs->Update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(chain.order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
    EXPECT_TRUE(chain.oneThread);

    // Two reads ended before one update: the first's completion releases the second request,
    // whose completion then never runs.
    struct Release {
        FileDesc* other = nullptr;
        std::vector<int> order;
        static void Completion(FileDesc* d, void* self) {
            auto* r = static_cast<Release*>(self);
            r->order.push_back(d->index);
            if (r->other != nullptr && r->other != d) r->other->Release();
            r->other = nullptr;
        }
    } release;
    FileDesc* a = chain.desc[0];
    FileDesc* b = chain.desc[1];
    for (FileDesc* d : {a, b}) {
        d->SetCallback(&Release::Completion, &release);
        d->Seek(0);
        d->StartRead(chain.sink.data(), 16);
        for (int i = 0; i < 5000 && !d->IsFinished(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_TRUE(d->IsFinished());
    }
    release.other = b;
    fs->Update();
    EXPECT_EQ(release.order, std::vector<int>{0});
    EXPECT_EQ(b->state.load(), 0u);
    a->Release();
    chain.desc[2]->Release();
}

// A window that closes mid-load waits for its load on the thread that runs the layer's update:
// the wait hands the load its destination itself instead of waiting for an update that cannot
// come.
TEST_F(FileSystemTest, WaitingForALoadWithoutAnUpdateStillEndsIt) {
    WriteSampleContent();
    MountLayer();
    LoadRecord rec;
    FileDesc* d = fs->Read(1001, 1, 32);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Setup(rec.Allocate(), rec.Receive(), 1), 0);
    d->Wait();
    ASSERT_TRUE(d->IsFinished());
    EXPECT_EQ(d->state.load() & FileFailed, 0u);
    EXPECT_EQ(rec.received, original);
    EXPECT_EQ(rec.allocateThread, std::this_thread::get_id());
    d->Release();
}

TEST_F(FileSystemTest, QueueServesByPriorityAndAFullChannelCancelsItsNewestQueuedRequest) {
    FileTableFile f;
    f.fileId = 10;
    FileTableRange r{0, 5, {}};
    for (const char* n : {"gate.bin", "late1.bin", "late2.bin", "first.bin", "chan1.bin", "chan2.bin"})
        r.elements.push_back(Add(n, Pattern(64, 1)));
    f.ranges.push_back(r);
    WriteTable({f});
    MountLayer();
    fs->channelLimit[1] = 1;

    files.Close("gate.bin");
    std::vector<u8> sink(64 * 6);
    FileDesc* gate = fs->Read(10, 0, 32);
    gate->StartRead(sink.data(), 64);
    files.WaitAtGate();
    // With the read thread held: two at 32 in order, one at 0, then two on channel 1.
    FileDesc* late1 = fs->Read(10, 1, 32);
    FileDesc* late2 = fs->Read(10, 2, 32);
    FileDesc* first = fs->Read(10, 3, 0);
    late1->Start(sink.data() + 64);
    late2->Start(sink.data() + 128);
    first->Start(sink.data() + 192);
    LoadRecord c1, c2;
    FileDesc* chan1 = fs->Read(10, 4, 32);
    FileDesc* chan2 = fs->Read(10, 5, 32);
    chan1->channel = chan2->channel = 1;
    chan1->Setup(c1.Allocate(), c1.Receive(), 0);
    chan2->Setup(c2.Allocate(), c2.Receive(), 0);
    EXPECT_EQ(chan1->state.load() & (FileDone | FileCancelled), u32(FileDone | FileCancelled));
    files.Open();

    for (FileDesc* d : {gate, late1, late2, first, chan2})
        UpdateUntilFinished(fs, d);
    const std::vector<std::string> order = files.Order();
    const std::vector<std::string> expected = {"FileTable.bin", "gate.bin",  "first.bin",
                                               "late1.bin",     "late2.bin", "chan2.bin"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(c1.receiveCalls, 0);
    EXPECT_EQ(c2.receiveCalls, 1);
    EXPECT_EQ(chan1->lastStepBytes, 0u);
    for (FileDesc* d : {gate, late1, late2, first, chan1, chan2})
        d->Release();
}

TEST_F(FileSystemTest, SixtyFifthRequestIsRefusedUntilOneIsReleased) {
    WriteSampleContent();
    MountLayer();
    std::vector<FileDesc*> held;
    for (int i = 0; i < 64; ++i) {
        held.push_back(fs->Read(1001, 0, 32));
        ASSERT_NE(held.back(), nullptr) << i;
    }
    EXPECT_EQ(fs->Read(1001, 0, 32), nullptr);
    EXPECT_EQ(fs->Open("loose/direct.bin", 0), nullptr);
    held[17]->Release();
    EXPECT_EQ(fs->Read(1001, 0, 32), held[17]);
    for (FileDesc* d : held)
        d->Release();
}

TEST_F(FileSystemTest, FailedRequestsWakeTheirWaiterRunNoReceiveAndLeaveTheLayerServing) {
    WriteSampleContent();
    std::vector<u8> zip = kivo::tools::zipLocalEntry(original, ZipMethod::Stored);
    zip[18] = 0xFF; // compressed size past the end of the block
    kivo::tools::scrambleBlock(zip);
    std::vector<u8> corrupt = kivo::tools::zipLocalEntry(original, ZipMethod::Deflate);
    for (std::size_t i = 40; i < corrupt.size(); i += 3)
        corrupt[i] ^= 0x5A;
    kivo::tools::scrambleBlock(corrupt);
    FileTableFile bad;
    bad.fileId = 66;
    bad.ranges.push_back({0,
                          5,
                          {Add("bad/truncated.bin", Pattern(50, 1), 5000), Add("bad/zipsizes.bin", zip),
                           Add("bad/deflate.bin", corrupt), Add("bad/lz4short.bin", {1, 2, 3, 4, 5})}});
    FileTableFile good;
    good.fileId = 1001;
    good.ranges.push_back(
        {0, 5, {Add("entry/stored.bin", kivo::tools::scrambledZipLocalEntry(original, ZipMethod::Stored))}});
    WriteTable({bad, good});
    MountLayer();

    struct Case {
        const char* what;
        u16 fileId;
        u16 index;
        int format;
    };
    const Case cases[] = {
        {"missing from the table", 77, 0, 1},   {"truncated file", 66, 0, 0},
        {"zip sizes past the block", 66, 1, 1}, {"corrupt deflate stream", 66, 2, 1},
        {"LZ4 block of 5 bytes", 66, 3, 2},
    };
    for (const Case& c : cases) {
        for (bool async : {false, true}) {
            LoadRecord rec;
            FileDesc* d = fs->Read(c.fileId, c.index, 32);
            ASSERT_NE(d, nullptr) << c.what;
            if (async) {
                d->Setup(rec.Allocate(), rec.Receive(), c.format);
                // The main thread keeps stepping the layer while another thread waits.
                std::atomic<bool> woke{false};
                std::thread waiter([d, &woke] {
                    d->Wait();
                    woke = true;
                });
                for (int i = 0; i < 5000 && !woke; ++i) {
                    fs->Update();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                waiter.join();
                fs->Update();
            } else {
                EXPECT_LT(d->LoadSync(rec.Allocate(), rec.Receive(), c.format), 5000u) << c.what;
            }
            EXPECT_EQ(d->state.load() & (FileDone | FileFailed), u32(FileDone | FileFailed)) << c.what;
            EXPECT_EQ(rec.receiveCalls, 0) << c.what;
            d->Release();

            LoadRecord ok;
            FileDesc* next = fs->Read(1001, 0, 32);
            next->LoadSync(ok.Allocate(), ok.Receive(), 1);
            EXPECT_EQ(ok.received, original) << "after " << c.what;
            next->Release();
        }
    }
    // A load without an allocate callback has nowhere to decode to: it fails, synchronously
    // and asynchronously alike.
    for (bool async : {false, true}) {
        LoadRecord rec;
        FileDesc* d = fs->Read(1001, 0, 32);
        if (async) {
            d->Setup(nullptr, rec.Receive(), 1);
            UpdateUntilFinished(fs, d);
        } else {
            d->LoadSync(nullptr, rec.Receive(), 1);
        }
        EXPECT_EQ(d->state.load() & (FileDone | FileFailed), u32(FileDone | FileFailed));
        EXPECT_EQ(rec.receiveCalls, 0);
        d->Release();
    }
    // The short read reports what arrived.
    FileDesc* d = fs->Read(66, 0, 32);
    std::vector<u8> bytes(5000);
    EXPECT_EQ(d->ReadAllSync(bytes.data()), 50u);
    EXPECT_NE(d->state.load() & FileFailed, 0u);
    d->Release();
}

TEST_F(FileSystemTest, DamagedTablesAreRefusedAtMountNamingTheFile) {
    std::vector<u8> good = kivo::tools::WriteFileTable({{5, false, {{0, 5, {{"x.bin", 4}}}}, {}}});
    const u32 data = good[8] | (good[9] << 8);
    const u32 strings = good[12] | (good[13] << 8);
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    std::vector<u8> b = good;
    b[data] = 0xFF; // name reference far past the pool
    cases.push_back({"name reference", b, "names a string past the end"});
    b = good;
    b.resize(strings + 3); // the name loses its terminator
    cases.push_back({"cut name", b, "without its terminator"});
    b = good;
    b[0x44 + 16] = 0x40; // the range records start past the end
    cases.push_back({"range offset", b, "range records past the end"});
    std::vector<u8> k0 = kivo::tools::WriteFileTable({{5, false, {{0, 0, {{"abcdefg", 4}}}}, {}}});
    k0.resize(k0.size() - 6); // the kind-0 size after the name is cut
    cases.push_back({"kind-0 size", k0, "size past the end"});
    MakeLayer();
    for (const Case& c : cases) {
        Write("FileTable.bin", c.bytes);
        EXPECT_EQ(fs->MountFileTable(nullptr), -1) << c.what;
        EXPECT_NE(fs->LastError().find("file table '" + dir + "/FileTable.bin' is damaged"), std::string::npos)
            << fs->LastError();
        EXPECT_NE(fs->LastError().find(c.reason), std::string::npos) << fs->LastError();
        std::string why;
        EXPECT_FALSE(Kivo::Platform::ProbeFileTable(&why)) << c.what;
    }
    // Every slot is still free: a good table mounts into the first.
    Write("FileTable.bin", good);
    EXPECT_EQ(fs->MountFileTable(nullptr), 0);
}

TEST_F(FileSystemTest, GameFileEntriesReadThroughTheLayerWhileItExists) {
    WriteSampleContent();
    MountLayer();
    struct Out {
        std::vector<u8> bytes;
    } out;
    auto allocate = [](u64 size, void* user) -> void* {
        auto* o = static_cast<Out*>(user);
        o->bytes.assign(size, 0);
        return o->bytes.data();
    };
    auto receive = [](void*, u64, void*) {};
    EXPECT_TRUE(Kivo::Platform::ReadGameFile({1001, 1, 32}, allocate, receive, &out));
    EXPECT_EQ(out.bytes, original);
    EXPECT_TRUE(Kivo::Platform::ReadGameFile({1001, 3, 32, 0}, allocate, receive, &out));
    EXPECT_EQ(out.bytes, original);
    EXPECT_FALSE(Kivo::Platform::ReadGameFile({77, 0, 32}, allocate, receive, &out));
    // By name: the stored entry, descrambled but still packed.
    Write("named/pack.bin", kivo::tools::scrambledZipLocalEntry(original, ZipMethod::Stored, "pack"));
    EXPECT_TRUE(Kivo::Platform::ReadNamedGameFile("named/pack.bin", 32, allocate, receive, &out));
    EXPECT_EQ(out.bytes, kivo::tools::zipLocalEntry(original, ZipMethod::Stored, "pack"));
    DestroyLayer();
    EXPECT_FALSE(Kivo::Platform::ReadGameFile({1001, 1, 32}, allocate, receive, &out));
}

TEST_F(FileSystemTest, DestroyJoinsTheThreadsWithWorkStillQueued) {
    WriteSampleContent();
    MountLayer();
    files.Close("raw.bin");
    std::vector<u8> sink(4000);
    FileDesc* held = fs->Read(1001, 3, 32);
    held->StartRead(sink.data(), 10);
    files.WaitAtGate();
    int completions = 0;
    std::vector<FileDesc*> queued;
    for (u16 i = 0; i < 3; ++i) {
        FileDesc* d = fs->Read(1001, i, 32);
        d->SetCallback([](FileDesc*, void* n) { ++*static_cast<int*>(n); }, &completions);
        d->Start(sink.data());
        queued.push_back(d);
    }
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        files.Open();
    });
    DestroyLayer();
    opener.join();
    EXPECT_EQ(Kivo::Platform::g_fileSystem, nullptr);
    // The threads stopped with three requests queued: each ended cancelled, completion run.
    EXPECT_EQ(completions, 3);
}

TEST_F(FileSystemTest, PrefetchedFileIsServedFromTheCacheAndDuplicatesAreDropped) {
    WriteSampleContent();
    MountLayer();
    ASSERT_TRUE(fs->Prefetch(1001, 3));
    ASSERT_TRUE(fs->Prefetch(1001, 3)); // dropped: the slot is taken already
    Kivo::Platform::FileCache& cache = fs->cache;
    auto loaded = [&] {
        std::lock_guard<std::mutex> guard(cache.mutex);
        int n = 0;
        for (auto& s : cache.slots)
            n += s.state.load() == Kivo::Platform::FileCache::SlotLoaded ? 1 : 0;
        return n;
    };
    auto inserts = [&] {
        std::lock_guard<std::mutex> guard(cache.mutex);
        return cache.insertCalls;
    };
    for (int i = 0; i < 5000 && (loaded() == 0 || inserts() < 2); ++i) {
        fs->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(loaded(), 1);
    EXPECT_EQ(inserts(), 2u);
    EXPECT_EQ(files.Reads("raw.bin"), 1);

    FileDesc* d = fs->Read(1001, 3, 32);
    std::vector<u8> bytes(d->size);
    EXPECT_EQ(d->ReadAllSync(bytes.data()), original.size());
    EXPECT_EQ(bytes, original);
    EXPECT_EQ(files.Reads("raw.bin"), 1); // no platform read: the copy served it
    EXPECT_EQ(cache.hits, 1u);
    EXPECT_EQ(loaded(), 0);
    d->Release();

    // A prefetch of a file that cannot be read leaves no slot behind.
    ASSERT_TRUE(fs->Prefetch(77, 0));
    auto anyInUse = [&] {
        std::lock_guard<std::mutex> guard(cache.mutex);
        for (auto& s : cache.slots)
            if (s.state.load() != Kivo::Platform::FileCache::SlotFree) return true;
        return false;
    };
    for (int i = 0; i < 5000 && (inserts() < 3 || anyInUse()); ++i) {
        fs->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(inserts(), 3u);
    EXPECT_FALSE(anyInUse());
}

TEST_F(FileSystemTest, ALoadQueuedBehindAPrefetchOfItsFileIsServedFromTheCopy) {
    WriteSampleContent();
    MountLayer();
    // The read thread is held on another file while the prefetch and then the load are queued,
    // so the load is served right after the prefetch, before any update has run.
    files.Close("stored.bin");
    std::vector<u8> sink(4000);
    FileDesc* held = fs->Read(1001, 0, 32);
    held->StartRead(sink.data(), 10);
    files.WaitAtGate();
    ASSERT_TRUE(fs->Prefetch(1001, 3));
    FileDesc* d = fs->Read(1001, 3, 32);
    std::vector<u8> bytes(d->size);
    d->StartRead(bytes.data(), static_cast<u32>(d->size));
    files.Open();
    UpdateUntilFinished(fs, d);
    UpdateUntilFinished(fs, held);
    EXPECT_EQ(bytes, original);
    EXPECT_EQ(files.Reads("raw.bin"), 1);
    {
        std::lock_guard<std::mutex> guard(fs->cache.mutex);
        EXPECT_EQ(fs->cache.hits, 1u);
        EXPECT_EQ(fs->cache.hitsWhileLoading, 0u);
    }
    d->Release();
    held->Release();
}

TEST_F(FileSystemTest, SynchronousLoadOnTheGameFiberYieldsItUntilTheLoadEnds) {
    WriteSampleContent();
    MountLayer();
    Ov::Threading::Kesto::KestoFiberManager fibers;
    LoadRecord rec;
    bool loaded = false;
    Ov::Threading::FiberDesc desc;
    desc.name = Ov::String("MainUpdate");
    desc.stackSize = 256 * 1024;
    desc.body = [&] {
        Kivo::Application::t_inGameFiber = true;
        FileDesc* d = fs->Read(1001, 1, 32);
        d->LoadSync(rec.Allocate(), rec.Receive(), 1);
        d->Release();
        loaded = true;
        for (;;)
            Kivo::Application::YieldGameFiber();
    };
    std::shared_ptr<Ov::Threading::Fiber> fiber = fibers.CreateFiber(desc);
    ASSERT_TRUE(fiber);
    fibers.AddFiber(fiber);
    files.Close("deflated.bin");
    Kivo::Application::FiberModeFlag = true;
    fibers.Run();
    // The read is held: the fiber gave the thread back instead of blocking it.
    EXPECT_FALSE(loaded);
    files.WaitAtGate();
    fibers.Run();
    EXPECT_FALSE(loaded);
    files.Open();
    for (int i = 0; i < 5000 && !loaded; ++i) {
        fibers.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Kivo::Application::FiberModeFlag = false;
    EXPECT_TRUE(loaded);
    EXPECT_EQ(rec.received, original);
    fibers.RemoveFiber(fiber);
}

TEST_F(FileSystemTest, StreamRequestsAreServedByTheStreamThreadWhileTheReadThreadIsBusy) {
    WriteSampleContent();
    MountLayer();
    files.Close("raw.bin");
    std::vector<u8> held(100), streamed(100);
    FileDesc* busy = fs->Read(1001, 3, 32);
    busy->StartRead(held.data(), 100);
    files.WaitAtGate();
    FileDesc* stream = fs->Open("maps/m01.bin", 0);
    ASSERT_NE(stream, nullptr);
    stream->MarkStream();
    stream->Seek(10);
    stream->StartRead(streamed.data(), 50);
    UpdateUntilFinished(fs, stream);
    EXPECT_TRUE(stream->IsFinished());
    EXPECT_FALSE(busy->IsFinished());
    EXPECT_EQ(stream->lastStepBytes, 50u);
    const std::vector<u8> file = Pattern(100, 3);
    EXPECT_TRUE(std::equal(file.begin() + 10, file.begin() + 60, streamed.begin()));
    files.Open();
    UpdateUntilFinished(fs, busy);
    busy->Release();
    stream->Release();
}

namespace listing {
std::string g_dir;
i64 SizeOf(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(g_dir + "/" + path, ec);
    return ec ? -1 : static_cast<i64>(n);
}
} // namespace listing

TEST_F(FileSystemTest, AListedContentDirectoryMountsWithItsRangesAndNames) {
    Write("a/0.bin", Pattern(10, 1));
    Write("a/1.bin", Pattern(20, 2));
    Write("a/5.bin", Pattern(30, 3));
    listing::g_dir = dir;
    std::vector<FileTableFile> files;
    std::string why;
    ASSERT_TRUE(kivo::tools::FileTableFromListing({"7/0=a/0.bin", "7/1=a/1.bin", "7/5=a/5.bin", "maps/m.bin@7/5"},
                                                  listing::SizeOf, &files, &why))
        << why;
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].ranges.size(), 2u); // 0-1 and 5
    WriteTable(files);
    MountLayer();
    FileDesc* d = fs->Open("maps/m.bin", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->fileId, 7);
    EXPECT_EQ(d->index, 5);
    EXPECT_EQ(d->size, 30);
    d->Release();
    struct Bad {
        std::vector<std::string> lines;
        const char* reason;
    };
    const Bad bad[] = {{{"7/0=a/none.bin"}, "no such file"},
                       {{"7/0=a/0.bin", "7/0=a/1.bin"}, "listed twice"},
                       {{"x@7/3"}, "does not hold"},
                       {{"70000/0=a/0.bin"}, "not ID/INDEX=PATH"}};
    for (const Bad& b : bad) {
        EXPECT_FALSE(kivo::tools::FileTableFromListing(b.lines, listing::SizeOf, &files, &why));
        EXPECT_NE(why.find(b.reason), std::string::npos) << why;
    }
}

} // namespace
