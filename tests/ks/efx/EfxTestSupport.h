#pragma once
// Effect archives for tests: built by the archive writer from its text description and
// registered with a resource manager.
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

// Registers the archive; answers the payload of effect `name`.
inline const void* registerArchive(ResourceManager& resources, EffectArchive& archive, const char* name,
                                   NodeCallback* callback = nullptr) {
    resources.addInstanceResources(archive.buffer(), callback);
    return resources.findPayloadByName(name);
}

} // namespace ks::efx::test
