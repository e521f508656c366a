#!/usr/bin/env bash
# Installs every Debian package Tavrello needs to build, run and test.
# Idempotent: packages already present are skipped; nothing is done when all are there.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config ninja-build ccache clang-format mold
  qt6-base-dev libqt6opengl6-dev qt6-multimedia-dev
  # Qt's SVG icon engine, needed at run time only: the help buttons take their icons from the
  # desktop's icon theme, and some themes (KDE's Breeze) ship SVG files alone.
  libqt6svg6
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libavfilter-dev libavdevice-dev libpng-dev libxcb1-dev libx11-dev ffmpeg
  xvfb xauth x11-utils libxtst6 fonts-dejavu-core fonts-symbola locales
  gstreamer1.0-plugins-good gstreamer1.0-libav pulseaudio pulseaudio-utils dbus-daemon
  # Audio layers play through a stream of their own to the sound server (PulseAudio, or
  # PipeWire's PulseAudio service).
  libpulse-dev
  clang libclang-rt-14-dev llvm-14
  # The desktop keyring: QtKeychain, and libsecret, through which it reaches the Secret Service
  # (QtKeychain loads it at run time). GNOME's keyring daemon is for the tests only: they run it
  # on a private session bus.
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring
  # The desktop's event sounds (Ogg files), which the audio picker's test expects to list.
  sound-theme-freedesktop
  # Screen recording in Wayland sessions reads the desktop portal's PipeWire stream.
  libpipewire-0.3-dev
  # The application asks the session bus at start-up through GLib's D-Bus (GIO).
  libglib2.0-dev
  # For the tests only: a headless GNOME desktop (gnome-shell, its accessibility bus), PipeWire
  # with WirePlumber and the desktop portal with its GNOME backend, all run on a private session
  # bus; the application joins it as a native Wayland client. The tests start every daemon
  # themselves: an X11 session records as before.
  gnome-shell at-spi2-core pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome qt6-wayland
  # For the tests only: a headless sway desktop whose portal backend runs its chooser.
  sway xdg-desktop-portal-wlr
)

# One dpkg-query for every package (one each would cost seconds on a set-up machine): it prints
# a line per installed or known package; a package it has never heard of prints none.
declare -A installed=()
while read -r name state; do
  if [ "$state" = "install ok installed" ]; then installed["$name"]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)

missing=()
for p in "${PACKAGES[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then missing+=("$p"); fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "error: installing packages needs root (run as root or install sudo)" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
