#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sonk/material/MaterialView.h"
#include "sonk/material/MsAdpcm.h"
#include "writers/MsAdpcmWriter.h"
#include "writers/SequenceRecordWriter.h"

namespace {

std::vector<i16> Tone(int frames, int channels) {
    std::vector<i16> pcm(std::size_t(frames * channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            pcm[std::size_t(f * channels + c)] =
                i16(12000.0 * std::sin(2.0 * 3.14159265 * (440.0 + 110.0 * c) * f / 48000.0));
    return pcm;
}

TEST(MsAdpcmTest, SamplesPerBlockFollowTheBlockLayout) {
    struct Case {
        i32 align, channels, samples;
    };
    for (const Case c : {Case{512, 1, 1012}, Case{512, 2, 500}, Case{1024, 2, 1012}, Case{256, 8, 52}, Case{12, 2, 0},
                         Case{0, 0, -12}})
        EXPECT_EQ(sonk::MsAdpcmSamplesPerBlock(c.align, c.channels), c.samples) << c.align << "/" << c.channels;
}

TEST(MsAdpcmTest, DecodesTheEncodersReferenceVector) {
    for (int channels : {1, 2}) {
        const std::vector<i16> pcm = Tone(4000, channels);
        kivo::tools::AdpcmEncoding enc;
        ASSERT_TRUE(kivo::tools::encodeMsAdpcm(pcm, channels, 512, &enc));
        std::vector<i16> out(enc.decoded.size() + 100, 0x7777);
        i32 used = 0;
        const i32 bytes = sonk::DecodeMsAdpcm(enc.blocks.data(), i32(enc.blocks.size()), out.data(),
                                              i32(out.size() * 2), 512, channels, &used);
        ASSERT_EQ(bytes, i32(enc.decoded.size() * 2));
        EXPECT_EQ(used, i32(enc.blocks.size()));
        for (std::size_t i = 0; i < enc.decoded.size(); ++i)
            ASSERT_EQ(out[i], enc.decoded[i]) << channels << " channels, sample " << i;
        EXPECT_EQ(out[enc.decoded.size()], 0x7777);
        // And it is the tone: the error stays far below the signal.
        double err = 0, sig = 0;
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            err += std::pow(double(out[i]) - pcm[i], 2);
            sig += std::pow(double(pcm[i]), 2);
        }
        EXPECT_GT(10.0 * std::log10(sig / err), 20.0);
    }
}

TEST(MsAdpcmTest, DecodesOnlyWholeBlocksThatFitAndStopsAtABadPredictor) {
    const std::vector<i16> pcm = Tone(3000, 2);
    kivo::tools::AdpcmEncoding enc;
    ASSERT_TRUE(kivo::tools::encodeMsAdpcm(pcm, 2, 256, &enc));
    const i32 blockOut = enc.samplesPerBlock * 2 * 2;
    std::vector<i16> out(std::size_t(blockOut * 4), 0);
    // Room for two and a half blocks decodes two.
    EXPECT_EQ(sonk::DecodeMsAdpcm(enc.blocks.data(), i32(enc.blocks.size()), out.data(), blockOut * 5 / 2, 256, 2),
              2 * blockOut);
    // Source for one and a half blocks decodes one.
    EXPECT_EQ(sonk::DecodeMsAdpcm(enc.blocks.data(), 384, out.data(), blockOut * 4, 256, 2), blockOut);
    kivo::tools::Bytes broken = enc.blocks;
    broken[256 + 1] = 9; // the second block's right predictor
    i32 used = 0;
    EXPECT_EQ(sonk::DecodeMsAdpcm(broken.data(), i32(broken.size()), out.data(), blockOut * 4, 256, 2, &used),
              blockOut);
    EXPECT_EQ(used, 256);
    // Layouts without samples decode nothing.
    EXPECT_EQ(sonk::DecodeMsAdpcm(enc.blocks.data(), 256, out.data(), blockOut, 12, 2), 0);
    EXPECT_EQ(sonk::DecodeMsAdpcm(enc.blocks.data(), 256, out.data(), blockOut, 256, 0), 0);
}

// A damaged mono block whose every code grows the step: the step stays bounded (no overflow
// under the sanitizers) and the samples stay clamped at the rails.
TEST(MsAdpcmTest, AStepThatKeepsGrowingStaysBounded) {
    kivo::tools::Bytes block(256, 0x88); // code 8 everywhere: the largest growth, negative
    block[0] = 0;                        // predictor 0
    block[1] = 0xFF;                     // initial step 32767
    block[2] = 0x7F;
    const i32 samples = sonk::MsAdpcmSamplesPerBlock(256, 1);
    std::vector<i16> out(std::size_t(samples), 0);
    ASSERT_EQ(sonk::DecodeMsAdpcm(block.data(), 256, out.data(), samples * 2, 256, 1), samples * 2);
    EXPECT_EQ(out.back(), -32768);
}

TEST(MsAdpcmTest, TheMaterialReaderRefusesLayoutsNoPlayerCanDecode) {
    kivo::tools::MaterialSpec m;
    m.codec = 2;
    m.channels = 2;
    m.extension = kivo::tools::adpcmExtension(256, 0, 0);
    m.data.assign(256 * 4, 0);
    kivo::tools::Bytes good = kivo::tools::materialRecord(m);
    sonk::MaterialInfo info;
    const char* why = nullptr;
    ASSERT_TRUE(sonk::ReadMaterial(sonk::DataRecord(good.data(), u32(good.size())), &info, &why)) << why;
    EXPECT_EQ(info.samplesPerBlock, 244);
    EXPECT_EQ(info.FrameCount(), 4u * 244u);

    struct Case {
        const char* name;
        void (*edit)(kivo::tools::Bytes&);
    };
    const Case cases[] = {
        {"no samples per block", [](kivo::tools::Bytes& b) { kivo::tools::putU16(b, 32 + 4, 12); }},
        {"no channels", [](kivo::tools::Bytes& b) { b[4] = 0; }},
        {"codec 7", [](kivo::tools::Bytes& b) { b[5] = 7; }},
        {"unknown codec", [](kivo::tools::Bytes& b) { b[5] = 3; }},
        {"data past the record", [](kivo::tools::Bytes& b) { kivo::tools::putU32(b, 24, 100000); }},
        {"loop past the data", [](kivo::tools::Bytes& b) { kivo::tools::putU32(b, 16, 5000); }},
        {"header cut short", [](kivo::tools::Bytes& b) { b.resize(20); }},
    };
    for (const Case& c : cases) {
        kivo::tools::Bytes b = good;
        c.edit(b);
        why = nullptr;
        EXPECT_FALSE(sonk::ReadMaterial(sonk::DataRecord(b.data(), u32(b.size())), &info, &why)) << c.name;
        EXPECT_NE(why, nullptr) << c.name;
    }
}

} // namespace
