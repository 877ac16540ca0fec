// Word-filter data. The first byte gives the length of the text checked (taken from the end of
// the input, as UTF-8 and as UTF-16); the rest is a word-data block registered for language 0,
// or, when it starts with "pak", a banned-word package split over the block slots.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ov/akw/AkwPackage.h"
#include "ov/akw/KestoAKWManager.h"

using Ov::AKW::Kesto::KestoAKWManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    fuzz::Input in{data, size};
    size_t textSize = in.byte();
    if (textSize > in.size) textSize = in.size;
    std::vector<char> block(in.data, in.data + (in.size - textSize));
    const std::string text(reinterpret_cast<const char*>(in.data + block.size()), textSize);
    std::vector<u16> wide((textSize + 1) / 2 + 1, 0);
    if (textSize != 0) std::memcpy(wide.data(), text.data(), textSize);
    for (u16& c : wide)
        if (c == 0) c = 'a';
    wide.back() = 0;

    KestoAKWManager manager;
    if (block.size() >= 3 && block[0] == 'p' && block[1] == 'a' && block[2] == 'k') {
        (void)Ov::AKW::RegisterAkwPackage(manager, block.data(), block.size());
    } else {
        manager.RegisterBlock(block.empty() ? nullptr : block.data(), block.size(), 0);
        manager.Build();
    }
    manager.ContainsForbiddenWordUtf8(text.c_str());
    manager.CheckForbiddenWordUtf8(text.c_str());
    manager.ContainsForbiddenWord(wide.data());
    manager.Clear();
    return 0;
}
