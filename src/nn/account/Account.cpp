#include "nn/account/Account.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nn::account {

namespace {

std::atomic<bool> g_selectorCancelled{false};
std::atomic<bool> g_preselectedAvailable{true};
std::atomic<int> g_openUsers{0};

u64 Fnv1a(const char* text, u64 seed) {
    u64 h = seed;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        h ^= *p;
        h *= 0x100000001B3ull;
    }
    return h;
}

constexpr u64 HandleTag = 0x4B49564F55534552ull; // marks a handle of the host's user

} // namespace

void Initialize() {
    host::GetLoginName();
}

bool TryOpenPreselectedUser(UserHandle* handle) {
    if (handle == nullptr) return false;
    if (!g_preselectedAvailable.load()) {
        *handle = {};
        return false;
    }
    Uid uid = host::UidFromName(host::GetLoginName());
    handle->_data[0] = HandleTag;
    handle->_data[1] = uid._data[0];
    g_openUsers.fetch_add(1);
    return true;
}

Result GetUserId(Uid* uid, const UserHandle& handle) {
    if (uid == nullptr) return ResultUserNotExist();
    if (handle._data[0] != HandleTag) {
        *uid = InvalidUid;
        return ResultUserNotExist();
    }
    *uid = host::UidFromName(host::GetLoginName());
    return ResultSuccess();
}

Result GetNickname(Nickname* nickname, const Uid& uid) {
    if (nickname == nullptr) return ResultUserNotExist();
    const char* name = host::GetLoginName();
    if (uid == InvalidUid || uid != host::UidFromName(name)) {
        std::memset(nickname, 0, sizeof(*nickname));
        return ResultUserNotExist();
    }
    host::NicknameFromName(nickname, name);
    return ResultSuccess();
}

void CloseUser(const UserHandle& handle) {
    if (handle._data[0] != HandleTag) return;
    int open = g_openUsers.load();
    while (open > 0 && !g_openUsers.compare_exchange_weak(open, open - 1)) {
    }
}

Result ShowUserSelector(Uid* uid, const UserSelectionSettings&) {
    if (uid == nullptr) return ResultUserNotExist();
    if (g_selectorCancelled.load()) {
        *uid = InvalidUid;
        return ResultCancelledByUser();
    }
    *uid = host::UidFromName(host::GetLoginName());
    return ResultSuccess();
}

} // namespace nn::account

namespace nn::account::host {

const char* GetLoginName() {
    static const std::string name = [] {
        const char* user = std::getenv("USER");
        if (user != nullptr && *user != '\0') return std::string(user);
        char buffer[1024];
        struct passwd entry;
        struct passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
            found->pw_name != nullptr && found->pw_name[0] != '\0')
            return std::string(found->pw_name);
        return std::string("Player");
    }();
    return name.c_str();
}

Uid UidFromName(const char* name) {
    if (name == nullptr) name = "";
    Uid uid = {{Fnv1a(name, 0xCBF29CE484222325ull), Fnv1a(name, 0x84222325CBF29CE4ull)}};
    // An all-zero id means "no user".
    if (uid == InvalidUid) uid._data[1] = 1;
    return uid;
}

void NicknameFromName(Nickname* nickname, const char* name) {
    std::memset(nickname, 0, sizeof(*nickname));
    if (name == nullptr) return;
    std::size_t n = std::strlen(name);
    if (n > NicknameBytesMax) {
        n = NicknameBytesMax;
        // Never cut inside a UTF-8 sequence: back up over continuation bytes.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(nickname->name, name, n);
}

void SetUserSelectorCancelled(bool cancelled) {
    g_selectorCancelled.store(cancelled);
}
void SetPreselectedUserAvailable(bool available) {
    g_preselectedAvailable.store(available);
}
int GetOpenUserCount() {
    return g_openUsers.load();
}

} // namespace nn::account::host
