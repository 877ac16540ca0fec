#pragma once
// Effect archives for tests: built by the archive writer from its text description and
// registered with a resource manager.
#include <deque>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/ResourceManager.h"
#include "writers/EfxArchiveWriter.h"

namespace ks::efx::test {

// The archive's bytes; they must outlive the registration.
struct EffectArchive {
    std::vector<u8> bytes;
    ks::fnd::DataBuf<void*> buffer() { return ks::fnd::DataBuf<void*>{bytes.data(), bytes.size()}; }
};

inline EffectArchive buildArchive(const std::string& text) {
    kivo::tools::EfxArchiveDesc desc;
    std::string error;
    EXPECT_TRUE(kivo::tools::parseEfxArchive(text, &desc, &error)) << error;
    return EffectArchive{kivo::tools::efxArchive(desc)};
}

// Registers a copy of the archive that lives to the end of the program: a fixture's resource
// manager reads its archives again when it is destroyed, after the test's own archive has gone.
// Answers the payload of effect `name`.
inline std::deque<std::pair<const EffectArchive*, EffectArchive>>& keptArchives() {
    static std::deque<std::pair<const EffectArchive*, EffectArchive>> kept;
    return kept;
}

inline const void* registerArchive(ResourceManager& resources, EffectArchive& archive, const char* name,
                                   NodeCallback* callback = nullptr) {
    EffectArchive& copy = keptArchives().emplace_back(&archive, archive).second;
    resources.addInstanceResources(copy.buffer(), callback);
    return resources.findPayloadByName(name);
}

// The buffer `archive` was last registered as (for removing it again).
inline ks::fnd::DataBuf<void*> registeredBuffer(const EffectArchive& archive) {
    auto& kept = keptArchives();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->first == &archive) return it->second.buffer();
    return {};
}

} // namespace ks::efx::test
