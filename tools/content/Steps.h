#pragma once
// The builder's steps, one per kind of game file (listed in order in ContentSteps.cpp).
#include <string>
#include <vector>

#include "common/Types.h"

namespace kivo::tools {
class GameDataWriter;
struct LayoutDesc;
struct ModelSpec;
struct WorldPackSpec;
}

namespace kivo::content {

class ContentBuilder;
class Node;

void BuildGameData(ContentBuilder& builder);     // gamedata/*.json -> file 1000/1
void BuildUnitGraphics(ContentBuilder& builder); // graphics/units.json + PNG -> files 20/n and 30/n
void BuildEntryFiles(ContentBuilder& builder);   // battle/entry-*.json -> file 1001/n
void BuildSystemData(ContentBuilder& builder);   // system/system.json -> file 300/0
void BuildMap(ContentBuilder& builder);          // map/map.json -> file 100/999 and the map files
void BuildTextPacks(ContentBuilder& builder);    // text/*.json -> file 4000/language
void BuildWordFilter(ContentBuilder& builder);   // wordfilter/words.json -> file 10100/1
void BuildEventScripts(ContentBuilder& builder); // event/common.json, chapter-NN.json + listings -> file 900/20, 900/NN + 9
void BuildEffectFiles(ContentBuilder& builder);  // effect/effects.json + effect files -> file 200/n
void BuildEfxArchives(ContentBuilder& builder);  // efx/effects.json + descriptions -> efx/*.arc
void BuildSound(ContentBuilder& builder);        // sound/sound.json -> sound/sonk.config and banks
void BuildMusic(ContentBuilder& builder);        // sound/music.json -> the music banks
void BuildGameSound(ContentBuilder& builder);    // sound/gamesound.json -> files 400/0, 400/500-502, 401/511, 402/512
void BuildMenuPacks(ContentBuilder& builder);    // menu/menu.json + PNG -> file 500/10242-10337
void BuildFonts(ContentBuilder& builder);        // font/fonts.json + system fonts -> file 601/0
void BuildIndexedTextures(ContentBuilder& builder); // textures/indexed.json + PNG -> Textures/<name>.btx, .pal.btx
// animation/sprites.json -> block 2 of the game data (part of BuildGameData).
void AddSpriteAnimations(ContentBuilder& builder, tools::GameDataWriter& data);
// graphics/textures.json + PNG -> words 4-12 of the game data (part of BuildGameData).
void AddGameDataTextures(ContentBuilder& builder, tools::GameDataWriter& data);
void BuildLayouts(ContentBuilder& builder);      // layout/layouts.json + descriptions -> layout/*.arc
// A layout description (the text form of writers/LayoutWriter.h) read from the source file a
// node names, under `folder`; a missing or bad file fails that node.
tools::LayoutDesc ReadLayoutDescription(ContentBuilder& builder, const Node& sourceNode, const std::string& folder);
void BuildMovies(ContentBuilder& builder);       // movie/movies.json -> file 2000/index (generated movies)
void BuildShaders(ContentBuilder& builder);      // shaders/shaders.json + GLSL -> shaders/<group>.arc
void BuildModels(ContentBuilder& builder);       // model/models.json + descriptions + PNG -> model/*.bmar
// A model description (writers/ModelWriter.h's text form) under model/, named by the node.
tools::ModelSpec ReadModelDescription(ContentBuilder& builder, const Node& sourceNode);
// The description `file` of the model folder; errors are reported at `sourceNode`.
tools::ModelSpec ReadModelDescription(ContentBuilder& builder, const Node& sourceNode, const std::string& file);

// A sound bank image from its description {"id", "name", "sounds"} (the game sound step's form).
std::vector<u8> SoundBankOf(const Node& bank);
void BuildTitleData(ContentBuilder& builder);    // title/title.json -> file 2500/0
void BuildCaptions(ContentBuilder& builder);     // caption/captions.json + text -> file 2700/1-8
void BuildCredits(ContentBuilder& builder);      // credits/credits.json + text + PNG -> 2700/0, 2750/scene
void BuildEncyclopediaData(ContentBuilder& builder); // encyclopedia/shared.json -> 700/0, 700/1
void BuildSavePictures(ContentBuilder& builder); // save/save.json + PNG -> files 350-357/2 and 300/6
// worldmap/world.json, area-A-V.json + PNG -> files 800/0 and 850/((A + 1) x 100 + V)
void BuildWorldmapPacks(ContentBuilder& builder);
// The world pack's contents from worldmap/world.json.
tools::WorldPackSpec WorldPackSpecOf(ContentBuilder& builder);

// The unit data table of event/<source> (a stage block of kind 7).
std::vector<u8> UnitDataBlock(ContentBuilder& builder, const Node& sourceNode);

// The picture pack of the PNG under graphics/ that `file` names: one indexed image record with
// its palette.
std::vector<u8> PicturePackOf(ContentBuilder& builder, const Node& file, u64 id);

// The system font file (under /usr/share/fonts, or KIVO_FONT_DIR) that `nameNode` names; a
// missing one fails the node.
std::vector<u8> SystemFontOf(const Node& nameNode);

// The RGBA picture of a word picture's fields ("words", "fonts", "size", "glyph", "rgba",
// "align"); a bad field fails its node.
std::vector<u8> WordPictureRgba(const Node& t, u16& width, u16& height);

// One sprite animation set in the form of animation/sprites.json's entries.
std::vector<u8> SpriteAnimationOf(const Node& entry);

} // namespace kivo::content
