// Save data on the host.
//
// Each user's save data is a directory <save root>/<user id as 32 hex digits>/ holding:
//   current              symlink naming the committed generation ("gen-<16 hex digits>")
//   gen-<n>/             committed generations; only the one "current" names is live
//   stage-<pid>-<k>/     the private staging tree of one mount
//   tmp-<pid>-<k>        a file on its way into a staging tree
//   lock                 flock()ed while this process has any of the user's data mounted
//
// Mounting builds the staging tree as hard links to the live generation's files (a copy
// where links are not supported), and the mount addresses only that tree. A file is given
// its own copy before it is opened for writing, so the live generation never changes.
// Commit writes a new generation directory from the staging tree (links again, copies for
// files still open for writing), fsyncs its files and directories and the user directory,
// points "current" at it with one rename() of a fresh symlink, fsyncs the user directory
// and removes the old generation. A crash before the rename leaves the old generation
// live; after it, the new one. Whatever "current" does not name (half-written generations,
// staging trees and temporaries of dead mounts) is removed at the next mount.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "nn/fs/FileSystem.h"
#include "nn/fs/FsInternal.h"
#include "nn/host/HostOptions.h"

namespace nn::fs {

namespace detail {

struct SaveStore {
    std::string directory;
    std::mutex lock;
    int lockFd = -1;
    int mountCount = 0;
    std::set<std::string> activeStages;
};

namespace {

constexpr const char* PointerName = "current";
constexpr const char* PointerTemporaryName = "current.new";
constexpr const char* LockName = "lock";

std::atomic<u64> g_nameCounter{0};

std::shared_ptr<SaveStore> GetStore(const std::string& directory) {
    static std::mutex lock;
    static auto* stores = new std::map<std::string, std::shared_ptr<SaveStore>>;
    std::lock_guard<std::mutex> guard(lock);
    auto& store = (*stores)[directory];
    if (!store) {
        store = std::make_shared<SaveStore>();
        store->directory = directory;
    }
    return store;
}

Result SaveRoot(std::string* out) {
    std::string root = nn::host::Options().saveDir;
    if (root.empty()) {
        const char* data = std::getenv("XDG_DATA_HOME");
        if (data != nullptr && data[0] == '/') {
            root = std::string(data) + "/kivo/save";
        } else {
            const char* home = std::getenv("HOME");
            if (home == nullptr || home[0] != '/') return ResultUnexpectedHostError();
            root = std::string(home) + "/.local/share/kivo/save";
        }
    }
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    *out = root;
    return ResultSuccess();
}

int MakeDirectories(const std::string& path) {
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

Result UserDirectory(const nn::account::Uid& user, std::string* out) {
    if (user == nn::account::InvalidUid) return ResultInvalidArgument();
    std::string root;
    Result r = SaveRoot(&root);
    if (r.IsFailure()) return r;
    char name[40];
    std::snprintf(name, sizeof(name), "%016" PRIx64 "%016" PRIx64, user._data[0], user._data[1]);
    *out = root + "/" + name;
    return ResultSuccess();
}

bool ParseGenerationName(const std::string& name, u64* number) {
    if (name.size() != 20 || name.compare(0, 4, "gen-") != 0) return false;
    u64 value = 0;
    for (std::size_t i = 4; i < name.size(); ++i) {
        char c = name[i];
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = (value << 4) | static_cast<u64>(digit);
    }
    *number = value;
    return true;
}

std::string GenerationName(u64 number) {
    char name[24];
    std::snprintf(name, sizeof(name), "gen-%016" PRIx64, number);
    return name;
}

// The committed generation: TargetNotFound when the user has no save data, DataCorrupted
// when the pointer is not ours.
Result ReadPointer(const std::string& directory, std::string* generation, u64* number) {
    char target[64];
    std::string pointer = directory + "/" + PointerName;
    ssize_t n = ::readlink(pointer.c_str(), target, sizeof(target) - 1);
    if (n < 0) {
        if (errno == ENOENT) return ResultTargetNotFound();
        return errno == EINVAL ? ResultDataCorrupted() : ResultFromErrno(errno);
    }
    target[n] = '\0';
    std::string name(target);
    if (!ParseGenerationName(name, number)) return ResultDataCorrupted();
    struct stat st;
    if (::lstat((directory + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ResultDataCorrupted();
    *generation = name;
    return ResultSuccess();
}

int WritePointer(const std::string& directory, const std::string& generation, bool* switched) {
    *switched = false;
    std::string temporary = directory + "/" + PointerTemporaryName;
    ::unlink(temporary.c_str());
    if (::symlink(generation.c_str(), temporary.c_str()) != 0) return errno;
    if (::rename(temporary.c_str(), (directory + "/" + PointerName).c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return error;
    }
    *switched = true;
    return SyncPath(directory, true);
}

// Takes the store's cross-process lock unless this process holds it already.
Result AcquireStoreLock(SaveStore& store, bool* acquired) {
    *acquired = false;
    if (store.lockFd >= 0) return ResultSuccess();
    std::string path = store.directory + "/" + LockName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return ResultFromErrno(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            std::fprintf(stderr, "nn::fs: save data in '%s' is in use by another process\n", store.directory.c_str());
            return ResultTargetLocked();
        }
        return ResultFromErrno(error);
    }
    store.lockFd = fd;
    *acquired = true;
    return ResultSuccess();
}

void ReleaseStoreLockIfUnused(SaveStore& store) {
    if (store.mountCount == 0 && store.lockFd >= 0) {
        ::close(store.lockFd);
        store.lockFd = -1;
    }
}

// Removes whatever the committed generation and this process's live mounts do not use.
void DiscardLeftovers(SaveStore& store, const std::string& current) {
    DIR* dir = ::opendir(store.directory.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> doomed;
    while (struct dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        u64 number;
        if (ParseGenerationName(name, &number)) {
            if (name != current) doomed.push_back(name);
        } else if (name.compare(0, 6, "stage-") == 0) {
            if (store.activeStages.count(name) == 0) doomed.push_back(name);
        } else if (name.compare(0, 4, "tmp-") == 0 || name == PointerTemporaryName) {
            doomed.push_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : doomed)
        RemoveTree(store.directory + "/" + name);
}

// Builds `to` as a copy of the tree `from`: files as hard links, or as copies when they
// are listed in `copies` (relative paths) or cannot be linked. With `durable`, every file
// and directory of the new tree is fsynced.
int CloneTree(const std::string& from, const std::string& to, const std::string& relative,
              const std::set<std::string>& copies, bool durable) {
    if (::mkdir(to.c_str(), 0755) != 0) return errno;
    DIR* dir = ::opendir(from.c_str());
    if (dir == nullptr) return errno;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        std::string source = from + "/" + name;
        std::string target = to + "/" + name;
        std::string childRelative = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        if (::lstat(source.c_str(), &st) != 0) return errno;
        int error = 0;
        if (S_ISDIR(st.st_mode)) {
            error = CloneTree(source, target, childRelative, copies, durable);
        } else if (S_ISREG(st.st_mode)) {
            bool linked = false;
            if (copies.count(childRelative) == 0) {
                if (::link(source.c_str(), target.c_str()) == 0) {
                    linked = true;
                } else if (errno != EPERM && errno != EMLINK && errno != EXDEV && errno != ENOTSUP) {
                    return errno;
                }
            }
            if (linked) {
                if (durable) error = SyncPath(target, false);
            } else {
                error = CopyFileContents(source, target, durable);
            }
        }
        // Nothing else is made through a mount; anything else is left behind.
        if (error != 0) return error;
    }
    return durable ? SyncPath(to, true) : 0;
}

std::string StageName() {
    char name[64];
    std::snprintf(name, sizeof(name), "stage-%ld-%" PRIu64, static_cast<long>(::getpid()), ++g_nameCounter);
    return name;
}

std::shared_ptr<Mount> FindSaveMount(const char* name, Result* failure) {
    if (name == nullptr) {
        *failure = ResultInvalidArgument();
        return nullptr;
    }
    std::shared_ptr<Mount> mount = FindMount(name);
    if (!mount || !mount->store) {
        *failure = ResultMountNameNotFound();
        return nullptr;
    }
    return mount;
}

} // namespace

Result DetachSharedFile(const Mount& mount, const std::string& host) {
    if (!mount.store) return ResultSuccess();
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) return ResultFromErrno(errno);
    if (st.st_nlink <= 1) return ResultSuccess();
    // Under the store's lock, so that a mount's clean-up cannot take the temporary away.
    std::lock_guard<std::mutex> guard(mount.store->lock);
    char name[64];
    std::snprintf(name, sizeof(name), "/tmp-%ld-%" PRIu64, static_cast<long>(::getpid()), ++g_nameCounter);
    std::string temporary = mount.store->directory + name;
    int error = CopyFileContents(host, temporary, false);
    if (error == 0 && ::rename(temporary.c_str(), host.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return ResultFromErrno(error);
    }
    return ResultSuccess();
}

} // namespace detail

using namespace detail;

Result EnsureSaveData(const nn::account::Uid& user) {
    std::string directory;
    Result r = UserDirectory(user, &directory);
    if (r.IsFailure()) return r;
    int error = MakeDirectories(directory);
    if (error != 0) return ResultFromErrno(error);
    std::shared_ptr<SaveStore> store = GetStore(directory);
    std::lock_guard<std::mutex> guard(store->lock);
    std::string current;
    u64 number = 0;
    r = ReadPointer(directory, &current, &number);
    if (!IsFsResult(r, ResultDescription_TargetNotFound)) return r;
    bool acquired = false;
    r = AcquireStoreLock(*store, &acquired);
    if (r.IsFailure()) return r;
    // First use, or a first use that never finished: start from one empty generation.
    std::string generation = GenerationName(1);
    std::string path = directory + "/" + generation;
    error = RemoveTree(path);
    if (error == 0 && ::mkdir(path.c_str(), 0755) != 0) error = errno;
    if (error == 0) error = SyncPath(path, true);
    bool switched = false;
    if (error == 0) error = WritePointer(directory, generation, &switched);
    if (acquired) ReleaseStoreLockIfUnused(*store);
    return ResultFromErrno(error);
}

Result MountSaveData(const char* name, const nn::account::Uid& user) {
    if (name == nullptr || !IsValidMountName(name)) return ResultInvalidArgument();
    if (FindMount(name)) return ResultMountNameAlreadyExists();
    std::string directory;
    Result r = UserDirectory(user, &directory);
    if (r.IsFailure()) return r;
    struct stat st;
    // Nothing there yet is a user without save data; a save root that cannot hold one (a plain
    // file on its path) is a failure of its own.
    if (::stat(directory.c_str(), &st) != 0) return errno == ENOENT ? ResultTargetNotFound() : ResultFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return ResultPathNotFound();
    std::shared_ptr<SaveStore> store = GetStore(directory);
    std::lock_guard<std::mutex> guard(store->lock);
    bool acquired = false;
    r = AcquireStoreLock(*store, &acquired);
    if (r.IsFailure()) return r;
    std::string current;
    u64 number = 0;
    r = ReadPointer(directory, &current, &number);
    if (r.IsFailure()) {
        ReleaseStoreLockIfUnused(*store);
        return r;
    }
    DiscardLeftovers(*store, current);
    std::string stage = StageName();
    std::string stagePath = directory + "/" + stage;
    int error = CloneTree(directory + "/" + current, stagePath, "", {}, false);
    if (error == 0) {
        auto mount = std::make_shared<Mount>();
        mount->name = name;
        mount->root = stagePath;
        mount->store = store;
        mount->stageName = stage;
        r = AddMount(mount);
        if (r.IsSuccess()) {
            store->activeStages.insert(stage);
            ++store->mountCount;
            return ResultSuccess();
        }
    } else {
        r = ResultFromErrno(error);
    }
    RemoveTree(stagePath);
    ReleaseStoreLockIfUnused(*store);
    return r;
}

void detail::UnmountSave(const std::shared_ptr<Mount>& mount) {
    SaveStore& store = *mount->store;
    std::lock_guard<std::mutex> guard(store.lock);
    RemoveTree(mount->root);
    store.activeStages.erase(mount->stageName);
    if (store.mountCount > 0) --store.mountCount;
    ReleaseStoreLockIfUnused(store);
}

Result CommitSaveData(const char* name) {
    Result r;
    std::shared_ptr<Mount> mount = FindSaveMount(name, &r);
    if (!mount) return r;
    std::lock_guard<std::mutex> mountGuard(mount->lock);
    if (!mount->mounted) return ResultMountNameNotFound();
    SaveStore& store = *mount->store;
    std::lock_guard<std::mutex> storeGuard(store.lock);
    std::string current;
    u64 number = 0;
    r = ReadPointer(store.directory, &current, &number);
    if (r.IsFailure()) return r;
    std::string next = GenerationName(number + 1);
    std::string nextPath = store.directory + "/" + next;
    // Files still open for writing get copies, so later writes cannot reach the generation.
    std::vector<std::string> open = FilesOpenForWrite(mount.get());
    std::set<std::string> copies(open.begin(), open.end());
    int error = RemoveTree(nextPath);
    if (error == 0) error = CloneTree(mount->root, nextPath, "", copies, true);
    if (error == 0) error = SyncPath(store.directory, true);
    bool switched = false;
    if (error == 0) error = WritePointer(store.directory, next, &switched);
    if (error != 0) {
        // Once the pointer names the new generation it is the save, synced or not.
        if (!switched) RemoveTree(nextPath);
        return ResultFromErrno(error);
    }
    // Copies are private to the generation; the staging tree now shares the linked files.
    RemoveTree(store.directory + "/" + current);
    return ResultSuccess();
}

Result Commit(const char* name) {
    return CommitSaveData(name);
}

} // namespace nn::fs
