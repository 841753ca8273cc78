// The status line's wording, and the log's lines of the same facts: the first
// error in a note and the end of a performance. Any thread but the engine's.
#include "SharedState.hpp"

void OstrelStatus::fail(const std::string& text) {
	std::lock_guard<std::mutex> lock(mutex);
	failure = text;
}

void OstrelStatus::play(const std::string& notice) {
	std::lock_guard<std::mutex> lock(mutex);
	failure.clear();
	noticeText = notice;
	failedRate = 0.f;
	rateFailure.clear();
}

void OstrelStatus::notice(const std::string& text) {
	std::lock_guard<std::mutex> lock(mutex);
	noticeText = text;
}

void OstrelStatus::runaway(const std::string& text) {
	std::lock_guard<std::mutex> lock(mutex);
	runawayText = text;
}

void OstrelStatus::rateFailed(float rate, const std::string& why) {
	std::lock_guard<std::mutex> lock(mutex);
	failedRate = rate;
	rateFailure = why;
}

std::string OstrelStatus::text(bool ended, int endResult, const std::string& noteError, double playingRate) const {
	std::lock_guard<std::mutex> lock(mutex);
	if (!failure.empty())
		return failure;
	if (!runawayText.empty())
		return runawayText;
	const std::string error = ostrelShortNoteError(noteError);
	if (ended)
		return "Performance ended: " + ostrelEndOfPerformance(endResult) +
		       (error.empty() ? "" : "; first " + ostrelNoteErrorKind(noteError) + ": " + error);
	if (!error.empty())
		return ostrelNoteErrorLine(noteError);
	// In place of the notice, which spoke of the rates before.
	if (failedRate > 0.f) {
		const std::string rate = formatNumber(failedRate);
		return "Plays at " + formatNumber(playingRate) + " Hz in a " + rate + " Hz engine: the compile for " + rate + " Hz failed: " + rateFailure;
	}
	return noticeText;
}

bool OstrelStatus::unsaidNoteError(const OstrelPublishedText& published, std::string* raw) {
	std::lock_guard<std::mutex> lock(mutex);
	const uint32_t stamp = published.stamp();
	if (stamp == noteErrorStamp)
		return false;
	noteErrorStamp = stamp;
	// The engine thread publishes the same first error again at every later
	// one, and "" for a new version, whose first error is said again.
	std::string text = published.read();
	if (text == saidNoteError)
		return false;
	saidNoteError = text;
	*raw = text;
	return !text.empty();
}

static bool isPerfError(const std::string& raw) {
	return raw.compare(0, 10, "PERF ERROR") == 0;
}

std::string ostrelNoteErrorKind(const std::string& raw) {
	return isPerfError(raw) ? "performance error" : "init error";
}

std::string ostrelNoteErrorLine(const std::string& raw) {
	const std::string error = ostrelShortNoteError(raw);
	if (error.empty())
		return "";
	return (isPerfError(raw) ? "Performance error: " : "Init error: ") + error;
}

std::string ostrelShortNoteError(const std::string& raw) {
	std::string all;
	for (char c : raw) {
		const char blank = c == '\n' || c == '\t' || c == '\r' ? ' ' : c;
		if (!(blank == ' ' && (all.empty() || all.back() == ' ')))
			all += blank;
	}
	while (!all.empty() && all.back() == ' ')
		all.pop_back();
	if (all.empty())
		return "";
	// "INIT ERROR in instr 1 (opcode chnset.S) line 10: channel already exists ..."
	const size_t colon = all.find(':');
	std::string where = all.substr(0, colon);
	std::string what = colon == std::string::npos ? "" : all.substr(colon + 1);
	if (!what.empty() && what[0] == ' ')
		what.erase(0, 1);
	if (where.compare(0, 14, "INIT ERROR in ") == 0 || where.compare(0, 14, "PERF ERROR in ") == 0)
		where = where.substr(14);
	const size_t opcode = where.find(" (opcode ");
	const size_t closing = opcode == std::string::npos ? std::string::npos : where.find(')', opcode);
	if (closing != std::string::npos)
		where = where.substr(0, opcode) + "," + where.substr(closing + 1);
	return what.empty() ? where : where + ": " + what;
}

std::string ostrelEndOfPerformance(int result) {
	return result < 0 ? "a performance step failed" : (result & CSOUND_EXITJMP_SUCCESS) ? "the orchestra called exitnow" : "the score ended";
}

// The first error in a note goes to the log as it comes, for the author who
// looks there and for the tools, which read the log.
static void reportNoteError(OstrelModuleShared* shared) {
	std::string raw;
	if (!shared->status.unsaidNoteError(shared->initError, &raw))
		return;
	std::string path;
	{
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		path = shared->request.path;
	}
	warnLine(path + ": Csound's first " + ostrelNoteErrorKind(raw) + ": " + ostrelShortNoteError(raw) +
	         (isPerfError(raw) ? "; that note was aborted" : "; that note did not play"));
}

void ostrelReportEnd(OstrelModuleShared* shared) {
	reportNoteError(shared);
	if (!shared->ended.load(std::memory_order_acquire) || shared->endReported.exchange(true))
		return;
	const int result = shared->endResult.load();
	const std::string raw = shared->initError.read();
	const std::string error = ostrelShortNoteError(raw);
	reportLine(result < 0 || !error.empty() ? rack::logger::WARN_LEVEL : rack::logger::INFO_LEVEL,
	           "Csound's performance ended (result " + std::to_string(result) + "): " + ostrelEndOfPerformance(result) +
	               (error.empty() ? "" : "; first " + ostrelNoteErrorKind(raw) + ": " + error) +
	               "; the CV outputs are at 0 V and the lights dark, the parameters keep their values");
}
