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
          libv4l-dev                       # video capture devices
          ffmpeg                           # makes the video clips of the capture tests
          unixodbc-dev libsqliteodbc odbc-postgresql   # database storage and its two drivers
          postgresql                       # the throw-away server of the database tests
          libsqlite3-dev libpq-dev         # the database benchmark's baseline: the engines' own interfaces
          poppler-utils                    # pdftoppm reads back the printed page in the tests
          libtiff-tools imagemagick   # second opinions in the image-file tests
          python3-skimage             # sample images a lab would open, in the image-file tests
          python3-ezdxf               # second opinion in the DXF tests
          python3-pandas              # reads the results tables as a lab would, in the densitometry tests
          opencv-data                 # Haar cascades the detection tests read and compare against
          locales                     # a decimal-comma locale for the number-format tests
          man-db                      # man and groff read back atl's man page in the tests
          parallel                    # the README's recipe for a folder of images
          xvfb xauth                  # a real X server for the window test that needs one
          appstream)                  # validates the AppStream metainfo
for group in "$@"; do
  case "$group" in
    bench) packages+=(gforth pforth hyperfine imagej python3-opencv time) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

# Tables of numbers and DXF drawings must read and write the same under a decimal comma.
test_locale="de_DE.UTF-8"
have_test_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && have_test_locale && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages or the $test_locale locale. Run as root:" >&2
  [[ ${#missing[@]} -eq 0 ]] || echo "apt-get install -y ${missing[*]}"
  have_test_locale || echo "scripts/install-deps.sh"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [[ ${#missing[@]} -gt 0 ]]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! have_test_locale; then
  # Listed in locale.gen as well, so that a later locale-gen keeps it.
  grep -qx "$test_locale UTF-8" /etc/locale.gen 2>/dev/null || echo "$test_locale UTF-8" >> /etc/locale.gen
  locale-gen >/dev/null
fi
