#pragma once
// Builds system save forms (the version word, then the system save record from its offset 32
// to 1696) from a text list of values, for fixtures. One setting a line; '#' starts a comment:
//
//   version HEX              the version word (default 0x01000022)
//   option OFFSET VALUE      an option byte, 0-309
//   key SLOT PRIMARY SECONDARY   the two key codes of a key-assignment slot, 0-24
//   padmask INDEX MASK       one of the twelve pad button masks
//   player TEXT | default TEXT   a name; the rest of the line, at most 64 bytes (64 leaves no NUL)
//   language N               the text language byte
//   byte OFFSET VALUE        any byte of the record, 32-1696
//   size N                   the form cut or padded with zeros to N bytes
//
// Everything not set is zero.
#include <string>
#include <string_view>
#include <vector>

#include "common/Types.h"

namespace kivo::tools {

// On a bad line: an empty result and "NAME:LINE: reason" in *error.
std::vector<u8> WriteSystemSave(std::string_view text, const std::string& name, std::string* error);

} // namespace kivo::tools
