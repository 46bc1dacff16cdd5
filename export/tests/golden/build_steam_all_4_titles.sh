#!/usr/bin/env bash
set -euo pipefail
# TallowickTesk v1100.0 Cross-Platform Build Driver (Apple Silicon + SteamOS/Linux + Windows DX12)
echo "1. Testing portable TallowickSimCore (zero Apple dependencies)..."
ctest --test-dir "$HOME/Developer/TallowickTesk/build" -L simcore --output-on-failure
echo "2. Compiling Slang shaders -> SPIR-V (Vulkan 1.3) & DXIL (DX12) when slangc is installed..."
if command -v slangc >/dev/null 2>&1; then
  for s in */tallowick_pbr_rhi.slang; do
    slangc "$s" -target spirv -profile glsl_460 -o "${s%.slang}.spv"
    slangc "$s" -target dxil  -profile sm_6_6   -o "${s%.slang}.dxil"
  done
fi
echo "3. Ready for Valve steamcmd +run_app_build on all 4 Tallowick flagship titles!"