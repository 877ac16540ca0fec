// Seeds of the layout entry reader's fuzz target, written by the layout writer: the first byte
// of each seed is the target's mode byte, the rest a layout entry.
#include <cstdio>
#include <filesystem>

#include "SeedFile.h"
#include "writers/ArcWriter.h"
#include "writers/FontSetWriter.h"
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

// A button over the pointer's path with each transition kind, its face and two indicators.
const char* const kButtons = "texture 0 plain\n"
                             "texture 0 lit\n"
                             "root 1 buttons size 1920 1080\n"
                             "  button 2 go pos 0 0 size 200 200 components 3 4 toggle "
                             "transition 0 1 4 1 1 1 1 1 1 transition 1 1 4 0.5 0.5 1 1 1.1 1.1 "
                             "transition 2 2 1 1 1 1 1 1 1 transtex 2 1 transition 3 3 1 1 1 1 1 1 1 transanim 3 7 "
                             "transition 4 1 1 0.5 0.5 0.5 1 1 1 transcolor2 1 1 0 0 1 transcurve 1 2 "
                             "anim pulse 10 7 0 track 0 0,1 1,0.5\n"
                             "    image 3 face size 200 200 texture 0 0\n"
                             "    image 4 label size 200 40 flags 1C0B\n"
                             "    image 5 glow size 200 200 flags 2C0B\n"
                             "    image 6 check size 200 200 flags 4C0B\n";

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
    LayoutDesc buttons;
    if (!parseLayoutText(kButtons, buttons, error)) {
        std::fprintf(stderr, "fuzz_seeds_layout: %s\n", error.c_str());
        return 1;
    }
    kivo::tools::LayoutAnimTable pulse;
    pulse.id = 7;
    pulse.name = "pulse";
    buttons.tables.push_back(pulse);
    const Bytes buttonEntry = buildLayoutEntry(buttons);
    put(dir, "buttons", withMode(0, buttonEntry));
    put(dir, "buttons-offset", withMode(3, buttonEntry));
    LayoutDesc empty;
    put(dir, "empty", withMode(0, buildLayoutEntry(empty)));
    // The target registers its archive as the parts layout "fuzz.lyt": a parts pane naming it
    // embeds the layout in itself.
    LayoutDesc loop;
    if (!parseLayoutText("root 1 r size 40 40\n  parts 2 inner parts fuzz.lyt\n  group 3 after size 8 8\n", loop,
                         error)) {
        std::fprintf(stderr, "fuzz_seeds_layout: %s\n", error.c_str());
        return 1;
    }
    put(dir, "parts-self", withMode(0, buildLayoutEntry(loop)));
    // A list whose scroll groups' layout is the same archive: the list builds itself in itself.
    LayoutDesc listLoop;
    if (!parseLayoutText(
            "root 1 r size 400 400\n"
            "  list 2 rows size 300 200 grid 4 2 cell 150 40 scrolllayout 0 fuzz.lyt scrolllayout 1 fuzz.lyt\n"
            "    image 3 item size 150 40\n"
            "  scroll 4 bar size 20 200 axis 40 200 400 0.2\n",
            listLoop, error)) {
        std::fprintf(stderr, "fuzz_seeds_layout: %s\n", error.c_str());
        return 1;
    }
    put(dir, "list-self", withMode(0, buildLayoutEntry(listLoop)));
    // A slider with its arrows, a gauge with a scrolling fill, one that needs a bar texture it
    // lacks, one without range and a slider with no value range; a track with a random start.
    LayoutDesc kinds;
    if (!parseLayoutText("texture 0 plain\n"
                         "root 1 r size 800 400\n"
                         "  slider 2 s size 300 40 texture 0 0 knob 20 20 trackimage 0 range 0 20 5 page 4 arrows 3 4 "
                         "anim wobble 30 5 1 loop track 7 0,0 1,10 trackstart 4 2 1 0\n"
                         "    button 3 dec pos -40 0 size 30 30\n"
                         "    button 4 inc pos 310 0 size 30 30\n"
                         "  slider 5 flat size 300 40 knob 400 20 range 7 7 7\n"
                         "  gauge 6 g pos 0 100 size 300 20 texture 0 0 frame 0 overlay 0 fill 0 fillspeed 0.25 -3e38\n"
                         "  gauge 7 bare pos 0 140 size 300 20 fill 0 barneedstexture fillspeed 0 1e-6\n",
                         kinds, error)) {
        std::fprintf(stderr, "fuzz_seeds_layout: %s\n", error.c_str());
        return 1;
    }
    put(dir, "slider-gauge", withMode(0, buildLayoutEntry(kinds)));
    // Separate groups: one nested in another, one under a unit wide, one whose children are all
    // excluded, and an outlined image drawn inside the outer group's target.
    LayoutDesc groups;
    if (!parseLayoutText("texture 0 plain\n"
                         "root 1 r size 800 400\n"
                         "  group 2 outer size 400 200 separate color 1 1 1 0.5 anim fade 20 3 1 track 0 0,0 1,1\n"
                         "    group 3 inner pos 10 10 size 100.5 50 separate\n"
                         "      image 4 a size 50 50 texture 0 0 flags c09\n"
                         "    image 5 ringed pos 200 0 size 40 40 texture 0 0 outline 0 0 0 1 2\n"
                         "  group 6 thin size 0.5 3e38 separate\n"
                         "  group 7 empty size 10 10 separate\n"
                         "    image 8 gone size 10 10 excluded\n",
                         groups, error)) {
        std::fprintf(stderr, "fuzz_seeds_layout: %s\n", error.c_str());
        return 1;
    }
    put(dir, "separate-groups", withMode(0, buildLayoutEntry(groups)));

    // The text preset archives (mode 0) and font sets (mode 1) of the layouts' resources.
    const std::filesystem::path presetDir = std::filesystem::path(argv[1]) / "lytpreset";
    ArcWriter inner;
    inner.add("lpj", 0, "a.lpj", Bytes(8, 5));
    ArcWriter presets;
    presets.add("bin", 0, "a.txt", inner.build());
    presets.add("bin", 1, "a.bin", Bytes(4, 3));
    presets.add("bin", 2, "b.x.bin", Bytes(4, 4));
    put(presetDir, "presets", withMode(0, presets.build()));
    const Bytes fonts =
        fontSetPayload({{"Meiryo_Regular", "bitmap", {{1, "outline"}, {3, "bitmap"}}}, {"a", "outline", {}}});
    put(presetDir, "fontset", withMode(1, fonts));
    return 0;
}
