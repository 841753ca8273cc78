// What Files.hpp does the same way on every platform, on top of its platform calls.
#include "Files.hpp"

#include <sstream>

std::string ostrelReadText(const std::string& path) {
	std::ifstream in;
	ostrelOpenInputStream(in, path);
	std::ostringstream text;
	text << in.rdbuf();
	return in ? text.str() : std::string();
}
