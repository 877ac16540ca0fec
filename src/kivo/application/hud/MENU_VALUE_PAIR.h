#pragma once
// The value widgets of the status panels: a current value and its maximum as numbers (or
// texts) and a gauge pair. When the value changes the gauges decay towards it while the number
// holds and then jumps, and digits and gauges flash through four styles.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuNumDrawObject;
class MenuTextDrawObject;
class MenuGaugeDrawObject;
} // namespace Kivo::Framework

namespace Kivo::Application {

struct MENU_VALUE_TWEEN {
    enum : u8 { AtRest = 0, Holding = 1, Ramping = 2 };
    static constexpr i32 StatusDuration = 16;
    static constexpr i32 StatusHold = 10;

    i32 delta = 0; // shown minus target when the change began
    i32 target = 0;
    i32 step = 0;
    i32 duration = StatusDuration;
    i32 hold = StatusHold;
    u8 flashTrigger = 0;
    u8 phase = AtRest;

    // The number's kind: the old value through the hold and the ramp, except that a falling
    // value jumps to the new one after five ramp frames.
    i32 StepDelayed(i32 shown, i32 newTarget);
    // The gauges' kind: the old value through the hold (its ninth frame raising the flash),
    // then 0.8^k of the difference left in ramp frame k.
    i32 StepDecay(i32 shown, i32 newTarget);
    // At rest on `value` with the status panels' timing.
    void Reset(i32 value);

private:
    template <bool Decay> i32 Step(i32 shown, i32 newTarget);
};

// A number written to a numeric object or, when the object is a text, printed into it.
struct MENU_VALUE_REF {
    Kivo::Framework::MenuNumDrawObject* number = nullptr;
    Kivo::Framework::MenuTextDrawObject* text = nullptr;

    void Init(Kivo::Framework::MenuDrawObject* object);
    void SetNumber(i32 value);
    // The style of the reference: the number of characters of the value printed with "%d".
    void SetDigitStyle(i32 value);
    void SetStyle(u16 style);
};

struct MENU_VALUE_PAIR {
    static constexpr i8 FlashFrames = 16;

    Kivo::Framework::MenuNumDrawObject* valueNumber = nullptr;
    Kivo::Framework::MenuNumDrawObject* maxNumber = nullptr;
    Kivo::Framework::MenuGaugeDrawObject* gaugeA = nullptr;
    Kivo::Framework::MenuGaugeDrawObject* gaugeB = nullptr;
    Kivo::Framework::MenuDrawObject* extra = nullptr;
    MENU_VALUE_TWEEN decay;
    MENU_VALUE_TWEEN delayed;
    i32 gaugeValue = 0;
    i32 max = 0;
    i32 numberValue = 0;
    i8 flash = 0;
    Kivo::Framework::MenuTextDrawObject* valueText = nullptr;
    Kivo::Framework::MenuTextDrawObject* maxText = nullptr;

    // The status panels' binding: two gauges, the block and the two texts (any may be null or
    // of another kind, which leaves that slot empty); tweens and flash cleared.
    void Bind(Kivo::Framework::MenuDrawObject* valueText, Kivo::Framework::MenuDrawObject* maxText,
              Kivo::Framework::MenuDrawObject* gaugeA, Kivo::Framework::MenuDrawObject* gaugeB,
              Kivo::Framework::MenuDrawObject* extra);
    // Starts at rest on `value` of `maximum`.
    void Start(i32 value, i32 maximum);
    // Stores the maximum and redraws numbers, gauges and the flash step.
    void SetValue(i32 maximum);
    // One frame towards `current` of `maximum`: decay, delayed number, flash, redraw.
    void Step(i32 current, i32 maximum);

    // The gauge percentage of a value: trunc(value / max x 100), 1 for a non-zero value that
    // rounds to 0, 0 for a maximum of 0.
    static u8 Percent(i32 value, i32 maximum);
    // The styles of flash frame n (16 .. 1): digits 8-11, gauges 1-4, four frames each.
    static u16 DigitStyle(int n);
    static u16 GaugeStyle(int n);
};

} // namespace Kivo::Application
