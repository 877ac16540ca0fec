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

namespace ks::lyt {

// The hook that text panes call when they initialise; the game derives its own.
class TextPaneInitializer {
public:
    virtual ~TextPaneInitializer() = default;
};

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

// Placeholder: filled in when the layout engine exists. The number-format table and the
// text-pane initialiser are real.
class LayoutModule : public Module, public ks::fnd::SingletonPtr<LayoutModule>, public ks::gfx::GfxEventHandler {
public:
    explicit LayoutModule(const LayoutModuleDesc& desc);
    // Releases the initialiser and the number-format table.
    ~LayoutModule() override;

    void initialize() override {}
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
    void syncJobs() override {}
    void endFrame() override {}

    // Takes the initialiser over and deletes the one held before.
    void setTextPaneInitializer(ks::lyt::TextPaneInitializer* initializer);
    ks::lyt::TextPaneInitializer* getTextPaneInitializer() const { return textPaneInitializer; }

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

private:
    u32 instanceCapacity;
    u32 systemSize;
    u8 useJobs;
    ks::memory::MemoryPool* pool;     // "layout"
    ks::memory::MemoryPool* fontPool; // "sys"
    ks::lyt::TextPaneInitializer* textPaneInitializer = nullptr;
    NumberFormat* numberFormats = nullptr;
    u32 numberFormatCount = 0;
    u32 numberFormatCapacity = 0;
    u32 shutdownCount = 0;
    u32 frameCount = 0;
};

} // namespace ks::fw
