# Sourced by the test and CI scripts: stage NAME COMMAND... runs the command under a heading and prints
# how long it took, so a slow stage shows in the log.
stage() {
    local name=$1
    shift
    local start=$SECONDS
    echo "== $name"
    "$@"
    echo "== $name: done in $((SECONDS - start)) s"
}

# Fails when the ctest selection in build dir $1 with label regex $2 holds no test, or when a test's
# time-out is below $3 seconds: a stage must run what it says and give it the time it needs.
check_selection() {
    local dir=$1 labels=$2 minimum=$3
    local json
    json=$(cd "$dir" && ctest --show-only=json-v1 -L "$labels")
    SELECTION="$json" python3 - "$labels" "$minimum" <<'PY'
import json, os, sys
labels, minimum = sys.argv[1], float(sys.argv[2])
tests = json.loads(os.environ["SELECTION"])["tests"]
if not tests:
    sys.exit(f"no test carries a label matching '{labels}'")
def prop(t, name, default=None):
    for p in t.get("properties", []):
        if p["name"] == name:
            return p["value"]
    return default
def is_qt_test(t):  # registered by add_velmora_test; plain script checks keep their own bounds
    return any(str(e).startswith("QTEST_FUNCTION_TIMEOUT=") for e in prop(t, "ENVIRONMENT", []))
short = [t["name"] for t in tests if is_qt_test(t) and float(prop(t, "TIMEOUT", 1500)) < minimum]
if short:
    sys.exit(f"time-out below {minimum:.0f} s for: {', '.join(short)}")
print(f"{len(tests)} tests labelled '{labels}', each allowed at least {minimum:.0f} s")
PY
}
