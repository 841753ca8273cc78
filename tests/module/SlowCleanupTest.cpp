// Removing a module returns at once, however long its Csound takes to clean
// up: the instances it held are destroyed on a thread of their own. Quitting
// the host waits a bounded time for such a cleanup, then leaves it to run
// (the library kept loaded for it where the host quits through destroy()),
// and the process exits cleanly.
#include "../engine/EngineFixture.hpp"
#include "../../src/platform/Export.hpp"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

/** Rack 2's hook before it unloads the plug-in (src/plugin.cpp). */
OSTREL_EXPORT void destroy();

using namespace ostreltest;

namespace {

// At its first k-cycle the orchestra saves a table of 65536 samples, 256 KiB of
// raw floats, into a FIFO on a thread of Csound's own. A pipe holds less, so
// that thread waits for a reader, and Csound's cleanup waits for that thread.
std::string savingOrchestra(const std::string& fifo) {
	return "cvoutput bounds(10, 150, 24, 24), channel(\"out\")\n"
	       "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
	       "giTable ftgen 1, 0, 65536, 10, 1\n"
	       "instr 1\n\tktrig init 1\n\tkdone ftaudio ktrig, 1, \"" +
	       fifo + "\", 0\n\tktrig = 0\n\tchnset a(0.5), \"out\"\nendin\n"
	       "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

const size_t TABLE_BYTES = 65536 * sizeof(float);

double secondsSince(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/** Reads the FIFO to its end on a thread of its own, from start() on, or after `seconds` at the latest: what a
cleanup that waits for a reader (an unmended one, holding the thread under test) needs to end. */
struct LateReader {
	int fd;
	size_t bytes = 0;
	std::atomic<bool> go{false};
	std::thread thread;

	LateReader(int fd, double seconds) : fd(fd) {
		thread = std::thread([this, seconds] {
			const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
			while (!go.load() && std::chrono::steady_clock::now() < until)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			fcntl(this->fd, F_SETFL, 0);
			char buffer[8192];
			ssize_t got;
			while ((got = read(this->fd, buffer, sizeof(buffer))) > 0)
				bytes += (size_t) got;
			close(this->fd);
		});
	}
	void start() { go.store(true); }
	/** Everything the writers wrote, once the last one closed the FIFO. */
	size_t finish() {
		start();
		thread.join();
		return bytes;
	}
};

class SlowCleanupTest : public EngineTest {
protected:
	int reader = -1;

	/** A module playing the saving orchestra, whose saving thread has filled the FIFO and waits. */
	OstrelRackModule* buildWaitingModule() {
		const std::string fifo = makeTempDir("cleanup") + "/table";
		if (mkfifo(fifo.c_str(), 0600) != 0)
			return nullptr;
		// Opened without waiting for a writer, so that the orchestra's own open finds a reader.
		reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
		OstrelRackModule* m = buildFromCsd(savingOrchestra(fifo));
		if (reader < 0 || m->running.result != 0)
			return nullptr;
		step(16 * 4);
		pollfd ready = {reader, POLLIN, 0};
		return poll(&ready, 1, 10000) == 1 ? m : nullptr;
	}

	/** Removes and deletes the module as the host does: the seconds that took. */
	double removeModule() {
		const auto start = std::chrono::steady_clock::now();
		APP->engine->removeModule(module.get());
		module.reset();
		return secondsSince(start);
	}
};

TEST_F(SlowCleanupTest, RemovingAModuleReturnsWithoutWaitingForCsoundsCleanup) {
	ASSERT_NE(buildWaitingModule(), nullptr) << constructionOutput;
	// The table is read 3 s from now, which Csound's cleanup waits for.
	LateReader late(reader, 3.0);
	const double took = removeModule();
	EXPECT_LT(took, 1.0) << "the removing thread waited for Csound's cleanup";
	EXPECT_EQ(late.finish(), TABLE_BYTES) << "the table was saved whole, and its file closed";
}

// The instance a new rate (or a reload) replaces is destroyed off the service
// thread, which serves every module: while the replaced instance's cleanup
// waits, the module still follows the engine's rate. Each instance saves its
// own table as it starts.
TEST_F(SlowCleanupTest, AReplacedInstanceWhoseCleanupWaitsHoldsUpNothingElse) {
	OstrelRackModule* m = buildWaitingModule();
	ASSERT_NE(m, nullptr) << constructionOutput;
	LateReader late(reader, 10.0);
	APP->engine->setSampleRate(48000.f);
	ASSERT_TRUE(stepUntil([&] { return m->running.sampleRate == 48000.0; }, 20.0));
	// The instance at 44100 Hz is being destroyed now, and waits.
	APP->engine->setSampleRate(96000.f);
	EXPECT_TRUE(stepUntil([&] { return m->running.sampleRate == 96000.0; }, 5.0))
	    << "the service thread waited for the cleanup of the instance it replaced";
	removeModule();
	EXPECT_EQ(late.finish(), 3 * TABLE_BYTES) << "the three tables were saved whole, and their files closed";
}

// The same test program, run again as a host that quits while a module's
// cleanup waits for ever (nothing reads the FIFO): through Rack 2's destroy(),
// or through the library's unloading at the process's exit, as Rack v1 and the
// stand-in host do. Either way the process exits within the bounded wait, and
// says what it left.
TEST_F(SlowCleanupTest, QuittingWhileACleanupWaitsExitsCleanlyAfterABoundedWait) {
	const char* role = std::getenv("OSTREL_QUIT_WHILE_CLEANING_UP");
	if (role) {
		// The quitting host: the module goes, then the plug-in, then the process.
		ASSERT_NE(buildWaitingModule(), nullptr) << constructionOutput;
		const double took = removeModule();
		std::fprintf(stderr, "removed in %g s\n", took);
		if (std::string(role) == "destroy")
			destroy();
		return;
	}
	const struct {
		const char* how;
		const char* kept;
	} cases[] = {
	    {"destroy", "it is left to run, and the plug-in's library stays loaded for it"},
	    {"exit", "it is left to run, and it began too late for the plug-in's library to be kept loaded for it"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.how);
		const std::string self = readFile("/proc/self/cmdline").c_str();
		const auto start = std::chrono::steady_clock::now();
		std::string out, err;
		const int status = runCommand("OSTREL_QUIT_WHILE_CLEANING_UP=" + std::string(c.how) + " timeout 120 " + shellQuoted(self) +
		                                  " --gtest_filter=SlowCleanupTest.QuittingWhileACleanupWaitsExitsCleanlyAfterABoundedWait </dev/null",
		                              &out, &err);
		const double took = secondsSince(start);
		EXPECT_EQ(status, 0) << "-1 is a crash, 124 a hang:\n" << out << err;
		EXPECT_LT(took, 20.0);
		EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
		EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
		const size_t removed = err.find("removed in ");
		ASSERT_NE(removed, std::string::npos) << err;
		EXPECT_LT(std::strtod(err.c_str() + removed + 11, nullptr), 1.0) << err;
		EXPECT_NE((out + err).find("Csound's cleanup of a removed module has not ended 3 s after the plug-in began to unload (an opcode that "
		                           "waits as Csound closes it); " +
		                           std::string(c.kept)),
		          std::string::npos)
		    << out << err;
	}
}

} // namespace
