// The host's entry: reads the host's own options, then starts the program as the console's
// start-up code would.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kivo/application/core/GameLaunch.h"
#include "ks/fio/WritableStorage.h"
#include "nn/diag/Log.h"
#include "nn/fs/Mount.h"
#include "nn/hid/HidHost.h"
#include "nn/host/HostOptions.h"
#include "nn/os/Memory.h"
#include "nn/os/SteppedClock.h"
#include "nn/time/Time.h"

extern "C" void nninitStartup();
extern "C" void nnMain();

namespace {

// The switches the game reads, the one place they leave the host's options.
Kivo::Application::GameLaunchOptions GameLaunchFrom(const nn::host::HostOptions& o) {
    Kivo::Application::GameLaunchOptions launch;
    launch.menuSample = o.menuSample;
    launch.efxSample = o.efxSample;
    launch.gfxSample = o.gfxSample;
    launch.popupDriver = o.popupDriver;
    launch.battleEndDriver = o.battleEndDriver;
    launch.battleLoseDriver = o.battleLoseDriver;
    launch.battleWithdrawDriver = o.battleWithdrawDriver;
    launch.battleLoseRingDriver = o.battleLoseRingDriver;
    launch.skipCreation = o.skipCreation;
    launch.storyStep = static_cast<int>(o.storyStep);
    // The recorded runs skip the pages through the environment, so each keeps its frame timing.
    const char* skip = std::getenv("KIVO_SKIP_ADVERTISE");
    launch.skipAdvertise = o.skipAdvertise || (skip != nullptr && skip[0] != '\0' && skip[0] != '0');
    launch.systemFlag = static_cast<int>(o.systemFlag);
    launch.stepPerFrame = o.stepPerFrame;
    launch.effectSample = o.effectSample;
    launch.effectSampleVariant = o.effectSampleVariant;
    launch.digest = o.digest;
    launch.collisionDebug = o.collisionDebug;
    // config.ini lives in the --save directory, else the working directory.
    launch.settingsRoot = "settings:/";
    launch.captureAt = o.captureAt;
    launch.captureTiles = o.captureTiles;
    return launch;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    bool help = false;
    if (!nn::host::ParseHostOptions(argc, argv, &nn::host::Options(), &error, &help)) {
        // The usage ends in its own newline, which the log adds.
        const std::string usage = nn::host::HostUsage();
        nn::diag::LogVerbose(0, "kivo: %s\n%.*s", error.c_str(), int(usage.size()) - 1, usage.c_str());
        return 2;
    }
    if (help) {
        std::fputs(nn::host::HostUsage(), stdout);
        return 0;
    }
    const std::string& script = nn::host::Options().inputScript;
    if (!script.empty() && !nn::hid::host::LoadInputScript(script, &error)) {
        nn::diag::LogVerbose(0, "kivo: %s", error.c_str());
        return 2;
    }
    // A headless or scripted run plays on the pad: no keyboard is there until a script key
    // press brings one, so the game starts with the pad's input mode and glyphs.
    if (!nn::host::Options().window || !script.empty()) nn::hid::host::SetKeyboardConnected(false);
    // One game step per display frame runs on the host's stepped clock, from a fixed start
    // (an hour in, so nothing meets a tick of 0), and on a calendar that follows it.
    if (nn::host::Options().stepPerFrame) {
        nn::os::host::EnableSteppedClock(3600LL * 1000000000LL);
        nn::time::host::EnableSteppedCalendar(nn::host::Options().clockStart);
    }
    nn::diag::SetLogLevel(nn::host::Options().verbose);
    if (nn::fs::host::MountSettingsDirectory("settings").IsFailure())
        nn::diag::LogVerbose(0, "kivo: the settings directory could not be mounted; config.ini is not read");
    // --capture-dir: the game's captures are written there (storage 5) and read back through
    // the "capture" mount, under the same names.
    static ks::fio::HostDirectoryStorage captures(nn::host::Options().captureDir, "capture");
    if (!nn::host::Options().captureDir.empty()) {
        if (nn::fs::host::MountCaptureDirectory("capture").IsFailure())
            nn::diag::LogVerbose(0, "kivo: the capture directory %s could not be used; nothing is captured",
                                 nn::host::Options().captureDir.c_str());
        else
            (void)ks::fio::registerWritableStorage(5, &captures);
    }
    Kivo::Application::SetGameLaunchOptions(GameLaunchFrom(nn::host::Options()));
    nn::os::SetHostArgs(argc, argv);
    nninitStartup();
    nnMain();
    return 0;
}
