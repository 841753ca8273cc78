// The stress run's input phases: broken plug-in folders, bad files, CR-LF line ends, mutated instruments, and FIFOs and devices.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace stress {

namespace {

// A module and its panel from the plug-in folder as it stands: one input tried.
Instance buildWithPanel() {
	figures.inputsTried++;
	return buildFromFolder(true);
}

// Builds, draws, runs and removes a module from whatever the plug-in folder
// holds; a module that could not compile must have said so.
void tryInput(const std::string& label, bool compileMustFail = false) {
	const auto started = std::chrono::steady_clock::now();
	Instance instance = buildWithPanel();
	OstrelRackModule* m = instance.module;
	if (m->running.result != 0 && !contains(instance.output, "Csound could not compile")) {
		figures.unexplainedFailures++;
		fail(label + ": the module did not compile and did not say so");
	}
	if (compileMustFail)
		check(m->running.result != 0, label + ": does not compile");
	start(instance);
	for (size_t k = 0; k < m->inputs.size(); k++)
		m->inputs[k].setVoltage(1.f);
	step(512);
	draw(instance);
	discard(instance);
	if (secondsSince(started) > 2)
		std::fprintf(stderr, "stress: %s took %.1f s\n", label.c_str(), secondsSince(started));
#ifdef OSTREL_HAS_LSAN
	// Every later check would report the same leak again: keep the first
	// input that leaked and stop looking.
	if (options.leakCheckEachInput && __lsan_do_recoverable_leak_check()) {
		options.leakCheckEachInput = false;
		std::error_code ec;
		fs::copy_file(folder->csdPath, "stress-leaking-input.csd", fs::copy_options::overwrite_existing, ec);
		fail(label + ": leaks (LeakSanitizer's report is above; the input is kept as stress-leaking-input.csd)");
	}
#endif
}

void tryCsd(const std::string& label, const std::string& text, bool compileMustFail = false) {
	folder->useCsd(text);
	tryInput(label, compileMustFail);
}

bool sameRecords(const std::vector<OstrelControl>& a, const std::vector<OstrelControl>& b) {
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++) {
		if (a[i].type != b[i].type || a[i].channel != b[i].channel || a[i].bounds != b[i].bounds || a[i].range != b[i].range ||
		    a[i].items != b[i].items || a[i].value != b[i].value)
			return false;
	}
	return true;
}

std::vector<OstrelControl> readRecords(const std::string& text) {
	folder->useCsd(text);
	Capture capture;
	std::vector<OstrelControl> records = OstrelParser::getOstrelControlVector(folder->csdPath);
	capture.finish();
	return records;
}

std::string mutate(const std::string& text) {
	static const char* tokens[] = {"bounds(", "range(", "channel(", "text(", "value(", "size(", "colour(", "corners(", ")", "(",
	                               "\"", ",", " ", "\n", "\r", "</", ";", "1e39", "-1e39", "nan", "inf", "-2147483649",
	                               "99999999999", "0x7fffffff", "rslider", "combobox", "cvinput", "cvoutput", "light", "image",
	                               "ksmps = 0\n", "0dbfs = 0\n", "sr = 1\n", "instr 1\n", "endin\n", "exitnow\n"};
	std::string s = text;
	int edits = uniformInt(1, 8);
	for (int e = 0; e < edits && !s.empty(); e++) {
		size_t at = (size_t) uniformInt(0, (int) s.size() - 1);
		switch (uniformInt(0, 4)) {
			case 0: s[at] = (char) uniformInt(0, 255); break;
			case 1: s.erase(at, (size_t) uniformInt(1, 16)); break;
			case 2: s.insert(at, tokens[uniformInt(0, (int) (sizeof(tokens) / sizeof(tokens[0])) - 1)]); break;
			case 3: s.insert(at, s.substr((size_t) uniformInt(0, (int) s.size() - 1), (size_t) uniformInt(1, 64))); break;
			default: s.insert(at, std::string((size_t) uniformInt(1, 4), (char) uniformInt(0, 255))); break;
		}
	}
	return s;
}

} // namespace

void inputPhase() {
	const std::string orchestra = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 32\n0dbfs = 1\n"
	                              "instr 1\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	const std::string example = readFile(std::string(OSTREL_SOURCE_DIR) + "/OstrelRack.csd");

	watchdog->enter("bad plug-in folders", 300);
	folder->removeCsd();
	tryInput("missing .csd", true);
	folder->makeCsdAFolder();
	tryInput("a folder where the .csd should be", true);
	tryCsd("empty file", "", true);
	tryCsd("blank lines only", "\n\n\n\r\n  \n", true);
	tryCsd("options but no orchestra", "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n</CsoundSynthesizer>\n", true);
	// Csound's file reader never returns when, before the closing tag, a
	// carriage return is followed by a NUL byte or ends the file: the module
	// refuses such files before Csound reads them.
	tryCsd("carriage return and NUL before the orchestra", std::string("label x\r\0\n", 10) + orchestra, true);
	tryCsd("a file ending in a carriage return", "label x\r", true);
	tryCsd("carriage return and NUL in the orchestra", withLineEnd(orchestra.substr(0, 60), "\r\n") + std::string("\r\0", 2) + orchestra.substr(60), true);
	for (const char* res : {"res/OstrelRack.svg", "res/Port.svg", "res/Screw.svg", "res/choice.svg", "res/Vera-Bold.ttf"}) {
		// A plug-in folder of its own: the panel keeps its font loaded for
		// the rest of the process, so only a font file never read before
		// can be found missing.
		Folder missing;
		Folder* const shared = folder;
		folder = &missing;
		// An image line first, so that the panel also wants res/choice.svg.
		folder->useCsd("image bounds(0, 0, 20, 20)\n" + example);
		fs::remove(folder->dir + "/" + res);
		Instance instance = buildWithPanel();
		std::string path = folder->dir + "/" + res;
		if (!contains(instance.output, path)) {
			figures.unexplainedFailures++;
			fail(std::string("missing ") + res + ": nothing names the missing file");
		}
		start(instance);
		step(256);
		draw(instance);
		discard(instance);
		folder = shared;
		folder->use();
	}

	watchdog->enter("large and malformed files", 900);
	{
		// Short lines: Csound reads the file by growing its buffer a little at
		// a time, which the sanitizer build makes quadratic in the file size.
		std::string big;
		const char* kinds[] = {"rslider", "button", "checkbox", "combobox", "light", "label", "groupbox", "cvinput", "cvoutput", "screw"};
		for (int i = 0; i < 100000; i++) {
			big += kinds[i % 10];
			if (i % 20 == 0)
				big += " channel(\"c" + std::to_string(i) + "\") bounds(" + std::to_string(i % 400) + ", " + std::to_string(i % 300) + ")";
			else
				big += " x";
			big += "\n";
		}
		tryCsd("100,000-line interface section", big + orchestra);
	}
	{
		std::string mb(1 << 20, 'x');
		tryCsd("megabyte channel name", "rslider bounds(10, 10, 60, 60), channel(\"" + mb + "\")\n" + orchestra);
		tryCsd("megabyte caption", "rslider bounds(10, 10, 60, 60), channel(\"a\"), text(\"" + mb + "\")\n" + orchestra);
		tryCsd("megabyte line of words", "label " + std::string(1 << 20, ' ') + "text(\"a\")\n" + orchestra);
		std::string noNewline;
		while (noNewline.size() < (1u << 20))
			noNewline += "rslider bounds(1,2,3,4), ";
		tryCsd("megabyte without a line end", noNewline, true);
	}
	{
		std::string garbage;
		for (int i = 0; i < (1 << 16); i++)
			garbage += (char) uniformInt(0, 255);
		tryCsd("64 KB of random bytes", garbage, true);
		tryCsd("random bytes before an orchestra", garbage.substr(0, 4096) + "\n" + orchestra);
		tryCsd("NUL bytes in an interface line", std::string("rslider bounds(1, 2, 3, 4), chan\0nel(\"a\"), text(\"b\0c\")\n", 48) + orchestra);
	}
	tryCsd("non-UTF-8 bytes in captions and channels",
	       "form caption(\"\xff\xfe\xc3\x28\") size(120, 380)\n"
	       "rslider bounds(10, 10, 60, 60), channel(\"\xa0\xa1\"), text(\"\xe2\x28\xa1\xf0\x90\x28\xbc\")\n"
	       "label bounds(10, 80, 100, 20), text(\"\xc0\xaf\xed\xa0\x80\xf8\x88\x80\x80\x80\")\n"
	       "combobox bounds(10, 100, 80, 20), channel(\"w\"), text(\"\xff\", \"\xfe\xfe\")\n" +
	           orchestra);

	watchdog->enter("CR-LF line ends", 300);
	for (const std::string& text : validInstruments()) {
		const std::string crlfText = withLineEnd(text, "\r\n");
		std::vector<OstrelControl> lf = readRecords(text);
		std::vector<OstrelControl> crlf = readRecords(crlfText);
		if (!sameRecords(lf, crlf))
			figures.crlfDifferences++;
		tryCsd("CR-LF line ends", crlfText);
	}

	watchdog->enter("mutated instruments", 900);
	std::vector<std::string> instruments = validInstruments();
	for (int i = 0; i < options.mutations; i++)
		tryCsd("mutation " + std::to_string(i), mutate(instruments[(size_t) i % instruments.size()]));
}

} // namespace stress

namespace stress {

// A FIFO, devices and links to them as the plug-in's .csd: opening a FIFO
// blocks until a writer comes and a device may be read for ever, so the module
// refuses each one at once, saying what it is, and keeps an empty, silent panel.
void specialFilesPhase() {
	watchdog->enter("FIFOs and devices as the .csd", 120);
	const double limit = bySanitizer(1, 5);
	struct Special {
		const char* name;
		/** The FIFO's own path, or the device a link points at. */
		std::string target;
		bool link;
		const char* says;
	};
	const std::string fifo = folder->dir + "/orchestra.fifo";
	const Special specials[] = {
		{"a FIFO", "", false, "is a FIFO, not a regular file"},
		{"a link to a FIFO", fifo, true, "is a FIFO, not a regular file"},
		{"a link to /dev/zero", "/dev/zero", true, "is a device, not a regular file"},
		{"a link to /dev/urandom", "/dev/urandom", true, "is a device, not a regular file"},
		{"a link to /dev/null", "/dev/null", true, "is a device, not a regular file"},
	};
	for (const Special& s : specials) {
		const std::string label = std::string("the .csd is ") + s.name;
		folder->removeCsd();
		std::error_code ec;
		fs::remove(fifo, ec);
		bool made = true;
		if (!s.link)
			made = mkfifo(folder->csdPath.c_str(), 0644) == 0;
		else if (s.target == fifo)
			made = mkfifo(fifo.c_str(), 0644) == 0 && symlink(fifo.c_str(), folder->csdPath.c_str()) == 0;
		else
			made = symlink(s.target.c_str(), folder->csdPath.c_str()) == 0;
		if (!check(made, label + ": made"))
			continue;
		const auto started = std::chrono::steady_clock::now();
		Instance instance = buildFromFolder(true);
		const double seconds = secondsSince(started);
		figures.specialFilesTried++;
		OstrelRackModule* m = instance.module;
		if (seconds > limit || m->running.result == 0 || !contains(instance.output, s.says)) {
			figures.specialFilesNotRefused++;
			fail(label + ": not refused at once with a message (" + std::to_string(seconds) + " s)");
		}
		start(instance);
		step(256);
		draw(instance);
		check(m->outputs.empty() && m->lights.empty() && m->inputs.empty(), label + ": the panel stays empty");
		discard(instance);
	}
	folder->removeCsd();
	std::error_code ec;
	fs::remove(fifo, ec);
}

} // namespace stress
