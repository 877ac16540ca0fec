#include "kivo/application/hud/MENU_VALUE_PAIR.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuGaugeDrawObject;
using Kivo::Framework::MenuNumDrawObject;
using Kivo::Framework::MenuTextDrawObject;

namespace {

constexpr i32 FlashHoldStep = 8;
constexpr i32 NumberHoldRampFrames = 5;
constexpr f64 DecayFactor = 0.8;

void PrintNumber(MenuTextDrawObject* text, i32 value) {
    if (text == nullptr) return;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    Kivo::Framework::SetDrawObjectText(text, buffer);
}

} // namespace

template <bool Decay> i32 MENU_VALUE_TWEEN::Step(i32 shown, i32 newTarget) {
    flashTrigger = 0;
    if (phase == AtRest) {
        if (newTarget == target) return shown;
        delta = shown - newTarget;
        target = newTarget;
        step = 0;
        if (delta == 0 || duration == 0) return shown;
        phase = Holding;
    } else if (newTarget != target) {
        // Re-aimed mid-change: carry on from what the ramp would show now.
        const i32 now = target + static_cast<i32>(static_cast<f64>(duration - step) / duration * delta);
        delta = now - newTarget;
        target = newTarget;
        if (phase == Ramping) step = 0;
    }
    if (phase == Holding) {
        if (step < hold) {
            if (Decay && step == FlashHoldStep) flashTrigger = 1;
            ++step;
            return target + delta;
        }
        step = 0;
        phase = Ramping;
    }
    if (step < duration) {
        ++step;
        if (Decay) return target + static_cast<i32>(std::pow(DecayFactor, step) * delta);
        const i32 d = step <= NumberHoldRampFrames ? delta : 0;
        return target + (delta < d ? delta : d);
    }
    phase = AtRest;
    return target;
}

i32 MENU_VALUE_TWEEN::StepDelayed(i32 shown, i32 newTarget) {
    return Step<false>(shown, newTarget);
}

i32 MENU_VALUE_TWEEN::StepDecay(i32 shown, i32 newTarget) {
    return Step<true>(shown, newTarget);
}

void MENU_VALUE_TWEEN::Reset(i32 value) {
    *this = MENU_VALUE_TWEEN{};
    target = value;
}

void MENU_VALUE_REF::Init(MenuDrawObject* object) {
    number = dynamic_cast<MenuNumDrawObject*>(object);
    text = number == nullptr ? dynamic_cast<MenuTextDrawObject*>(object) : nullptr;
}

void MENU_VALUE_REF::SetNumber(i32 value) {
    if (number != nullptr) {
        number->SetValue(value);
    } else {
        PrintNumber(text, value);
    }
}

void MENU_VALUE_REF::SetDigitStyle(i32 value) {
    char buffer[16];
    SetStyle(static_cast<u16>(std::snprintf(buffer, sizeof buffer, "%d", value)));
}

void MENU_VALUE_REF::SetStyle(u16 style) {
    if (number != nullptr) number->SetPattern(style);
    if (text != nullptr) text->SetPattern(style);
}

void MENU_VALUE_PAIR::Bind(MenuDrawObject* value, MenuDrawObject* maximum, MenuDrawObject* a, MenuDrawObject* b,
                           MenuDrawObject* block) {
    *this = MENU_VALUE_PAIR{};
    valueText = dynamic_cast<MenuTextDrawObject*>(value);
    maxText = dynamic_cast<MenuTextDrawObject*>(maximum);
    gaugeA = dynamic_cast<MenuGaugeDrawObject*>(a);
    gaugeB = dynamic_cast<MenuGaugeDrawObject*>(b);
    extra = block;
}

void MENU_VALUE_PAIR::Start(i32 value, i32 maximum) {
    decay.Reset(value);
    delayed.Reset(value);
    gaugeValue = value;
    numberValue = value;
    flash = 0;
    SetValue(maximum);
}

u8 MENU_VALUE_PAIR::Percent(i32 value, i32 maximum) {
    if (maximum == 0) return 0;
    i32 p = static_cast<i32>(static_cast<f64>(value) / maximum * 100.0);
    if (p == 0 && value != 0) p = 1;
    return static_cast<u8>(p < 0 ? 0 : p > 255 ? 255 : p);
}

u16 MENU_VALUE_PAIR::DigitStyle(int n) {
    return static_cast<u16>(8 + (FlashFrames - n) / 4);
}

u16 MENU_VALUE_PAIR::GaugeStyle(int n) {
    return static_cast<u16>(1 + (FlashFrames - n) / 4);
}

void MENU_VALUE_PAIR::SetValue(i32 maximum) {
    max = maximum;
    if (maxNumber != nullptr) maxNumber->SetValue(max);
    if (valueNumber != nullptr) valueNumber->SetValue(numberValue);
    for (MenuGaugeDrawObject* gauge : {gaugeA, gaugeB}) {
        if (gauge == nullptr) continue;
        if (max == 0) {
            gauge->percent = 0;
            gaugeValue = 0;
            continue;
        }
        if (gaugeValue > max) gaugeValue = max;
        gauge->percent = Percent(gaugeValue, max);
    }
    PrintNumber(maxText, max);
    PrintNumber(valueText, numberValue);
    if (flash != 0) {
        const int n = flash > FlashFrames ? FlashFrames : flash;
        for (MenuNumDrawObject* number : {valueNumber, maxNumber})
            if (number != nullptr) number->SetPattern(DigitStyle(n));
        for (MenuTextDrawObject* text : {valueText, maxText})
            if (text != nullptr) text->SetPattern(DigitStyle(n));
        for (MenuGaugeDrawObject* gauge : {gaugeA, gaugeB})
            if (gauge != nullptr) gauge->SetPattern(GaugeStyle(n));
        --flash;
    }
}

void MENU_VALUE_PAIR::Step(i32 current, i32 maximum) {
    gaugeValue = decay.StepDecay(gaugeValue, current);
    numberValue = delayed.StepDelayed(numberValue, current);
    if (decay.flashTrigger != 0) flash = FlashFrames;
    SetValue(maximum);
}

} // namespace Kivo::Application
