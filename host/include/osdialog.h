// The host's file dialogs, as the stand-in answers them: no window opens. A
// file dialog hands back the path in OSTREL_HOST_FILE_ANSWER (cancelled when
// it is unset or empty), so that a test can script what the user chooses.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	OSDIALOG_OPEN,
	OSDIALOG_OPEN_DIR,
	OSDIALOG_SAVE,
} osdialog_file_action;

typedef struct osdialog_filters osdialog_filters;

/** The chosen path (the caller frees it), or NULL when the dialog was cancelled. */
char* osdialog_file(osdialog_file_action action, const char* path, const char* filename, osdialog_filters* filters);
/** Filters as "Name:ext,ext;Name:ext"; the stand-in keeps none. */
osdialog_filters* osdialog_filters_parse(const char* str);
void osdialog_filters_free(osdialog_filters* filters);

#ifdef __cplusplus
}
#endif
