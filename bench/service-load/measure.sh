#!/usr/bin/env bash
# letter-service under load on loopback, bounded in time (about two minutes):
# throughput, p50 and p99 at concurrency 1/16/64/256 over new and keep-alive
# HTTPS connections; a well-behaved client beside 1,000 idle and 64 slow
# connections; memory around a 1 MB gzip body and four 200 MiB chunked ones;
# 32 prompts of 1 MiB at once beside ordinary letters; memory over 1,000,000
# keep-alive requests. Prints Markdown tables.
#
#   bench/service-load/measure.sh [SECONDS_PER_POINT] [REQUESTS_FOR_MEMORY]
#
# Builds letter-service and the load client (Release) in build-bench/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SECS="${1:-3}"
REQUESTS="${2:-1000000}"
BUILD="${LETTERPAD_BUILD_DIR:-$ROOT/build}-bench"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLETTERPAD_BUILD_BENCH=ON \
  -DLETTERPAD_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target letter-service service_load >&2
SERVICE="$BUILD/apps/letter-service/letter-service"
LOAD="$BUILD/bench/service-load/service_load"

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/letterpad-bench.XXXXXX")"
PID=""
stop_service() {
  if [ -n "$PID" ]; then kill -TERM "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; fi
  PID=""
}
trap 'stop_service; rm -rf "$WORK"' EXIT

openssl ecparam -name prime256v1 -genkey -noout -out "$WORK/ca.key" 2>/dev/null
openssl req -x509 -new -key "$WORK/ca.key" -sha256 -days 1 -subj "/CN=bench CA" \
  -addext "basicConstraints=critical,CA:TRUE" -out "$WORK/ca.pem" 2>/dev/null
openssl ecparam -name prime256v1 -genkey -noout -out "$WORK/server.key" 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "subjectAltName=IP:127.0.0.1" > "$WORK/ext"
openssl req -new -key "$WORK/server.key" -subj "/CN=127.0.0.1" -out "$WORK/server.csr" 2>/dev/null
openssl x509 -req -in "$WORK/server.csr" -CA "$WORK/ca.pem" -CAkey "$WORK/ca.key" \
  -set_serial 1 -days 1 -sha256 -extfile "$WORK/ext" -out "$WORK/server.pem" 2>/dev/null
openssl rand -hex 32 > "$WORK/attestation.key"

PORT=""
start_service() {
  "$SERVICE" --listen 127.0.0.1:0 --cert "$WORK/server.pem" --key "$WORK/server.key" \
    --attestation-key-file "$WORK/attestation.key" --rate-limit 0 --max-connections 20000 \
    >"$WORK/out" 2>/dev/null &
  PID=$!
  for _ in $(seq 1 100); do
    if line="$(head -n 1 "$WORK/out" 2>/dev/null)" && [[ "$line" == "listening on "* ]]; then
      PORT="${line##*:}"
      return
    fi
    sleep 0.05
  done
  echo "measure: letter-service did not start" >&2
  exit 1
}
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$PID/status"; }
hwm_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$PID/status"; }
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p"; }
COMMON=(--ca "$WORK/ca.pem")

echo "Machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), Linux $(uname -r);" \
  "client and server on the same cores, over loopback, TLS 1.3; built-in writer; ${SECS} s a point."
echo

start_service
echo "| concurrency | connections | letters/s | p50 ms | p99 ms | 503 (busy) | failures |"
echo "| ---: | --- | ---: | ---: | ---: | ---: | ---: |"
for c in 1 16 64 256; do
  for mode in keep-alive new; do
    flags=()
    [ "$mode" = new ] && flags=(--new-connections)
    out="$("$LOAD" load --port "$PORT" "${COMMON[@]}" --key "$WORK/attestation.key" \
      --concurrency "$c" --seconds "$SECS" ${flags[@]+"${flags[@]}"})"
    echo "| $c | $mode | $(field rps <<<"$out") | $(field p50_ms <<<"$out") |" \
      "$(field p99_ms <<<"$out") | $(field busy <<<"$out") | $(field failures <<<"$out") |"
  done
done
echo

out="$("$LOAD" probe --port "$PORT" "${COMMON[@]}" --key "$WORK/attestation.key" \
  --idle 1000 --slow 64 --samples 20)"
echo "Beside 1,000 idle and 64 slow connections, a well-behaved client's letter on a new" \
  "connection: p50 $(field p50_ms <<<"$out") ms, worst $(field max_ms <<<"$out") ms of 20" \
  "(failures: $(field failures <<<"$out"))."
stop_service
echo

start_service
"$LOAD" count --port "$PORT" "${COMMON[@]}" --key "$WORK/attestation.key" --requests 2000 \
  --concurrency 8 >/dev/null
base="$(rss_kib)"
gzip="$("$LOAD" body --port "$PORT" "${COMMON[@]}" --gzip-bytes 1000000)"
after_gzip="$(hwm_kib)"
pids=()
for i in 1 2 3 4; do
  "$LOAD" body --port "$PORT" "${COMMON[@]}" --chunked-mib 200 >"$WORK/chunked.$i" &
  pids+=($!)
done
wait "${pids[@]}"
peak="$(hwm_kib)"
sleep 1
echo "| body | reply | peak RSS above the warmed-up server | RSS after |"
echo "| --- | --- | ---: | ---: |"
echo "| 1 MB gzip (Content-Encoding) | $(field status <<<"$gzip") |" \
  "$(( (after_gzip - base) / 1024 )) MiB | $(( $(rss_kib) / 1024 )) MiB |"
echo "| 4 x 200 MiB chunked, at once | $(field status <"$WORK/chunked.1") |" \
  "$(( (peak - base) / 1024 )) MiB | $(( $(rss_kib) / 1024 )) MiB |"
echo
stop_service
echo

# The largest prompts a body may carry, 32 at once, beside one client's
# ordinary letters; memory at the peak and a second after the burst.
start_service
"$LOAD" count --port "$PORT" "${COMMON[@]}" --key "$WORK/attestation.key" --requests 2000 \
  --concurrency 8 >/dev/null
base="$(rss_kib)"
out="$("$LOAD" heavy --port "$PORT" "${COMMON[@]}" --key "$WORK/attestation.key" --heavy 32 \
  --samples 20)"
peak="$(hwm_kib)"
sleep 1
echo "32 prompts of 1 MiB at once: $(field heavy_ok <<<"$out") letters, $(field heavy_busy <<<"$out")" \
  "503, $(field heavy_failures <<<"$out") failures; each took p50 $(field heavy_p50_ms <<<"$out") ms," \
  "the last $(field heavy_max_ms <<<"$out") ms. Peak RSS $(( peak / 1024 )) MiB" \
  "($(( (peak - base) / 1024 )) MiB above the warmed-up server), $(( $(rss_kib) / 1024 )) MiB a second" \
  "after. An ordinary letter beside them: p50 $(field beside_p50_ms <<<"$out") ms, worst" \
  "$(field beside_max_ms <<<"$out") ms ($(field beside_ok <<<"$out") of 20 answered), against" \
  "$(field alone_p50_ms <<<"$out") ms alone just before."
stop_service
echo

start_service
first=$(( REQUESTS / 10 ))
"$LOAD" count --port "$PORT" "${COMMON[@]}" --key "$WORK/attestation.key" --requests "$first" \
  --concurrency 16 >/dev/null
rss1="$(rss_kib)"
out="$("$LOAD" count --port "$PORT" "${COMMON[@]}" --key "$WORK/attestation.key" \
  --requests $(( REQUESTS - first )) --concurrency 16)"
rss2="$(rss_kib)"
echo "Memory over $REQUESTS keep-alive letters (16 connections): RSS $(( rss1 / 1024 )) MiB" \
  "after $first, $(( rss2 / 1024 )) MiB after $REQUESTS ($(field failures <<<"$out") failures)."
