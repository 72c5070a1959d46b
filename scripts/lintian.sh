#!/usr/bin/env bash
# lintian at every level (errors, warnings, info, pedantic, experimental) over
# the given .changes or packages; prints what it finds and fails on anything
# but the accepted tags below.  Usage: lintian.sh FILE...
#
# Accepted, each at its own level only: what a newer lintian (Debian 13 and
# testing) says of choices that Debian 12 needs.
#  - pedantic: debhelper compat 13 is the highest stable level of Debian 12's
#    debhelper; Priority and Rules-Requires-Root became dpkg's defaults only
#    in dpkg 1.22.13: without them Debian 12's lintian warns
#    (recommended-field) and its dpkg builds as (fake)root.
#  - info (13 and testing): Standards-Version 4.6.2 is the newest Debian 12's
#    lintian knows; a later one is a warning there (newer-standards-version).
set -uo pipefail
pedantic='package-uses-old-debhelper-compat-version|redundant-priority-optional-field|redundant-rules-requires-root-no-field'
info='out-of-date-standards-version'
# Only tag lines are findings; a locale that exists keeps perl's warnings
# about a missing one out of them.
found=$(LC_ALL=C.UTF-8 lintian --pedantic --display-info --display-experimental "$@" 2>&1 |
    grep -E '^[EWIPXCON]: ')
left=$(grep -vE "^P: [^:]+: ($pedantic)( |$)" <<<"$found" |
    grep -vE "^I: [^:]+: ($info)( |$)" | grep -v '^$')
[[ -n $found ]] && echo "$found"
[[ -z $left ]]
