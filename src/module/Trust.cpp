#include "Trust.hpp"
#include "Sha256.hpp"
#include "../OstrelPrint.hpp"
#include "../OstrelRackCompat.hpp"
#include "../platform/Files.hpp"
#include "../plugin.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <random>

const size_t OSTREL_TRUSTED_TEXTS_KEPT = 4096;
const size_t OSTREL_RECENT_FILES_KEPT = 8;

namespace {
struct TrustStore {
	std::mutex mutex;
	bool loaded = false;
	std::string machine;
	/** Hashes, the most recently trusted first. */
	std::deque<std::string> trusted;
	/** Paths, the most recently loaded first. */
	std::deque<std::string> recent;
};

TrustStore& store() {
	static TrustStore s;
	return s;
}

// Rack 2 keeps the store with its own settings; Rack v1 has no such place,
// and the store is a file of the user folder.
const bool IN_HOST_SETTINGS = OSTREL_RACK_MAJOR >= 2;

std::string storeFile() {
	return rack::asset::user(pluginInstance->slug + "-trusted.json");
}

std::string newMachineId() {
	std::random_device device;
	static const char DIGITS[] = "0123456789abcdef";
	std::string id;
	for (int i = 0; i < 4; i++) {
		const uint32_t word = device();
		for (int shift = 28; shift >= 0; shift -= 4)
			id += DIGITS[(word >> shift) & 0xf];
	}
	return id;
}

bool isHash(const std::string& text) {
	return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void takeFromJson(TrustStore& s, json_t* rootJ) {
	s.machine.clear();
	s.trusted.clear();
	json_t* machineJ = json_object_get(rootJ, "machine");
	if (json_is_string(machineJ))
		s.machine = json_string_value(machineJ);
	json_t* trustedJ = json_object_get(rootJ, "trusted");
	size_t i;
	json_t* hashJ;
	json_array_foreach(trustedJ, i, hashJ) {
		if (json_is_string(hashJ) && isHash(json_string_value(hashJ)) && s.trusted.size() < OSTREL_TRUSTED_TEXTS_KEPT)
			s.trusted.push_back(json_string_value(hashJ));
	}
	s.recent.clear();
	json_t* recentJ = json_object_get(rootJ, "recent");
	json_t* pathJ;
	json_array_foreach(recentJ, i, pathJ) {
		if (json_is_string(pathJ) && s.recent.size() < OSTREL_RECENT_FILES_KEPT)
			s.recent.push_back(json_string_value(pathJ));
	}
}

json_t* toJson(const TrustStore& s) {
	json_t* rootJ = json_object();
	json_object_set_new(rootJ, "machine", json_string(s.machine.c_str()));
	json_t* trustedJ = json_array();
	for (const std::string& hash : s.trusted)
		json_array_append_new(trustedJ, json_string(hash.c_str()));
	json_object_set_new(rootJ, "trusted", trustedJ);
	json_t* recentJ = json_array();
	for (const std::string& path : s.recent)
		json_array_append_new(recentJ, json_string(path.c_str()));
	json_object_set_new(rootJ, "recent", recentJ);
	return rootJ;
}

void saveToFile(const TrustStore& s) {
	if (IN_HOST_SETTINGS)
		return;
	json_t* rootJ = toJson(s);
	char* text = json_dumps(rootJ, JSON_INDENT(1));
	json_decref(rootJ);
	const std::string path = storeFile();
	FILE* file = text ? ostrelOpenFile(path, "wb") : NULL;
	bool written = file && std::fputs(text, file) >= 0;
	if (file)
		written = std::fclose(file) == 0 && written;
	std::free(text);
	if (!written)
		ostrelPrint("Could not write " + path + ": the orchestras trusted now are asked about again next time\n", rack::logger::WARN_LEVEL);
}

// The store, loaded from the user folder's file the first time (Rack v1),
// with a machine id made and kept when it has none. Under the store's lock.
TrustStore& loadedStore() {
	TrustStore& s = store();
	if (!s.loaded) {
		s.loaded = true;
		if (!IN_HOST_SETTINGS) {
			const std::string text = ostrelReadText(storeFile());
			json_error_t error;
			json_t* rootJ = text.empty() ? NULL : json_loads(text.c_str(), 0, &error);
			if (rootJ) {
				takeFromJson(s, rootJ);
				json_decref(rootJ);
			}
		}
	}
	// Made now, kept with the first text trusted: a query alone writes nothing.
	if (s.machine.size() != 32)
		s.machine = newMachineId();
	return s;
}
} // namespace

std::string ostrelMachineId() {
	std::lock_guard<std::mutex> lock(store().mutex);
	return loadedStore().machine;
}

bool ostrelIsTrusted(const std::string& text) {
	const std::string hash = ostrelSha256Hex(text);
	std::lock_guard<std::mutex> lock(store().mutex);
	const TrustStore& s = loadedStore();
	return std::find(s.trusted.begin(), s.trusted.end(), hash) != s.trusted.end();
}

void ostrelTrust(const std::string& text) {
	const std::string hash = ostrelSha256Hex(text);
	std::lock_guard<std::mutex> lock(store().mutex);
	TrustStore& s = loadedStore();
	auto found = std::find(s.trusted.begin(), s.trusted.end(), hash);
	if (found != s.trusted.end()) {
		// Already the most recent: nothing to write.
		if (found == s.trusted.begin())
			return;
		s.trusted.erase(found);
	}
	s.trusted.push_front(hash);
	while (s.trusted.size() > OSTREL_TRUSTED_TEXTS_KEPT)
		s.trusted.pop_back();
	saveToFile(s);
}

std::vector<std::string> ostrelRecentFiles() {
	std::lock_guard<std::mutex> lock(store().mutex);
	const TrustStore& s = loadedStore();
	return std::vector<std::string>(s.recent.begin(), s.recent.end());
}

void ostrelRememberRecentFile(const std::string& path) {
	std::lock_guard<std::mutex> lock(store().mutex);
	TrustStore& s = loadedStore();
	if (!s.recent.empty() && s.recent.front() == path)
		return;
	s.recent.erase(std::remove(s.recent.begin(), s.recent.end(), path), s.recent.end());
	s.recent.push_front(path);
	while (s.recent.size() > OSTREL_RECENT_FILES_KEPT)
		s.recent.pop_back();
	saveToFile(s);
}

json_t* ostrelTrustToJson() {
	std::lock_guard<std::mutex> lock(store().mutex);
	return toJson(loadedStore());
}

void ostrelTrustFromJson(json_t* rootJ) {
	std::lock_guard<std::mutex> lock(store().mutex);
	TrustStore& s = store();
	takeFromJson(s, rootJ);
	s.loaded = true;
}

void ostrelForgetTrustStore() {
	std::lock_guard<std::mutex> lock(store().mutex);
	TrustStore& s = store();
	s.loaded = false;
	s.machine.clear();
	s.trusted.clear();
	s.recent.clear();
}
