#!/bin/sh
# Writes help2man's include file for PROGRAM to OUT: a section per COMMAND
# with that command's own --help, as it prints it.
# usage: man-sections.sh PROGRAM OUT [COMMAND...]
set -e
program="$1"
out="$2"
shift 2
: >"$out"
for command in "$@"; do
    printf '[%s OPTIONS]\n.nf\n' "$(printf '%s' "$command" | tr 'a-z' 'A-Z')" >>"$out"
    "$program" "$command" --help | sed -e 's/\\/\\e/g' -e 's/^\([.'"'"']\)/\\\&\1/' >>"$out"
    printf '.fi\n' >>"$out"
done
