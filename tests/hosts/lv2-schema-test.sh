#!/usr/bin/env bash
# The bundle's Turtle checked against the LV2 schemas by Debian's validator (lv2_validate runs
# sord_validate with every installed LV2 schema). The framework's generator writes a few
# statements the schemas do not allow; those kinds, and only those, are let through.
set -euo pipefail
bundle=$1

# One line per finding: the message, subject, predicate and object, joined by " ~ ".
# lv2_validate fails whenever it finds anything; what it found decides here.
findings=$({ lv2_validate "$bundle"/*.ttl 2>&1 || true; } | grep -vE '^(Skipping file|Found [0-9]+ errors)' | awk '
    /^error:/ { if (f) print f; f = $0; next }
    /[^[:space:]]/ { gsub(/^[[:space:]]+/, ""); f = f " ~ " $0 }
    END { if (f) print f }')

lv2='http://lv2plug.in/ns/lv2core#'
framework_kinds=(
    # Discrete parameters get the port properties lv2:enumeration and lv2:toggled, which belong to ports.
    "^error: Subject not in domain <${lv2}Port> ~ [^~]* ~ ${lv2}portProperty ~ ${lv2}(enumeration|toggled)$"
    # The plug-in carries doap:maintainer and doap:release without being declared a doap:Project.
    "^error: Subject not in domain <http://usefulinc.com/ns/doap#Project> ~ [^~]* ~ http://usefulinc.com/ns/doap#(maintainer|release) ~ "
    # The UI lists the feature ui:noUserResize as extension data and the interface opts:interface as a feature.
    "^error: Object not in range <${lv2}ExtensionData> ~ [^~]* ~ ${lv2}extensionData ~ http://lv2plug.in/ns/extensions/ui#noUserResize$"
    "^error: Object not in range <${lv2}Feature> ~ [^~]* ~ ${lv2}optionalFeature ~ http://lv2plug.in/ns/ext/options#interface$"
    # The program preset stores the program's index under a property the framework never declares.
    "^error: (Use of undefined property|Property <[^>]*:Program> has no label) ~ [^~]* ~ [^~]*:Program ~ "
)

ours=$findings
for kind in "${framework_kinds[@]}"; do
    ours=$(grep -vE "$kind" <<<"$ours" || true)
done

if [[ -n $ours ]]; then
    echo "FAIL: the LV2 schemas find fault with the bundle's Turtle:" >&2
    echo "$ours" >&2
    exit 1
fi
echo "lv2_validate: $(grep -c . <<<"$findings") findings, all of the framework's known kinds"
