// Where each record of an interface section goes among the module's
// parameters, jacks and lights. Made once from the records when a file is
// read and kept beside them; the module, the panel and the tools number
// records only by reading one.
#pragma once
#include "../OstrelParser.hpp"
#include "Parameters.hpp"

#include <cstddef>
#include <vector>

/** The numbering of one control list: which of the module's lists each record takes an id from, and its id there.
A plain value, copied and swapped whole with the records it was made from; any thread. */
struct OstrelLayout {
	/** What one record takes. */
	struct Slot {
		/** The list the record takes its id from: its kind's (OstrelParser::getControlKinds()), except NONE for a
		record of a parameter kind that is not flagged as a parameter, and for a type word without a kind. */
		OstrelNumbering numbering;
		/** The record's place among the records of that list, counted from 0 in file order; -1 for NONE, and for a
		parameter record past OSTREL_PARAMETER_COUNT, which has no parameter. */
		int id;
	};

	/** Entry r is the slot of record r. */
	std::vector<Slot> slots;
	/** The records of each list, indexed by OstrelNumbering (NONE's stays empty): entry k is the index of the record
	of id k. The parameter list holds only the records that have a parameter. */
	std::vector<size_t> lists[(int) OstrelNumbering::LIGHT + 1];
	/** The parameter records past OSTREL_PARAMETER_COUNT, which have no parameter. */
	int unplacedParameters = 0;

	/** The layout of `records`. */
	static OstrelLayout of(const std::vector<OstrelControl>& records);

	/** The records of one list, in id order. */
	const std::vector<size_t>& list(OstrelNumbering numbering) const { return lists[(int) numbering]; }
	const std::vector<size_t>& parameters() const { return list(OstrelNumbering::PARAMETER); }
	const std::vector<size_t>& inputs() const { return list(OstrelNumbering::CV_INPUT); }
	const std::vector<size_t>& outputs() const { return list(OstrelNumbering::CV_OUTPUT); }
	const std::vector<size_t>& lights() const { return list(OstrelNumbering::LIGHT); }
	/** The parameter id of record r, -1 when it has none. */
	int parameterId(size_t r) const { return slots[r].numbering == OstrelNumbering::PARAMETER ? slots[r].id : -1; }
};
