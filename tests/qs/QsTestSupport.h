#pragma once
// The effect library's tables built fresh per test over the real memory areas, and effect files
// written by the effect file writer and loaded in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffResource.h"
#include "writers/EffectFileWriter.h"

namespace qs_test {

class QsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        g_qsLibrary = {};
        QsEffInitTables();
    }
    void TearDown() override {
        QsEffFreeAll();
        QsEffShutdownTables();
        g_qsLibrary = {};
    }

    // A context of type 1 holding a copy of `bytes` (the context frees it).
    static QsEffFile* LoadBytes(const kivo::tools::Bytes& bytes) {
        u8* buffer = static_cast<u8*>(QsMalloc(bytes.size() + 1, QsAreaEffMgc));
        std::memcpy(buffer, bytes.data(), bytes.size());
        QsEffFile* f = QsEffAdoptBuffer(1, 0, buffer, bytes.size());
        EXPECT_NE(f, nullptr);
        if (f == nullptr) QsFree(buffer);
        return f;
    }
    static QsEffFile* LoadText(const std::string& text) {
        kivo::tools::Bytes bytes;
        std::string error;
        EXPECT_TRUE(kivo::tools::buildEffectFile(text, &bytes, &error)) << error;
        return LoadBytes(bytes);
    }
};

} // namespace qs_test
