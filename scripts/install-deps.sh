#!/usr/bin/env bash
# Installs the Debian packages Tarkel needs. As root, missing packages are installed with
# apt-get; as a normal user, the one apt-get line that is missing is printed and the script
# stops with status 1.
#   scripts/install-deps.sh            build and test
#   scripts/install-deps.sh bench      also the peers of the benchmarks
#   scripts/install-deps.sh fuzz       also clang with libFuzzer and the sanitizers
set -euo pipefail

packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libopencv-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libpng-dev
          qt6-base-dev fonts-dejavu-core   # the workstation window
          poppler-utils                    # pdftoppm reads back the printed page in the tests
          libtiff-tools imagemagick   # second opinions in the image-file tests
          python3-skimage             # sample images a lab would open, in the image-file tests
          python3-ezdxf)              # second opinion in the DXF tests
for group in "$@"; do
  case "$group" in
    bench) packages+=(gforth pforth hyperfine) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Run as root:" >&2
  echo "apt-get install -y ${missing[*]}"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
