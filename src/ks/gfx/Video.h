#pragma once
#include "ks/fnd/Singleton.h"
#include "ks/system/SystemBase.h"

namespace ks::gfx {

// The video system: knows whether the display runs at half rate.
class Video : public ks::system::SystemBase, public ks::fnd::Singleton<Video> {
public:
    void initialize(const ks::system::SystemInitParam& param) override;
    void update() override;
    void finalize() override;

    bool isHalfRate() const { return halfRate != 0; }

    u8 halfRate = 0;
    u8 initialized = 0;

private:
    friend class ks::fnd::Singleton<Video>;
    Video() = default;
    ~Video() = default;
};

} // namespace ks::gfx
