#pragma once
// The script image: header, thread-type table, thread descriptors and the tables the machine
// reads in place. Images are outside data: a group takes one only after ValidateScriptImage.
#include "common/Types.h"

namespace Kivo::Application {

namespace ScriptImageLayout {
inline constexpr u32 Version = 0x00;
inline constexpr u32 ThreadTypes = 0x14;
inline constexpr u32 Descriptors = 0x18;
inline constexpr u32 IntConstants = 0x20;
inline constexpr u32 FloatConstants = 0x24;
inline constexpr u32 Variables = 0x28;
inline constexpr u32 Objects = 0x2C;
inline constexpr u32 ThreadLists = 0x30;
inline constexpr u32 VariableData = 0x38;
inline constexpr u32 ConstantData = 0x40;
inline constexpr u32 ThreadDataBase = 0x48;
inline constexpr u32 MainThread = 0x50;
inline constexpr u32 MainStartEntries = 0x54;
inline constexpr u32 HeaderSize = 0x58;

inline constexpr u32 DescriptorCode = 0x08;
inline constexpr u32 DescriptorEntries = 0x10;
inline constexpr u32 DescriptorLabels = 0x14;
inline constexpr u32 DescriptorStartEntries = 0x18;
inline constexpr u32 DescriptorData = 0x1C;

inline constexpr u32 MaxThreadTypes = 8;
} // namespace ScriptImageLayout

// Descriptor size by version: 48 bytes when (version & 0xFFF8) != 0, else 32.
u32 ScriptDescriptorSize(u32 version);
// Whether the 7th start entry of a descriptor is used: (version & 0xFFFE) > 9.
bool ScriptUsesStartEntry7(u32 version);

// Variable descriptor fields.
inline u32 ScriptVarOffset(u32 d) {
    return d & 0xFFFFFF;
}
inline u32 ScriptVarSpace(u32 d) {
    return (d >> 24) & 7;
}
inline bool ScriptVarIsFloat(u32 d) {
    return (d >> 27) & 1;
}
inline u32 ScriptVarKind(u32 d) {
    return d >> 28;
}
// 1 for kinds 0 and 1, 2 for 2 and 3, 4 for 4 and 5, 0 for kinds that are not valid.
u32 ScriptElementSize(u32 kind);

inline constexpr u32 ScriptSpaceArray = 7;

struct ScriptImageCheck {
    bool ok;
    const char* what; // the table that failed, for the log
};

// Checks every offset, count and table index the machine will follow against the image size.
ScriptImageCheck ValidateScriptImage(const u8* image, u32 size);

} // namespace Kivo::Application
