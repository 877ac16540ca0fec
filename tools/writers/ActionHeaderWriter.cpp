#include "writers/ActionHeaderWriter.h"

namespace kivo::tools {

namespace {
void put16(Bytes& b, u16 v) {
    b.push_back(static_cast<u8>(v));
    b.push_back(static_cast<u8>(v >> 8));
}
void put32(Bytes& b, u32 v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<u8>(v >> (8 * i)));
}
} // namespace

Bytes ActionHeaderWriter::build() const {
    Bytes b;
    b.insert(b.end(), header_, header_ + 3);
    b.push_back(count_);
    for (const ActionHeaderEntrySpec& e : entries_) {
        b.push_back(e.type);
        b.push_back(e.flag);
        put16(b, static_cast<u16>(e.value));
        put16(b, static_cast<u16>(e.x));
        put16(b, static_cast<u16>(e.y));
    }
    for (i32 v : values_)
        put32(b, static_cast<u32>(v));
    return b;
}

} // namespace kivo::tools
