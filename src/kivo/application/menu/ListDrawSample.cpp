#include "kivo/application/menu/ListDrawSample.h"

#include <memory>
#include <vector>

#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSprite.h"
#include "nn/diag/Log.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Application {

namespace {

constexpr int RowCount = 8, ShownRows = 4, RowWidth = 200, RowHeight = 24;
constexpr int ListX = 140, ListY = 70;
constexpr int ScrollFrame = 40, BackFrame = 80;

class ListDrawWindow final : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg&) override { return 0; }
};

ListDrawWindow* g_window = nullptr;
Framework::MenuListTable* g_table = nullptr;
Framework::ChipTexture g_shades[2];

// Rows alternate between two blues so the shading over them can be told apart.
void DrawRow(void* context, void* state, Framework::MenuListTable*, i32 index) {
    auto& c = *static_cast<Ov::Graphics::CommandContext*>(context);
    const auto& s = *static_cast<const Framework::MenuDrawState*>(state);
    // Packed red lowest.
    const u32 colour = index % 2 == 0 ? 0xFFDC6E3Cu : 0xFF5AAA28u;
    Framework::MenuSpriteContext sprite;
    const i32 x = static_cast<i32>(s.x), y = static_cast<i32>(s.y);
    Framework::DrawColorRect(sprite, c, x, y, x + RowWidth, y + RowHeight, Framework::SpriteColorsOf(colour));
}

// A 16 x 16 shading picture of one colour.
bool MakeShade(Framework::ChipTexture& chip, u8 r, u8 g, u8 b) {
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    if (graphics == nullptr) return false;
    std::vector<u8> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    Ov::Graphics::TextureDescription d;
    d.name = "list_shade";
    d.width = 16;
    d.height = 16;
    std::shared_ptr<Ov::Graphics::Texture> t = graphics->CreateRenderTexture(d);
    if (t == nullptr) return false;
    Ov::Graphics::ImageRecord image;
    image.width = 16;
    image.height = 16;
    image.rowPitch = 64;
    image.external = pixels.data();
    image.externalSize = pixels.size();
    graphics->WriteTexturePixels(t, image);
    chip.texture = t;
    chip.flags = Framework::ChipTexture::Loaded;
    chip.width = 16;
    chip.height = 16;
    return true;
}

void ScrollTo(int row, int frame) {
    if (g_table == nullptr) return;
    g_table->scrollRow = static_cast<i16>(row);
    g_table->ApplyScroll();
    nn::diag::LogVerbose(0, "kivo: menu sample: the shaded list shows rows %d-%d of %d at frame %d", row + 1,
                         row + ShownRows, RowCount, frame);
}

} // namespace

void OpenListDrawSample() {
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    if (root == nullptr || !MakeShade(g_shades[0], 250, 230, 120) || !MakeShade(g_shades[1], 230, 90, 200)) {
        nn::diag::LogVerbose(0, "kivo: menu sample: no shaded list");
        return;
    }
    g_window = Framework::NewMenuWindow<ListDrawWindow>();
    if (g_window == nullptr) return;
    g_window->Open(0, nullptr);
    Framework::MenuWindow::AddChild(root->root, g_window);
    Framework::ListTableParams p;
    p.owner = g_window;
    p.columns = 1;
    p.cellWidth = RowWidth;
    p.cellHeight = RowHeight;
    p.itemCount = RowCount;
    p.itemDraw = DrawRow;
    p.flags = Framework::ListTableParams::Passive;
    g_table = Framework::MenuListTable::Create(p);
    if (g_table == nullptr) return;
    // The list window is the visible area; the draw window holds every row.
    Framework::MenuWindow::SetScreenPosition(g_table->listWindow, ListX, ListY);
    g_table->listWindow->height = ShownRows * RowHeight;
    g_table->contentWindow->height = RowCount * RowHeight;
    g_table->listWindow->flags |= Framework::MenuWindowFlags::ListEdgeShading;
    g_table->flags |= Framework::ListFlag::VerticalShading;
    g_table->shadeTextureA = &g_shades[0];
    g_table->shadeTextureB = &g_shades[1];
    Framework::MenuWindow::AddChild(g_window, g_table->listWindow);
    nn::diag::LogVerbose(0, "kivo: menu sample: a shaded list of %d rows, %d shown, at (%d, %d)", RowCount, ShownRows,
                         ListX, ListY);
}

void StepListDrawSample(int frame) {
    if (g_table == nullptr) return;
    if (frame == ScrollFrame) ScrollTo(2, frame);
    if (frame == BackFrame) ScrollTo(0, frame);
}

void EndListDrawSample() {
    g_window = nullptr;
    g_table = nullptr;
    for (Framework::ChipTexture& c : g_shades)
        c = Framework::ChipTexture{};
}

} // namespace Kivo::Application
