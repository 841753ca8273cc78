// Two different builds of the plug-in in one host, each in a folder under a
// slug of its own, as two instruments bundled at different times are: the
// build's plugin.so, and a build of the same sources whose message queue and
// service thread are laid out otherwise (fixtures/loader/other-build.cmake).
// Every copy has its own statics; had the copies shared them, one copy's code
// would use objects the other made, with the other layout.
#include <gtest/gtest.h>
#include <headless/HostApp.hpp>
#include <headless/PluginLoader.hpp>

#include "StdoutCapture.hpp"
#include "TestHost.hpp"
#include "../../src/module/OstrelModuleState.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

using namespace ostreltest;
namespace fs = std::filesystem;

namespace {

/** One build, loaded from a folder of its own: its orchestra puts sr / `divisor` volts out, and sr / (`divisor` / 2)
once its file is saved again, and prints its slug and rate as it starts ("plays again" once saved). */
struct Build {
	std::string slug;
	std::string library;
	int divisor;
	std::string dir;
	rack::plugin::Plugin* plugin = nullptr;
	rack::app::ModuleWidget* panel = nullptr;

	std::string orchestra(int d) const {
		std::string text = readFile(fixture("process/rate_out.csd"));
		text.replace(text.find("sr / 100000"), std::string("sr / 100000").size(), "sr / " + std::to_string(d));
		text.replace(text.find("instr 1\n"), std::string("instr 1\n").size(),
		             "instr 1\n\tprints \"" + played(d != divisor, "%d") + "\\n\", sr\n");
		return text;
	}
	/** The line its orchestra prints at the rate. */
	std::string played(bool saved, const std::string& rate) const {
		return "two builds: " + slug + (saved ? " plays again" : " plays") + " at sr " + rate;
	}
	float volts(float sampleRate, bool saved) const { return sampleRate / (saved ? divisor / 2 : divisor); }
};

/** Steps the engine and the panels, as the host's two threads would, until done() holds; false after 30 s. */
bool stepUntil(const std::vector<Build*>& builds, std::function<bool()> done) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (std::chrono::steady_clock::now() < end) {
		for (Build* build : builds) {
			if (build->panel)
				build->panel->step();
		}
		headless::stepEngine(APP->engine, 64);
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return false;
}

/** Whether every build's module still loaded puts out its volts for the rate (and the saved file or not). */
std::function<bool()> playing(const std::vector<Build*>& builds, float sampleRate, bool saved) {
	return [=] {
		for (Build* build : builds) {
			if (build->panel && std::fabs(build->panel->module->outputs[0].getVoltage() - build->volts(sampleRate, saved)) > 1e-4f)
				return false;
		}
		return true;
	};
}

/** Loads the two builds in that order, plays a module of each through a rate change and a save of its .csd, then
removes the first one's module and unloads it while the second plays on. "" when all went as meant. */
std::string playBoth(std::vector<Build*> builds) {
	setenv("OSTREL_HOST_USER_DIR", makeTempDir("user").c_str(), 1);
	APP->engine->setSampleRate(44100.f);
	for (Build* build : builds) {
		build->dir = makeTempDir("two-builds") + "/" + build->slug;
		copyTree(builtPluginDir(), build->dir);
		fs::copy_file(build->library, build->dir + "/plugin.so", fs::copy_options::overwrite_existing);
		writeFile(build->dir + "/plugin.json", "{\"slug\": \"" + build->slug + "\", \"name\": \"" + build->slug +
		                                           "\", \"version\": \"1.0.0\", \"modules\": [{\"slug\": \"" + build->slug +
		                                           "\", \"name\": \"" + build->slug + "\"}]}");
		writeFile(build->dir + "/" + build->slug + ".csd", build->orchestra(build->divisor));
		std::string error;
		build->plugin = headless::loadPlugin(build->dir, &error);
		if (!build->plugin || build->plugin->models.size() != 1)
			return "loading " + build->slug + ": " + error;
	}
	for (Build* build : builds) {
		build->panel = build->plugin->models[0]->createModuleWidget();
		APP->engine->addModule(build->panel->module);
	}
	if (!stepUntil(builds, playing(builds, 44100.f, false)))
		return "the modules do not play their orchestras";
	APP->engine->setSampleRate(48000.f);
	if (!stepUntil(builds, playing(builds, 48000.f, false)))
		return "the rate change did not reach both modules";
	// The file's size changes with it, so its stamp does whatever the clock's grain.
	for (Build* build : builds)
		writeFile(build->dir + "/" + build->slug + ".csd", build->orchestra(build->divisor / 2));
	if (!stepUntil(builds, playing(builds, 48000.f, true)))
		return "the save did not reach both modules";
	// What each copy's Csound printed, out of that copy's queue.
	for (Build* build : builds) {
		OstrelFlushMessagesFunction flush = (OstrelFlushMessagesFunction) dlsym(build->plugin->handle, OSTREL_FLUSH_MESSAGES_SYMBOL);
		if (!flush)
			return build->slug + "'s plugin.so does not export " OSTREL_FLUSH_MESSAGES_SYMBOL;
		flush();
	}
	Build* first = builds[0];
	APP->engine->removeModule(first->panel->module);
	delete first->panel;
	first->panel = nullptr;
	headless::unloadPlugin(first->plugin);
	APP->engine->setSampleRate(44100.f);
	if (!stepUntil(builds, playing(builds, 44100.f, true)))
		return builds[1]->slug + " stopped playing when " + first->slug + " was unloaded";
	return "";
}

/** Plays the two builds, says how that went on standard error, and ends the process with one build still loaded,
as the host does at its exit. */
[[noreturn]] void playBothAndExit(bool otherFirst) {
	// A copy that ran the other's objects with its own layout was seen to spin in the message queue for good.
	alarm(120);
	ensureApp();
	Build current{"CurrentBuild", builtPluginDir() + "/plugin.so", 100000};
	Build other{"OtherBuild", OSTREL_OTHER_BUILD_LIBRARY, 25000};
	std::string failed;
	const std::string printed = printedBy([&] { failed = otherFirst ? playBoth({&other, &current}) : playBoth({&current, &other}); });
	for (const Build* build : {&current, &other}) {
		for (bool saved : {false, true}) {
			if (failed.empty() && printed.find(build->played(saved, "48000")) == std::string::npos)
				failed = "no \"" + build->played(saved, "48000") + "\" among what the modules printed";
		}
	}
	std::fprintf(stderr, "two builds: %s\n", failed.empty() ? "both played" : failed.c_str());
	std::exit(failed.empty() ? 0 : 1);
}

struct Order {
	const char* name;
	bool otherFirst;
};

void PrintTo(const Order& order, std::ostream* out) {
	*out << order.name;
}

class TwoBuildsTest : public ::testing::TestWithParam<Order> {};

// In a process of its own, which ends as the host's does.
TEST_P(TwoBuildsTest, EachPlaysItsOwnThroughARateChangeAndASaveAndOutlivesTheOther) {
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(playBothAndExit(GetParam().otherFirst), ::testing::ExitedWithCode(0), "two builds: both played");
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoBuildsTest, ::testing::Values(Order{"CurrentFirst", false}, Order{"OtherFirst", true}),
                         [](const ::testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

// Neither library has a symbol that the dynamic loader binds to another copy's definition: no STB_GNU_UNIQUE one
// (a static of an inline function or a template, of default visibility, is one), and no symbol exported but those
// src/plugin.exports names.
TEST(TwoBuildsLibraries, ExportNothingAnotherCopyWouldBindTo) {
	const std::string exports = readFile(OSTREL_SOURCE_DIR "/src/plugin.exports");
	for (const std::string library : {builtPluginDir() + "/plugin.so", std::string(OSTREL_OTHER_BUILD_LIBRARY)}) {
		std::string unique;
		ASSERT_EQ(runCommand("readelf --dyn-syms -W " + shellQuoted(library) + " | awk '$5 == \"UNIQUE\" { print $8 }'", &unique), 0);
		EXPECT_EQ(unique, "") << library << " has STB_GNU_UNIQUE symbols";
		std::string defined;
		ASSERT_EQ(runCommand("readelf --dyn-syms -W " + shellQuoted(library) + " | awk '$7 ~ /^[0-9]+$/ && $5 != \"LOCAL\" { print $8 }'", &defined), 0);
		EXPECT_NE(defined.find("init\n"), std::string::npos) << library;
		std::istringstream names(defined);
		std::string unlisted;
		for (std::string name; std::getline(names, name);) {
			if (exports.find(" " + name + ";") == std::string::npos)
				unlisted += " " + name;
		}
		EXPECT_EQ(unlisted, "") << library << " exports symbols src/plugin.exports does not name";
	}
}

} // namespace
