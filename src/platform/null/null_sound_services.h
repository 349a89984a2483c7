#pragma once
// Services that do nothing and take no time, for code that needs services but no sound.

#include "platform/sound_services.h"

namespace ruvo {

class NullSoundServices final : public SoundServices {
public:
    void tone(int, int) override {}
    void sleep(int) override {}
    std::uint32_t clockMs() override { return 0; }
    void yield() override {}
};

} // namespace ruvo
