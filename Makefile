# Builds the plug-in against a Rack SDK, v1 or v2, from the same sources:
#   make RACK_DIR=<path to the SDK> dist
RACK_DIR ?= ../..

# The Rack version the SDK is for: only Rack 2's SDK has include/context.hpp
# (src/OstrelRackCompat.hpp tells the versions apart by the same header).
# Set RACK_MAJOR to write the manifest without an SDK: make RACK_MAJOR=2 manifest
SDK_MAJOR := $(if $(wildcard $(RACK_DIR)/include/context.hpp),2,1)
RACK_MAJOR ?= $(SDK_MAJOR)

# Rack loads a plug-in only when its version starts with Rack's major number,
# so the manifest is written from plugin.json.in with that number put in front
# of the template's minor and patch numbers ("2.0.0" becomes "1.0.0" for the
# v1 SDK). This happens before plugin.mk reads plugin.json; the file is
# replaced (renamed into place from a file of this run's own) only when it
# changes, so that makes running at once in the checkout do not collide.
MANIFEST_WRITTEN := $(shell new=plugin.json.$$$$.new; jq --arg major "$(RACK_MAJOR)" \
	'.version |= ($$major + "." + (split(".")[1:] | join(".")))' plugin.json.in >$$new \
	&& { cmp -s $$new plugin.json && rm -f $$new || mv -f $$new plugin.json; } && echo ok || { rm -f $$new; false; })
ifneq ($(MANIFEST_WRITTEN),ok)
$(error could not write plugin.json from plugin.json.in: install jq, and check that plugin.json.in is valid JSON)
endif

# Csound and libsndfile are built from source into dep/ (`make dep`, which
# `make dist` runs first) and linked in statically: the plug-in needs no Csound
# on the machine, and one installed beside it changes nothing.
# dep/build.sh builds into dep/<the compiler's target>/, so that builds for
# two platforms in one checkout keep their own.
DEP_DIR := dep/$(shell $(CC) -dumpmachine)
DEP_LIBS := $(DEP_DIR)/lib/libcsound64.a $(DEP_DIR)/lib/libsndfile.a
DEPS += $(DEP_DIR)/.built
FLAGS += -I$(DEP_DIR)/include -DCSOUND_STATIC
OBJECTS += $(DEP_LIBS)
LDFLAGS += -lm -lpthread
# plugin.so exports init() alone (src/plugin.exports): its own code and the
# Csound and libsndfile inside it bind to nothing else in the host process.
CXXFLAGS += -fvisibility=hidden -fvisibility-inlines-hidden
# Log lines name their source as Rack's own do, from the project's folder (src/...).
FLAGS += -fmacro-prefix-map=$(CURDIR)/=

SOURCES += $(wildcard src/*.cpp src/module/*.cpp)

DISTRIBUTABLES += res
DISTRIBUTABLES += OstrelRack.csd
DISTRIBUTABLES += $(wildcard LICENSE*)

# Writes plugin.json only (above), for scripts that need the manifest before a build.
manifest:
	@:

.PHONY: manifest

ifneq ($(MAKECMDGOALS),manifest)
include $(RACK_DIR)/arch.mk
# Each platform's own files in src/platform/ (named for the platform), beside
# what is the same everywhere.
SOURCES += src/platform/Files.cpp
ifdef ARCH_WIN
SOURCES += $(wildcard src/platform/*Windows.cpp)
# Csound's sockets; the rest of what it needs comes with MinGW's runtime.
LDFLAGS += -lws2_32 -lshell32
else
SOURCES += $(wildcard src/platform/*Posix.cpp)
endif
ifdef ARCH_LIN
LDFLAGS += -Wl,--version-script=src/plugin.exports
endif
ifdef ARCH_MAC
# The same list for Apple's linker (untested: there is no macOS SDK here).
LDFLAGS += $(foreach symbol,$(shell sed -n 's/^ *global: *//p' src/plugin.exports | tr -d ';'),-Wl,-exported_symbol,_$(symbol))
endif

# dep/build.sh runs every time and does nothing (leaving .built as it is)
# when the folder already holds the build of its inputs.
$(DEP_DIR)/.built: FORCE
	CC="$(CC)" CXX="$(CXX)" dep/build.sh
$(DEP_LIBS): $(DEP_DIR)/.built ;
# The objects in build/ are those of one SDK: build/rack-sdk names it (its
# folder, the compiler and its target), and is rewritten, from a file of this
# run's own, only when one of them changes. Every object depends on it, so the
# first build against another SDK compiles every object again, and plugin.so
# never links the objects of the SDK built before (whose headers, which the
# objects' dependency files list, have not changed).
build/rack-sdk: FORCE
	@mkdir -p $(@D); new=$@.$$$$.new; echo '$(realpath $(RACK_DIR)) $(CXX) $(notdir $(DEP_DIR))' >$$new \
		&& { cmp -s $$new $@ && rm -f $$new || mv -f $$new $@; }
# Every object waits for Csound's headers.
$(patsubst %, build/%.o, $(SOURCES)): $(DEP_DIR)/.built build/rack-sdk
.PHONY: FORCE

# `make install` is the SDK's: it copies the package that `dist` makes into the
# user folder's plug-in folder (RACK_USER_DIR, ~/.Rack by default), and Rack
# unpacks it when it next starts. The folder is made first, for a Rack that has
# not run yet.
install: plugins-folder
plugins-folder:
	mkdir -p "$(or $(PLUGINS_DIR),$(RACK_USER_DIR)/plugins-v1)"
.PHONY: plugins-folder

# Nor does it install a library that the manifest's Rack refuses: a Rack 2
# plug-in links libRack.so (libRack.dll on Windows), a Rack v1 one does not.
# (No check on macOS, whose libraries objdump does not read.)
ifndef ARCH_MAC
OBJDUMP ?= objdump
install: library-matches-manifest
library-matches-manifest: dist
	@library=dist/$(SLUG)/$(TARGET); version=$$(jq -r .version dist/$(SLUG)/plugin.json); major=$${version%%.*}; \
	rack() { [ "$$1" = 1 ] && echo "Rack v1" || echo "Rack $$1"; }; \
	headers=$$($(OBJDUMP) -p $$library) || { echo "cannot read $$library's libraries with $(OBJDUMP)" >&2; exit 1; }; \
	if echo "$$headers" | grep -Eq '^[[:space:]]*(NEEDED[[:space:]]+libRack\.so|DLL Name: libRack\.dll)$$'; \
		then built=2 how="it links libRack"; else built=1 how="it does not link libRack"; fi; \
	[ "$$major" = $$built ] && exit 0; \
	sdk="<path to the $$(rack $$major) SDK>"; [ "$$major" = $(SDK_MAJOR) ] && sdk="$(RACK_DIR)"; \
	echo "$$library is built for $$(rack $$built) ($$how), but its plugin.json's version $$version is for" \
		"$$(rack $$major), which would refuse it. Build it again against the $$(rack $$major) SDK:" >&2; \
	echo "  make RACK_DIR=$$sdk clean && make RACK_DIR=$$sdk install" >&2; \
	exit 1
.PHONY: library-matches-manifest
endif

# `make headers` compiles every source against the SDK's headers without
# making objects (-fsyntax-only, warnings as errors): the quick test loop's
# check of the Rack 2 and Windows halves of the code, minutes before a real
# host's build would find the same faults. It keeps a stamp per source, per
# SDK and target, in build-headers/ (not build/, whose objects are one SDK's),
# so a second run checks only what changed.
HEADERS_DIR := build-headers/$(notdir $(DEP_DIR))-rack$(SDK_MAJOR)
HEADERS_STAMPS := $(patsubst %, $(HEADERS_DIR)/%.ok, $(SOURCES))
headers: $(HEADERS_STAMPS)
$(HEADERS_STAMPS): $(HEADERS_DIR)/%.ok: % $(DEP_DIR)/.built
	@mkdir -p $(@D)
	$(CXX) $(CXXFLAGS) -Werror -fsyntax-only -MF $(@:.ok=.d) -MT $@ $<
	@touch $@
-include $(HEADERS_STAMPS:.ok=.d)
.PHONY: headers

include $(RACK_DIR)/plugin.mk
endif
