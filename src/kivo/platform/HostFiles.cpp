#include "kivo/platform/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kivo/platform/FileSystem.h"
#include "ov/io/IOException.h"

namespace Kivo::Platform {

HostFile::HostFile(const Ov::String& filePath, int descriptor) : File(filePath), fd(descriptor) {}

HostFile::~HostFile() {
    close();
}

bool HostFile::querySize(u64* size) {
    *size = 0;
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    *size = static_cast<u64>(st.st_size);
    return true;
}

u64 HostFile::getSize() {
    u64 size = 0;
    querySize(&size);
    return size;
}

bool HostFile::read(void* buffer, u64 size) {
    lastRead = 0;
    if (fd < 0) return false;
    u8* out = static_cast<u8*>(buffer);
    while (lastRead < size) {
        const ssize_t n = ::pread(fd, out + lastRead, size - lastRead, static_cast<off_t>(position + lastRead));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        lastRead += static_cast<u64>(n);
    }
    position += lastRead;
    return lastRead == size;
}

void HostFile::write(const void*, u64) {}

void HostFile::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool HostFileManager::exists(const Ov::String& path) {
    struct stat st;
    return ::stat(HostPathOf(path.c_str()).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HostFileManager::directoryExists(const Ov::String& path) {
    struct stat st;
    return ::stat(HostPathOf(path.c_str()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void HostFileManager::createDirectory(const Ov::String& path) {
    Ov::String message("the game files are read-only: cannot create ");
    message.append(path.data(), path.size());
    throw Ov::IOException(message);
}

std::shared_ptr<Ov::IO::File> HostFileManager::open(const Ov::String& path, u32 mode) {
    if (mode != Ov::IO::FileOpenMode_Read) return nullptr;
    int fd = -1;
    do {
        fd = ::open(HostPathOf(path.c_str()).c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<HostFile>(path, fd);
}

} // namespace Kivo::Platform
