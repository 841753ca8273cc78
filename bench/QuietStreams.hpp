// Silences Csound's and the module's chatter on both standard streams while it
// lives, for the benchmarks whose own lines are their figures.
#pragma once
#include <cstdio>
#include <unistd.h>

struct QuietStreams {
	int saved[2];
	QuietStreams() {
		std::fflush(stdout);
		std::fflush(stderr);
		FILE* null = std::fopen("/dev/null", "w");
		for (int fd = 1; fd <= 2; fd++) {
			saved[fd - 1] = dup(fd);
			dup2(fileno(null), fd);
		}
		std::fclose(null);
	}
	~QuietStreams() {
		std::fflush(stdout);
		std::fflush(stderr);
		for (int fd = 1; fd <= 2; fd++) {
			dup2(saved[fd - 1], fd);
			close(saved[fd - 1]);
		}
	}
	QuietStreams(const QuietStreams&) = delete;
	QuietStreams& operator=(const QuietStreams&) = delete;
};
