/*
 * Walks through path data one command at a time and replays it as PathBuilder calls in absolute
 * coordinates. Each round settles the command letter, reads its complete argument group, draws,
 * and records the new current point. The loop's own state (current point, subpath start, last
 * control point, last command) is what relative, closing and smooth commands depend on. Errors
 * leave the loop by break, so the final finish() still stores what was drawn.
 */
#include "SvgPathData.hpp"
#include "SvgNumbers.hpp"
#include <cstring>

namespace svgparse {

static int argumentCount(char command) {
	switch (command) {
		case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
		case 'H': case 'h': case 'V': case 'v': return 1;
		case 'C': case 'c': return 6;
		case 'S': case 's': case 'Q': case 'q': return 4;
		case 'A': case 'a': return 7;
		case 'Z': case 'z': return 0;
		default: return -1;
	}
}

// Arc flags are single digits and may touch what follows ("a1 1 0 1120 20").
static const char* parseFlag(const char* s, float* value) {
	if (*s != '0' && *s != '1')
		return nullptr;
	*value = float(*s - '0');
	return s + 1;
}

static const char* parseArguments(const char* s, char command, float* args, int count) {
	bool arc = (command == 'A' || command == 'a');
	for (int i = 0; i < count; i++) {
		s = skipSeparator(s);
		// In "a1 1 0 1120 20" the flags take one digit each, which leaves 20 and 20 as the end
		// point.
		s = (arc && (i == 3 || i == 4)) ? parseFlag(s, &args[i]) : parseNumber(s, &args[i]);
		if (!s)
			return nullptr;
	}
	return s;
}

void parsePathData(const char* d, PathBuilder& builder) {
	if (!d) {
		builder.finish();
		return;
	}
	float x = 0.f, y = 0.f;            // current point
	float startX = 0.f, startY = 0.f;  // start of the current subpath
	float ctrlX = 0.f, ctrlY = 0.f;    // last control point, for S and T
	char previous = 0;                 // upper-case letter of the last segment
	char command = 0;
	const char* s = skipSpaces(d);
	while (*s) {
		if (argumentCount(*s) >= 0) {
			command = *s++;
		}
		else {
			// Numbers without a letter repeat the last command; after a
			// moveto they are linetos.
			if (command == 0 || command == 'Z' || command == 'z')
				break;
			if (command == 'M')
				command = 'L';
			else if (command == 'm')
				command = 'l';
		}
		bool relative = (command >= 'a' && command <= 'z');
		char upper = relative ? char(command - 'a' + 'A') : command;
		if (previous == 0 && upper != 'M')
			break; // path data must start with a moveto
		float a[7];
		// The whole group is read before anything is drawn, so an incomplete one adds nothing: "L
		// 1 2 3" draws to (1, 2) and stops.
		const char* next = parseArguments(s, command, a, argumentCount(command));
		if (!next)
			break;
		s = next;
		// Taken before x and y change, so all points of a relative command are offset from the
		// same place.
		float ox = relative ? x : 0.f, oy = relative ? y : 0.f;
		switch (upper) {
			case 'M':
				x = a[0] + ox;
				y = a[1] + oy;
				builder.moveTo(x, y);
				startX = x;
				startY = y;
				break;
			case 'L':
				x = a[0] + ox;
				y = a[1] + oy;
				builder.lineTo(x, y);
				break;
			case 'H':
				x = a[0] + ox;
				builder.lineTo(x, y);
				break;
			case 'V':
				y = a[0] + oy;
				builder.lineTo(x, y);
				break;
			case 'C':
				builder.cubicTo(a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy, a[4] + ox, a[5] + oy);
				ctrlX = a[2] + ox;
				ctrlY = a[3] + oy;
				x = a[4] + ox;
				y = a[5] + oy;
				break;
			case 'S': {
				float c1x = x, c1y = y;
				// The first control mirrors the previous one about the current point: with x 10
				// and ctrlX 8 it is 12. After other commands ctrlX is stale, so the current point
				// serves instead.
				if (previous == 'C' || previous == 'S') {
					c1x = 2.f * x - ctrlX;
					c1y = 2.f * y - ctrlY;
				}
				builder.cubicTo(c1x, c1y, a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy);
				ctrlX = a[0] + ox;
				ctrlY = a[1] + oy;
				x = a[2] + ox;
				y = a[3] + oy;
				break;
			}
			case 'Q':
				// The quadratic control is kept, not the raised cubic ones, because T mirrors this
				// one.
				ctrlX = a[0] + ox;
				ctrlY = a[1] + oy;
				x = a[2] + ox;
				y = a[3] + oy;
				builder.quadTo(ctrlX, ctrlY, x, y);
				break;
			case 'T':
				if (previous == 'Q' || previous == 'T') {
					// The mirrored control is stored, so a run of T commands keeps mirroring the
					// latest.
					ctrlX = 2.f * x - ctrlX;
					ctrlY = 2.f * y - ctrlY;
				}
				else {
					ctrlX = x;
					ctrlY = y;
				}
				x = a[0] + ox;
				y = a[1] + oy;
				builder.quadTo(ctrlX, ctrlY, x, y);
				break;
			case 'A':
				x = a[5] + ox;
				y = a[6] + oy;
				builder.arcTo(a[0], a[1], a[2], a[3] != 0.f, a[4] != 0.f, x, y);
				break;
			case 'Z':
				builder.closePath();
				// Drawing goes on from the subpath's start.
				x = startX;
				y = startY;
				// Gives commands after Z a current point to draw from. If none draws, the builder
				// drops this lone point.
				builder.moveTo(x, y);
				break;
		}
		// Set after drawing, since S and T need the command before their own.
		previous = upper;
		s = skipSpaces(s);
	}
	builder.finish();
}

} // namespace svgparse
