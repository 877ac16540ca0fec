// Writes a file table into a content directory:
//   kivo_make_filetable DIR [ID/INDEX=PATH | NAME@ID/INDEX]...
// Each ID/INDEX=PATH lists a file under DIR (its size as found) as game file ID, index INDEX;
// each NAME@ID/INDEX lets the game open that file by NAME. With no listing the table is empty.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "writers/FileTableWriter.h"

namespace {

std::string g_dir;

i64 SizeOf(const std::string& path) {
    struct stat st;
    if (::stat((g_dir + "/" + path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<i64>(st.st_size);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kivo_make_filetable DIR [ID/INDEX=PATH | NAME@ID/INDEX]...\n");
        return 2;
    }
    g_dir = argv[1];
    ::mkdir(g_dir.c_str(), 0755);
    std::vector<std::string> lines(argv + 2, argv + argc);
    std::vector<kivo::tools::FileTableFile> files;
    std::string why;
    if (!kivo::tools::FileTableFromListing(lines, SizeOf, &files, &why)) {
        std::fprintf(stderr, "kivo_make_filetable: %s\n", why.c_str());
        return 2;
    }
    const std::string path = g_dir + "/FileTable.bin";
    if (!kivo::tools::WriteFileTableFile(path, kivo::tools::WriteFileTable(files))) {
        std::fprintf(stderr, "kivo_make_filetable: cannot write '%s'\n", path.c_str());
        return 1;
    }
    return 0;
}
