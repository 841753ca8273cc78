// Csound's messages on their way out of the process. Csound reports on the
// thread that runs it, the engine thread included, which must never wait for
// a terminal or a pipe: its messages go into a queue, which the message writer
// (or any other thread about to write) drains into standard output and
// standard error, in the order they came.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>

#include "../platform/ThreadSignals.hpp"

/** The one object of type T of this loaded copy of the plug-in, made at the first call and never destroyed: its
storage is the library's own, so it lasts as long as the library is mapped, and a thread that uses it while the
process exits (after the static destructors ran) finds it whole. What it holds on the heap it must give back
itself before the library is unloaded. */
template <class T>
T& ostrelLastingObject() {
	alignas(T) static unsigned char storage[sizeof(T)];
	static T* object = new (storage) T;
	return *object;
}

/** A bounded queue of formatted messages: many writers, one drainer at a time. A message is formatted straight
into the queue, in one piece however long (up to the queue's size); when the queue is full it is dropped and
counted, and the count is said at the next drain. One per loaded copy of the plug-in: built with hidden
visibility, every copy (two bundles built at different times, say) has its own, and its own writer. */
struct OstrelMessageQueue {
	/** The queue's room: SLOTS slots of SLOT_BYTES bytes (4 MiB). A message takes as many slots as its text needs,
	up to half the queue. */
	static const size_t SLOTS = 16384;
	static const size_t SLOT_BYTES = 256;

	/** This copy's queue; never destroyed (ostrelLastingObject()). */
	static OstrelMessageQueue& get();

	/** Formats the message into the queue, for `stream` (stdout or stderr). Any thread; allocates nothing, takes
	no lock and never waits. False when it was dropped. */
	bool push(FILE* stream, const char* format, va_list arguments);
	/** Writes every message queued so far, in order, then says how many were dropped since the last drain, if any.
	Not on the engine thread: it writes to the streams. Returns with the drain lock held for `then`, so that a
	writer's own text comes after what was queued before it. A write into a stream whose reader has gone fails, on
	whichever thread drains, and ends nothing: the message is lost and counted, as is `then`'s text. */
	template <class Then>
	void drainThen(Then then) {
		OstrelBrokenPipesFailWrites brokenPipesFail;
		std::lock_guard<std::mutex> lock(drainMutex);
		drainLocked();
		then();
		countWriterFailure();
	}
	/** drainThen() with nothing after it. */
	void drain() {
		OstrelBrokenPipesFailWrites brokenPipesFail;
		std::lock_guard<std::mutex> lock(drainMutex);
		drainLocked();
	}
	/** Starts the thread that drains the queue every few milliseconds, unless it runs; again after stopWriter().
	Call it where a thread may be started (where modules are made), never on the engine thread. */
	void startWriter();
	/** Stops the writer and waits for it to end, then drains what is left, so that no message is lost: as the
	plug-in is unloaded, after every other thread of it that reports. Not on the engine thread. */
	void stopWriter();
	/** An offline run (a command-line tool stepping the engine itself, with no deadline): from now on a message that
finds no room in the queue is written at once on the thread that reports it, after what was queued before it,
instead of being dropped. Never set where a host's audio thread steps the engine. */
	void setOffline(bool offline) { writesWhenFull.store(offline, std::memory_order_relaxed); }
	/** Messages (and writers' texts) a stream failed to take since the queue was made, its reader gone or its
	disk full; each was written once and is lost. */
	uint64_t failedInAll() const { return failedTotal.load(std::memory_order_relaxed); }

private:
	template <class T>
	friend T& ostrelLastingObject();
	OstrelMessageQueue();
	void drainLocked();
	void countWriterFailure();
	bool reserve(size_t slots, size_t* first, size_t* pad);

	std::atomic<size_t> sequences[SLOTS];
	char text[SLOTS * SLOT_BYTES];
	/** Per slot that starts a record: its text's length, its stream (1 stdout, 2 stderr), or the slots of
	padding that skip to the start of the queue. Written before the record is published. */
	uint32_t lengths[SLOTS];
	uint8_t streams[SLOTS];
	uint32_t padding[SLOTS];
	std::atomic<size_t> enqueuePosition{0};
	size_t dequeuePosition = 0;
	std::atomic<uint64_t> dropped{0};
	std::atomic<uint64_t> failedTotal{0};
	std::atomic<bool> writesWhenFull{false};
	std::mutex drainMutex;
};
