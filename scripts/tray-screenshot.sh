#!/usr/bin/env bash
# Takes the README's pictures of the tray: the icon and its open menu in a real tray host
# (xfce4-panel) on a private X server and session bus, with the tray probe showing a connected
# device; or, with PANEL "light" or "dark", the icon alone on a panel of that colour, enlarged
# three times. Usage: scripts/tray-screenshot.sh BUILD_DIR [OUTPUT.png] [menu|light|dark]
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
panel=${3:-menu}
case $panel in
  menu) out=${2:-$root/docs/tray-menu.png} background='' ;;
  light) out=${2:-$root/docs/tray-panel-light.png} background='0.94 0.94 0.94' ;;
  dark) out=${2:-$root/docs/tray-panel-dark.png} background='0.16 0.16 0.17' ;;
  *) echo "unknown panel: $panel (menu, light or dark)" >&2 && exit 2 ;;
esac
# The session bus starts services (the panel's settings store among them) with its own
# environment, so the panel's settings are in place before it starts.
if [ -z "${TRAY_SHOT_WORK:-}" ]; then
  TRAY_SHOT_WORK=$(mktemp -d)
  export TRAY_SHOT_WORK XDG_CONFIG_HOME=$TRAY_SHOT_WORK/config
  trap 'rm -rf "$TRAY_SHOT_WORK"' EXIT
  # One panel along the top holding only the notification area.
  mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
XML
  # A panel of one colour, whatever the theme's.
  if [ -n "$background" ]; then
    read -r red green blue <<<"$background"
    cat >>"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<XML
      <property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">
        <value type="double" value="$red"/>
        <value type="double" value="$green"/>
        <value type="double" value="$blue"/>
        <value type="double" value="1"/>
      </property>
XML
  fi
  cat >>"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="icon-size" type="uint" value="22"/>
    </property>
  </property>
</channel>
XML
  dbus-run-session -- "$0" "$@"
  exit
fi

work=$TRAY_SHOT_WORK
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# shellcheck source=private-display.sh
. "$root/scripts/private-display.sh"
start_private_display "$work" 480x520
xfce4-panel --disable-wm-check >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null |
    grep -q true && break
  sleep 0.1
done

mkfifo "$work/in"
"$build/tests/tray/tray_probe" <"$work/in" >"$work/probe.out" 2>/dev/null &
pids+=($!)
exec 3>"$work/in"
status='{"Version":"1.2.3","BackendState":"Running","Self":{"ID":"self","HostName":"laptop","DNSName":"laptop.example.ts.net.","OS":"linux","TailscaleIPs":["100.64.0.1"]},"MagicDNSSuffix":"example.ts.net","CurrentTailnet":{"Name":"example.com","MagicDNSSuffix":"example.ts.net"},"Peer":{"k1":{"ID":"n1","HostName":"build-server","DNSName":"build-server.example.ts.net.","OS":"linux","TailscaleIPs":["100.64.0.2"],"Online":true,"ExitNodeOption":true},"k2":{"ID":"n2","HostName":"phone","DNSName":"phone.example.ts.net.","OS":"android","TailscaleIPs":["100.64.0.3"],"Online":false}},"User":{}}'
echo 'prefs {"ControlURL":"","WantRunning":true}' >&3
echo "status $status" >&3
sleep 3

if [ "$panel" != menu ]; then
  import -window root -crop 48x32+0+0 +repage -filter point -resize 300% "$out"
  echo "wrote $out"
  cleanup
  trap - EXIT
  exit
fi

# The notification area is the panel's only item: the icon sits at its left end. A left click
# opens the menu.
xdotool mousemove 11 16 click 1
sleep 1
# Then the pointer rests on "Exit node", which opens its submenu.
xdotool mousemove 140 175
sleep 1.5
import -window root -crop 480x330+0+0 +repage "$out"
echo "wrote $out"
cleanup
trap - EXIT
