#!/usr/bin/env bash
# Runs a test program or benchmark with TMPDIR set to a folder of its own and fails when the
# program leaves anything in it: no run may leave temporary material (copies of the test PKI's
# keys among it) behind.
#   bash tests/support/sem_sobras.sh build/ci/assinatura_bench --benchmark_filter=BM_RSA2048Puro
set -euo pipefail
pasta="$(mktemp -d "${TMPDIR:-/tmp}/zelt-sobras-XXXXXX")"
trap 'rm -rf "$pasta"' EXIT
TMPDIR="$pasta" "$@"
sobras="$(find "$pasta" -mindepth 1)"
if [ -n "$sobras" ]; then
  echo "ficou em $pasta:"
  echo "$sobras"
  exit 1
fi
