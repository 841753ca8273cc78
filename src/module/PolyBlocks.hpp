// A polyphonic jack moves its channels through a block of rows: one row per
// sample, one float per channel, `stride` floats a row (the channels rounded
// up to four). A sample of a cable is then one short copy between the port
// and its row, and the turn between rows and Csound's buffers (one per
// channel) happens once a block, four channels by four samples at a time
// where the processor can. Both turns give exactly what moving each sample
// on its own gives.
#pragma once
#include "OutputVoltages.hpp"

#include <csound/csound.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/** The floats in a row of a jack of `channels` channels: a multiple of four. */
static inline int ostrelRowStride(int channels) {
	return (channels + 3) & ~3;
}

/** Copies a row of `stride` floats (a multiple of four). */
static inline void ostrelCopyRow(float* to, const float* from, int stride) {
#if defined(__SSE2__)
	for (int c = 0; c < stride; c += 4)
		_mm_storeu_ps(to + c, _mm_loadu_ps(from + c));
#else
	for (int c = 0; c < stride; c++)
		to[c] = from[c];
#endif
}

#if defined(__SSE2__)
// Four samples of one channel into its Csound buffer, when the jack has that channel.
static inline void ostrelStoreColumn(MYFLT* const* voices, int c, int channels, int i, __m128 column) {
	static_assert(sizeof(MYFLT) == sizeof(double), "Csound's samples are doubles (libcsound64)");
	if (c >= channels)
		return;
	_mm_storeu_pd(voices[c] + i, _mm_cvtps_pd(column));
	_mm_storeu_pd(voices[c] + i + 2, _mm_cvtps_pd(_mm_movehl_ps(column, column)));
}

// Four samples of channel c of a polyphonic output as voltages, 0 for a channel it does not present.
template <bool exact>
static inline __m128 ostrelVoltageColumn(MYFLT* const* voices, int c, int presented, int i, __m128d by) {
	return c < presented ? ostrelVoltages4<exact>(voices[c] + i, by) : _mm_setzero_ps();
}

// The rows of a polyphonic output, four samples by four channels at a time; the samples past the last four
// are left to the caller.
template <bool exact>
static inline void ostrelVoicesToRows4(MYFLT* const* voices, int presented, float* rows, int stride, int samples, __m128d by) {
	for (int i = 0; i + 4 <= samples; i += 4) {
		for (int c = 0; c < stride; c += 4) {
			__m128 r0 = ostrelVoltageColumn<exact>(voices, c, presented, i, by);
			__m128 r1 = ostrelVoltageColumn<exact>(voices, c + 1, presented, i, by);
			__m128 r2 = ostrelVoltageColumn<exact>(voices, c + 2, presented, i, by);
			__m128 r3 = ostrelVoltageColumn<exact>(voices, c + 3, presented, i, by);
			// Columns of four samples become rows of four channels.
			_MM_TRANSPOSE4_PS(r0, r1, r2, r3);
			float* at = rows + i * stride + c;
			_mm_storeu_ps(at, r0);
			_mm_storeu_ps(at + stride, r1);
			_mm_storeu_ps(at + 2 * stride, r2);
			_mm_storeu_ps(at + 3 * stride, r3);
		}
	}
}
#endif

/** Csound's buffers of a polyphonic input from its rows: voices[c][i] = rows[i * stride + c], for the channels
below `channels` and the first `samples` rows. */
static inline void ostrelRowsToVoices(const float* rows, int stride, MYFLT* const* voices, int channels, int samples) {
	int i = 0;
#if defined(__SSE2__)
	for (; i + 4 <= samples; i += 4) {
		for (int c = 0; c < channels; c += 4) {
			const float* at = rows + i * stride + c;
			__m128 r0 = _mm_loadu_ps(at), r1 = _mm_loadu_ps(at + stride);
			__m128 r2 = _mm_loadu_ps(at + 2 * stride), r3 = _mm_loadu_ps(at + 3 * stride);
			// Rows of four channels become columns of four samples.
			_MM_TRANSPOSE4_PS(r0, r1, r2, r3);
			ostrelStoreColumn(voices, c, channels, i, r0);
			ostrelStoreColumn(voices, c + 1, channels, i, r1);
			ostrelStoreColumn(voices, c + 2, channels, i, r2);
			ostrelStoreColumn(voices, c + 3, channels, i, r3);
		}
	}
#endif
	for (; i < samples; i++) {
		for (int c = 0; c < channels; c++)
			voices[c][i] = (MYFLT) rows[i * stride + c];
	}
}

/** The rows of a polyphonic output from Csound's buffers: rows[i * stride + c] = the voltage of voices[c][i]
(ostrelOutputVoltage) for the channels below `presented`, and 0 for the rest of each row, for the first `samples`
rows. */
static inline void ostrelVoicesToRows(MYFLT* const* voices, int presented, float* rows, int stride, int samples, bool exact, double scale,
                                      float level) {
	int i = 0;
#if defined(__SSE2__)
	if (exact)
		ostrelVoicesToRows4<true>(voices, presented, rows, stride, samples, _mm_set1_pd(scale));
	else
		ostrelVoicesToRows4<false>(voices, presented, rows, stride, samples, _mm_set1_pd((double) level));
	i = samples & ~3;
#endif
	for (; i < samples; i++) {
		for (int c = 0; c < stride; c++)
			rows[i * stride + c] = c < presented ? ostrelOutputVoltage(voices[c][i], exact, scale, level) : 0.f;
	}
}
