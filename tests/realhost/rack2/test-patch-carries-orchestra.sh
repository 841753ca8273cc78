#!/usr/bin/env bash
# The patch's own orchestra and its trust, in Rack 2 (../test-patch-carries-orchestra.sh).
OSTREL_RACK_HOST=2 exec bash "$(dirname "$0")/../test-patch-carries-orchestra.sh" "$@"
