#pragma once
// The controller-support applet: asks the players to connect controllers and reports the
// one chosen. The host has no such screen; it answers at once.
#include "common/Types.h"
#include "nn/Result.h"
#include "nn/hid/Npad.h"

namespace nn::hid {

struct ControllerSupportArg {
    i8 playerCountMin;
    i8 playerCountMax;
    bool enableTakeOverConnection;
    bool enableLeftJustify;
    bool enablePermitJoyDual;
    bool enableSingleMode;
    bool enableIdentificationColor;

    void SetDefault();
};

struct ControllerSupportResultInfo {
    i32 playerCount;
    NpadIdType selectedId;
};

Result ShowControllerSupport(ControllerSupportResultInfo* result, const ControllerSupportArg& arg);

} // namespace nn::hid
