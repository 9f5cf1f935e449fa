// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace tolva::test
{
/** Counts heap allocations and mutex locks made by the current thread while an instance lives.
    The test executable replaces the allocation functions and pthread_mutex_lock to do the counting;
    everything is passed on to the C library unchanged. */
class AudioThreadGuard
{
public:
    AudioThreadGuard() noexcept;
    ~AudioThreadGuard();

    std::size_t allocations() const noexcept;
    std::size_t locks() const noexcept;

private:
    std::size_t allocationsAtStart, locksAtStart;
};
}
