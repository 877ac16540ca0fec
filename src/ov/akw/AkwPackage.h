#pragma once
// The banned-word package: "pak", a spare byte, a u32 entry count N and N + 1 u32 offsets from
// the file's start (entry i spans offsets i to i + 1); each entry is one word-data block of the
// checker. The package is split over the checker's eight block slots.
#include <cstddef>

#include "common/Types.h"

namespace Ov::AKW {

class AKWManager;

struct AkwPackageResult {
    bool recognised = false; // the three letters were there
    int registered = 0;      // entries handed to the checker (it refuses a damaged block itself)
    int skipped = 0;         // entries past the file, reversed, overlapping or past slot 7 (empty
                             // entries are neither)
};

// Hands each sound entry to the checker as (start, size, index) in index order, then tells it
// that all are in. A file without the letters, or too short for its count, gives the checker
// nothing. The checker keeps pointers into `data`: it must outlive the checker's lists.
AkwPackageResult RegisterAkwPackage(AKWManager& checker, char* data, std::size_t size);

} // namespace Ov::AKW
