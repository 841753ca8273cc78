// Random numbers for modules and widgets.
#pragma once
#include <common.hpp>

namespace rack {
namespace random {

/** Seeds the calling thread's generator. Each thread starts from the same fixed seed until it calls this, so
that a headless run is repeatable; the seed here is the same fixed one again. */
void init();
/** A uniform random number over every uint32_t. Calling thread's generator; allocates nothing. */
uint32_t u32();
/** A uniform random number over every uint64_t. */
uint64_t u64();
/** A uniform random float in [0, 1), in steps of 2^-24. */
float uniform();
/** A normal random number with mean 0 and standard deviation 1. */
float normal();

} // namespace random
} // namespace rack
