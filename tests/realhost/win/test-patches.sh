#!/usr/bin/env bash
# The Rack 2 test, in the Rack 2 host for Windows under Wine.
OSTREL_RACK_HOST=win exec bash "$(dirname "$0")/../rack2/test-patches.sh"
