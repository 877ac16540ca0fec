// The scene commands the story's steps reach in ordinary play, read from the listings of those
// steps: a content edit that drops one of them from every such step fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "kivo/application/event/ScriptCommandNames.h"

namespace {

const std::string kCoverageSource = KIVO_CONTENT_SOURCE_DIR;

// The steps a game from the title plays: the opening (1), the first battle (8), the ford (72),
// at the lake the knoll's dusk (33), its scene (30), the change to the meadow (31) and the
// meadow's turn-end scene (41), and after the knoll the meadow's battle (40).
const char* const kOrdinaryListings[] = {
    "event/stage-01-step-01.evs", "event/stage-01-step-08.evs", "event/stage-07-step-72.evs",
    "event/stage-03-step-33.evs", "event/stage-03-step-30.evs", "event/stage-03-step-31.evs",
    "event/stage-04-step-41.evs", "event/stage-04-step-40.evs",
};

// Every name after a `call` form of a listing.
std::set<std::string> CalledCommands(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string op, name;
        if (!(words >> op) || op.rfind("call", 0) != 0) continue;
        if (words >> name) names.insert(name);
    }
    return names;
}

bool IsBuiltCommand(const std::string& name) {
    for (const Kivo::Application::ScriptCommandNameEntry& c : Kivo::Application::ScriptCommandNames)
        if (name == c.name) return true;
    return false;
}

TEST(SceneCommandCoverage, OrdinaryPlayReachesItsCommands) {
    std::set<std::string> reached;
    for (const char* listing : kOrdinaryListings) {
        const std::set<std::string> called = CalledCommands(kCoverageSource + "/" + listing);
        EXPECT_FALSE(called.empty()) << listing << " calls nothing (missing or renamed?)";
        reached.insert(called.begin(), called.end());
    }
    static const char* const kReached[] = {
        // Screen, camera and scene flow.
        "Wait", "EndEvent", "FadeInScreen", "WaitScreenFade", "RaiseBgBlend", "LowerBgBlend", "FadeAlpha",
        "OpenLetterbox", "CloseLetterbox",
        "CameraFrameActors", "CameraReset", "CameraToActor", "CameraToActorCell", "CameraZoom", "WaitCamera",
        "WaitZoom", "StartSceneFade1", "StartSceneFade2", "ChangeSceneMap", "TestInputStateFlag", "FastForward",
        "BlockAllMenus", "UnblockAllMenus", "AskQuestion", "Discard2", "PushZero", "EnableEventSkip", "IsEventReplay",
        // Actors.
        "SpawnPlacedActor", "BindActor", "VanishActor", "GetActorCell", "SetActorClass", "SetActorFacing",
        "TurnActorAround", "TurnActorToCell", "TurnAllToActor", "RefreshAllStances", "WalkAlongX", "WaitWalk",
        "PlayActorIdle",
        "PlayActorItemMotion", "PlayActorWeaponMotion", "FadeActorAlpha", "HalfFadeActor", "UnfadeActor",
        "WaitActorAlphaFade", "AddActorStatus", "IsUnitInArmy", "LinkActorUnitValue", "LinkActorUnits",
        "ShootProjectile", "UnitActionKeep", "StopActorUnitEffect", "SetUnitsInFront",
        // Speech.
        "ActorSpeakInt", "ActorSpeak2Int", "CloseAllSpeech", "WaitSpeechClosed",
        // Effects.
        "CreateEffect", "AddEffectTarget", "PlayEffectAtCell", "PlayEffectFromActor", "WaitEffectSettled",
        "WaitEffectDone", "ReleaseEffect", "ReleaseAllEffects", "SetEffectSkipSuppress",
        // The map.
        "PlayMapAnimation", "PlayMapAnimationReverse", "WaitMapAnimation", "PlaceMapMarker",
        "PlaceMapMarkerSized", "ClearMapMarkers", "CopyCellColour", "RebuildCellColours", "SetMapLayerVariant",
        "WaitMapLayer", "StopMapLayer",
        "SetEventObjectsParameter",
        // Sound.
        "PlayMusic", "PlayMusicFromList", "StopMusic", "WaitMusic", "SetMusicVolume", "SetBus4Volume",
        "PlayBankSound", "StopBankSounds", "PlayVoiceBySetting", "PlayVoiceWait", "StopVoice", "SetWorldMapMusic",
        // The battle and the platform.
        "EndBattle", "RaiseBattleResultFlag", "SetBattleEntryPair", "MarkBattleEventBit", "SetBattleEventByte",
        "ReportPlatformProgress",
    };
    for (const char* name : kReached) {
        EXPECT_TRUE(IsBuiltCommand(name)) << name << " is no built command";
        EXPECT_EQ(reached.count(name), 1u) << name << " is reached by no step of ordinary play";
    }
    // What the listings call beyond the table is reached too: the table names it.
    const std::set<std::string> listed(std::begin(kReached), std::end(kReached));
    for (const std::string& name : reached)
        EXPECT_EQ(listed.count(name), 1u) << name << " is reached but not in the table";
}

} // namespace
