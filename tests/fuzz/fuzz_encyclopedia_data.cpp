// The encyclopedia's two shared data files through their parses, the entry lists and the
// look-ups and the pages' flag scripts: u32 n, the main file's n bytes, then the text file.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/encyclopedia/HRCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Kivo::Application::HadrelReport::HRCommon;
    if (size < 4) return 0;
    u32 n;
    std::memcpy(&n, data, 4);
    const size_t rest = size - 4;
    if (n > rest) n = static_cast<u32>(rest);
    // Both end in a NUL, as the load leaves them.
    std::vector<u8> main(data + 4, data + 4 + n), text(data + 4 + n, data + size);
    main.push_back(0);
    text.push_back(0);
    HRCommon* h = HRCommon::Create();
    h->ParseMain(main.data(), main.size() - 1);
    h->ParseText(text.data(), text.size() - 1);
    unsigned sum = static_cast<unsigned>(h->characters.count);
    for (int list : {2, 4, 6, 7, 8}) {
        h->BuildEntryList(list);
        sum += static_cast<unsigned>(h->List(list)->count);
    }
    // The look-ups over whatever the parses kept.
    for (int list = 0; list < 5; ++list)
        for (int row = 0; row < 4; ++row)
            if (const char* t = h->GetListText(list, row, row)) sum += static_cast<unsigned>(t[0]);
    for (int id = 0; id < 8; ++id) {
        if (const char* t = h->GetEntryName(id)) sum += static_cast<unsigned>(t[0]);
        sum += static_cast<unsigned>(h->AgeOf(id));
    }
    sum += h->panels[0].groupSizes[1] + h->panels[1].groupSizes[1];
    // The pages' flag scripts: every kind, the first keys and the ends of the key range.
    for (int kind = -1; kind <= 9; ++kind)
        for (int key : {-1, 0, 1, 2, 3, 511, 512})
            sum += h->RunFlagScript(kind, key) ? 1u : 0u;
    std::memset(static_cast<void*>(&Kivo::Application::g_gameFlagWork), 0, sizeof Kivo::Application::g_gameFlagWork);
    HRCommon::Release();
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
