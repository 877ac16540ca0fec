#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quiet when all are present.
set -euo pipefail

packages=(
  build-essential g++ clang libclang-rt-14-dev lld cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev liblzma-dev liblz4-dev libjpeg62-turbo-dev
  libfreetype-dev fonts-dejavu-core fonts-nanum fonttools libbullet-dev libopus-dev
  libmimalloc-dev libjemalloc-dev libfftw3-dev
  libsdl2-dev libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libgbm1
  nlohmann-json3-dev libpng-dev glslang-tools
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  xvfb xauth x11-apps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
