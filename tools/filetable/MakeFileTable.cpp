// Writes a minimal file table into a content directory: kivo_make_filetable DIR
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "writers/FileTableWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivo_make_filetable DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    ::mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/FileTable.bin";
    if (!kivo::tools::WriteFileTableFile(path, kivo::tools::WriteEmptyFileTable())) {
        std::fprintf(stderr, "kivo_make_filetable: cannot write '%s'\n", path.c_str());
        return 1;
    }
    return 0;
}
