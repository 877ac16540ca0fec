#include "kivo/application/event/ScriptImage.h"
#include "ks/util/LittleEndian.h"
#include "ScriptTestSupport.h"

namespace Kivo::Application::test {
namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ScriptImageTest = ScriptTest;

TEST_F(ScriptImageTest, DescriptorSizeAndStartEntrySevenFollowTheVersion) {
    struct Case {
        u32 version, descriptor;
        bool seven;
    } cases[] = {{7, 32, false}, {8, 48, false}, {9, 48, false}, {10, 48, true}, {11, 48, true}, {0x10007, 32, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptDescriptorSize(c.version), c.descriptor) << c.version;
        EXPECT_EQ(ScriptUsesStartEntry7(c.version), c.seven) << c.version;
    }
    // The writer lays descriptors out at the same size: thread 1's code base sits 48 bytes on.
    const std::vector<u8> image =
        Assemble("version 8\nthread a 0\nentry 0 x\nx:\nend\nthread b 0\nentry 0 x\nx:\nend\n");
    const u32 d = loadLE32(image.data() + 0x18) + 4;
    EXPECT_GT(loadLE32(image.data() + d + 48 + 8), loadLE32(image.data() + d + 8));
    EXPECT_TRUE(ValidateScriptImage(image.data(), static_cast<u32>(image.size())).ok);
}

TEST_F(ScriptImageTest, TheThreadTypeTableNumbersThreadsByType) {
    ASSERT_TRUE(Load(
        "main none\nthread z 2\nentry 0 x\nx:\nend\nthread a 0\nentry 0 x\nx:\nend\nthread b 0\nentry 0 x\nx:\nend\n"));
    const u32 types = loadLE32(image_.data() + 0x14);
    EXPECT_EQ(loadLE16(image_.data() + types), 3);
    EXPECT_EQ(loadLE16(image_.data() + types + 2), 2);
    EXPECT_EQ(loadLE16(image_.data() + types + 4), 0);
    EXPECT_EQ(loadLE16(image_.data() + types + 6), 1);
    EXPECT_EQ(Group().threadCount, 3);
    EXPECT_EQ(Thread(0).type, 0);
    EXPECT_EQ(Thread(1).type, 0);
    EXPECT_EQ(Thread(2).type, 2);
    EXPECT_EQ(loadLE16(image_.data() + 0x50), 0xFFFF); // no main thread
    EXPECT_EQ(Group().mainOnly, 0);
}

TEST_F(ScriptImageTest, AssemblerErrorsNameTheLine) {
    struct Case {
        const char* listing;
        const char* error;
    } cases[] = {
        {"thread t 0\nentry 0 x\nx:\njump nowhere\n", "line 4: unknown label 'nowhere'"},
        {"thread t 0\nfrobnicate\n", "line 2: unknown opcode 'frobnicate'"},
        {"push_imm 1\n", "line 1: 'push_imm' outside a thread"},
        {"thread t 0\npush_imm 70000\n", "line 2: operand '70000' is not a 16-bit number"},
        {"thread t 9\n", "line 1: thread types are 0 to 7"},
        {"thread t 0\nload_var q\n", "line 2: unknown variable 'q'"},
        {"thread t 0\nadd 3\n", "line 2: 'add' takes no operand"},
    };
    for (const Case& c : cases) {
        const kivo::tools::ScriptAssembly a = kivo::tools::assembleScript(c.listing);
        EXPECT_FALSE(a.ok) << c.listing;
        EXPECT_EQ(a.error, c.error);
    }
}

TEST_F(ScriptImageTest, ListingsEncodeOperandsByKind) {
    const std::vector<u8> image =
        Assemble("int a 5\nint b 6\nfloat f 2.0\nvar v 1 u8 int 0\nvar w 1 u8 int 1\nlist l t:3\nvardata 4\n"
                 "thread t 0\nentry 0 go\ngo:\npush_int_const b\npush_float_const f\nload_var w\n"
                 "post_list l\ncall 0x1234\npush_imm -2\nback:\njump go\njump back\nOP_END\n");
    const u32 d = loadLE32(image.data() + 0x18) + 4;
    const u8* code = image.data() + loadLE32(image.data() + d + 8);
    const u8 expected[] = {78,   1,    0,  80,   0,    0,  72, 1, 0,  95, 0, 0, 88,
                           0x34, 0x12, 79, 0xFE, 0xFF, 81, 0,  0, 81, 1,  0, 3};
    EXPECT_EQ(std::vector<u8>(code, code + sizeof expected), std::vector<u8>(expected, expected + sizeof expected));
    const u32 labels = loadLE32(image.data() + d + 0x14);
    EXPECT_EQ(loadLE32(image.data() + labels), 2u);
    EXPECT_EQ(loadLE32(image.data() + labels + 8), 18u); // "back" sits after six instructions
}

} // namespace
} // namespace Kivo::Application::test
