#pragma once
// The game variables' descriptor tables in tests: written as blocks 3 and 4 of a common event
// pack and read the way the game-state reset reads them, through the game file layer.
#include <cstring>
#include <utility>

#include "kivo/application/event/EventSystem.h"
#include "kivo/platform/GameFileRead.h"
#include "writers/VariableTableWriter.h"

namespace kivo_test {

namespace detail {

inline kivo::tools::Bytes& ServedCommonPack() {
    static kivo::tools::Bytes pack;
    return pack;
}

inline bool ServeCommonPack(const Kivo::Platform::GameFileRequest& r, Kivo::Platform::GameFileAllocate allocate,
                            Kivo::Platform::GameFileReceive receive, void* user) {
    const kivo::tools::Bytes& pack = ServedCommonPack();
    if (r.fileId != Kivo::Application::EventDataFileId || r.index != Kivo::Application::CommonEventIndex ||
        pack.empty())
        return false;
    void* at = allocate(pack.size(), user);
    if (at == nullptr) return false;
    std::memcpy(at, pack.data(), pack.size());
    receive(at, pack.size(), user);
    return true;
}

} // namespace detail

// While alive, the game file layer serves `pack` as the common event data (file 900/20) and
// nothing else.
class ServedCommonEventData {
public:
    explicit ServedCommonEventData(kivo::tools::Bytes pack) : previous_(Kivo::Platform::g_gameFileReader) {
        detail::ServedCommonPack() = std::move(pack);
        Kivo::Platform::SetGameFileReader(detail::ServeCommonPack);
    }
    ~ServedCommonEventData() {
        Kivo::Platform::SetGameFileReader(previous_);
        detail::ServedCommonPack().clear();
    }
    ServedCommonEventData(const ServedCommonEventData&) = delete;
    ServedCommonEventData& operator=(const ServedCommonEventData&) = delete;

private:
    Kivo::Platform::GameFileReader previous_;
};

// Loads the common event data with `w`'s tables (what the game-state reset does first).
inline void LoadVariableTables(const kivo::tools::VariableTableWriter& w) {
    ServedCommonEventData served(w.commonPack());
    Kivo::Application::g_eventDataManager.LoadCommonData();
}

// Forgets the loaded tables: every variable reads 0 again.
inline void ReleaseVariableTables() {
    Kivo::Application::g_eventDataManager.Release();
}

} // namespace kivo_test
