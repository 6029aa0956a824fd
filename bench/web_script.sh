#!/usr/bin/env bash
# The bench_script workloads in the native build and in the wasm build under node, side by side
# in one run: the best of RUNS runs of each program on each side, without start-up and compile.
# usage: bench/web_script.sh NATIVE_BENCH_SCRIPT WASM_BENCH_SCRIPT_JS [RUNS]
set -euo pipefail
native=$1
web=$2
runs=${3:-7}
dir=$(cd "$(dirname "$0")/script" && pwd)
printf '%-10s %12s %12s %8s  %s\n' program "native (s)" "wasm (s)" ratio results
log_sum=0
count=0
for name in numeric while sieve fib calls variables instance with switch strings strfuncs maps \
  textkeys sort search; do
  read -r _ n_sec n_result < <("$native" "$dir" "$name" "$runs")
  read -r _ w_sec w_result < <(node --no-experimental-fetch "$web" "$dir" "$name" "$runs")
  ratio=$(awk -v w="$w_sec" -v n="$n_sec" 'BEGIN { printf "%.2f", (n > 0 ? w / n : 0) }')
  same=""
  [ "$n_result" = "$w_result" ] || same="  (DIFFERENT: $w_result)"
  printf '%-10s %12s %12s %8s  %s%s\n' "$name" "$n_sec" "$w_sec" "$ratio" "$n_result" "$same"
  log_sum=$(awk -v s="$log_sum" -v r="$ratio" 'BEGIN { print (r > 0 ? s + log(r) : s) }')
  count=$((count + 1))
done
awk -v s="$log_sum" -v c="$count" 'BEGIN { printf "geometric mean ratio (wasm / native): %.2f\n", exp(s / c) }'
