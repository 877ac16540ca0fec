#include "nn/fs/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "nn/fs/FsInternal.h"
#include "nn/host/HostOptions.h"

namespace nn::fs {

Result ResultFromErrno(int error) {
    switch (error) {
    case 0:
        return ResultSuccess();
    case ENOENT:
    case ENOTDIR:
        return ResultPathNotFound();
    case EEXIST:
        return ResultPathAlreadyExists();
    case EBUSY:
    case ETXTBSY:
        return ResultTargetLocked();
    case ENOTEMPTY:
        return ResultDirectoryNotEmpty();
    case ENOSPC:
    case EDQUOT:
        return ResultUsableSpaceNotEnough();
    case EROFS:
        return ResultWriteNotPermitted();
    case EINVAL:
        return ResultInvalidArgument();
    default:
        return ResultUnexpectedHostError();
    }
}

namespace detail {

namespace {

struct FileSlot {
    u32 generation = 0;
    std::shared_ptr<OpenFileObject> object;
};

struct DirectorySlot {
    u32 generation = 0;
    std::shared_ptr<OpenDirectoryObject> object;
    std::shared_ptr<Mount> mount;
};

struct State {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Mount>, std::less<>> mounts;
    std::vector<FileSlot> files;
    std::vector<DirectorySlot> directories;
    AllocateFunction allocate = nullptr;
    DeallocateFunction deallocate = nullptr;
};

// Never destroyed: handles may still be closed by static destructors at exit.
State& GetState() {
    static State* state = new State;
    return *state;
}

// Handle values: slot index + 1 in the low half, the slot's generation in the high half.
template <typename Slot> u64 AddSlot(std::vector<Slot>& slots, Slot&& fresh) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].object) {
            u32 generation = slots[i].generation + 1;
            if (generation == 0) generation = 1;
            slots[i] = std::move(fresh);
            slots[i].generation = generation;
            return (static_cast<u64>(generation) << 32) | static_cast<u64>(i + 1);
        }
    }
    fresh.generation = 1;
    slots.push_back(std::move(fresh));
    return (static_cast<u64>(1) << 32) | static_cast<u64>(slots.size());
}

template <typename Slot> Slot* FindSlot(std::vector<Slot>& slots, u64 handle) {
    u64 index = handle & 0xFFFFFFFFu;
    u32 generation = static_cast<u32>(handle >> 32);
    if (index == 0 || index > slots.size()) return nullptr;
    Slot& slot = slots[index - 1];
    if (!slot.object || slot.generation != generation) return nullptr;
    return &slot;
}

std::shared_ptr<OpenFileObject> LookUpFile(FileHandle handle) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    FileSlot* slot = FindSlot(s.files, handle.handle);
    return slot ? slot->object : nullptr;
}

bool IsInside(const std::string& relative, const std::string& directory) {
    if (directory.empty()) return true;
    return relative == directory ||
           (relative.size() > directory.size() && relative.compare(0, directory.size(), directory) == 0 &&
            relative[directory.size()] == '/');
}

// Whether any file under the path (or the path itself) is open through the mount; the
// caller holds the state lock.
bool IsOpenLocked(State& s, const Mount* mount, const std::string& relative, bool subtree, bool writersOnly) {
    for (const FileSlot& slot : s.files) {
        if (!slot.object || slot.object->mount.get() != mount) continue;
        if (writersOnly && (slot.object->mode & OpenMode_Write) == 0) continue;
        if (subtree ? IsInside(slot.object->relative, relative) : slot.object->relative == relative) return true;
    }
    return false;
}

bool IsOpen(const Mount* mount, const std::string& relative, bool subtree) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    return IsOpenLocked(s, mount, relative, subtree, false);
}

int RetryOpen(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

Result StatPath(const std::string& host, struct stat* st) {
    if (::stat(host.c_str(), st) != 0) return ResultFromErrno(errno);
    return ResultSuccess();
}

// Runs a change on a mount: checks that it may be changed and holds its lock meanwhile.
template <typename F> Result ChangeMount(const char* path, F&& change) {
    std::shared_ptr<Mount> mount;
    std::string relative;
    Result r = ResolvePath(path, &mount, &relative);
    if (r.IsFailure()) return r;
    if (mount->readOnly) return ResultWriteNotPermitted();
    std::lock_guard<std::mutex> guard(mount->lock);
    if (!mount->mounted) return ResultMountNameNotFound();
    return change(*mount, relative);
}

} // namespace

OpenFileObject::~OpenFileObject() {
    if (fd >= 0) ::close(fd);
}

bool IsValidMountName(std::string_view name) {
    if (name.empty() || name.size() > MountNameLengthMax) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

Result ParsePath(std::string_view path, std::string* mountName, std::string* relative) {
    std::size_t colon = path.find(':');
    if (colon == std::string_view::npos) return ResultMountNameNotFound();
    std::string_view name = path.substr(0, colon);
    if (!IsValidMountName(name)) return ResultMountNameNotFound();
    std::string_view rest = path.substr(colon + 1);
    // The mount's own slash; anything else at this point would be an absolute host path.
    if (!rest.empty()) {
        if (rest[0] != '/') return ResultPathNotFound();
        rest.remove_prefix(1);
        if (!rest.empty() && rest[0] == '/') return ResultPathNotFound();
    }
    std::string out;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return ResultPathNotFound();
        for (char c : part) {
            if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return ResultPathNotFound();
        }
        if (!out.empty()) out += '/';
        out.append(part);
    }
    *mountName = std::string(name);
    *relative = std::move(out);
    return ResultSuccess();
}

Result ResolvePath(const char* path, std::shared_ptr<Mount>* mount, std::string* relative) {
    if (path == nullptr) return ResultInvalidArgument();
    std::string name;
    Result r = ParsePath(path, &name, relative);
    if (r.IsFailure()) return r;
    *mount = FindMount(name);
    if (!*mount) return ResultMountNameNotFound();
    return ResultSuccess();
}

std::string HostPath(const Mount& mount, const std::string& relative) {
    if (relative.empty()) return mount.root;
    return mount.root + "/" + relative;
}

Result AddMount(const std::shared_ptr<Mount>& mount) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.mounts.count(mount->name) != 0) return ResultMountNameAlreadyExists();
    s.mounts.emplace(mount->name, mount);
    return ResultSuccess();
}

std::shared_ptr<Mount> FindMount(std::string_view name) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.mounts.find(name);
    return it == s.mounts.end() ? nullptr : it->second;
}

std::shared_ptr<Mount> RemoveMount(std::string_view name) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.mounts.find(name);
    if (it == s.mounts.end()) return nullptr;
    std::shared_ptr<Mount> mount = it->second;
    s.mounts.erase(it);
    for (FileSlot& slot : s.files) {
        if (slot.object && slot.object->mount == mount) slot.object.reset();
    }
    for (DirectorySlot& slot : s.directories) {
        if (slot.object && slot.mount == mount) {
            slot.object.reset();
            slot.mount.reset();
        }
    }
    return mount;
}

std::vector<std::string> FilesOpenForWrite(const Mount* mount) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<std::string> out;
    for (const FileSlot& slot : s.files) {
        if (slot.object && slot.object->mount.get() == mount && (slot.object->mode & OpenMode_Write) != 0)
            out.push_back(slot.object->relative);
    }
    return out;
}

int RemoveTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 ? 0 : errno;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return errno;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& n : names) {
        int error = RemoveTree(path + "/" + n);
        if (error != 0) return error;
    }
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

int CopyFileContents(const std::string& from, const std::string& to, bool sync) {
    int in = RetryOpen(from.c_str(), O_RDONLY);
    if (in < 0) return errno;
    int out = RetryOpen(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) {
        int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            done += w;
        }
        if (error != 0) break;
    }
    if (error == 0 && sync && ::fsync(out) != 0) error = errno;
    ::close(in);
    if (::close(out) != 0 && error == 0) error = errno;
    return error;
}

int SyncPath(const std::string& path, bool directory) {
    int fd = RetryOpen(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace detail

using namespace detail;

// ---- Mounts ----

void SetAllocator(AllocateFunction allocate, DeallocateFunction deallocate) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.allocate = allocate;
    s.deallocate = deallocate;
}

AllocateFunction GetAllocateFunction() {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.allocate;
}

DeallocateFunction GetDeallocateFunction() {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.deallocate;
}

namespace {
constexpr std::size_t RomCacheSize = 16 * 1024;
}

Result QueryMountRomCacheSize(std::size_t* outSize) {
    if (outSize == nullptr) return ResultInvalidArgument();
    *outSize = RomCacheSize;
    return ResultSuccess();
}

} // namespace nn::fs

namespace nn::fs::host {

std::string GetContentDirectory() {
    std::string root = nn::host::Options().dataDir;
    if (root.empty()) root = nn::host::ExecutableDirectory() + "Data";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

Result MountSettingsDirectory(const char* name) {
    if (name == nullptr || !IsValidMountName(name)) return ResultInvalidArgument();
    std::string root = nn::host::Options().saveDir;
    if (root.empty()) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return ResultPathNotFound();
        root = cwd;
    }
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    auto mount = std::make_shared<Mount>();
    mount->name = name;
    mount->root = root;
    return AddMount(mount);
}

Result MountCaptureDirectory(const char* name) {
    if (name == nullptr || !IsValidMountName(name)) return ResultInvalidArgument();
    std::string root = nn::host::Options().captureDir;
    if (root.empty()) return ResultPathNotFound();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ResultPathNotFound();
    auto mount = std::make_shared<Mount>();
    mount->name = name;
    mount->root = root;
    return AddMount(mount);
}

} // namespace nn::fs::host

namespace nn::fs {

Result MountRom(const char* name, void* cache, std::size_t cacheSize) {
    if (name == nullptr || !IsValidMountName(name)) return ResultInvalidArgument();
    if (cache == nullptr || cacheSize < RomCacheSize) return ResultInvalidArgument();
    const std::string root = host::GetContentDirectory();
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "nn::fs: content directory '%s' not found\n", root.c_str());
        return ResultPathNotFound();
    }
    auto mount = std::make_shared<Mount>();
    mount->name = name;
    mount->root = root;
    mount->readOnly = true;
    return AddMount(mount);
}

bool IsMounted(const char* name) {
    return name != nullptr && FindMount(name) != nullptr;
}

void Unmount(const char* name) {
    if (name == nullptr) return;
    std::shared_ptr<Mount> mount = FindMount(name);
    if (!mount) return;
    std::lock_guard<std::mutex> guard(mount->lock);
    if (!mount->mounted) return;
    RemoveMount(name);
    mount->mounted = false;
    if (mount->store) UnmountSave(mount);
}

// ---- Files ----

Result CreateFile(const char* path, i64 size) {
    if (size < 0) return ResultOutOfRange();
    return ChangeMount(path, [&](Mount& mount, const std::string& relative) -> Result {
        if (relative.empty()) return ResultPathAlreadyExists();
        std::string host = HostPath(mount, relative);
        int fd = RetryOpen(host.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return ResultFromErrno(errno);
        int error = ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
        ::close(fd);
        if (error != 0) {
            ::unlink(host.c_str());
            return ResultFromErrno(error);
        }
        return ResultSuccess();
    });
}

Result DeleteFile(const char* path) {
    return ChangeMount(path, [&](Mount& mount, const std::string& relative) -> Result {
        std::string host = HostPath(mount, relative);
        struct stat st;
        if (::lstat(host.c_str(), &st) != 0) return ResultFromErrno(errno);
        if (!S_ISREG(st.st_mode)) return ResultPathNotFound();
        if (IsOpen(&mount, relative, false)) return ResultTargetLocked();
        if (::unlink(host.c_str()) != 0) return ResultFromErrno(errno);
        return ResultSuccess();
    });
}

namespace {

// Renames a file or a directory inside one mount; the target must not exist.
Result RenameEntry(const char* currentPath, const char* newPath, bool directory) {
    std::shared_ptr<Mount> target;
    std::string targetRelative;
    Result r = ResolvePath(newPath, &target, &targetRelative);
    if (r.IsFailure()) return r;
    return ChangeMount(currentPath, [&](Mount& mount, const std::string& relative) -> Result {
        if (target.get() != &mount) return ResultInvalidArgument();
        if (relative.empty() || targetRelative.empty()) return ResultInvalidArgument();
        std::string from = HostPath(mount, relative);
        std::string to = HostPath(mount, targetRelative);
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0) return ResultFromErrno(errno);
        if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return ResultPathNotFound();
        if (relative == targetRelative) return ResultSuccess();
        if (directory && IsInside(targetRelative, relative)) return ResultInvalidArgument();
        if (::lstat(to.c_str(), &st) == 0) return ResultPathAlreadyExists();
        if (errno != ENOENT) return ResultFromErrno(errno);
        if (IsOpen(&mount, relative, directory)) return ResultTargetLocked();
        if (::rename(from.c_str(), to.c_str()) != 0) return ResultFromErrno(errno);
        return ResultSuccess();
    });
}

} // namespace

Result RenameFile(const char* currentPath, const char* newPath) {
    return RenameEntry(currentPath, newPath, false);
}

Result GetEntryType(DirectoryEntryType* outType, const char* path) {
    if (outType == nullptr) return ResultInvalidArgument();
    std::shared_ptr<Mount> mount;
    std::string relative;
    Result r = ResolvePath(path, &mount, &relative);
    if (r.IsFailure()) return r;
    struct stat st;
    r = StatPath(HostPath(*mount, relative), &st);
    if (r.IsFailure()) return r;
    if (S_ISDIR(st.st_mode)) {
        *outType = DirectoryEntryType_Directory;
    } else if (S_ISREG(st.st_mode)) {
        *outType = DirectoryEntryType_File;
    } else {
        return ResultPathNotFound();
    }
    return ResultSuccess();
}

Result GetFileModifiedTime(u64* outSeconds, const char* path) {
    if (outSeconds == nullptr) return ResultInvalidArgument();
    std::shared_ptr<Mount> mount;
    std::string relative;
    Result r = ResolvePath(path, &mount, &relative);
    if (r.IsFailure()) return r;
    struct stat st;
    r = StatPath(HostPath(*mount, relative), &st);
    if (r.IsFailure()) return r;
    if (!S_ISREG(st.st_mode)) return ResultPathNotFound();
    *outSeconds = st.st_mtime > 0 ? u64(st.st_mtime) : 0;
    return ResultSuccess();
}

Result OpenFile(FileHandle* outHandle, const char* path, int mode) {
    if (outHandle == nullptr) return ResultInvalidArgument();
    if ((mode & ~OpenMode_All) != 0 || (mode & OpenMode_ReadWrite) == 0) return ResultInvalidArgument();
    if ((mode & OpenMode_AllowAppend) != 0 && (mode & OpenMode_Write) == 0) return ResultInvalidArgument();
    std::shared_ptr<Mount> mount;
    std::string relative;
    Result r = ResolvePath(path, &mount, &relative);
    if (r.IsFailure()) return r;
    bool writing = (mode & OpenMode_Write) != 0;
    if (writing && mount->readOnly) return ResultWriteNotPermitted();
    std::lock_guard<std::mutex> guard(mount->lock);
    if (!mount->mounted) return ResultMountNameNotFound();
    std::string host = HostPath(*mount, relative);
    struct stat st;
    r = StatPath(host, &st);
    if (r.IsFailure()) return r;
    if (!S_ISREG(st.st_mode)) return ResultPathNotFound();
    {
        // One writer, or any number of readers.
        State& s = GetState();
        std::lock_guard<std::mutex> stateGuard(s.lock);
        if (IsOpenLocked(s, mount.get(), relative, false, !writing)) return ResultTargetLocked();
    }
    if (writing) {
        r = DetachSharedFile(*mount, host);
        if (r.IsFailure()) return r;
    }
    int flags = writing ? ((mode & OpenMode_Read) ? O_RDWR : O_WRONLY) : O_RDONLY;
    int fd = RetryOpen(host.c_str(), flags);
    if (fd < 0) return ResultFromErrno(errno);
    auto object = std::make_shared<OpenFileObject>();
    object->fd = fd;
    object->mode = mode;
    object->mount = mount;
    object->relative = relative;
    State& s = GetState();
    std::lock_guard<std::mutex> stateGuard(s.lock);
    FileSlot slot;
    slot.object = std::move(object);
    outHandle->handle = AddSlot(s.files, std::move(slot));
    return ResultSuccess();
}

void CloseFile(FileHandle handle) {
    std::shared_ptr<OpenFileObject> object;
    State& s = GetState();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        FileSlot* slot = FindSlot(s.files, handle.handle);
        if (slot == nullptr) return;
        object = std::move(slot->object);
    }
    // The descriptor closes when the last user lets go of the object.
}

namespace {

Result ReadAt(const OpenFileObject& file, i64 offset, void* buffer, std::size_t size, std::size_t* outRead) {
    if ((file.mode & OpenMode_Read) == 0) return ResultInvalidOpenMode();
    if (offset < 0) return ResultOutOfRange();
    if (buffer == nullptr && size != 0) return ResultInvalidArgument();
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = std::min<std::size_t>(size - done, 1u << 30);
        ssize_t n = ::pread(file.fd, static_cast<char*>(buffer) + done, chunk, static_cast<off_t>(offset) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ResultFromErrno(errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    *outRead = done;
    return ResultSuccess();
}

} // namespace

Result ReadFile(std::size_t* outReadSize, FileHandle handle, i64 offset, void* buffer, std::size_t size) {
    if (outReadSize == nullptr) return ResultInvalidArgument();
    *outReadSize = 0;
    std::shared_ptr<OpenFileObject> file = LookUpFile(handle);
    if (!file) return ResultInvalidArgument();
    return ReadAt(*file, offset, buffer, size, outReadSize);
}

Result ReadFile(FileHandle handle, i64 offset, void* buffer, std::size_t size) {
    std::shared_ptr<OpenFileObject> file = LookUpFile(handle);
    if (!file) return ResultInvalidArgument();
    std::size_t done = 0;
    Result r = ReadAt(*file, offset, buffer, size, &done);
    if (r.IsFailure()) return r;
    return done == size ? ResultSuccess() : ResultOutOfRange();
}

Result WriteFile(FileHandle handle, i64 offset, const void* buffer, std::size_t size, const WriteOption& option) {
    std::shared_ptr<OpenFileObject> file = LookUpFile(handle);
    if (!file) return ResultInvalidArgument();
    if ((file->mode & OpenMode_Write) == 0) return ResultInvalidOpenMode();
    if (offset < 0 || size > static_cast<std::size_t>(INT64_MAX) ||
        static_cast<u64>(offset) > static_cast<u64>(INT64_MAX) - size)
        return ResultOutOfRange();
    if (buffer == nullptr && size != 0) return ResultInvalidArgument();
    std::lock_guard<std::mutex> guard(file->mount->lock);
    if (!file->mount->mounted) return ResultInvalidArgument();
    if ((file->mode & OpenMode_AllowAppend) == 0) {
        struct stat st;
        if (::fstat(file->fd, &st) != 0) return ResultFromErrno(errno);
        if (static_cast<u64>(offset) + size > static_cast<u64>(st.st_size)) return ResultOutOfRange();
    }
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = std::min<std::size_t>(size - done, 1u << 30);
        ssize_t n =
            ::pwrite(file->fd, static_cast<const char*>(buffer) + done, chunk, static_cast<off_t>(offset) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ResultFromErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // Save data becomes durable at its commit; flushing its staging copy would buy nothing.
    if ((option.flags & WriteOptionFlag_Flush) != 0 && !file->mount->store && ::fdatasync(file->fd) != 0)
        return ResultFromErrno(errno);
    return ResultSuccess();
}

Result FlushFile(FileHandle handle) {
    std::shared_ptr<OpenFileObject> file = LookUpFile(handle);
    if (!file) return ResultInvalidArgument();
    if ((file->mode & OpenMode_Write) != 0 && !file->mount->store && ::fdatasync(file->fd) != 0)
        return ResultFromErrno(errno);
    return ResultSuccess();
}

Result GetFileSize(i64* outSize, FileHandle handle) {
    if (outSize == nullptr) return ResultInvalidArgument();
    std::shared_ptr<OpenFileObject> file = LookUpFile(handle);
    if (!file) return ResultInvalidArgument();
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return ResultFromErrno(errno);
    *outSize = static_cast<i64>(st.st_size);
    return ResultSuccess();
}

Result SetFileSize(FileHandle handle, i64 size) {
    std::shared_ptr<OpenFileObject> file = LookUpFile(handle);
    if (!file) return ResultInvalidArgument();
    if ((file->mode & OpenMode_Write) == 0) return ResultInvalidOpenMode();
    if (size < 0) return ResultOutOfRange();
    std::lock_guard<std::mutex> guard(file->mount->lock);
    if (!file->mount->mounted) return ResultInvalidArgument();
    if (::ftruncate(file->fd, static_cast<off_t>(size)) != 0) return ResultFromErrno(errno);
    return ResultSuccess();
}

// ---- Directories ----

Result OpenDirectory(DirectoryHandle* outHandle, const char* path, int mode) {
    if (outHandle == nullptr) return ResultInvalidArgument();
    if ((mode & ~OpenDirectoryMode_All) != 0 || mode == 0) return ResultInvalidArgument();
    std::shared_ptr<Mount> mount;
    std::string relative;
    Result r = ResolvePath(path, &mount, &relative);
    if (r.IsFailure()) return r;
    std::string host = HostPath(*mount, relative);
    auto object = std::make_shared<OpenDirectoryObject>();
    {
        std::lock_guard<std::mutex> guard(mount->lock);
        if (!mount->mounted) return ResultMountNameNotFound();
        struct stat st;
        r = StatPath(host, &st);
        if (r.IsFailure()) return r;
        if (!S_ISDIR(st.st_mode)) return ResultPathNotFound();
        int fd = RetryOpen(host.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return ResultFromErrno(errno);
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            int error = errno;
            ::close(fd);
            return ResultFromErrno(error);
        }
        while (struct dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            std::size_t length = std::strlen(e->d_name);
            if (length > EntryNameLengthMax) continue;
            struct stat est;
            if (::fstatat(::dirfd(dir), e->d_name, &est, 0) != 0) continue;
            DirectoryEntry entry{};
            if (S_ISDIR(est.st_mode)) {
                if ((mode & OpenDirectoryMode_Directory) == 0) continue;
                entry.directoryEntryType = DirectoryEntryType_Directory;
            } else if (S_ISREG(est.st_mode)) {
                if ((mode & OpenDirectoryMode_File) == 0) continue;
                entry.directoryEntryType = DirectoryEntryType_File;
                entry.fileSize = static_cast<i64>(est.st_size);
            } else {
                continue;
            }
            std::memcpy(entry.name, e->d_name, length + 1);
            object->entries.push_back(entry);
        }
        ::closedir(dir);
    }
    std::sort(object->entries.begin(), object->entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    DirectorySlot slot;
    slot.object = std::move(object);
    slot.mount = mount;
    outHandle->handle = AddSlot(s.directories, std::move(slot));
    return ResultSuccess();
}

Result GetDirectoryEntryCount(i64* outCount, DirectoryHandle handle) {
    if (outCount == nullptr) return ResultInvalidArgument();
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    DirectorySlot* slot = FindSlot(s.directories, handle.handle);
    if (slot == nullptr) return ResultInvalidArgument();
    *outCount = static_cast<i64>(slot->object->entries.size());
    return ResultSuccess();
}

Result ReadDirectory(i64* outCount, DirectoryEntry* entries, DirectoryHandle handle, i64 maxCount) {
    if (outCount == nullptr || maxCount < 0 || (entries == nullptr && maxCount > 0)) return ResultInvalidArgument();
    *outCount = 0;
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    DirectorySlot* slot = FindSlot(s.directories, handle.handle);
    if (slot == nullptr) return ResultInvalidArgument();
    OpenDirectoryObject& dir = *slot->object;
    std::size_t left = dir.entries.size() - dir.next;
    std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(maxCount));
    for (std::size_t i = 0; i < n; ++i)
        entries[i] = dir.entries[dir.next + i];
    dir.next += n;
    *outCount = static_cast<i64>(n);
    return ResultSuccess();
}

void CloseDirectory(DirectoryHandle handle) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    DirectorySlot* slot = FindSlot(s.directories, handle.handle);
    if (slot == nullptr) return;
    slot->object.reset();
    slot->mount.reset();
}

Result CreateDirectory(const char* path) {
    return ChangeMount(path, [&](Mount& mount, const std::string& relative) -> Result {
        if (relative.empty()) return ResultPathAlreadyExists();
        if (::mkdir(HostPath(mount, relative).c_str(), 0755) != 0) return ResultFromErrno(errno);
        return ResultSuccess();
    });
}

namespace {

Result DeleteDirectoryImpl(const char* path, bool recursively) {
    return ChangeMount(path, [&](Mount& mount, const std::string& relative) -> Result {
        // The mount's root itself stays.
        if (relative.empty()) return ResultInvalidArgument();
        std::string host = HostPath(mount, relative);
        struct stat st;
        if (::lstat(host.c_str(), &st) != 0) return ResultFromErrno(errno);
        if (!S_ISDIR(st.st_mode)) return ResultPathNotFound();
        if (IsOpen(&mount, relative, true)) return ResultTargetLocked();
        if (recursively) return ResultFromErrno(RemoveTree(host));
        if (::rmdir(host.c_str()) != 0) return ResultFromErrno(errno == EEXIST ? ENOTEMPTY : errno);
        return ResultSuccess();
    });
}

} // namespace

Result DeleteDirectory(const char* path) {
    return DeleteDirectoryImpl(path, false);
}
Result DeleteDirectoryRecursively(const char* path) {
    return DeleteDirectoryImpl(path, true);
}
Result RenameDirectory(const char* currentPath, const char* newPath) {
    return RenameEntry(currentPath, newPath, true);
}

} // namespace nn::fs
