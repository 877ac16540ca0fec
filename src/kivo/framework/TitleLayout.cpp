#include "kivo/framework/TitleLayout.h"

#include <memory>
#include <string>
#include <vector>

#include "kivo/framework/LayoutBatchMaker.h"
#include "kivo/framework/LayoutPointerInput.h"
#include "kivo/framework/TextPaneInitializer.h"
#include "kivo/platform/FileSystem.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"
#include "ov/io/FileManager.h"

namespace Kivo::Framework {

namespace {

constexpr const char* TitleArchive = "layout/title.arc";
constexpr u64 MaxArchiveSize = 64u << 20;

// The archive stays in memory while the instance that was built from it lives.
std::vector<unsigned char> g_titleArchive;
ks::lyt::InstanceHandle g_titleHandle;
std::unique_ptr<LayoutBatchMakers> g_titleMakers;
LayoutPointerInput g_titlePointer;
// Frames since the title last queued its layout, and whether the title's end closed it.
u32 g_idleFrames = 0;
bool g_closedByGame = false;
constexpr u32 IdleFramesBeforeRelease = 3;

} // namespace

bool OpenTitleLayout() {
    CloseTitleLayout();
    if (ks::lyt::InstanceManager::getInstance() == nullptr) return false;
    const std::string path = std::string(Kivo::Platform::DataRoot()) + TitleArchive;
    bool read = false;
    const char* why = nullptr; // null: no such file
    try {
        // A file manager that opens lazily shows a missing file only when it is asked its size.
        std::shared_ptr<Ov::IO::File> file =
            Kivo::Platform::FileSystem::Files().open(Ov::String(path.c_str()), Ov::IO::FileOpenMode_Read);
        u64 size = 0;
        if (file && file->querySize(&size)) {
            if (size == 0) {
                why = "is empty";
            } else if (size > MaxArchiveSize) {
                why = "is too large";
            } else {
                g_titleArchive.resize(static_cast<size_t>(size));
                read = file->read(g_titleArchive.data(), size);
                if (!read) why = "cannot be read";
            }
        }
        if (file) file->close();
    } catch (...) {
        read = false;
        why = "cannot be read";
    }
    if (!read || g_titleArchive.empty()) {
        // Content without a title layout is not damaged; a file that is there and unusable is.
        if (why != nullptr)
            nn::diag::LogVerbose(0, "kivo: lyt: the title layout %s %s; the title shows without it", path.c_str(), why);
        else
            nn::diag::LogVerbose(1, "lyt: no title layout %s", path.c_str());
        g_titleArchive.clear();
        return false;
    }
    ks::lyt::InstanceDesc desc;
    desc.data = g_titleArchive.data();
    desc.size = g_titleArchive.size();
    desc.archiveName = path.c_str();
    ks::lyt::Instance* instance = nullptr;
    {
        // No window takes the title's text panes over: they get their texts here.
        const text_pane_extension::TextPaneCollect collect;
        g_titleHandle = ks::lyt::Instance::createRegistered(desc, -1, &instance);
    }
    if (g_titleHandle.slot == -1 || instance == nullptr) {
        nn::diag::LogVerbose(0, "kivo: lyt: the title layout %s is damaged; the title shows without it", path.c_str());
        g_titleArchive.clear();
        return false;
    }
    ks::lyt::RootPane* root = instance->getRootPane();
    if (root == nullptr || root->countDescendants() == 0)
        nn::diag::LogVerbose(0, "kivo: lyt: the title layout %s builds no panes; the title shows without it",
                             path.c_str());
    // The start button reports its presses and releases.
    if (auto* button =
            dynamic_cast<ks::lyt::ButtonPane*>(root != nullptr ? root->getChildPaneAll("start_button") : nullptr)) {
        button->onPushCallback.words[0] = reinterpret_cast<unsigned long>(button);
        button->onPushCallback.function = [](unsigned long pane, unsigned long) {
            const auto* b = reinterpret_cast<const ks::lyt::ButtonPane*>(pane);
            nn::diag::LogVerbose(1, "lyt: title button start_button push callback (pressed %u, state %d)", b->pressed,
                                 b->getButtonState());
        };
    }
    nn::diag::LogVerbose(1, "lyt: title layout instance %s registered in slot %d (serial %u, %u panes)", TitleArchive,
                         g_titleHandle.slot, g_titleHandle.serial, root != nullptr ? root->countDescendants() : 0u);
    return root != nullptr;
}

void StepTitleLayout(Ov::Graphics::ksGraphics::KestoGraphicsManager* graphics) {
    g_idleFrames = 0;
    if (g_closedByGame) {
        g_closedByGame = false;
        (void)OpenTitleLayout();
    }
    ks::lyt::InstanceManager* manager = ks::lyt::InstanceManager::getInstance();
    if (manager == nullptr || !manager->isValidHandle(g_titleHandle)) return;
    manager->input = g_titlePointer.next();
    if (ks::lyt::Instance* instance = manager->find(g_titleHandle)) {
        instance->input = manager->input;
        instance->run();
    }
    if (graphics == nullptr) return;
    if (!g_titleMakers) g_titleMakers = std::make_unique<LayoutBatchMakers>(manager->getCapacity());
    (void)g_titleMakers->Queue(*graphics, g_titleHandle);
}

void ReleaseTitleLayoutWhenIdle() {
    ks::lyt::InstanceManager* manager = ks::lyt::InstanceManager::getInstance();
    if (manager == nullptr || !manager->isValidHandle(g_titleHandle)) return;
    if (++g_idleFrames < IdleFramesBeforeRelease) return;
    nn::diag::LogVerbose(1, "lyt: the title has ended; its layout %s goes", TitleArchive);
    CloseTitleLayout();
    g_closedByGame = true;
}

void CloseTitleLayout() {
    if (ks::lyt::InstanceManager* manager = ks::lyt::InstanceManager::getInstance())
        manager->releaseInstance(g_titleHandle);
    g_titleHandle = {};
    g_titlePointer = {};
    g_closedByGame = false;
    g_idleFrames = 0;
    g_titleArchive.clear();
    g_titleArchive.shrink_to_fit();
}

} // namespace Kivo::Framework
