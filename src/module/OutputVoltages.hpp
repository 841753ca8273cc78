// Csound's output samples as Rack voltages: each sample over 0dBFS, or 0 V
// where that is no finite float. Rack's voltages must stay finite, whatever
// an orchestra computes. The block form runs once per output channel after
// every Csound step, so it converts two or four samples an instruction where
// the processor can; it gives exactly what the sample-by-sample form gives.
#pragma once
#include <csound/csound.h>

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/** v rounded to a float when that is a finite one, else 0 (NaN, an infinity, or a magnitude that rounds past
the largest float); never undefined, whatever v holds. */
static inline float ostrelFiniteFloat(double v) {
	const float f = (float) v;
	return std::fabs(f) <= 3.40282347e38f ? f : 0.f;
}

/** The voltage of one of Csound's samples: sample * scale when `exact` (0dBFS is a power of two and scale
its reciprocal, so the product is the quotient), else sample / level; 0 V where that is no finite float. */
static inline float ostrelOutputVoltage(MYFLT sample, bool exact, double scale, float level) {
	return ostrelFiniteFloat(exact ? (double) sample * scale : (double) sample / (double) level);
}

#if defined(__SSE2__)
/** Four samples as voltages, the four-sample form of ostrelOutputVoltage: scaled by `by` (multiplied when exact,
else divided), rounded to floats as the scalar conversion rounds them, and every lane that is no finite float
(its magnitude above the largest float, or NaN, which compares false) masked to 0. */
template <bool exact>
static inline __m128 ostrelVoltages4(const MYFLT* samples, __m128d by) {
	static_assert(sizeof(MYFLT) == sizeof(double), "Csound's samples are doubles (libcsound64)");
	const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
	const __m128 largest = _mm_set1_ps(3.40282347e38f);
	__m128d low = _mm_loadu_pd(samples);
	__m128d high = _mm_loadu_pd(samples + 2);
	low = exact ? _mm_mul_pd(low, by) : _mm_div_pd(low, by);
	high = exact ? _mm_mul_pd(high, by) : _mm_div_pd(high, by);
	const __m128 volts = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
	return _mm_and_ps(volts, _mm_cmple_ps(_mm_and_ps(volts, magnitude), largest));
}

// A block four samples at a time, and the samples past the last four. Out of
// line, so that a block of fewer samples does not pay for its set-up.
template <bool exact>
__attribute__((noinline)) static void ostrelOutputVoltagesBy4(const MYFLT* samples, float* voltages, int count, double factor) {
	const __m128d by = _mm_set1_pd(factor);
	int i = 0;
	for (; i + 4 <= count; i += 4)
		_mm_storeu_ps(voltages + i, ostrelVoltages4<exact>(samples + i, by));
	for (; i < count; i++)
		voltages[i] = ostrelFiniteFloat(exact ? (double) samples[i] * factor : (double) samples[i] / factor);
}
#endif

#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#define OSTREL_OUTPUT_VOLTAGES_AVX 1
#include <immintrin.h>

/** Whether this processor runs AVX instructions; read once, as the plug-in loads. */
extern const bool ostrelProcessorHasAvx;

// The same block with AVX, where the processor has it: four samples an
// instruction instead of two. Built for AVX whatever the rest is built for,
// and only called where the processor has it.
template <bool exact>
__attribute__((target("avx"), noinline)) static void ostrelOutputVoltagesAvx(const MYFLT* samples, float* voltages, int count, double factor) {
	const __m256d by = _mm256_set1_pd(factor);
	const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
	const __m128 largest = _mm_set1_ps(3.40282347e38f);
	int i = 0;
	for (; i + 4 <= count; i += 4) {
		__m256d scaled = _mm256_loadu_pd(samples + i);
		scaled = exact ? _mm256_mul_pd(scaled, by) : _mm256_div_pd(scaled, by);
		const __m128 volts = _mm256_cvtpd_ps(scaled);
		_mm_storeu_ps(voltages + i, _mm_and_ps(volts, _mm_cmple_ps(_mm_and_ps(volts, magnitude), largest)));
	}
	for (; i < count; i++)
		voltages[i] = ostrelFiniteFloat(exact ? (double) samples[i] * factor : (double) samples[i] / factor);
}
#endif

#if defined(__SSE2__)
// A block of four samples or more, with the widest instructions the processor has.
template <bool exact>
static inline void ostrelOutputVoltagesWide(const MYFLT* samples, float* voltages, int count, double factor) {
#if defined(OSTREL_OUTPUT_VOLTAGES_AVX)
	if (ostrelProcessorHasAvx) {
		ostrelOutputVoltagesAvx<exact>(samples, voltages, count, factor);
		return;
	}
#endif
	ostrelOutputVoltagesBy4<exact>(samples, voltages, count, factor);
}
#endif

/** voltages[i] = ostrelOutputVoltage(samples[i], exact, scale, level) for every i below count. */
static inline void ostrelOutputVoltages(const MYFLT* samples, float* voltages, int count, bool exact, double scale, float level) {
#if defined(__SSE2__)
	if (count >= 4) {
		if (exact)
			ostrelOutputVoltagesWide<true>(samples, voltages, count, scale);
		else
			ostrelOutputVoltagesWide<false>(samples, voltages, count, (double) level);
		return;
	}
#endif
	for (int i = 0; i < count; i++)
		voltages[i] = ostrelOutputVoltage(samples[i], exact, scale, level);
}
