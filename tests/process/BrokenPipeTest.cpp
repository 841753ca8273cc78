// A write into a pipe whose reader has gone fails; it no longer ends the host.
// Real orchestras write into such pipes through the module in the stand-in
// host, and the test program itself must live on to check what followed.
#include "../engine/EngineFixture.hpp"
#include "CaseName.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
	step(16 * 4);
	char text[16] = {};
	ssize_t got = read(reader, text, 8);
	EXPECT_EQ(got, 8);
	EXPECT_STREQ(text, "block 1\n");
	close(reader);

	const int64_t blocksBefore = m->blocksPerformed;
	step(16 * 100);
	EXPECT_EQ(m->running.result, 0);
	EXPECT_EQ(m->blocksPerformed, blocksBefore + 100);
	EXPECT_EQ(channel("count"), (double) m->blocksPerformed);
	EXPECT_EQ(m->lights[0].getBrightness(), (float) m->blocksPerformed);
}

TEST_F(BrokenPipeTest, CsoundMessagesIntoAStandardOutputWhoseReaderHasGoneAreLost) {
	usePluginWithFixture("process/chatty.csd");
	int ends[2];
	ASSERT_EQ(pipe(ends), 0);
	close(ends[0]);
	std::fflush(stdout);
	std::cout.flush();
	const int savedStdout = dup(1);
	ASSERT_GE(savedStdout, 0);
	dup2(ends[1], 1);
	close(ends[1]);

	// Nothing may be asserted while standard output is the broken pipe: a
	// failure's report would be lost in it.
	module.reset(new OstrelRackModule);
	APP->engine->addModule(module.get());
	step(16 * 400);
	std::fflush(stdout);
	const bool messagesFailed = std::ferror(stdout) != 0;
	errno = 0;
	const ssize_t written = write(1, "x", 1);
	const int writeError = errno;

	dup2(savedStdout, 1);
	close(savedStdout);
	std::clearerr(stdout);
	std::cout.clear();
	EXPECT_EQ(module->running.result, 0);
	EXPECT_GE(module->blocksPerformed, 399);
	EXPECT_EQ(channel("count"), (double) module->blocksPerformed);
	EXPECT_TRUE(messagesFailed) << "the messages never reached the pipe";
	EXPECT_EQ(written, -1);
	EXPECT_EQ(writeError, EPIPE) << std::strerror(writeError);
}

TEST_F(BrokenPipeTest, AProgramTheOrchestraStartsGetsTheDefaultActionBack) {
	// A shell started with SIGPIPE ignored could not let a pipeline end when
	// its reader goes; started as usual, this one ends at its own SIGPIPE.
	const std::string said = makeTempDir("child") + "/said.txt";
	OstrelRackModule* m = buildFromCsd(fixtureWith("child_signal.csd", "@FILE@", said));
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	ASSERT_EQ(access(said.c_str(), F_OK), 0) << "the orchestra's shell never ran: " << constructionOutput;
	EXPECT_EQ(readFile(said), "") << "the shell outlived its own SIGPIPE";
}

void hostsOwnHandler(int) {}

struct DispositionCase {
	const char* name;
	/** What the host set before the plug-in's init. */
	void (*hostHandler)(int);
};

class SigpipeTest : public ::testing::Test {
protected:
	struct sigaction before;
	void SetUp() override {
		pluginUnderTest();
		sigaction(SIGPIPE, NULL, &before);
	}
	void TearDown() override { sigaction(SIGPIPE, &before, NULL); }

	static void (*handlerNow())(int) {
		struct sigaction now;
		sigaction(SIGPIPE, NULL, &now);
		return now.sa_handler;
	}
	static void setHandler(void (*handler)(int)) {
		struct sigaction wanted = {};
		wanted.sa_handler = handler;
		sigemptyset(&wanted.sa_mask);
		sigaction(SIGPIPE, &wanted, NULL);
	}
};

class SigpipeDispositionTest : public SigpipeTest, public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(SigpipeDispositionTest, AHostsOwnChoiceStands) {
	setHandler(GetParam().hostHandler);
	makeBrokenPipesFailWrites();
	EXPECT_EQ(handlerNow(), GetParam().hostHandler);
}

INSTANTIATE_TEST_SUITE_P(Hosts, SigpipeDispositionTest, ::testing::Values(
	DispositionCase{"IgnoresTheSignal", SIG_IGN},
	DispositionCase{"HandlesTheSignal", hostsOwnHandler}),
	caseName<DispositionCase>);

TEST_F(SigpipeTest, TheDefaultActionGivesWayToAHandlerThatLetsTheWriteFail) {
	setHandler(SIG_DFL);
	makeBrokenPipesFailWrites();
	EXPECT_NE(handlerNow(), SIG_DFL);
	EXPECT_NE(handlerNow(), SIG_IGN);
	EXPECT_EQ(raise(SIGPIPE), 0);
	void (*installed)(int) = handlerNow();
	makeBrokenPipesFailWrites();
	EXPECT_EQ(handlerNow(), installed) << "a second call changed the handler";
}

} // namespace
