#pragma once
// The game application object: the framework creates it, starts the game on its "MainUpdate"
// fiber and calls its frame once per display frame while the game is in focus.
#include <memory>

#include "common/Types.h"

namespace Ov::Threading {
class Fiber;
}

namespace Kivo::Application {

class GameApplication {
public:
    static constexpr i32 MainUpdateStackSize = 0x100000;

    GameApplication() = default;
    GameApplication(const GameApplication&) = delete;
    GameApplication& operator=(const GameApplication&) = delete;
    virtual ~GameApplication();

    // Creates "MainUpdate", adds it to the framework's fiber manager and runs the game main on
    // it once.
    virtual void Initialize(u16 width, u16 height);
    virtual void Finalize();
    // One display frame: service updates, deferred calls, the fixed-step updates, the draw.
    virtual void Frame();

    // One fixed-step update: input first, then one turn of the game fiber.
    void GameUpdate();

    u32 GetPlayFrames() const { return playFrames; }
    u32 GetGameFrameCount() const { return gameFrames; }
    bool IsGameLoopEnded() const { return loopEnded != 0; }
    const std::shared_ptr<Ov::Threading::Fiber>& GetMainUpdateFiber() const { return mainUpdate; }

private:
    void MainUpdateBody();

    std::shared_ptr<Ov::Threading::Fiber> mainUpdate;
    u16 width = 0;
    u16 height = 0;
    u32 playFrames = 0;
    u32 gameFrames = 0;
    u8 initialized = 0;
    u8 finalized = 0;
    u8 loopEnded = 0;
};

} // namespace Kivo::Application
