// Runs an event script headless: assembles a listing (.evs) or takes a script image, sets group 0
// up with it and runs the driver in event state 2 for a number of frames, logging every step.
// Usage: kivo-script-run [--frames N] [--skip] FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptDriver.h"
#include "writers/ScriptImageWriter.h"

using namespace Kivo::Application;

namespace {

void* Allocate(u64 n) {
    return std::malloc(n);
}
void Release(void* p) {
    std::free(p);
}

} // namespace

int main(int argc, char** argv) {
    int frames = 60;
    bool skip = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--skip") == 0)
            skip = true;
        else
            path = argv[i];
    }
    if (path == nullptr || frames < 0) {
        std::fprintf(stderr, "usage: kivo-script-run [--frames N] [--skip] FILE\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kivo-script-run: cannot read %s\n", path);
        return 2;
    }
    std::vector<u8> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name(path);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".evs") == 0) {
        const kivo::tools::ScriptAssembly a = kivo::tools::assembleScript(std::string(image.begin(), image.end()));
        if (!a.ok) {
            std::fprintf(stderr, "%s: %s\n", path, a.error.c_str());
            return 2;
        }
        image = a.image;
    }

    ScriptResetCommandDirectory();
    ScriptResetGroups();
    if (!ScriptGroupSetup(0, image.data(), static_cast<u32>(image.size()), path, 0, &Allocate, &Release)) return 1;
    ScriptGroupStart(0);
    if (skip) ScriptSetSkipBit(0, true, 0);
    g_scriptDriverTrace = true;
    for (int frame = 0; frame < frames; ++frame)
        ScriptDriverUpdate(2);
    ScriptDriverUpdate(3);
    std::fprintf(stderr, "kivo-script-run: %d frames in event state 2, then the event ended\n", frames);
    return 0;
}
