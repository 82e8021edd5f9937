#!/usr/bin/env bash
# Sets everything up and runs the main job, the preview program.
set -euo pipefail
echo "run: the preview program pix32-preview is not built yet; nothing to run." >&2
exit 1
