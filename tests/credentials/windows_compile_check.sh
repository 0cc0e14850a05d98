#!/usr/bin/env bash
# Compiles the broker and its Windows Credential Manager backend for Windows (MinGW-w64) to
# check them against the real Windows headers; nothing is linked or run.
# Usage: windows_compile_check.sh <repository> <c++ cross compiler>
set -euo pipefail
repo="$1"
cxx="$2"
headers="$(mktemp -d)"
trap 'rm -rf "$headers"' EXIT
# Only the header-only JSON library is taken from the build machine's include directory.
ln -s /usr/include/nlohmann "$headers/nlohmann"
for source in broker.cpp broker_loop.cpp encoding.cpp store.cpp windows_store.cpp secret_service_store.cpp; do
  "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -DOSTRAVINE_VERSION='"0"' \
    -I "$repo/src" -I "$headers" "$repo/src/credentials/$source"
done
echo "windows_compile_check: the broker compiles for Windows"
