// Unit graphics: a raw unit graphic (its ready picture, and its compressed picture decoded
// into a texture slot) taken for a unit sprite. The first byte picks the picture number.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/texture/TextureBank.h"
#include "kivo/application/texture/TextureTestSupport.h"

using Kivo::Application::UnitTextureBank;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    static kivo::test::DeviceScope* device = new kivo::test::DeviceScope();
    static std::vector<u8> slots(2 * UnitTextureBank::SlotsPerHalf * UnitTextureBank::SlotBufferSize);
    (void)device;
    fuzz::Input in{data, size};
    const i16 picture = static_cast<i16>(in.byte() % 8);
    // The bank reads the graphic where the store keeps it: a copy of its own size.
    const std::vector<u8> raw(in.data, in.data + in.size);
    auto bank = std::make_unique<UnitTextureBank>();
    bank->halfBuffers[0] = slots.data();
    bank->halfBuffers[1] = slots.data() + UnitTextureBank::SlotsPerHalf * UnitTextureBank::SlotBufferSize;
    const u8* bytes = raw.empty() ? nullptr : raw.data();
    bank->GetSpriteTexture(0, bytes, raw.size(), picture, 1, nullptr);
    bank->GetSpriteTexture(0, bytes, raw.size(), picture, 1, nullptr); // the slot that holds it
    bank->GetSpriteTexture(1, bytes, raw.size(), static_cast<i16>(picture + 1), 0, nullptr);
    for (int i = 0; i < 5; ++i) {
        bank->Advance();
        bank->GetSpriteTexture(1, bytes, raw.size(), static_cast<i16>(picture + 1), 0, nullptr);
    }
    bank->Release();
    return 0;
}
