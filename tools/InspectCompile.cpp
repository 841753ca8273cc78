// ostrelrack inspect --compile: the module's own compile, through the stand-in
// host, with what it tells the host's log kept apart from Csound's chatter.
#include "InspectChecks.hpp"
#include "ToolHost.hpp"
#include <headless/HostApp.hpp>
#include "module/LeftOutOpcodes.hpp"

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

} // namespace

CompileResult compileAsTheModuleDoes(const std::string& csd) {
	CompileResult result;
	std::string printed, laidOut;
	{
		OutputCapture capture;
		headless::initApp();
		tools::Instrument instrument;
		if (tools::openInstrument(csd, &instrument, &result.error)) {
			laidOut = instrument.folder + "/" + instrument.plugin->slug + ".csd";
			rack::engine::Module* module = instrument.model->createModule();
			OstrelModuleState state{};
			result.loaded = true;
			result.compiled = instrument.moduleState && instrument.moduleState(module, &state) &&
			                  state.csoundResult == 0 && state.ksmps > 0;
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
	// The module names the copy in the temporary plug-in folder; the author knows the file by its own path.
	for (std::string& message : result.messages) {
		for (std::string::size_type at; !laidOut.empty() && (at = message.find(laidOut)) != std::string::npos;)
			message.replace(at, laidOut.size(), csd);
	}
	return result;
}

} // namespace inspect
