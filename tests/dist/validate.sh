#!/usr/bin/env bash
# validate.sh TOOL ARGS...: runs a validator, or skips (77) where it is not installed.
if ! command -v "$1" >/dev/null; then
  echo "SKIP: $1 is not installed (scripts/deps installs it)"
  exit 77
fi
exec "$@"
