#include "kivo/application/save/SaveImages.h"

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/framework/SaveDataBase.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace SaveLoad {

Kivo::Framework::SaveDataBase& GameImage() {
    static Kivo::Framework::SaveDataBase image(GameImageVersion);
    return image;
}

bool setupGameImage() {
    return GameImage().Setup("SaveData", Ov::Memory::MS_SAVELOAD, GameImageCapacity, Ov::Memory::MS_SAVELOAD, 0);
}

bool setupSystemImage(Kivo::Framework::SaveDataBase& image) {
    return image.Setup("SystemSaveData", Ov::Memory::MS_SAVELOAD, SystemImageCapacity, Ov::Memory::MS_SAVELOAD, 0);
}

} // namespace SaveLoad

u32 WriteSystemImage(Kivo::Framework::SaveDataBase& image, SystemSaveData& data) {
    const u32 version = image.formatVersion;
    if (!SaveLoad::setupSystemImage(image)) return 0;
    SaveWriteStream stream = image.OpenStream();
    image.BeginChunk(SystemSaveData::BlockId, stream);
    data.Write(version, stream);
    image.EndChunk(stream);
    image.WriteEndMark();
    data.dirty = 0;
    return image.GetUsedSize();
}

} // namespace Kivo::Application
