#include "ov/io/FileManager.h"

#include "ov/io/IOException.h"
#include "ov/io/SaveIoManager.h"

namespace Ov::IO {

FileManager* FileManager::s_instance = nullptr;

FileManager::~FileManager() {
    if (s_instance == this) s_instance = nullptr;
    SaveIoManager* saveIo = saveIoManager;
    saveIoManager = nullptr;
    delete saveIo;
}

Ov::String CombinePath(const Ov::String& root, const Ov::String& relative) {
    Ov::String result(root);
    result.append(relative.data(), relative.size());
    return result;
}

bool FileManager::ReadAllWithAllocator(const Ov::String& path, const std::function<void*(size_t)>& allocate,
                                       bool terminate) {
    std::shared_ptr<File> file = open(path, FileOpenMode_Read);
    // A manager that answers no file at all fails the read like a missing file.
    if (file == nullptr) return false;
    u64 size = 0;
    const bool sized = file->querySize(&size);
    if (size > static_cast<u64>(SIZE_MAX) - 1) {
        file->close();
        return false;
    }
    const size_t bytes = static_cast<size_t>(size);
    u8* buffer = static_cast<u8*>(allocate(terminate ? bytes + 1 : bytes));
    // A vector asked for 0 bytes may well answer null.
    if (buffer == nullptr && (bytes != 0 || terminate)) {
        file->close();
        return false;
    }
    if (terminate) buffer[bytes] = 0;
    const bool read = file->read(buffer, size);
    file->close();
    return sized && read;
}

bool FileManager::ReadAll(const Ov::String& path, std::vector<unsigned char>& out, bool terminate) {
    return ReadAllWithAllocator(
        path,
        [&out](size_t n) -> void* {
            out.resize(n);
            return out.data();
        },
        terminate);
}

bool FileManager::WriteText(const Ov::String& path, const std::string& text) {
    std::shared_ptr<File> file;
    try {
        file = open(path, 2);
    } catch (const Ov::IOException&) {
        return false;
    }
    if (file == nullptr) return false;
    file->write(text.data(), text.size());
    // The console file reports its write; any other file is taken at its word.
    const auto* kesto = dynamic_cast<const Kesto::KestoFile*>(file.get());
    const bool written = kesto == nullptr || kesto->lastWriteSucceeded;
    file->close();
    return written;
}

} // namespace Ov::IO
