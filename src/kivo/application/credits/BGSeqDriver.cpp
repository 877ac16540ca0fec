#include "kivo/application/credits/BGSeqDriver.h"

#include <algorithm>

#include <cstring>
#include <vector>

#include "kivo/application/credits/CreditData.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application::TextSeq {

namespace {

constexpr const char* Source = "Kivo/Application/TextSeq/BGSeq";
constexpr u32 ReadFlags = 0x20;
constexpr f32 ScreenW = 480.0f, ScreenH = 270.0f;
// The longest pan or fade a step keeps: its hand-over at fade + 4 stays within a 16-bit count.
constexpr i32 MaxStepFrames = INT16_MAX - 4;

} // namespace

BGSeqDriver::~BGSeqDriver() {
    Release();
}

bool BGSeqDriver::Setup(u32 area, u16 id, u32 size, u32 count) {
    Release();
    fileId = id;
    nextStep = stepCount = 0;
    nextBuffer = bufferMask = 0;
    parity = 0;
    changed = 0;
    loaded = 0;
    state = Running;
    for (Slot& s : slots)
        Empty(s);
    // The mask holds a bit per buffer.
    count = std::min<u32>(count, 32);
    const u64 bytes = static_cast<u64>(size) * count;
    buffers =
        bytes != 0
            ? static_cast<u8*>(Ov::Memory::Allocate(bytes, 16, static_cast<Ov::Memory::MemorySpaces>(area), Source, 77))
            : nullptr;
    bufferSize = buffers != nullptr ? size : 0;
    bufferCount = buffers != nullptr ? count : 0;
    return buffers != nullptr;
}

bool BGSeqDriver::AddStep(const BGStep& step) {
    if (stepCount >= MaxSteps) return false;
    steps[stepCount++] = step;
    return true;
}

void BGSeqDriver::Empty(Slot& slot) {
    slot.state = SlotEmpty;
    slot.step = nullptr;
    slot.buffer = NoBuffer;
    slot.frame = 0;
    slot.hasImage = false;
    slot.texture.Release();
    slot.picture.reset();
    slot.pictureSize[0] = slot.pictureSize[1] = 0;
}

bool BGSeqDriver::StopRequest() {
    if (state == Running) {
        state = StopRequested;
        stopCountdown = 4;
        return false;
    }
    return state == Stopped;
}

void BGSeqDriver::Release() {
    if (request != nullptr) {
        // The file layer still writes into a buffer until the request ends.
        request->Wait();
        request->Release();
        request = nullptr;
    }
    if (buffers != nullptr) Ov::Memory::Free(buffers);
    buffers = nullptr;
    bufferCount = bufferSize = 0;
    bufferMask = 0;
    for (Slot& s : slots) {
        s.texture.Release();
        s.hasImage = false;
        s.picture.reset();
    }
}

void BGSeqDriver::StartTransition() {
    Slot& next = slots[(parity + 1) & 1];
    if (next.state == SlotLoaded) next.state = SlotShown;
}

void BGSeqDriver::FinishLoad() {
    Slot& cur = slots[parity & 1];
    Slot& next = slots[(parity + 1) & 1];
    const u32 st = request->state.load();
    const bool failed = (st & (Kivo::Platform::FileFailed | Kivo::Platform::FileCancelled)) != 0 ||
                        request->decodeFailed != 0 || oversize != 0;
    const u32 bytes = loadedBytes;
    request->Release();
    request = nullptr;
    loaded = 1;
    const u16 scene = next.step != nullptr ? next.step->scene : 0;
    if (state == StopRequested) {
        Empty(next);
        state = Stopping;
        oversize = 0;
        return;
    }
    bool built = false;
    if (!failed && next.buffer < bufferCount) {
        u8* at = buffers + static_cast<u64>(bufferSize) * next.buffer;
        built = bytes != 0 && bytes <= bufferSize && next.texture.SetData(at, bytes, "credit_bg", scene);
    }
    if (!built) {
        // The step is dropped and the image on screen stays.
        if (oversize != 0)
            nn::diag::LogVerbose(
                0, "credits: background image %u/%u is larger than its %u-byte buffer; the current image stays", fileId,
                oversizeScene, bufferSize);
        else
            nn::diag::LogVerbose(0, "credits: background image %u/%u could not be loaded; the current image stays",
                                 fileId, scene);
        oversize = 0;
        Empty(next);
        return;
    }
    next.hasImage = true;
    next.picture = MakeBackgroundPicture(next.texture, next.pictureSize);
    next.state = SlotLoaded;
    if (cur.state == SlotEmpty && next.step->duration != INT_MAX) next.state = SlotShown;
    bufferMask |= 1u << next.buffer;
    nextBuffer = bufferCount != 0 ? (nextBuffer + 1) % bufferCount : 0;
}

void BGSeqDriver::StartLoad(Slot& next) {
    bufferMask &= ~(1u << nextBuffer);
    next.buffer = static_cast<u16>(nextBuffer);
    const u16 scene = next.step->scene;
    request = Kivo::Platform::g_fileSystem != nullptr ? Kivo::Platform::g_fileSystem->Read(fileId, scene, ReadFlags)
                                                      : nullptr;
    if (request == nullptr) {
        nn::diag::LogVerbose(0, "credits: background image %u/%u cannot be requested", fileId, scene);
        Empty(next);
        return;
    }
    oversize = 0;
    loadedBytes = 0;
    u8* destination = buffers + static_cast<u64>(bufferSize) * nextBuffer;
    const u32 limit = bufferSize;
    request->Setup(
        [this, destination, limit, scene](unsigned long size) -> void* {
            if (size > limit) {
                // Too large for its buffer: nothing is written and the step is dropped.
                oversize = 1;
                oversizeScene = scene;
                return nullptr;
            }
            return destination;
        },
        [this](void*, unsigned long size) { loadedBytes = static_cast<u32>(size); }, Kivo::Platform::FormatZip);
}

void BGSeqDriver::Update() {
    if (state == Stopping && stopCountdown-- == 0) state = Stopped;
    {
        Slot& cur = slots[parity & 1];
        Slot& next = slots[(parity + 1) & 1];
        // A held image counts no further than the 16-bit count holds.
        if (cur.state != SlotEmpty && cur.frame < INT16_MAX) ++cur.frame;
        if (next.state == SlotShown) {
            if (next.frame < INT16_MAX) ++next.frame;
            if (next.step->hold != 0 && next.frame > next.step->fade) {
                next.frame = static_cast<i16>(next.step->fade);
                changed = 1;
            }
            if (next.frame >= next.step->fade + 4) {
                if (cur.state != SlotEmpty) {
                    if (cur.buffer != NoBuffer) bufferMask &= ~(1u << cur.buffer);
                    Empty(cur);
                }
                ++parity;
                changed = 1;
            }
        }
    }
    Slot& cur = slots[parity & 1];
    Slot& next = slots[(parity + 1) & 1];
    if (request == nullptr) {
        if (state == StopRequested) state = Stopping;
    } else if (request->IsFinished()) {
        FinishLoad();
    }
    if (nextStep < stepCount && state == Running && next.state == SlotEmpty) {
        next.step = &steps[nextStep++];
        next.state = SlotLoading;
        next.buffer = NoBuffer;
        next.frame = 0;
        if (next.step->scene < 2) {
            // Black needs no image; the first one shows at once like a loaded image, and a roll
            // of black steps alone is as ready as one whose image has come in.
            next.state = SlotLoaded;
            loaded = 1;
            if (cur.state == SlotEmpty && next.step->duration != INT_MAX) next.state = SlotShown;
        } else if (request == nullptr) {
            StartLoad(next);
        }
    } else if (next.state == SlotLoading && next.buffer == NoBuffer && request == nullptr && state == Running &&
               next.step != nullptr) {
        // Its load waited for the one before.
        StartLoad(next);
    }
    if (cur.step != nullptr) {
        BGStep& step = steps[cur.step - steps];
        if (step.duration != 0 && step.duration != INT_MAX && --step.duration == 0 && next.state == SlotLoaded)
            next.state = SlotShown;
    }
}

void BGStepWindow(const BGStep& step, i32 frame, f32 out[4]) {
    const f32 t = step.pan > 0 ? static_cast<f32>(std::min(frame, step.pan)) / static_cast<f32>(step.pan) : 1.0f;
    for (int i = 0; i < 4; ++i)
        out[i] = step.startRect[i] + t * static_cast<f32>(step.endRect[i] - step.startRect[i]);
    out[0] = std::max(out[0], 0.0f);
    out[1] = std::max(out[1], 0.0f);
}

u32 BGStepAlpha(const BGStep& step, i32 frame, f32 fadeFactor) {
    // A step without a fade cuts in.
    const i32 ramp = step.fade > 0 ? ((std::min(frame, step.fade) * 4096) / step.fade * 4080) >> 16 : 255;
    const f32 a = fadeFactor * static_cast<f32>(ramp);
    return static_cast<u32>(std::clamp(a, 0.0f, 255.0f));
}

void BGZoomWindow(i16 cx, i16 cy, i16 zoom, i16 out[4]) {
    const i32 hw = zoom > 0 ? (192000 / zoom) / 2 : 0;
    const i32 hh = zoom > 0 ? (108000 / zoom) / 2 : 0;
    out[0] = static_cast<i16>(std::clamp(cx - hw, -32768, 32767));
    out[1] = static_cast<i16>(std::clamp(cy - hh, -32768, 32767));
    out[2] = static_cast<i16>(std::clamp(cx + hw, -32768, 32767));
    out[3] = static_cast<i16>(std::clamp(cy + hh, -32768, 32767));
}

int BGSeqDriver::GetDrawItems(DrawItem out[2]) const {
    if (state == Stopped) return 0;
    const Slot& cur = Current();
    const Slot& next = Next();
    int n = 0;
    auto add = [&](const Slot& s) {
        DrawItem& d = out[n++];
        BGStepWindow(*s.step, s.frame, d.rect);
        d.alpha = BGStepAlpha(*s.step, s.frame, fadeFactor);
        d.texture = s.hasImage ? &s.texture : nullptr;
        d.picture = s.hasImage ? s.picture.get() : nullptr;
        d.pictureSize[0] = s.pictureSize[0];
        d.pictureSize[1] = s.pictureSize[1];
    };
    if (cur.state == SlotShown && (next.state == SlotEmpty || next.frame < next.step->fade)) add(cur);
    if (next.state == SlotShown) add(next);
    return n;
}

bool BGSeqDriver::Covers() const {
    DrawItem items[2];
    const int n = GetDrawItems(items);
    return n == 0 || items[n - 1].alpha >= 255;
}

void AddBackgroundSteps(const CreditData& data, u32 section, bool secondVersion, BGSeqDriver& driver) {
    const u32 count = data.LineCount(section);
    u16 scene = 0;
    bool open = false;
    BGStep step;
    i64 frames = 0;
    auto close = [&](i32 duration) {
        if (!open) return;
        step.duration = duration;
        driver.AddStep(step); // beyond 32 steps: ignored
        open = false;
    };
    for (u32 i = 0; i < count; ++i) {
        const CreditLine line = data.Line(section, i);
        if (line.scene != 0 && line.scene != scene) {
            close(line.StartsBlock() ? INT_MAX : static_cast<i32>(std::min<i64>(frames, INT_MAX - 1)));
            scene = line.scene;
            const CreditBackground row = data.Background(scene);
            step = BGStep{};
            step.scene = scene;
            BGZoomWindow(row.startX, row.startY, row.startZoom, step.startRect);
            BGZoomWindow(row.endX, row.endY, row.endZoom, step.endRect);
            // Kept where the slot's 16-bit frame count reaches the hand-over at fade + 4.
            step.pan = std::clamp<i32>(row.pan, 0, MaxStepFrames);
            step.fade = std::clamp<i32>(row.fade, 0, MaxStepFrames);
            step.hold = row.hold;
            open = true;
            frames = 0;
        }
        frames += line.duration[secondVersion ? 1 : 0];
    }
    close(static_cast<i32>(std::min<i64>(frames, INT_MAX - 1)));
}

constexpr u32 MaxPictureSide = 8192;

std::shared_ptr<Ov::Graphics::Texture> MakeBackgroundPicture(const MenuDynamicTexture& image, f32 size[2]) {
    size[0] = size[1] = 0;
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    const Ov::Graphics::PixelTexture* t = image.texture.get();
    if (g == nullptr || t == nullptr || t->Pixels() == nullptr || t->width == 0 || t->height == 0) return {};
    std::shared_ptr<Ov::Graphics::Texture> out;
    if (t->IsBtx()) {
        out = g->GetTextureFromBtx(t->Pixels(), t->size, Ov::Graphics::BtxDescription{});
    } else {
        const u32 w = t->width, h = t->height;
        // A picture larger than any screen is a damaged file, not something to allocate for.
        if (w > MaxPictureSide || h > MaxPictureSide) return {};
        std::vector<u8> rgba(static_cast<size_t>(w) * h * 4);
        if (t->format == Ov::Graphics::TextureFormatRGBA8) {
            if (t->pitch < 4 * w || static_cast<u64>(t->pitch) * (h - 1) + 4 * w > t->size) return {};
            for (u32 y = 0; y < h; ++y)
                std::memcpy(&rgba[static_cast<size_t>(y) * w * 4], t->Pixels() + static_cast<u64>(y) * t->pitch, 4 * w);
        } else if (t->format == Ov::Graphics::TextureFormatIndex8) {
            u8* colours = nullptr;
            u32 bytes = 0;
            if (!image.GetPalette(0, colours, bytes) || colours == nullptr || bytes < 4) return {};
            const u32 entries = bytes / 4;
            if (t->pitch < w || static_cast<u64>(t->pitch) * (h - 1) + w > t->size) return {};
            for (u32 y = 0; y < h; ++y)
                for (u32 x = 0; x < w; ++x) {
                    const u32 index = t->Pixels()[static_cast<u64>(y) * t->pitch + x];
                    // An index past the table draws transparent.
                    u8* px = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                    if (index < entries)
                        std::memcpy(px, colours + 4 * index, 4);
                    else
                        std::memset(px, 0, 4);
                }
        } else {
            return {};
        }
        Ov::Graphics::TextureDescription d;
        d.name = image.name.empty() ? "credit_bg" : image.name.c_str();
        d.width = w;
        d.height = h;
        out = g->CreateRenderTexture(d);
        if (out == nullptr) return {};
        Ov::Graphics::ImageRecord record;
        record.width = w;
        record.height = h;
        record.rowPitch = 4 * w;
        record.external = rgba.data();
        record.externalSize = rgba.size();
        g->WriteTexturePixels(out, record);
    }
    if (out != nullptr) {
        size[0] = static_cast<f32>(t->width);
        size[1] = static_cast<f32>(t->height);
    }
    return out;
}

BGWindow* BGWindow::Create(BGSeqDriver* driver) {
    auto* w = Framework::NewMenuWindow<BGWindow>();
    if (w == nullptr) return nullptr;
    w->driver = driver;
    Framework::MenuWindowArg message;
    message.head = Framework::WindowMsgId::Create;
    w->Open(0, &message);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    w->flags &= ~Framework::MenuWindowFlags::Active;
    return w;
}

void BGWindow::Raise() {
    // Siblings of equal priority keep their order of insertion: re-inserting puts it last.
    const u8 p = priority;
    SetPriority(static_cast<u8>(p - 1));
    SetPriority(p);
}

bool BGWindow::Draw(Ov::Graphics::CommandContext& context) const {
    if (driver == nullptr) return false;
    BGSeqDriver::DrawItem items[2];
    const int n = driver->GetDrawItems(items);
    if (n == 0) return false;
    // The whole 480 x 270 menu space. (A pushed state mask popped inside the frame's list would
    // take the menus' own states after it with it.)
    static constexpr f32 ortho[16] = {2.0f / ScreenW, 0, 0, 0, 0, -2.0f / ScreenH, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    static constexpr f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    context.PushMatrixA(ortho);
    context.PushMatrixB(identity);
    context.SetMatrix(identity);
    context.SetStateFlag(2, false);
    context.SetStateFlag(0x80, true);
    context.PushTextureSlot(4, static_cast<Ov::Graphics::Texture*>(nullptr));
    context.SetState1F(1);
    for (int i = 0; i < n; ++i) {
        const BGSeqDriver::DrawItem& d = items[i];
        u8* v = context.AllocateRaw(40);
        if (v == nullptr) break;
        f32 record[10] = {d.rect[0], d.rect[1], 0, 0, 0, d.rect[2], d.rect[3], ScreenW, ScreenH, 0};
        if (d.picture != nullptr && d.pictureSize[0] > 0 && d.pictureSize[1] > 0) {
            // This host's shaders sample in 0..1: the image window in pixels is scaled down.
            for (int k : {0, 5})
                record[k] /= d.pictureSize[0];
            for (int k : {1, 6})
                record[k] /= d.pictureSize[1];
            context.PushTextureSlot(0, d.picture);
            context.SetStateFlag(8, true);
            context.SetColor(d.alpha << 24 | 0xFFFFFFu);
        } else if (d.texture != nullptr && d.texture->Bind(context, 0)) {
            context.SetStateFlag(8, true);
            context.SetColor(d.alpha << 24 | 0xFFFFFFu);
        } else {
            context.SetStateFlag(8, false);
            context.SetColor(d.alpha << 24);
        }
        std::memcpy(v, record, sizeof record);
        context.SetState2A(0x62);
        context.SetVertexData(v);
        context.Draw(6, 2);
    }
    // The layouts drawn after this take the screen camera's lens as they found it.
    context.PushMatrixA(identity);
    context.PushMatrixB(identity);
    return true;
}

u64 BGWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create: {
        SetPriority(91);
        flags &= ~Framework::MenuWindowFlags::Active;
        Framework::MenuLayerRoot* layer = Framework::GetMenuRootWindow(0);
        Framework::MenuWindow::Open(layer != nullptr ? layer->root : nullptr, this, nullptr);
        break;
    }
    case Framework::WindowMsgId::Draw:
        if (msg.param3 != 0 && driver != nullptr && driver->IsRunning())
            (void)Draw(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3));
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application::TextSeq
