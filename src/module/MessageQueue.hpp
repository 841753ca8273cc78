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
counted, and the count is queued at the next drain, after what was queued before it. A drain writes what was queued
when it started and no more, and only as far as each stream takes it without waiting: the message writer, on a
thread of its own, waits for a slow stream, so that no other thread does. One per loaded copy of the plug-in: built
with hidden visibility, every copy (two bundles built at different times, say) has its own, and its own writer. */
struct OstrelMessageQueue {
	/** The queue's room: SLOTS slots of SLOT_BYTES bytes (4 MiB). A message takes as many slots as its text needs,
	up to half the queue. */
	static const size_t SLOTS = 16384;
	static const size_t SLOT_BYTES = 256;
	/** The slots (64 kB) that Csound's messages leave free for the module's own lines, so that an orchestra
	that prints faster than the output takes it does not crowd them out. */
	static const size_t OWN_SLOTS = 256;
	/** The most a drain writes into a stream between two looks at whether it takes more without waiting: the
	bytes a pipe with any room at all takes at once (PIPE_BUF on Linux). */
	static const size_t PIECE_BYTES = 4096;

	/** This copy's queue; never destroyed (ostrelLastingObject()). */
	static OstrelMessageQueue& get();

	/** Formats one of Csound's messages into the queue, for `stream` (stdout or stderr), leaving the module's own
	room free. Any thread; allocates nothing, takes no lock and never waits. False when it was dropped. */
	bool push(FILE* stream, const char* format, va_list arguments);
	/** Copies a line (or lines) of the module's own into the queue for standard output; it may take the room
	Csound's messages leave free. Any thread; takes no lock and never waits, but offline (setOffline()), where a
	full queue writes it at once. False when it was dropped. */
	bool pushOwn(const char* text, size_t length);
	/** Writes the messages queued when it starts, in order, as far as the streams take them without waiting, then
	returns: what a slow stream did not take waits for the message writer (or the next drain). Offline it waits for
	the streams and writes them all. Not on the engine thread: it writes to the streams. A write into a stream
	whose reader has gone fails, on whichever thread drains, and ends nothing: the message is lost and counted. */
	void drain() {
		OstrelBrokenPipesFailWrites brokenPipesFail;
		std::lock_guard<std::mutex> lock(drainMutex);
		drainLocked(writesWhenFull.load(std::memory_order_relaxed));
	}
	/** Writes every message queued so far, waiting for the streams however slow, then runs `then` with the drain
	lock held, so that a writer's own text comes after what was queued before it; a failure of `then`'s text is
	counted as a message's. For an offline run, where nothing has a deadline. */
	template <class Then>
	void drainThen(Then then) {
		OstrelBrokenPipesFailWrites brokenPipesFail;
		std::lock_guard<std::mutex> lock(drainMutex);
		drainLocked(true);
		then();
		countWriterFailure();
	}
	/** Starts the thread that drains the queue every few milliseconds, and waits for a stream that is slow to take
	it, unless it runs; again after stopWriter(). Call it where a thread may be started (where modules are made),
	never on the engine thread. */
	void startWriter();
	/** Stops the writer and waits for it to end, then writes what is left, waiting for the streams, so that no
	message is lost: as the plug-in is unloaded, after every other thread of it that reports. Not on the engine
	thread. */
	void stopWriter();
	/** An offline run (a command-line tool stepping the engine itself, with no deadline): from now on a message that
finds no room in the queue is written at once on the thread that reports it, after what was queued before it,
instead of being dropped, and every drain waits for the streams. Never set where a host's audio thread steps the
engine. */
	void setOffline(bool offline) { writesWhenFull.store(offline, std::memory_order_relaxed); }
	/** Messages (and writers' texts) a stream failed to take since the queue was made, its reader gone or its
	disk full; each was written once and is lost. */
	uint64_t failedInAll() const { return failedTotal.load(std::memory_order_relaxed); }

private:
	template <class T>
	friend T& ostrelLastingObject();
	OstrelMessageQueue();
	/** Drains under drainMutex, waiting for the streams when `waits`; returns the descriptor of the stream a
	message waits for (it was not ready), or -1 when the drain took all it was to take. */
	int drainLocked(bool waits);
	/** Queues the lines that say how many messages were dropped, unless such a line is still queued. */
	void queueDroppedCounts();
	void countWriterFailure();
	bool reserve(size_t slots, size_t keepFree, size_t* first, size_t* pad);
	template <class Fill>
	bool place(FILE* stream, size_t length, size_t keepFree, Fill fill);

	std::atomic<size_t> sequences[SLOTS];
	char text[SLOTS * SLOT_BYTES];
	/** Per slot that starts a record: its text's length, its stream (1 stdout, 2 stderr), or the slots of
	padding that skip to the start of the queue. Written before the record is published. */
	uint32_t lengths[SLOTS];
	uint8_t streams[SLOTS];
	uint32_t padding[SLOTS];
	std::atomic<size_t> enqueuePosition{0};
	/** The drainer's: the next record's position, how much of its text is written (a long one goes in pieces,
	over more than one drain when the stream is slow) and whether a piece of it failed. */
	size_t dequeuePosition = 0;
	size_t headWritten = 0;
	bool headFailed = false;
	/** The drainer's: the position after the latest queued count of dropped messages; no other is queued before
	the drain has passed it, so a stream that takes nothing does not fill the module's room with counts. */
	size_t countsEnd = 0;
	/** Messages dropped since their count was last queued: Csound's, and the module's own lines. */
	std::atomic<uint64_t> dropped{0};
	std::atomic<uint64_t> droppedOwn{0};
	std::atomic<uint64_t> failedTotal{0};
	std::atomic<bool> writesWhenFull{false};
	std::mutex drainMutex;
};
