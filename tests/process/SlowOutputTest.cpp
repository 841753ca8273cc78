// A standard output slower than the orchestra's printing: a pipe read at the
// pace of a slow terminal while a real orchestra prints a line at every block,
// as fast as an engine thread steps it. The plug-in's message queue fills, and
// its messages are dropped and counted; the threads of the host's that print
// the module's lines (the interface thread) never wait for the pipe, and the
// count comes out while the orchestra still prints.
#include "../engine/EngineFixture.hpp"
#include "../../src/module/MessageQueue.hpp"
#include "../../src/module/Messages.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ostreltest;

namespace {

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point begin) {
	return std::chrono::duration<double>(Clock::now() - begin).count();
}

/** Standard output into a pipe that a thread reads, while it lives: nothing at first, then `bytes` every
`pause` once read() is called, and as fast as it can once fast() is. It keeps what it read. Nothing may be
asserted meanwhile: a failure's report would go into the pipe. */
struct PipedOutput {
	int ends[2] = {-1, -1};
	int saved = -1;
	size_t bytes;
	std::chrono::milliseconds pause;
	std::atomic<int> pace{0}; // 0 nothing, 1 slowly, 2 fast
	std::mutex mutex;
	std::string text;
	std::thread reader;

	PipedOutput(size_t bytesPerRead, std::chrono::milliseconds pauseAfterRead) : bytes(bytesPerRead), pause(pauseAfterRead) {
		if (pipe(ends) != 0)
			return;
		std::fflush(stdout);
		std::cout.flush();
		saved = dup(1);
		dup2(ends[1], 1);
		reader = std::thread([this] {
			std::vector<char> buffer(1 << 16);
			for (;;) {
				while (pace.load() == 0)
					std::this_thread::sleep_for(std::chrono::milliseconds(1));
				const bool quick = pace.load() == 2;
				const ssize_t got = ::read(ends[0], buffer.data(), quick ? buffer.size() : std::min(bytes, buffer.size()));
				if (got <= 0)
					break;
				{
					std::lock_guard<std::mutex> lock(mutex);
					text.append(buffer.data(), (size_t) got);
				}
				if (!quick)
					std::this_thread::sleep_for(pause);
			}
		});
	}
	void read() { pace.store(1); }
	void fast() { pace.store(2); }
	bool saw(const std::string& what) {
		std::lock_guard<std::mutex> lock(mutex);
		return text.find(what) != std::string::npos;
	}
	/** Waits until the reader saw `what`, for at most `seconds`. */
	bool waitFor(const std::string& what, double seconds) {
		const Clock::time_point begin = Clock::now();
		while (!saw(what)) {
			if (secondsSince(begin) > seconds)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}
	/** What was read so far, in bytes. */
	size_t size() {
		std::lock_guard<std::mutex> lock(mutex);
		return text.size();
	}
	// What is still queued goes into the pipe before standard output is the
	// test's again: until the reader has taken nothing new for a while.
	~PipedOutput() {
		fast();
		for (size_t before = (size_t) -1; size() != before;) {
			before = size();
			ostrelFlushMessages();
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		std::fflush(stdout);
		dup2(saved, 1);
		close(saved);
		close(ends[1]);
		reader.join();
		close(ends[0]);
	}
};

const char DROPPED[] = "of Csound's messages were dropped";

class SlowOutputTest : public EngineTest {
protected:
	std::atomic<bool> stopFlood{false};
	std::atomic<int64_t> blocks{0};
	std::thread engine;

	void TearDown() override {
		endFlood();
		EngineTest::TearDown();
	}

	/** Steps the flood orchestra's module on an engine thread of its own, as fast as it goes, until endFlood()
	or for `seconds` at most; then makes the output's reader fast, so that what is queued goes out. */
	void startFlood(PipedOutput& output, double seconds) {
		engine = std::thread([this, &output, seconds] {
			const Clock::time_point begin = Clock::now();
			while (!stopFlood.load() && secondsSince(begin) < seconds) {
				step(16 * 64);
				blocks += 64;
			}
			output.fast();
		});
	}
	void endFlood() {
		stopFlood.store(true);
		if (engine.joinable())
			engine.join();
	}
	/** Waits until the orchestra has printed twice what the queue holds: it dropped messages by then. */
	void waitForTheQueueToOverflow() {
		const int64_t lines = 2 * (int64_t) OstrelMessageQueue::SLOTS;
		const Clock::time_point begin = Clock::now();
		while (blocks.load() < lines && secondsSince(begin) < 20.0)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
};

TEST_F(SlowOutputTest, TheModulesLinesAndAReloadNeverWaitForTheOutputDuringAFlood) {
	OstrelRackModule* m = buildFromCsd(readFile(fixture("process/flood.csd")));
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	const std::string path = pluginUnderTest()->path + "/" + pluginUnderTest()->slug + ".csd";
	std::string edited = readFile(path);
	edited.replace(edited.find("block %d"), 8, "edited block %d");
	const std::string line = "a line of the module's during the flood";
	double longest[4] = {0, 0, 0, 0};
	bool tookOver = false, sawLine = false, sawReloaded = false, sawDropped = false;
	{
		// 100 kB/s, a slow terminal's pace.
		PipedOutput output(1000, std::chrono::milliseconds(10));
		startFlood(output, 20.0);
		waitForTheQueueToOverflow();
		output.read();
		auto timed = [&](int which, const std::function<void()>& call) {
			const Clock::time_point begin = Clock::now();
			call();
			longest[which] = std::max(longest[which], secondsSince(begin));
		};
		timed(0, [&] { warnLine(line); });
		timed(1, [&] { ostrelFlushMessages(); });
		writeFile(path, edited);
		// The interface thread's part of a save: the reload, which echoes the
		// file's interface lines, and its outcome taken up once compiled.
		timed(2, [&] { m->reload(); });
		const Clock::time_point begin = Clock::now();
		while (!tookOver && secondsSince(begin) < 20.0) {
			timed(3, [&] { tookOver = m->finishReload(); });
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		endFlood();
		sawLine = output.waitFor(line, 30.0);
		sawReloaded = output.waitFor(": reloaded", 30.0);
		sawDropped = output.waitFor(DROPPED, 30.0);
	}
	EXPECT_LT(longest[0], 1.0) << "warnLine() waited for the output";
	EXPECT_LT(longest[1], 1.0) << "a drain on the interface thread waited for the output";
	EXPECT_LT(longest[2], 1.0) << "reload() waited for the output";
	EXPECT_LT(longest[3], 1.0) << "finishReload() waited for the output";
	EXPECT_TRUE(tookOver) << m->statusLine();
	EXPECT_TRUE(sawLine);
	EXPECT_TRUE(sawReloaded);
	EXPECT_TRUE(sawDropped);
}

TEST_F(SlowOutputTest, TheDroppedCountComesOutWhileTheOrchestraStillPrints) {
	ASSERT_EQ(buildFromCsd(readFile(fixture("process/flood.csd")))->running.result, 0) << constructionOutput;
	bool sawDropped = false;
	bool floodRan = false;
	{
		// 2 MB/s: slower than the orchestra prints, fast enough that what the
		// queue holds (4 MiB) goes out in a few seconds.
		PipedOutput output(16384, std::chrono::milliseconds(8));
		startFlood(output, 60.0);
		waitForTheQueueToOverflow();
		output.read();
		// The flood goes on until the count is seen: a drain that keeps taking
		// what arrives as it writes never gets to say it.
		sawDropped = output.waitFor(DROPPED, 25.0);
		floodRan = output.pace.load() == 1;
		endFlood();
	}
	EXPECT_TRUE(sawDropped && floodRan) << "the count of dropped messages did not come out while the orchestra printed";
}

} // namespace
