// The module's panel, its builder and every widget class it places.
//
// Every widget is configured completely in its constructor from its own copy
// of one control record and keeps no link to the record afterwards. Once added
// to the panel a widget is owned by the host's widget tree and deleted with the
// panel. Constructors and draw functions run on the host's interface thread
// only; draw functions allocate nothing. Coordinates are pixels, origin at the
// widget's top-left corner, y downwards; angles are radians.
#pragma once
#include "plugin.hpp"
#include "OstrelParser.hpp"
#include "OstrelRackCompat.hpp"
#include "module/Layout.hpp"

#include <memory>
#include <string>
#include <vector>

struct OstrelRackModule;

/** The panel: the background artwork, then one widget per record of the module's control list.

Records are turned into widgets in file order, so later records are drawn over earlier ones. Parameter,
input, output and light ids are handed out by counting records of each kind from 0, the same rule the
module uses; a widget whose id the module does not have (more than the module's parameters, say) is left
out, and one line on standard output per kind says how many were.

Without a module (the host's module browser, and its screenshots of every module) the panel is that of the
plug-in's default instrument, `<plug-in folder>/<slug>.csd`, built from the file's interface section alone:
the widgets a module made from the file would have, numbered alike but bound to nothing, and its width. */
struct OstrelRackWidget : ostrel::OverDimming<rack::app::ModuleWidget> {
	/** Builds the whole panel; the panel takes ownership of module. A NULL module gives the default
	instrument's panel, read afresh from its file, echoing and printing nothing (the browser builds one every
	time it opens); a file that is missing or not a regular one (never opened: a FIFO would block) gives the
	background alone, 120 px wide. Runs on the interface thread. */
	OstrelRackWidget(OstrelRackModule* module);

	/** The status line, drawn over the children and the lights, at full brightness in a dimmed room; not a child,
	so the panel's widget tree stays as the control list makes it. Owned. */
	std::unique_ptr<struct OstrelStatusLine> statusLine;
	~OstrelRackWidget() override;

	/** Watches the module's file, takes up a finished reload (rebuilding the panel) and refreshes the
	status line, then steps the children. Interface thread. */
	void step() override;
	/** Adds the status line's whole text (when there is one), then "Reload" and the file's other entries under a
	label naming the file. Interface thread. */
	void appendContextMenu(rack::ui::Menu* menu) override;
	/** The status line, over the panel and its lights. Interface thread; allocates nothing. */
	void drawOverDimming(const DrawArgs& args) override;
	/** Replaces every widget of the panel by those of the module's control list as it is now. The port
	widgets stay (the host's cables hold them) and move to their new places; the panel keeps its width,
	since its neighbours in the rack keep their places, unless `keepWidth` is false (a panel not yet placed).
	A jack the module no longer has is deleted. Interface thread. */
	void rebuild(bool keepWidth = true);
	/** The host's patch loading: the module takes its data, and the panel is made again when the module was
	shaped anew from it (Rack v1 makes the panel first). */
	void fromJson(json_t* rootJ) OSTREL_OVERRIDE_IN_V1;
	/** A .csd file dropped on the panel is loaded, as the menu's "Load .csd…" does; other files go to the host. */
	void onPathDrop(const ostrel::PathDropEvent& e) override;

	/** What the panel's widgets are placed for. */
	struct Target {
		/** The module the widgets bind to; NULL for the panel without a module, whose widgets bind to nothing. */
		OstrelRackModule* module;
		/** How many ids of each numbering there are to bind, indexed by OstrelNumbering (NONE's is not read): a
		record whose id is past them gets no widget. */
		size_t available[(int) OstrelNumbering::LIGHT + 1];
		/** Print nothing while placing: no form width, slider caption, image file or left-out line. */
		bool quiet;
	};

private:
	/** Adds a widget for each record the target has an id for (the one `layout`, the records' own, gives it), in
	file order; a port of keptPorts (matched by direction and id) is placed again instead of made. A module's panel
	is placed by the layout of the module's records as they are when it is built: the one the module holds, unless
	something changed the records since the module read them. */
	void placeWidgets(const std::vector<OstrelControl>& records, const OstrelLayout& layout, const Target& target,
	                  const std::vector<rack::app::PortWidget*>& keptPorts);
};

/** One line over everything on the panel, drawn only while the module has something to say: the orchestra
did not compile, a reload failed or was refused, the performance ended, or the file forced the sample rate.
White text on a dark red band one text line high at the panel's top, so that it covers as few controls as it
can; a text wider than the panel is cut after the last character that fits with "…" after it (the module's
menu shows the whole text). */
struct OstrelStatusLine : rack::widget::TransparentWidget {
	/** The plug-in's "res/Vera-Bold.ttf". */
	ostrel::WidgetFont font;
	/** The text drawn; "" draws nothing. */
	std::string text;
	OstrelStatusLine();
	/** Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
};

/** The status line's whole text as the module's menu shows it: lines of at most `columns` characters (counted
in UTF-8 characters), broken at spaces, a word longer than a line cut where the line ends. "" gives none. */
std::vector<std::string> ostrelWrapText(const std::string& text, size_t columns);

/** A knob for an "rslider" record: a pie-shaped track, a value sector, a round face, a pointer dot and a caption.

Only the knob part is placed in the panel (hand it over with addParam); the framebuffer part is never added
anywhere and only carries the record's size for drawing. The value shown is the knob's cached parameter
value (the record's default while it has no parameter), at the fraction (v - min) / (max - min) of the
track, so that the minimum points at the start and the maximum at the end. A range of no width, or a value
that is not a number, draws as the start: an empty sector, drawn without an arc (a zero-sweep arc has no
defined control points), and the pointer at the start. */
struct OstrelRotarySlider : rack::widget::FramebufferWidget, virtual rack::app::Knob {
	/** Outline stroke and knob rim. */
	NVGcolor outlineColour;
	/** Knob face. */
	NVGcolor colour;
	/** Value sector. */
	NVGcolor trackerColour;
	/** Caption. */
	NVGcolor textColour;
	/** The plug-in's "res/Vera-Bold.ttf". */
	ostrel::WidgetFont font;
	/** The record's range minimum and maximum. */
	float min, max;
	/** The caption: the record's first text entry ("" when it has none). */
	std::string text;
	/** Caption size in pixels. */
	int fontSize;

	/** The record's default (range entry 2), shown while the knob has no parameter. */
	float defaultValue;

	/** Binds parameter paramId of module (when module is not NULL and has that parameter), places the knob at
	the record's bounds, snaps to whole values when the range increment is 1 or more, and, unless quiet,
	prints the caption between two rows of plus signs on standard output. Runs on the interface thread. */
	OstrelRotarySlider(OstrelControl record, rack::engine::Module* module, int paramId, bool quiet = false);
	/** Draws the knob from paths. Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
};

/** A latching two-state button for a "button" record: a bevelled rounded rectangle whose face colour and
label follow the value.

The face is colour0 when the cached value (the record's default while the button has no parameter) is
exactly 0 and colour1 otherwise (NaN included). The label is
text[n], n being the value's integer part held to 0..1 (NaN counts as 0), centred in a box n pixels narrower
than the button. A line with one text shows it in both states; one without texts shows no label. Only the
switch part is placed in the panel (addParam). */
struct OstrelButton : rack::widget::FramebufferWidget, virtual rack::app::Switch {
	/** The plug-in's "res/Vera-Bold.ttf". */
	ostrel::WidgetFont font;
	/** Face when the value is not 0. */
	NVGcolor colour1;
	/** Face when the value is 0. */
	NVGcolor colour0;
	/** Label. */
	NVGcolor fontColour;
	/** Label when off, label when on. */
	std::string text[2];
	/** The record's default (range entry 2), shown while the switch has no parameter. */
	float defaultValue;

	/** Binds parameter paramId of module (when module is not NULL and has that parameter) and places the
	switch at the record's bounds. Prints nothing. Runs on the interface thread. */
	OstrelButton(OstrelControl record, rack::engine::Module* module, int paramId);
	/** Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
};

/** A latching checkbox for a "checkbox" record: a square box as high as the widget at its left edge,
coloured colour0 when the cached value (the record's default while the checkbox has no parameter) is
exactly 0 and colour1 otherwise, and a caption to its right at
NanoVG's default alignment (left, baseline). Only the switch part is placed in the panel (addParam). */
struct OstrelCheckbox : rack::widget::FramebufferWidget, virtual rack::app::Switch {
	/** The plug-in's "res/Vera-Bold.ttf". */
	ostrel::WidgetFont font;
	/** Box face when the value is not 0. */
	NVGcolor colour1;
	/** Box face when the value is 0. */
	NVGcolor colour0;
	/** Caption. */
	NVGcolor fontColour;
	/** The caption: the record's first text entry ("" when it has none). */
	std::string text;
	/** The record's default (range entry 2), shown while the switch has no parameter. */
	float defaultValue;

	/** Binds parameter paramId of module (when module is not NULL and has that parameter) and places the
	switch at the record's bounds. Prints nothing. Runs on the interface thread. */
	OstrelCheckbox(OstrelControl record, rack::engine::Module* module, int paramId);
	/** Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
};

/** A "combobox" record: a bevelled rounded rectangle showing the entry its value selects.

Entry index = the integer part of (value - 1), at least 0: values 0 and 1 (and NaN) show the first entry,
N the N-th. A value past the last entry shows the last one; an empty list shows no text. Each click
advances the value by one and wraps from the range maximum to its minimum (the host's latching switch); a click
from below 1 steps from 1, so that it shows the next entry. */
struct OstrelCombobox : virtual rack::app::Switch {
	/** The plug-in's "res/Vera-Bold.ttf". */
	ostrel::WidgetFont font;
	/** Face. */
	NVGcolor colour;
	/** Entry text. */
	NVGcolor fontColour;
	/** One entry per choice, in file order. */
	std::vector<std::string> items;
	/** The record's default (range entry 2), shown while the switch has no parameter. */
	float defaultValue;

	/** Binds parameter paramId of module (when module is not NULL and has that parameter), places the
	switch at the record's bounds and caches the record's default until the host's first refresh. Prints
	nothing. Runs on the interface thread. */
	OstrelCombobox(OstrelControl record, rack::engine::Module* module, int paramId);
	/** Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
	/** The host's latching click, except that a value below 1 (which shows the first entry, as 1 does) steps from 1,
	so the first click shows the second entry. */
	void onDragStart(const rack::event::DragStart& e) override;
};

/** A CV jack for "cvinput" and "cvoutput" records, drawn from "res/Port.svg" and sized by it.
The panel builder places it and sets its module, direction and port id. */
struct OstrelPort : rack::app::SvgPort {
	/** Loads the artwork through the window's SVG cache. Runs on the interface thread. */
	OstrelPort();
	~OstrelPort() override;
};

/** A decorative panel screw for "screw" records, drawn from "res/Screw.svg" and sized by it. */
struct OstrelScrew : rack::app::SvgScrew {
	/** Loads the artwork through the window's SVG cache. Runs on the interface thread. */
	OstrelScrew();
	~OstrelScrew() override;
};

/** The background of a "form" record: one rectangle filling its box. The panel builder sets its box and
colour. */
struct OstrelForm : rack::widget::Widget {
	/** Fill of the whole form. */
	NVGcolor colour = nvgRGBA(0, 0, 0, 0);

	~OstrelForm() override;
	/** Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
};

/** A fixed text for a "label" record, on a rounded background; the text is centred over the label's width,
starts 3 px below its top and wraps onto further lines (not clipped to the label's height). Painted
directly every frame, never from the framebuffer cache. */
struct OstrelLabel : rack::widget::FramebufferWidget {
	/** The plug-in's "res/Vera-Bold.ttf". */
	ostrel::WidgetFont font;
	/** Text. */
	NVGcolor fontColour;
	/** Background. */
	NVGcolor colour;
	/** The record's first text entry ("" when it has none). */
	std::string text;
	/** Nominal text size in pixels; drawn at 0.9 times this. */
	int fontSize;

	/** Runs on the interface thread. */
	OstrelLabel(OstrelControl record);
	~OstrelLabel() override;
	/** Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
};

/** A titled frame for a "groupbox" record: an outlined rounded rectangle, a rule at y = 20 drawn in the fill
colour and a centred title 5 px below the top. Painted directly every frame. */
struct OstrelGroupbox : rack::widget::FramebufferWidget {
	/** Fill of the frame, also the rule's colour. */
	NVGcolor colour;
	/** Title. */
	NVGcolor fontColour;
	/** Outline of the frame. */
	NVGcolor outlineColour;
	/** The plug-in's "res/Vera-Bold.ttf". */
	ostrel::WidgetFont font;
	/** The record's first text entry ("" when it has none). */
	std::string text;

	/** Runs on the interface thread. */
	OstrelGroupbox(OstrelControl record);
	~OstrelGroupbox() override;
	/** Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
};

/** An "image" record: the plug-in's picture "res/choice.svg" at its own size from the widget's top-left
corner (not scaled, not clipped), or, when the picture cannot be read, a rounded rectangle in the record's
colour. The record's file(...) text is only printed, at construction.

Of each visible shape the flat fill colour, the flat stroke colour and the stroke width are drawn. A
gradient paint is drawn flat in the colour of its first stop (transparent black if it has no stops). */
struct OstrelImage : rack::widget::FramebufferWidget {
	/** Fill of the fallback rectangle. */
	NVGcolor colour;
	/** The parsed picture, owned (released with the widget); NULL when the file could not be read. */
	NSVGimage* svg;
	/** Corner radius of the fallback rectangle, pixels. */
	int corners;
	/** The record's file(...) text. */
	std::string file;

	/** Parses the picture in pixels at 96 dpi and, unless quiet, writes the file text, with no line end, to
	standard output. Runs on the interface thread. */
	OstrelImage(OstrelControl record, bool quiet = false);
	~OstrelImage() override;
	/** Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
};

/** A lamp for a "light" record: a black disc as wide as the box (the height plays no part), filled with the
current colour, and an additive glow around it.

The host's per-frame step sets the current colour from the one base colour (the record's colour) and the
module light's brightness b: red, green and blue of the base colour, alpha = base alpha * sqrt(b), b held to
0..1 and a non-finite b counted as 0. */
struct OstrelLight : rack::app::ModuleLightWidget {
	/** Shows light lightIndex of module (module may be NULL: full brightness). Runs on the interface thread. */
	OstrelLight(OstrelControl record, rack::engine::Module* module, int lightIndex);
	~OstrelLight() override;
#if OSTREL_RACK_MAJOR >= 2
	/** Rack 2, with the panel: the black disc and its 1 px black outline. Interface thread; allocates nothing. */
	void drawBackground(const DrawArgs& args) override;
	/** Rack 2, on the light layer (after the room's dimming; the host also calls drawHalo there): the current
	colour over the disc when its alpha is above 0. Interface thread; allocates nothing. */
	void drawLight(const DrawArgs& args) override;
#else
	/** drawLight, then drawHalo. Interface thread; allocates nothing. */
	void draw(const DrawArgs& args) override;
	/** The disc: black, the current colour over it when its alpha is above 0, a 1 px black outline.
	Interface thread; allocates nothing. */
	void drawLight(const DrawArgs& args) override;
#endif
	/** A 4 s x 4 s square centred on the disc (s = box width), filled under NVG_LIGHTER with a radial
	gradient from 0.07 times the current colour at the disc's edge to black at radius 2 s. Interface thread;
	allocates nothing. */
	void drawHalo(const DrawArgs& args) override;
};

/** Plays the file at `path` from now on, as one undoable action (where the host keeps a history), and puts it
first among the recent files. Interface thread. */
void ostrelLoadCsd(OstrelRackModule* m, const std::string& path);

/** Makes the module of id `moduleId` again in place from `moduleJ` (handed over), through the host's own remove
and re-add: its panel and module are new, and the cables on the jacks that remain are plugged in again. False,
with nothing done, where the host keeps no history (the stand-in). Interface thread. */
bool ostrelRemakeInPlace(int64_t moduleId, json_t* moduleJ);
/** Pushes the undoable remake of module `moduleId` from `before` to `after` (both handed over). */
void ostrelPushRemake(int64_t moduleId, const std::string& name, json_t* before, json_t* after);
