#pragma once
// Builds layout entries (the "lyt" payload: version header and pane record stream) and
// layout archives, from a pane tree in memory or from a small text description.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

// Record bytes by pane kind 0-12.
u32 layoutRecordSize(u32 kind);

struct LayoutTrack {
    u32 target = 0; // the animated channel (0 alpha, 7 position_x, ...)
    u8 targetIndex = 0;
    u8 enabled = 1;
    u8 muted = 0;
    i32 timeMode = 0; // 0 over the animation, 1 over the span, 2 repeating every span
    f32 span = 0.0f;
    f32 startFrame = 0.0f;
    // The random draw around the start frame: its range (0: none), how it is bounded (bit 0 a
    // share of the start frame, bits 1 and 2 the track's bounds) and a stored seed.
    f32 spread = 0.0f;
    u32 spreadFlags = 0;
    u32 seed = 0;
    std::vector<std::array<u8, 16>> keys;

    // A key at `time` (0..1 of the track) with its value and the easing of the segment ending there.
    void addKey(f32 time, f32 value, u32 ease = 0);
};

struct LayoutAnimation {
    std::string name;
    f32 length = 0.0f;
    i32 key = 0;
    u8 autoPlay = 0;
    u32 playMode = 0; // 0 once, 1 loop, 2 once, 3 ping-pong
    i32 group = -1;   // one animation of a group plays at a time
    std::vector<LayoutTrack> tracks;
};

struct LayoutStateOffset {
    f32 offset[2] = {0.0f, 0.0f};
    f32 scaleFactor[2] = {1.0f, 1.0f};
    f32 sizeDelta[2] = {0.0f, 0.0f};
    u8 state = 0;
    u8 enabled = 1;
};

// A button's transition record for one state.
struct LayoutButtonTransition {
    f32 primaryColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 secondaryColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 scale[2] = {1.0f, 1.0f};
    i32 curve = 0;
    i32 option = 0;
    i32 kind = 0; // 0 none, 1 automatic animation, 2 texture switch, 3 named animation
    i32 textureIndex = -1;
    f32 duration = 1.0f;
    i32 animationId = -1;
    i32 animationMode = 0;
    f32 extraValue = 0.0f;
};

// The button part of a Button record.
struct LayoutButton {
    i32 state = 0;
    u32 primarySerial = 0; // the ids of the component panes
    u32 secondarySerial = 0;
    LayoutButtonTransition transitions[5];
    i32 behavior = 0; // 1 toggle
    i32 initialState = 0;
};

// The scroll part of a Scroll record.
struct LayoutScroll {
    f32 duration = 0.0f;
    f32 step = 0.0f;
    f32 viewExtent = 300.0f;
    f32 contentExtent = 600.0f;
    f32 barSize[2] = {50.0f, 300.0f};
    f32 barPosition[2] = {0.0f, 0.0f};
    u32 barOrigin[2] = {2, 0};
    u8 horizontal = 0;
    u8 reserveAnim = 0; // the bar shows and hides by its four reserve animations
    i32 thumbTexture = -1;
    i32 trackTexture = -1;
    u32 buttonSerials[2] = {0, 0}; // decrement, increment
};

// The slider part of a Slider record: the knob is the pane's texture, the track a nine-slice of
// asset list 0, the arrows the ids of two child buttons.
struct LayoutSlider {
    i32 trackTexture = -1;
    f32 knobSize[2] = {100.0f, 100.0f};
    u32 buttonSerials[2] = {0, 0}; // decrement, increment
    i32 minValue = 0;
    i32 maxValue = 100;
    i32 value = 0;
    i32 pageStep = 10;
};

// The gauge part of a Gauge record: the bar is the pane's texture; frame and overlay are
// nine-slices and the fill a sprite of asset list 0 (-1 none).
struct LayoutGauge {
    i32 frameTexture = -1;
    i32 overlayTexture = -1;
    i32 fillTexture = -1;
    f32 scrollSpeed[2] = {0.0f, 0.0f};
    u8 barNeedsTexture = 0;
};

// One of a window's four texture layers (base, mask, blend 1, blend 2).
struct LayoutWindowLayer {
    u32 textureList = 0;
    i32 textureIndex = -1; // -1: no layer
    i32 mode = 0;          // how the layer combines (0 over, 1 add, 2 subtract, 3 screen, 4 multiply)
};

struct LayoutPane {
    u32 kind = 4;
    u32 id = 0;
    std::string name;
    f32 position[2] = {0.0f, 0.0f};
    f32 scale[2] = {1.0f, 1.0f};
    f32 size[2] = {100.0f, 100.0f};
    f32 color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    u32 flags = 0xC0B;
    u8 hidden = 0;
    u8 excluded = 0;
    u32 drawPass = 0;
    std::vector<u32> tags; // the record's four user tags, in order
    // The select help: the explanation row (0: none), the user id it explains, the marker's
    // offset from the pane and the switch that keeps the pane out.
    i16 helpTag = 0;
    u16 userId = 0;
    f32 helpOffset[2] = {0.0f, 0.0f};
    u8 helpOff = 0;
    // Image kinds: the texture asset list and index of the first image block, and the
    // texture pattern entries that follow an Image record.
    u32 textureList = 0;
    i32 textureIndex = -1;
    f32 uvRect[4] = {0.0f, 0.0f, 1.0f, 1.0f}; // of the first image block
    std::vector<std::array<u32, 2>> texturePatterns;
    // Image kind: the outline and the blurred copy drawn behind the image.
    u8 outlineEnabled = 0;
    f32 outlineColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 outlineWidth = 0.0f;
    u8 blurEnabled = 0;
    f32 blurColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 blurOffset[2] = {0.0f, 0.0f};
    f32 blurRadius = 0.0f;
    f32 blurDensity = 0.0f;
    std::string partsName; // Parts kind
    // Text kind: the style record's strings (cut to their fields, always terminated) and the
    // glyph size (written when not zero).
    std::string fontName;
    std::string text;
    std::string label;      // a game text label the program's texts replace the string with
    u8 noInitialText = 0;   // the program leaves the string as it is
    std::string presetName;
    f32 glyphSize[2] = {0.0f, 0.0f};
    // The glyph size of override rule 1 (style byte 339): the size a font's fallback fonts draw
    // at; 0 gives them the glyph height.
    u8 fallbackSize = 0;
    // The rest of the style starts at a new text block's defaults.
    f32 textColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    u32 alignment[2] = {0, 1}; // horizontal 0-4, vertical 0-3
    LayoutButton button;       // Button kind
    // Numeric kind: the number unit's texture is `textureList`/`textureIndex`, its cells 21
    // equal columns of the texture.
    u8 digitCount = 3;
    u8 zeroPadding = 0;
    f32 cellSize[2] = {64.0f, 64.0f};
    u8 clip = 0; // children drawn inside the pane's rectangle
    u8 separateComposite = 0; // Group kind: children drawn into the group's own target
    // List kind: the grid, its cell size (`cellSize` when `cellGiven`, else the record's
    // default 300 x 300), the layouts of the two scroll groups and the scroll origins.
    u16 gridRows = 1;
    u16 gridColumns = 1;
    bool cellGiven = false;
    std::string scrollLayout[2];
    f32 scrollOrigin[2] = {0.0f, 0.0f}; // vertical, horizontal
    f32 scrollEndMargin[2] = {0.0f, 0.0f};
    // Scroll kind: the axis, the bar's size and placement, and the thumb's and track's
    // textures (asset list 0, index; -1 none).
    LayoutScroll scroll;
    LayoutSlider slider; // Slider kind
    LayoutGauge gauge;   // Gauge kind
    // Window kind: the frame is `textureList`/`textureIndex`, cut into nine slices at
    // u = sliceCuts[0], sliceCuts[1] and v = sliceCuts[2], sliceCuts[3] (no cuts: the centre
    // stretches the whole texture); the base layer's pattern spans `baseTile` of the frame.
    f32 sliceCuts[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    LayoutWindowLayer windowLayers[4];
    f32 baseTile[2] = {1.0f, 1.0f};
    std::vector<LayoutAnimation> animations;
    std::vector<LayoutStateOffset> states;
    std::vector<LayoutPane> children;
    bool subtreeOffsets = true; // write where the pane's subtree lies (selective loading)
    i32 kindOverride = -1;      // a kind value written in place of `kind` (damaged streams)
};

struct LayoutAnimTable {
    u32 id = 0;
    f32 startFrame = 0.0f;
    i32 playMode = 0;
    std::string name;
    std::vector<u32> values;
};

struct LayoutGroupDesc {
    u32 id = 0;
    std::string name;
    u32 entries = 0; // skipped 176-byte entries after the header
};

inline LayoutPane layoutRootPane() {
    LayoutPane p;
    p.kind = 0;
    p.id = 1;
    return p;
}

// A texture the layout's archive carries (a BTX "tex" entry "<name>.btx"): RGBA8, shading from
// the top colour down to the bottom colour.
struct LayoutTexture {
    std::string name;
    u16 width = 1;
    u16 height = 1;
    f32 top[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 bottom[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

struct LayoutDesc {
    LayoutPane root = layoutRootPane();
    std::vector<std::string> textureAssets[3];
    std::vector<LayoutTexture> textures;
    std::vector<LayoutGroupDesc> groups;
    std::vector<LayoutAnimTable> tables;
    std::array<u8, 4> version = {0x01, 0x03, 0x0D, 0x00};
};

// The whole entry: 16-byte header, root record, its trailer and the root tail.
Bytes buildLayoutEntry(const LayoutDesc& desc);

// Writes a new text style record's defaults at `style` (the bytes must be zero there).
void writeDefaultTextStyle(Bytes& out, u64 style);

// An archive of the layout as its "lyt" entry `entryName`, with the description's textures.
Bytes buildLayoutArchive(const std::string& entryName, const LayoutDesc& desc);

// A text description, one pane per line, nesting by two spaces of indent per level:
//   texture <list 0-2> <asset name>
//   teximage <name> <width> <height> <R G B A> [<R G B A> of the bottom row]
//   <kind> <id> <name> [pos X Y] [size W H] [scale X Y] [color R G B A] [flags N]
//          [texture LIST INDEX] [uv L T R B] [pattern A B] [parts NAME] [hidden] [excluded]
//          [outline R G B A WIDTH] [blur R G B A DX DY RADIUS DENSITY] (image panes)
//          [font NAME] [string TEXT|"TEXT"] [preset NAME] [label LABEL] [keeptext] [glyph W H] [fallback SIZE] [textcolor R G B A] [align H V] (text panes)
//          [components PRIMARY SECONDARY] [toggle] [initial STATE] (button panes, ids of panes)
//          [transition STATE KIND DURATION R G B A SX SY] [transcolor2 STATE R G B A]
//          [transtex STATE INDEX] [transanim STATE ID] [transcurve STATE CURVE] (button panes)
//          [digits N] [zeros] [cell W H] (numeric panes; list panes: the cell size)
//          [grid ROWS COLUMNS] [scrolllayout GROUP NAME] [scrollorigin V H] [scrollmargin V H] (list panes)
//          [axis STEP VIEW CONTENT DURATION] [bar W H] [barpos X Y] [barorigin X Y] [horizontal]
//          [thumb INDEX] [trackimage INDEX] [arrows DEC INC] [reserve] (scroll panes; textures of asset list 0) [clip]
//          [knob W H] [range MIN MAX VALUE] [page N] [trackimage INDEX] [arrows DEC INC] (slider
//          panes: the knob is the pane's texture) [frame INDEX] [overlay INDEX] [fill INDEX]
//          [fillspeed U V] [barneedstexture] (gauge panes: the bar is the pane's texture)
//          [texture LIST INDEX] (the frame) [slices U0 U1 V0 V1] [layer 0-3 LIST INDEX MODE]
//          [tile R B] (window panes; layers 0 base, 1 mask, 2 and 3 blend)
//          [separate] (group panes: the children drawn through the group's own target)
//          [tag N] (up to four device tags)
//          [help ROW [DX DY]] [helpoff] [user ID] (the select help's explanation row, the
//          marker's offset, the switch that keeps the pane out, the id it explains)
//          [state S ENABLED DX DY] [anim NAME LENGTH KEY AUTO [loop|pingpong]]
//          [track CHANNEL T,V[,EASE] ...] (a track of the anim before it)
//          [trackstart FRAME SPREAD FLAGS SEED] (the start frame and its random draw of that track)
// Kinds: root image text numeric group list window gauge parts mask button scroll slider.
// The first pane line is the root. Empty on an error, with the line in `error`.
bool parseLayoutText(std::string_view text, LayoutDesc& out, std::string& error);

} // namespace kivo::tools
