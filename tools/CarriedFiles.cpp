#include "CarriedFiles.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace tools {

namespace {

// Csound's own limit on nested includes is far below this; it only stops a file that includes itself by a name
// the walk does not recognise as the same file.
const int MAX_INCLUDE_DEPTH = 64;

// A name in a file's text: the text between its delimiters, and whether an #include gave it.
struct Name {
	std::string text;
	bool included;
};

// The names in text: every #include's, and every double-quoted string outside comments and {{ }} strings.
std::vector<Name> namesIn(const std::string& text) {
	std::vector<Name> names;
	const size_t n = text.size();
	// The end of the line at or after i.
	auto lineEnd = [&](size_t i) { return std::min(text.find('\n', i), n); };
	for (size_t i = 0; i < n;) {
		const char c = text[i];
		if (c == ';' || text.compare(i, 2, "//") == 0)
			i = lineEnd(i);
		else if (text.compare(i, 2, "/*") == 0)
			i = std::min(text.find("*/", i + 2), n - 2) + 2;
		else if (text.compare(i, 2, "{{") == 0)
			i = std::min(text.find("}}", i + 2), n - 2) + 2;
		else if (text.compare(i, 8, "#include") == 0) {
			// The first character after the blanks opens the name, and the same character closes it.
			size_t at = text.find_first_not_of(" \t", i + 8);
			const size_t end = lineEnd(i);
			if (at < end) {
				const size_t close = text.find(text[at], at + 1);
				if (close < end)
					names.push_back(Name{text.substr(at + 1, close - at - 1), true});
			}
			i = end;
		}
		else if (c == '"') {
			std::string name;
			size_t at = i + 1;
			for (; at < n && text[at] != '"' && text[at] != '\n'; at++) {
				if (text[at] == '\\' && at + 1 < n && text[at + 1] != '\n')
					at++;
				name += text[at];
			}
			if (at < n && text[at] == '"')
				names.push_back(Name{name, false});
			i = at + 1;
		}
		else
			i++;
	}
	return names;
}

// Walks the .csd and what it includes, gathering what they name.
struct Walk {
	fs::path folder;
	std::string csd;
	std::vector<CarriedFile>* files;
	std::set<std::string> taken;
	std::vector<std::string> refused;

	void refuse(const std::string& why) {
		if (std::find(refused.begin(), refused.end(), why) == refused.end())
			refused.push_back(why);
	}

	// The file read from text at `from` (its path from the .csd's folder; the .csd itself is ""), and its names.
	void walk(const fs::path& file, const fs::path& from, int depth) {
		std::ifstream in(file, std::ios::binary);
		const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		const std::string namer = from.empty() ? csd : from.string();
		for (const Name& name : namesIn(text)) {
			if (name.text.empty())
				continue;
			std::error_code ec;
			const fs::path named(name.text);
			if (named.is_absolute()) {
				if (fs::is_regular_file(named, ec))
					refuse("\"" + name.text + "\" in " + namer + " is an absolute path");
				continue;
			}
			// Csound looks for an include beside the file that includes it, then beside the .csd; anything
			// else beside the .csd.
			fs::path relative = named.lexically_normal();
			if (name.included && !from.parent_path().empty() && fs::is_regular_file(folder / from.parent_path() / named, ec))
				relative = (from.parent_path() / named).lexically_normal();
			if (!fs::is_regular_file(folder / relative, ec) || relative == fs::path(csd).filename())
				continue;
			if (*relative.begin() == "..") {
				refuse("\"" + name.text + "\" in " + namer + " lies outside the .csd's folder");
				continue;
			}
			if (!taken.insert(relative.string()).second)
				continue;
			files->push_back(CarriedFile{(folder / relative).string(), relative.string()});
			if (name.included && depth < MAX_INCLUDE_DEPTH)
				walk(folder / relative, relative, depth + 1);
		}
	}
};

} // namespace

std::string findCarriedFiles(const std::string& csd, std::vector<CarriedFile>* files) {
	files->clear();
	std::error_code ec;
	Walk walk{fs::absolute(csd, ec).parent_path(), csd, files, {}, {}};
	walk.walk(csd, "", 0);
	if (walk.refused.empty())
		return "";
	std::string text = csd + " reads files that a bundle cannot carry beside it: ";
	for (size_t i = 0; i < walk.refused.size(); i++)
		text += (i ? "; " : "") + walk.refused[i];
	return text + ". Put each in the .csd's folder or a folder below it and name it by its path from there "
	              "(\"sounds/loop.wav\"), so that the bundle takes it along";
}

} // namespace tools
