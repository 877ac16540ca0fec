#include "ks/fio/WritableStorage.h"

#include <cstring>

#include <sys/stat.h>

#include <atomic>

namespace ks::fio {

namespace {

std::atomic<WritableStorage*> g_storages[WritableStorage::MaxStorages];

bool isDirectory(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool registerWritableStorage(u32 id, WritableStorage* storage) {
    if (id >= WritableStorage::MaxStorages || storage == nullptr) return false;
    WritableStorage* none = nullptr;
    return g_storages[id].compare_exchange_strong(none, storage);
}

void unregisterWritableStorage(u32 id) {
    if (id < WritableStorage::MaxStorages) g_storages[id].store(nullptr);
}

WritableStorage* findWritableStorage(u32 id) {
    return id < WritableStorage::MaxStorages ? g_storages[id].load() : nullptr;
}

HostDirectoryStorage::~HostDirectoryStorage() {
    close();
}

std::string HostDirectoryStorage::hostPath(const char* path) const {
    std::string p = root;
    if (path != nullptr && !mount.empty() && std::strncmp(path, mount.c_str(), mount.size()) == 0 &&
        path[mount.size()] == ':') {
        path += mount.size() + 1;
        while (*path == '/')
            ++path;
    }
    if (path != nullptr && path[0] != '\0') {
        if (path[0] != '/') p += '/';
        p += path;
    }
    return p;
}

WritableFile* HostDirectoryStorage::openForWrite(const char* path) {
    if (file != nullptr || path == nullptr) return nullptr;
    file = std::fopen(hostPath(path).c_str(), "wb");
    return file != nullptr ? this : nullptr;
}

u32 HostDirectoryStorage::queryDirectory(const char* path) {
    return isDirectory(hostPath(path)) ? 0x101u : 0u;
}

bool HostDirectoryStorage::canUseDirectory(const char* path) {
    const std::string p = hostPath(path);
    if (isDirectory(p)) return true;
    return ::mkdir(p.c_str(), 0755) == 0;
}

u64 HostDirectoryStorage::write(const void* data, u64 size) {
    if (file == nullptr || data == nullptr) return 0;
    return std::fwrite(data, 1, size, file);
}

void HostDirectoryStorage::close() {
    if (file == nullptr) return;
    std::fclose(file);
    file = nullptr;
}

} // namespace ks::fio
