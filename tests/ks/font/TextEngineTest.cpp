#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ks/font/FontRenderingQueue.h"
#include "ks/font/FontTexture.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/text/BlurKernel.h"
#include "ks/text/GlyphRequest.h"
#include "ks/text/StandardTextParser.h"
#include "ks/text/Text.h"
#include "ks/text/TextParser.h"
#include "ks/thread/JobProcessor.h"
#include "ks/util/StringParser.h"
#include "ov/text/TextTestSupport.h"

namespace ks::text {
namespace {

using ks::fw::test::TestPool;

TEST(BlurKernelTest, WeightsAreNormalisedGaussiansInFixedPoint) {
    BlurKernel k{};
    struct Case {
        u32 radius;
        f32 sigma;
    };
    const Case cases[] = {{1, 1.0f}, {3, 2.5f}, {7, 3.5f}, {14, 5.24f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        k.radius = c.radius;
        buildBlurKernel(k, c.sigma);
        u64 sum = k.weights[0];
        for (u32 i = 1; i <= c.radius; ++i) {
            sum += 2ull * k.weights[i];
            EXPECT_LT(k.weights[i], k.weights[i - 1]) << "falls off from the centre";
            const f64 ratio = f64(k.weights[i]) / f64(k.weights[0]);
            EXPECT_NEAR(ratio, std::exp(-f64(i * i) / (2.0 * c.sigma * c.sigma)), 2e-4);
        }
        for (u32 i = c.radius + 1; i < BlurKernel::MaxWeights; ++i)
            EXPECT_EQ(k.weights[i], 0u);
        EXPECT_LE(sum, 65536u) << "truncated, never above one";
        EXPECT_GE(sum, 65536u - 2 * c.radius - 1);
        EXPECT_EQ(k.radius, c.radius) << "the radius word is left alone";
    }
    k.radius = 0;
    buildBlurKernel(k, 3.0f);
    EXPECT_EQ(k.weights[0], 65536u);
    EXPECT_EQ(k.weights[1], 0u);
}

TEST(BlurKernelTest, TheTextModulesKernelsWidenTheSecondTableOnly) {
    const BlurKernel* first = getBlurKernelTable(0);
    const BlurKernel* second = getBlurKernelTable(1);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(getBlurKernelTable(2), nullptr);
    setupBlurKernels();
    const f32 sigmas[BlurKernelCount] = {1.5f,       2.5f,       2.9142137f, 3.232051f, 3.5f,       3.736068f,
                                         3.9494898f, 4.145751f,  4.3284273f, 4.5f,      4.6622777f, 4.8166246f,
                                         4.964102f,  5.1055512f, 5.2416573f, 5.3729835f};
    for (u32 r = 0; r < BlurKernelCount; ++r) {
        SCOPED_TRACE(r);
        EXPECT_FLOAT_EQ(getBlurKernelSigma(r), sigmas[r]);
        EXPECT_FLOAT_EQ(textModuleBlurSigma(r), sigmas[r]);
        EXPECT_EQ(second[r].radius, r < 15 ? r : 0u);
        BlurKernel expected = second[r];
        buildBlurKernel(expected, sigmas[r]);
        for (u32 i = 0; i < BlurKernel::MaxWeights; ++i)
            EXPECT_EQ(second[r].weights[i], expected.weights[i]);
        if (r >= 2 && r < 15) {
            EXPECT_LT(second[r].weights[0], first[r].weights[0]) << "a wider kernel";
        }
    }
    EXPECT_EQ(second[0].weights[0], 65536u);
    EXPECT_EQ(second[15].weights[0], 65536u) << "radius word 0: the single weight";
    EXPECT_EQ(first[15].weights[0], 0u) << "the first table keeps kernel 15 empty";
}

// Fills a face image of its rectangle with one byte value and notes the worker.
class FillJob : public font::FontRenderingJob {
public:
    FillJob(ks::memory::MemoryPool* pool, font::FontTexture* t, const font::GlyphRect& r, u8 value)
        : FontRenderingJob(pool, t, nullptr), rect(r), value(value) {}
    void render(u8* scratch, u32 scratchSize) override {
        hadScratch = scratch != nullptr && scratchSize >= 66560;
        worker = std::this_thread::get_id();
        const u32 size = u32(rect.width) * rect.height;
        if (u8* image = allocatePixels(size)) {
            std::memset(image, value, size);
            images[font::FontTextureFace] = {0, image, rect};
        }
    }
    font::GlyphRect rect;
    u8 value;
    bool hadScratch = false;
    std::thread::id worker;
};

TEST(FontRenderingQueueTest, JobsGoRoundRobinAndReachTheirTextureAtTheSynchronisation) {
    TestPool pool(4u << 20, "font-test");
    {
        font::FontRenderingQueueDesc d;
        d.processorCount = 3;
        font::FontRenderingQueue queue(pool.get(), d);
        ASSERT_TRUE(queue.isValid());
        EXPECT_EQ(font::FontRenderingQueue::getInstance(), &queue);
        ASSERT_EQ(queue.getProcessorCount(), 3u);
        for (u32 i = 0; i < 3; ++i) {
            const ks::thread::JobProcessor* jp = queue.getProcessor(i).jobProcessor;
            EXPECT_EQ(jp->getWorkerCount(), 1u);
            EXPECT_EQ(jp->getJobCapacity(), 512u);
            EXPECT_STREQ(jp->getWorker(0)->getName(), "FontRenderingJob");
            EXPECT_EQ(queue.getProcessor(i).scratchSize, 66560u);
        }

        font::FontTexture* texture = font::FontTexture::make(pool.get());
        ASSERT_NE(texture, nullptr);
        std::vector<FillJob*> jobs;
        for (u32 g = 0; g < 5; ++g) {
            const font::GlyphRect cell{static_cast<u16>(8 * g), 0, 8, 8};
            jobs.push_back(new (pool.get(), 16u) FillJob(pool.get(), texture, cell, static_cast<u8>(10 + g)));
            ASSERT_TRUE(queue.submit(jobs.back()));
        }
        std::vector<u32> order;
        for (FillJob* j : jobs)
            order.push_back(j->getProcessorIndex());
        EXPECT_EQ(order, (std::vector<u32>{1, 2, 0, 1, 2}));
        EXPECT_EQ(texture->getReferenceCount(), 6) << "each queued job holds the texture";

        queue.synchronize();
        EXPECT_EQ(texture->getReferenceCount(), 1);
        EXPECT_EQ(texture->getPendingCount(), 5u);
        for (FillJob* j : jobs) {
            EXPECT_TRUE(j->hadScratch);
            EXPECT_NE(j->worker, std::this_thread::get_id());
            EXPECT_EQ(j->getImage(font::FontTextureFace).pixels[63], j->value);
        }
        // A texture without buffers has nowhere to put them: the images are dropped.
        ks::thread::JobProcessor inline0;
        EXPECT_EQ(texture->update(inline0), 0u);
        EXPECT_EQ(texture->getPendingCount(), 0u);
        texture->releaseReference();
    }
    EXPECT_EQ(font::FontRenderingQueue::getInstance(), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST(FontRenderingQueueTest, OneProcessorTakesEveryJobAndAFullProcessorMakesTheCallerWait) {
    TestPool pool(2u << 20, "font-one");
    font::FontRenderingQueueDesc d;
    d.processorCount = 0;
    d.jobSlots = 1;
    font::FontRenderingQueue queue(pool.get(), d);
    ASSERT_EQ(queue.getProcessorCount(), 1u);
    const u32 base = pool->getAllocationCount();
    std::vector<FillJob*> jobs;
    for (int i = 0; i < 4; ++i) {
        jobs.push_back(new (pool.get(), 16u) FillJob(pool.get(), nullptr, font::GlyphRect{0, 0, 2, 2}, 1));
        ASSERT_TRUE(queue.submit(jobs.back())) << "waits for the single slot instead of dropping";
        EXPECT_EQ(jobs.back()->getProcessorIndex(), 0u);
    }
    queue.synchronize();
    EXPECT_EQ(pool->getAllocationCount(), base) << "jobs without a texture are destroyed with their images";
}

TEST(StandardTextParserTest, DecodesUtf8AndBreaksLinesOnEachCarriageReturnAndNewline) {
    TestPool pool(1u << 20, "parser");
    texttest::BitmapFonts fonts(pool.get(), {{{u32{'a'}, u32{' '}, u32{'b'}, u32{'x'}, u32{'y'}, u32{'z'}, 0xE9u,
                                               0x3042u, 0xFFFDu}}});
    const u32 base = pool->getAllocationCount();
    auto* decoder = new (pool.get(), 16u) ks::util::UTF8Parser();
    auto* parser = new (pool.get(), 16u) StandardTextParser(pool.get(), u32{' '}, decoder);
    parser->addReference();
    struct Case {
        const char* text;
        std::vector<u32> records; // code points, 0 for line breaks
    };
    const Case cases[] = {
        {"a b", {'a', ' ', 'b'}},
        {"x\r\ny", {'x', 0, 0, 'y'}},
        {"\xC3\xA9\xE3\x81\x82", {0xE9, 0x3042}},
        {"\x80z", {0xFFFD, 'z'}}, // a stray byte is a replacement
        {"", {}},
    };
    TextParserSettings settings;
    settings.size[0] = settings.size[1] = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        settings.source = c.text;
        ks::fnd::RefPtr<Text> text = parser->createText(fonts.ref(), settings);
        ASSERT_TRUE(text);
        std::vector<u32> got;
        for (const TextGlyph& g : text->glyphs) {
            EXPECT_TRUE(g.isLineBreak() || (g.flags & TextGlyphControl) == 0) << g.code;
            got.push_back(g.isLineBreak() ? 0 : g.code);
        }
        EXPECT_EQ(got, c.records);
    }
    // The code forms take the decoded codes as they are, whatever the source says.
    const u32 codes[] = {'x', '\n', 0x3042, 0};
    TextParseParam param;
    param.glyphWidth = param.glyphHeight = 8;
    for (const ks::fnd::RefPtr<Text>& t :
         {parser->createText(fonts.ref(), settings, codes), ks::text::parse(*parser, fonts.ref(), codes, param)}) {
        ASSERT_TRUE(t);
        ASSERT_EQ(t->glyphs.size(), 3u);
        EXPECT_EQ(t->glyphs[0].code, u32{'x'});
        EXPECT_TRUE(t->glyphs[1].isLineBreak());
        EXPECT_EQ(t->glyphs[2].code, 0x3042u);
    }
    EXPECT_FALSE(ks::text::parse(*parser, fonts.ref(), nullptr, param));
    settings.source = nullptr;
    ks::fnd::RefPtr<Text> empty = parser->createText(fonts.ref(), settings);
    ASSERT_TRUE(empty) << "no source is an empty text";
    EXPECT_TRUE(empty->glyphs.empty());
    parser->releaseReference(); // deletes the decoder with it
    EXPECT_EQ(pool->getAllocationCount(), base);
}

TEST(GlyphRequestTest, AListedRequestIsNotQueuedTwiceAndListsLeaveTheRegistry) {
    {
        GlyphRequest a, b; // outlive the list, which unlinks what it still holds
        GlyphRequestList list(GlyphRequestList::KindGlyphAtlas);
        EXPECT_EQ(GlyphRequestList::getRegistry(GlyphRequestList::KindGlyphAtlas).back(), &list);
        ASSERT_TRUE(list.queue(&a));
        EXPECT_FALSE(list.queue(&a));
        ASSERT_TRUE(list.queue(&b));
        b.state = GlyphRequestInFlight; // already moving: done at the next walk
        list.advance();
        EXPECT_EQ(a.state, GlyphRequestInFlight);
        EXPECT_EQ(b.state, GlyphRequestDone);
        EXPECT_EQ(list.size(), 1u);
        EXPECT_TRUE(list.queue(&b)) << "a done request may be made again";
    }
    EXPECT_TRUE(GlyphRequestList::getRegistry(GlyphRequestList::KindGlyphAtlas).empty());
}

} // namespace
} // namespace ks::text
