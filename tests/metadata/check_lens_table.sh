#!/bin/sh
# Usage: check_lens_table.sh GENERATOR COMMITTED OUTPUT
# The committed lens list must be what the generator makes of the installed
# exiftool; exit code 77 (skip) when exiftool's Perl module is missing.
perl "$1" > "$3"
status=$?
[ $status -eq 0 ] || exit $status
if ! cmp -s "$3" "$2"; then
    echo "$2 is out of date: run $1" >&2
    exit 1
fi
