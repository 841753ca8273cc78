// Selecting the CV records of a control list by exact type.
#include "ParserTestSupport.hpp"

using namespace parsertest;

namespace {

// The constructor argument gives the record its type's defaults, and the two assignments then fix
// the fields that the query tests look at.
OstrelControl record(const std::string& type, const std::string& channel) {
	OstrelControl control(type);
	control.type = type;
	control.channel = channel;
	return control;
}

// Joins the channels with "|" in list order. An empty list gives "", which is what the no-match
// rows below expect.
std::string channelsOf(const std::vector<OstrelControl>& controls) {
	std::string s;
	for (size_t i = 0; i < controls.size(); i++)
		s += (i ? "|" : "") + controls[i].channel;
	return s;
}

TEST(ChannelQueriesTest, SelectsExactTypeInListOrder) {
	// The words "xcvinput" and "cvinputs" both contain "cvinput", so a containment test would
	// return "in1|in2|near|near2" instead of "in1|in2".
	std::vector<OstrelControl> list = {record("cvinput", "in1"), record("rslider", "gain"),
	                                   record("cvoutput", "out1"), record("cvinput", "in2"),
	                                   record("xcvinput", "near"), record("cvinputs", "near2"),
	                                   record("cvoutput", "out2")};
	const struct {
		const char* type;
		const char* channels;
	} cases[] = {
		{"cvinput", "in1|in2"},
		{"cvoutput", "out1|out2"},
		{"CVINPUT", ""},  // case-sensitive
		{"cv", ""},       // not a substring test
		{"", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(channelsOf(OstrelParser::getAudioChannels(list, c.type)), c.channels) << c.type;
	EXPECT_TRUE(OstrelParser::getAudioChannels(std::vector<OstrelControl>(), "cvinput").empty());
}

TEST(ChannelQueriesTest, ReturnsIndependentCopies) {
	std::vector<OstrelControl> list = {record("cvinput", "in1")};
	std::vector<OstrelControl> inputs = OstrelParser::getAudioChannels(list, "cvinput");
	ASSERT_EQ(inputs.size(), 1u);
	inputs[0].channel = "changed";
	// Index 0 exists because a cvinput starts with one empty entry. That entry must still be empty
	// in the list, shown as "[]".
	inputs[0].items[0] = "changed";
	EXPECT_EQ(list[0].channel, "in1");
	EXPECT_EQ(entries(list[0].items), "[]");
}

} // namespace
