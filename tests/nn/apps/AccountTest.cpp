#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nn/account/Account.h"

namespace {

TEST(AccountTest, IdIsStableNonZeroAndNamedByTheLogin) {
    using nn::account::host::UidFromName;
    EXPECT_EQ(UidFromName("alice"), UidFromName("alice"));
    EXPECT_NE(UidFromName("alice"), UidFromName("bob"));
    for (const char* name : {"", "Player", "a", "root"})
        EXPECT_NE(UidFromName(name), nn::account::InvalidUid) << name;
}

TEST(AccountTest, OpenedUserAnswersIdAndNickname) {
    nn::account::Initialize();
    nn::account::UserHandle handle = {};
    int before = nn::account::host::GetOpenUserCount();
    ASSERT_TRUE(nn::account::TryOpenPreselectedUser(&handle));
    EXPECT_EQ(nn::account::host::GetOpenUserCount(), before + 1);

    nn::account::Uid uid = nn::account::InvalidUid;
    ASSERT_TRUE(nn::account::GetUserId(&uid, handle).IsSuccess());
    EXPECT_EQ(uid, nn::account::host::UidFromName(nn::account::host::GetLoginName()));

    nn::account::Nickname nick;
    std::memset(&nick, 0x7F, sizeof(nick));
    ASSERT_TRUE(nn::account::GetNickname(&nick, uid).IsSuccess());
    nn::account::Nickname expected;
    nn::account::host::NicknameFromName(&expected, nn::account::host::GetLoginName());
    EXPECT_STREQ(nick.name, expected.name);
    EXPECT_GT(std::strlen(nick.name), 0u);

    nn::account::CloseUser(handle);
    EXPECT_EQ(nn::account::host::GetOpenUserCount(), before);
}

// Out of line: gcc 12 takes the inlined appends to a short string for an overflow.
[[gnu::noinline]] std::string repeated(size_t count, char c, const char* tail = "") {
    return std::string(count, c).append(tail);
}

TEST(AccountTest, NicknameIsCutTo32BytesAndTerminated) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::string thirtyTwo(32, 'n');
    const Case cases[] = {
        {"player", "player"},
        {thirtyTwo, thirtyTwo},
        {repeated(32, 'n', "xyz"), thirtyTwo},
        // A two-byte character straddling byte 32 is dropped whole.
        {repeated(31, 'a', "\xC3\xA9" "b"), repeated(31, 'a')},
        {repeated(30, 'a', "\xC3\xA9" "b"), repeated(30, 'a', "\xC3\xA9")},
    };
    for (const Case& c : cases) {
        nn::account::Nickname nick;
        std::memset(&nick, 0x7F, sizeof(nick));
        nn::account::host::NicknameFromName(&nick, c.name.c_str());
        EXPECT_EQ(std::string(nick.name), c.expected) << c.name;
        EXPECT_EQ(nick.name[nn::account::NicknameBytesMax], '\0');
    }
}

TEST(AccountTest, NoPreselectedUserAndACancelledSelector) {
    nn::account::host::SetPreselectedUserAvailable(false);
    nn::account::UserHandle handle = {{1, 2}};
    EXPECT_FALSE(nn::account::TryOpenPreselectedUser(&handle));
    nn::account::Uid uid = {{9, 9}};
    EXPECT_TRUE(nn::account::GetUserId(&uid, handle).IsFailure());
    EXPECT_EQ(uid, nn::account::InvalidUid);
    nn::account::Nickname nick;
    EXPECT_TRUE(nn::account::GetNickname(&nick, uid).IsFailure());
    EXPECT_STREQ(nick.name, "");
    nn::account::host::SetPreselectedUserAvailable(true);

    EXPECT_TRUE(nn::account::ShowUserSelector(&uid).IsSuccess());
    EXPECT_NE(uid, nn::account::InvalidUid);
    nn::account::host::SetUserSelectorCancelled(true);
    EXPECT_EQ(nn::account::ShowUserSelector(&uid), nn::account::ResultCancelledByUser());
    EXPECT_EQ(uid, nn::account::InvalidUid);
    nn::account::host::SetUserSelectorCancelled(false);
}

} // namespace
