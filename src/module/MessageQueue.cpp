#include "MessageQueue.hpp"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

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
// padding first where it would. False when the queue has no room. The slots
// are free once the last of them is, since the drainer frees them in order.
bool OstrelMessageQueue::reserve(size_t slots, size_t* first, size_t* pad) {
	size_t position = enqueuePosition.load(std::memory_order_relaxed);
	for (;;) {
		const size_t skip = (position & MASK) + slots > SLOTS ? SLOTS - (position & MASK) : 0;
		const size_t last = position + skip + slots - 1;
		const size_t sequence = sequences[last & MASK].load(std::memory_order_acquire);
		const intptr_t difference = (intptr_t) sequence - (intptr_t) last;
		if (difference == 0) {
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

bool OstrelMessageQueue::push(FILE* stream, const char* format, va_list arguments) {
	va_list measuring;
	va_copy(measuring, arguments);
	const int length = std::vsnprintf(NULL, 0, format, measuring);
	va_end(measuring);
	if (length <= 0)
		return length == 0;
	const size_t slots = ((size_t) length + 1 + SLOT_BYTES - 1) / SLOT_BYTES;
	size_t position = 0, pad = 0;
	if (slots > SLOTS / 2 || !reserve(slots, &position, &pad)) {
		// Offline the reporting thread may wait for the streams: nothing is lost.
		if (writesWhenFull.load(std::memory_order_relaxed)) {
			drainThen([&] { std::vfprintf(stream, format, arguments); });
			return true;
		}
		dropped.fetch_add(1, std::memory_order_relaxed);
		return false;
	}
	if (pad > 0) {
		padding[position & MASK] = (uint32_t) pad;
		sequences[position & MASK].store(position + 1, std::memory_order_release);
		position += pad;
	}
	const size_t slot = position & MASK;
	std::vsnprintf(text + slot * SLOT_BYTES, (size_t) length + 1, format, arguments);
	lengths[slot] = (uint32_t) length;
	streams[slot] = stream == stderr ? 2 : 1;
	padding[slot] = 0;
	sequences[slot].store(position + 1, std::memory_order_release);
	return true;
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

// Writes one message into stdout (which 0) or stderr (1): false when the
// stream did not take it whole.
static bool writeMessage(int which, const char* text, size_t length) {
	return std::fwrite(text, 1, length, which == 1 ? stderr : stdout) == length;
}

// Each message is written once: one the stream does not take is lost and
// counted, never written again.
void OstrelMessageQueue::drainLocked() {
	// Per stream (stdout, stderr): whether anything was written, and how many
	// messages went into its buffer since the last flush.
	bool wrote[2] = {false, false};
	uint64_t buffered[2] = {0, 0};
	uint64_t failed = 0;
	for (;;) {
		const size_t slot = dequeuePosition & MASK;
		if (sequences[slot].load(std::memory_order_acquire) != dequeuePosition + 1)
			break;
		size_t slots = padding[slot];
		if (slots == 0) {
			const int which = streams[slot] == 2 ? 1 : 0;
			wrote[which] = true;
			if (writeMessage(which, text + slot * SLOT_BYTES, lengths[slot]))
				buffered[which]++;
			else
				failed++;
			slots = ((size_t) lengths[slot] + 1 + SLOT_BYTES - 1) / SLOT_BYTES;
		}
		for (size_t j = 0; j < slots; j++)
			sequences[(dequeuePosition + j) & MASK].store(dequeuePosition + j + SLOTS, std::memory_order_release);
		dequeuePosition += slots;
	}
	const uint64_t lost = dropped.exchange(0, std::memory_order_relaxed);
	if (lost > 0) {
		char line[128];
		const int length = std::snprintf(line, sizeof(line), "%llu of Csound's messages were dropped: they came faster than the output took them\n",
		                                 (unsigned long long) lost);
		wrote[0] = true;
		if (writeMessage(0, line, (size_t) length))
			buffered[0]++;
		else
			failed++;
	}
	for (int which = 0; which < 2; which++) {
		if (wrote[which] && !flushed(which == 1 ? stderr : stdout))
			failed += buffered[which];
	}
	if (failed > 0)
		failedTotal.fetch_add(failed, std::memory_order_relaxed);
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

// A stream that takes its time (a terminal, a pipe read slowly) holds this
// thread alone: the engine thread only ever fills the queue, and the service
// thread goes on looking after the modules. A stream whose reader has gone
// fails its writes here (SIGPIPE is blocked on this thread).
void OstrelMessageQueue::startWriter() {
	MessageWriter& writer = ostrelLastingObject<MessageWriter>();
	std::lock_guard<std::mutex> turn(writer.lifecycle);
	if (writer.thread.joinable())
		return;
	writer.stopping = false;
	writer.thread = std::thread([this, &writer] {
		ostrelBlockBrokenPipeSignal();
		std::unique_lock<std::mutex> lock(writer.mutex);
		while (!writer.wake.wait_for(lock, WRITER_PERIOD, [&] { return writer.stopping; })) {
			lock.unlock();
			drain();
			lock.lock();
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
	if (left)
		drain();
}
