#include "content/ContentBuilder.h"
#include "content/Steps.h"

namespace kivo::content {

// In order: a step may check what an earlier one declared (the entry files name unit graphics,
// the system data's conditions name the event data's variables, the text packs must hold every
// label the tables name). A new reader's step goes here.
const std::vector<ContentStep>& ContentSteps() {
    static const std::vector<ContentStep> steps = {
        {"game data", BuildGameData},
        {"unit graphics", BuildUnitGraphics},
        {"entry files", BuildEntryFiles},
        {"event scripts", BuildEventScripts},
        {"system data", BuildSystemData},
        {"map", BuildMap},
        {"text packs", BuildTextPacks},
        {"word filter", BuildWordFilter},
        {"effect files", BuildEffectFiles},
        {"effect archives", BuildEfxArchives},
        {"sound", BuildSound},
        {"music", BuildMusic},
        {"game sound", BuildGameSound},
        {"menu packs", BuildMenuPacks},
        {"fonts", BuildFonts},
        {"indexed textures", BuildIndexedTextures},
        {"shaders", BuildShaders},
        {"layouts", BuildLayouts},
        {"movies", BuildMovies},
        {"title data", BuildTitleData},
        {"captions", BuildCaptions},
        {"credits", BuildCredits},
        {"save pictures", BuildSavePictures},
        {"world map", BuildWorldmapPacks},
        {"encyclopedia data", BuildEncyclopediaData},
        {"models", BuildModels},
    };
    return steps;
}

} // namespace kivo::content
