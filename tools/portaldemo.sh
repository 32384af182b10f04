#!/usr/bin/env bash
# The demonstration portal in BUILD/portal: its database with the dealer
# "demo" (made once; the password is printed once), the server on the
# address a fresh installation looks for, and a demo installation pointed at it.
#   portaldemo.sh BUILD serve           serve in the foreground
#   portaldemo.sh BUILD start           serve in the background (unless a portal answers already)
#   portaldemo.sh BUILD point INSTALL   new demo password, set up in INSTALL by "motrix batch login"
#   portaldemo.sh BUILD stop            stop the background server started by "start"
set -euo pipefail
build="$1"
what="$2"
portal="$build/portal"
server="$build/server/motrix-portal"
db="$portal/portal.db"
listen="127.0.0.1:8480"

newPassword() { head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 14; }

init() {
  [ -f "$db" ] && return 0
  mkdir -p "$portal"
  local pw
  pw="$(newPassword)"
  printf '%s\n' "$pw" | "$server" --db "$db" dealer add demo "Demo Motrix" >/dev/null
  "$server" --db "$db" dealer limits demo --cars 500 --parts 500 --photos 12 --memo 2000 --brenlo 0
  printf 'Vítejte na ukázkovém portálu Motrix.\nCeny srovnatelných vozidel ukazuje porovnání cen v editoru vozidla.\n' |
    "$server" --db "$db" news set
  # A model the shipped codebook lacks: the program adds it after its next login.
  "$server" --db "$db" codebook add-change INS cmID=SKOD000900 cmLevel=1 cmSignID=SKODA cmSignName=ŠKODA \
    cmModelName=Epiq cmType=O cmIsGrp=0 cmIsChild=0 cmModelGrp=EPIQ cmOrd=900 >/dev/null
  local year price
  for i in 1 2 3 4 5 6; do
    year=$((2012 + i)); price=$((150000 + i * 45000))
    "$server" --db "$db" vehicle add demo --make SKODA --model Octavia --year "$year" --price "$price" \
      --km $((200000 - i * 25000)) >/dev/null
  done
  echo "Demo portal: login \"demo\", password \"$pw\" (shown only now)."
}

# The sample post codes, so the profile window offers towns and districts.
postcodes() {
  "$server" --db "$db" zip import "$(dirname "$0")/../data/portal/postcodes-sample.csv" >/dev/null
}

# Two print magazines with deadlines closing in four days (made again once
# the last ones closed) and an ad module of 4 x 3 cells with two unused, so
# the advertising menu, the module preview and the placements have something to show.
magazines() {
  if [ -z "$("$server" --db "$db" magazine list)" ]; then
    "$server" --db "$db" magazine add "Autotip" --pos 2 --order 2 >/dev/null
    "$server" --db "$db" magazine add "Motor Revue" --pos 3 --order 3 >/dev/null
  fi
  local deadlines did close from name
  deadlines="$("$server" --db "$db" magazine deadlines)"
  [ -n "$deadlines" ] && grep -v -q $'\tclosed' <<<"$deadlines" && return 0
  did="D$(date -d '+4 days' +%y%m%d)"
  close="$(TZ=Europe/Prague date -d '+4 days' '+%Y-%m-%d 18:00')"
  from="$(date +%Y-%m-%d)"
  name="Uzávěrka $(date -d '+4 days' +%-d.%-m.%Y)"
  for mag in 1 2; do
    "$server" --db "$db" magazine deadline-add "$mag" "$did" --name "$name" --from "$from" --close "$close" --ads 20
  done
  "$server" --db "$db" magazine module-add 1 "$did" M1 --name "Modul 4x3" --cols 4 --rows 3 \
    --matrix 111101111110 --ads 10
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/8480") 2>/dev/null; }

case "$what" in
  serve)
    init
    postcodes
    magazines
    exec "$server" --db "$db" --listen "$listen"
    ;;
  start)
    init
    postcodes
    magazines
    if listening; then
      echo "A portal answers on $listen already; the demo uses it."
      exit 0
    fi
    "$server" --db "$db" --listen "$listen" >"$portal/server.log" 2>&1 &
    echo $! >"$portal/server.pid"
    for _ in $(seq 50); do
      grep -q "listening on" "$portal/server.log" 2>/dev/null && { cat "$portal/server.log"; exit 0; }
      sleep 0.1
    done
    echo "the portal did not start, see $portal/server.log" >&2
    exit 1
    ;;
  point)
    install="$3"
    pw="$(newPassword)"
    printf '%s\n' "$pw" | "$server" --db "$db" dealer password demo
    # The program's own unattended set-up: it logs in once and keeps the login.
    if ! printf 'demo\n%s\n' "$pw" | QT_QPA_PLATFORM=offscreen "$install/motrix" batch login; then
      echo "the demo installation could not log in to the demo portal, see $install/Log/" >&2
      exit 1
    fi
    echo "The demo installation logs in to the portal as \"demo\" with a new password kept in it."
    ;;
  stop)
    if [ -f "$portal/server.pid" ]; then
      kill "$(cat "$portal/server.pid")" 2>/dev/null || true
      rm -f "$portal/server.pid"
    fi
    ;;
  *)
    echo "usage: portaldemo.sh BUILD serve|start|point INSTALL|stop" >&2
    exit 2
    ;;
esac
