// Linked into the test programs of the ThreadSanitizer build. Tests capture
// standard output and standard error by redirecting their descriptors; a
// report written meanwhile would land in the capture, and with halt_on_error
// the program would end without showing why. The reports go to a copy of
// standard error made before any test runs.
#include <sanitizer/common_interface_defs.h>

#include <cstdint>
#include <unistd.h>

namespace {
struct ReportsToTerminal {
	ReportsToTerminal() {
		const int terminal = dup(2);
		if (terminal >= 0)
			__sanitizer_set_report_fd((void*) (intptr_t) terminal);
	}
} reportsToTerminal;
} // namespace
