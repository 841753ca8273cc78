// Feeds arbitrary bytes to the SVG parser and walks every shape it returns.
#include <nanosvg.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::vector<char> text(data, data + size);
	text.push_back('\0');
	NSVGimage* image = nsvgParse(text.data(), "px", 96.f);
	if (!image)
		return 0;
	float checksum = image->width + image->height;
	for (NSVGshape* shape = image->shapes; shape; shape = shape->next) {
		if (std::memchr(shape->id, '\0', sizeof(shape->id)) == NULL)
			std::abort();
		for (NSVGpath* path = shape->paths; path; path = path->next) {
			// Every path holds a start point and whole cubics.
			if (path->npts < 4 || (path->npts - 1) % 3 != 0)
				std::abort();
			for (int i = 0; i < 2 * path->npts; i++)
				checksum += path->pts[i];
		}
		if (shape->fill.type == NSVG_PAINT_LINEAR_GRADIENT || shape->fill.type == NSVG_PAINT_RADIAL_GRADIENT) {
			if (!shape->fill.gradient || shape->fill.gradient->nstops < 1)
				std::abort();
		}
	}
	(void) checksum;
	nsvgDelete(image);
	return 0;
}
