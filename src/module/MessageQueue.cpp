#include "MessageQueue.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#ifndef _WIN32
#include <poll.h>
#endif

static const size_t MASK = OstrelMessageQueue::SLOTS - 1;
// How often the writer drains the queue.
static const std::chrono::milliseconds WRITER_PERIOD(20);

OstrelMessageQueue& OstrelMessageQueue::get() {
	return ostrelLastingObject<OstrelMessageQueue>();
}

OstrelMessageQueue::OstrelMessageQueue() {
	// Slot i is free for position i: its sequence says which position may take it next.
	for (size_t i = 0; i < SLOTS; i++)
		sequences[i].store(i, std::memory_order_relaxed);
	std::memset(padding, 0, sizeof(padding));
}

// Takes `slots` consecutive slots, from *first + *pad on: a message never
// wraps round the end of the queue, so the slots up to the end are taken as
// padding first where it would. False when the queue has no room, or would
// have fewer than keepFree slots left after them. The slots are free once the
// last of them is, since the drainer frees them in order.
bool OstrelMessageQueue::reserve(size_t slots, size_t keepFree, size_t* first, size_t* pad) {
	size_t position = enqueuePosition.load(std::memory_order_relaxed);
	for (;;) {
		const size_t skip = (position & MASK) + slots > SLOTS ? SLOTS - (position & MASK) : 0;
		const size_t last = position + skip + slots - 1;
		const size_t sequence = sequences[last & MASK].load(std::memory_order_acquire);
		const intptr_t difference = (intptr_t) sequence - (intptr_t) last;
		if (difference == 0) {
			const size_t kept = last + keepFree;
			if (keepFree > 0 && (intptr_t) sequences[kept & MASK].load(std::memory_order_acquire) - (intptr_t) kept < 0)
				return false;
			if (enqueuePosition.compare_exchange_weak(position, position + skip + slots, std::memory_order_relaxed)) {
				*first = position;
				*pad = skip;
				return true;
			}
		}
		else if (difference < 0) {
			return false;
		}
		else {
			position = enqueuePosition.load(std::memory_order_relaxed);
		}
	}
}

// Takes room for a message of `length` bytes and has fill(destination) write
// it and its NUL there; false when there is no room for it.
template <class Fill>
bool OstrelMessageQueue::place(FILE* stream, size_t length, size_t keepFree, Fill fill) {
	const size_t slots = (length + 1 + SLOT_BYTES - 1) / SLOT_BYTES;
	size_t position = 0, pad = 0;
	if (slots > SLOTS / 2 || !reserve(slots, keepFree, &position, &pad))
		return false;
	if (pad > 0) {
		padding[position & MASK] = (uint32_t) pad;
		sequences[position & MASK].store(position + 1, std::memory_order_release);
		position += pad;
	}
	const size_t slot = position & MASK;
	fill(text + slot * SLOT_BYTES);
	lengths[slot] = (uint32_t) length;
	streams[slot] = stream == stderr ? 2 : 1;
	padding[slot] = 0;
	sequences[slot].store(position + 1, std::memory_order_release);
	return true;
}

bool OstrelMessageQueue::push(FILE* stream, const char* format, va_list arguments) {
	va_list measuring;
	va_copy(measuring, arguments);
	const int length = std::vsnprintf(NULL, 0, format, measuring);
	va_end(measuring);
	if (length <= 0)
		return length == 0;
	if (place(stream, (size_t) length, OWN_SLOTS, [&](char* into) { std::vsnprintf(into, (size_t) length + 1, format, arguments); }))
		return true;
	// Offline the reporting thread may wait for the streams: nothing is lost.
	if (writesWhenFull.load(std::memory_order_relaxed)) {
		drainThen([&] { std::vfprintf(stream, format, arguments); });
		return true;
	}
	dropped.fetch_add(1, std::memory_order_relaxed);
	return false;
}

bool OstrelMessageQueue::pushOwn(const char* own, size_t length) {
	if (length == 0)
		return true;
	auto copy = [&](char* into) {
		std::memcpy(into, own, length);
		into[length] = 0;
	};
	if (place(stdout, length, 0, copy))
		return true;
	if (writesWhenFull.load(std::memory_order_relaxed)) {
		drainThen([&] { std::fwrite(own, 1, length, stdout); });
		return true;
	}
	droppedOwn.fetch_add(1, std::memory_order_relaxed);
	return false;
}

void OstrelMessageQueue::queueDroppedCounts() {
	if (dequeuePosition < countsEnd)
		return;
	std::atomic<uint64_t>* counters[2] = {&dropped, &droppedOwn};
	const char* formats[2] = {"%llu of Csound's messages were dropped: they came faster than the output took them\n",
	                          "%llu of the module's own lines were dropped: the output did not take them in time\n"};
	for (int i = 0; i < 2; i++) {
		const uint64_t lost = counters[i]->exchange(0, std::memory_order_relaxed);
		if (lost == 0)
			continue;
		char line[128];
		const int length = std::snprintf(line, sizeof(line), formats[i], (unsigned long long) lost);
		if (place(stdout, (size_t) length, 0, [&](char* into) { std::memcpy(into, line, (size_t) length + 1); }))
			countsEnd = enqueuePosition.load(std::memory_order_relaxed);
		else
			counters[i]->fetch_add(lost, std::memory_order_relaxed);
	}
}

// Flushes the stream: false when a write into it failed since its error flag
// was last cleared. The flag is cleared then, the failure being counted by
// the caller, so that the next write reports its own outcome.
static bool flushed(FILE* stream) {
	const bool failed = std::fflush(stream) != 0 || std::ferror(stream);
	if (failed)
		std::clearerr(stream);
	return !failed;
}

// Writes a message, or a piece of one, into stdout (which 0) or stderr (1):
// false when the stream did not take it whole.
static bool writeMessage(int which, const char* text, size_t length) {
	return std::fwrite(text, 1, length, which == 1 ? stderr : stdout) == length;
}

// Whether the stream takes at least PIECE_BYTES now without waiting: a pipe
// or a terminal with room, any file; one whose reader has gone counts as
// ready, since its writes fail at once. Windows offers no such look at a
// console or a pipe: its streams are taken as ready.
static bool takesMoreNow(FILE* stream) {
#ifndef _WIN32
	struct pollfd look = {fileno(stream), POLLOUT, 0};
	return look.fd < 0 || poll(&look, 1, 0) != 0;
#else
	(void) stream;
	return true;
#endif
}

// Each message is written once: one the stream does not take is lost and
// counted, never written again. Without `waits`, each stream gets a piece of
// at most PIECE_BYTES at a time, flushed, and the next piece only once it
// takes more without waiting; the drain stops at the first message it does
// not, so that the order stays whole.
int OstrelMessageQueue::drainLocked(bool waits) {
	queueDroppedCounts();
	const size_t end = enqueuePosition.load(std::memory_order_acquire);
	// Per stream (stdout, stderr): whether anything was written, how many
	// messages went into its buffer since the last flush, and what it takes
	// before the next look.
	bool wrote[2] = {false, false};
	uint64_t buffered[2] = {0, 0};
	size_t room[2] = {0, 0};
	uint64_t failed = 0;
	int waitsFor = -1;
	while (dequeuePosition < end) {
		const size_t slot = dequeuePosition & MASK;
		if (sequences[slot].load(std::memory_order_acquire) != dequeuePosition + 1)
			break;
		size_t slots = padding[slot];
		if (slots == 0) {
			const int which = streams[slot] == 2 ? 1 : 0;
			FILE* stream = which == 1 ? stderr : stdout;
			const size_t length = lengths[slot];
			while (headWritten < length && waitsFor < 0) {
				if (room[which] == 0) {
					if (wrote[which] && !flushed(stream))
						failed += buffered[which];
					buffered[which] = 0;
					if (waits || takesMoreNow(stream))
						room[which] = waits ? SIZE_MAX : PIECE_BYTES;
					else
						waitsFor = fileno(stream);
					continue;
				}
				const size_t piece = std::min(length - headWritten, room[which]);
				if (!writeMessage(which, text + slot * SLOT_BYTES + headWritten, piece))
					headFailed = true;
				wrote[which] = true;
				headWritten += piece;
				room[which] -= piece;
			}
			if (waitsFor >= 0)
				break;
			if (headFailed)
				failed++;
			else
				buffered[which]++;
			headWritten = 0;
			headFailed = false;
			slots = (length + 1 + SLOT_BYTES - 1) / SLOT_BYTES;
		}
		for (size_t j = 0; j < slots; j++)
			sequences[(dequeuePosition + j) & MASK].store(dequeuePosition + j + SLOTS, std::memory_order_release);
		dequeuePosition += slots;
	}
	for (int which = 0; which < 2; which++) {
		if (wrote[which] && !flushed(which == 1 ? stderr : stdout))
			failed += buffered[which];
	}
	if (failed > 0)
		failedTotal.fetch_add(failed, std::memory_order_relaxed);
	return waitsFor;
}

void OstrelMessageQueue::countWriterFailure() {
	const bool tookStdout = flushed(stdout);
	const bool tookStderr = flushed(stderr);
	if (!tookStdout || !tookStderr)
		failedTotal.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// The thread that drains the queue, and what tells it to stop. Starting and
// stopping take turns (lifecycle), so that a writer started again after a
// stop never meets the stop meant for the one before it.
struct MessageWriter {
	std::mutex lifecycle;
	std::mutex mutex;
	std::condition_variable wake;
	bool stopping = false;
	std::thread thread;
};
} // namespace

// Waits until the stream of descriptor fd takes more, for at most `period`.
static void waitUntilItTakesMore(int fd, std::chrono::milliseconds period) {
#ifndef _WIN32
	struct pollfd look = {fd, POLLOUT, 0};
	poll(&look, 1, (int) period.count());
#else
	(void) fd;
	std::this_thread::sleep_for(period);
#endif
}

// A stream that takes its time (a terminal, a pipe read slowly) holds this
// thread alone, which waits for it between drains: the engine thread only
// ever fills the queue, the other threads write only what the streams take at
// once, and the service thread goes on looking after the modules. A stream
// whose reader has gone fails its writes here (SIGPIPE is blocked on this
// thread).
void OstrelMessageQueue::startWriter() {
	MessageWriter& writer = ostrelLastingObject<MessageWriter>();
	std::lock_guard<std::mutex> turn(writer.lifecycle);
	if (writer.thread.joinable())
		return;
	writer.stopping = false;
	writer.thread = std::thread([this, &writer] {
		ostrelBlockBrokenPipeSignal();
		int waitsFor = -1;
		for (;;) {
			{
				std::unique_lock<std::mutex> lock(writer.mutex);
				if (waitsFor < 0)
					writer.wake.wait_for(lock, WRITER_PERIOD, [&] { return writer.stopping; });
				if (writer.stopping)
					break;
			}
			if (waitsFor >= 0)
				waitUntilItTakesMore(waitsFor, WRITER_PERIOD);
			std::lock_guard<std::mutex> lock(drainMutex);
			waitsFor = drainLocked(writesWhenFull.load(std::memory_order_relaxed));
		}
	});
}

void OstrelMessageQueue::stopWriter() {
	MessageWriter& writer = ostrelLastingObject<MessageWriter>();
	std::lock_guard<std::mutex> turn(writer.lifecycle);
	if (writer.thread.joinable()) {
		{
			std::lock_guard<std::mutex> lock(writer.mutex);
			writer.stopping = true;
		}
		writer.wake.notify_all();
		writer.thread.join();
	}
	// Only when something is left: the drain's scope touches this thread's
	// own thread-local flag, which a copy of the plug-in that never reported
	// (one the host refused) should not make its loader keep for the thread
	// as it unloads.
	bool left;
	{
		std::lock_guard<std::mutex> lock(drainMutex);
		left = enqueuePosition.load(std::memory_order_acquire) != dequeuePosition;
	}
	if (left) {
		OstrelBrokenPipesFailWrites brokenPipesFail;
		std::lock_guard<std::mutex> lock(drainMutex);
		drainLocked(true);
	}
}
