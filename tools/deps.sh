# Installs the Debian packages that building and testing need, when missing.
kvor_install_deps() {
  local wanted="cmake g++ make pkg-config libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev xvfb xauth python3-dbfread python3-pil libcairo2-dev fonts-dejavu-core poppler-utils libmosquitto-dev mosquitto mosquitto-clients libmodbus-dev libsqlite3-dev sqlite3 libpq-dev postgresql openssl lintian openbox $*"
  # The browser view of kvor-gateway and its tests (headless Chromium driven from Node).
  wanted="$wanted libmicrohttpd-dev nlohmann-json3-dev chromium nodejs curl"
  local missing=""
  for p in $wanted; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
}
