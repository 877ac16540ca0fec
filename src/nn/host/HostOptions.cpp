#include "nn/host/HostOptions.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nn::host {

namespace {

bool IsLeapYear(i64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(i64 year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given Gregorian date (year 1970 or later).
i64 DaysSinceEpoch(i64 year, int month, int day) {
    i64 days = 0;
    for (i64 y = 1970; y < year; ++y)
        days += IsLeapYear(y) ? 366 : 365;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    return days + day - 1;
}

// Exactly `count` decimal digits.
bool ReadDigits(const char*& p, int count, int* out) {
    int v = 0;
    for (int i = 0; i < count; ++i, ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    *out = v;
    return true;
}

} // namespace

bool ParseClockText(const char* text, i64* posix) {
    if (text == nullptr || posix == nullptr) return false;
    const char* p = text;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(p, 4, &year) || *p++ != '-' || !ReadDigits(p, 2, &month) || *p++ != '-' ||
        !ReadDigits(p, 2, &day) || *p++ != 'T' || !ReadDigits(p, 2, &hour) || *p++ != ':' ||
        !ReadDigits(p, 2, &minute) || *p++ != ':' || !ReadDigits(p, 2, &second) || *p != '\0')
        return false;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    *posix = DaysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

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
           "  --screenshot-frames LIST  with --screenshot, write only these frames, e.g.\n"
           "                     120,400-420 or 100-200/10 (every 10th of 100 to 200)\n"
           "  --draw-captured-only  with --step-per-frame, draw only the frames that\n"
           "                     --screenshot writes (none without it); the game runs\n"
           "                     the same, the frames between are not rasterised\n"
           "  --capture-dir DIR  the folder the game's own screen captures (BMP) go to\n"
           "  --capture-at N     the game captures display frame N into --capture-dir\n"
           "  --capture-tiles N  the game captures frames N to N+15 as the tiles of\n"
           "                     tiles/ in --capture-dir and stitches them into\n"
           "                     map2/overview.bmp at four times the screen each way\n"
           "  --menu-sample KIND open a sample menu window over the title: message,\n"
           "                     message-window, message-choice, message-comment, command,\n"
           "                     confirm, save, load, parts-window, window (a fading parts\n"
           "                     window), context (a context menu and its sub-menu),\n"
           "                     scroll-bar (a fading scroll bar beside a context menu),\n"
           "                     notice (three notices for the resident notice window),\n"
           "                     or panes (a slider, a gauge and a numeric pane); army\n"
           "                     fills and logs the sample army; camera opens the battle\n"
           "                     camera menu once the sample battle's units stand, element\n"
           "                     its element list,\n"
           "                     banner the battle's line banner; system-message the system\n"
           "                     message; direct-text a line in each sample font; list-helpers\n"
           "                     a context menu driven by the menus' list and pane helpers;\n"
           "                     keyboard the software keyboard of the text service;\n"
           "                     organize and organize-entry the organize top over the\n"
           "                     sample army;\n"
           "                     result-items the battle result's item and boost windows;\n"
           "                     sortie-calls the objective banner and the unit screen of\n"
           "                     mode 2 over the sample battle, as the sortie list opens them;\n"
           "                     sortie the sortie team screen before a new game's first\n"
           "                     battle, which takes the team it commits;\n"
           "                     status-pages the unit status panel's unit and object pages;\n"
           "                     battle-actions the battle's action menu with the whole\n"
           "                     command list for the sample battle's unit, so its deeper\n"
           "                     menus can be walked; unit-detail, unit-admit and\n"
           "                     unit-presentation the unit detail screen of an army unit,\n"
           "                     of a unit asking to join, and of the army's last unit\n"
           "                     presented as it leaves; unit-finisher the unit detail\n"
           "                     with the hero holding his sword's skill; list-draw a\n"
           "                     list whose ends are shaded where its rows are hidden;\n"
           "                     item-icons a list whose rows draw the item icon window\n"
           "  --efx-sample NAME  play effect NAME of efx/sample.arc at the centre of the view,\n"
           "                     again each time it finishes (-v logs its tree and cues)\n"
           "  --gfx-sample KIND  fontmeta: draw the sample .fontmeta font's atlas through the\n"
           "                     base font loader; effect-limit: effects over an instance\n"
           "                     group's limit (-v logs the stops); shapes: the engine's\n"
           "                     built-in geometries, shapes, billboards and a blur;\n"
           "                     lights: lit spheres casting the sun's shadow on a floor;\n"
           "                     indexed: a P8 texture uploaded with its palette; model:\n"
           "                     the sample meadow and banner models, lit; postfx: depth of\n"
           "                     field, the distortion layer and a ripple over the title;\n"
           "                     movie: a movie frame from the two planes of a still;\n"
           "                     scene-model: the meadow with the banner as its child,\n"
           "                     drawn as one scene object with its own camera\n"
           "  --popup-driver     post damage pop-ups over the battle's first unit\n"
           "  --battle-end-driver  defeat the computer side so the battle ends with a result\n"
           "  --battle-lose-driver  defeat the player side so the battle ends in a game over\n"
           "  --battle-lose-ring-driver  the same once the fortune ring holds a second moment,\n"
           "                     so the game over can offer to go on from it\n"
           "  --battle-withdraw-driver  defeat the player side in battle mode 1, so the battle\n"
           "                     ends with the result of a stage not cleared\n"
           "  --effect-sample ID[:VARIANT]  once the battle map shows, play effect ID at the\n"
           "                     first player unit's cell, again each time it ends\n"
           "  --skip-creation    a new game skips character creation and takes the template hero\n"
           "  --story-step N     a new game of the first chapter starts at its step N (1-65535)\n"
           "                     instead of step 1\n"
           "  --skip-advertise   the title starts without the advertise pages (so does\n"
           "                     KIVO_SKIP_ADVERTISE=1 in the environment)\n"
           "  --system-flag N    the title sets flag N (0-127) of the system save once it has\n"
           "                     it, as a game that reached it would have (101 lists the gallery)\n"
           "  --step-per-frame   run one game step per display frame, so an input script's\n"
           "                     frames are game frames however fast the machine draws;\n"
           "                     the clocks follow the steps from a fixed start\n"
           "  --clock YYYY-MM-DDTHH:MM:SS  with --step-per-frame, the calendar's start (UTC;\n"
           "                     default 2024-06-01T12:00:00)\n"
           "  --digest           at the end of the run print one hash of the game state a\n"
           "                     save would hold (MD5, hexadecimal)\n"
           "  --collision-debug  draw the physics world's bodies and the query line as debug\n"
           "                     lines over the scene (-v logs the line count each frame)\n"
           "  --verbose, -v      log each content file read at start-up\n";
}

namespace {

bool ParseCount(const char* text, i64* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0) return false;
    *out = v;
    return true;
}

// "A", "A-B" or "A-B/S" (every S'th frame from A to B), comma-separated.
bool ParseFrameList(const char* text, std::vector<FrameRange>* out) {
    out->clear();
    std::string all(text == nullptr ? "" : text);
    if (all.empty()) return false;
    size_t at = 0;
    while (at <= all.size()) {
        const size_t comma = all.find(',', at);
        const std::string item = all.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t dash = item.find('-');
        const size_t slash = item.find('/');
        i64 first = 0, last = 0, step = 1;
        if (dash == std::string::npos) {
            if (slash != std::string::npos || !ParseCount(item.c_str(), &first)) return false;
            last = first;
        } else {
            const std::string a = item.substr(0, dash);
            const std::string b = item.substr(dash + 1, slash == std::string::npos ? std::string::npos : slash - dash - 1);
            if (!ParseCount(a.c_str(), &first) || !ParseCount(b.c_str(), &last) || last < first) return false;
            if (slash != std::string::npos &&
                (!ParseCount(item.substr(slash + 1).c_str(), &step) || step < 1))
                return false;
        }
        out->push_back({first, last, step});
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return !out->empty();
}

} // namespace

bool IsCapturedFrame(const HostOptions& o, u64 frame) {
    if (o.screenshotDir.empty()) return false;
    if (o.frames >= 0 && frame >= static_cast<u64>(o.frames)) return false;
    if (!o.screenshotFrames.empty()) {
        for (const FrameRange& r : o.screenshotFrames)
            if (frame >= static_cast<u64>(r.first) && frame <= static_cast<u64>(r.last) &&
                (frame - static_cast<u64>(r.first)) % static_cast<u64>(r.step) == 0)
                return true;
        return false;
    }
    return frame % static_cast<u64>(o.screenshotEvery > 0 ? o.screenshotEvery : 1) == 0;
}

bool IsGameCaptureFrame(const HostOptions& o, u64 frame) {
    if (o.captureAt >= 0 && frame == static_cast<u64>(o.captureAt)) return true;
    return o.captureTiles >= 0 && frame >= static_cast<u64>(o.captureTiles) && frame < static_cast<u64>(o.captureTiles) + 16;
}

bool IsDrawnFrame(const HostOptions& o, u64 frame) {
    return !o.drawCapturedOnly || IsCapturedFrame(o, frame) || IsGameCaptureFrame(o, frame);
}

bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* error, bool* helpShown) {
    *helpShown = false;
    bool clockGiven = false;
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
        } else if (std::strcmp(arg, "--capture-dir") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->captureDir = v;
        } else if (std::strcmp(arg, "--capture-at") == 0 || std::strcmp(arg, "--capture-tiles") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            i64* into = std::strcmp(arg, "--capture-at") == 0 ? &options->captureAt : &options->captureTiles;
            if (!ParseCount(v, into)) {
                *error = std::string(arg) + " needs a non-negative frame number, got '" + v + "'";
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
        } else if (std::strcmp(arg, "--screenshot-frames") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            if (!ParseFrameList(v, &options->screenshotFrames)) {
                *error = std::string("--screenshot-frames needs frames such as 10,20-30,40-90/5, got '") + v + "'";
                return false;
            }
        } else if (std::strcmp(arg, "--draw-captured-only") == 0) {
            options->drawCapturedOnly = true;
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
        } else if (std::strcmp(arg, "--gfx-sample") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            options->gfxSample = v;
        } else if (std::strcmp(arg, "--popup-driver") == 0) {
            options->popupDriver = true;
        } else if (std::strcmp(arg, "--effect-sample") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            const std::string text = v;
            const size_t colon = text.find(':');
            const std::string id = text.substr(0, colon);
            const std::string variant = colon == std::string::npos ? "0" : text.substr(colon + 1);
            if (!ParseCount(id.c_str(), &options->effectSample) || options->effectSample < 0 ||
                options->effectSample > 0xffff || !ParseCount(variant.c_str(), &options->effectSampleVariant) ||
                options->effectSampleVariant < 0 || options->effectSampleVariant > 255) {
                *error = std::string("--effect-sample needs ID[:VARIANT] (ID 0-65535, VARIANT 0-255), got '") + v + "'";
                return false;
            }
        } else if (std::strcmp(arg, "--battle-end-driver") == 0) {
            options->battleEndDriver = true;
        } else if (std::strcmp(arg, "--battle-lose-driver") == 0) {
            options->battleLoseDriver = true;
        } else if (std::strcmp(arg, "--battle-lose-ring-driver") == 0) {
            options->battleLoseDriver = true;
            options->battleLoseRingDriver = true;
        } else if (std::strcmp(arg, "--battle-withdraw-driver") == 0) {
            options->battleWithdrawDriver = true;
        } else if (std::strcmp(arg, "--collision-debug") == 0) {
            options->collisionDebug = true;
        } else if (std::strcmp(arg, "--skip-creation") == 0) {
            options->skipCreation = true;
        } else if (std::strcmp(arg, "--story-step") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            if (!ParseCount(v, &options->storyStep) || options->storyStep < 1 || options->storyStep > 65535) {
                *error = std::string("--story-step needs a step number 1-65535, got '") + v + "'";
                return false;
            }
        } else if (std::strcmp(arg, "--skip-advertise") == 0) {
            options->skipAdvertise = true;
        } else if (std::strcmp(arg, "--system-flag") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            if (!ParseCount(v, &options->systemFlag) || options->systemFlag > 127) {
                *error = std::string("--system-flag needs a flag number 0-127, got '") + v + "'";
                return false;
            }
        } else if (std::strcmp(arg, "--step-per-frame") == 0) {
            options->stepPerFrame = true;
        } else if (std::strcmp(arg, "--clock") == 0) {
            const char* v = value(arg);
            if (v == nullptr) return false;
            if (!ParseClockText(v, &options->clockStart)) {
                *error = std::string("--clock needs a date and time YYYY-MM-DDTHH:MM:SS (UTC, 1970 or later), got '") +
                         v + "'";
                return false;
            }
            clockGiven = true;
        } else if (std::strcmp(arg, "--digest") == 0) {
            options->digest = true;
        } else if (std::strcmp(arg, "--verbose") == 0 || std::strcmp(arg, "-v") == 0) {
            ++options->verbose;
        } else {
            *error = std::string("unknown option '") + arg + "'";
            return false;
        }
    }
    // By the wall clock a frame that is not drawn takes less time, so fewer game steps would
    // pass in it: skipping frames is only safe when every display frame is one game step.
    if (options->drawCapturedOnly && !options->stepPerFrame) {
        *error = "--draw-captured-only needs --step-per-frame";
        return false;
    }
    // Without the stepped clock the calendar is the machine's.
    if (clockGiven && !options->stepPerFrame) {
        *error = "--clock needs --step-per-frame";
        return false;
    }
    if (options->drawCapturedOnly && options->window) {
        *error = "--draw-captured-only is for headless runs, not with --window";
        return false;
    }
    return true;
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
