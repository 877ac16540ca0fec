// Save images. The block walk stays inside the image whatever its bytes, and a system record
// read from one holds names that end in NUL, a language of 0-7, option bytes inside their
// ranges and a button for decide and cancel; what it writes back reads back the same.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/framework/SaveDataBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Kivo::Application::SystemSaveData;
    namespace SaveImage = Kivo::Framework::SaveImage;
    for (u32 id : {0u, 1u, 2u, 10u, 128u}) {
        const SaveImage::Block b = SaveImage::Find(data, size, id);
        if (b.payload != nullptr && (b.payload < data || b.payload + b.length > data + size)) std::abort();
    }
    (void)SaveImage::EndRecordOffset(data, size);

    auto record = std::make_unique<SystemSaveData>();
    record->Initialize(1, false);
    (void)record->ReadImage(data, size, "fuzz.sav", 1, false);
    if (record->playerName[SystemSaveData::NameSize - 1] != 0) std::abort();
    if (record->nameRecord[SystemSaveData::NameSize - 1] != 0) std::abort();
    if (record->language > 7) std::abort();
    if (record->options.bytes[7] > 100 || record->options.bytes[13] > 1 || record->options.bytes[27] > 2) std::abort();
    if (record->options.keys.PadMask(0) == 0 || record->options.keys.PadMask(1) == 0) std::abort();

    u8 form[SystemSaveData::PayloadSize + 8];
    Kivo::Application::SaveWriteStream out(form, sizeof form);
    record->Write(SystemSaveData::Version, out);
    if (out.failed || Kivo::Application::GetSaveStreamSize(out) != SystemSaveData::PayloadSize) std::abort();
    auto second = std::make_unique<SystemSaveData>();
    second->Initialize(1, false);
    Kivo::Application::SaveReadCursor in(form, SystemSaveData::PayloadSize);
    second->Read(SystemSaveData::Version, in, 1, false);
    u8 again[sizeof form];
    Kivo::Application::SaveWriteStream out2(again, sizeof again);
    second->Write(SystemSaveData::Version, out2);
    if (std::memcmp(form, again, SystemSaveData::PayloadSize) != 0) std::abort();
    return 0;
}
