#include <osdialog.h>

#include <cstdlib>
#include <cstring>

extern "C" {

char* osdialog_file(osdialog_file_action action, const char* path, const char* filename, osdialog_filters* filters) {
	(void) action;
	(void) path;
	(void) filename;
	(void) filters;
	const char* answer = std::getenv("OSTREL_HOST_FILE_ANSWER");
	return answer && *answer ? strdup(answer) : NULL;
}

osdialog_filters* osdialog_filters_parse(const char* str) {
	(void) str;
	return NULL;
}

void osdialog_filters_free(osdialog_filters* filters) {
	(void) filters;
}

}
