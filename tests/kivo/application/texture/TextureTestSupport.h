#pragma once
// Shared pieces of the dynamic texture tests: a graphics device installed for the test's
// duration and a real command list over a registered pool, read back record by record.
#include <cstring>
#include <memory>
#include <vector>

#include "common/Types.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/CommandContext.h"
#include "support/PlainGraphicsManager.h"
#include "support/CommandRecords.h"
#include "support/RegisteredPool.h"

namespace kivo::test {

// The textures come from the graphics manager: a plain one is made for the scope when the test
// has none.
class DeviceScope {
public:
    DeviceScope() : previous(Kivo::Platform::g_graphicsDevice) {
        Kivo::Platform::g_graphicsDevice = &device;
        if (Ov::Graphics::GraphicsManager::GetInstance() == nullptr)
            graphics = std::make_unique<PlainGraphicsManager>();
    }
    ~DeviceScope() { Kivo::Platform::g_graphicsDevice = previous; }
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

    Kivo::Platform::GraphicsDevice device{1280, 720};
    std::unique_ptr<Ov::Graphics::GraphicsManager> graphics;

private:
    Kivo::Platform::GraphicsDevice* previous;
};

using Record = CommandRecord;

class RecordedList {
public:
    RecordedList() : pool(1 << 20, "texture test commands") {
        buffer = std::make_shared<Ov::Graphics::ksGraphics::CommandContextBufferKesto>(pool.get(), 64 * 1024);
        list.SetAllocator(buffer);
    }

    std::vector<Record> Records() const { return ReadCommandRecords(list.GetFirst()); }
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
