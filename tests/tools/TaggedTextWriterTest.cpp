// The tagged-text writer: byte forms of the named codes and its refusals.
#include <gtest/gtest.h>

#include "writers/TaggedTextWriter.h"

namespace {

using kivo::tools::EncodeTaggedText;
using kivo::tools::TaggedTextError;

const std::string C = "\xEF\xA3\xBF";

TEST(TaggedTextWriter, EncodesCodesWithTheirArguments) {
    struct Case {
        const char* source;
        std::string bytes;
    } cases[] = {
        {"a{br}b", "a" + C + "\x80" + "b"},
        {"{{x}", "{x}"},
        {"{color 254 0 16 253}", C + "\x82\xFF\x01\x11\xFE"},
        {"{num 1 0 0 1}", C + "\x84\x02\x01\x01\x02"},
        {"{cost 300}", C + "\x85\x02\x2E"},
        {"{move -2}", C + "\x88\xFE"},
        {"{bold off}", C + "\xAA\x02"},
        {"{sub 0}{sub 300}", "\xEF\xA3\xBD\x01\xEF\xA3\xBE\x2F"},
        // Each alternative skips to the next one: one byte here.
        {"{if-x}A{else}B{end}", C +
                                    "\xAB\x01\x02"
                                    "A" +
                                    C +
                                    "\xAC\x01\x02"
                                    "B" +
                                    C + "\xAD"},
        {"{mode 3}ab{endmode}", C + "\x95\x04\x01\x03"
                                    "ab"},
        {"{code 0x9A 7}", C + "\x9A\x08"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeTaggedText(c.source), c.bytes) << c.source;
    EXPECT_EQ(EncodeTaggedText("{tag 1}x").size(), 3u + 5 + 6 + 1);
}

TEST(TaggedTextWriter, RefusesWhatCannotBeEncoded) {
    for (const char* bad :
         {"{nope}", "{br", "{color 1 2 3}", "{num 1 0 0 255}", "x{tag 0}", "{end}", "{if-m}a", "{elif-f}", "{mode 1}a",
          "{endmode}", "{move 0}", "{sub 509}", "{bold maybe}", "{}", "{code 0x7F}"})
        EXPECT_THROW(EncodeTaggedText(bad), TaggedTextError) << bad;
}

} // namespace
