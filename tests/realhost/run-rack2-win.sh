#!/usr/bin/env bash
# The plug-in in the real Rack v2.4.1 host for Windows, under Wine: run.sh with
# OSTREL_RACK_HOST=win, that is ../shared/real-rack2-win/real-rack2-win.sh check
# on this checkout (or REAL_RACK2_WIN, with its cache REAL_RACK2_WIN_CACHE), the
# build's warnings, then the tests/realhost/test-*.sh that run there.
OSTREL_RACK_HOST=win exec bash "$(dirname "$0")/run.sh"
