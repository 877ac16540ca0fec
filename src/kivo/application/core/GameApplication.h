#pragma once
// The game application object: the framework creates it, starts the game on its "MainUpdate"
// fiber and calls its frame once per display frame while the game is in focus.
#include <memory>

#include "common/Types.h"

namespace Ov::Threading {
class Fiber;
}

namespace Kivo::Application {

// Set and cleared by the caption and text-sequence windows and event-script commands: while
// set, every display frame extends the platform's user-inactivity time.
inline u8 KeepAwakeRequest = 0;
// Set by the chapter switch while chapter 8 is the current chapter: every display frame then
// restarts the low-level input's wait for a missing controller.
inline u8 InputResetRequest = 0;

class GameApplication {
public:
    static constexpr i32 MainUpdateStackSize = 0x100000;
    // The play-time counter stops here (a little under 1,000 years of frames at 60 a second).
    static constexpr u64 PlayFrameLimit = 1892159999999ull;
    // The longest framework data root that is copied into the file layer.
    static constexpr u64 DataRootLimit = 4094;

    GameApplication() = default;
    GameApplication(const GameApplication&) = delete;
    GameApplication& operator=(const GameApplication&) = delete;
    virtual ~GameApplication();

    // Creates "MainUpdate" and registers it with the framework's fiber manager (none: the game
    // runs without a fiber), hands the framework's data root to the file layer, then runs the
    // game main.
    virtual void Initialize(u16 width, u16 height);
    virtual void Finalize();
    // One display frame: file layer, service updates, deferred calls, the fixed-step updates,
    // keep-awake, the draw, the window title and the play-time counter.
    virtual void Frame();

    // One fixed-step update: input first, then one pass of the game fiber (or, without a
    // fiber, the same pass directly).
    void GameUpdate();

    u64 GetPlayFrames() const { return playFrames; }
    // Where a loaded game puts its play time back.
    void SetPlayFrames(u64 frames) { playFrames = frames < PlayFrameLimit ? frames : PlayFrameLimit; }
    u32 GetGameFrameCount() const { return gameFrames; }
    bool IsGameLoopEnded() const { return loopEnded != 0; }
    const std::shared_ptr<Ov::Threading::Fiber>& GetMainUpdateFiber() const { return mainUpdate; }

private:
    void MainUpdateBody();
    // Physics wait, game frame, physics kick.
    void GamePass();

    std::shared_ptr<Ov::Threading::Fiber> mainUpdate;
    u16 width = 0;
    u16 height = 0;
    u64 playFrames = 0;
    u32 gameFrames = 0;
    u8 finalized = 0;
    u8 loopEnded = 0;
};

} // namespace Kivo::Application
