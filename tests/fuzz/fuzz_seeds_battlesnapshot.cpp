// Seeds of the battle snapshot fuzz target, written by the snapshot writer: an empty battle's
// snapshot and second record, and set-up sections of the versions around each change.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "SeedFile.h"
#include "writers/BattleSnapshotWriter.h"

using namespace kivo::tools;
using kivo::fuzzseed::put;

namespace {

Bytes prefixed(Bytes head, const Bytes& body) {
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_battlesnapshot DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "battlesnapshot";
    auto snapshot = std::make_unique<Kivo::Application::BattleSnapshot>();
    put(dir, "empty", prefixed({0}, WriteBattleSnapshot(*snapshot)));
    auto extra = std::make_unique<Kivo::Application::BattleSnapshotExtra>();
    put(dir, "second", prefixed({1}, WriteBattleSnapshotExtra(*extra)));
    const Bytes main(8, 7);
    for (const u32 version : {0x81000068u, 0x81000069u, 0x81000097u, 0x81000098u}) {
        Bytes head = {2, 0, 0, 0, 0};
        std::memcpy(&head[1], &version, 4);
        put(dir, "setup-" + std::to_string(version & 0xFF),
            prefixed(head, WriteBattleSetupSection(main, {3, 4, 5, 6}, version)));
    }
    return 0;
}
