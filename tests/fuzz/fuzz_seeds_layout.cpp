// Seeds of the layout entry reader's fuzz target, written by the layout writer: the first byte
// of each seed is the target's mode byte, the rest a layout entry.
#include <cstdio>
#include <filesystem>

#include "SeedFile.h"
#include "writers/LayoutWriter.h"

using namespace kivo::tools;
using kivo::fuzzseed::put;

namespace {

const char* const kTitle = "texture 0 title_logo\n"
                           "root 1 title size 1920 1080\n"
                           "  group 2 backdrop size 1920 1080\n"
                           "    image 3 sky size 1920 1080 color 0.35 0.55 0.85 1\n"
                           "    image 4 logo pos 0 -200 size 960 320 texture 0 0 anim intro 60 1 1 track 0 0,0 1,1,2\n"
                           "  text 5 press_start pos 0 320 size 800 80 font bitmap string \"Press start\" preset big "
                           "glyph 24 32 anim blink 40 2 1 loop track 0 0,1 0.5,0 1,1 state 1 0 0 0\n"
                           "  button 6 start_button pos 0 320 size 800 120\n";

Bytes withMode(u8 mode, const Bytes& entry) {
    Bytes out{mode};
    out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_layout DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "layout";
    LayoutDesc title;
    std::string error;
    if (!parseLayoutText(kTitle, title, error)) {
        std::fprintf(stderr, "fuzz_seeds_layout: %s\n", error.c_str());
        return 1;
    }
    const Bytes entry = buildLayoutEntry(title);
    put(dir, "title", withMode(0, entry));
    put(dir, "title-parts-textures", withMode(1, entry));
    put(dir, "title-selected", withMode(0x16, entry));
    LayoutDesc empty;
    put(dir, "empty", withMode(0, buildLayoutEntry(empty)));
    return 0;
}
