#include <memory>

#include "FwTestSupport.h"

#include "ks/fio/FileIO.h"
#include "ks/fio/FileIOManager.h"
#include "ks/fio/FileStream.h"
#include "ks/fw/EffectModule.h"
#include "ks/fw/FileSystemModule.h"
#include "ks/fw/FontModule.h"
#include "ks/fw/GfxSystemModule.h"
#include "ks/gfx/Gfx.h"
#include "ks/fw/InputControlModule.h"
#include "ks/fw/LayoutModule.h"
#include "ks/fw/SaveDataModule.h"
#include "ks/fw/TaskSystemModule.h"
#include "ks/fw/TextModule.h"
#include "nn/os/Thread.h"

namespace ks::fw::test {
namespace {

template <class T, class Desc> Module* makeKind(ks::memory::MemoryPool* pool) {
    Desc d;
    d.pool = pool;
    Module* m = new (pool, 16u) T(d);
    m->enable();
    m->initialize();
    return m;
}

// The answers of the first four shutdown polls of each kind.
TEST(ModuleKindsTest, ShutdownPollsFollowEachKindsStages) {
    struct Case {
        const char* name;
        Module* (*make)(ks::memory::MemoryPool*);
        std::vector<bool> answers;
        i32 finalStage;
    };
    const Case cases[] = {
        {"GfxSystemModule", makeKind<GfxSystemModule, GfxSystemModuleDesc>, {false, false, false, false}, 0},
        {"EffectModule", makeKind<EffectModule, EffectModuleDesc>, {true, false, false, false}, 1},
        {"LayoutModule", makeKind<LayoutModule, LayoutModuleDesc>, {true, false, false, false}, 1},
        {"taskSystemModule", makeKind<TaskSystemModule, TaskSystemModuleDesc>, {false, false, false, false}, 0},
        {"FontModule", makeKind<FontModule, FontModuleDesc>, {false, false, false, false}, 0},
        {"TextModule", makeKind<TextModule, TextModuleDesc>, {false, false, false, false}, 0},
        {"inputControlModule", makeKind<InputControlModule, InputControlModuleDesc>, {false, false, false, false}, 0},
        {"saveDataModule", makeKind<SaveDataModule, SaveDataModuleDesc>, {true, false, false, false}, 2},
    };
    TestPool pool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module* m = c.make(pool.get());
        EXPECT_STREQ(m->getName(), c.name);
        // A job worker counts as running from its start until it first waits; the polls are
        // those of a module at rest, so let a freshly started graphics core settle first.
        if (auto* gfx = dynamic_cast<GfxSystemModule*>(m); gfx && gfx->getCore()) {
            for (int i = 0; i < 30000 && gfx->getCore()->hasPendingJobs(); ++i)
                nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
        }
        std::vector<bool> answers;
        for (size_t i = 0; i < c.answers.size(); ++i)
            answers.push_back(m->isBusy());
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(m->shutdownStage, c.finalStage);
        m->finalize();
        delete m;
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST(ModuleKindsTest, SingletonKindsArePublishedWhileTheyExist) {
    TestPool pool;
    Module* text = makeKind<TextModule, TextModuleDesc>(pool.get());
    Module* input = makeKind<InputControlModule, InputControlModuleDesc>(pool.get());
    Module* save = makeKind<SaveDataModule, SaveDataModuleDesc>(pool.get());
    EXPECT_EQ(TextModule::getInstance(), text);
    EXPECT_EQ(InputControlModule::getInstance(), input);
    EXPECT_EQ(SaveDataModule::getInstance(), save);
    delete text;
    delete input;
    delete save;
    EXPECT_EQ(TextModule::getInstance(), nullptr);
    EXPECT_EQ(InputControlModule::getInstance(), nullptr);
    EXPECT_EQ(SaveDataModule::getInstance(), nullptr);
}

// An enabled file-system module with room for 8 requests, not yet initialised.
FileSystemModule* makeFileSystemModule(ks::memory::MemoryPool* pool) {
    FileSystemModuleDesc d;
    d.pool = pool;
    d.requestCapacity = 8;
    auto* fs = new (pool, 16u) FileSystemModule(d);
    fs->enable();
    return fs;
}

// The file-system module's shutdown: busy when it stops the manager, busy while the worker still
// runs, not busy from the poll that finds it ended.
TEST(FileSystemModuleTest, ShutdownStopsTheWorkerOverSeveralPolls) {
    TestPool pool;
    FileSystemModule* fs = makeFileSystemModule(pool.get());
    fs->initialize();
    ks::fio::FileIOManager* manager = fs->getManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ks::fio::FileIOManager::getInstance(), manager);
    EXPECT_TRUE(manager->isRunning());
    fs->beginFrame(); // nothing completed: delivers nothing

    EXPECT_TRUE(fs->isBusy());
    EXPECT_EQ(fs->shutdownStage, 1);
    EXPECT_FALSE(manager->isRunning());
    // Bounded by time, not by a count of polls: a loaded machine may keep the worker waiting.
    int polls = 0;
    while (fs->isBusy()) {
        EXPECT_FALSE(manager->isWorkerFinished()) << "busy although the worker had ended";
        ASSERT_LT(++polls, 30000);
        nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
    }
    EXPECT_TRUE(manager->isWorkerFinished());
    EXPECT_EQ(fs->shutdownStage, 2);
    EXPECT_FALSE(fs->isBusy());

    fs->finalize();
    EXPECT_EQ(fs->getManager(), nullptr);
    EXPECT_EQ(ks::fio::FileIOManager::getInstance(), nullptr);
    delete fs;
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST(FileSystemModuleTest, WithoutRoomForTheManagerTheModuleStaysEmpty) {
    TestPool small(16u << 10, "small");
    FileSystemModuleDesc d;
    d.pool = small.get();
    d.requestCapacity = 100000; // the request pool cannot fit
    auto* fs = new (small.get(), 16u) FileSystemModule(d);
    ASSERT_NE(fs, nullptr);
    fs->initialize();
    EXPECT_EQ(fs->getManager(), nullptr);
    fs->beginFrame();
    EXPECT_TRUE(fs->isBusy());
    EXPECT_FALSE(fs->isBusy());
    fs->finalize();
    delete fs;
    EXPECT_EQ(small->getAllocationCount(), 0u);
}

// Screen captures make their file wrappers without a request: from the pool the running
// module published, and from nothing once the module is gone.
TEST(FileSystemModuleTest, PublishesItsPoolForDirectFileWrappers) {
    TestPool pool;
    FileSystemModule* fs = makeFileSystemModule(pool.get());
    EXPECT_EQ(ks::fio::createFileStream(4), nullptr) << "a wrapper before the module ran";
    fs->initialize();
    ks::fio::FileStream* stream = ks::fio::createFileStream(4);
    ASSERT_NE(stream, nullptr);
    ks::fio::FileIO* io = ks::fio::createFileIO(0);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->getAllocator(), pool.get());
    EXPECT_STREQ(io->getMountPrefix(), "rom:/");
    stream->releaseReference();
    io->releaseReference();

    while (fs->isBusy())
        nn::os::YieldThread();
    fs->finalize();
    EXPECT_EQ(ks::fio::getFileIOPool(), nullptr);
    EXPECT_EQ(ks::fio::createFileIO(0), nullptr);
    delete fs;
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

class CountingInitializer : public ks::lyt::TextPaneInitializer {
public:
    explicit CountingInitializer(int& deleted) : deleted(deleted) {}
    ~CountingInitializer() override { ++deleted; }

private:
    int& deleted;
};

TEST(LayoutModuleTest, TheNumberFormatTableGrowsInTheLayoutPoolAndCanBeRefilled) {
    TestPool pool;
    LayoutModuleDesc d;
    d.pool = pool.get();
    auto* layout = new (pool.get(), 16u) LayoutModule(d);
    EXPECT_EQ(layout->getFontPool(), pool.get()) << "falls back to the layout pool";
    for (u32 i = 0; i < 20; ++i)
        ASSERT_TRUE(layout->addNumberFormat(NumberFormat{'.', ',', 3, static_cast<u8>(i)}));
    ASSERT_EQ(layout->getNumberFormatCount(), 20u);
    for (u32 i = 0; i < 20; ++i)
        EXPECT_EQ(layout->getNumberFormat(i)->groupFromDigits, i);
    EXPECT_EQ(layout->getNumberFormat(20), nullptr);

    layout->clearNumberFormats();
    EXPECT_EQ(layout->getNumberFormatCount(), 0u);
    ASSERT_TRUE(layout->addNumberFormat(NumberFormat{',', ' ', 3, 5}));
    EXPECT_EQ(layout->getNumberFormat(0)->decimalMark, ',');
    EXPECT_EQ(layout->getNumberFormat(0)->groupSeparator, ' ');
    delete layout;
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST(LayoutModuleTest, TheTextPaneInitializerIsReplacedAndReleasedAtShutdown) {
    TestPool pool;
    LayoutModuleDesc d;
    d.pool = pool.get();
    auto* layout = new (pool.get(), 16u) LayoutModule(d);
    int deleted = 0;
    auto* first = new CountingInitializer(deleted);
    layout->setTextPaneInitializer(first);
    layout->setTextPaneInitializer(first); // the same one again is kept
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(layout->getSys().getTextPaneInitializer(), first); // the text panes' hook
    layout->setTextPaneInitializer(new CountingInitializer(deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(layout->isBusy());
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(layout->getTextPaneInitializer(), nullptr);
    EXPECT_EQ(layout->getSys().getTextPaneInitializer(), nullptr);
    EXPECT_FALSE(layout->isBusy());

    // One still held when the module goes is released with it.
    layout->setTextPaneInitializer(new CountingInitializer(deleted));
    delete layout;
    EXPECT_EQ(deleted, 3);
}

} // namespace
} // namespace ks::fw::test
