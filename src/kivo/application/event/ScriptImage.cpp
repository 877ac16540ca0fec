#include "kivo/application/event/ScriptImage.h"

#include "ks/util/LittleEndian.h"
#include "kivo/application/event/ScriptMachine.h"

namespace Kivo::Application {

using ks::util::loadLE16;
using ks::util::loadLE32;

namespace L = ScriptImageLayout;

u32 ScriptDescriptorSize(u32 version) {
    return (version & 0xFFF8) != 0 ? 48 : 32;
}

bool ScriptUsesStartEntry7(u32 version) {
    return (version & 0xFFFE) > 9;
}

u32 ScriptElementSize(u32 kind) {
    switch (kind) {
    case 0:
    case 1:
        return 1;
    case 2:
    case 3:
        return 2;
    case 4:
    case 5:
        return 4;
    default:
        return 0;
    }
}

namespace {

// Bounded reads over the image; `fits` is the one test every table goes through.
class ImageView {
public:
    ImageView(const u8* p, u32 size) : p_(p), size_(size) {}
    bool fits(u64 at, u64 bytes) const { return at <= size_ && bytes <= size_ - at; }
    u16 u16At(u64 at) const { return loadLE16(p_ + at); }
    u32 u32At(u64 at) const { return loadLE32(p_ + at); }
    u32 size() const { return size_; }

private:
    const u8* p_;
    u32 size_;
};

// A table {u32 count; count items of `stride` bytes, after `skip` bytes}; the offset comes from a header field.
bool CountedTable(const ImageView& v, u32 at, u32 skip, u32 stride, u32* count) {
    if (!v.fits(at, 4)) return false;
    *count = v.u32At(at);
    return v.fits(u64(at) + 4 + skip, u64(*count) * stride);
}

struct Check {
    const ImageView& v;
    u32 threadCount = 0;
    u32 varData = 0;
    u32 constData = 0;
    u32 threadBase = 0;
    u32 descriptors = 0;
    u32 descriptorSize = 32;

    // Bytes available in a fixed data space from its start, or -1 for spaces checked at run time.
    i64 spaceSize(u32 space) const {
        switch (space) {
        case 0:
            return ScriptWorkAreaSize;
        case 1:
            return v.size() - varData;
        case 3:
            return v.size() - constData;
        case 4:
        case 5:
            return ScriptGlobalAreaSize;
        default:
            return -1;
        }
    }

    // The space-2 area of a thread: its data offset from the thread data base, inside the image.
    i64 threadDataStart(u32 thread) const {
        const u64 at = u64(descriptors) + 4 + u64(thread) * descriptorSize + L::DescriptorData;
        const i64 start = i64(threadBase) + static_cast<i32>(v.u32At(at));
        return start;
    }

    // Resolves a variable's storage: element descriptor and total extent in bytes; false for a damaged record.
    bool storage(u32 descriptor, u32* element, u64* extent) const {
        *element = descriptor;
        u64 elements = 1;
        if (ScriptVarSpace(descriptor) == ScriptSpaceArray) {
            const u32 record = ScriptVarOffset(descriptor);
            if (!v.fits(record, 8)) return false;
            *element = v.u32At(record);
            if (ScriptVarSpace(*element) == ScriptSpaceArray) return false;
            const u32 dims = v.u16At(record + 4);
            if (dims == 0 || !v.fits(u64(record) + 8, u64(dims) * 4)) return false;
            for (u32 k = 0; k < dims; ++k) {
                const u32 s = v.u32At(u64(record) + 8 + 4 * k);
                if (s == 0) return false;
                elements *= s;
                if (elements > 0xFFFFFFFFull) return false;
            }
        }
        const u32 size = ScriptElementSize(ScriptVarKind(*element));
        *extent = u64(ScriptVarOffset(*element)) + elements * (size == 0 ? 1 : size);
        return true;
    }
};

ScriptImageCheck Fail(const char* what) {
    return {false, what};
}

} // namespace

ScriptImageCheck ValidateScriptImage(const u8* image, u32 size) {
    if (image == nullptr || size < L::HeaderSize) return Fail("header");
    const ImageView v(image, size);
    Check c{v};

    const u32 types = v.u32At(L::ThreadTypes);
    if (!v.fits(types, 2)) return Fail("thread-type table");
    const u32 typeCount = v.u16At(types);
    if (typeCount > L::MaxThreadTypes || !v.fits(u64(types) + 2, u64(typeCount) * 2)) return Fail("thread-type table");
    for (u32 t = 0; t < typeCount; ++t)
        c.threadCount += v.u16At(u64(types) + 2 + 2 * t);

    c.descriptorSize = ScriptDescriptorSize(v.u32At(L::Version));
    c.descriptors = v.u32At(L::Descriptors);
    if (!v.fits(u64(c.descriptors) + 4, u64(c.threadCount) * c.descriptorSize)) return Fail("thread descriptors");

    c.varData = v.u32At(L::VariableData);
    c.constData = v.u32At(L::ConstantData);
    c.threadBase = v.u32At(L::ThreadDataBase);
    if (c.varData > size) return Fail("variable data");
    if (c.constData > size) return Fail("constant data");
    if (c.threadBase > size) return Fail("thread data");

    for (u32 i = 0; i < c.threadCount; ++i) {
        const u64 d = u64(c.descriptors) + 4 + u64(i) * c.descriptorSize;
        const u32 code = v.u32At(d + L::DescriptorCode);
        if (code > size) return Fail("thread code");
        u32 n = 0;
        const u32 entries = v.u32At(d + L::DescriptorEntries);
        if (!CountedTable(v, entries, 4, 8, &n)) return Fail("entry table");
        for (u32 e = 0; e < n; ++e) {
            const i64 at = i64(code) + static_cast<i32>(v.u32At(u64(entries) + 8 + 8 * e));
            if (at < 0 || at >= size) return Fail("entry table");
        }
        const u32 labels = v.u32At(d + L::DescriptorLabels);
        if (!CountedTable(v, labels, 0, 4, &n)) return Fail("label table");
        for (u32 l = 0; l < n; ++l) {
            const i64 at = i64(code) + static_cast<i32>(v.u32At(u64(labels) + 4 + 4 * l));
            if (at < 0 || at >= size) return Fail("label table");
        }
        const u32 starts = v.u32At(d + L::DescriptorStartEntries);
        if (!v.fits(starts, 2)) return Fail("start-entry table");
        const i16 startCount = static_cast<i16>(v.u16At(starts));
        if (startCount > 0 && !v.fits(u64(starts) + 2, u64(startCount) * 2)) return Fail("start-entry table");
        const i64 data = c.threadDataStart(i);
        if (data < 0 || data > size) return Fail("thread data");
    }

    const i16 main = static_cast<i16>(v.u16At(L::MainThread));
    if (main >= 0 && u32(main) < c.threadCount) {
        const u32 extra = v.u32At(L::MainStartEntries);
        if (!v.fits(extra, 2) || !v.fits(u64(extra) + 2, u64(v.u16At(extra)) * 2))
            return Fail("main thread start entries");
    }

    u32 n = 0;
    if (!CountedTable(v, v.u32At(L::IntConstants), 0, 4, &n)) return Fail("int constants");
    if (!CountedTable(v, v.u32At(L::FloatConstants), 0, 4, &n)) return Fail("float constants");

    const u32 vars = v.u32At(L::Variables);
    if (!CountedTable(v, vars, 0, 8, &n)) return Fail("variable table");
    for (u32 i = 0; i < n; ++i) {
        const u32 descriptor = v.u32At(u64(vars) + 4 + 8 * i);
        u32 element = 0;
        u64 extent = 0;
        if (!c.storage(descriptor, &element, &extent)) return Fail("array record");
        const u32 space = ScriptVarSpace(element);
        const i64 room = c.spaceSize(space);
        if (room >= 0 && extent > u64(room)) return Fail("variable table");
        const u32 init = v.u32At(u64(vars) + 4 + 8 * i + 4);
        if (init == 0) continue;
        if (!v.fits(init, 8)) return Fail("initial values");
        const u32 bytes = v.u32At(u64(init) + 4);
        if (!v.fits(u64(init) + 8, bytes)) return Fail("initial values");
        const u64 end = u64(ScriptVarOffset(element)) + bytes;
        if (space == 2) {
            const u32 thread = v.u16At(init);
            if (thread >= c.threadCount) return Fail("initial values");
            if (u64(c.threadDataStart(thread)) + end > size) return Fail("initial values");
        } else if (room < 0 || end > u64(room)) {
            return Fail("initial values");
        }
    }

    const u32 objects = v.u32At(L::Objects);
    if (!CountedTable(v, objects, 0, 12, &n)) return Fail("object table");
    for (u32 i = 0; i < n; ++i) {
        u32 items = 0;
        if (!CountedTable(v, v.u32At(u64(objects) + 4 + 12 * i + 8), 4, 8, &items)) return Fail("object values");
    }

    const u32 lists = v.u32At(L::ThreadLists);
    if (!CountedTable(v, lists, 0, 4, &n)) return Fail("thread lists");
    for (u32 i = 0; i < n; ++i) {
        u32 items = 0;
        const i32 at = static_cast<i32>(v.u32At(u64(lists) + 4 + 4 * i));
        if (at < 0 || !CountedTable(v, u32(at), 0, 4, &items)) return Fail("thread lists");
    }
    return {true, nullptr};
}

} // namespace Kivo::Application
