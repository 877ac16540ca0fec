#pragma once
// Controllers ("npads"): one per player number plus the handheld position. Each npad reports
// the set of styles attached to it and one state record per style.
#include "common/Types.h"

namespace nn::hid {

using NpadIdType = u32;
constexpr NpadIdType NpadId_No1 = 0;
constexpr NpadIdType NpadId_No8 = 7;
constexpr NpadIdType NpadId_Handheld = 0x20;
constexpr int NpadIdCountMax = 9;

using NpadStyleSet = u32;
constexpr NpadStyleSet NpadStyleFullKey = 0x01;
constexpr NpadStyleSet NpadStyleHandheld = 0x02;
constexpr NpadStyleSet NpadStyleJoyDual = 0x04;
constexpr NpadStyleSet NpadStyleJoyLeft = 0x08;
constexpr NpadStyleSet NpadStyleJoyRight = 0x10;
constexpr NpadStyleSet NpadStyleAll = 0x1F;

enum NpadJoyHoldType : i32 {
    NpadJoyHoldType_Vertical = 0,
    NpadJoyHoldType_Horizontal = 1,
};

// Bit numbers of NpadButtonSet. A single Joy-Con reports only the buttons it carries.
enum NpadButton : u32 {
    NpadButton_A = 0,
    NpadButton_B,
    NpadButton_X,
    NpadButton_Y,
    NpadButton_StickL,
    NpadButton_StickR,
    NpadButton_L,
    NpadButton_R,
    NpadButton_ZL,
    NpadButton_ZR,
    NpadButton_Plus,
    NpadButton_Minus,
    NpadButton_Left,
    NpadButton_Up,
    NpadButton_Right,
    NpadButton_Down,
    NpadButton_LeftSL,
    NpadButton_LeftSR,
    NpadButton_RightSL,
    NpadButton_RightSR,
    NpadButton_Count
};
using NpadButtonSet = u64;
constexpr NpadButtonSet NpadButtonBit(NpadButton b) {
    return NpadButtonSet(1) << b;
}

constexpr i32 AnalogStickMax = 32767;

struct AnalogStickState {
    i32 x;
    i32 y;
};

constexpr u32 NpadAttribute_IsConnected = 0x1;

struct NpadStateCommon {
    i64 samplingNumber;
    NpadButtonSet buttons;
    AnalogStickState analogStickL;
    AnalogStickState analogStickR;
    u32 attributes;
};
struct NpadFullKeyState : NpadStateCommon {};
struct NpadHandheldState : NpadStateCommon {};
struct NpadJoyDualState : NpadStateCommon {};
struct NpadJoyLeftState : NpadStateCommon {};
struct NpadJoyRightState : NpadStateCommon {};

void InitializeNpad();
void SetSupportedNpadStyleSet(NpadStyleSet styles);
NpadStyleSet GetSupportedNpadStyleSet();
void SetNpadJoyHoldType(NpadJoyHoldType holdType);
NpadJoyHoldType GetNpadJoyHoldType();
// Only the listed ids are reported; the others read as having no style.
void SetSupportedNpadIdType(const NpadIdType* ids, int count);

// The styles attached to the npad now (within the supported set); 0 when none or the id is
// unknown.
NpadStyleSet GetNpadStyleSet(NpadIdType id);

// The state of one style; all zero (no attributes) while that style is not attached.
void GetNpadState(NpadFullKeyState* state, NpadIdType id);
void GetNpadState(NpadHandheldState* state, NpadIdType id);
void GetNpadState(NpadJoyDualState* state, NpadIdType id);
void GetNpadState(NpadJoyLeftState* state, NpadIdType id);
void GetNpadState(NpadJoyRightState* state, NpadIdType id);

} // namespace nn::hid
