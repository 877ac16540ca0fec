#pragma once
// Small measurements and tests that many menus share.
#include "common/Types.h"

namespace Kivo::Application {

struct UNIT_PARAM;

// Bytes of the UTF-8 sequence that starts at s: 0 for null, NUL and bytes that cannot lead a
// sequence (continuation bytes, the overlong leads 0xC0 and 0xC1, 0xF8-0xFF).
int Utf8SequenceLength(const char* s);

// The unit's level in the ability when one of its four set abilities shares the ability's
// group; 0 otherwise and for an ability without a group.
u16 GetAbilityValueIfMatched(const UNIT_PARAM* unit, u16 ability);

} // namespace Kivo::Application
