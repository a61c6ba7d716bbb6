#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent: when everything is present it prints nothing and touches nothing;
# apt-get update runs only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config git file
  clang-14 libclang-rt-14-dev lld-14
  # libraries the program links
  zlib1g-dev libcurl4-openssl-dev
  qt6-base-dev qt6-svg-dev libqt6opengl6-dev libgl-dev
  libplist-dev libxml2-dev libasound2-dev portaudio19-dev
  libavahi-client-dev uuid-dev systemtap-sdt-dev
  # the desktop keyring, where the servers' sharing logins are kept
  libsecret-1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  libplist-utils libxml2-utils tshark ola liblo-tools libltc-dev libavutil-dev socat alsa-utils
  # reads back the printed scene list
  poppler-utils
  # an independent SVG renderer our own SVG drawing is compared with
  librsvg2-bin
  iproute2 iputils-ping procps psmisc util-linux xvfb xauth zip unzip binutils elfutils curl
  # pointer input for the program's own window under the virtual display
  xdotool
  # xwininfo: the X server's own word on whether a test's window is mapped
  # (and where it lies); xprop: the window manager's presence
  x11-utils
  # a window manager on the virtual display, as an operator's desktop has one
  openbox
  # reads back the text a field of the program's window copied to the clipboard
  xclip
  # the one font family the interface draws with (its font table maps every name to it)
  fonts-dejavu-core
  # the XHTML document types, so that xmllint can validate generated pages offline
  w3c-sgml-lib
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Keep package scripts from starting daemons (olad would otherwise come up
# system-wide and poll the real network).
policy=/usr/sbin/policy-rc.d
created_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  created_policy=1
fi
cleanup() { [ "$created_policy" = 1 ] && $SUDO rm -f "$policy"; true; }
trap cleanup EXIT

olad_before=$(pgrep -x olad 2>/dev/null | tr '\n' ' ' || true)
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# Daemons already running belong to someone else: this script starts none
# (the policy above) and stops none. One that came up during the install
# anyway is named, so that the user can decide.
for pid in $(pgrep -x olad 2>/dev/null || true); do
  case " $olad_before " in *" $pid "*) ;; *) echo "setup: olad (pid $pid) came up during the install and is left running" >&2 ;; esac
done
exit 0
