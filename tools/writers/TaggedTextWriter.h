#pragma once
// Turns the readable source form of a tagged text into the game's byte form. Plain text is
// copied; "{{" is a literal brace; every other "{name args}" is one element:
//   {tag N [markers] [option]}  the U+F8FC header with N further records (at the very start)
//   {sub N}                     substitution N (0-508)
//   {code 0xNN a b ...}         any control code with its argument values
//   {br} {soft} {page} {cap} {wrap} {name1} {name2} {pop}
//   {color r g b a} {arg slot kind selector} {num slot oneSlot style} {cost n} {lineend n}
//   {move n} (signed pixels) {pause n} {colorindex n} {segment} {segment-end} {bold on|off}
//   {icon action device style} {icon-plain action device style}
//   conditions, their skips computed: {if-m} {elif-f} {if-x} {if-initial1} {if-initial2}
//   {else} {end}, and {mode N} ... {endmode} for the condition on the owner's mode.
// Argument values are stored plus one, 16-bit values as (h - 1) * 255 + (l - 1).
#include <stdexcept>
#include <string>
#include <string_view>

#include "writers/ArcBytes.h"

namespace kivo::tools {

class TaggedTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws TaggedTextError naming the offending element.
std::string EncodeTaggedText(std::string_view source);

// The two bytes of a 16-bit argument or skip length.
std::string Arg16Bytes(u32 value);

} // namespace kivo::tools
