// The subcommands of the ostrelrack tool. Each takes the arguments that follow
// its name on the command line and returns the process's exit status. They run
// on the main thread, one per process.
#pragma once
#include <string>
#include <vector>

/** `inspect [--strict] [--json] [--compile] FILE.csd`: the records the plug-in's reader makes of the file's interface
section, with warnings for what an author may not have meant; with --compile, the module's own compile of the file
too. 0; 1 with warnings under --strict, or when the file does not compile under --compile; 2 for bad usage or an
unreadable file (one that is not a regular file is refused unopened). */
int inspectCommand(const std::vector<std::string>& args);

/** `load PLUGIN_DIR|FILE.csd`: loads the plug-in as the host does, adds the module with its panel, prints what was
built, removes both. 0; 1 when the plug-in cannot be loaded; 2 for bad usage. */
int loadCommand(const std::vector<std::string>& args);

/** `run PLUGIN_DIR|FILE.csd [--seconds S | --samples N] [--sample-rate R] [--input K=SIGNAL]... [--param J=V]...
[--output-wav FILE] [--raw-volts] [--dump-outputs FILE|-] [--plot FILE.png ...] [--quiet] [--compile-limit S]
[--step-limit S]`: plays the module headlessly, drives its inputs and parameters over time, writes what the options ask
for and ends with a summary on standard error. 0; 1 when the instrument cannot be loaded or does not compile, or an
output cannot be written whole; 2 for bad usage (a bad signal or timed value, a run past 24 hours of audio, an output
path that is the instrument's .csd or another output's file included); 3 when a compile or a step ran past its limit. */
int runCommand(const std::vector<std::string>& args);

/** `bundle FILE.csd --name NAME --dest DIR [--from SDK_BUILD] [--replace]`: checks the instrument once through the
stand-in host, then lays out the plug-in folder DIR/NAME for Rack from a plug-in folder built against the Rack SDK (its
plugin.so, res/ and licence, a manifest whose slug is NAME, and the file as NAME.csd). The SDK build's plugin.so must
be for the Rack its manifest's version names (a Rack 2 library links libRack.so, a Rack v1 one does not). Never
replaces or removes anything it did not make, except, with --replace, an earlier DIR/NAME laid out by bundle (a folder
holding NAME.csd and plugin.json), which the new folder takes the place of whole, and which stays as it was when the
new one cannot be made. 0; 1 when there is no SDK build or it is for the other Rack, DIR/NAME exists (even as a link)
without --replace or is no folder bundle laid out, the instrument does not load or the folder cannot be made; 2 for
bad usage. */
int bundleCommand(const std::vector<std::string>& args);

/** `render PLUGIN_DIR|FILE.csd [--png FILE] [--scale S] [--frames N] [--quiet] [--compile-limit S] [--step-limit S]`:
builds the module and its panel as the host does, runs N interface frames of audio, and draws the panel into a PNG.
0; 1 when the instrument cannot be loaded, does not compile (the panel is drawn all the same) or the PNG not written;
2 for bad usage (a PNG path that is the instrument's .csd included); 3 when a compile or a frame ran past its limit. */
int renderCommand(const std::vector<std::string>& args);
