#include <Quantity.hpp>

#include <locale>
#include <sstream>

namespace rack {

int Quantity::getDisplayPrecision() {
	return 5;
}

// Both directions read and write numbers in the classic locale, so that a
// comma locale neither changes nor breaks them.
std::string Quantity::getDisplayValueString() {
	std::ostringstream s;
	s.imbue(std::locale::classic());
	s.precision(getDisplayPrecision());
	s << math::normalizeZero(getDisplayValue());
	return s.str();
}

void Quantity::setDisplayValueString(std::string s) {
	std::istringstream in(s);
	in.imbue(std::locale::classic());
	float v;
	if (!(in >> v))
		return;
	char prefix;
	if (in >> prefix) {
		switch (prefix) {
			case 'n': v *= 1e-9f; break;
			case 'u': v *= 1e-6f; break;
			case 'm': v *= 1e-3f; break;
			case 'k': v *= 1e3f; break;
			case 'M': v *= 1e6f; break;
			case 'G': v *= 1e9f; break;
			default: break;
		}
	}
	setDisplayValue(v);
}

std::string Quantity::getString() {
	std::string s = getLabel();
	if (!s.empty())
		s += ": ";
	s += getDisplayValueString() + getUnit();
	return s;
}

} // namespace rack
