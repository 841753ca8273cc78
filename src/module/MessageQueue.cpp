#include "MessageQueue.hpp"

#include <chrono>
#include <cstring>
#include <thread>

#include "../plugin.hpp"

static const size_t MASK = OstrelMessageQueue::SLOTS - 1;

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
		dropped.fetch_add(1, std::memory_order_relaxed);
		droppedTotal.fetch_add(1, std::memory_order_relaxed);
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

void OstrelMessageQueue::drainLocked() {
	bool wrote = false;
	for (;;) {
		const size_t slot = dequeuePosition & MASK;
		if (sequences[slot].load(std::memory_order_acquire) != dequeuePosition + 1)
			break;
		size_t slots = padding[slot];
		if (slots == 0) {
			std::fwrite(text + slot * SLOT_BYTES, 1, lengths[slot], streams[slot] == 2 ? stderr : stdout);
			slots = ((size_t) lengths[slot] + 1 + SLOT_BYTES - 1) / SLOT_BYTES;
			wrote = true;
		}
		for (size_t j = 0; j < slots; j++)
			sequences[(dequeuePosition + j) & MASK].store(dequeuePosition + j + SLOTS, std::memory_order_release);
		dequeuePosition += slots;
	}
	const uint64_t lost = dropped.exchange(0, std::memory_order_relaxed);
	if (lost > 0) {
		std::fprintf(stdout, "%llu of Csound's messages were dropped: they came faster than the output took them\n", (unsigned long long) lost);
		wrote = true;
	}
	if (wrote) {
		std::fflush(stdout);
		std::fflush(stderr);
	}
}

// A stream that takes its time (a terminal, a pipe read slowly) holds this
// thread alone: the engine thread only ever fills the queue, and the service
// thread goes on looking after the modules.
void OstrelMessageQueue::startWriter() {
	std::call_once(writerStarted, [this] {
		keepPluginLoaded();
		std::thread([this] {
			for (;;) {
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
				drain();
			}
		}).detach();
	});
}
