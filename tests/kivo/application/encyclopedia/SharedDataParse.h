#pragma once
// Parses a built shared data file from a copy that ends in a NUL, as the load leaves it; the
// copy lives as long as the tables point into it.
#include <vector>

#include "kivo/application/encyclopedia/HRCommon.h"

namespace kivo_test {

inline void ParseSharedData(Kivo::Application::HadrelReport::HRCommon* h, std::vector<u8>& copy,
                            const std::vector<u8>& file, bool text) {
    copy.assign(file.begin(), file.end());
    copy.push_back(0);
    if (text)
        h->ParseText(copy.data(), file.size());
    else
        h->ParseMain(copy.data(), file.size());
}

} // namespace kivo_test
