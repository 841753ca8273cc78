// Csound loads its opcode libraries for each instance and unloads them with
// the last one. Some of what they bring in cannot go: libgomp's worker threads
// run on in it after the fluid opcodes used it, and each load of it takes
// thread-local keys it never gives back; libinstpatch's types stay registered
// in GLib, which never unloads. The plug-in keeps the libraries loaded once a
// module has loaded them, so the process outlives its last module however
// often one comes and goes.
#include "TestHost.hpp"
#include "CaseName.hpp"

#include <gtest/gtest.h>

using namespace ostreltest;

namespace {

struct LifetimeCase {
	const char* name;
	const char* arguments;
	/** The line the program ends its report with once every module is gone. */
	const char* report;
};

class LibraryLifetimeTest : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(LibraryLifetimeTest, TheProcessOutlivesItsLastModule) {
	// Without the sanitizer build's preload, which never unloads an opcode
	// library and so hides what this tries, and without the leak check, which
	// would report the blocks the unloaded libraries kept.
	const std::string command = "env -u LD_PRELOAD ASAN_OPTIONS=detect_leaks=0 timeout 300 " + shellQuoted(OSTREL_LIBRARY_LIFETIME) + " " +
	                            GetParam().arguments + " >/dev/null </dev/null";
	std::string err;
	const int status = runCommand(command, nullptr, &err);
	const std::string tail = err.size() > 2000 ? err.substr(err.size() - 2000) : err;
	EXPECT_EQ(status, 0) << "-1 is a crash, 124 a hang; the program said:\n" << tail;
	EXPECT_NE(err.find(GetParam().report), std::string::npos) << tail;
	EXPECT_NE(err.find("libgomp loaded after the last module: yes"), std::string::npos)
	    << "libgomp never came in, so nothing was tried: are Csound's fluid opcodes installed (Debian's csound-plugins)?\n" << tail;
}

INSTANTIATE_TEST_SUITE_P(Modules, LibraryLifetimeTest, ::testing::Values(
	// libgomp's threads start when the soundfont loads; the module's
	// destructor unloaded the library under them, and a second fluid module
	// hung in libinstpatch's type registration.
	LifetimeCase{"FluidModulesEachTheLastOneWhenRemoved", "fluid 12", "fluid: 12 modules created and removed"},
	// About 340 loads of libgomp used up the process's thread-local keys.
	LifetimeCase{"FourHundredModulesOneAfterAnother", "modules 400", "modules: 400 modules created and removed"}),
	caseName<LifetimeCase>);

} // namespace
