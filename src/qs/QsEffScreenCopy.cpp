#include "qs/QsEffScreenCopy.h"

std::shared_ptr<Ov::Graphics::Texture> (*g_qsScreenCopySource)(int index) = nullptr;

namespace {

struct ScreenCopies {
    i32 count[2] = {0, 0};
    u8 built = 0;
    u32 state[2] = {0, 0};
    QsEffTextureRef record[2];
};
// Destroyed at exit, which drops both texture references.
ScreenCopies g_copies;

void Empty(QsEffTextureRef& r) {
    r.texture.reset();
    r.paramData = nullptr;
    r.paramSize = 0;
    r.width = r.height = 0;
    r.flags = static_cast<u8>(r.flags & ~3u);
}

void Build(int k) {
    QsEffTextureRef& r = g_copies.record[k];
    r.texture = g_qsScreenCopySource != nullptr ? g_qsScreenCopySource(k) : nullptr;
    r.paramData = nullptr;
    r.paramSize = 0;
    r.width = 480;
    r.height = 270;
    r.flags = static_cast<u8>(r.flags | 3u);
    r.scale = 1.0f;
}

bool Valid(int index) {
    return index == 0 || index == 1;
}

} // namespace

void QsEffScreenCopyAcquire(int index) {
    if (!Valid(index)) return;
    if (g_copies.built == 0) {
        Empty(g_copies.record[0]);
        Empty(g_copies.record[1]);
        Build(0);
        Build(1);
        g_copies.built = 1;
    }
    ++g_copies.count[index];
}

void QsEffScreenCopyRelease(int index) {
    if (!Valid(index)) return;
    if (g_copies.count[index] > 0) --g_copies.count[index];
    if (g_copies.count[index] == 0) g_copies.state[index] = 0;
    if (g_copies.count[0] == 0 && g_copies.count[1] == 0) {
        Empty(g_copies.record[0]);
        Empty(g_copies.record[1]);
        g_copies.built = 0;
    }
}

void QsEffScreenCopyReset() {
    Empty(g_copies.record[0]);
    Empty(g_copies.record[1]);
    g_copies.built = 0;
    g_copies.state[0] = g_copies.state[1] = 0;
}

i32 QsEffScreenCopyCount(int index) {
    return Valid(index) ? g_copies.count[index] : 0;
}

bool QsEffScreenCopyBuilt() {
    return g_copies.built != 0;
}

const QsEffTextureRef& QsEffScreenCopyRecord(int index) {
    return g_copies.record[Valid(index) ? index : 0];
}

u32& QsEffScreenCopyState(int index) {
    return g_copies.state[Valid(index) ? index : 0];
}
