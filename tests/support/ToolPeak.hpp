// The peak memory of a run of the ostrelrack tool, for the tests that a large
// input costs the memory of the work, not of the file.
#pragma once
#include "TestHost.hpp"

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ostreltest {

/** The peak resident memory, in MB, of the tool run with `args` in a process of its own, its input and output
thrown away; *status is its exit status, -1 when it did not exit. */
inline double toolPeakMb(std::vector<std::string> args, int* status) {
	args.insert(args.begin(), toolPath());
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);
	*status = -1;
	const pid_t pid = fork();
	if (pid == 0) {
		const int nowhere = open("/dev/null", O_RDWR);
		for (int fd = 0; fd <= 2; fd++)
			dup2(nowhere, fd);
		execv(argv[0], argv.data());
		_exit(127);
	}
	int waited = 0;
	struct rusage usage;
	if (pid < 0 || wait4(pid, &waited, 0, &usage) != pid)
		return -1;
	if (WIFEXITED(waited))
		*status = WEXITSTATUS(waited);
	return usage.ru_maxrss / 1024.0;
}

} // namespace ostreltest
