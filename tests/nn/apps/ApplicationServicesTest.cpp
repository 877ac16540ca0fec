#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nn/host/HostOptions.h"
#include "nn/oe/ApplicationServices.h"

namespace {

std::string Code(const nn::oe::LanguageCode& c) {
    return std::string(c.string, strnlen(c.string, 8));
}

std::vector<nn::oe::Message> Drain() {
    std::vector<nn::oe::Message> out;
    nn::oe::Message m;
    while (nn::oe::TryPopNotificationMessage(&m))
        out.push_back(m);
    return out;
}

class OeTest : public ::testing::Test {
protected:
    void SetUp() override {
        nn::oe::Initialize();
        nn::oe::SetOperationModeChangedNotificationEnabled(true);
        nn::oe::SetPerformanceModeChangedNotificationEnabled(true);
        nn::oe::SetFocusHandlingMode(nn::oe::FocusHandlingMode_Notify);
        nn::oe::SetResumeNotificationEnabled(true);
        nn::oe::host::ResetState();
    }
    void TearDown() override { nn::oe::host::ResetState(); }
};

TEST(OeLanguageTest, LocaleNamesMapToTheCodesTheProgramKnows) {
    struct Case {
        const char* locale;
        const char* code;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "ja"},
        {"en_US.UTF-8", "en-US"},
        {"en_GB.UTF-8", "en-GB"},
        {"en_AU", "en-GB"},
        {"en", "en-US"},
        {"fr_FR.UTF-8", "fr"},
        {"fr_CA.UTF-8", "fr-CA"},
        {"fr", "fr"},
        {"es_ES.UTF-8", "es"},
        {"es_MX.UTF-8", "es-419"},
        {"es_AR", "es-419"},
        {"es", "es"},
        {"de_DE.UTF-8", "de"},
        {"de_AT@euro", "de"},
        {"ko_KR.UTF-8", "ko"},
        {"zh_CN.UTF-8", "zh-Hans"},
        {"zh_SG", "zh-Hans"},
        {"zh_TW.UTF-8", "zh-Hant"},
        {"zh_HK", "zh-Hant"},
        {"C", "en-US"},
        {"C.UTF-8", "en-US"},
        {"POSIX", "en-US"},
        {"", "en-US"},
        {"it_IT.UTF-8", "en-US"},
        {"jax_XX", "en-US"},
        {"fr-CA", "fr-CA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Code(nn::oe::host::LanguageCodeFromLocale(c.locale)), c.code) << c.locale;
    }
    EXPECT_EQ(Code(nn::oe::host::LanguageCodeFromLocale(nullptr)), "en-US");
}

TEST(OeLanguageTest, EnvironmentPrecedenceAndTheHostOverride) {
    std::string saved = nn::host::Options().language;
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    setenv("LANG", "ja_JP.UTF-8", 1);
    nn::host::Options().language.clear();
    EXPECT_EQ(Code(nn::oe::GetDesiredLanguage()), "de");
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    EXPECT_EQ(Code(nn::oe::GetDesiredLanguage()), "ko");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    EXPECT_EQ(Code(nn::oe::GetDesiredLanguage()), "en-US");

    nn::host::Options().language = "zh-Hant";
    EXPECT_EQ(Code(nn::oe::GetDesiredLanguage()), "zh-Hant");
    nn::host::Options().language = "fr_CA.UTF-8";
    EXPECT_EQ(Code(nn::oe::GetDesiredLanguage()), "fr-CA");
    nn::host::Options().language = "much-too-long"; // not a code: the environment decides
    EXPECT_EQ(Code(nn::oe::GetDesiredLanguage()), "en-US");
    nn::host::Options().language = saved;
}

TEST_F(OeTest, DockedModesAndMessagesInPostingOrder) {
    EXPECT_EQ(nn::oe::GetOperationMode(), nn::oe::OperationMode_Console);
    EXPECT_EQ(nn::oe::GetCurrentFocusState(), nn::oe::FocusState_InFocus);

    nn::oe::host::PostFocusState(nn::oe::FocusState_Background);
    nn::oe::host::PostResume();
    nn::oe::host::PostOperationMode(nn::oe::OperationMode_Handheld);
    nn::oe::host::PostPerformanceMode(nn::oe::PerformanceMode_Normal);
    nn::oe::host::PostOperationMode(nn::oe::OperationMode_Handheld); // no change, no message
    EXPECT_EQ(nn::oe::GetCurrentFocusState(), nn::oe::FocusState_Background);
    EXPECT_EQ(nn::oe::GetOperationMode(), nn::oe::OperationMode_Handheld);
    EXPECT_EQ(nn::oe::GetPerformanceMode(), nn::oe::PerformanceMode_Normal);
    EXPECT_EQ(Drain(), (std::vector<nn::oe::Message>{15, 16, 30, 31}));
    EXPECT_TRUE(Drain().empty());
}

TEST_F(OeTest, DisabledNotificationsChangeStateButQueueNothing) {
    nn::oe::SetOperationModeChangedNotificationEnabled(false);
    nn::oe::SetResumeNotificationEnabled(false);
    nn::oe::SetFocusHandlingMode(nn::oe::FocusHandlingMode_Suspend);
    nn::oe::host::PostOperationMode(nn::oe::OperationMode_Handheld);
    nn::oe::host::PostResume();
    nn::oe::host::PostFocusState(nn::oe::FocusState_Background);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(nn::oe::GetOperationMode(), nn::oe::OperationMode_Handheld);
    EXPECT_EQ(nn::oe::GetCurrentFocusState(), nn::oe::FocusState_Background);
    SetUp();
}

TEST_F(OeTest, ExitIsReadyOnlyAfterDeliveryAndTheLastHolderLeaves) {
    nn::oe::EnterExitRequestHandlingSection(); // e.g. a save in progress
    nn::oe::host::PostExitRequest();
    nn::oe::host::PostExitRequest(); // the platform asks once
    EXPECT_FALSE(nn::oe::host::IsExitReady());

    EXPECT_EQ(Drain(), (std::vector<nn::oe::Message>{4}));
    EXPECT_FALSE(nn::oe::host::IsExitReady()); // the save still holds the section

    nn::oe::LeaveExitRequestHandlingSection(); // the save finishes
    EXPECT_EQ(nn::oe::host::GetExitRequestSectionCount(), 0);
    EXPECT_TRUE(nn::oe::host::IsExitReady());
    nn::oe::LeaveExitRequestHandlingSection(); // the system's own leave does not underflow
    EXPECT_EQ(nn::oe::host::GetExitRequestSectionCount(), 0);
}

TEST_F(OeTest, LeavingWithoutAnExitRequestEndsNothing) {
    nn::oe::EnterExitRequestHandlingSection();
    nn::oe::LeaveExitRequestHandlingSection();
    EXPECT_FALSE(nn::oe::host::IsExitReady());
    nn::oe::host::EndProcessIfExitReady(); // returns
    SUCCEED();
}

TEST_F(OeTest, EndProcessEndsWithStatusZeroOnceReady) {
    EXPECT_EXIT(
        {
            nn::oe::host::PostExitRequest();
            nn::oe::Message m;
            nn::oe::TryPopNotificationMessage(&m);
            nn::oe::LeaveExitRequestHandlingSection();
            nn::oe::host::EndProcessIfExitReady();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OeTest, TerminationSignalBecomesOneExitRequest) {
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(Drain(), (std::vector<nn::oe::Message>{4}));
    nn::oe::host::PostExitRequest(); // already delivered: not queued again
    EXPECT_TRUE(Drain().empty());
}

TEST_F(OeTest, ScreenShotSettingsAreRecorded) {
    static unsigned char buffer[64];
    nn::oe::InitializeCopyrightFrameBuffer(buffer, sizeof(buffer));
    nn::oe::SetCopyrightImage(buffer, sizeof(buffer), 0, 0, 4, 4, 1);
    nn::oe::DisableScreenShot();
    nn::oe::SetUserInactivityDetectionTimeExtended(true);
    nn::oe::host::ScreenShotState s = nn::oe::host::GetScreenShotState();
    EXPECT_TRUE(s.copyrightBufferSet);
    EXPECT_TRUE(s.copyrightImageSet);
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.inactivityDetectionExtended);
    nn::oe::EnableScreenShot();
    EXPECT_TRUE(nn::oe::host::GetScreenShotState().enabled);
}

} // namespace
