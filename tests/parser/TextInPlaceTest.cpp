// An orchestra held in memory (the copy a patch carries) is read in place:
// reading its interface section costs the section, not another copy of the
// whole text.
#include "ParserTestSupport.hpp"

#include <sys/resource.h>

namespace {

/** The process's peak resident memory so far, in MB. */
double peakMb() {
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss / 1024.0;
}

TEST(TextInPlace, ReadingAnOrchestraHeldInMemoryCopiesNoneOfIt) {
	// A small orchestra, then 128 MB of blanks after its closing tag, every page of them touched.
	std::string text = "cvinput bounds(10, 10, 24, 24), channel(\"in\")\n"
	                   "<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n</CsoundSynthesizer>\n";
	text.resize(text.size() + ((size_t) 128 << 20), ' ');
	const double before = peakMb();
	ostreltest::StdoutCapture capture;
	const std::vector<OstrelControl> controls = OstrelParser::getOstrelControlVectorFromText(text, false);
	const double grown = peakMb() - before;
	ASSERT_EQ(controls.size(), 1u);
	EXPECT_EQ(controls[0].channel, "in");
	EXPECT_LT(grown, 32.0) << "reading the section took " << grown << " MB more";
}

} // namespace
