// Game data: each gamedata/*.json file is one sub-table of the game-data file.
//   {"word": 25, "stride": 64, "columns": {...}, "rows": [{"row": 1, ...}, ...]}
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "content/Tables.h"

namespace kivo::content {

namespace {

constexpr u16 GameDataFileId = 1000;
constexpr u16 GameDataIndex = 1;

// Words that hold no sub-table: the two leading words, 31 and 32, and the blocks of offsets.
bool IsTableWord(i64 word) {
    return word >= 13 && word < static_cast<i64>(tools::GameDataWriter::kHeaderWords) && word != 31 && word != 32 &&
           word != 77;
}

// The source of every sub-table the game reads, by header word: a deleted one is an error, not
// an empty table.
struct TableSource {
    i64 word;
    const char* name;
};
const TableSource kTableSources[] = {
    {13, "items"}, {14, "t14_table14"}, {15, "abilities"}, {16, "classes"}, {17, "t17_class_texts"},
    {18, "t18_actions"}, {19, "t19_stages"}, {20, "t20_statuses"}, {21, "t21_table21"},
    {22, "t22_effect_formulas"}, {23, "t23_table23"}, {24, "t24_table24"}, {25, "units"}, {26, "t26_table26"},
    {27, "t27_ability_kinds"}, {28, "t28_terrain"}, {29, "t29_table29"}, {30, "t30_unit_names"},
    {33, "t33_table33"}, {34, "t34_table34"}, {35, "t35_movement"}, {36, "t36_battle_constants"}, {37, "texts"},
    {38, "t38_graphic_variants"}, {39, "t39_colour_sets"}, {40, "t40_map_objects"}, {41, "t41_traits"},
    {42, "t42_table42"}, {43, "t43_item_categories"}, {44, "t44_item_effects"}, {45, "t45_table45"},
    {46, "t46_table46"}, {47, "t47_start_cells"}, {48, "t48_battle_messages"}, {49, "t49_table49"},
    {50, "t50_labels50"}, {51, "t51_level_points"}, {52, "t52_share_weights"}, {53, "t53_class_actions"},
    {54, "constants"}, {55, "t55_order_keys"}, {56, "t56_outcome_odds"}, {57, "t57_point_bonus"},
    {58, "t58_boost_rows"}, {59, "t59_table59"}, {60, "t60_path_points"}, {61, "t61_action_kinds"},
    {62, "t62_table62"}, {63, "t63_grades"}, {64, "t64_action_grades"}, {65, "t65_shadow_scale"},
    {66, "t66_item_upgrades"}, {67, "t67_growth_a"}, {68, "t68_growth_a_values"}, {69, "t69_reward_lists"},
    {70, "t70_challenges"}, {71, "t71_conditions"}, {72, "t72_rewards"}, {73, "t73_weather_chances"},
    {74, "t74_spell_sets"}, {75, "t75_spell_families"}, {76, "graphics"}, {78, "t78_overlay_sets"},
    {79, "t79_table79"}, {80, "t80_steps"}, {81, "t81_twelve_columns"}, {82, "t82_stat_caps"},
    {83, "t83_item_shadows"}, {84, "t84_table84"}, {85, "t85_cards"}, {86, "t86_growth_b"},
    {87, "t87_growth_b_values"}, {88, "t88_camera_parameters"}, {89, "t89_display_offsets"},
    {90, "t90_overlay_colours"}, {91, "t91_movement_colours"}, {92, "t92_affiliations"},
    {93, "t93_special_items"}, {94, "t94_motions"}, {95, "t95_action_effects"},
    {96, "t96_map_entries"},
};

} // namespace

void BuildGameData(ContentBuilder& builder) {
    tools::GameDataWriter data;
    std::map<i64, std::string> owners;
    const std::vector<std::string> files = builder.List("gamedata", ".json");
    if (files.empty()) Fail(builder.SourcePath("gamedata"), 0, "holds no table (*.json)");
    std::optional<Node> first;
    for (const std::string& relative : files) {
        const Node root = builder.Source(relative).Root();
        if (!first) first = root;
        root.AllowOnly({"word", "stride", "columns", "rows"});
        const Node wordNode = root.At("word");
        const i64 word = wordNode.Integer(0, tools::GameDataWriter::kHeaderWords - 1);
        if (!IsTableWord(word)) wordNode.Fail("header word " + std::to_string(word) + " holds no sub-table");
        if (owners.count(word) != 0) wordNode.Fail("header word " + std::to_string(word) + " is also " + owners[word]);
        owners[word] = relative;
        const u32 stride = static_cast<u32>(root.At("stride").Integer(1, 4096));
        const std::vector<Column> columns = ReadColumns(root.At("columns"), stride, true);
        tools::SubTableWriter& table = data.table(static_cast<u32>(word), stride);
        std::vector<u8> seen;
        for (const Node& row : root.At("rows").Items()) {
            const Node rowNode = row.At("row");
            const u32 r = static_cast<u32>(rowNode.Integer(0, 65535));
            if (seen.size() <= r) seen.resize(r + 1, 0);
            if (seen[r]) rowNode.Fail("row " + std::to_string(r) + " is given twice");
            seen[r] = 1;
            WriteTableRow(builder, table, r, row, columns, {"row"});
        }
    }
    for (const TableSource& t : kTableSources)
        if (owners.count(t.word) == 0) Fail(builder.SourcePath(std::string("gamedata/") + t.name + ".json"), 0, "missing");
    AddSpriteAnimations(builder, data);
    AddGameDataTextures(builder, data);
    const tools::Bytes bytes = data.build();
    builder.AddGameFile(GameDataFileId, GameDataIndex, bytes, Packing::Zip, *first);
}

} // namespace kivo::content
