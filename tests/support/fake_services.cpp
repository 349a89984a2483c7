/*
 * Puts a yield count and a hook over sound services that are either virtual and owned here or lent
 * by the test.
 */
#include "support/fake_services.h"

#include "platform/virtual/virtual_sound_services.h"

namespace ruvo::testing {

FakeServices::FakeServices(std::uint32_t start)
    : m_virtual(std::make_unique<VirtualSoundServices>(start)), m_under(*m_virtual) {}

FakeServices::FakeServices(SoundServices &under) : m_under(under) {}

// Defined here, where VirtualSoundServices is complete, because the unique_ptr must be able to
// delete it.
FakeServices::~FakeServices() = default;

void FakeServices::yield() {
    if (m_virtual)
        m_virtual->yield();
    ++m_yields;
    if (onYield) {
        const auto hook = onYield; // a copy: the hook may replace itself
        hook({m_yields, m_under.clockMs()});
    }
    if (!m_virtual)
        m_under.yield();
}

void FakeServices::setClock(std::uint32_t now) {
    if (m_virtual)
        m_virtual->setClock(now);
}

} // namespace ruvo::testing
