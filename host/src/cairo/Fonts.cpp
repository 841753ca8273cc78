// Font faces for text runs: each font file (or block of font bytes) is opened
// with FreeType once per process and wrapped in a Cairo face.
//
// The cache and its FreeType library are never freed. Cairo keeps faces in
// caches of its own past our last reference, and a face must not outlive the
// library it came from, so both live as long as the process.
#include "Raster.hpp"
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace headless {
namespace raster {

namespace {

struct LoadedFont {
	Face face;
	std::string error;
	/** The bytes FreeType reads a font made from memory from. */
	std::vector<unsigned char> data;
};

struct FontCache {
	std::mutex mutex;
	FT_Library library = nullptr;
	bool libraryFailed = false;
	std::map<std::string, std::unique_ptr<LoadedFont>> fonts;
};

FontCache& cache() {
	static FontCache* fontCache = new FontCache;
	return *fontCache;
}

const cairo_user_data_key_t FT_FACE_KEY = {};

void doneFace(void* face) {
	FT_Done_Face((FT_Face) face);
}

std::string freetypeError(FT_Error error) {
	const char* text = FT_Error_String(error);
	return text ? text : "FreeType error " + std::to_string(error);
}

// Fills font from source; called with the cache locked.
void load(FontCache& c, const FontSource& source, LoadedFont& font) {
	std::string what = source.data ? std::string("font \"") + (source.name ? source.name : "") + "\" from memory"
	                               : std::string("font file ") + source.path;
	if (!c.library && !c.libraryFailed) {
		if (FT_Init_FreeType(&c.library) != 0) {
			c.library = nullptr;
			c.libraryFailed = true;
		}
	}
	if (!c.library) {
		font.error = "cannot load " + what + ": FreeType does not start";
		return;
	}
	FT_Face face = nullptr;
	FT_Error error;
	if (source.data) {
		font.data.assign(source.data, source.data + source.dataSize);
		error = FT_New_Memory_Face(c.library, font.data.data(), (FT_Long) font.data.size(), 0, &face);
	}
	else {
		// FreeType says only "cannot open resource"; the system says why.
		FILE* file = std::fopen(source.path, "rb");
		if (!file) {
			font.error = "cannot load " + what + ": " + std::strerror(errno);
			return;
		}
		std::fclose(file);
		error = FT_New_Face(c.library, source.path, 0, &face);
	}
	if (error != 0) {
		font.error = "cannot load " + what + ": " + freetypeError(error);
		return;
	}
	// Outlines as they are, without hinting, as text layout measured them.
	cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
	if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
	    cairo_font_face_set_user_data(cairoFace, &FT_FACE_KEY, face, doneFace) != CAIRO_STATUS_SUCCESS) {
		font.error = "cannot load " + what + ": " + cairo_status_to_string(cairo_font_face_status(cairoFace));
		cairo_font_face_destroy(cairoFace);
		FT_Done_Face(face);
		return;
	}
	font.face.cairoFace = cairoFace;
	font.face.glyphCount = face->num_glyphs;
}

} // namespace

const Face* fontFace(const FontSource& source, std::string* error) {
	bool fromMemory = source.data != nullptr;
	if (!fromMemory && (!source.path || !source.path[0])) {
		*error = std::string("font \"") + (source.name ? source.name : "") + "\" has neither a file nor bytes";
		return nullptr;
	}
	// Bytes from memory stay with their context for its life; name, size and address tell them apart.
	std::string key = fromMemory ? "memory:" + std::string(source.name ? source.name : "") + ":" + std::to_string(source.dataSize) + ":" +
	                                   std::to_string((uintptr_t) source.data)
	                             : "file:" + std::string(source.path);
	FontCache& c = cache();
	std::lock_guard<std::mutex> lock(c.mutex);
	std::unique_ptr<LoadedFont>& font = c.fonts[key];
	if (!font) {
		font.reset(new LoadedFont);
		load(c, source, *font);
	}
	if (!font->face.cairoFace) {
		*error = font->error;
		return nullptr;
	}
	return &font->face;
}

} // namespace raster
} // namespace headless
