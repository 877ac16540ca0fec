#include <new>

#include "ks/fio/FileIO.h"
#include "ks/fio/FileLoader.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "ov/io/FileManager.h"
#include "ov/io/IOException.h"
#include "ov/io/KestoSaveIoSwitchManager.h"
#include "ov/memory/Memory.h"

namespace Ov::IO::Kesto {

namespace {

constexpr u32 kSaveIoCoreMask = 6;
constexpr u32 kSaveIoReserveSize = 0x80000;
constexpr u32 kSaveIoWorkSize = 4 * 1024 * 1024;

ks::memory::MemoryPool* currentPool() {
    return ks::memory::MemorySys::getInstance().getCurrentAreaPool();
}

// A short-lived wrapper for device 0; released when the holder goes.
struct FileIOHolder {
    ks::fio::FileIO* io = ks::fio::FileIO::create(currentPool(), 0);
    ~FileIOHolder() {
        if (io != nullptr) io->releaseReference();
    }
};

} // namespace

// Files -----------------------------------------------------------------------

KestoFile::KestoFile(const Ov::String& filePath, u32 openMode, std::shared_ptr<ks::fio::FileLoader> fileLoader)
    : File(filePath), mode(openMode), loader(static_cast<std::shared_ptr<ks::fio::FileLoader>&&>(fileLoader)) {}

KestoFile::~KestoFile() = default;

bool KestoFile::querySize(u64* size) {
    *size = 0;
    if (!loader) return false;
    if (!loader->getSizeSync(path.c_str())) return false;
    *size = loader->getDataSize();
    return true;
}

u64 KestoFile::getSize() {
    u64 size = 0;
    querySize(&size);
    return size;
}

bool KestoFile::read(void* buffer, u64 size) {
    if (!loader) return false;
    // A loader read of 0 bytes means the whole file, which would overrun the caller's buffer.
    if (size == 0) return true;
    if (!loader->readToSync(path.c_str(), buffer, size, position, 0)) return false;
    position += size;
    return true;
}

void KestoFile::write(const void* data, u64 size) {
    lastWriteSucceeded = loader != nullptr && loader->writeSync(path.c_str(), data, size);
}

void KestoFile::close() {
    loader.reset();
}

// Manager ---------------------------------------------------------------------

KestoFileManager::KestoFileManager() {
    s_instance = this;
    const int area = Ov::Memory::MS_SAVELOAD;
    ks::memory::MemoryPool* pool = ks::memory::GetAreaPool(area);
    if (pool == nullptr) return;
    SaveIoManagerDesc desc;
    desc.pool = pool;
    desc.coreMask = kSaveIoCoreMask;
    desc.reserveSize = kSaveIoReserveSize;
    desc.workSize = kSaveIoWorkSize;
    SaveIoManager* created = new (pool, 16) KestoSaveIoSwitchManager(desc);
    delete saveIoManager;
    saveIoManager = created;
}

bool KestoFileManager::exists(const Ov::String& path) {
    FileIOHolder holder;
    bool found = false;
    return holder.io != nullptr && holder.io->exists(path.c_str(), &found) && found;
}

bool KestoFileManager::directoryExists(const Ov::String& path) {
    FileIOHolder holder;
    bool found = false;
    return holder.io != nullptr && holder.io->directoryExists(path.c_str(), &found) && found;
}

void KestoFileManager::createDirectory(const Ov::String& path) {
    FileIOHolder holder;
    if (holder.io != nullptr && holder.io->createDirectory(path.c_str())) return;
    Ov::String message("failed to create directory ");
    message.append(path.data(), path.size());
    throw Ov::IOException(message);
}

std::shared_ptr<File> KestoFileManager::open(const Ov::String& path, u32 mode) {
    if (mode != FileOpenMode_Read && mode != FileOpenMode_Write) throw Ov::IOException(Ov::String("invalid open mode"));
    ks::memory::MemoryPool* pool = currentPool();
    std::shared_ptr<ks::fio::FileLoader> loader;
    if (pool != nullptr) {
        void* memory = pool->allocate(sizeof(ks::fio::FileLoaderImpl), alignof(ks::fio::FileLoaderImpl));
        if (memory != nullptr) loader.reset(::new (memory) ks::fio::FileLoaderImpl(pool));
    }
    return std::make_shared<KestoFile>(path, mode, loader);
}

} // namespace Ov::IO::Kesto
