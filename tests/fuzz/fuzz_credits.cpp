// Credit data as the credit rolls read it: every string, line, background row and template,
// then the background steps of each line section with their windows and alphas over time.
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/credits/BGSeqDriver.h"
#include "kivo/application/credits/CreditData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application::TextSeq;
    std::vector<u8> bytes(data, data + size);
    CreditData credits;
    if (!credits.Open(bytes.data(), bytes.size())) return 0;
    unsigned sum = 0;
    for (u32 n = 0; n < credits.StringCount() && n < 4096; ++n)
        if (const char* s = credits.String(n)) sum += static_cast<unsigned>(s[0]);
    for (u32 section = 1; section <= 4; ++section)
        for (u32 i = 0; i < credits.LineCount(section) && i < 4096; ++i) {
            const CreditLine l = credits.Line(section, i);
            sum += l.kindA + l.kindB + l.scene;
            if (const char* s = credits.String(l.stringA)) sum += static_cast<unsigned>(s[0]);
        }
    for (u32 i = 0; i < credits.BackgroundCount() && i < 4096; ++i)
        sum += static_cast<unsigned>(credits.Background(i).pan);
    for (u32 i = 0; i < credits.TemplateCount() && i < 4096; ++i)
        if (const char* name = credits.Template(i).name) sum += static_cast<unsigned>(name[0]);
    for (u32 section = 1; section <= 4; ++section) {
        for (bool second : {false, true}) {
            BGSeqDriver driver;
            AddBackgroundSteps(credits, section, second, driver);
            for (u32 i = 0; i < driver.stepCount; ++i)
                for (i32 frame : {0, 1, 29, 30, 34, 599, 600, 32767}) {
                    f32 window[4];
                    BGStepWindow(driver.steps[i], frame, window);
                    sum += BGStepAlpha(driver.steps[i], frame, 1.0f);
                }
        }
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
