#!/usr/bin/env bash
# The Rack v1 test, in Rack 2.
OSTREL_RACK_HOST=2 exec bash "$(dirname "$0")/../test-browser-panel.sh"
