#include "kivo/application/battle/BattleSetupSection.h"

#include "kivo/application/save/SaveStream.h"
#include "nn/time/Time.h"

namespace Kivo::Application {

u32 SetupSectionReservedSize(u32 version) {
    if (version > SetupSectionVersion::MidReserve) return 59842;
    if (version == SetupSectionVersion::MidReserve) return 60186;
    return 64190;
}

u32 HostSetupClock() {
    if (!nn::time::IsInitialized()) (void)nn::time::Initialize();
    nn::time::PosixTime now{};
    if (nn::time::StandardUserSystemClock::GetCurrentTime(&now).IsFailure()) return 0;
    return static_cast<u32>(static_cast<u64>(now.value));
}

bool ReadBattleSetupSection(BattleSetupState& state, void* mainRecord, SetupMainRecordReader readMain, u32 version,
                            SaveReadCursor& in, SetupClock clock) {
    in.Skip(4);
    if (in.failed) return false;
    if (readMain == nullptr) {
        in.Fail("the battle set-up record has no reader");
        return false;
    }
    if (!readMain(mainRecord, version, in) || in.failed) {
        in.Fail("the battle set-up record is damaged");
        return false;
    }
    in.Skip(SetupSectionReservedSize(version));
    BattleSetupState next;
    next.firstField = in.U32();
    next.secondField = in.U8();
    next.level = static_cast<i8>(in.U8());
    if (!in.Need(SetupSectionTailSize)) return false;
    if (version > SetupSectionVersion::StoredClock) {
        in.Skip(2);
        next.clock = in.U32();
        in.Skip(SetupSectionTailSize - 6);
    } else {
        in.Skip(SetupSectionTailSize);
        next.clock = clock != nullptr ? clock() : HostSetupClock();
    }
    if (in.failed) return false;
    state = next;
    return true;
}

} // namespace Kivo::Application
