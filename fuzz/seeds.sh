#!/usr/bin/env bash
# Fills a seed folder for one fuzz target from the tree's own tests and
# examples, and writes the dictionary of command names and keywords.
#   fuzz/seeds.sh TARGET SEED_DIR DICT_FILE
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
target="$1" seeds="$2" dict="$3"
cd "$here"

{
  # Every command name of every table, as the dispatcher sees it.
  folders=()
  for d in interp render input media mesh net pack; do [ -d "$d" ] && folders+=("$d"); done
  grep -rhoE '\{"[A-Z][A-Z0-9_]*"' --include='*.cpp' "${folders[@]}" | sort -u | sed -E 's/^\{"(.*)"$/"<\1 "/'
  for word in INT FLOAT MATRIX STRING IMG MESH SOUND MUSIC FONT MOVIE WINDOW FULLSCREEN \
    '{' '}' '[' ']' '[=' '(=' '!' '%' ', ' '>' '"' '$' '#' '//' '/*' '*/' '^'; do
    printf '"%s"\n' "$(printf '%s' "$word" | sed 's/\\/\\\\/g; s/"/\\"/g')"
  done
} > "$dict"

case "$target" in
  fuzz_script | fuzz_check)
    while IFS= read -r f; do cp "$f" "$seeds/${f//\//_}"; done < <(find tests/scripts examples -name '*.qrl' -size -64k)
    ;;
  fuzz_expr)
    i=0
    for e in '2+3*4' '-(1-2)^3' 'I*2+1-I' 'M[1]+M[I-6]' 'F/0' '1e308*10' '((1+2)*(3+4))^2' \
      '1.000001^2000000000' '-5%3' 'M[M[0]]' '--3' '2^-2' 'S+1' '0x10' 'nan+1' 'inf-inf'; do
      printf '%s' "$e" > "$seeds/expr_$i"; i=$((i + 1))
    done
    ;;
  fuzz_fastexpr)
    # An odd first byte: the rest is the text; an even one: a seed of a generated case.
    i=0
    for e in '2+3*4' '-(1-2)^3' 'I*2+1-I' 'M[1]+M[I-6]' 'F/0' '-G^2' 'J*-F' 'F--G*2' '((1+2)*(3+4))^2' \
      'M[N[1]]-3/I' '2^-J' '0.0078125*3' 'H-0.5'; do
      printf '1%s' "$e" > "$seeds/text_$i"; i=$((i + 1))
    done
    for s in 0 2 4 6 8; do printf '%s1234567' "$s" > "$seeds/seed_$s"; done
    ;;
  fuzz_images)
    cp fuzz/seeds/images/* "$seeds"/
    while IFS= read -r f; do cp "$f" "$seeds/${f//\//_}"; done < <(find tests examples -type f \
      \( -iname '*.png' -o -iname '*.jpg' -o -iname '*.jpeg' \) -size -256k)
    ;;
  fuzz_flic)
    cp fuzz/seeds/movies/*.fl[ci] "$seeds"/
    ;;
  fuzz_film)
    cp fuzz/seeds/movies/*.flm fuzz/seeds/movies/*.film "$seeds"/
    ;;
  fuzz_mesh)
    cp fuzz/seeds/meshes/* "$seeds"/
    while IFS= read -r f; do cp "$f" "$seeds/${f//\//_}"; done < <(find tests examples -type f -name '*.msh' -size -256k)
    for word in NAME NV NN NTC NVC NT V N TC VC T TN TT TNT TNC TTC TNTC; do printf '"<%s "\n' "$word"; done >> "$dict"
    ;;
  fuzz_remote)
    # A settings byte, then length-prefixed reports: buttons, acceleration,
    # infrared with two, one and no dots, a calibration reply, an unknown id.
    printf '\x05\x04\xa1\x30\x00\x08\x07\xa1\x31\x10\x00\x82\x9b\x82' > "$seeds/motion"
    printf '\x83\x13\xa1\x33\x00\x00\x80\x80\x9b\x10\x20\x00\x30\x20\x05\xff\xff\xff\xff\xff\xff' > "$seeds/ir"
    printf '\x00\x13\xa1\x33\x00\x00\x80\x80\x9b\x10\x20\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff' > "$seeds/ir_one"
    printf '\x80\x17\xa1\x21\x00\x00\x60\x00\x16\x80\x80\x80\x00\x9a\x9a\x9a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > "$seeds/calibration"
    printf '\x00\x03\xa1\x3f\x01\x01\xa1' > "$seeds/odd"
    ;;
  fuzz_records)
    # Messages as instances exchange them: records of every type, relays,
    # the idle "z" and "x", a client number, and a few broken ones.
    rs=$'\x1e' us=$'\x1f'
    i=0
    for m in "z" "x" "3" "-1" "1${rs}1${rs}I${rs}42${us}" "0${rs}2${rs}F${rs}1.234568${us}z" \
      "2${rs}3${rs}M[4]${rs}-0.500000${us}1${rs}4${rs}S${rs}hello there${us}" \
      "1${rs}1${rs}I${rs}7${us}2${rs}1${rs}J${rs}2147483648${us}z3${rs}3${rs}M[x]${rs}1${us}" \
      "1${rs}4${rs}S${rs}cut off"; do
      printf '%s\0' "$m" > "$seeds/message_$i"; i=$((i + 1))
    done
    printf '%s\n' '"\x1e"' '"\x1f"' '"\x00"' '"z"' '"x"' >> "$dict"
    ;;
  fuzz_rpk)
    cp fuzz/seeds/packs/*.rpk "$seeds"/
    printf '"[[NEW_ENTRY:"\n":"\n"]\\x0a"\n"~/"\n' >> "$dict"
    ;;
  fuzz_zip)
    cp fuzz/seeds/packs/*.zip "$seeds"/
    printf '"PK\\x01\\x02"\n"PK\\x03\\x04"\n"PK\\x05\\x06"\n' >> "$dict"
    ;;
  *)
    ;;
esac
