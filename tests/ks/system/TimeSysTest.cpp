#include <gtest/gtest.h>

#include "ks/system/TimeSys.h"

namespace {

TEST(TimeSysTest, DeltasAreClampedToOneMillisecondAndOneHundredSeconds) {
    ks::system::TimeSys& t = ks::system::TimeSys::getInstance();
    t.initialize({60, 60});
    EXPECT_EQ(t.rate, 60u);
    EXPECT_EQ(t.prevMicros, 0);

    struct Step {
        i64 now;
        i64 delta;
        f32 seconds;
        f32 frames;
    };
    const i64 base = 5000000;
    const Step steps[] = {
        {base, 0, 0.0f, 0.0f},                                  // first update: no delta
        {base + 200, 1000, 0.001f, 0.06f},                      // 200 us counts as 1 ms
        {base + 1200, 1000, 0.001f, 0.06f},                     // exactly 1 ms
        {base + 1200 + 16667, 16667, 0.016667f, 1.00002f},      // one display frame
        {base + 17867 + 300000000, 100000000, 100.0f, 6000.0f}, // a 5-minute pause counts as 100 s
        {base + 17867 + 300000000, 1000, 0.001f, 0.06f},        // no time at all
    };
    for (const Step& s : steps) {
        i64 before = t.nowMicros;
        t.updateAt(s.now);
        EXPECT_EQ(t.nowMicros, s.now);
        if (s.delta != 0) {
            EXPECT_EQ(t.prevMicros, before);
        }
        EXPECT_EQ(t.deltaMicros, s.delta) << s.now;
        EXPECT_FLOAT_EQ(t.deltaSeconds, s.seconds) << s.now;
        EXPECT_NEAR(t.deltaFrames, s.frames, 1e-4f * (s.frames > 1 ? s.frames : 1)) << s.now;
    }

    // The rate comes from the first init value.
    t.initialize({30, 60});
    t.updateAt(base);
    t.updateAt(base + 1000000);
    EXPECT_FLOAT_EQ(t.deltaFrames, 30.0f);

    // Against the real clock the first two updates give a delta of at least 1 ms.
    t.initialize({60, 60});
    t.update();
    t.update();
    EXPECT_GE(t.deltaMicros, 1000);
    EXPECT_GT(t.nowMicros, 0);
    t.finalize();
}

} // namespace
