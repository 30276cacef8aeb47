#!/bin/sh
# Rebuilds the search tool and regenerates cipher/sbox_circuits.h (fewest
# gates), cipher/sbox_circuits_low_depth.h (shortest 4-ALU schedule),
# cipher/sbox_circuits_vector.h (fewest SIMD instructions, AND-NOT fused),
# and for three-input logic (AVX-512) cipher/sbox_circuits_ternary.h (fewest
# gates) and cipher/sbox_circuits_ternary_shallow.h (depth 2).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${SBOX_SEARCH_BUILD:-${TMPDIR:-/tmp}/sbox_search_build}
mkdir -p "$build"
g++ -std=c++17 -O2 -Wall -Wextra -pthread -o "$build/sbox_search" "$here/sbox_search.cpp"
"$build/sbox_search" "$here/../../cipher/sbox_circuits.h"
"$build/sbox_search" --low-depth "$here/../../cipher/sbox_circuits_low_depth.h"
"$build/sbox_search" --vector "$here/../../cipher/sbox_circuits_vector.h"
"$build/sbox_search" --ternary "$here/../../cipher/sbox_circuits_ternary.h"
"$build/sbox_search" --ternary-shallow "$here/../../cipher/sbox_circuits_ternary_shallow.h"
