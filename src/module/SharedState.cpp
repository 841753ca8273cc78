#include "SharedState.hpp"

#include <algorithm>
#include <thread>

void OstrelPublishedText::publish(const char* text, size_t n) {
	n = std::min(n, sizeof(bytes) / sizeof(bytes[0]));
	sequence.fetch_add(1, std::memory_order_acq_rel);
	for (size_t i = 0; i < n; i++)
		bytes[i].store(text[i], std::memory_order_relaxed);
	length.store((uint32_t) n, std::memory_order_relaxed);
	sequence.fetch_add(1, std::memory_order_release);
}

std::string OstrelPublishedText::read() const {
	for (;;) {
		const uint32_t before = sequence.load(std::memory_order_acquire);
		if (before & 1) {
			std::this_thread::yield();
			continue;
		}
		std::string text(length.load(std::memory_order_relaxed), '\0');
		for (size_t i = 0; i < text.size(); i++)
			text[i] = bytes[i].load(std::memory_order_relaxed);
		std::atomic_thread_fence(std::memory_order_acquire);
		if (sequence.load(std::memory_order_relaxed) == before)
			return text;
	}
}

// ---------------------------------------------------------------------------
// Instances changing hands

void ostrelOfferInstance(OstrelModuleShared* shared, OstrelInstance* instance) {
	OstrelInstance* waiting = shared->pending.load(std::memory_order_acquire);
	do {
		if (waiting && ostrelIsNewer(*waiting, *instance)) {
			delete instance;
			return;
		}
	} while (!shared->pending.compare_exchange_weak(waiting, instance, std::memory_order_acq_rel, std::memory_order_acquire));
	delete waiting;
}

void ostrelDestroyRetired(OstrelModuleShared* shared) {
	delete shared->retired.exchange(NULL, std::memory_order_acq_rel);
}
