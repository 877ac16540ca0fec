#pragma once
// Writes file tables: the hash list, file entries, range records, element records and the
// string pool, little-endian, laid out as the game file layer reads them.
#include <string>
#include <vector>

#include "common/Types.h"

namespace kivo::tools {

struct FileTableElement {
    std::string name;
    i32 size = 0;
};

struct FileTableRange {
    u16 first = 0;
    u8 kind = 5; // 0-5; kind 1 shares one record across the range and has no size
    std::vector<FileTableElement> elements;
};

struct FileTableHash {
    u32 hash = 0;
    u16 index = 0;
};

struct FileTableFile {
    u16 fileId = 0;
    bool disabled = false;
    std::vector<FileTableRange> ranges;
    std::vector<FileTableHash> names;
};

// FNV-1 over the bytes of a path (signed, sign-extended), as the hash list keys it.
u32 FileTablePathHash(const std::string& path);

std::vector<u8> WriteFileTable(const std::vector<FileTableFile>& files);

// The files of a listing: "ID/INDEX=PATH" lists PATH (of the size `sizeOf` finds, negative when
// it is missing) as file ID, index INDEX, consecutive indices of one id sharing a kind-5 range;
// "NAME@ID/INDEX" adds a hash record for NAME to that file. False with the reason in `why`.
bool FileTableFromListing(const std::vector<std::string>& lines, i64 (*sizeOf)(const std::string& path),
                          std::vector<FileTableFile>* out, std::string* why);
// The smallest table the game main accepts: no files.
std::vector<u8> WriteEmptyFileTable();
bool WriteFileTableFile(const std::string& path, const std::vector<u8>& bytes);

} // namespace kivo::tools
