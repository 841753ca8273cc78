// What the tool tests read from the ostrelrack program's dump.
#pragma once
#include <sstream>
#include <string>
#include <vector>

namespace ostreltest {

// The dump's lines that start with a sample index, as (index, voltages).
inline std::vector<std::vector<double>> dumpRows(const std::string& text) {
	std::vector<std::vector<double>> rows;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		std::istringstream fields(line);
		std::vector<double> row;
		double v;
		while (fields >> v)
			row.push_back(v);
		if (!row.empty() && fields.eof() && row[0] == (double) rows.size())
			rows.push_back(row);
	}
	return rows;
}

// The dump's field for output k of each sample line: "v", or "v1,v2,..." for a polyphonic output.
inline std::vector<std::string> dumpFields(const std::string& text, size_t k) {
	std::vector<std::string> fields;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		std::istringstream words(line);
		std::string index, word;
		if (!(words >> index) || index != std::to_string(fields.size()))
			continue;
		for (size_t i = 0; i <= k && words >> word; i++) {
		}
		fields.push_back(word);
	}
	return fields;
}

} // namespace ostreltest
