#pragma once
// A standard stream buffer over a whole opened file: the file is read into memory once and
// every read is served from there.
#include <memory>
#include <streambuf>
#include <vector>

namespace Ov::IO {

class File;

class FileInputStreamBuffer : public std::streambuf {
public:
    // Sizes the buffer to the file and reads it; a file that cannot be sized or read gives an
    // empty stream.
    explicit FileInputStreamBuffer(std::shared_ptr<File> file);
    ~FileInputStreamBuffer() override;

    const std::shared_ptr<File>& getFile() const { return file; }

private:
    std::shared_ptr<File> file;
    std::vector<char> bytes;
};

} // namespace Ov::IO
