/*
 * Turns tag names into numeric ids by scanning a table of accepted spellings, ignoring ASCII case.
 */
#include <tag.hpp>

namespace rack {
namespace tag {

// A tag's id is its row index, so inserting, removing or reordering rows renumbers the tags after
// that point. Spellings in one row share an id: "Clock generator" and "Clock" are both 4.
const std::vector<std::vector<std::string>> tagAliases = {
	{"Arpeggiator"},
	{"Attenuator"},
	{"Blank"},
	{"Chorus"},
	{"Clock generator", "Clock"},
	{"Clock modulator"},
	{"Compressor"},
	{"Controller"},
	{"Delay"},
	{"Digital"},
	{"Distortion"},
	{"Drum", "Drums", "Percussion"},
	{"Dual"},
	{"Dynamics"},
	{"Effect"},
	{"Envelope follower"},
	{"Envelope generator"},
	{"Equalizer", "EQ"},
	{"Expander"},
	{"External"},
	{"Filter", "VCF", "Voltage controlled filter"},
	{"Flanger"},
	{"Function generator"},
	{"Granular"},
	{"Hardware clone", "Hardware"},
	{"Limiter"},
	{"Logic"},
	{"Low-frequency oscillator", "LFO", "Low frequency oscillator"},
	{"Low-pass gate", "Low pass gate", "Lowpass gate"},
	{"MIDI"},
	{"Mixer"},
	{"Multiple"},
	{"Noise"},
	{"Oscillator", "VCO", "Voltage controlled oscillator"},
	{"Panning", "Pan"},
	{"Phaser"},
	{"Physical modeling"},
	{"Polyphonic", "Poly"},
	{"Quad"},
	{"Quantizer"},
	{"Random"},
	{"Recording"},
	{"Reverb"},
	{"Ring modulator"},
	{"Sample and hold", "S&H", "Sample & hold"},
	{"Sampler"},
	{"Sequencer"},
	{"Slew limiter"},
	{"Switch"},
	{"Synth voice"},
	{"Tuner"},
	{"Utility"},
	{"Visual"},
	{"Vocoder"},
	{"Voltage-controlled amplifier", "Amplifier", "VCA", "Voltage controlled amplifier"},
	{"Waveshaper"},
};

// Works on its own copy and changes only A-Z, whatever the locale; other bytes, such as those of
// UTF-8 sequences, stay as they are.
static std::string lowercase(std::string s) {
	for (char& c : s) {
		if (c >= 'A' && c <= 'Z')
			c = (char) (c - 'A' + 'a');
	}
	return s;
}

// The whole name must match an alias: "PERCUSSION" gives 11, while "perc" gives -1, as does an
// empty name.
int findId(const std::string& tag) {
	const std::string wanted = lowercase(tag);
	for (size_t id = 0; id < tagAliases.size(); id++) {
		for (const std::string& alias : tagAliases[id]) {
			if (lowercase(alias) == wanted)
				return (int) id;
		}
	}
	return -1;
}

} // namespace tag
} // namespace rack
