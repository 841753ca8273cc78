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

static void dropImportant(std::string& value) {
	size_t bang = value.rfind('!');
	if (bang != std::string::npos && value.compare(bang, std::string::npos, "!important") == 0)
		value = trimmed(value.c_str(), value.c_str() + bang);
}

void forEachProperty(const tinyxml2::XMLElement* el, const std::function<void(const char*, const char*)>& visit) {
	const char* style = nullptr;
	for (const tinyxml2::XMLAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
		if (std::strcmp(a->Name(), "style") == 0) {
			style = a->Value();
			continue;
		}
		const char* v = a->Value();
		std::string value = trimmed(v, v + std::strlen(v));
		visit(a->Name(), value.c_str());
	}
	if (!style)
		return;
	const char* s = style;
	while (*s) {
		const char* end = std::strchr(s, ';');
		if (!end)
			end = s + std::strlen(s);
		const char* colon = static_cast<const char*>(std::memchr(s, ':', size_t(end - s)));
		if (colon) {
			std::string name = trimmed(s, colon);
			std::string value = trimmed(colon + 1, end);
			dropImportant(value);
			if (!name.empty())
				visit(name.c_str(), value.c_str());
		}
		s = *end ? end + 1 : end;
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

// none, currentColor, a colour, or url(#id) with an optional fallback.
static bool parseSimplePaint(const char* value, PaintKind* kind, unsigned int* rgb) {
	if (std::strcmp(value, "none") == 0 || std::strcmp(value, "transparent") == 0) {
		*kind = PaintKind::NONE;
		return true;
	}
	if (equalsIgnoreCase(value, "currentColor")) {
		*kind = PaintKind::CURRENT_COLOR;
		return true;
	}
	if (parseColor(value, rgb)) {
		*kind = PaintKind::COLOR;
		return true;
	}
	return false;
}

static bool parsePaint(const char* value, PaintValue* paint) {
	if (std::strncmp(value, "url(", 4) == 0) {
		const char* close = std::strchr(value, ')');
		if (!close)
			return false;
		std::string ref = trimmed(value + 4, close);
		if (ref.size() >= 2 && (ref.front() == '\'' || ref.front() == '"') && ref.back() == ref.front())
			ref = ref.substr(1, ref.size() - 2);
		if (ref.size() < 2 || ref[0] != '#')
			return false;
		PaintValue url;
		url.kind = PaintKind::URL;
		url.url = ref.substr(1);
		const char* rest = skipSpaces(close + 1);
		if (*rest && !parseSimplePaint(rest, &url.fallback, &url.rgb))
			return false;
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

// The element's own opacity and display, which are not inherited the way
// the other properties are.
struct OwnProperties {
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
	else if (std::strcmp(name, "color") == 0) {
		parseColor(value, &style.color);
	}
	else if (std::strcmp(name, "opacity") == 0) {
		parseOpacity(value, &own.opacity);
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
		if (std::strcmp(value, "inherit") != 0)
			own.displayNone = std::strcmp(value, "none") == 0;
	}
	else if (std::strcmp(name, "visibility") == 0) {
		if (std::strcmp(value, "visible") == 0)
			style.visible = true;
		else if (std::strcmp(value, "hidden") == 0 || std::strcmp(value, "collapse") == 0)
			style.visible = false;
	}
}

void applyElementStyle(Style& style, const tinyxml2::XMLElement* el, const Viewport& vp) {
	OwnProperties own;
	forEachProperty(el, [&](const char* name, const char* value) {
		applyProperty(style, own, name, value, vp);
	});
	style.opacity *= own.opacity;
	if (own.displayNone)
		style.displayed = false;
	Xform local;
	const char* transform = el->Attribute("transform");
	if (transform && parseTransformList(transform, &local))
		style.xform = multiply(style.xform, local);
}

} // namespace svgparse
