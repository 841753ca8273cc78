// Csound's message sink: whatever Csound hands it, it prints exactly what
// vprintf would, allocates nothing, and keeps each message in one piece when
// instances on several threads print at once; an orchestra printing during the
// performance gets all its text out, megabytes included.
#include "../engine/EngineFixture.hpp"

#include "AllocationCounter.hpp"

#include <cstdarg>
#include <fcntl.h>
#include <unistd.h>
#include <sstream>
#include <thread>

using namespace ostreltest;

namespace {

// Hands the sink a va_list, the way Csound does.
void send(const char* format, ...) {
	va_list arguments;
	va_start(arguments, format);
	MessageCallback(nullptr, 0, format, arguments);
	va_end(arguments);
}

std::string formatted(const char* format, ...) {
	va_list arguments, copy;
	va_start(arguments, format);
	va_copy(copy, arguments);
	int length = std::vsnprintf(nullptr, 0, format, copy);
	va_end(copy);
	std::string text((size_t) length, '\0');
	std::vsnprintf(&text[0], (size_t) length + 1, format, arguments);
	va_end(arguments);
	return text;
}

template <size_t N>
const std::string& repeated() {
	static const std::string text(N, 'q');
	return text;
}

const std::string& big() {
	static const std::string text(1310720, 'b');
	return text;
}

struct Message {
	const char* name;
	std::string (*expected)();
	void (*send)();
};

// Each case sends one message and says what vprintf would have printed:
// conversions, bytes that are not text, lengths around a kilobyte and past a
// megabyte.
const Message MESSAGES[] = {
	{"PlainText", [] { return std::string("orch now loaded\n"); }, [] { send("orch now loaded\n"); }},
	{"Conversions", [] { return formatted("sr = %.1f, kr = %.3f, ksmps = %d %s%%\n", 44100.0, 1378.125, 32, "x"); },
	 [] { send("sr = %.1f, kr = %.3f, ksmps = %d %s%%\n", 44100.0, 1378.125, 32, "x"); }},
	{"Empty", [] { return std::string(); }, [] { send(""); }},
	{"NulCharacter", [] { return std::string("a\0b", 3); }, [] { send("a%cb", 0); }},
	{"PercentSignsInAnArgument", [] { return std::string("file %s%n%d.wav\n"); }, [] { send("%s\n", "file %s%n%d.wav"); }},
	{"NonUtf8Bytes", [] { return std::string("\xff\xfe\xc3\x28\n"); }, [] { send("%s\n", "\xff\xfe\xc3\x28"); }},
	{"OneShortOfTheBuffer", [] { return std::string(1023, 'q'); }, [] { send("%s", repeated<1023>().c_str()); }},
	{"ExactlyTheBuffer", [] { return std::string(1024, 'q'); }, [] { send("%s", repeated<1024>().c_str()); }},
	{"OneOverTheBuffer", [] { return std::string(1025, 'q'); }, [] { send("%s", repeated<1025>().c_str()); }},
	{"WideField", [] { return formatted("%5000d|\n", 7); }, [] { send("%5000d|\n", 7); }},
	{"LongFloat", [] { return formatted("%.300f\n", 1e300); }, [] { send("%.300f\n", 1e300); }},
	{"AMegabyteAndMore", [] { return big() + "\n"; }, [] { send("%s\n", big().c_str()); }},
};

class MessageTest : public ::testing::TestWithParam<Message> {};

TEST_P(MessageTest, PrintsWhatVprintfWouldPrint) {
	std::string printed = printedBy([] {
		GetParam().send();
		ostrelFlushMessages();
	});
	std::string expected = GetParam().expected();
	EXPECT_EQ(printed.size(), expected.size());
	EXPECT_TRUE(printed == expected) << "printed text differs from vprintf's";
}

TEST_P(MessageTest, AllocatesNothing) {
	if (!canCountAllocations())
		GTEST_SKIP() << "allocations are not counted under a sanitizer, which owns malloc";
	StdoutCapture capture;
	// Once to let stdout set up its buffer, then counted.
	GetParam().send();
	long allocations;
	{
		AllocationCounter counter;
		GetParam().send();
		allocations = counter.count();
	}
	ostrelFlushMessages();
	capture.take();
	EXPECT_EQ(allocations, 0);
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageTest, ::testing::ValuesIn(MESSAGES),
	[](const ::testing::TestParamInfo<Message>& info) { return std::string(info.param.name); });

TEST(MessageCallback, ANullFormatPrintsNothing) {
	EXPECT_EQ(printedBy([] { send(nullptr); }), "");
}

TEST(MessageCallback, MessagesFromManyThreadsStayWhole) {
	const int threads = 8, messages = 400;
	const std::string payload(300, 'p');
	StdoutCapture capture;
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&, t] {
			for (int i = 0; i < messages; i++)
				send("thread %d message %d %s end\n", t, i, payload.c_str());
		});
	}
	for (std::thread& w : workers)
		w.join();
	ostrelFlushMessages();
	std::istringstream printed(capture.take());
	std::vector<int> next(threads, 0);
	std::string line;
	int lines = 0;
	while (std::getline(printed, line)) {
		int t = -1, i = -1;
		char rest[400] = {0};
		ASSERT_EQ(std::sscanf(line.c_str(), "thread %d message %d %399s", &t, &i, rest), 3) << "broken line: " << line.substr(0, 80);
		ASSERT_TRUE(t >= 0 && t < threads);
		EXPECT_EQ(i, next[(size_t) t]++) << "thread " << t;
		EXPECT_EQ(line, formatted("thread %d message %d %s end", t, i, payload.c_str()));
		lines++;
	}
	EXPECT_EQ(lines, threads * messages);
}

// A running module whose orchestra prints during the performance: a value at
// every block, percent signs, and a 1.3 MB string.
class PrintingOrchestraTest : public EngineTest {};

TEST_F(PrintingOrchestraTest, EverythingTheOrchestraPrintsArrivesWhole) {
	buildFromCsd(readFile(fixture("stress/printing.csd")));
	ASSERT_EQ(module->running.result, 0);
	std::string printed = printedBy([&] {
		step(44100 / 10);
		ostrelFlushMessages();
	});
	EXPECT_NE(printed.find("100%s 5 %n done\n"), std::string::npos);
	EXPECT_NE(printed.find(std::string(1310720, 'a') + "\n"), std::string::npos) << "the long string is cut";
	EXPECT_NE(printed.find("block 137\n"), std::string::npos) << "the lines of every block are missing";
	EXPECT_EQ(module->running.result, 0);
}

TEST_F(PrintingOrchestraTest, PrintingAtEveryBlockAllocatesNothing) {
	if (!canCountAllocations())
		GTEST_SKIP() << "allocations are not counted under a sanitizer, which owns malloc";
	OstrelRackModule* m = buildFromCsd(readFile(fixture("stress/printing_every_block.csd")));
	ASSERT_EQ(m->running.result, 0);
	StdoutCapture capture;
	step(4096);
	long allocations;
	{
		AllocationCounter counter;
		step(4096);
		allocations = counter.count();
	}
	ostrelFlushMessages();
	std::string printed = capture.take();
	EXPECT_EQ(allocations, 0);
	EXPECT_NE(printed.find("block 300\n"), std::string::npos) << "nothing was printed";
}

// Standard output that nobody reads (a full pipe, a paused terminal) never
// holds the engine thread: the orchestra's lines wait in the queue, and come
// out once the output takes them again.
TEST_F(PrintingOrchestraTest, ABlockedStandardOutputNeverHoldsTheEngine) {
	OstrelRackModule* m = buildFromCsd(readFile(fixture("stress/printing_every_block.csd")));
	ASSERT_EQ(m->running.result, 0);
	ostrelFlushMessages();
	std::fflush(stdout);
	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);
	// The pipe is filled, then standard output points into it.
	fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
	const std::string block(4096, 'f');
	while (write(pipeEnds[1], block.data(), block.size()) > 0) {
	}
	fcntl(pipeEnds[1], F_SETFL, 0);
	const int savedStdout = dup(1);
	dup2(pipeEnds[1], 1);

	std::atomic<bool> stepped{false};
	std::thread engine([&] {
		step(44100);
		stepped.store(true);
	});
	for (int i = 0; i < 1000 && !stepped.load(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	const bool steppedWhileBlocked = stepped.load();

	// The output takes again: what was queued comes out.
	std::string read;
	std::thread reader([&] {
		char buffer[65536];
		fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
		auto quietSince = std::chrono::steady_clock::now();
		while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(500)) {
			const ssize_t n = ::read(pipeEnds[0], buffer, sizeof(buffer));
			if (n > 0) {
				read.append(buffer, (size_t) n);
				quietSince = std::chrono::steady_clock::now();
			}
			else {
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
		}
	});
	engine.join();
	ostrelFlushMessages();
	std::fflush(stdout);
	reader.join();
	dup2(savedStdout, 1);
	close(savedStdout);
	close(pipeEnds[0]);
	close(pipeEnds[1]);
	EXPECT_TRUE(steppedWhileBlocked) << "the engine waited for standard output";
	EXPECT_NE(read.find("block 2000\n"), std::string::npos) << "the queued lines did not come out";
}

// A queue that overflows drops whole messages, and says how many.
TEST(MessageCallback, AnOverflowIsCountedAndSaid) {
	const std::string payload(1000, 'o');
	const std::string printed = printedBy([&] {
		ostrelFlushMessages();
		for (int i = 0; i < 10000; i++)
			send("%d %s\n", i, payload.c_str());
		ostrelFlushMessages();
	});
	EXPECT_EQ(printed.rfind("0 " + payload + "\n", 0), 0u);
	EXPECT_NE(printed.find(" of Csound's messages were dropped: they came faster than the output took them\n"), std::string::npos);
	EXPECT_EQ(printed.find(payload + "o"), std::string::npos) << "a message was cut";
}

} // namespace
