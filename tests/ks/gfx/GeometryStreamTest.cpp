// Geometry built from vertex and index streams, static and dynamic cores, and the per-frame
// stream copy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/FrameMemory.h"
#include "ks/gfx/FrameStream.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/DMATransfer.h"
#include "support/RegisteredPool.h"

namespace {

using namespace ks::gfx;

std::vector<StandardVertex> Triangle() {
    std::vector<StandardVertex> v(3);
    for (u32 i = 0; i < 3; ++i) {
        v[i] = StandardVertex{};
        v[i].position[0] = static_cast<f32>(i);
    }
    return v;
}

TEST(GeometryStreamTest, StreamsDescribeTheDraw) {
    std::vector<StandardVertex> v = Triangle();
    u16 idx[3] = {0, 2, 1};
    VertexStreamImpl<StandardVertex> vertices(v.data(), 3);
    IndexStreamImpl<1> indices(idx, 3);
    EXPECT_EQ(&vertices.getLayout(), &VertexTraits<StandardVertex>::layout());
    EXPECT_EQ(geometryDataSize(3, sizeof(StandardVertex), 3), 120u) << "align8(108) + align8(6)";

    struct Case {
        const char* what;
        const IndexStreamInterface* indices;
        u32 drawCount;
        bool indexed;
    };
    for (const Case& c : {Case{"indexed", &indices, 3, true}, Case{"vertices in order", nullptr, 3, false}}) {
        SCOPED_TRACE(c.what);
        Geometry g(GeometryStreamsDesc{PrimitiveTriangles, &vertices, c.indices, 0, 0});
        ASSERT_TRUE(g.getCore().isValid());
        GeometryCore record;
        g.getCore().bind(record);
        EXPECT_EQ(record.vertexCount, 3u);
        EXPECT_EQ(record.stride, sizeof(StandardVertex));
        EXPECT_EQ(record.layout, &vertices.getLayout());
        EXPECT_EQ(record.drawCount, c.drawCount);
        EXPECT_EQ(record.indexBytes, c.indexed ? 6u : 0u);
        EXPECT_EQ(record.dynamic, 0);
    }

    // The stream's leading vertices a builder reserved are skipped.
    VertexStreamImpl<StandardVertex> tail(v.data(), 3, 1);
    EXPECT_EQ(tail.getCount(), 2u);
    EXPECT_EQ(tail.getData(), v.data() + 1);

    VertexStreamImpl<StandardVertex> empty;
    Geometry none(GeometryStreamsDesc{PrimitiveTriangles, &empty, nullptr, 0, 1});
    EXPECT_FALSE(none.getCore().isValid()) << "a stream without data builds nothing";

    struct WideIndices : IndexStreamInterface {
        u32 data[3] = {0, 1, 2};
        const void* getData() const override { return data; }
        u32 getCount() const override { return 3; }
        u32 getFormat() const override { return 2; }
        u32 getVertexOffset() const override { return 0; }
    } wide;
    Geometry refused(GeometryStreamsDesc{PrimitiveTriangles, &vertices, &wide, 0, 0});
    EXPECT_FALSE(refused.getCore().isValid()) << "32-bit indices are refused";
}

// A dynamic core is copied into the frame's upload slice; once the slice is full it is not
// ready and draws nothing that frame. A static one keeps its pool block.
TEST(GeometryStreamTest, DynamicCoresLiveInTheFramesUploadSlice) {
    RenderDev& dev = kivo::test::GfxDevice::get();
    ASSERT_TRUE(dev.isReady());
    dev.beginFrame();
    std::vector<StandardVertex> v = Triangle();
    VertexStreamImpl<StandardVertex> vertices(v.data(), 3);
    Geometry dynamic(GeometryStreamsDesc{PrimitiveTriangles, &vertices, nullptr, 0, 1});
    Geometry staticOne(GeometryStreamsDesc{PrimitiveTriangles, &vertices, nullptr, 0, 0});
    Geometry renderThread(GeometryStreamsDesc{PrimitiveTriangles, &vertices, nullptr, 1, 1});
    ASSERT_TRUE(dynamic.getCore().upload(dev));
    ASSERT_TRUE(staticOne.getCore().upload(dev));
    ASSERT_TRUE(renderThread.getCore().upload(dev));
    GeometryCore record;
    dynamic.getCore().bind(record);
    EXPECT_EQ(record.ready, 1);
    EXPECT_EQ(record.dynamic, 1);
    u64 probe = 0;
    u8* next = dev.allocateFrameUpload(16, 16, &probe);
    ASSERT_NE(next, nullptr);
    EXPECT_GT(probe, record.vertexAddress) << "the copy took slice space";
    renderThread.getCore().bind(record);
    EXPECT_EQ(record.dynamic, 0) << "render-thread data is copied once";

    // Fill what is left of the slice.
    while (dev.allocateFrameUpload(0x10000, 16, nullptr) != nullptr) {
    }
    while (dev.allocateFrameUpload(16, 16, nullptr) != nullptr) {
    }
    Geometry late(GeometryStreamsDesc{PrimitiveTriangles, &vertices, nullptr, 0, 1});
    EXPECT_FALSE(late.getCore().upload(dev));
    late.getCore().bind(record);
    EXPECT_EQ(record.ready, 0);
    EXPECT_TRUE(dynamic.getCore().upload(dev)) << "this frame's copy stands";
    EXPECT_TRUE(staticOne.getCore().upload(dev));
    dev.endCommandRecording();
    dev.present();
    dev.waitForDisplay();
    dev.measureGpuTime();
    dev.beginFrame();
    EXPECT_TRUE(late.getCore().upload(dev)) << "the next frame has room";
    dev.endCommandRecording();
    dev.present();
    dev.waitForDisplay();
    dev.measureGpuTime();
}

TEST(GeometryStreamTest, FrameStreamsCopyWrittenDataOnceAtTheCopyPoint) {
    kivo::test::RegisteredPool pool(1u << 20, "frame streams");
    FrameMemory memory;
    FrameMemorySizes sizes;
    sizes.frameMemorySize = 4096;
    memory.setUp(pool.get(), sizes, nullptr);
    ks::memory::DMATransfer copies;
    FrameStreamSet set{1, &memory, &copies};

    const u32 source[4] = {1, 2, 3, 4};
    auto* block = static_cast<u32*>(allocateFrameStream(set, source, sizeof source, 32));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    copies.flush();
    EXPECT_EQ(std::memcmp(block, source, sizeof source), 0);
    set.enabled = 0;
    EXPECT_EQ(allocateFrameStream(set, source, sizeof source, 32), nullptr);

    // Without the graphics system the stream keeps its data; the dirty byte still clears.
    std::vector<StandardVertex> v = Triangle();
    VertexStreamImpl<StandardVertex> stream(v.data(), 3);
    EXPECT_FALSE(updateFrameStream(stream)) << "nothing written";
    stream.dirty = 1;
    stream.copyPending = 1;
    EXPECT_TRUE(updateFrameStream(stream));
    EXPECT_EQ(stream.data, v.data());
    EXPECT_EQ(stream.dirty, 0);
    EXPECT_FALSE(updateFrameStream(stream));
    memory.release();
}

} // namespace
