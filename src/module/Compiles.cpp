// The compiles a module starts besides its reloads: the first one, which
// adding the module waits for at most a deadline, and the one for a new
// sample rate, which the service thread starts.
#include "SharedState.hpp"

#include <cmath>
#include <condition_variable>

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_COMPILES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_COMPILES_ASAN 1
#endif
#endif

// The sanitizer build runs Csound's file reading several times slower (its
// buffer grows by small steps, each one copied): large files that compile in a
// second here need tens of seconds there.
#ifdef OSTREL_COMPILES_ASAN
const double OSTREL_COMPILE_DEADLINE_SECONDS = 40.0;
#else
const double OSTREL_COMPILE_DEADLINE_SECONDS = 4.0;
#endif

// ---------------------------------------------------------------------------
// A new sample rate

// Compiles for the rate the engine asked for, and again while the engine asks
// for another one meanwhile; the result waits in pending for the engine thread.
static void compileForRate(std::shared_ptr<OstrelModuleShared> shared) {
	for (;;) {
		float rate = shared->wantedSampleRate.load();
		OstrelCompileRequest request;
		uint64_t generation;
		{
			std::lock_guard<std::mutex> lock(shared->requestMutex);
			request = shared->request;
			generation = shared->requestGeneration;
		}
		OstrelInstance* instance = ostrelPrepareWarmInstance(request, rate, shared->tickets.fetch_add(1) + 1);
		shared->compiledSampleRate.store(rate);
		std::string why;
		if (instance->result != 0 && instance->ksmps > 0) {
			why = "the performance ended in its first block (result " + std::to_string(instance->result) + ")";
			warnLine(request.path + ": at " + formatNumber(rate) + " Hz " + why + "; the module plays on at its former rate");
		}
		else if (instance->result != 0 && !shared->closed.load()) {
			why = instance->messages->firstError();
			if (why.empty())
				why = "Csound could not compile the file";
			warnLine(request.path + ": the compile at " + formatNumber(rate) + " Hz failed; the module plays on at its former rate");
		}
		bool stale;
		{
			std::lock_guard<std::mutex> lock(shared->requestMutex);
			stale = generation != shared->requestGeneration;
		}
		// A reload replaced the file meanwhile: the service thread compiles
		// the new file again at the rate asked for.
		if (stale)
			shared->compiledSampleRate.store(0.f);
		if (shared->closed.load() || instance->result != 0 || stale) {
			// Said like a rate the file's options force, as it plays on the same way.
			if (!why.empty() && !stale)
				shared->status.rateFailed(rate, why);
			delete instance;
		}
		else {
			shared->status.rateFailed(0.f, "");
			shared->status.notice(instance->forcedRateNotice);
			ostrelOfferInstance(shared.get(), instance);
		}
		shared->compiling.store(false);
		if (shared->closed.load() || shared->wantedSampleRate.load() == rate || shared->compiling.exchange(true))
			return;
	}
}

void ostrelFollowRate(const std::shared_ptr<OstrelModuleShared>& shared) {
	// A module that does not play remembers the rate: its next version
	// compiles at it.
	float wanted = shared->wantedSampleRate.load();
	if (wanted > 0.f && wanted != shared->compiledSampleRate.load() && shared->playing.load() && !shared->compiling.exchange(true))
		ostrelStartCompile([shared] { compileForRate(shared); });
}

// ---------------------------------------------------------------------------
// The first compile

namespace {
// The meeting point of the constructing thread and the first compile's worker.
struct FirstCompile {
	std::mutex mutex;
	std::condition_variable done;
	bool finished = false;
	bool abandoned = false;
	OstrelInstance* instance = NULL;
};
} // namespace

// The worker's end: the instance goes to the waiting constructor, or, when it
// gave up waiting, to the engine thread as a late first compile.
static void finishFirstCompile(const std::shared_ptr<FirstCompile>& first, const std::shared_ptr<OstrelModuleShared>& shared,
                               OstrelInstance* instance) {
	std::lock_guard<std::mutex> lock(first->mutex);
	first->finished = true;
	if (!first->abandoned) {
		first->instance = instance;
		first->done.notify_all();
		return;
	}
	if (instance->result == 0 && !shared->closed.load() && shared->playing.load()) {
		// A reload took over meanwhile: the newer version plays on.
		reportLine(rack::logger::INFO_LEVEL, shared->request.path + ": the first compile ended late, after a newer version took over; it is dropped");
		delete instance;
	}
	else if (instance->result == 0 && !shared->closed.load()) {
		reportLine(rack::logger::INFO_LEVEL, shared->request.path + ": the compile ended late; the module starts playing");
		shared->status.play(instance->forcedRateNotice);
		ostrelOfferInstance(shared.get(), instance);
	}
	else {
		delete instance;
	}
}

OstrelInstance* ostrelWaitForFirstCompile(const std::shared_ptr<OstrelModuleShared>& shared, float sampleRate, double deadlineSeconds) {
	const uint64_t ticket = shared->tickets.fetch_add(1) + 1;
	// The worker compiles its own copy: a reload may replace the shared request meanwhile.
	const OstrelCompileRequest request = shared->request;
	if (!std::isfinite(deadlineSeconds))
		return ostrelPrepareInstance(request, sampleRate, ticket);
	// The compile runs on a worker, so that an orchestra whose header or init
	// pass never ends cannot hold the thread adding the module.
	std::shared_ptr<FirstCompile> first = std::make_shared<FirstCompile>();
	ostrelStartCompile([first, shared, request, sampleRate, ticket] {
		finishFirstCompile(first, shared, ostrelPrepareInstance(request, sampleRate, ticket));
	});
	OstrelInstance* instance = NULL;
	{
		std::unique_lock<std::mutex> lock(first->mutex);
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(deadlineSeconds);
		first->done.wait_until(lock, deadline, [&] { return first->finished; });
		if (first->finished)
			instance = first->instance;
		else
			first->abandoned = true;
	}
	return instance;
}
