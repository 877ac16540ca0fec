#pragma once
// Shared pieces of the dynamic texture tests: a graphics device installed for the test's
// duration and a real command list over a registered pool, read back record by record.
#include <cstring>
#include <memory>
#include <vector>

#include "common/Types.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/CommandContext.h"
#include "support/RegisteredPool.h"

namespace kivo::test {

class DeviceScope {
public:
    DeviceScope() : previous(Kivo::Platform::g_graphicsDevice) { Kivo::Platform::g_graphicsDevice = &device; }
    ~DeviceScope() { Kivo::Platform::g_graphicsDevice = previous; }
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

    Kivo::Platform::GraphicsDevice device{1280, 720};

private:
    Kivo::Platform::GraphicsDevice* previous;
};

struct Record {
    u16 opcode;
    std::vector<u8> payload;
    i32 I32(u32 at) const {
        i32 v;
        std::memcpy(&v, payload.data() + at, 4);
        return v;
    }
    u64 U64(u32 at) const {
        u64 v;
        std::memcpy(&v, payload.data() + at, 8);
        return v;
    }
};

class RecordedList {
public:
    RecordedList() : pool(1 << 20, "texture test commands") {
        buffer = std::make_shared<Ov::Graphics::ksGraphics::CommandContextBufferKesto>(pool.get(), 64 * 1024);
        list.SetAllocator(buffer);
    }

    std::vector<Record> Records() const {
        std::vector<Record> out;
        for (const u8* r = list.GetFirst(); r != nullptr;
             r = reinterpret_cast<const u8*>(static_cast<uintptr_t>(Ov::Graphics::ReadCommandLink(r)))) {
            const u32 header = Ov::Graphics::ReadCommandHeader(r);
            const u8* payload = Ov::Graphics::CommandPayload(r);
            out.push_back({static_cast<u16>(header & 0xFFFF), std::vector<u8>(payload, payload + (header >> 16))});
        }
        return out;
    }
    std::vector<u16> Opcodes() const {
        std::vector<u16> out;
        for (const Record& r : Records())
            out.push_back(r.opcode);
        return out;
    }

    RegisteredPool pool;
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    Ov::Graphics::CommandContext list;
};

} // namespace kivo::test
