#include "kivo/platform/FileWrite.h"

#include "ov/io/FileManager.h"
#include "ov/io/IOException.h"

namespace Kivo::Platform {

bool WriteFile(const char* path, const void* data, u64 size) {
    Ov::IO::FileManager* manager = Ov::IO::FileManager::GetInstance();
    if (manager == nullptr || path == nullptr || (data == nullptr && size != 0)) return false;
    std::shared_ptr<Ov::IO::File> file;
    try {
        file = manager->open(Ov::String(path), Ov::IO::FileOpenMode_Write);
    } catch (const Ov::IOException&) {
        return false;
    }
    if (!file) return false;
    // A loader file opens nothing until it writes: its write says whether the path could be
    // opened.
    auto* loaded = dynamic_cast<Ov::IO::Kesto::KestoFile*>(file.get());
    if (loaded != nullptr && !loaded->isOpen()) return false;
    file->write(data, size);
    const bool written = loaded == nullptr || loaded->lastWriteSucceeded;
    file->close();
    return written;
}

bool WriteTextFile(const char* path, const std::string& text) {
    return WriteFile(path, text.data(), text.size());
}

} // namespace Kivo::Platform
