// linearGradient and radialGradient definitions, and the gradient paints that
// shapes referring to them get.
#pragma once
#include "SvgNumbers.hpp"
#include "SvgTransform.hpp"
#include <nanosvg.h>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace svgparse {

class GradientTable {
public:
	/** Reads every gradient element under root, wherever it stands; of several with one id, the first counts. */
	void collect(const tinyxml2::XMLElement* root);

	/** The paint for url(#id) on a shape whose untransformed outline has
	localBounds and which draws under elementXform. The stops keep their own
	alpha, as the host's parser leaves them; paintOpacity (the fill- or
	stroke-opacity) goes only into the colour a degenerate gradient becomes. A gradient
	paint gets a malloc'ed NSVGgradient whose xform, for now, maps gradient
	space to root user space: a linear gradient runs from (0, 0) to (0, 1) in
	gradient space, a radial one is the unit circle around the origin, and
	fx, fy is its focal point there. A gradient without stops gives no paint,
	and one whose vector or radius is zero the colour of its last stop. false,
	leaving paint alone, when id names no gradient or the gradient cannot
	apply (bounding-box units on an outline without width or height). */
	bool makePaint(const std::string& id, const Xform& elementXform, const float localBounds[4],
	               const Viewport& viewport, float paintOpacity, NSVGpaint* paint) const;

private:
	struct Stop {
		float offset;
		unsigned int rgb;
		float opacity;
	};
	struct Definition {
		bool radial = false;
		std::optional<bool> userSpace; // gradientUnits="userSpaceOnUse"
		std::optional<Xform> transform;
		std::optional<char> spread;
		std::optional<Length> x1, y1, x2, y2, cx, cy, r, fx, fy;
		std::vector<Stop> stops;
		std::string href;
	};
	static Definition read(const tinyxml2::XMLElement* el, bool radial);
	Definition resolve(const Definition& start) const;

	std::unordered_map<std::string, Definition> definitions;
};

} // namespace svgparse
