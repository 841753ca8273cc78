#include "SvgStyle.hpp"
#include "SvgColor.hpp"
#include <nanosvg.h>
#include <tinyxml2.h>
#include <cstring>

namespace svgparse {

static std::string trimmed(const char* begin, const char* end) {
	while (begin < end && isSpace(*begin))
		begin++;
	while (end > begin && isSpace(end[-1]))
		end--;
	return std::string(begin, end);
}

// The declarations of a style attribute, each "name: value" up to ';'.
static void forEachDeclaration(const char* s, const std::function<void(const char*, const char*)>& visit) {
	while (*s) {
		const char* end = std::strchr(s, ';');
		if (!end)
			end = s + std::strlen(s);
		const char* colon = static_cast<const char*>(std::memchr(s, ':', size_t(end - s)));
		if (colon) {
			std::string name = trimmed(s, colon);
			std::string value = trimmed(colon + 1, end);
			if (!name.empty())
				visit(name.c_str(), value.c_str());
		}
		s = *end ? end + 1 : end;
	}
}

// In document order, as the host's parser reads them: a style attribute's
// declarations count where the attribute stands, so a later attribute wins
// over them, and "!important" is part of the value it follows.
void forEachProperty(const tinyxml2::XMLElement* el, const std::function<void(const char*, const char*)>& visit) {
	for (const tinyxml2::XMLAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
		const char* v = a->Value();
		if (std::strcmp(a->Name(), "style") == 0) {
			forEachDeclaration(v, visit);
			continue;
		}
		std::string value = trimmed(v, v + std::strlen(v));
		visit(a->Name(), value.c_str());
	}
}

bool parseOpacity(const char* value, float* opacity) {
	float v = 0.f;
	const char* end = parseNumber(value, &v);
	if (!end)
		return false;
	if (*end == '%') {
		v /= 100.f;
		end++;
	}
	if (*skipSpaces(end) != '\0')
		return false;
	*opacity = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
	return true;
}

// none or a colour (currentColor and transparent are colours the host's
// parser does not know: mid grey).
static bool parseSimplePaint(const char* value, PaintKind* kind, unsigned int* rgb) {
	if (std::strcmp(value, "none") == 0) {
		*kind = PaintKind::NONE;
		return true;
	}
	*kind = PaintKind::COLOR;
	return parseColor(value, rgb);
}

static bool parsePaint(const char* value, PaintValue* paint) {
	if (std::strncmp(value, "url(", 4) == 0) {
		// As the host's parser reads a reference: one '#' skipped, then up to 63 characters before ')',
		// quotes and all. What follows ')' is not read, so a reference that names no gradient paints
		// nothing.
		const char* s = value + 4;
		if (*s == '#')
			s++;
		const char* close = std::strchr(s, ')');
		size_t length = close ? size_t(close - s) : std::strlen(s);
		PaintValue url;
		url.kind = PaintKind::URL;
		url.url.assign(s, std::min<size_t>(length, 63));
		url.fallback = PaintKind::NONE;
		*paint = url;
		return true;
	}
	PaintValue simple;
	if (!parseSimplePaint(value, &simple.kind, &simple.rgb))
		return false;
	*paint = simple;
	return true;
}

// A list of non-negative lengths. An odd list is repeated to make it even, as
// dashing requires; entries beyond the eight the shape holds are dropped.
static bool parseDashArray(const char* value, const Viewport& vp, Style& style) {
	if (std::strcmp(value, "none") == 0) {
		style.strokeDashCount = 0;
		return true;
	}
	float dashes[16];
	int count = 0;
	float sum = 0.f;
	const char* s = skipSpaces(value);
	while (*s) {
		Length l;
		s = parseLength(s, &l);
		if (!s)
			return false;
		float v = vp.toSize(l);
		if (v < 0.f)
			return false;
		if (count < 8)
			dashes[count++] = v;
		sum += v;
		s = skipSeparator(s);
	}
	if (count == 0 || sum <= 0.f) {
		style.strokeDashCount = 0;
		return true;
	}
	if (count % 2 == 1) {
		for (int i = 0; i < count; i++)
			dashes[count + i] = dashes[i];
		count = count * 2 > 8 ? 8 : count * 2;
	}
	for (int i = 0; i < count; i++)
		style.strokeDashArray[i] = dashes[i];
	style.strokeDashCount = count;
	return true;
}

// The element's own opacity and display. As the host's parser has them, an
// opacity replaces the one its group passed down (it does not multiply), and
// display none hides the element and all below it for good: no later
// display value, here or further down, shows them again.
struct OwnProperties {
	bool hasOpacity = false;
	float opacity = 1.f;
	bool displayNone = false;
};

static void applyProperty(Style& style, OwnProperties& own, const char* name, const char* value, const Viewport& vp) {
	Length l;
	float v = 0.f;
	if (std::strcmp(name, "fill") == 0) {
		parsePaint(value, &style.fill);
	}
	else if (std::strcmp(name, "stroke") == 0) {
		parsePaint(value, &style.stroke);
	}
	else if (std::strcmp(name, "opacity") == 0) {
		own.hasOpacity |= parseOpacity(value, &own.opacity);
	}
	else if (std::strcmp(name, "fill-opacity") == 0) {
		parseOpacity(value, &style.fillOpacity);
	}
	else if (std::strcmp(name, "stroke-opacity") == 0) {
		parseOpacity(value, &style.strokeOpacity);
	}
	else if (std::strcmp(name, "stroke-width") == 0) {
		if (parseLengthValue(value, &l) && vp.toSize(l) >= 0.f)
			style.strokeWidth = vp.toSize(l);
	}
	else if (std::strcmp(name, "stroke-dasharray") == 0) {
		parseDashArray(value, vp, style);
	}
	else if (std::strcmp(name, "stroke-dashoffset") == 0) {
		if (parseLengthValue(value, &l))
			style.strokeDashOffset = vp.toSize(l);
	}
	else if (std::strcmp(name, "stroke-linejoin") == 0) {
		if (std::strcmp(value, "miter") == 0 || std::strcmp(value, "miter-clip") == 0 || std::strcmp(value, "arcs") == 0)
			style.strokeLineJoin = NSVG_JOIN_MITER;
		else if (std::strcmp(value, "round") == 0)
			style.strokeLineJoin = NSVG_JOIN_ROUND;
		else if (std::strcmp(value, "bevel") == 0)
			style.strokeLineJoin = NSVG_JOIN_BEVEL;
	}
	else if (std::strcmp(name, "stroke-linecap") == 0) {
		if (std::strcmp(value, "butt") == 0)
			style.strokeLineCap = NSVG_CAP_BUTT;
		else if (std::strcmp(value, "round") == 0)
			style.strokeLineCap = NSVG_CAP_ROUND;
		else if (std::strcmp(value, "square") == 0)
			style.strokeLineCap = NSVG_CAP_SQUARE;
	}
	else if (std::strcmp(name, "stroke-miterlimit") == 0) {
		const char* end = parseNumber(value, &v);
		if (end && *end == '\0' && v >= 1.f)
			style.miterLimit = v;
	}
	else if (std::strcmp(name, "fill-rule") == 0) {
		if (std::strcmp(value, "nonzero") == 0)
			style.fillRule = NSVG_FILLRULE_NONZERO;
		else if (std::strcmp(value, "evenodd") == 0)
			style.fillRule = NSVG_FILLRULE_EVENODD;
	}
	else if (std::strcmp(name, "display") == 0) {
		if (std::strcmp(value, "none") == 0)
			own.displayNone = true;
	}
	// visibility is not read: the host's parser shows every shape that display does not hide.
}

void applyElementStyle(Style& style, const tinyxml2::XMLElement* el, const Viewport& vp) {
	OwnProperties own;
	forEachProperty(el, [&](const char* name, const char* value) {
		applyProperty(style, own, name, value, vp);
	});
	if (own.hasOpacity)
		style.opacity = own.opacity;
	if (own.displayNone)
		style.displayed = false;
	Xform local;
	const char* transform = el->Attribute("transform");
	if (transform && parseTransformList(transform, &local))
		style.xform = multiply(style.xform, local);
}

} // namespace svgparse
