#pragma once
// The software keyboard.
#include "common/Types.h"

namespace Ov::TextService {

class TextServiceManager {
public:
    virtual ~TextServiceManager() = default;
    virtual bool Open() = 0;
    // Starts the close thread.
    virtual void StartClose() = 0;
    // True once the keyboard has finished closing.
    virtual bool IsFinished() = 0;

    u8 closed = 0;
};

namespace Kesto {

// Filled in with the inline keyboard; for now it opens and finishes closing at once.
class KestoTextServiceManager : public TextServiceManager {
public:
    bool Open() override {
        ++openCount;
        return true;
    }
    void StartClose() override { ++closeCount; }
    bool IsFinished() override { return closed != 0; }

    u32 openCount = 0;
    u32 closeCount = 0;
};

} // namespace Kesto
} // namespace Ov::TextService
