// FormatText over texts from the tagged-text writer: argument codes replaced in a plain copy.
#include <cstring>
#include <string>

#include "kivo/platform/FormatText.h"
#include "kivo/platform/TaggedTextSupport.h"

using namespace Kivo::Platform;
using kivo::tools::EncodeTaggedText;

namespace {

using FormatTextTest = TaggedTextTest;

TEST_F(FormatTextTest, ArgumentCodesAreReplacedAndOtherCodesKept) {
    char buffer[128];
    const std::string name = EncodeTaggedText("{tag 0}Rena");

    FormatText(buffer, sizeof buffer, EncodeTaggedText("{arg 1 0 0 0 0} joins the army.").c_str(), name.c_str());
    EXPECT_STREQ(buffer, "Rena joins the army.");

    // A header of the text is dropped; a number slot takes an int, and 1 stays digits.
    FormatText(buffer, sizeof buffer, EncodeTaggedText("{tag 0}Gold: {num 1 0 0 0}").c_str(), 1234);
    EXPECT_STREQ(buffer, "Gold: 1234");
    FormatText(buffer, sizeof buffer, EncodeTaggedText("x{num 1 2 0 0}y").c_str(), 1);
    EXPECT_STREQ(buffer, "x1y");

    // Two slots in text order, with a line break code copied unchanged between them.
    const std::string twoSlots = EncodeTaggedText("{arg 1 0 0 0 0} hits {arg 2 0 0 0 0}{br}for {num 3 0 0 0}.");
    FormatText(buffer, sizeof buffer, twoSlots.c_str(), "Ax", "Orc", -7);
    EXPECT_EQ(std::string(buffer), "Ax hits Orc" + std::string(ControlMarker) + "\x80" + "for -7.");
}

TEST_F(FormatTextTest, ACopyThatDoesNotFitEndsTheBuffer) {
    char buffer[32];
    // The final segment of a 20-byte text does not fit 8 bytes: only the NUL at the start.
    std::memset(buffer, '#', sizeof buffer);
    FormatText(buffer, 8, "abcdefghijklmnopqrst");
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], '#');

    // Room for "n=" and its NUL but the number needs exactly the space left: it is not copied.
    std::memset(buffer, '#', sizeof buffer);
    FormatText(buffer, 5, EncodeTaggedText("n={num 1 0 0 0}").c_str(), 123);
    EXPECT_STREQ(buffer, "n=");
    EXPECT_EQ(buffer[5], '#');

    // A name that does not fit ends the copy there; nothing after it is written.
    std::memset(buffer, '#', sizeof buffer);
    FormatText(buffer, 6, EncodeTaggedText("[{arg 1 0 0 0 0}]").c_str(), "Longname");
    EXPECT_STREQ(buffer, "[");
    EXPECT_EQ(buffer[6], '#');

    // A zero-sized buffer is not touched.
    buffer[0] = '#';
    FormatText(buffer, 0, "abc");
    EXPECT_EQ(buffer[0], '#');
}

TEST_F(FormatTextTest, CodesInsideAnArgumentAndCutCodesAreSafe) {
    char buffer[64];
    // A name that itself holds an argument code is copied as it stands.
    const std::string nested = EncodeTaggedText("Ab{arg 1 0 0 0 0}");
    FormatText(buffer, sizeof buffer, EncodeTaggedText("<{arg 1 0 0 0 0}>").c_str(), nested.c_str());
    EXPECT_EQ(std::string(buffer), "<" + nested + ">");

    // A text cut inside its argument code keeps the cut code as it stands.
    std::string cut = EncodeTaggedText("ok{arg 1 0 0 0 0}");
    cut.resize(cut.size() - 2);
    FormatText(buffer, sizeof buffer, cut.c_str(), "zz");
    EXPECT_EQ(std::string(buffer), cut);
}

} // namespace
