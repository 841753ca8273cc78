/*
 * Turns the text of an SVG colour into one number with red in the lowest byte, then green, then
 * blue, and adds an alpha on top. parseColor looks for '#', then "rgb(", then a keyword, and once
 * one of the first two openings matches, that form alone decides the result. withAlpha finishes
 * the number and clears whatever parseColor left above the blue byte.
 */
#include "SvgColor.hpp"
#include "SvgNumbers.hpp"
#include <cstdio>
#include <cmath>
#include <cstring>

namespace svgparse {

// Keyword colours as 0xRRGGBB.
static const struct {
	const char* name;
	unsigned int rgb;
} NAMED_COLORS[] = {
	{"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
	{"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
	{"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
	{"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
	{"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
	{"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
	{"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
	{"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
	{"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
	{"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3},
	{"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
	{"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22},
	{"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700},
	{"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"grey", 0x808080}, {"green", 0x008000},
	{"greenyellow", 0xadff2f}, {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c},
	{"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c}, {"lavender", 0xe6e6fa},
	{"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6},
	{"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
	{"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a},
	{"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
	{"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
	{"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa},
	{"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371},
	{"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585},
	{"midnightblue", 0x191970}, {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5},
	{"navajowhite", 0xffdead}, {"navy", 0x000080}, {"oldlace", 0xfdf5e6}, {"olive", 0x808000},
	{"olivedrab", 0x6b8e23}, {"orange", 0xffa500}, {"orangered", 0xff4500}, {"orchid", 0xda70d6},
	{"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093},
	{"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb},
	{"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"red", 0xff0000},
	{"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072},
	{"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee}, {"sienna", 0xa0522d},
	{"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd}, {"slategray", 0x708090},
	{"slategrey", 0x708090}, {"snow", 0xfffafa}, {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4},
	{"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8}, {"tomato", 0xff6347},
	{"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3}, {"white", 0xffffff},
	{"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
};

// The table and the hex digits hold red highest, the result holds it lowest: orange, 0xffa500,
// arrives as 0xff, 0xa5 and 0 and leaves as 0x00a5ff. Arguments must already be within 0..255,
// since nothing is masked here.
static unsigned int pack(unsigned int r, unsigned int g, unsigned int b) {
	return r | (g << 8) | (b << 16);
}

// Read as the host's parser reads a colour, which always gives one: after
// leading blanks, '#' and exactly three or six characters up to the next
// blank as hex digits (others give black), "rgb(" and up to three integers
// (percentages when the first separator holds '%'), or a keyword as written,
// case and all; anything else is mid grey.
bool parseColor(const char* s, unsigned int* rgb) {
	// Without text *rgb is left as it was, so a colour the caller preset stays.
	if (!s)
		return false;
	while (*s == ' ')
		s++;
	if (*s == '#') {
		const char* digits = s + 1;
		size_t n = 0;
		// The count decides whether the digits are read at all: "#ff00" has four, so c stays 0 and
		// the colour is black.
		while (digits[n] && !isSpace(digits[n]))
			n++;
		unsigned int c = 0;
		if (n == 6 || n == 3)
			std::sscanf(digits, "%x", &c);
		if (n == 3) {
			// Moves three digits to one per byte, then doubles each: 0xf80 becomes 0x0f0800, and
			// or-ing in the same value shifted by four gives 0xff8800.
			c = (c & 0xf) | ((c & 0xf0) << 4) | ((c & 0xf00) << 8);
			c |= c << 4;
		}
		*rgb = pack((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
		return true;
	}
	if (std::strncmp(s, "rgb(", 4) == 0) {
		// A missing component is -1, and out-of-range ones are not held to 0..255: their bits spill into
		// their neighbours' as the host packs them.
		int c[3] = {-1, -1, -1};
		// The width of 31 in the pattern leaves room for the closing NUL. Both start empty, so a
		// separator that was never read holds no '%'.
		char firstSeparator[32] = "", secondSeparator[32] = "";
		// Reading stops at the first part that does not match: "rgb(10, 20)" fills two components
		// and leaves blue at -1.
		std::sscanf(s + 4, "%d%31[%, \t]%d%31[%, \t]%d", &c[0], firstSeparator, &c[1], secondSeparator, &c[2]);
		if (std::strchr(firstSeparator, '%')) {
			// Integer division drops the fraction: "rgb(50%, 0%, 100%)" gives 127, 0 and 255.
			for (int& v : c)
				v = v * 255 / 100;
		}
		*rgb = (unsigned int) c[0] | ((unsigned int) c[1] << 8) | ((unsigned int) c[2] << 16);
		return true;
	}
	// The whole remaining text must match, so "red" is found, while "Red" or "red" with a blank
	// after it ends as the grey below.
	for (const auto& named : NAMED_COLORS) {
		if (std::strcmp(s, named.name) == 0) {
			*rgb = pack(named.rgb >> 16, (named.rgb >> 8) & 0xff, named.rgb & 0xff);
			return true;
		}
	}
	*rgb = pack(128, 128, 128);
	return true;
}

unsigned int withAlpha(unsigned int rgb, float opacity) {
	// Negated so that NaN, which fails every ordered comparison, also becomes 0.
	if (!(opacity > 0.f))
		opacity = 0.f;
	if (opacity > 1.f)
		opacity = 1.f;
	// The mask removes bits that a missing or oversized rgb() component left in the alpha byte:
	// "rgb(10, 20)" is packed as 0xffff140a and goes on as 0xff140a. An opacity of 0.5 then gives
	// 127, or 0x7f, as the top byte.
	return (rgb & 0xffffffu) | ((unsigned int) (opacity * 255.f) << 24);
}

} // namespace svgparse
