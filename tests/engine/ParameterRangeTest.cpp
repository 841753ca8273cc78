// What reaches a parameter's channel is finite, inside its record's range, and
// whole for controls that snap and for buttons, checkboxes and comboboxes. The
// parameter itself is held at the block boundary, so the panel shows what
// Csound gets, whichever way the value came: a patch, the host, a script.
#include "EngineFixture.hpp"

#include <cmath>
#include <limits>

using namespace ostreltest;

namespace {

// The parameters of ranges.csd, in file order; the light of the same index echoes each one.
enum { KNOB, SNAP, COMBO, BUTTON, CHECK, FREQ, PARAMETERS };

class ParameterRangeTest : public EngineTest {
protected:
	/** Steps past the next two block boundaries, wherever the block clock stands: the first holds and
	writes the values, the next plays them. */
	void playValues() { step(2 * module->running.ksmps + 1); }
};

TEST_F(ParameterRangeTest, ValuesOutsideTheRangeAreHeldOnThePanelAndInCsound) {
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	struct Case {
		const char* name;
		int parameter;
		float value;
		float held;
	};
	const Case cases[] = {
	    {"knob above", KNOB, 7.f, 1.f},
	    {"knob below", KNOB, -3.f, 0.f},
	    {"knob inside", KNOB, 0.3f, 0.3f},
	    {"knob not a number: its default", KNOB, nan, 0.5f},
	    {"knob infinite", KNOB, inf, 1.f},
	    {"knob minus infinity", KNOB, -inf, 0.f},
	    {"snapping knob rounds", SNAP, 3.4f, 3.f},
	    {"snapping knob rounds up", SNAP, 3.6f, 4.f},
	    {"snapping knob above", SNAP, 11.5f, 10.f},
	    {"combobox between entries", COMBO, 1.697f, 2.f},
	    {"combobox beyond its entries", COMBO, 9.f, 3.f},
	    {"button between", BUTTON, 0.4f, 0.f},
	    {"button above", BUTTON, 7.f, 1.f},
	    {"checkbox between", CHECK, 0.6f, 1.f},
	    {"checkbox not a number", CHECK, nan, 0.f},
	    {"range without a default: below", FREQ, 0.f, 20.f},
	    {"range without a default: above", FREQ, 1e30f, 20000.f},
	};
	OstrelRackModule* m = build("ranges.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	ASSERT_EQ(m->lights.size(), (size_t) PARAMETERS);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		m->params[c.parameter].setValue(c.value);
		playValues();
		EXPECT_EQ(m->params[c.parameter].getValue(), c.held) << "the panel";
		EXPECT_EQ(m->lights[c.parameter].getBrightness(), c.held) << "Csound";
	}
}

// The real host's patch loading sets values without clamping: a patch saved
// before an author narrowed a range, or holding 1e300 (infinity as a float).
TEST_F(ParameterRangeTest, APatchWithValuesOutsideTheRangesPlaysThemHeld) {
	OstrelRackModule* m = build("ranges.csd");
	json_t* patch = headless::saveModule(m);
	json_t* params = json_object_get(patch, "params");
	ASSERT_TRUE(json_is_array(params));
	const double saved[PARAMETERS] = {7.0, 2.5, 9.0, 0.5, -4.0, 1e300};
	const float held[PARAMETERS] = {1.f, 3.f, 3.f, 1.f, 0.f, 20000.f};
	for (size_t i = 0; i < json_array_size(params); i++) {
		json_t* p = json_array_get(params, i);
		json_int_t id = json_integer_value(json_object_get(p, "id"));
		if (id < PARAMETERS)
			json_object_set_new(p, "value", json_real(saved[id]));
	}
	buildFromCsd(readFile(fixture("engine/ranges.csd")));
	headless::loadModule(module.get(), patch);
	json_decref(patch);
	playValues();
	for (int j = 0; j < PARAMETERS; j++) {
		EXPECT_EQ(module->params[j].getValue(), held[j]) << "parameter " << j;
		EXPECT_EQ(module->lights[j].getBrightness(), held[j]) << "light " << j;
	}
}

// Whatever the stand-in's randomize draws, Csound gets whole values for the
// whole kinds and values inside every range; reset brings back the defaults,
// held to their range.
TEST_F(ParameterRangeTest, RandomizeAndResetReachCsoundInsideTheRanges) {
	OstrelRackModule* m = build("ranges.csd");
	for (int round = 0; round < 20; round++) {
		APP->engine->randomizeModule(m);
		playValues();
		for (int j = 0; j < PARAMETERS; j++) {
			const OstrelParameterBounds& b = m->running.parameterBounds[(size_t) j];
			float got = m->lights[j].getBrightness();
			ASSERT_GE(got, b.min) << "parameter " << j;
			ASSERT_LE(got, b.max) << "parameter " << j;
			if (j != KNOB && j != FREQ) {
				ASSERT_EQ(got, std::round(got)) << "parameter " << j;
			}
			ASSERT_EQ(m->params[j].getValue(), got) << "parameter " << j;
		}
	}
	APP->engine->resetModule(m);
	playValues();
	const float defaults[PARAMETERS] = {0.5f, 2.f, 0.f, 0.f, 0.f, 20.f};
	for (int j = 0; j < PARAMETERS; j++)
		EXPECT_EQ(m->lights[j].getBrightness(), defaults[j]) << "parameter " << j;
}

} // namespace
