#pragma once
// A data pointer and its size word: a loaded file or archive as handed between systems.
#include "common/Types.h"

namespace ks::fnd {

template <class T> struct DataBuf {
    T data{};
    u64 size = 0;

    bool operator==(const DataBuf& o) const { return data == o.data && size == o.size; }
};

} // namespace ks::fnd
