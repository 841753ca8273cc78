#include "ToolHost.hpp"
#include <headless/PluginLoader.hpp>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <iostream>
#include <locale>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tools {

std::string builtPluginDir() {
	const char* overridden = std::getenv("OSTREL_PLUGIN_DIR");
	if (overridden && *overridden)
		return overridden;
	std::error_code ec;
	fs::path exe = fs::read_symlink("/proc/self/exe", ec);
	return (exe.parent_path() / ".." / "stand-in-plugins" / "OstrelRack").lexically_normal().string();
}


std::string slugFromName(const std::string& name) {
	std::string slug;
	for (char c : name) {
		slug += rack::plugin::isSlugValid(std::string(1, c)) ? c : '_';
	}
	return slug.empty() ? "instrument" : slug;
}

bool parseNumber(const std::string& text, double* value) {
	std::istringstream in(text);
	in.imbue(std::locale::classic());
	double v;
	in >> v;
	if (!in || !in.eof() || !std::isfinite(v))
		return false;
	*value = v;
	return true;
}

bool parseIndex(const std::string& text, int* value) {
	double v;
	if (!parseNumber(text, &v) || v < 0 || v != std::floor(v) || v > 1e6)
		return false;
	*value = (int) v;
	return true;
}

bool layOutPluginFolder(const std::string& csdPath, const std::string& name, const std::string& dest, std::string* error) {
	std::string source = builtPluginDir();
	std::error_code ec;
	if (!fs::is_regular_file(source + "/plugin.so")) {
		*error = "no built plug-in at " + source + " (build the project, or set OSTREL_PLUGIN_DIR)";
		return false;
	}
	if (!fs::is_regular_file(csdPath)) {
		*error = "cannot read " + csdPath + ": no such file";
		return false;
	}
	fs::create_directories(dest + "/res", ec);
	if (ec) {
		*error = "cannot create " + dest + ": " + ec.message();
		return false;
	}
	fs::copy(source + "/res", dest + "/res", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
	if (!ec)
		fs::copy_file(source + "/plugin.so", dest + "/plugin.so", fs::copy_options::overwrite_existing, ec);
	if (!ec)
		fs::copy_file(csdPath, dest + "/" + name + ".csd", fs::copy_options::overwrite_existing, ec);
	if (ec) {
		*error = "cannot fill " + dest + ": " + ec.message();
		return false;
	}

	json_error_t jsonError;
	json_t* manifest = json_load_file((source + "/plugin.json").c_str(), 0, &jsonError);
	if (!manifest) {
		*error = "cannot read " + source + "/plugin.json: " + jsonError.text;
		return false;
	}
	json_object_set_new(manifest, "slug", json_string(name.c_str()));
	json_object_set_new(manifest, "name", json_string(name.c_str()));
	json_t* moduleJ = json_object();
	json_object_set_new(moduleJ, "slug", json_string(name.c_str()));
	json_object_set_new(moduleJ, "name", json_string(name.c_str()));
	json_t* original = json_array_get(json_object_get(manifest, "modules"), 0);
	if (json_t* description = json_object_get(original, "description"))
		json_object_set(moduleJ, "description", description);
	if (json_t* tags = json_object_get(original, "tags"))
		json_object_set(moduleJ, "tags", tags);
	json_t* modules = json_array();
	json_array_append_new(modules, moduleJ);
	json_object_set_new(manifest, "modules", modules);
	int written = json_dump_file(manifest, (dest + "/plugin.json").c_str(), JSON_INDENT(2));
	json_decref(manifest);
	if (written != 0) {
		*error = "cannot write " + dest + "/plugin.json";
		return false;
	}
	return true;
}

bool openInstrument(const std::string& pluginDirOrCsd, Instrument* instrument, std::string* error) {
	std::string folder = pluginDirOrCsd;
	std::error_code ec;
	if (fs::is_regular_file(pluginDirOrCsd, ec)) {
		std::string slug = slugFromName(fs::path(pluginDirOrCsd).stem().string());
		std::string pattern = (fs::temp_directory_path() / "ostrelrack-XXXXXX").string();
		std::vector<char> buf(pattern.begin(), pattern.end());
		buf.push_back('\0');
		if (!mkdtemp(buf.data())) {
			*error = "cannot make a temporary folder for " + pluginDirOrCsd;
			return false;
		}
		instrument->tempRoot = buf.data();
		folder = instrument->tempRoot + "/" + slug;
		if (!layOutPluginFolder(pluginDirOrCsd, slug, folder, error)) {
			closeInstrument(instrument);
			return false;
		}
	}
	else if (!fs::is_directory(pluginDirOrCsd, ec)) {
		*error = "cannot read " + pluginDirOrCsd + ": no such file or folder";
		return false;
	}

	instrument->plugin = headless::loadPlugin(folder, error);
	if (!instrument->plugin) {
		closeInstrument(instrument);
		return false;
	}
	if (instrument->plugin->models.empty()) {
		*error = "plug-in " + folder + " offers no module";
		closeInstrument(instrument);
		return false;
	}
	instrument->folder = folder;
	instrument->model = instrument->plugin->models[0];
	instrument->moduleState = (OstrelModuleStateFunction) dlsym(instrument->plugin->handle, OSTREL_MODULE_STATE_SYMBOL);
	return true;
}

std::string instrumentCsd(const std::string& target, const Instrument& instrument) {
	std::error_code ec;
	if (fs::is_regular_file(target, ec) || !instrument.plugin)
		return target;
	return instrument.folder + "/" + instrument.plugin->slug + ".csd";
}

bool samePath(const std::string& a, const std::string& b) {
	struct stat sa, sb;
	if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
		return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
	std::error_code ea, eb;
	fs::path ca = fs::weakly_canonical(fs::absolute(a), ea), cb = fs::weakly_canonical(fs::absolute(b), eb);
	return !ea && !eb && ca == cb;
}

std::string refuseOutputPaths(const std::string& csd, const std::vector<OutputPath>& outputs) {
	for (size_t i = 0; i < outputs.size(); i++) {
		const OutputPath& out = outputs[i];
		if (out.path.empty())
			continue;
		if (samePath(out.path, csd))
			return out.option + " " + out.path + " is the instrument's own file " + csd +
			       ", which writing would destroy; give another path";
		for (size_t j = 0; j < i; j++) {
			if (!outputs[j].path.empty() && samePath(out.path, outputs[j].path))
				return outputs[j].option + " and " + out.option + " name the same file (" + outputs[j].path + ", " +
				       out.path + "); give each its own path";
		}
	}
	return "";
}

int openInstrumentWriting(const std::string& command, const std::string& target, const std::vector<OutputPath>& outputs,
                          Instrument* instrument) {
	std::string error;
	int status = 0;
	if (!openInstrument(target, instrument, &error)) {
		status = 1;
	}
	else {
		// Writing an output over the instrument, or two outputs into one file, would destroy one of them.
		error = refuseOutputPaths(instrumentCsd(target, *instrument), outputs);
		if (!error.empty()) {
			closeInstrument(instrument);
			status = 2;
		}
	}
	if (status)
		std::cerr << "ostrelrack " << command << ": " << error << "\n";
	return status;
}

void closeInstrument(Instrument* instrument) {
	if (instrument->plugin)
		headless::unloadPlugin(instrument->plugin);
	instrument->plugin = nullptr;
	instrument->model = nullptr;
	if (!instrument->tempRoot.empty()) {
		std::error_code ec;
		fs::remove_all(instrument->tempRoot, ec);
		instrument->tempRoot.clear();
	}
}

} // namespace tools
