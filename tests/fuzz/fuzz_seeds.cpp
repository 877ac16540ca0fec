// Writes a seed corpus for each fuzz target fuzz_<kind> into <dir>/<kind>, from the format
// writers (and, for save files, saved-state records and JPEG, the program's own writers).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "kivo/application/save/SavedStateRecords.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/io/SaveFile.h"
#include "ov/jpeg/KestoCodec.h"
#include "writers/AkwWriter.h"
#include "writers/EntryFileWriter.h"
#include "writers/GameDataWriter.h"
#include "writers/SystemDataWriter.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadThumbnail.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/save/EntryRecord.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/StageSnapshot.h"
#include "kivo/framework/SaveDataBase.h"
#include "writers/PictureContainerWriter.h"
#include "writers/SaveImageWriter.h"
#include "writers/TextPackWriter.h"
#include "writers/StageSnapshotWriter.h"
#include "writers/UnitRecordWriter.h"

#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"
#include "writers/MapFileWriter.h"
#include "writers/CmpWriter.h"
#include "writers/Lz4Writer.h"
#include "writers/PictureWriter.h"
#include "writers/UnitDataTableWriter.h"
#include "writers/ZipWriter.h"
#include "SeedFile.h"

using namespace kivo::tools;

namespace {

using kivo::fuzzseed::put;

Bytes prefixed(std::initializer_list<u8> choice, const Bytes& b) {
    Bytes seed(choice);
    seed.insert(seed.end(), b.begin(), b.end());
    return seed;
}

void saveSeeds(const std::filesystem::path& dir, const Bytes& text) {
    using namespace Ov::IO;
    std::vector<u8> image(1u << 16);
    u32 length = 0;
    GameSaveData game;
    game.slot = 3;
    Bytes info(40, 0x2A);
    game.info2 = {info.data(), static_cast<u32>(info.size()), 0};
    game.info4 = {info.data(), 7, 0};
    game.body = {const_cast<u8*>(text.data()), static_cast<u32>(text.size()), 0};
    if (assembleGameImage(image.data(), static_cast<u32>(image.size()), game, length) == SaveIoError::Success) {
        const Bytes file(image.begin(), image.begin() + length);
        put(dir, "game", prefixed({0}, file));
        put(dir, "info", prefixed({2}, file));
        put(dir, "walk", prefixed({3}, file));
    }
    SystemSaveData system;
    system.version = 7;
    system.data = text.data();
    system.size = static_cast<u32>(text.size());
    if (assembleSystemImage(image.data(), static_cast<u32>(image.size()), system, length) == SaveIoError::Success)
        put(dir, "system", prefixed({1}, Bytes(image.begin(), image.begin() + length)));
    put(dir, "scramble", prefixed({4, 0x5B}, text));
}

void savedStateSeeds(const std::filesystem::path& dir) {
    using namespace Kivo::Application;
    std::vector<u8> buffer(64 * 1024);
    auto write = [&](const std::string& name, u8 kind, auto&& body) {
        SaveWriteStream out(buffer.data(), buffer.size());
        body(out);
        put(dir, name, prefixed({kind, 16}, Bytes(buffer.begin(), buffer.begin() + GetSaveStreamSize(out))));
    };
    UNIT_ABILITY_RECORD ability{};
    UNIT_STATUS_RECORD status{};
    UNIT_EQUIPMENT_RECORD equipment{};
    std::memset(&ability, 0x11, sizeof ability);
    std::memset(&status, 0x03, sizeof status);
    std::memset(&equipment, 0x05, sizeof equipment);
    write("ability", 0, [&](SaveWriteStream& o) {
        WriteAbilityRecord(o, ability);
        WriteAbilityRecord(o, ability);
    });
    write("status", 1, [&](SaveWriteStream& o) { WriteStatusRecord(o, status); });
    write("equipment", 2, [&](SaveWriteStream& o) { WriteEquipmentRecord(o, equipment); });
    write("map", 3, [&](SaveWriteStream& o) { WriteMapStateRecord(o, {33, 7, {1, 2, 3}}); });
    write("stocke", 4, [&](SaveWriteStream& o) { WriteStockERecord(o, {{1, -2, 3, 4}, {5, 6, 7}, 0}); });
    write("statef", 5, [&](SaveWriteStream& o) { WriteStateFRecord(o, STATE_F_RECORD{}); });
    UNIT_RING ring{};
    for (u16 v = 1; v < 6; ++v)
        PushRing(ring, v);
    write("ring", 6, [&](SaveWriteStream& o) { WriteRing(o, ring); });
    auto block = std::make_unique<STOCK_BLOCK>();
    std::memset(block.get(), 0, sizeof *block);
    block->records[1].values[0] = 99;
    block->inventory.itemCounts[3] = 4;
    write("stock", 8, [&](SaveWriteStream& o) { WriteStockBlock(o, *block); });
    write("stockagain", 9, [&](SaveWriteStream& o) { WriteStockBlock(o, *block); });
}

void gameDataSeeds(const std::filesystem::path& dir) {
    GameDataWriter data;
    SubTableWriter& units = data.table(60, 64);
    units.ensureRows(4);
    units.setU32(1, 0, 7);
    units.setLabel(2, 8, "unit_two");
    SubTableWriter& text = data.table(13, 16);
    text.setLabel(0, 0, "label");
    text.setLabel(0, 8, "text");
    data.setBlock(2, offsetBlock({toBytes("first"), toBytes("second entry")}));
    // The special-item list, at the header's last word.
    data.table(93, 4).setU16(0, 0, 1004);
    put(dir, "game", prefixed({0}, data.build()));

    SystemDataWriter system;
    system.setConditionalCode(2, 5);
    system.addCondition(1, 2, 3, 1);
    system.addAlias("name", "one", "two", "three");
    put(dir, "system", prefixed({1}, system.build()));
}

void systemPackSeeds(const std::filesystem::path& dir) {
    SystemDataWriter system;
    system.addAlias("name", "one", "two", "three");
    system.setOverlaySize(320, 64);
    system.addSection5Row("first", "second");
    system.addIconCode(0xE000, 1, 0, 0);
    system.setGlyphCode(44, 0xE001, 2);
    put(dir, "pack", prefixed({0}, system.build()));
    SubTableWriter first(8), ofOne(8);
    first.setU32(0, 0, 1);
    ofOne.setU32(0, 4, 2);
    put(dir, "small", prefixed({1}, keyedPack({{0, first.build()}, {201, ofOne.build()}})));
}

void textSeeds(const std::filesystem::path& dir) {
    TextPackWriter pack;
    const u32 b = pack.addBlock();
    pack.addRow(b, "menu_ok", "OK", toBytes("x"), toBytes("yz"));
    pack.addRow(b, "a", textTag(1) + "tagged text");
    pack.addRawBlock(toBytes("raw block"));
    put(dir, "pack", prefixed({0}, pack.build()));
    // A text with a line break, a font push and pop, a colour with its argument and a run.
    const Bytes codes = {'H',  0,    'i',  0,    0x00, 0xF0, 0x09, 0xF0, 0x01, 0,    'A',  0,    0x0A, 0xF0,
                         0x0D, 0xF0, 0x00, 0xEF, 0x11, 0x22, 0x33, 0xFF, 0x00, 0x25, 0x00, 0x25, 0x0E, 0xF0};
    put(dir, "parse", prefixed({1}, codes));
}

void akwSeeds(const std::filesystem::path& dir) {
    AkwBlockSpec spec;
    spec.words = {{"BAD", 3, 0}, {"worse", 0, 0}, {"\xE3\x83\xBC", 1, 0}};
    spec.firstTable = {{'a', {'A'}}};
    spec.secondTable = {{0x30FC, {'-'}}};
    spec.ignorableA = {' '};
    spec.ignorableB = {'_'};
    spec.mappings = {{'a', 'z', {'b'}, {'B'}}};
    const Bytes block = akwBlock(spec);
    const std::string text = "xxBADxx";
    Bytes seed = prefixed({static_cast<u8>(text.size())}, block);
    seed.insert(seed.end(), text.begin(), text.end());
    put(dir, "block", seed);
}

void jpegSeeds(const std::filesystem::path& dir) {
    Ov::Jpeg::Kesto::KestoCodec codec;
    const u32 w = 24, h = 16;
    std::vector<u8> rgba(w * h * 4);
    for (u32 i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<u8>(i * 37);
    std::vector<u8> out(1u << 16);
    Ov::Jpeg::JpegEncodeParams p;
    p.pixels = rgba.data();
    p.output = out.data();
    p.outputCapacity = static_cast<u32>(out.size());
    p.width = w;
    p.height = h;
    p.stride = w * 4;
    p.memorySpace = 18;
    const int n = codec.Encode(p);
    if (n <= 0) return;
    const Bytes file(out.begin(), out.begin() + n);
    put(dir, "image", prefixed({0xFF, 0x00}, file));
    put(dir, "short-room", prefixed({0x02, 0x00}, file));
}

// Unit data tables: unit id 2 and row 2 picked, two rows; one with room between the rows.
void unitDataSeeds(const std::filesystem::path& dir) {
    Bytes a(UnitDataRowSize, 0), b(UnitDataRowSize, 0);
    a[2] = 2;
    a[5] = 3;
    a[25] = 1;
    b[2] = 9;
    b[10] = 0x40;
    put(dir, "rows", prefixed({2, 2}, unitDataTable({a, b})));
    put(dir, "spaced", prefixed({9, 1}, unitDataTable({a, b}, UnitDataRowSize + 4, 32)));
}

void entrySeeds(const std::filesystem::path& dir) {
    EntryFileWriter w;
    Bytes record(EntryFileWriter::kRecordSize, 0);
    for (u32 i = 0; i < record.size(); ++i)
        record[i] = static_cast<u8>(i);
    w.addEntry(record, {10, 100});
    w.addEntry(record, {11, 101});
    w.addRecordOnly(record);
    w.addGraphic({12, 102});
    put(dir, "entries", w.build());
    EntryFileWriter big;
    big.addEntry(record, {1, 2});
    big.setEntryCount(1000);
    put(dir, "oversized", big.build());
}

// A common data pack with block 206 (the map parameter rows, 56 bytes each).
void bgSeeds(const std::filesystem::path& dir) {
    const u64 blockAt = 20, rows = 3;
    Bytes b(blockAt + 16 + 56 * rows, 0);
    putU32(b, 4, 1);
    putU32(b, 8, static_cast<u32>(blockAt));
    putU32(b, 16, 206);
    putU32(b, blockAt + 4, static_cast<u32>(rows));
    putU32(b, blockAt + 8, 16);
    putU32(b, blockAt + 12, 56);
    for (u64 r = 0; r < rows; ++r)
        putU32(b, blockAt + 16 + 56 * r, static_cast<u32>(40 + r));
    put(dir, "common", prefixed({206, 1}, b));
}

// Map blocks from the map writer: a flat map of one kind, and one with heights, a blocked cell,
// a mesh texture and the terrain mesh.
void bgMapSeeds(const std::filesystem::path& dir) {
    kivo::tools::MapFileSpec flat;
    flat.width = 8;
    flat.depth = 6;
    flat.cells.resize(48);
    flat.kinds.resize(1);
    put(dir, "flat", kivo::tools::mapBlock(flat));
    kivo::tools::MapFileSpec hill = flat;
    for (u64 i = 0; i < hill.cells.size(); ++i)
        hill.cells[i].height = static_cast<i16>(i % 5);
    hill.cells[7].kind = -1;
    hill.textures.push_back(kivo::tools::btxFromRgba("grass", 2, 2, Bytes(16, 0x80)));
    kivo::tools::addTerrainMesh(hill, 0, -1);
    put(dir, "hill", kivo::tools::mapBlock(hill));
    // Cell face lists with the kind tile tables, a sub-mesh with its texture, and the mask and
    // second texture sets.
    kivo::tools::MapFileSpec switched = hill;
    switched.kindTiles.assign(6144, 1);
    kivo::tools::MapCellSpec::FaceRef face;
    face.vertices[1] = 1;
    face.vertices[2] = 2;
    switched.cells[9].faces[0].push_back(face);
    switched.cells[9].faces[1].push_back(face);
    kivo::tools::MapMeshSpec::SubMesh sub;
    sub.vertices.assign(3, {0.0f, 0.0f, 1.0f, 1.0f, 1.0f});
    sub.items.push_back({0, 0, 3});
    sub.textures.push_back(kivo::tools::btxFromRgba("slab", 2, 2, Bytes(16, 0x40)));
    switched.meshes[0].subMeshes.push_back(sub);
    switched.masks.push_back(kivo::tools::btxFromRgba("mask", 2, 2, Bytes(16, 0xFF)));
    switched.secondSheets.push_back(kivo::tools::btxFromRgba("second", 2, 2, Bytes(16, 0x20)));
    put(dir, "switched", kivo::tools::mapBlock(switched));
}

// Map files with the blocks the activation reads after the map block, and a common pack with a
// light set table.
void bgActivateSeeds(const std::filesystem::path& dir) {
    kivo::tools::MapFileSpec map;
    map.width = 4;
    map.depth = 4;
    map.cells.resize(16);
    map.kinds.resize(1);
    map.animationIndex = {0, 1, 1};
    map.decalPicture = kivo::tools::btxFromRgba("decal", 2, 2, Bytes(16, 0xC0));
    put(dir, "map-with-decal", kivo::tools::mapFile(map));
    map.decalPicture.clear();
    put(dir, "map-index-only", kivo::tools::mapFile(map));
    kivo::tools::BgLightSetSpec light;
    put(dir, "common-lights",
        kivo::tools::bgBlockContainer({{204, kivo::tools::bgTableBlock(kivo::tools::BgLightSetRowStride, {kivo::tools::bgLightSetRow(light)})},
                                       {202, kivo::tools::bgTableBlock(48, {Bytes(48, 0x40)})}}));
}

// Unit records and item tables of the current and some old versions (version choices as
// fuzz_unitrecord lists them: 45 current, 13 = 0x81000030, 10 = 0x81000027, 5 = 0x8100001F).
void unitRecordSeeds(const std::filesystem::path& dir) {
    using namespace Kivo::Application;
    UNIT_PARAM p{};
    p.unitId = 12;
    p.level = 7;
    p.ring.entries[0] = 3;
    p.ring.entries[1] = 9;
    p.ring.tail = 2;
    p.stat0Rows[0] = 1200;
    Bytes two = kivo::tools::WriteUnitRecordAt(p, 0x81000102);
    appendBytes(two, kivo::tools::WriteUnitRecordAt(p, 0x81000102));
    put(dir, "units-current", prefixed({0, 45}, two));
    put(dir, "unit-0x81000030", prefixed({0, 13}, kivo::tools::WriteUnitRecordAt(p, 0x81000030)));
    CUSTOM_ITEM_SLOT slots[CustomItemSlots] = {};
    i32 order[CustomItemSlots] = {};
    slots[1].inUse = 1;
    std::strcpy(slots[1].name.text, "Ash Blade");
    order[1] = 1;
    put(dir, "slots-current", prefixed({1, 45}, kivo::tools::WriteItemSlotsAt(slots, order, 1, 0x81000102)));
    put(dir, "slots-0x81000027", prefixed({1, 10}, kivo::tools::WriteItemSlotsAt(slots, order, 1, 0x81000027)));
    put(dir, "slots-0x8100001F", prefixed({1, 5}, kivo::tools::WriteItemSlotsAt(slots, order, 1, 0x8100001F)));
    put(dir, "names", prefixed({2, 45}, kivo::tools::WriteNameBlockAt("Orsa", 57, 31, 2, 0x81000102)));
    put(dir, "old-name", prefixed({3, 0}, kivo::tools::WriteOldName("Orsa")));
    // Stage snapshots of the newest tag and of 0x81000067 (34), which has the old sortie block.
    auto snapshot = std::make_unique<StageSnapshot>();
    std::strcpy(snapshot->name, "Vanguard");
    snapshot->entries[0].inUse = 1;
    snapshot->entries[0].param = p;
    snapshot->stock.secondBlockOwned[0] = 5;
    snapshot->money = 4000;
    snapshot->deployCount = 1;
    put(dir, "snapshot-current", prefixed({4, 45}, kivo::tools::WriteStageSnapshotAt(*snapshot, 0x81000102)));
    put(dir, "snapshot-0x81000067", prefixed({4, 34}, kivo::tools::WriteStageSnapshotAt(*snapshot, 0x81000067)));
}

void unitGraphicSeeds(const std::filesystem::path& dir) {
    ImageRecordSpec spec;
    PictureImage image;
    image.width = 16;
    image.height = 8;
    image.bitsPerPixel = 8;
    image.id = 1;
    image.pixels.assign(128, 3);
    spec.image = image;
    spec.palettes = {{0xFF102030, 0x80FFFFFF}};
    const Bytes picture = imageRecord(spec);
    put(dir, "window", prefixed({1}, rawUnitGraphic(picture, pictureBlock(2, picture))));
    put(dir, "rle", prefixed({2}, rawUnitGraphic(picture, pictureBlock(1, picture))));
}

Bytes zipSeed(u8 format, u32 capacity, const Bytes& entry) {
    Bytes b = {0, format, static_cast<u8>(capacity), static_cast<u8>(capacity >> 8), static_cast<u8>(capacity >> 16)};
    b.insert(b.end(), entry.begin(), entry.end());
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const Bytes text = toBytes("The quick brown fox jumps over the lazy dog, again and again and again.");

    ArcWriter inner("inner");
    inner.add("tex", 0, "abc.tex", text);
    ArcWriter arc("seed");
    arc.add("tex", 1, "abc", text);
    arc.addLongId("bin", 70000, "add", cmpZlib(text));
    arc.addArchive("pac", 2, "pack", inner);
    Bytes sarc(300, 0);
    sarc[0] = 'g';
    arc.add("SARC", 0, "group", sarc);
    put(root / "arc", "archive", arc.build());
    put(root / "arc", "nested", inner.build());

    put(root / "cmp", "zlib", cmpZlib(text));
    put(root / "cmp", "gzip", cmpGzip(text));
    put(root / "cmp", "lzma", cmpLzma(text, 1u << 12));

    put(root / "zip", "stored", zipSeed(1, 100, zipLocalEntry(text, ZipMethod::Stored)));
    put(root / "zip", "deflate", zipSeed(1, 100, zipLocalEntry(text, ZipMethod::Deflate)));
    put(root / "zip", "lz4", zipSeed(2, 100, lz4Entry(text)));
    // Coded data alone, for the headers the target writes itself, and plain data for the
    // round trip.
    const Bytes deflated = zipLocalEntry(text, ZipMethod::Deflate);
    put(root / "zip", "deflate-body", prefixed({1, 100, 0, 0}, Bytes(deflated.begin() + 30 + 8, deflated.end())));
    put(root / "zip", "lz4-body", prefixed({2, static_cast<u8>(text.size()), 0, 0}, lz4Block(text)));
    put(root / "zip", "plain", prefixed({3}, text));

    // Picture seeds: the first byte picks the path (even: decompression, odd: a texture).
    auto picture = [&](const std::string& name, u8 mode, const Bytes& b) {
        Bytes seed = {mode};
        seed.insert(seed.end(), b.begin(), b.end());
        put(root / "picture", name, seed);
    };
    picture("stored", 4, pictureBlock(0, text));
    picture("rle", 6, pictureBlock(1, text));
    picture("window", 8, pictureBlock(2, text, 4));
    PictureImage image;
    image.width = 32;
    image.height = 8;
    image.bitsPerPixel = 4;
    image.tiled = true;
    image.pixels = Bytes(128, 0x12);
    ImageRecordSpec record;
    record.image = image;
    record.palettes = {{0xFF0000FFu, 0xFF00FF00u}};
    const Bytes recordBytes = imageRecord(record);
    picture("record", 1, recordBytes);
    picture("pack", 3, picturePack(kPackKindLayered, {recordBytes, recordBytes, recordBytes}));
    picture("btx", 5, btxBlock(text));

    ks::memory::MemorySys::getInstance();
    SetupMemoryAreas();
    saveSeeds(root / "save", text);
    savedStateSeeds(root / "savedstate");
    gameDataSeeds(root / "gamedata");
    systemPackSeeds(root / "systempack");
    put(root / "settings", "config",
        toBytes(
            "// display\nScreenMode=Window\nWindowWidth=1280\nWindowHeight=720\n\nMonitor=2 x\n=5\nScreenWidth=1.5"));
    textSeeds(root / "text");
    put(root / "inputscript", "script",
        toBytes("# a walk\n0 press A\n10 release A\n12 stick L 0.5 -1\n20 key down 40\n"
                "30 mouse move 3 -4\n31 mouse press left right\n40 mouse wheel -2\n"));
    {
        std::string error;
        put(root / "systemsave", "current",
            WriteSaveImage("block 1\nsettings\noption 26 80\nkey 0 13 111\nbutton 0 0x200\nbutton 1 0x400\n"
                           "name Lin\nlanguage 1\n",
                           "seed", &error));
        put(root / "systemsave", "blocks",
            WriteSaveImage("image 0x81000102\nblock 5\nzeros 6\nblock 2\nbytes 1 2 3\n", "seed", &error));
        put(root / "systemsave", "old-version",
            WriteSaveImage("image 0x01000018\nblock 1\nsettings\n", "seed", &error));
        // Each stored version the reader tells apart, with the settings block and without it.
        for (const char* version : {"0x01000000", "0x01000001", "0x01000008", "0x01000010", "0x01000012", "0x01000013",
                                    "0x01000014", "0x01000015", "0x01000021", "0x01000022", "0x01000023"}) {
            const std::string image = std::string("image ") + version + "\n";
            put(root / "systemsave", std::string("version-") + version,
                WriteSaveImage(image + "block 1\nsettings\noption 26 80\nname Lin\nlanguage 2\n", "seed", &error));
            put(root / "systemsave", std::string("no-settings-") + version,
                WriteSaveImage(image + "block 2\nbytes 1 2 3\n", "seed", &error));
        }
        put(root / "gameimage", "blocks",
            WriteSaveImage("image 0x81000102\nblock 10\nzeros 250\nblock 12\nbytes 1 255 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                           "block 11\nbytes 3 0 0 0 0 0 0 0 1 2 3\n",
                           "seed", &error));
        {
            // The program's own image with a stage entry record of one sortie entry in block 5.
            using namespace Kivo::Application;
            GameImageSerialisers hooks;
            InstallEntryAndItemSerialisers(hooks);
            SetGameImageSerialisers(hooks);
            g_entryManager.stageSnapshot.entries[0].inUse = 1;
            g_entryManager.stageSnapshot.money = 50;
            Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
            const u32 used = WriteGameImage(image, GetGameImageState());
            if (used != 0 && image.image != nullptr) {
                put(root / "gameimage", "entry-record", std::vector<u8>(image.image, image.image + used));
            }
            g_entryManager.stageSnapshot = StageSnapshot{};
            SetGameImageSerialisers(GameImageSerialisers{});
        }
        put(root / "gameimage", "earned-challenges",
            WriteSaveImage("image 0x81000102\nblock 14\nwords 1\nbytes 5\nzeros 126\nbytes 128\n", "seed", &error));
        {
            u8 header[40] = {};
            Kivo::Application::SaveLoad::WriteSaveHeader(header, false);
            put(root / "saveslot", "header", std::vector<u8>(header, header + 40));
            Kivo::Application::SaveSlotInfo info;
            info.Reset();
            std::vector<u8> stored(Kivo::Application::SaveSlotInfo::StoredSize);
            info.Write(stored.data());
            put(root / "saveslot", "slot-information", stored);
            put(root / "saveslot", "container", kivo::tools::pictureContainer({{1, 2, 3}, {4, 5}}));
            // A thumbnail as a save carries it: a grey ramp encoded by the capture's encoder.
            Ov::Jpeg::Kesto::KestoCodec codec;
            std::vector<u8> pixels(Kivo::Application::MenuSaveLoad::ThumbnailPixelBytes);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = i % 4 == 3 ? 255 : u8(i / 1536);
            std::vector<u8> jpeg(Kivo::Application::MenuSaveLoad::ThumbnailJpegBytes);
            const int n = Kivo::Application::MenuSaveLoad::EncodeThumbnail(pixels.data(), u32(pixels.size()),
                                                                           jpeg.data(), u32(jpeg.size()));
            if (n > 0) put(root / "saveslot", "thumbnail", std::vector<u8>(jpeg.begin(), jpeg.begin() + n));
        }
        put(root / "gameimage", "old-progress",
            WriteSaveImage("image 0x81000047\nblock 2\nzeros 21165\nblock 8\nzeros 16\n", "seed", &error));
    }
    akwSeeds(root / "akw");
    jpegSeeds(root / "jpeg");
    entrySeeds(root / "entry");
    bgSeeds(root / "bgblocks");
    bgMapSeeds(root / "bgmap");
    bgActivateSeeds(root / "bgactivate");
    unitGraphicSeeds(root / "unitgraphic");
    unitRecordSeeds(root / "unitrecord");
    unitDataSeeds(root / "unitdata");
    return 0;
}
