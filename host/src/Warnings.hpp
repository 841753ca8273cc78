// Messages printed to stderr once each, for the drawing context and for the
// Cairo backend. Private to the host.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace headless {

/** Messages printed to stderr once per owner (a drawing context, a backend). */
struct Warnings {
	std::vector<std::string> printed;

	/** Prints message to stderr the first time it comes up. */
	void once(const std::string& message) {
		if (std::find(printed.begin(), printed.end(), message) != printed.end())
			return;
		printed.push_back(message);
		std::fprintf(stderr, "%s\n", message.c_str());
	}

	/** once("not supported by this host: <what>"). */
	void unsupported(const std::string& what) { once("not supported by this host: " + what); }
};

} // namespace headless
