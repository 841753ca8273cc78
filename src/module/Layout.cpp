#include "Layout.hpp"

OstrelLayout OstrelLayout::of(const std::vector<OstrelControl>& records) {
	OstrelLayout layout;
	layout.slots.reserve(records.size());
	for (size_t r = 0; r < records.size(); r++) {
		const OstrelControlKind* kind = OstrelParser::findControlKind(records[r].type);
		OstrelNumbering numbering = kind ? kind->numbering : OstrelNumbering::NONE;
		// The flag, not the word, makes a parameter: a record of a parameter
		// kind without it takes no id (and gets no widget).
		if (numbering == OstrelNumbering::PARAMETER && !records[r].isParameter)
			numbering = OstrelNumbering::NONE;
		Slot slot = {numbering, -1};
		std::vector<size_t>& list = layout.lists[(int) numbering];
		if (numbering == OstrelNumbering::PARAMETER && list.size() >= (size_t) OSTREL_PARAMETER_COUNT)
			layout.unplacedParameters++;
		else if (numbering != OstrelNumbering::NONE) {
			slot.id = (int) list.size();
			list.push_back(r);
		}
		layout.slots.push_back(slot);
	}
	return layout;
}
