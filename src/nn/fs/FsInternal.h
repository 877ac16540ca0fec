#pragma once
// Shared state of the host file system: the mount table, the handle tables and the path
// rules. Only the nn::fs sources include this.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "nn/Result.h"
#include "nn/fs/Directory.h"

namespace nn::fs::detail {

struct SaveStore;

struct Mount {
    std::string name;
    std::string root; // host directory that "<name>:/" addresses (for save data: the staging tree)
    bool readOnly = false;
    bool mounted = true;
    // Save mounts only.
    std::shared_ptr<SaveStore> store;
    std::string stageName;
    // Serialises the operations on the mount that change it, and commits.
    std::mutex lock;
};

struct OpenFileObject {
    int fd = -1;
    int mode = 0;
    std::shared_ptr<Mount> mount;
    std::string relative; // normalised path inside the mount
    ~OpenFileObject();
};

struct OpenDirectoryObject {
    std::vector<DirectoryEntry> entries;
    std::size_t next = 0;
};

// Splits "<mount>:/<relative>" and checks the relative part: no "..", no leading "/" after
// the mount's own, no backslash, no control characters. "." and empty components drop out.
// Escapes answer PathNotFound, an unknown mount MountNameNotFound.
Result ParsePath(std::string_view path, std::string* mountName, std::string* relative);
bool IsValidMountName(std::string_view name);

// Resolves a path against the mount table.
Result ResolvePath(const char* path, std::shared_ptr<Mount>* mount, std::string* relative);
std::string HostPath(const Mount& mount, const std::string& relative);

Result AddMount(const std::shared_ptr<Mount>& mount);
// Takes the mount out of the table and invalidates its handles; null when not mounted.
std::shared_ptr<Mount> RemoveMount(std::string_view name);
std::shared_ptr<Mount> FindMount(std::string_view name);

// Relative paths of the files that are open for writing through the mount.
std::vector<std::string> FilesOpenForWrite(const Mount* mount);

// Gives a save mount's staging file its own contents before it is changed: staging files
// start as links to the committed ones, which must stay untouched. No-op for other mounts.
Result DetachSharedFile(const Mount& mount, const std::string& host);

// Drops a save mount's staging tree; called by Unmount with the mount's lock held.
void UnmountSave(const std::shared_ptr<Mount>& mount);

// Host helpers shared by the file and save-data code. Return 0 or an errno.
int RemoveTree(const std::string& path);
int CopyFileContents(const std::string& from, const std::string& to, bool sync);
int SyncPath(const std::string& path, bool directory);

} // namespace nn::fs::detail
