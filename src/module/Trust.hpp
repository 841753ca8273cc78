// What this machine trusts. An orchestra can run programs (system, system_i),
// write files and open network servers, so one that arrives inside a patch
// runs only once its text is trusted here: the user's own files are (loaded
// from disk, written or saved on this machine), and so is a copy the user
// chose to trust from the module's menu. A text is known by its SHA-256 hash.
//
// The store also holds this machine's id, a random number made once, which a
// patch records so that the module can tell a patch saved here from one made
// elsewhere. It lives in Rack 2's plug-in settings (settingsToJson() and
// settingsFromJson()), and with Rack v1 in a file of the user folder,
// written whenever it changes. Beside them it keeps the .csd files loaded
// last, for the module's menu.
#pragma once
#include <jansson.h>
#include <string>
#include <vector>

/** This machine's id: 32 hexadecimal digits, made the first time it is asked for. Any thread. */
std::string ostrelMachineId();

/** Whether `text` ran here already, or the user trusted it. Any thread. */
bool ostrelIsTrusted(const std::string& text);

/** Records `text` as trusted (the most recent first; the oldest go past OSTREL_TRUSTED_TEXTS_KEPT). Any
thread. */
void ostrelTrust(const std::string& text);

/** How many hashes the store keeps. */
extern const size_t OSTREL_TRUSTED_TEXTS_KEPT;

/** The .csd files loaded last, the most recent first, at most OSTREL_RECENT_FILES_KEPT. Any thread. */
std::vector<std::string> ostrelRecentFiles();
/** Puts `path` first among the recent files. Any thread. */
void ostrelRememberRecentFile(const std::string& path);
extern const size_t OSTREL_RECENT_FILES_KEPT;

/** The store as Rack 2's plug-in settings keep it: {"machine": ID, "trusted": [HASH, ...], "recent": [PATH, ...]}.
New reference. */
json_t* ostrelTrustToJson();
/** Takes the store from Rack 2's plug-in settings, in place of the one loaded so far. */
void ostrelTrustFromJson(json_t* rootJ);

/** Forgets the store loaded so far, so that the next query reads the user folder's file again (Rack v1 and the
stand-in host). For tests. */
void ostrelForgetTrustStore();
