#include "kivo/application/effect/EffectManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/EffectCamera.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "kivo/application/effect/BattleEffectView.h"
#include "kivo/application/effect/EffectCallbacks.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectHooks.h"
#include "kivo/framework/SoundBanks.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GameFileRead.h"
#include "kivo/platform/GraphicsDevice.h"
#include "kivo/platform/GraphicsDeviceFrame.h"
#include "kivo/platform/ScreenCopyPass.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffResource.h"
#include "qs/QsEffScreenCopy.h"
#include "qs/QsEffView.h"
#include "qs/QsEffFamily.h"
#include "qs/QsEffSound.h"

namespace Kivo::Application::Effect {

EffectManager g_effectManager;

namespace {
constexpr u8 LayerBits[LayerSwitchCount] = {0, 1, 3, 4, 5};
} // namespace

EffectBattleView& CurrentBattleEffectView() {
    static BattleEffectView view;
    return view;
}

EffectManager::EffectManager() : battle(&CurrentBattleEffectView()) {
    Reset();
    freeAttachments = nullptr;
    for (u32 i = AttachmentCount; i-- > 0;) {
        attachments[i] = EffectAttachment{};
        attachments[i].next = freeAttachments;
        freeAttachments = &attachments[i];
    }
}

void EffectManager::Reset() {
    depth = 0;
    for (u32& h : handleStack)
        h = 0;
    startCount = 0;
    context = EffectContext{};
    freeHead = nullptr;
    for (u32 i = InstanceCapacity; i-- > 0;) {
        instances[i] = EffectInstance{};
        instances[i].next = freeHead;
        freeHead = &instances[i];
        registered[i] = 0;
    }
    activeHead = activeTail = nullptr;
    activeCount = 0;
    freeEvents = nullptr;
    for (u32 i = EventEntryCapacity; i-- > 0;) {
        events[i] = EffectEvent{};
        events[i].next = freeEvents;
        freeEvents = &events[i];
    }
    for (EffectEvent*& list : eventLists)
        list = nullptr;
    layerFlags = 0;
    for (u8& s : layerSwitches)
        s = 0;
    waitHandle = 0;
    releaseFlag = 0;
    reportedRow = -1;
    reportCount = 0;
    markFlag = 0;
    markCounter = 0;
    markValue = 0;
    timeline.reset();
}

EffectInstance* EffectManager::TakeFreeInstance() {
    EffectInstance* node = freeHead;
    if (node == nullptr) return nullptr;
    freeHead = node->next;
    *node = EffectInstance{};
    node->inUse = 1;
    node->prev = activeTail;
    if (activeTail != nullptr)
        activeTail->next = node;
    else
        activeHead = node;
    activeTail = node;
    ++activeCount;
    return node;
}

void EffectManager::ReturnInstance(EffectInstance* node) {
    if (node == nullptr || !node->inUse || node < instances || node >= instances + InstanceCapacity) return;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        activeHead = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        activeTail = node->prev;
    --activeCount;
    registered[node - instances] = 0;
    *node = EffectInstance{};
    node->next = freeHead;
    freeHead = node;
}

EffectInstance* EffectManager::FindInstance(u32 handle) {
    if (handle == 0) return nullptr;
    for (u32 i = 0; i < InstanceCapacity; ++i)
        if (registered[i] == handle && instances[i].inUse) return &instances[i];
    return nullptr;
}

u32 EffectManager::FreeCount() const {
    u32 n = 0;
    for (const EffectInstance* p = freeHead; p != nullptr; p = p->next)
        ++n;
    return n;
}

void RegisterHandle(EffectManager& m, EffectInstance* node) {
    if (node >= m.instances && node < m.instances + InstanceCapacity) m.registered[node - m.instances] = node->handle;
}

EffectEvent* EffectManager::AppendEvent(u32 list, EffectInstance* owner, u8 kind, u8 value) {
    if (list >= EventListCount || freeEvents == nullptr) return nullptr;
    EffectEvent* e = freeEvents;
    freeEvents = e->next;
    *e = EffectEvent{};
    e->owner = owner;
    e->kind = kind;
    e->value = value;
    EffectEvent** tail = &eventLists[list];
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = e;
    return e;
}

u32 EffectManager::EventCount(u32 list) const {
    u32 n = 0;
    for (const EffectEvent* e = FirstEvent(list); e != nullptr; e = e->next)
        ++n;
    return n;
}

u32 EffectManager::FreeEventCount() const {
    u32 n = 0;
    for (const EffectEvent* e = freeEvents; e != nullptr; e = e->next)
        ++n;
    return n;
}

void ReturnEventsOf(EffectManager& m, EffectInstance* owner) {
    for (EffectEvent*& head : m.eventLists) {
        EffectEvent** link = &head;
        while (*link != nullptr) {
            EffectEvent* e = *link;
            if (e->owner != owner) {
                link = &e->next;
                continue;
            }
            *link = e->next;
            if (e->displayChanged && e->unitDisplay != nullptr) *e->unitDisplay = 255;
            *e = EffectEvent{};
            e->next = m.freeEvents;
            m.freeEvents = e;
        }
    }
}

void InitEffectPlayRecord(EFFECT_PLAY_RECORD& record) {
    record = EFFECT_PLAY_RECORD{};
    record.entry = -1;
    record.scaleA[0] = 0.0f;
    record.scaleA[1] = 1.0f;
    record.scaleB[0] = 0.0f;
    record.scaleB[1] = 1.0f;
}

namespace {

// The effect library behind the manager's seam.
class QsEffectLibrary : public EffectLibrary {
public:
    void Update() override {
        QsEffUpdateLoads();
        QsEffSoundSweep();
    }
    void StepInstances(u32 classMask, f32) override {
        QsEffUpdateGroup(2, classMask);
        QsEffUpdateGroup(1, classMask);
    }
    void ReleaseHandle(u32 handle) override {
        if (handle != 0) {
            QsEffRelease(handle);
            return;
        }
        // Handle 0: every effect of the current battle.
        const void* battle = CurrentEffectUserData();
        for (QsEffMagicSlot* s = g_qsMagic.activeHead; s != nullptr;) {
            QsEffMagicSlot* next = s->next;
            if (s->userData == battle) (void)QsEffReleaseSlot(s->handle);
            s = next;
        }
        QsEffReleaseListByUserData(battle);
    }
};

EffectLibrary& Library() {
    static QsEffectLibrary library;
    return library;
}

bool IsLayerDrawn(int layer) {
    return ((g_qsLibrary.frameLayers >> layer) & 1) != 0;
}

void EffectPassBegin(Ov::Graphics::CommandContext& c) {
    c.SetMode(0);
    c.SetStateFlag(30, true);
    c.SetStateFlag(1, false);
    c.SetDepthValue(0);
}

void EffectPassEnd(Ov::Graphics::CommandContext& c) {
    c.SetState1B(7);
    c.SetStateFlag(1, false);
    c.SetState13(1, 1);
    c.SetDepthValue(0);
}

// Pass 17 has its own copy of the end.
void EffectPassEnd2(Ov::Graphics::CommandContext& c) {
    EffectPassEnd(c);
}

void TakeFrameTexture() {
    g_qsFrameTexture.texture = Kivo::Platform::GetCurrentScreenBuffer().target;
}

// The capture texture the device keeps for copies of its colour target; made once, at the
// target's size, through the graphics manager.
std::shared_ptr<Ov::Graphics::Texture> CaptureTexture() {
    Kivo::Platform::GraphicsDevice* device = Kivo::Platform::g_graphicsDevice;
    if (device == nullptr) return {};
    return Kivo::Platform::ScreenSizedTexture(device->captureTexture, "EffectCapture");
}

void TakeDrawTarget() {
    const Kivo::Platform::ScreenBuffer screen = Kivo::Platform::GetCurrentScreenBuffer();
    QsEffDrawTarget& t = g_qsDrawTarget;
    t.memory = screen.frameBuffer;
    t.colourTarget = screen.target;
    t.width = screen.GetWidth();
    t.height = screen.GetHeight();
    t.captureTexture = CaptureTexture();
    t.orderTable = Kivo::Graphics::GetOrderTable(static_cast<u32>(Kivo::Graphics::g_currentDrawStage));
}

// The order-table entries each layer's pass recorded in the last frame it drew, for the log.
u32 g_passEntries[6] = {};

template <int Layer> void EffectPassDraw(Ov::Graphics::CommandContext& c, void*) {
    c.SetState1B(1);
    if (!IsLayerDrawn(Layer)) return;
    if (Layer == 4) {
        // The active camera record's two matrices: its second (the projection) and its main one.
        if (const Kivo::Framework::CameraRecord* r = GetActiveCameraRecord(); r != nullptr) {
            f32 view[16], projection[16];
            BuildCameraMatrices(*r, view, projection);
            KeepDepthInDeviceRange(projection);
            c.PushMatrixA(projection);
            c.PushMatrixB(view);
        }
    }
    // Without an active camera record (the title's scenes) every layer draws through the scene
    // camera the elements were placed with.
    if (const Kivo::Framework::CameraRecord* r = GetActiveCameraRecord(); r == nullptr || r->active == 0) {
        f32 view[16], projection[16];
        if (GetEffectSceneCamera(view, projection)) {
            KeepDepthInDeviceRange(projection);
            c.PushMatrixA(projection);
            c.PushMatrixB(view);
        }
    }
    TakeFrameTexture();
    TakeDrawTarget();
    // The screen as drawn so far goes to the screen copies the elements of this frame use.
    const bool used[2] = {QsEffScreenCopyCount(0) > 0, QsEffScreenCopyCount(1) > 0};
    u32* const state[2] = {&QsEffScreenCopyState(0), &QsEffScreenCopyState(1)};
    Kivo::Platform::ScreenCopyPass(c, used, state);
    Kivo::Graphics::OrderTable* table = g_qsDrawTarget.orderTable;
    const u32 before = table != nullptr ? table->GetCount() : 0;
    const u32 droppedBefore = table != nullptr ? table->GetDroppedCount() : 0;
    (void)QsEffDrawGroup(Layer, 2);
    (void)QsEffDrawGroup(Layer, 1);
    const u32 entries = table != nullptr ? table->GetCount() - before : 0;
    if (entries != g_passEntries[Layer])
        nn::diag::LogVerbose(1, "kivo: effects: layer %d pass (stage %d) drew %u order-table entries", Layer,
                             Kivo::Graphics::g_currentDrawStage, entries);
    g_passEntries[Layer] = entries;
    if (table != nullptr && table->GetDroppedCount() != droppedBefore)
        nn::diag::LogVerbose(1, "kivo: effects: layer %d pass: the order table is full, %u entries skipped", Layer,
                             table->GetDroppedCount() - droppedBefore);
    // Nothing of the frame is held past the pass.
    g_qsDrawTarget = QsEffDrawTarget{};
}

constexpr Kivo::Graphics::OrderTableDrawFunction PassDraws[5] = {
    EffectPassDraw<0>, EffectPassDraw<1>, EffectPassDraw<3>, EffectPassDraw<5>, EffectPassDraw<4>};

void InstallPasses() {
    for (int k = 0; k < 5; ++k) {
        Kivo::Graphics::DrawStage& s = Kivo::Graphics::g_drawStages[EffectPassEntries[k]];
        s.installed = 1;
        s.preDraw = EffectPassBegin;
        s.draw = PassDraws[k];
        s.postDraw = EffectPassEntries[k] == 17 ? EffectPassEnd2 : EffectPassEnd;
        s.user = nullptr;
        s.passMask = 3;
    }
}

struct Buffer {
    u8* data = nullptr;
    u64 size = 0;
};

void* AllocateRom(u64 size, void* user) {
    auto* b = static_cast<Buffer*>(user);
    b->data = static_cast<u8*>(QsMalloc(size > 0 ? size : 1, QsAreaEffRom));
    b->size = b->data != nullptr ? size : 0;
    return b->data;
}

void Received(void* data, u64 size, void* user) {
    auto* b = static_cast<Buffer*>(user);
    b->data = static_cast<u8*>(data);
    b->size = size;
}

bool ReadGroupFile(u16 index, int format, Buffer* out) {
    Kivo::Platform::GameFileRequest r;
    r.fileId = EffectFileGroup;
    r.index = index;
    r.flags = 32;
    r.format = format;
    if (Kivo::Platform::ReadGameFile(r, AllocateRom, Received, out)) return true;
    QsFree(out->data);
    *out = Buffer{};
    return false;
}

void Refuse(u16 index, const char* why) {
    nn::diag::LogVerbose(0, "kivo: effects: game file %u/%u %s; the game runs with effects disabled", EffectFileGroup,
                         index, why);
}

} // namespace

i32 EffectManager::EffectNumber(u32 id) const {
    if (effectNumbers == nullptr || effectNumbersSize < 12) return -1;
    const u64 offset = ks::util::loadLE32(effectNumbers + 8);
    const u64 at = offset + 4ull * id;
    if (offset > effectNumbersSize || at + 4 > effectNumbersSize) return -1;
    return static_cast<i32>(ks::util::loadLE32(effectNumbers + at));
}

bool EffectManager::Initialize(bool loadData) {
    initialised = 1;
    effectsEnabled = 0;
    library = &Library();
    QsEffInit();
    QsEffRegisterFamilies();
    g_qsLibrary.effectFileGroup = EffectFileGroup;
    InstallPasses();
    g_qsLibrary.hooks = GameEffectHooks();
    EffectCameraCreate();
    g_qsCameraSource = EffectCameraFrame;
    g_qsScreenCopySource = Kivo::Platform::ScreenCopyTexture;
    QsEffResetFrameTexture();
    QsEffScreenCopyReset();
    freeAttachments = nullptr;
    for (u32 i = AttachmentCount; i-- > 0;) {
        attachments[i] = EffectAttachment{};
        attachments[i].next = freeAttachments;
        freeAttachments = &attachments[i];
    }
    for (EffectAttachment*& head : attachmentLists)
        head = nullptr;
    sound.isBankUnloaded = Kivo::Framework::IsSoundBankUnloaded;
    sound.unloadBank = Kivo::Framework::UnloadSoundBank;
    if (!loadData) return false;

    std::memset(settings, 0, sizeof settings);
    settingsCount = 0;
    Buffer b;
    if (!ReadGroupFile(EffectSettingsFile, Kivo::Platform::FormatRaw, &b)) {
        Refuse(EffectSettingsFile, "(the effect settings) cannot be read");
        return false;
    }
    // A record that does not lie inside the file ends the copy.
    const u32 stored = b.size >= 16 ? ks::util::loadLE32(b.data + 4) : 0;
    const i32 count = static_cast<i32>(stored);
    const u64 first = b.size >= 16 ? ks::util::loadLE32(b.data + 8) : 0;
    const u64 stride = b.size >= 16 ? ks::util::loadLE32(b.data + 12) : 0;
    for (i32 r = 0; r < count && r < static_cast<i32>(SettingsRecordCount); ++r) {
        const u64 at = first + stride * static_cast<u64>(r);
        if (at + SettingsRecordSize > b.size) break;
        std::memcpy(settings[r], b.data + at, SettingsRecordSize);
        ++settingsCount;
    }
    QsFree(b.data);
    // The game goes on with the records that are whole, but the damage is named.
    if (count < 0 || b.size < 16 || static_cast<i32>(settingsCount) < std::min<i32>(count, SettingsRecordCount))
        nn::diag::LogVerbose(
            0, "kivo: effects: game file %u/%u (the effect settings) is damaged: %u of its %u records lie inside it",
            EffectFileGroup, EffectSettingsFile, settingsCount, stored);
    for (u32 w = 0; w < QsEffShaderParamWords; ++w)
        g_qsModelShaderParams[w] = ks::util::loadLE32(settings[0] + 4 * w);

    QsFree(effectNumbers);
    effectNumbers = nullptr;
    effectNumbersSize = 0;
    b = Buffer{};
    // The numbers' offset lies inside the file, or no effect could be found by its number.
    if (!ReadGroupFile(EffectNumberFile, Kivo::Platform::FormatRaw, &b) || b.size < 12 ||
        ks::util::loadLE32(b.data + 8) > b.size) {
        QsFree(b.data);
        Refuse(EffectNumberFile, "(the effect-number table) is missing or damaged");
        return false;
    }
    effectNumbers = b.data;
    effectNumbersSize = b.size;

    b = Buffer{};
    if (!ReadGroupFile(EffectCommonFile, Kivo::Platform::FormatLz4, &b)) {
        Refuse(EffectCommonFile, "(the common effect file) cannot be read");
        return false;
    }
    QsEffFile* f = QsEffAdoptBuffer(2, 0, b.data, b.size);
    if (f == nullptr) {
        QsFree(b.data);
        Refuse(EffectCommonFile, "(the common effect file) has no room");
        return false;
    }
    if ((f->flags & QsEffFileValid) == 0) {
        QsEffFreeFile(f);
        Refuse(EffectCommonFile, "(the common effect file) is not an effect file");
        return false;
    }
    g_qsLibrary.commonFile = f;
    effectsEnabled = 1;
    nn::diag::LogVerbose(1,
                         "kivo: effects: started with %u settings records, %llu bytes of effect numbers and a "
                         "common file of %d definitions (game files %u/0-2)",
                         settingsCount, static_cast<unsigned long long>(effectNumbersSize), f->defCount,
                         EffectFileGroup);
    return true;
}

} // namespace Kivo::Application::Effect

namespace Kivo::Application {

void EffectFrameUpdate(int speedIndex) {
    using namespace Effect;
    EffectManager& m = g_effectManager;
    // Magic effect files load through the library's own slot table (the library's update).
    g_qsLibrary.frameLayers = 0;
    QsEffInvalidateView();
    if (m.library != nullptr) m.library->Update();
    const i32 steps = speedIndex == 1 ? 2 : 1;
    const i32 extra = EffectGameStepCount;
    const i32 n = steps > extra ? steps : extra;
    i32 s = n, e = extra;
    for (i32 k = 0; k < n; ++k) {
        const u32 mask = (e > 0 ? 0x0Du : 0u) | (s > 0 ? 0x12u : 0u);
        if (m.library != nullptr) m.library->StepInstances(mask, 1.0f / static_cast<f32>(n));
        EffectCameraStep(1.0f / static_cast<f32>(n));
        if (s > 0) --s;
        if (e > 0) --e;
    }
    m.layerFlags = g_qsLibrary.frameLayers;
    for (u32 i = 0; i < LayerSwitchCount; ++i)
        m.layerSwitches[i] = static_cast<u8>((m.layerFlags >> LayerBits[i]) & 1);
    // A pass whose layer did not run this frame is skipped whole, begin and end included.
    if (m.initialised)
        for (int k = 0; k < 5; ++k)
            Kivo::Graphics::g_drawStages[EffectPassEntries[k]].enabled =
                static_cast<u8>((m.layerFlags >> EffectPassLayers[k]) & 1);
}

void EffectReleaseFrameTexture() {
    QsEffResetFrameTexture();
}

void EffectShutdown() {
    QsEffSoundStopAll();
    EffectReleaseFrameTexture();
    QsEffScreenCopyReset();
    QsEffFreeAll();
    QsEffDrawListsRelease();
    // The run ends here: nothing of the library's memory outlives it.
    QsEffShutdownTables();
    Effect::EffectManager& m = Effect::g_effectManager;
    QsFree(m.effectNumbers);
    m.effectNumbers = nullptr;
    m.effectNumbersSize = 0;
    m.effectsEnabled = 0;
}

} // namespace Kivo::Application
