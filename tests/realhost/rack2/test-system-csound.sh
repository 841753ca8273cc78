#!/usr/bin/env bash
# The same test in Rack 2 (run-rack2.sh sets OSTREL_RACK_HOST=2).
exec bash "$(dirname "$0")/../test-system-csound.sh"
