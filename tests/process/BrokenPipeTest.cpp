// A write into a pipe whose reader has gone fails; it no longer ends the host.
// The threads that run Csound block SIGPIPE for themselves; the process's
// disposition of the signal stays the host's. Real orchestras write into such
// pipes through the module in the stand-in host, stepped on threads that let
// SIGPIPE through until the module blocks it, as a host's threads would; the
// test program itself must live on to check what followed.
#include "../engine/EngineFixture.hpp"
#include "CaseName.hpp"
#include "../../src/module/MessageQueue.hpp"
#include "../../src/module/Messages.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostreltest;

namespace {

/** The fixture's text with every placeholder replaced by value. */
std::string fixtureWith(const std::string& name, const std::string& placeholder, const std::string& value) {
	std::string text = readFile(fixture("process/" + name));
	for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
		text.replace(at, placeholder.size(), value);
	return text;
}

sigset_t sigpipeAlone() {
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGPIPE);
	return set;
}

bool sigpipeBlockedHere() {
	sigset_t mask;
	pthread_sigmask(SIG_BLOCK, NULL, &mask);
	return sigismember(&mask, SIGPIPE) == 1;
}

bool sigpipePending() {
	sigset_t pending;
	sigpending(&pending);
	return sigismember(&pending, SIGPIPE) == 1;
}

/** Runs `work` on a new thread that lets SIGPIPE through, as a thread of the host that never ran the module
would (a new thread starts with the mask of the one that made it, which may have run Csound), and waits for it. */
void onAHostThread(const std::function<void()>& work) {
	std::thread host([&] {
		const sigset_t set = sigpipeAlone();
		pthread_sigmask(SIG_UNBLOCK, &set, NULL);
		work();
	});
	host.join();
}

/** Standard output into a pipe whose reader has gone, while it lives. Nothing may be asserted meanwhile: a
failure's report would be lost in the pipe. */
struct BrokenStandardOutput {
	int saved = -1;
	BrokenStandardOutput() {
		int ends[2];
		if (pipe(ends) != 0)
			return;
		close(ends[0]);
		std::fflush(stdout);
		std::cout.flush();
		saved = dup(1);
		dup2(ends[1], 1);
		close(ends[1]);
	}
	~BrokenStandardOutput() {
		if (saved < 0)
			return;
		std::fflush(stdout);
		dup2(saved, 1);
		close(saved);
		std::clearerr(stdout);
		std::cout.clear();
	}
};

using BrokenPipeTest = EngineTest;

TEST_F(BrokenPipeTest, AnOrchestraWritingIntoAFifoWhoseReaderHasGoneKeepsPlaying) {
	const std::string fifo = makeTempDir("fifo") + "/pipe";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// Opened without waiting for a writer, so that the orchestra's own open
	// finds a reader and does not wait either.
	int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	OstrelRackModule* m = buildFromCsd(fixtureWith("fifo_writer.csd", "@PIPE@", fifo));
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	onAHostThread([&] { step(16 * 4); });
	char text[16] = {};
	ssize_t got = read(reader, text, 8);
	EXPECT_EQ(got, 8);
	EXPECT_STREQ(text, "block 1\n");
	close(reader);

	// Another engine thread, whose first block meets the broken pipe at once.
	const int64_t blocksBefore = m->blocksPerformed;
	bool blockedAfter = false;
	onAHostThread([&] {
		step(16 * 100);
		blockedAfter = sigpipeBlockedHere();
	});
	EXPECT_EQ(m->running.result, 0);
	EXPECT_EQ(m->blocksPerformed, blocksBefore + 100);
	EXPECT_EQ(channel("count"), (double) m->blocksPerformed);
	EXPECT_EQ(m->lights[0].getBrightness(), (float) m->blocksPerformed);
	EXPECT_TRUE(blockedAfter);
}

TEST_F(BrokenPipeTest, CsoundMessagesIntoAStandardOutputWhoseReaderHasGoneAreLostAndCounted) {
	usePluginWithFixture("process/chatty.csd");
	const uint64_t failedBefore = OstrelMessageQueue::get().failedInAll();
	ssize_t written = 0;
	int writeError = 0;
	onAHostThread([&] {
		BrokenStandardOutput broken;
		module.reset(new OstrelRackModule);
		APP->engine->addModule(module.get());
		step(16 * 400);
		ostrelFlushMessages();
		// The engine thread's own write fails as well: it blocked SIGPIPE.
		errno = 0;
		written = write(1, "x", 1);
		writeError = errno;
	});
	EXPECT_EQ(module->running.result, 0);
	EXPECT_GE(module->blocksPerformed, 399);
	EXPECT_EQ(channel("count"), (double) module->blocksPerformed);
	// A line per block, each written once and lost.
	EXPECT_GE(OstrelMessageQueue::get().failedInAll() - failedBefore, 399u);
	EXPECT_EQ(written, -1);
	EXPECT_EQ(writeError, EPIPE) << std::strerror(writeError);
}

TEST_F(BrokenPipeTest, AHostThreadWritingTheModulesLinesIntoABrokenOutputKeepsItsSignals) {
	const uint64_t failedBefore = OstrelMessageQueue::get().failedInAll();
	bool blockedAfter = true, pendingAfter = true;
	onAHostThread([&] {
		{
			BrokenStandardOutput broken;
			warnLine("a line of the module's into a pipe whose reader has gone");
		}
		blockedAfter = sigpipeBlockedHere();
		pendingAfter = sigpipePending();
	});
	EXPECT_EQ(OstrelMessageQueue::get().failedInAll() - failedBefore, 1u);
	EXPECT_FALSE(blockedAfter) << "the host's thread kept SIGPIPE blocked";
	EXPECT_FALSE(pendingAfter) << "the failed write's SIGPIPE waits for the host's thread";
}

TEST_F(BrokenPipeTest, AProgramTheOrchestraStartsInheritsTheBlockedSignalAndItsBrokenPipeWriteFails) {
	// The header runs on a compile thread, which blocks SIGPIPE, and a blocked
	// signal stays blocked through fork and exec: the orchestra's shell writes
	// into a pipe whose reader has gone and lives on. (A shell may unblock it
	// later itself: dash does once it waited for a command.)
	const std::string said = makeTempDir("child") + "/said.txt";
	OstrelRackModule* m = NULL;
	onAHostThread([&] { m = buildFromCsd(fixtureWith("closed_pipe_child.csd", "@FILE@", said)); });
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	ASSERT_EQ(access(said.c_str(), F_OK), 0) << "the shell ended at its write into the closed pipe: " << constructionOutput;
	EXPECT_EQ(readFile(said), "the write failed\n");
}

void hostsOwnHandler(int) {}
void hostsOwnInformedHandler(int, siginfo_t*, void*) {}

struct DispositionCase {
	const char* name;
	/** What the host set before any module was made. */
	void (*handler)(int);
	void (*informedHandler)(int, siginfo_t*, void*);
	int flags;
};

class SigpipeDispositionTest : public EngineTest, public ::testing::WithParamInterface<DispositionCase> {
protected:
	struct sigaction before;
	void SetUp() override {
		EngineTest::SetUp();
		sigaction(SIGPIPE, NULL, &before);
	}
	void TearDown() override {
		EngineTest::TearDown();
		sigaction(SIGPIPE, &before, NULL);
	}

	static struct sigaction hostsDisposition() {
		struct sigaction wanted = {};
		if (GetParam().informedHandler)
			wanted.sa_sigaction = GetParam().informedHandler;
		else
			wanted.sa_handler = GetParam().handler;
		wanted.sa_flags = GetParam().flags;
		sigemptyset(&wanted.sa_mask);
		sigaddset(&wanted.sa_mask, SIGUSR1);
		return wanted;
	}
};

/** The lines of thread_masks.csd's file whose mask leaves SIGPIPE through. */
std::string linesLettingSigpipeThrough(const std::string& masks) {
	std::istringstream lines(masks);
	std::string through;
	for (std::string line; std::getline(lines, line);) {
		const size_t tab = line.rfind('\t');
		const unsigned long long mask = tab == std::string::npos ? 0 : std::stoull(line.substr(tab + 1), NULL, 16);
		if (!(mask & (1ull << (SIGPIPE - 1))))
			through += line + "\n";
	}
	return through;
}

TEST_P(SigpipeDispositionTest, ModulesPlayingAndCompilingLeaveTheProcesssDispositionAndBlockTheirThreads) {
	const struct sigaction wanted = hostsDisposition();
	ASSERT_EQ(sigaction(SIGPIPE, &wanted, NULL), 0);
	// As the C library keeps it (it adds flags of its own).
	struct sigaction hosts;
	ASSERT_EQ(sigaction(SIGPIPE, NULL, &hosts), 0);

	const std::string masks = makeTempDir("masks") + "/masks.txt";
	OstrelRackModule* m = buildFromCsd(fixtureWith("thread_masks.csd", "@FILE@", masks));
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	bool engineBlocked = false, rateTakenUp = false;
	onAHostThread([&] {
		step(16 * 4);
		// A compile at a new rate, on a thread of its own, and its instance's first block there.
		APP->engine->setSampleRate(48000.f);
		rateTakenUp = stepUntil([&] { return m->running.sampleRate == 48000.0; }, 20.0);
		engineBlocked = sigpipeBlockedHere();
	});
	ASSERT_TRUE(rateTakenUp);
	// A reload, asked for on the host's interface thread: another compile thread.
	onAHostThread([&] {
		m->reload();
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!m->finishReload() && std::chrono::steady_clock::now() < end)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
	});
	// Taken up once the service thread destroyed the instance the rate change retired.
	bool reloadTakenUp = false;
	onAHostThread([&] { reloadTakenUp = stepUntil([&] { return !m->hasPendingInstance(); }, 20.0); });
	EXPECT_TRUE(reloadTakenUp);
	APP->engine->removeModule(module.get());
	module.reset();

	EXPECT_TRUE(engineBlocked);
	const std::string masksSeen = readFile(masks);
	// The first compile, the rate's and the reload's: each one's header and first block.
	EXPECT_EQ(std::count(masksSeen.begin(), masksSeen.end(), '\n'), 6) << masksSeen;
	EXPECT_EQ(linesLettingSigpipeThrough(masksSeen), "") << masksSeen;

	struct sigaction now;
	ASSERT_EQ(sigaction(SIGPIPE, NULL, &now), 0);
	EXPECT_EQ(now.sa_flags, hosts.sa_flags);
	if (hosts.sa_flags & SA_SIGINFO)
		EXPECT_EQ(now.sa_sigaction, hosts.sa_sigaction);
	else
		EXPECT_EQ(now.sa_handler, hosts.sa_handler);
	EXPECT_EQ(sigismember(&now.sa_mask, SIGUSR1), 1);
}

INSTANTIATE_TEST_SUITE_P(Hosts, SigpipeDispositionTest, ::testing::Values(
	DispositionCase{"LeavesTheDefaultAction", SIG_DFL, NULL, 0},
	DispositionCase{"IgnoresTheSignal", SIG_IGN, NULL, 0},
	DispositionCase{"HandlesTheSignal", hostsOwnHandler, NULL, SA_RESTART},
	DispositionCase{"HandlesTheSignalWithItsDetails", NULL, hostsOwnInformedHandler, SA_SIGINFO | SA_RESTART}),
	caseName<DispositionCase>);

} // namespace
