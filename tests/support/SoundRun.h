#pragma once
// The shared frame of the headless sound programs: plain malloc memory hooks, whole-file reads
// and "PROGRAM INPUT [host options]" argument handling.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/Types.h"
#include "nn/host/HostOptions.h"

namespace test_support {

inline void* SoundAllocate(std::size_t size, i32) {
    return std::malloc(size);
}
inline void SoundRelease(void* block) {
    std::free(block);
}

inline std::vector<char> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The engine reads banks and configurations in place from 8-aligned memory.
inline std::vector<u64> ReadAligned(const std::string& path) {
    const std::vector<char> bytes = ReadWholeFile(path);
    std::vector<u64> aligned((bytes.size() + 7) / 8);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(aligned.data()));
    return aligned;
}

// Takes argv[1] as the program's input and the rest as host options. -1 to go on, otherwise
// the exit code (2 for bad arguments, 0 after --help).
inline int ParseSoundRunArguments(int argc, char** argv, const char* program, const char* input) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s %s [host options]\n", program, input);
        return 2;
    }
    std::vector<char*> rest{argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    std::string error;
    bool help = false;
    if (!nn::host::ParseHostOptions(int(rest.size()), rest.data(), &nn::host::Options(), &error, &help)) {
        std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), nn::host::HostUsage());
        return 2;
    }
    return help ? 0 : -1;
}

} // namespace test_support
