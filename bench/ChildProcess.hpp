// A program run as a process of its own, for the benchmarks that measure a
// whole process: its start, its work and its exit.
#pragma once
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

/** Runs args[0] with the arguments args, its standard output and error thrown away, and waits for it; *usage gets
what it used. Its exit status, -1 when it could not start or did not exit. */
inline int runChild(const std::vector<std::string>& args, struct rusage* usage) {
	std::vector<char*> argv;
	for (const std::string& a : args)
		argv.push_back(const_cast<char*>(a.c_str()));
	argv.push_back(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		int nowhere = open("/dev/null", O_WRONLY);
		dup2(nowhere, 1);
		dup2(nowhere, 2);
		execv(argv[0], argv.data());
		_exit(127);
	}
	int status = 0;
	if (pid < 0 || wait4(pid, &status, 0, usage) != pid || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

/** The path of this program, to run it again as a child. */
inline std::string selfPath() {
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
	path[n > 0 ? n : 0] = 0;
	return path;
}
