// ostrelrack inspect --compile: the module's own compile, through the stand-in
// host, and its first second of playing, with what it tells the host's log
// kept apart from Csound's chatter.
#include "InspectChecks.hpp"
#include "ToolHost.hpp"
#include <headless/HostApp.hpp>
#include "module/LeftOutOpcodes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace inspect {

namespace {

// Standard output and standard error, both into one temporary file while it lives, so that what is printed on each
// keeps its order; take() puts both back and returns what was printed.
class OutputCapture {
public:
	OutputCapture() : file(std::tmpfile()) {
		std::cout.flush();
		std::cerr.flush();
		std::fflush(nullptr);
		if (!file)
			return;
		savedOut = dup(1);
		savedErr = dup(2);
		dup2(fileno(file), 1);
		dup2(fileno(file), 2);
	}
	~OutputCapture() { take(); }
	/** The standard error the capture started from, for a message that must reach it at once. */
	int originalError() const { return savedErr >= 0 ? savedErr : 2; }

	std::string take() {
		std::string text;
		if (!file)
			return text;
		std::cout.flush();
		std::cerr.flush();
		std::fflush(nullptr);
		dup2(savedOut, 1);
		dup2(savedErr, 2);
		close(savedOut);
		close(savedErr);
		std::rewind(file);
		char buffer[4096];
		for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
			text.append(buffer, n);
		std::fclose(file);
		file = nullptr;
		return text;
	}

private:
	std::FILE* file;
	int savedOut = -1, savedErr = -1;
};

// The text of every warning line the host's logger printed: "[0.123 warn FILE:LINE] TEXT".
std::vector<std::string> loggedWarnings(const std::string& printed) {
	std::vector<std::string> warnings;
	std::istringstream lines(printed);
	std::string line;
	while (std::getline(lines, line)) {
		std::string::size_type level = line.find(" warn ");
		std::string::size_type close = line.find("] ");
		if (line.empty() || line[0] != '[' || level == std::string::npos || close == std::string::npos || level > close)
			continue;
		warnings.push_back(line.substr(close + 2));
	}
	return warnings;
}

// A compile that took longer than a module added to a patch waits for it.
std::string slowCompileWarning(double seconds, double deadline) {
	std::ostringstream text;
	text.setf(std::ios::fixed);
	text.precision(1);
	text << "Csound took " << seconds << " s to compile this file; a module added to a patch waits ";
	text.precision(0);
	text << deadline << " s for its compile and is silent until it ends: move slow work (large tables, analysis) "
	     << "out of the header or its first init pass";
	return text.str();
}

// Moves the guard's clock with every frame, so that a step that does not return is said with its sample.
class GuardedFrames : public headless::FrameHook {
public:
	GuardedFrames(tools::StallGuard& guard) : guard(guard) { plugLights = false; }
	void beforeFrame(int64_t i) override {
		if (i > 0)
			guard.stepMoves(first + i);
	}
	void afterFrame(int64_t) override {}
	int64_t first = 0;

private:
	tools::StallGuard& guard;
};

// The module plays its first second as one just added does, its jacks
// unplugged, so that the init and performance errors of the notes that start
// then are said too.
void playFirstSecond(rack::engine::Module* module, tools::StallGuard& guard) {
	const int64_t frames = (int64_t) APP->engine->getSampleRate(), block = 512;
	GuardedFrames hook(guard);
	APP->engine->addModule(module);
	for (int64_t n = 0; n < frames; n += block) {
		hook.first = n;
		guard.stepBegins(n);
		headless::stepEngine(APP->engine, std::min(block, frames - n), &hook);
		guard.stepEnds();
		tools::flushQueuedMessages();
	}
	APP->engine->removeModule(module);
}

} // namespace

CompileResult compileAsTheModuleDoes(const std::string& csd) {
	CompileResult result;
	std::string printed, laidOut;
	double compileSeconds = 0, slowDeadline = 0;
	bool slowerThanTheModuleWaits = false;
	{
		OutputCapture capture;
		headless::initApp();
		tools::Instrument instrument;
		if (tools::openInstrument(csd, &instrument, &result.error)) {
			laidOut = instrument.folder + "/" + instrument.plugin->slug + ".csd";
			tools::StallWording wording;
			wording.stepOption = "";
			wording.abandoned = "inspect stops here";
			tools::StallGuard guard("ostrelrack inspect: " + csd, capture.originalError(), instrument.tempRoot,
			                        tools::DEFAULT_COMPILE_LIMIT, tools::DEFAULT_STEP_LIMIT, wording);
			// The tool waits for the compile as long as its guard allows, so
			// that a slow compile on a busy machine is not taken for a failed
			// one; one slower than a module added to a patch waits for is said.
			const double moduleDeadline = tools::compileWithoutDeadline(instrument);
			guard.compileBegins();
			const auto compileStart = std::chrono::steady_clock::now();
			rack::engine::Module* module = instrument.model->createModule();
			compileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - compileStart).count();
			guard.compileEnds();
			slowerThanTheModuleWaits = compileSeconds > moduleDeadline;
			slowDeadline = moduleDeadline;
			OstrelModuleState state{};
			result.loaded = true;
			result.compiled = instrument.moduleState && instrument.moduleState(module, &state) &&
			                  state.csoundResult == 0 && state.ksmps > 0;
			if (result.compiled)
				playFirstSecond(module, guard);
			delete module;
		}
		if (result.loaded && !result.compiled)
			result.leftOutOpcode = ostrelLeftOutOpcodeNoteOfFile(csd);
		tools::closeInstrument(&instrument);
		headless::destroyApp();
		printed = capture.take();
	}
	std::cerr << printed << std::flush;
	result.messages = loggedWarnings(printed);
	// The module names the copy in the temporary plug-in folder; the author knows the file by its own path, which
	// the report puts before every message already.
	for (std::string& message : result.messages) {
		for (std::string::size_type at; !laidOut.empty() && (at = message.find(laidOut)) != std::string::npos;)
			message.replace(at, laidOut.size(), csd);
		if (message.compare(0, csd.size() + 2, csd + ": ") == 0)
			message.erase(0, csd.size() + 2);
	}
	if (result.compiled && slowerThanTheModuleWaits)
		result.messages.insert(result.messages.begin(), slowCompileWarning(compileSeconds, slowDeadline));
	return result;
}

} // namespace inspect
