#include <random.hpp>

#include <random>

namespace rack {
namespace random {

static const uint64_t FIXED_SEED = 0x05172e1u;

static std::mt19937_64& generator() {
	thread_local std::mt19937_64 threadGenerator(FIXED_SEED);
	return threadGenerator;
}

void init() {
	generator().seed(FIXED_SEED);
}

uint32_t u32() {
	return (uint32_t) (generator()() >> 32);
}

uint64_t u64() {
	return generator()();
}

float uniform() {
	// The top 24 bits: every value is exact in a float and 1 is never reached.
	return (float) (u64() >> 40) * (1.f / 16777216.f);
}

float normal() {
	// Box-Muller; 1 - uniform() is never 0.
	float radius = std::sqrt(-2.f * std::log(1.f - uniform()));
	float theta = 2.f * (float) M_PI * uniform();
	return radius * std::sin(theta);
}

} // namespace random
} // namespace rack
