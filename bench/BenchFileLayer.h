#pragma once
// A game file layer mounted over a temporary content folder for the benchmarks: one file id
// whose indices 0.. are the given blocks (as stored), with its request ring and threads.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "kivo/platform/FileSystem.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/memory/Memory.h"
#include "ov/threading/KestoThreadManager.h"
#include "writers/FileTableWriter.h"

namespace kivo::bench {

struct BenchFileLayer {
    std::string dir;
    std::vector<std::string> paths; // the host path of each index
    Ov::Threading::Kesto::KestoThreadManager* threads = nullptr;
    Kivo::Platform::FileSystem* layer = nullptr;

    BenchFileLayer(u16 fileId, const std::vector<std::vector<u8>>& blocks) {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        char pattern[] = "/tmp/kivo-bench-files-XXXXXX";
        dir = ::mkdtemp(pattern);
        kivo::tools::FileTableFile f;
        f.fileId = fileId;
        kivo::tools::FileTableRange r{0, 5, {}};
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::string name = "b" + std::to_string(i) + ".bin";
            std::ofstream(dir + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(blocks[i].data()), static_cast<std::streamsize>(blocks[i].size()));
            r.elements.push_back({name, static_cast<i32>(blocks[i].size())});
            paths.push_back(dir + "/" + name);
        }
        f.ranges.push_back(r);
        kivo::tools::WriteFileTableFile(dir + "/FileTable.bin", kivo::tools::WriteFileTable({f}));
        threads = new Ov::Threading::Kesto::KestoThreadManager();
        Kivo::Platform::SetDataRoot((dir + "/").c_str());
        void* block = Ov::Memory::Allocate(sizeof(Kivo::Platform::FileSystem), 16, Ov::Memory::MS_FILESYSTEM,
                                           "Kivo/Platform/Common/File/FileSystem", 95);
        layer = ::new (block) Kivo::Platform::FileSystem();
        if (layer->MountFileTable(nullptr) < 0) std::fprintf(stderr, "bench: %s\n", layer->LastError().c_str());
    }
    ~BenchFileLayer() {
        Kivo::Platform::DestroyFileSystem();
        delete threads;
        std::filesystem::remove_all(dir);
    }
    BenchFileLayer(const BenchFileLayer&) = delete;
    BenchFileLayer& operator=(const BenchFileLayer&) = delete;
};

} // namespace kivo::bench
