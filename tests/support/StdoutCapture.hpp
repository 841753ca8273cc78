// Holding on to what the code under test prints on standard output.
#pragma once
#include <gtest/gtest.h>
#include <string>

namespace ostreltest {

/** Captures standard output for as long as it lives, also when the code under test throws. */
class StdoutCapture {
public:
	StdoutCapture() { ::testing::internal::CaptureStdout(); }
	~StdoutCapture() {
		if (!taken)
			::testing::internal::GetCapturedStdout();
	}
	StdoutCapture(const StdoutCapture&) = delete;
	StdoutCapture& operator=(const StdoutCapture&) = delete;

	/** Ends the capture and returns what was printed. */
	std::string take() {
		taken = true;
		return ::testing::internal::GetCapturedStdout();
	}

private:
	bool taken = false;
};

/** Runs f with standard output captured and returns what it printed. */
template <class F>
std::string printedBy(F f) {
	StdoutCapture capture;
	f();
	return capture.take();
}

} // namespace ostreltest
