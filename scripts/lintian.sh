#!/usr/bin/env bash
# lintian at every level (errors, warnings, info, pedantic, experimental) over
# the given .changes or packages; prints what it finds and fails on anything
# but the accepted tags below.  Usage: lintian.sh FILE...
#
# Accepted, at pedantic level only: what a newer lintian (Debian testing)
# says of choices Debian 12 and 13 need.  debhelper compat 13 is the highest
# stable level of Debian 12's debhelper; Priority and Rules-Requires-Root
# became dpkg's defaults only in dpkg 1.22.13: without them Debian 12's
# lintian warns (recommended-field) and its dpkg builds as (fake)root.
set -uo pipefail
accepted='package-uses-old-debhelper-compat-version|redundant-priority-optional-field|redundant-rules-requires-root-no-field'
found=$(lintian --pedantic --display-info --display-experimental "$@" 2>&1 |
    grep -v 'running with root privileges')
left=$(grep -vE "^P: [^:]+: ($accepted)( |$)" <<<"$found" | grep -v '^$')
[[ -n $found ]] && echo "$found"
[[ -z $left ]]
