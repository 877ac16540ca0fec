#pragma once
// The layout module: brings the layout engine into the frame (its system, managers and the
// "lyt process" jobs), keeps the number-format table that numbers in the interface are shown
// with, and the text-pane initialiser that the game installs. It sits in list 2 after the
// graphics and effect modules.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"
#include "ks/gfx/GfxEventHandler.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextPaneInitializer.h"
#include "ks/thread/JobProcessor.h"

namespace ks::lyt {
class FontManager;
class LytWorkSet;
class GlobalManager;
class InstanceManager;
class RenderObjectPool;
class ResourceManager;
class ResponseManager;
class TextFont;
class TextFontProvider;
class TextPresetTagPool;
} // namespace ks::lyt

namespace ks::fw {

// How numbers are written for one game language.
struct NumberFormat {
    char decimalMark;
    char groupSeparator;
    u8 digitsPerGroup;
    u8 groupFromDigits; // integer parts with fewer digits are not grouped
};
static_assert(sizeof(NumberFormat) == 4);

class LayoutModule : public Module, public ks::fnd::SingletonPtr<LayoutModule>, public ks::gfx::GfxEventHandler {
public:
    static constexpr u32 JobCapacity = 256;
    static constexpr u32 WorkerCount = 2;
    static constexpr i32 WorkerPriority = 16;
    static constexpr u32 WorkerCoreMask = 6;
    static constexpr u32 WorkerStackSize = 64u << 10;
    // Render objects the layouts draw through (one per drawn instance).
    static constexpr u32 RenderObjectCount = 256;

    // Starts the "lyt process" workers.
    static constexpr u32 TextureUnitPoolSize = 16192;
    explicit LayoutModule(const LayoutModuleDesc& desc);
    // Releases the rest: managers, initialiser, text font, number-format table, jobs.
    ~LayoutModule() override;

    // Joins the graphics events, tells the global response listeners, sets the layout system
    // up and creates its managers.
    void initialize() override;
    void finalize() override {}
    // The teardown (the text-pane initialiser among it) happens on the first poll, which answers
    // busy; later polls do not.
    bool isBusy() override;
    void beginFrame() override;
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    // Waits for the layout jobs and settles the processor.
    void syncJobs() override;
    void endFrame() override {}

    // Takes the initialiser over and deletes the one held before.
    void setTextPaneInitializer(ks::lyt::TextPaneInitializer* initializer);
    ks::lyt::TextPaneInitializer* getTextPaneInitializer() const { return textPaneInitializer; }
    // Holds a reference to the text font and releases the previous one.
    void setTextFont(ks::lyt::TextFont* font);
    ks::lyt::TextFont* getTextFont() const { return textFont; }

    void clearNumberFormats() { numberFormatCount = 0; }
    // Appends a record (the table grows in the layout pool); false when the pool has no room.
    bool addNumberFormat(const NumberFormat& format);
    u32 getNumberFormatCount() const { return numberFormatCount; }
    // Null past the end.
    const NumberFormat* getNumberFormat(u32 index) const {
        return index < numberFormatCount ? &numberFormats[index] : nullptr;
    }

    u32 getInstanceCapacity() const { return instanceCapacity; }
    u32 getSystemSize() const { return systemSize; }
    u8 getUseJobs() const { return useJobs; }
    ks::memory::MemoryPool* getPool() const { return pool; }
    ks::memory::MemoryPool* getFontPool() const { return fontPool; }
    u32 getFrameCount() const { return frameCount; }
    u32 getShutdownCount() const { return shutdownCount; }

    ks::lyt::InstanceManager* getInstanceManager() const { return instanceManager; }
    ks::lyt::FontManager* getFontManager() const { return fontManager; }
    ks::lyt::LytWorkSet* getWorkSet() const { return workSet; }
    ks::lyt::ResourceManager* getResourceManager() const { return resourceManager; }
    ks::lyt::TextFontProvider* getTextFontProvider() const { return textFontProvider; }
    ks::lyt::RenderObjectPool* getRenderObjectPool() const { return renderObjects; }
    ks::lyt::ResponseManager* getResponseManager() const { return responseManager; }
    ks::lyt::GlobalManager* getGlobalManager() const { return globalManager; }
    ks::thread::JobProcessor& getJobProcessor() { return jobProcessor; }
    ks::lyt::Sys& getSys() { return sys; }

private:
    void releaseManagers();

    u32 instanceCapacity;
    u32 systemSize;
    u8 useJobs;
    ks::memory::MemoryPool* pool;     // "layout"
    ks::memory::MemoryPool* fontPool; // "sys"
    ks::lyt::InstanceManager* instanceManager = nullptr;
    ks::lyt::FontManager* fontManager = nullptr;
    ks::lyt::LytWorkSet* workSet = nullptr;
    ks::lyt::ResourceManager* resourceManager = nullptr;
    ks::lyt::TextFontProvider* textFontProvider = nullptr;
    ks::lyt::RenderObjectPool* renderObjects = nullptr;
    ks::lyt::ResponseManager* responseManager = nullptr;
    ks::lyt::GlobalManager* globalManager = nullptr;
    ks::lyt::TextPresetTagPool* tagPool = nullptr;
    ks::thread::JobProcessor jobProcessor;
    ks::lyt::TextPaneInitializer* textPaneInitializer = nullptr;
    ks::lyt::TextFont* textFont = nullptr;
    ks::lyt::Sys sys;
    NumberFormat* numberFormats = nullptr;
    u32 numberFormatCount = 0;
    u32 numberFormatCapacity = 0;
    u32 shutdownCount = 0;
    u32 frameCount = 0;
};

} // namespace ks::fw
