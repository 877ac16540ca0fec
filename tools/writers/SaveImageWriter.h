#pragma once
// Builds save images (a 64-byte header with the version, framed blocks, the end record) from
// a text description, for fixtures. One setting a line; '#' starts a comment:
//
//   image HEX                the header's version (default 0x01000022)
//   block ID                 opens a block; the lines below fill its payload
//   bytes B B ...            payload bytes
//   words W W ...            payload 32-bit little-endian words
//   zeros N                  N zero bytes of payload
//   length N                 the block header's length word, instead of payload + 4
//   settings                 the payload is the system settings block in the image version's
//                            form (each part only from the version that stores it), made of
//                            the lines below:
//     option OFFSET VALUE    an option byte, 0-309
//     key SET ACTION CODE    a key of keyboard action 0-24 in set 0 or 1
//     button N MASK          the pad button of system action 0-11
//     flag BIT               a system flag, 0-127
//     memory SLOT A B        the save slot and the two save/load memories (16 bits each)
//     notice N               the profile's notice byte
//     name TEXT              the entered name (the rest of the line, at most 64 bytes)
//     language N             the name's language byte
//   noend                    no end record
//   size N                   the image cut or padded with zeros to N bytes
//
// Block guards count 1, 2, 3 ...; everything not set is zero.
#include <string>
#include <string_view>
#include <vector>

#include "common/Types.h"

namespace kivo::tools {

// On a bad line: an empty result and "NAME:LINE: reason" in *error.
std::vector<u8> WriteSaveImage(std::string_view text, const std::string& name, std::string* error);

} // namespace kivo::tools
