#include "ov/io/FileInputStreamBuffer.h"

#include "ov/io/FileManager.h"

namespace Ov::IO {

FileInputStreamBuffer::FileInputStreamBuffer(std::shared_ptr<File> opened) : file(std::move(opened)) {
    u64 size = 0;
    if (file != nullptr && file->querySize(&size) && size != 0 && size <= bytes.max_size()) {
        bytes.resize(static_cast<size_t>(size));
        if (!file->read(bytes.data(), size)) bytes.clear();
    }
    setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
}

FileInputStreamBuffer::~FileInputStreamBuffer() {
    setg(nullptr, nullptr, nullptr);
    bytes.clear();
    bytes.shrink_to_fit();
    file.reset();
}

} // namespace Ov::IO
