#include "nn/host/HostOptions.h"

#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nn/host/HostCreationOption.h"

namespace nn::host {

HostOptions& Options() {
    static HostOptions options;
    return options;
}

const char* HostUsage() {
    return "usage: kivo [options]\n"
           "  --help             show this text\n"
           "  --frames N         end after N display frames\n"
           "  --data DIR         content directory (default: Data/ beside the executable)\n"
           "  --save DIR         save directory (default: $XDG_DATA_HOME/kivo/save)\n"
           "  --input FILE       recorded input script for headless runs\n"
           "  --language CODE    desired language, e.g. en-US, ja, fr\n"
           "  --window           open a window instead of running headless\n"
           "  --audio-out FILE   write the mixed audio to a WAV file\n"
           "  --screenshot DIR   write frames as PNG files\n"
           "  --screenshot-every N  with --screenshot, write only every Nth frame\n"
           "  --menu-sample KIND open a sample menu window over the title: message,\n"
           "                     message-window, command, confirm, save, load or parts-window\n"
           "  --efx-sample NAME  play effect NAME of efx/sample.arc at the centre of the view,\n"
           "                     again each time it finishes (-v logs its tree and cues)\n"
           "  --popup-driver     post damage pop-ups over the battle's first unit\n"
           "  --battle-end-driver  defeat the computer side so the battle ends with a result\n"
           "  --skip-creation    a new game skips character creation and takes the template hero\n"
           "  --step-per-frame   run one game step per display frame, so an input script's\n"
           "                     frames are game frames however fast the machine draws\n"
           "  --verbose, -v      log each content file read at start-up\n";
}

namespace {

bool g_skipCreation = false;

bool ParseCount(const char* text, i64* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0) return false;
    *out = v;
    return true;
}

} // namespace

bool SkipCharacterCreation() {
    return g_skipCreation;
}

bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* error, bool* helpShown) {
    *helpShown = false;
    g_skipCreation = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                *error = std::string("option ") + name + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            *helpShown = true;
        } else if (std::strcmp(arg, "--frames") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            if (!ParseCount(v, &options->frames)) {
                *error = std::string("--frames needs a non-negative number, got '") + v + "'";
                return false;
            }
        } else if (std::strcmp(arg, "--data") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->dataDir = v;
        } else if (std::strcmp(arg, "--save") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->saveDir = v;
        } else if (std::strcmp(arg, "--input") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->inputScript = v;
        } else if (std::strcmp(arg, "--language") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->language = v;
        } else if (std::strcmp(arg, "--audio-out") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->audioOut = v;
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->screenshotDir = v;
        } else if (std::strcmp(arg, "--screenshot-every") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            if (!ParseCount(v, &options->screenshotEvery) || options->screenshotEvery < 1) {
                *error = std::string("--screenshot-every needs a number of 1 or more, got '") + v + "'";
                return false;
            }
        } else if (std::strcmp(arg, "--window") == 0) {
            options->window = true;
        } else if (std::strcmp(arg, "--menu-sample") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->menuSample = v;
        } else if (std::strcmp(arg, "--efx-sample") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->efxSample = v;
        } else if (std::strcmp(arg, "--popup-driver") == 0) {
            options->popupDriver = true;
        } else if (std::strcmp(arg, "--battle-end-driver") == 0) {
            options->battleEndDriver = true;
        } else if (std::strcmp(arg, "--skip-creation") == 0) {
            g_skipCreation = true;
        } else if (std::strcmp(arg, "--step-per-frame") == 0) {
            options->stepPerFrame = true;
        } else if (std::strcmp(arg, "--verbose") == 0 || std::strcmp(arg, "-v") == 0) {
            ++options->verbose;
        } else {
            *error = std::string("unknown option '") + arg + "'";
            return false;
        }
    }
    return true;
}

void LogVerbose(int level, const char* format, ...) {
    if (Options().verbose < level) return;
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "./";
    path[n] = '\0';
    std::string s(path);
    auto slash = s.rfind('/');
    return slash == std::string::npos ? std::string("./") : s.substr(0, slash + 1);
}

} // namespace nn::host
