#pragma once
// Connects the mixer to the platform's audio output: opens the default device, keeps four
// converted frames waiting for it on the "AudioOut" thread, sets the device volumes by name,
// and turns the vibration record into controller vibration.
#include "common/Types.h"

namespace sonk {

class AudioOutput {
public:
    using RenderCallbackFunction = void (*)();

    struct FrameDescriptor {
        const void* data;
        i32 bytes;
        i32 kind; // output record kind
    };

    // 0, or -1 for a rate other than 48000 and 32000.
    static i32 Open(i32 sampleRate, i32 lanes, RenderCallbackFunction callback, i32 frameLength, i32 threadPriority,
                    i32 threadCoreMask, bool vibration, f32 tvVolume, f32 speakerVolume, f32 externalVolume);
    // Starts the device and the output thread.
    static i32 StartThread();
    // Sets the quit flag, wakes the thread and waits for it; nothing when it is not running.
    static void StopThread();
    static void Stop();
    static void Restart();
    static i32 Close();
    static void Deliver(const FrameDescriptor* descriptors, i32 count);

    static i32 ChannelsForKind(i32 kind);
    static i32 GetDeviceRate();
    // 1 for 16-bit PCM, 2 for float PCM, 0 otherwise.
    static i32 SampleSizeIndex();
};

} // namespace sonk
