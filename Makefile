# Build against the Rack v1 SDK: make RACK_DIR=<path to the SDK>
RACK_DIR ?= ../..

FLAGS += -I/usr/include/csound
CFLAGS +=
CXXFLAGS +=
LDFLAGS += -lcsound64

SOURCES += $(wildcard src/*.cpp src/module/*.cpp)

DISTRIBUTABLES += res
DISTRIBUTABLES += OstrelRack.csd
DISTRIBUTABLES += $(wildcard LICENSE*)

# The default instrument ships under the plug-in's slug.
OstrelRack.csd: examples/OstrelRack.csd
	cp $< $@

# The panel font comes from Debian's Bitstream Vera package (ttf-bitstream-vera).
VERA_BOLD ?= /usr/share/fonts/truetype/ttf-bitstream-vera/VeraBd.ttf
res/Vera-Bold.ttf: $(VERA_BOLD)
	cp $< $@

all: res/Vera-Bold.ttf
dist: OstrelRack.csd res/Vera-Bold.ttf

# `make install` is the SDK's: it copies the package that `dist` makes into the
# user folder's plug-in folder (RACK_USER_DIR, ~/.Rack by default), and Rack
# unpacks it when it next starts. The folder is made first, for a Rack that has
# not run yet.
install: plugins-folder
plugins-folder:
	mkdir -p "$(or $(PLUGINS_DIR),$(RACK_USER_DIR)/plugins-v1)"
.PHONY: plugins-folder

include $(RACK_DIR)/plugin.mk
