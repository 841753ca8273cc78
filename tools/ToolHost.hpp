// What the tools share: finding the built plug-in, laying out plug-in folders
// for a lone .csd, and loading an instrument through the stand-in host.
#pragma once
#include <rack.hpp>
#include "module/OstrelModuleState.hpp"
#include <string>
#include <vector>

namespace tools {

/** The plug-in folder built next to this program ($OSTREL_PLUGIN_DIR overrides it). */
std::string builtPluginDir();

/** name with every character a slug may not hold replaced by '_' ("instrument" if nothing is left). */
std::string slugFromName(const std::string& name);

/** Reads text, all of it, as a finite decimal number (a point for the decimal mark whatever the locale). */
bool parseNumber(const std::string& text, double* value);
/** Reads text as a whole number from 0 to 1,000,000. */
bool parseIndex(const std::string& text, int* value);

/** Lays out an installable plug-in folder dest: the built plugin.so and res/, a
manifest whose plug-in and module slugs are both name, and csdPath copied as
name + ".csd". Returns false with *error set on failure. */
bool layOutPluginFolder(const std::string& csdPath, const std::string& name, const std::string& dest, std::string* error);

/** A loaded instrument: its plug-in and model, and the temporary folder made for a lone .csd. */
struct Instrument {
	rack::plugin::Plugin* plugin = nullptr;
	rack::plugin::Model* model = nullptr;
	std::string folder;
	std::string tempRoot;
	/** The module's own state, through the plug-in's exported query; NULL if the plug-in has none. */
	OstrelModuleStateFunction moduleState = nullptr;
};

/** The .csd the instrument plays: target itself when it is a file, else the plug-in folder's <slug>.csd. */
std::string instrumentCsd(const std::string& target, const Instrument& instrument);

/** Whether paths a and b name one file: the same file (device and inode) where both exist, else the same place once
made absolute with every existing symbolic link resolved. "./x.csd", a link to x.csd and a hard link all match x.csd. */
bool samePath(const std::string& a, const std::string& b);

/** An output a command is asked to write: the option that names it and its path ("" when not asked for). */
struct OutputPath {
	std::string option;
	std::string path;
};

/** "" when no output path is the instrument's csd or another output's path; else the message that refuses them. */
std::string refuseOutputPaths(const std::string& csd, const std::vector<OutputPath>& outputs);

/** openInstrument, then refuseOutputPaths against the instrument's .csd, for a command that writes `outputs`.
Returns 0 with the instrument open; else, with the message on standard error after "ostrelrack COMMAND: " and the
instrument closed, 1 when it cannot be loaded and 2 when an output path is refused. APP must exist. */
int openInstrumentWriting(const std::string& command, const std::string& target, const std::vector<OutputPath>& outputs,
                          Instrument* instrument);

/** Loads a plug-in folder, or a .csd through a temporary folder named after
the file. APP must exist. Returns false with *error set on failure. */
bool openInstrument(const std::string& pluginDirOrCsd, Instrument* instrument, std::string* error);
/** Unloads the plug-in and removes the temporary folder. */
void closeInstrument(Instrument* instrument);

} // namespace tools
