// The module's construction, its parameters, reloading its file and its
// status line: the constructing thread and the interface thread.
#include "OstrelRackModule.hpp"
#include "../OstrelRackWidget.hpp"
#include "LeftOutOpcodes.hpp"
#include "SourceFile.hpp"
#include "../platform/ThreadSignals.hpp"

#include <algorithm>
#include <cmath>
#include <map>

double OstrelRackModule::compileDeadlineSeconds = OSTREL_COMPILE_DEADLINE_SECONDS;

// Looking twice a second costs one stat() call per module on the interface
// thread, far less than a watching thread per module would.
static const std::chrono::milliseconds FILE_LOOK_PERIOD(500);

// ---------------------------------------------------------------------------
// Parameters

bool ostrelValueText(const std::string& kind, const std::vector<std::string>& texts, float v, std::string* text) {
	if (kind == "combobox" && !texts.empty()) {
		float index = std::isfinite(v) ? std::floor(v - 1.f) : 0.f;
		index = std::min(std::max(index, 0.f), (float) texts.size() - 1.f);
		*text = texts[(size_t) index];
		return true;
	}
	if (kind == "button" || kind == "checkbox") {
		const int n = std::isfinite(v) && v >= 1.f ? 1 : 0;
		*text = texts.size() >= 2 ? texts[(size_t) n] : n ? "on" : "off";
		return true;
	}
	return false;
}

// The text of each whole value from the range's minimum on, as the switch's
// labels; no more than the texts can tell apart (past the last entry a
// combobox shows its last one), so that a wide range makes no long list.
static std::vector<std::string> switchLabels(const OstrelControl& control, const OstrelParameterBounds& bounds) {
	std::vector<std::string> labels;
	const double count = std::min((double) bounds.max - bounds.min + 1.0, (double) std::max<size_t>(2, control.items.size() + 1));
	std::string text;
	for (int i = 0; i < (int) count; i++) {
		if (ostrelValueText(control.type, control.items, bounds.min + (float) i, &text))
			labels.push_back(text);
	}
	return labels;
}

// A parameter configured from its record, of the quantity type Q.
template <class Q>
static Q* configureFrom(rack::engine::Module* m, int j, const OstrelControl& control, const std::string& label) {
	// Rack v1's configParam returns nothing: the quantity is read back.
	m->configParam<Q>(j, control.range[0], control.range[1], control.range[2], label, "", 0.f, 1.f, 0.f);
	Q* quantity = static_cast<Q*>(m->paramQuantities[(size_t) j]);
	quantity->kind = control.type;
	quantity->texts = control.items;
	return quantity;
}

// The name a parameter's tooltip gives it: the caption of a knob or checkbox,
// else its channel; "" leaves the host's "#N".
static std::string parameterLabel(const OstrelControl& control) {
	if ((control.type == "rslider" || control.type == "checkbox") && !control.items.empty() &&
	    !OstrelParser::trim(control.items[0], " \t\r\n").empty())
		return control.items[0];
	return control.channel;
}

namespace {
// A module that only describes parameters. configParam() also sets the value
// of the parameter it describes, and the engine thread reads the values of a
// running module: so the module's parameters are described here, and the
// quantities then move over, on the interface thread that reads them.
struct ParameterDescriptions : rack::engine::Module {
	explicit ParameterDescriptions(int count) { config(count, 0, 0, 0); }

	/** Moves the quantity of parameter j to `owner`, in place of the one it had. */
	void moveTo(rack::engine::Module* owner, int j) {
		rack::engine::ParamQuantity* quantity = paramQuantities[(size_t) j];
		paramQuantities[(size_t) j] = NULL;
		quantity->module = owner;
		std::swap(owner->paramQuantities[(size_t) j], quantity);
		delete quantity;
	}
};
} // namespace

void OstrelRackModule::configureParameters(const std::vector<OstrelControl>& records, const OstrelLayout& layout) {
	// The host's patch, reset and randomize code reads one quantity per
	// parameter, so the quantity list keeps the parameter list's length: the
	// parameters the .csd describes are configured from it, the rest as
	// config() left them.
	const std::vector<size_t>& parameterRecords = layout.parameters();
	const int configured = (int) parameterRecords.size();
	// Parameters an earlier version of the file described go back to config()'s default.
	const int described = std::max(configured, configuredParameters);
	ParameterDescriptions descriptions(described);
	for (int j = 0; j < configured; j++) {
		const OstrelControl& control = records[parameterRecords[(size_t) j]];
		const OstrelParameterBounds bounds = OstrelParameterBounds::of(control);
		rack::engine::ParamQuantity* quantity = NULL;
		if (control.type == "rslider") {
			quantity = configureFrom<OstrelParamQuantity>(&descriptions, j, control, parameterLabel(control));
		}
		else {
			OstrelSwitchQuantity* switchQuantity = configureFrom<OstrelSwitchQuantity>(&descriptions, j, control, parameterLabel(control));
			switchQuantity->labels = switchLabels(control, bounds);
			quantity = switchQuantity;
		}
		// Reset and randomize of the module's own (Rack 2) then give whole values where the panel's would.
		if (bounds.whole)
			ostrel::snapToWholeValues(quantity);
	}
	for (int j = 0; j < described; j++)
		descriptions.moveTo(this, j);
	configuredParameters = configured;
	// A parameter without a control keeps its value through reset and randomize, as it does on the panel.
	for (size_t j = (size_t) configured; j < paramQuantities.size(); j++)
		ostrel::keepFromResetAndRandomize(paramQuantities[j]);
	const int unplaced = layout.unplacedParameters;
	if (unplaced > 0) {
		warnLine("The interface section describes " + std::to_string(configured + unplaced) + " parameter controls; only the first " +
		         std::to_string(params.size()) + " become parameters");
	}
}

// The name of a jack or lamp in the host's tooltips: its caption, else its channel.
static std::string channelLabel(const OstrelControl& control) {
	if (!control.items.empty() && !OstrelParser::trim(control.items[0], " \t\r\n").empty())
		return control.items[0];
	return control.channel;
}

// Names every jack and lamp after its record (Rack 2 shows the names in its tooltips).
static void nameJacksAndLights(OstrelRackModule* m) {
	const OstrelLayout& layout = m->layout;
	for (size_t k = 0; k < layout.inputs().size() && k < m->inputs.size(); k++)
		ostrel::nameInput(m, (int) k, channelLabel(m->controls[layout.inputs()[k]]));
	for (size_t k = 0; k < layout.outputs().size() && k < m->outputs.size(); k++)
		ostrel::nameOutput(m, (int) k, channelLabel(m->controls[layout.outputs()[k]]));
	for (size_t k = 0; k < layout.lights().size() && k < m->lights.size(); k++)
		ostrel::nameLight(m, (int) k, channelLabel(m->controls[layout.lights()[k]]));
}

// ---------------------------------------------------------------------------
// Construction

// Why Csound did not compile `text`: an opcode this build leaves out, which
// Csound reports as no more than a syntax error, else Csound's first error.
static std::string whyNotCompiled(const OstrelInstance& instance, const std::string& text) {
	const std::string leftOut = ostrelLeftOutOpcodeNote(text);
	return leftOut.empty() ? instance.messages->firstError() : leftOut;
}

// The status line after the first compile.
static void noteFirstCompile(OstrelRackModule* m) {
	if (m->running.result != 0) {
		const std::string& refusal = m->shared->request.refusal;
		const std::string why = !refusal.empty() ? refusal : whyNotCompiled(m->running, ostrelTextOf(m->shared->request.text));
		m->shared->status.fail(why.empty() ? "Csound could not compile" : "Csound could not compile: " + why);
	}
	m->shared->status.notice(m->running.forcedRateNotice);
}

// The module stays silent with its panel; the worker is left to it, and a
// compile that ends late is taken up at a block boundary.
static void noteLateFirstCompile(OstrelRackModule* m) {
	const std::string seconds = formatNumber(OstrelRackModule::compileDeadlineSeconds);
	m->shared->awaitingLateCompile.store(true);
	m->shared->status.fail("Csound has not finished compiling after " + seconds + " s; the module is silent");
	warnLine(m->shared->request.path + ": Csound has not finished compiling after " + seconds +
	         " s: the orchestra's header or an init pass loops for ever or takes too long. The module stays silent; it starts "
	         "playing if the compile ends");
}

// The constructor and the destructor run on a thread of the host's: the
// interface lines, the compile's messages (and, without a deadline, Csound's
// init pass), Csound's last words as it is destroyed and the files it closes
// all write from it. A write into a pipe whose reader has gone fails meanwhile,
// and the thread's signals are the host's again once they return.
OstrelRackModule::OstrelRackModule() {
	OstrelBrokenPipesFailWrites brokenPipesFail;
	begin(pluginInstance->path + "/" + pluginInstance->slug + ".csd", NULL, true);
}

void OstrelRackModule::begin(const std::string& path, const OstrelSourceText& copy, bool compile) {
	shapes++;
	shared = std::make_shared<OstrelModuleShared>();
	OstrelCompileRequest& request = shared->request;
	request.path = path;

	ostrelSourceStamp(request.path, fileStamp);
	lastFileLook = std::chrono::steady_clock::now();
	if (copy) {
		request.text = copy;
		controls = OstrelParser::getOstrelControlVectorFromText(*copy);
	}
	else {
		bool readable = false;
		request.refusal = ostrelSourceRefusal(request.path, &readable);
		if (!request.refusal.empty())
			warnLine(request.refusal);
		// A file that is not a regular one is not read at all: the panel stays
		// empty. One past the size limit is not read whole: its text stays NULL.
		if (readable) {
			request.text = ostrelReadSource(request.path);
			controls = OstrelParser::getOstrelControlVector(request.path);
		}
	}
	request.version = shared->versions.fetch_add(1) + 1;

	layout = OstrelLayout::of(controls);
	const int inputCount = (int) layout.inputs().size(), outputCount = (int) layout.outputs().size();
	const int lightCount = (int) layout.lights().size();
	const bool first = params.empty();
	// Once, with the file's counts: Rack 2 sizes its port and light
	// descriptions here and allows no second call. A module shaped again
	// before the engine takes it up (a patch's own orchestra) resizes them.
	if (first)
		config(OSTREL_PARAMETER_COUNT, inputCount, outputCount, lightCount);
	else
		ostrel::resizePortsAndLights(this, inputCount, outputCount, lightCount);
	configureParameters(controls, layout);
	// Nothing runs the module yet: its parameters start at their defaults,
	// or keep the values a patch gave them.
	for (int j = 0; first && j < configuredParameters; j++)
		params[(size_t) j].setValue(paramQuantities[(size_t) j]->getDefaultValue());
	nameJacksAndLights(this);

	request.controls = controls;
	request.layout = layout;
	request.inputs = inputs.data();
	request.outputs = outputs.data();
	const float sampleRate = (APP && APP->engine) ? APP->engine->getSampleRate() : 0.f;
	shared->compiledSampleRate.store(sampleRate);

	ostrelServeModule(shared);
	if (!compile)
		return;
	OstrelInstance* instance = ostrelWaitForFirstCompile(shared, sampleRate, compileDeadlineSeconds);
	if (!instance) {
		noteLateFirstCompile(this);
		return;
	}
	std::swap(running, *instance);
	delete instance;
	shared->playing.store(running.result == 0);
	shared->playingSampleRate.store(running.sampleRate);
	noteFirstCompile(this);
}

void OstrelRackModule::release() {
	shared->closed.store(true);
	ostrelReportEnd(shared.get());
	std::vector<OstrelInstance*> gone = {shared->pending.exchange(NULL), shared->reloaded.exchange(NULL), shared->retired.exchange(NULL)};
	// A step that never returned still runs in this instance on the engine
	// thread: it is left as it is, never touched again, with the messages its
	// step may still report into.
	if (shared->stepClock.load() & 1) {
		warnLine(shared->request.path + ": the module is removed while its performance step still runs; its Csound instance is left behind");
		running.csound.release();
		running.messages.release();
	}
	else if (running.csound) {
		gone.push_back(new OstrelInstance);
		std::swap(running, *gone.back());
	}
	// Csound's cleanup may take long (an opcode's library that waits as it
	// closes): it runs on a thread of its own, so that the host's thread that
	// removes the module does not wait for it. A program that waits as long as
	// Csound takes to compile waits for it too: Csound's last words (its
	// summary as it is destroyed), then what the orchestra printed last, come
	// out before the module goes.
	if (std::isfinite(compileDeadlineSeconds)) {
		ostrelDestroyElsewhere(gone);
		return;
	}
	for (OstrelInstance* instance : gone) {
		if (instance)
			instance->csound.reset();
		delete instance;
	}
}

OstrelRackModule::~OstrelRackModule() {
	OstrelBrokenPipesFailWrites brokenPipesFail;
	release();
	ostrelFlushMessages();
}

bool OstrelRackModule::hasPendingInstance() const {
	return shared->pending.load() != NULL;
}

int ostrelrackModuleState(rack::engine::Module* module, OstrelModuleState* state) {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	if (!m || !state)
		return 0;
	state->ksmps = m->running.ksmps;
	state->csoundResult = m->running.result;
	state->blocksPerformed = m->blocksPerformed;
	state->zeroDBFS = m->running.zeroDBFS;
	state->initErrors = m->running.messages->initErrors.load();
	state->perfErrors = m->running.messages->perfErrors.load();
	return 1;
}

double ostrelrackSetCompileDeadline(double seconds) {
	const double replaced = OstrelRackModule::compileDeadlineSeconds;
	OstrelRackModule::compileDeadlineSeconds = seconds;
	return replaced;
}

void ostrelrackFlushMessages() {
	ostrelFlushMessages();
}

// ---------------------------------------------------------------------------
// Reloading the file

// The value each parameter record of next starts from, held to its new
// bounds: that of the first parameter of the running file with the same
// channel, else the record's default. The values are read as the host's
// panel reads them, through the engine: the engine thread may be holding one
// to its bounds meanwhile.
std::vector<float> carriedValues(OstrelRackModule* m, const std::vector<OstrelControl>& next, const OstrelLayout& nextLayout) {
	std::map<std::string, float> byChannel;
	const std::vector<size_t>& running = m->layout.parameters();
	for (size_t j = 0; j < running.size() && (int) j < m->configuredParameters; j++)
		byChannel.emplace(m->controls[running[j]].channel, ostrel::getParamValue(m, (int) j));
	std::vector<float> values;
	for (size_t r : nextLayout.parameters()) {
		auto found = next[r].channel.empty() ? byChannel.end() : byChannel.find(next[r].channel);
		values.push_back(OstrelParameterBounds::of(next[r]).hold(found != byChannel.end() ? found->second : next[r].range[2]));
	}
	return values;
}

void OstrelRackModule::watchFile() {
	const auto now = std::chrono::steady_clock::now();
	if (!watchesFile || now - lastFileLook < FILE_LOOK_PERIOD)
		return;
	lastFileLook = now;
	int64_t stamp[2];
	ostrelSourceStamp(shared->request.path, stamp);
	if (stamp[0] == fileStamp[0] && stamp[1] == fileStamp[1])
		return;
	reportLine(rack::logger::INFO_LEVEL, shared->request.path + " changed on disk; reloading it");
	reload();
}

bool OstrelRackModule::isReloading() const {
	return shared->reloading.load();
}

// Why a reload of `next` is refused: the host's cables hold ports by module
// and index, and its panel holds one widget per port and light, so the module
// keeps the numbers it was made with, and a file that changes them waits for
// the module to be added again. "" when the numbers are the module's.
std::string ostrelPortsRefusal(const OstrelRackModule* m, const OstrelLayout& next) {
	const size_t counts[3] = {next.inputs().size(), next.outputs().size(), next.lights().size()};
	const size_t have[3] = {m->inputs.size(), m->outputs.size(), m->lights.size()};
	if (counts[0] == have[0] && counts[1] == have[1] && counts[2] == have[2])
		return "";
	auto count = [](size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
	auto three = [&](const size_t* n) { return count(n[0], "CV input") + ", " + count(n[1], "CV output") + " and " + count(n[2], "light"); };
	return "Reload refused: the file now has " + three(counts) + ", the module " + three(have) +
	       "; add the module again to change them. The previous version plays on";
}

// Why the file at path cannot be reloaded before Csound sees it: it is
// missing, unreadable, not a regular file, or has a line end Csound cannot
// read; "" when Csound may compile it.
static std::string reloadRefusal(const std::string& path) {
	std::string refusal = ostrelMissingSource(path);
	if (refusal.empty())
		refusal = ostrelSourceRefusal(path);
	return refusal.empty() ? "" : "Reload failed: " + refusal + "; the previous version plays on";
}

// Compiles the version off the interface thread; its outcome waits for
// finishReload() unless a newer version was started meanwhile.
static void startReloadCompile(const std::shared_ptr<OstrelModuleShared>& shared, const OstrelCompileRequest& request, float rate) {
	const uint64_t ticket = shared->tickets.fetch_add(1) + 1;
	std::shared_ptr<OstrelModuleShared> sharedForWorker = shared;
	ostrelStartCompile([sharedForWorker, request, rate, ticket] {
		OstrelInstance* instance = ostrelPrepareWarmInstance(request, rate, ticket);
		if (sharedForWorker->closed.load() || sharedForWorker->newestReload.load() != request.version)
			delete instance;
		else
			delete sharedForWorker->reloaded.exchange(instance);
	});
}

// The request a reload starts from: the running version's, superseding a
// reload that still compiles, whose outcome is dropped when it ends.
static OstrelCompileRequest supersedingRequest(OstrelRackModule* m) {
	OstrelCompileRequest request;
	{
		std::lock_guard<std::mutex> lock(m->shared->requestMutex);
		request = m->shared->request;
	}
	request.version = m->shared->versions.fetch_add(1) + 1;
	m->shared->newestReload.store(request.version);
	m->shared->reloading.store(false);
	m->reloadControls.clear();
	m->reloadLayout = OstrelLayout();
	m->reloadText.reset();
	return request;
}

void OstrelRackModule::reload() {
	std::string path;
	{
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		path = shared->request.path;
	}
	reloadFile(path);
}

void OstrelRackModule::reloadFile(const std::string& path) {
	OstrelCompileRequest request = supersedingRequest(this);
	request.path = path;
	ostrelSourceStamp(request.path, fileStamp);
	lastFileLook = std::chrono::steady_clock::now();
	const std::string refusal = reloadRefusal(request.path);
	if (!refusal.empty()) {
		shared->status.fail(refusal);
		warnLine(refusal);
		return;
	}
	// A refusal belongs to the reading that found it: this one found none.
	request.refusal.clear();
	request.text = ostrelReadSource(request.path);
	reloadIsCopy = false;
	startReload(request, OstrelParser::getOstrelControlVector(request.path));
}

void OstrelRackModule::reloadCopy(const std::string& path, const OstrelSourceText& text) {
	OstrelCompileRequest request = supersedingRequest(this);
	request.path = path;
	request.refusal.clear();
	request.text = text;
	reloadIsCopy = true;
	startReload(request, OstrelParser::getOstrelControlVectorFromText(*text));
}

void OstrelRackModule::startReload(OstrelCompileRequest& request, std::vector<OstrelControl> next) {
	OstrelLayout nextLayout = OstrelLayout::of(next);
	const std::string refused = ostrelPortsRefusal(this, nextLayout);
	if (!refused.empty()) {
		shared->status.fail(refused);
		warnLine(request.path + ": " + refused);
		return;
	}

	// The new instance starts with the carried-over values in its channels,
	// held to their new ranges before its init pass reads them.
	const std::vector<float> values = carriedValues(this, next, nextLayout);
	for (size_t j = 0; j < values.size(); j++)
		next[nextLayout.parameters()[j]].value = values[j];
	request.controls = next;
	request.layout = nextLayout;
	reloadControls = next;
	reloadLayout = std::move(nextLayout);
	reloadText = request.text;
	reloadPath = request.path;
	float rate = shared->wantedSampleRate.load();
	if (!(rate > 0.f))
		rate = shared->compiledSampleRate.load();
	reloadStarted = std::chrono::steady_clock::now();
	shared->reloading.store(true);
	startReloadCompile(shared, request, rate);
}

// The reloaded version becomes the one a rate change compiles: its records,
// its text and its number. The engine's rate changed while the reload
// compiled: the service thread compiles the new version again at that rate.
static void acceptVersion(OstrelRackModule* m, const OstrelInstance& instance) {
	OstrelModuleShared* shared = m->shared.get();
	{
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		shared->request.controls = m->controls;
		shared->request.layout = m->layout;
		shared->request.text = m->reloadText;
		shared->request.path = m->reloadPath;
		shared->request.refusal.clear();
		shared->request.version = instance.version;
		shared->requestGeneration++;
	}
	m->reloadText.reset();
	const float wanted = shared->wantedSampleRate.load();
	shared->compiledSampleRate.store(wanted > 0.f && wanted != instance.requestedSampleRate ? 0.f : instance.requestedSampleRate);
}

// A reload that failed: the previous version plays on, and the status line says why.
static void noteFailedReload(OstrelRackModule* m, const OstrelInstance& instance) {
	std::string why = instance.ksmps == 0 ? whyNotCompiled(instance, ostrelTextOf(m->reloadText)) : instance.messages->firstError();
	if (why.empty())
		why = instance.csound ? "Csound could not compile the file" : "the performance ended in its first block";
	const std::string line = "Reload failed: " + why + "; the previous version plays on";
	m->shared->status.fail(line);
	warnLine(m->shared->request.path + ": " + line);
}

// A reload compile that runs past the deadline no longer holds the reload:
// the status line says so, a later save reloads as usual, and the compile, if
// it ends while still the newest, is taken up then.
static void noteLateReload(OstrelRackModule* m) {
	const double deadline = OstrelRackModule::compileDeadlineSeconds;
	if (!m->shared->reloading.load() || !std::isfinite(deadline) ||
	    std::chrono::steady_clock::now() - m->reloadStarted < std::chrono::duration<double>(deadline))
		return;
	m->shared->reloading.store(false);
	const std::string line = "Reload: Csound has not finished compiling after " + formatNumber(deadline) +
	                         " s; the previous version plays on, and the new one takes over if its compile ends";
	m->shared->status.fail(line);
	warnLine(m->shared->request.path + ": " + line + ". The orchestra's header or an init pass loops for ever or takes too long");
}

bool OstrelRackModule::finishReload() {
	OstrelInstance* instance = shared->reloaded.exchange(NULL);
	if (!instance) {
		noteLateReload(this);
		return false;
	}
	if (instance->version != shared->newestReload.load()) {
		delete instance;
		return false;
	}
	shared->reloading.store(false);
	if (instance->result != 0) {
		noteFailedReload(this, *instance);
		delete instance;
		return false;
	}

	std::vector<float> values = carriedValues(this, reloadControls, reloadLayout);
	controls.swap(reloadControls);
	reloadControls.clear();
	std::swap(layout, reloadLayout);
	reloadLayout = OstrelLayout();
	const int formerlyConfigured = configuredParameters;
	configureParameters(controls, layout);
	nameJacksAndLights(this);
	// The values are set as a knob sets them, through the engine, while the
	// running instance plays on: the carried ones at once, and again when the
	// engine thread takes the instance up, after the running one's last block
	// held them to its own bounds; those an earlier version of the file
	// described go back to config()'s default.
	for (int j = 0; j < std::max(formerlyConfigured, configuredParameters); j++)
		ostrel::setParamValue(this, j, j < (int) values.size() ? values[(size_t) j] : paramQuantities[(size_t) j]->getDefaultValue());
	instance->startValues = values;
	instance->carriesParameters = true;
	acceptVersion(this, *instance);
	playsCopy = reloadIsCopy;
	copyAwaitingTrust.reset();
	shared->status.play(joinNotices(playsCopy ? copyNotice : "", instance->forcedRateNotice));
	reportLine(rack::logger::INFO_LEVEL, shared->request.path + ": reloaded");
	// A module silent since its compile failed or its performance ended takes
	// the instance up as it would a late first compile.
	shared->awaitingLateCompile.store(true);
	ostrelOfferInstance(shared.get(), instance);
	return true;
}

std::string OstrelRackModule::statusLine() const {
	const bool ended = shared->ended.load(std::memory_order_acquire);
	return shared->status.text(ended, shared->endResult.load(), shared->initError.read(), shared->playingSampleRate.load());
}

rack::plugin::Model* modelOstrelRack = rack::createModel<OstrelRackModule, OstrelRackWidget>("OstrelRack");
