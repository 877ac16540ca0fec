#pragma once
// The names of the event-script commands that are built, by command number: the command table
// carries them for the log, and the script assembler takes them after `call`.
#include <string_view>

#include "common/Types.h"

namespace Kivo::Application {

struct ScriptCommandNameEntry {
    u16 number;
    const char* name;
};

inline constexpr ScriptCommandNameEntry ScriptCommandNames[] = {
    {0, "Wait"},
    {1, "EndEvent"},
    {2, "FadeInScreen"},
    {3, "FadeOutScreen"},
    {4, "FadeScreenToPercent"},
    {5, "FadeOutScreenWhite"},
    {6, "WaitScreenFade"},
    {7, "RaiseBgBlend"},
    {8, "LowerBgBlend"},
    {9, "SetSceneFlag"},
    {10, "ClearSceneFlag"},
    {11, "ForceSpeechTiming"},
    {12, "ReleaseSpeechTiming"},
    {13, "SetSpeechTextMode"},
    {14, "SetSpeechTextMode2"},
    {15, "RegisterSpeechId"},
    {16, "RegisterSpeechId2"},
    {17, "SetSpeechWindowParam"},
    {18, "SetSpeechWindowParam2"},
    {19, "SetSpeechVariant"},
    {20, "SetSpeechVariant2"},
    {21, "SetSpeechStyle"},
    {22, "SetSpeechStyle2"},
    {23, "SetSpeechOptionA"},
    {24, "SetSpeechOptionA2"},
    {25, "SetSpeechOptionB"},
    {26, "SetSpeechOptionB2"},
    {27, "ActorSpeak"},
    {28, "ActorSpeak2"},
    {29, "ActorSpeakHold"},
    {30, "ActorSpeakHold2"},
    {31, "ActorSpeakNoWait"},
    {32, "ActorSpeakNoWait2"},
    {33, "ThreadSpeak"},
    {34, "ThreadSpeak2"},
    {35, "ThreadSpeakHold"},
    {36, "ThreadSpeakHold2"},
    {37, "ThreadSpeakNoWait"},
    {38, "ThreadSpeakNoWait2"},
    {39, "WaitSpeechShown"},
    {40, "WaitSpeechShown2"},
    {41, "AdvanceSpeech"},
    {42, "AdvanceSpeech2"},
    {43, "CloseAllSpeech"},
    {44, "CloseAllSpeechB"},
    {45, "CloseSpeech"},
    {46, "CloseSpeech2"},
    {100, "WalkActorAlongXMarked"},
    {101, "WalkActorAlongYMarked"},
    {102, "MoveActorToPoint"},
    {103, "AddActorMoveTarget"},
    {104, "AddActorSkipCell"},
    {105, "WaitActorWalk"},
    {106, "WaitActorAtCell"},
    {107, "WaitActorLeftCell"},
    {108, "SetWalkDelay"},
    {109, "WalkTo"},
    {110, "WalkToMarked"},
    {111, "WalkToNear"},
    {112, "WalkAlongX"},
    {113, "WalkAlongY"},
    {114, "WalkAlongXMarked"},
    {115, "WalkAlongYMarked"},
    {116, "MoveToPoint"},
    {117, "AddMoveTarget"},
    {118, "AddSkipCell"},
    {119, "WaitWalk"},
    {120, "WaitAtCell"},
    {121, "WaitLeftCell"},
    {122, "WaitAllWalks"},
    {125, "BindActor"},
    {128, "BindCurrentUnit"},
    {130, "ReleaseActor"},
    {131, "ReleaseOwnActor"},
    {133, "ReleaseAllActors"},
    {134, "IsOwnActorActive"},
    {136, "ShowActorObject"},
    {137, "HideActorObject"},
    {155, "HalfFadeActor"},
    {156, "UnfadeActor"},
    {159, "FadeActorAlpha"},
    {160, "FadeAlpha"},
    {268, "AskQuestion"},
    {269, "EndBattle"},
    {281, "EndBattleNoResult"},
};

// The number of the command named `name`; -1 when no built command has that name.
constexpr int FindScriptCommandNumber(std::string_view name) {
    for (const ScriptCommandNameEntry& c : ScriptCommandNames)
        if (name == c.name) return c.number;
    return -1;
}

} // namespace Kivo::Application
