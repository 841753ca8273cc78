// UTF-8 decoding for text layout.
#pragma once
#include <cstdint>

namespace headless {
namespace vg {

static const uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

/** Decodes the character at s, which must be before end, into *codepoint and returns where the next one
starts. A malformed sequence (bad lead byte, overlong form, surrogate, beyond U+10FFFF, cut short) gives
U+FFFD for its longest well-formed start, at least one byte. Never reads at or past end. */
inline const char* decodeUtf8(const char* s, const char* end, uint32_t* codepoint) {
	const unsigned char* p = (const unsigned char*) s;
	const unsigned char* e = (const unsigned char*) end;
	unsigned char lead = *p++;
	if (lead < 0x80) {
		*codepoint = lead;
		return (const char*) p;
	}
	int more;
	uint32_t c;
	// The range the second byte must fall in rules out overlong forms, surrogates and values past U+10FFFF.
	unsigned char lo = 0x80, hi = 0xBF;
	if (lead >= 0xC2 && lead <= 0xDF) {
		more = 1;
		c = lead & 0x1F;
	}
	else if (lead >= 0xE0 && lead <= 0xEF) {
		more = 2;
		c = lead & 0x0F;
		if (lead == 0xE0)
			lo = 0xA0;
		if (lead == 0xED)
			hi = 0x9F;
	}
	else if (lead >= 0xF0 && lead <= 0xF4) {
		more = 3;
		c = lead & 0x07;
		if (lead == 0xF0)
			lo = 0x90;
		if (lead == 0xF4)
			hi = 0x8F;
	}
	else {
		*codepoint = REPLACEMENT_CHARACTER;
		return (const char*) p;
	}
	for (int i = 0; i < more; i++) {
		if (p >= e || *p < lo || *p > hi) {
			*codepoint = REPLACEMENT_CHARACTER;
			return (const char*) p;
		}
		c = (c << 6) | (*p & 0x3F);
		p++;
		lo = 0x80;
		hi = 0xBF;
	}
	*codepoint = c;
	return (const char*) p;
}

} // namespace vg
} // namespace headless
