// Widgets drawn into a recording context and compared call by call with
// tables, plus small host modules to bind them to.
#pragma once
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <headless/Drawing.hpp>
#include <headless/HostApp.hpp>
#include <headless/RecordingBackend.hpp>

#include "CaseName.hpp"
#include "PluginUnderTest.hpp"
#include "StdoutCapture.hpp"
#include "../../src/OstrelRackWidget.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace ostreltest {

/** One expected draw call: its name, its numeric arguments, and (when given) its string argument. */
struct ExpectedCall {
	std::string name;
	std::vector<float> args;
	const char* text = nullptr;
	/** False for calls whose arguments the table leaves to another check (a paint's matrix, say). */
	bool checkArgs = true;

	ExpectedCall(std::string name, std::vector<float> args = {}, const char* text = nullptr)
	    : name(std::move(name)), args(std::move(args)), text(text) {}

	/** A call checked by name only. */
	static ExpectedCall anyArgs(std::string name) {
		ExpectedCall c(std::move(name));
		c.checkArgs = false;
		return c;
	}

	std::string str() const {
		std::ostringstream s;
		s << name << "(";
		if (!checkArgs)
			return s.str() + "...)";
		for (size_t i = 0; i < args.size(); i++)
			s << (i ? ", " : "") << args[i];
		if (text)
			s << (args.empty() ? "" : ", ") << '"' << text << '"';
		s << ")";
		return s.str();
	}
};

/** A colour's four arguments, from byte components. */
inline std::vector<float> rgba(int r, int g, int b, int a) {
	return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

inline std::vector<float> rgba(NVGcolor c) {
	return {c.r, c.g, c.b, c.a};
}

/** Concatenated argument lists, for calls taking numbers and colours. */
inline std::vector<float> join(std::vector<float> a, const std::vector<float>& b) {
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

/** Whether two recorded numbers agree to within 4 units in the last place (NaN never agrees). */
inline bool sameFloat(float actual, float expected) {
	return ::testing::Value(actual, ::testing::FloatEq(expected));
}

/** Compares the recorded calls with the table, in order; on a mismatch reports the call and the whole recording. */
inline ::testing::AssertionResult callsMatch(const std::vector<headless::RecordedCall>& calls, const std::vector<ExpectedCall>& expected) {
	std::ostringstream problems;
	size_t n = std::min(calls.size(), expected.size());
	for (size_t i = 0; i < n; i++) {
		const headless::RecordedCall& c = calls[i];
		const ExpectedCall& e = expected[i];
		bool ok = c.name == e.name && (!e.checkArgs || c.args.size() == e.args.size());
		for (size_t k = 0; ok && e.checkArgs && k < e.args.size(); k++)
			ok = sameFloat(c.args[k], e.args[k]);
		if (ok && e.text)
			ok = c.text() == e.text;
		if (!ok)
			problems << "  call " << i << ": expected " << e.str() << "\n           got " << c.str() << "\n";
	}
	if (calls.size() != expected.size())
		problems << "  " << calls.size() << " calls recorded, " << expected.size() << " expected\n";
	if (problems.str().empty())
		return ::testing::AssertionSuccess();
	std::ostringstream all;
	for (const headless::RecordedCall& c : calls)
		all << "    " << c.str() << "\n";
	return ::testing::AssertionFailure() << "\n" << problems.str() << "  recorded:\n" << all.str();
}

/** True when every numeric argument of every call is finite. */
inline bool allArgumentsFinite(const std::vector<headless::RecordedCall>& calls, std::string* firstBad = nullptr) {
	for (const headless::RecordedCall& c : calls) {
		for (float a : c.args) {
			if (!std::isfinite(a)) {
				if (firstBad)
					*firstBad = c.str();
				return false;
			}
		}
	}
	return true;
}

/** A record as the reader would start it for `type`: the type's defaults, and the type itself. */
inline OstrelControl defaults(const std::string& type) {
	OstrelControl record(type);
	record.type = type;
	return record;
}

/** A record as the reader would start it for `type`, placed at bounds. */
inline OstrelControl makeRecord(const std::string& type, int x, int y, int w, int h) {
	OstrelControl record = defaults(type);
	record.bounds = {x, y, w, h};
	return record;
}

/** The handle every panel text is drawn with. */
inline float fontHandle() {
	return (float) APP->window->loadFont(rack::asset::plugin(pluginInstance, "res/Vera-Bold.ttf"))->handle;
}

/** A bare host module with `count` parameters, each configured over min..max. */
struct HostModule : rack::engine::Module {
	HostModule(int count, float min = 0.f, float max = 1.f, int lightCount = 0) {
		config(count, 0, 0, lightCount);
		for (int i = 0; i < count; i++)
			configParam(i, min, max, min);
	}
};

/** Widgets drawn with a recorder attached to the window's context. */
class WidgetTest : public ::testing::Test {
protected:
	headless::RecordingBackend recorder;

	void SetUp() override {
		pluginUnderTest();
		useBuiltPlugin();
		headless::setBackend(vg(), &recorder);
	}
	void TearDown() override {
		headless::setBackend(vg(), nullptr);
		useBuiltPlugin();
	}

	static NVGcontext* vg() { return APP->window->vg; }

	/** Draws the widget in its own coordinates and returns what it called, nothing else. */
	template <class W>
	const std::vector<headless::RecordedCall>& drawn(W* widget, rack::math::Vec size) {
		recorder.clear();
		rack::widget::Widget::DrawArgs args;
		args.vg = vg();
		args.clipBox = rack::math::Rect(rack::math::Vec(), size);
		widget->draw(args);
		return recorder.calls();
	}
};

} // namespace ostreltest
