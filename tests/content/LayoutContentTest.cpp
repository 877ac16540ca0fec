// The sample title layout as the content builder writes it, read by the layout engine.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "content/ContentBuilder.h"
#include "ks/archive/ArchiveAccessor.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "support/RegisteredPool.h"

namespace {

namespace fs = std::filesystem;
using namespace ks::lyt;

TEST(LayoutContent, TheTitleLayoutLoadsBuildsItsPanesAndSavesBackTheSameBytes) {
    std::string pattern = (fs::temp_directory_path() / "kivo-layout-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    kivo::content::BuildContent(KIVO_CONTENT_SOURCE_DIR, (dir / "Data").string());
    std::ifstream in(dir / "Data" / "layout" / "title.arc", std::ios::binary);
    const std::vector<u8> arc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    fs::remove_all(dir, ec);
    ASSERT_FALSE(arc.empty());

    kivo::test::RegisteredPool pool{16u << 20, "lyt-content"};
    ResourceManager manager{pool.get()};
    ResourceLoadDesc d;
    d.archive = arc.data();
    d.archiveSize = arc.size();
    d.allocator = pool.get();
    d.entryName = "title";
    d.archiveName = "layout/title.arc";
    Resource* r = new (pool->allocate(sizeof(Resource), 16)) Resource(&manager, d);
    r->addReference();
    RootParam* root = r->getRootParam();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(r->isTruncated());
    EXPECT_EQ(root->countDescendants(), 11u);
    EXPECT_EQ(root->getAssetCount(0), 4u);

    // Saving the loaded tree gives the builder's stream back (before animations write their
    // seeds into the tracks).
    ks::archive::FoundEntry found;
    ks::archive::Traverser_filename byName("title", 0, 0, false);
    ks::archive::ArchiveAccessor::find(arc.data(), found, byName, arc.size());
    ASSERT_NE(found.data, nullptr);
    std::vector<u8> saved(root->calcStreamSize());
    ASSERT_EQ(root->saveStream(saved.data(), saved.size()), saved.size());
    ASSERT_EQ(saved.size() + 16, found.size);
    EXPECT_EQ(std::memcmp(saved.data(), static_cast<const u8*>(found.data) + 16, saved.size()), 0);

    RootPane* tree = RootPane::create({root, pool.get(), 0});
    ASSERT_NE(tree, nullptr);
    tree->initializePostConstruction();
    struct Expected {
        const char* name;
        u32 type;
        const char* path;
    } panes[] = {{"backdrop", 4, "2"},    {"sky", 1, "3"},           {"logo", 1, "4"},
                 {"press_start", 2, "5"}, {"start_button", 10, "6"}, {"start_button_face", 1, "7"},
                 {"sunset", 4, "41"},     {"sun", 1, "42"},          {"horizon", 9, "43"},
                 {"build_label", 2, "8"}};
    for (const Expected& e : panes) {
        PaneBase* p = tree->getChildPaneAll(e.name);
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_EQ(p->getType(), e.type) << e.name;
        EXPECT_EQ(p->getParam()->hashId, static_cast<u32>(crc32(0, reinterpret_cast<const Bytef*>(e.path), static_cast<uInt>(std::strlen(e.path)))));
    }
    EXPECT_EQ(root->getIdCounter(), 44u);
    UpdateContext c;
    tree->update(c);
    PaneBase* logo = tree->getChildPaneAll("logo");
    PaneBase* prompt = tree->getChildPaneAll("press_start");
    EXPECT_FLOAT_EQ(logo->getParam()->globalPosition[1], 200.0f);
    EXPECT_FLOAT_EQ(tree->getChildPaneAll("sky")->getCurrentColor()[2], 0.85f);
    // The logo fades in once by itself; the prompt blinks for as long as it is shown.
    EXPECT_TRUE(isPaneAnimPlaying(tree->animState, "intro"));
    EXPECT_LT(logo->getCurrentColor()[3], 0.1f);
    for (int frame = 1; frame < 60; ++frame)
        tree->update(c);
    EXPECT_FLOAT_EQ(logo->getCurrentColor()[3], 1.0f);
    EXPECT_FALSE(isPaneAnimPlaying(tree->animState, "intro"));
    EXPECT_TRUE(isPaneAnimPlaying(tree->animState, "blink"));
    const f32 before = prompt->getCurrentColor()[3];
    for (int frame = 0; frame < 20; ++frame)
        tree->update(c);
    EXPECT_NE(prompt->getCurrentColor()[3], before);

    tree->finalize();
    RootPane::destroy(tree);
    r->releaseReference();
}

} // namespace
