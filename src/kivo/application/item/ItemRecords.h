#pragma once
// Item records (the layout of an item-table row), stored names, custom-item slots and the
// item-record object that holds the records of custom and individual items.
#include <cstddef>

#include "common/Types.h"

namespace Kivo::Application {

constexpr u32 ItemRecordSize = 152;

// Field offsets of an item record as the look-ups read them.
namespace ItemField {
constexpr u32 category = 2;
constexpr u32 flag81 = 81;
constexpr u32 helpRow = 98;
constexpr u32 iconNumber = 112;
constexpr u32 iconVariant = 115;
constexpr u32 nameRow = 134;
} // namespace ItemField

struct ITEM_RECORD {
    u8 bytes[ItemRecordSize];
};
static_assert(sizeof(ITEM_RECORD) == 152);

// A name typed by the player: valid in every language when the tag is 0, else only in text
// language tag - 1; otherwise the default name of defaultNameId is shown.
struct STORED_NAME {
    char text[58];
    u16 defaultNameId;
    u8 languageTag;
    u8 reserved;
};
static_assert(sizeof(STORED_NAME) == 62);
static_assert(offsetof(STORED_NAME, defaultNameId) == 58);

struct CUSTOM_ITEM_SLOT {
    u8 inUse;
    u8 byte1;
    STORED_NAME name;
    u8 rest[20];
};
static_assert(sizeof(CUSTOM_ITEM_SLOT) == 84);

constexpr u32 CustomItemSlots = 85;
constexpr u32 IndividualItemCount = 1000;

struct ItemRecords {
    ITEM_RECORD customRecords[CustomItemSlots]; // custom item 2000 + n
    CUSTOM_ITEM_SLOT customSlots[CustomItemSlots];
    u8 reserved[348];
    ITEM_RECORD individualRecords[IndividualItemCount]; // individual item 3000 + n
};

// The item-record object, created zeroed on first use (null only when memory ran out).
ItemRecords* GetItemRecords();
// Frees it; the next GetItemRecords makes a fresh one.
void ReleaseItemRecords();

} // namespace Kivo::Application
