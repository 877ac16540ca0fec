#pragma once
// The menu memory area over a pool of its own, the font renderer with a fixed-metrics font in
// slot 1, and English as the language; everything is undone after each test.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextObject.h"
#include "kivo/platform/TextScan.h"
#include "ks/memory/MemoryArea.h"
#include "support/FixedMetricsFont.h"
#include "support/RegisteredPool.h"
#include "writers/TaggedTextWriter.h"

class TaggedTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool = ks::memory::GetMemoryAreaTable()[8].pool;
        ks::memory::GetMemoryAreaTable()[8].pool = pool.get();
        savedLanguage = Kivo::Application::GetLanguage();
        Kivo::Application::SetLanguage(1);
        Kivo::Platform::FontRenderer::Create();
        font = std::make_shared<kivo::test::FixedMetricsFont>();
        Kivo::Platform::g_fontRenderer->SetFont(1, font);
    }
    void TearDown() override {
        Kivo::Platform::FontRenderer::Release();
        Kivo::Platform::SetLineBreakLists(nullptr, nullptr);
        Kivo::Platform::SetSubstitutionCallback(nullptr);
        Kivo::Application::SetLanguage(savedLanguage);
        ks::memory::GetMemoryAreaTable()[8].pool = savedPool;
    }

    // A writable copy of the encoded source (layout writes into soft breaks and segments).
    char* Text(const std::string& source) {
        const std::string bytes = kivo::tools::EncodeTaggedText(source);
        texts.emplace_back(bytes.begin(), bytes.end());
        texts.back().push_back(0);
        return texts.back().data();
    }

    kivo::test::RegisteredPool pool{4u << 20, "menu test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    int savedLanguage = 1;
    std::shared_ptr<kivo::test::FixedMetricsFont> font;
    std::vector<std::vector<char>> texts;
};
