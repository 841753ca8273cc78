// What the panel's widget classes share: reading a control record, binding a parameter, the panel font.
// Internal to the widget files; interface thread only.
#pragma once
#include "plugin.hpp"
#include "OstrelParser.hpp"
#include "OstrelRackCompat.hpp"

#include <memory>
#include <string>

// The file of the one font every text on the panel uses.
inline std::string panelFontFile() {
	return rack::asset::plugin(pluginInstance, "res/Vera-Bold.ttf");
}

// The module's quantity of parameter paramId, or NULL when there is none to bind.
inline rack::engine::ParamQuantity* parameterQuantity(rack::engine::Module* module, int paramId) {
	if (!module || paramId < 0 || (size_t) paramId >= module->params.size() || (size_t) paramId >= module->paramQuantities.size())
		return NULL;
	return module->paramQuantities[paramId];
}

// Records always carry 4 bounds, 5 range and 2 size entries; reading through
// these keeps a widget defined even for a record built some other way.
inline float boundsEntry(const OstrelControl& record, size_t i) {
	return i < record.bounds.size() ? (float) record.bounds[i] : 0.f;
}

inline rack::math::Vec boundsPosition(const OstrelControl& record) {
	return rack::math::Vec(boundsEntry(record, 0), boundsEntry(record, 1));
}

inline rack::math::Vec boundsSize(const OstrelControl& record) {
	return rack::math::Vec(boundsEntry(record, 2), boundsEntry(record, 3));
}

/** The widget box of a record's bounds(x, y, width, height). */
inline rack::math::Rect boundsBox(const OstrelControl& record) {
	return rack::math::Rect(boundsPosition(record), boundsSize(record));
}

inline float rangeEntry(const OstrelControl& record, size_t i) {
	return i < record.range.size() ? record.range[i] : 0.f;
}

inline std::string textEntry(const OstrelControl& record, size_t i) {
	return i < record.items.size() ? record.items[i] : std::string();
}

/** A rounded rectangle filled with one colour, as a path of its own. */
inline void fillRoundedRect(NVGcontext* vg, float x, float y, float w, float h, float r, NVGcolor colour) {
	nvgBeginPath(vg);
	nvgRoundedRect(vg, x, y, w, h, r);
	nvgFillColor(vg, colour);
	nvgFill(vg);
}
