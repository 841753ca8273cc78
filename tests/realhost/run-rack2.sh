#!/usr/bin/env bash
# The plug-in in the real Rack v2.4.1 host: run.sh with OSTREL_RACK_HOST=2,
# that is ../shared/real-rack2/real-rack2.sh check on this checkout (or
# REAL_RACK2, with its cache REAL_RACK2_CACHE), the build's warnings, then
# the tests/realhost/test-*.sh that run in Rack 2 (lib.sh's table).
OSTREL_RACK_HOST=2 exec bash "$(dirname "$0")/run.sh"
