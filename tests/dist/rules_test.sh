#!/usr/bin/env bash
# The alert rules: promtool check rules, then promtool test rules with their unit tests.
# Usage: rules_test.sh RULES_FILE RULES_TEST_FILE
set -euo pipefail
rules=$1
tests=$2
command -v promtool >/dev/null || { echo "promtool is not installed (package prometheus)"; exit 77; }
promtool check rules "$rules"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$rules" "$work/tovu-rules.yml"
cp "$tests" "$work/tovu-rules.test.yml"
cd "$work"
promtool test rules tovu-rules.test.yml
