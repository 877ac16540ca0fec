// Seeds of the parts-data and sprite-table fuzz targets, written by the parts-data writer: a
// window with one record of each kind over one chip with frame, digit, gauge and bar sprites;
// and a menu data file with a list-parameter table of two rows.
#include <cstdio>
#include <filesystem>
#include <string>

#include "SeedFile.h"
#include "writers/MenuDataWriter.h"
#include "writers/PartsDataWriter.h"

using namespace kivo::tools;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_menu DIR\n");
        return 2;
    }
    std::string text = "pack id=7\nchip id=1 number=3\nchip id=0x0203 number=4\n";
    for (int i = 0; i < 9; ++i)
        text += "sprite chip=1 table=0 u=" + std::to_string(i * 4) + " v=0 w=4 h=4\n";
    for (int d = 0; d < 10; ++d)
        text += "sprite chip=1 table=1 u=" + std::to_string(d * 6) + " v=8 w=6 h=8 palette=" + std::to_string(d) + "\n";
    text += "sprite chip=0x0203 table=2 u=0 v=0 w=16 h=8\n"
            "window x=10 y=10 w=200 h=100 flags=1\n"
            "group depth=0 chip=1 selector=0 w=200 h=100 insetx=2 insety=2 color=0xFFFFFFFF flags=1\n"
            "image depth=1 chip=1 table=0 row=4 flags=0x4003 w=16 h=16\n"
            "text depth=1 hscale=100 vscale=100 spacing=2 color=0xFF00FFFF\n"
            "list depth=1 window=1 columns=2 rows=3\n"
            "number depth=1 chip=1 selector=0x0100 digits=5 spacing=6 flags=6 w=6 h=8\n"
            "gauge depth=1 framechip=1 frameselector=0x0000 barchip=0x0203 barselector=0x0200 framelength=80 "
            "frameheight=8 barlength=76 barheight=6 stepx=2 flags=0x05\n"
            "window index=1 x=0 y=0 w=40 h=20\n"
            "image chip=0x0203 table=2 row=0 flags=0x8000\n";
    PartsDataDesc desc;
    std::string error;
    if (!parsePartsDataText(text, desc, error)) {
        std::fprintf(stderr, "fuzz_seeds_menu: %s\n", error.c_str());
        return 1;
    }
    const Bytes block = partsDataBlock(desc);
    const std::filesystem::path dir(argv[1]);
    kivo::fuzzseed::put(dir / "partsdata", "window.bin", block);
    Bytes sprites{0x03, 0x02, 0x02, 0x00};
    sprites.insert(sprites.end(), block.begin(), block.end());
    kivo::fuzzseed::put(dir / "sprites", "chips.bin", sprites);
    MenuDataWriter menuData;
    menuData.setListParams({{"mn_common", "L_list", {2, 3}}, {"mn_status", "L_unit", {-1, 40}}});
    kivo::fuzzseed::put(dir / "menulistparams", "two-rows.bin", menuData.build());
    // The gallery: a picture row and a movie row, with no picture after the menu data.
    MenuDataWriter gallery;
    auto& rows = gallery.table(89, 16);
    rows.ensureRows(2);
    rows.setF32(0, 8, 1.5f);
    rows.setU32(1, 0, 30);
    rows.setU8(1, 4, 1);
    rows.setF32(1, 8, 1.0f);
    Bytes galleryInput = gallery.build();
    const u32 galleryBytes = static_cast<u32>(galleryInput.size());
    galleryInput.insert(galleryInput.begin(),
                        {u8(galleryBytes), u8(galleryBytes >> 8), u8(galleryBytes >> 16), u8(galleryBytes >> 24)});
    kivo::fuzzseed::put(dir / "gallery", "two-rows.bin", galleryInput);
    MenuDataWriter texts;
    auto& table2 = texts.table(4, 24); // ids 2000-2999, with their default-cursor byte
    table2.ensureRows(3);
    table2.setLabel(2, 0, "Overwrite?");
    table2.setLabel(2, 8, "The old file is lost.");
    table2.setU8(2, 16, 1);
    texts.table(10, 16).setLabel(0, 0, "Notice");
    texts.setCommandTable({{8001, 1, 0, 0}, {8002, 2, 8006, 8007}});
    texts.setIconTable({{0, false}, {12, true}});
    kivo::fuzzseed::put(dir / "menutexts", "two-tables.bin", texts.build());
    MenuDataWriter help;
    help.setSelectHelp({{0, -1}, {0, 19200}, {43, -1}, {1, -1}}, {{1, 7, 19202}}, 19201);
    kivo::fuzzseed::put(dir / "menutexts", "select-help.bin", help.build());
    return 0;
}
