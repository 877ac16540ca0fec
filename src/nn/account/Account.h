#pragma once
// User accounts: the host has one local user, the login user.
#include "common/Types.h"
#include "nn/Result.h"
#include "nn/account/Uid.h"

namespace nn::account {

constexpr std::size_t NicknameBytesMax = 32;

// A NUL-terminated name of up to 32 bytes.
struct Nickname {
    char name[NicknameBytesMax + 1];
};

// An opened user; zero when no user was opened.
struct UserHandle {
    u64 _data[2];
};

struct UserSelectionSettings {
    bool isSkipEnabled = false;
    bool isNetworkServiceAccountRequired = false;
};

// Module 124 is the account service; description 1: the user closed the selector.
constexpr Result ResultCancelledByUser() {
    return Result(124, 1);
}
constexpr Result ResultUserNotExist() {
    return Result(124, 2);
}

void Initialize();
// Opens the user the system preselected for the program; false when there is none.
bool TryOpenPreselectedUser(UserHandle* handle);
Result GetUserId(Uid* uid, const UserHandle& handle);
Result GetNickname(Nickname* nickname, const Uid& uid);
void CloseUser(const UserHandle& handle);
// Lets the player pick a user; a cancel gives ResultCancelledByUser() and InvalidUid.
Result ShowUserSelector(Uid* uid, const UserSelectionSettings& settings = {});

} // namespace nn::account

namespace nn::account::host {

// The host's user: the login name (or "Player") and a stable, non-zero id hashed from it.
const char* GetLoginName();
Uid UidFromName(const char* name);
void NicknameFromName(Nickname* nickname, const char* name);

// Simulate the selector being cancelled, or no preselected user (tests).
void SetUserSelectorCancelled(bool cancelled);
void SetPreselectedUserAvailable(bool available);
int GetOpenUserCount();

} // namespace nn::account::host
