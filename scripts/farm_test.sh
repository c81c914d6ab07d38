#!/usr/bin/env bash
# A one-node Slurm cluster of this script's own (its slurm.conf, munge key and state in a temporary
# folder, daemons run directly, on this machine only), and on it: a batch of small items with one that
# fails, and an image in row bands, each as a job array with its join as a dependent job. Checks the
# outputs against single local renders byte for byte, that the failed item is named with its index and
# message, and that a rerun completes it. Every daemon it started is stopped on the way out.
#   scripts/farm_test.sh [BUILD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
nightdust="$build/nightdust"
farm="$(mktemp -d /tmp/nightdust-farm.XXXXXX)"
node="$(hostname -s)"
cpus=4 # the cluster's CPUs: the machine's others are left to whatever else runs

pids=()
stop() {
    local status=$?
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    if [ $status -ne 0 ]; then
        echo "farm-test: failed; the daemons' logs:" >&2
        tail -n 20 "$farm"/*.log >&2 || true
    fi
    rm -rf "$farm"
    exit $status
}
trap stop EXIT
since() { awk -v start="$1" -v now="$(date +%s.%N)" 'BEGIN { print now - start }'; }
fail() { echo "farm-test: $*" >&2; exit 1; }

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# munge: a key of our own and a socket in the folder, so that no system munge is needed or disturbed.
mkdir -p "$farm/munge" "$farm/state" "$farm/spool" "$farm/work"
chmod 700 "$farm/munge"
dd if=/dev/urandom of="$farm/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$farm/munge/munge.key"
/usr/sbin/munged --force --foreground --socket="$farm/munge/socket" --key-file="$farm/munge/munge.key" \
    --pid-file="$farm/munge/munged.pid" --log-file="$farm/munged.log" --seed-file="$farm/munge/seed" >>"$farm/munged.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$farm/munge/socket" ] && break; sleep 0.1; done
[ -S "$farm/munge/socket" ] || fail "munged did not start"

cat >"$farm/slurm.conf" <<CONF
ClusterName=nightdustfarm
SlurmctldHost=$node(127.0.0.1)
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$farm/munge/socket
StateSaveLocation=$farm/state
SlurmdSpoolDir=$farm/spool
SlurmctldPidFile=$farm/slurmctld.pid
SlurmdPidFile=$farm/slurmd.pid
SlurmctldLogFile=$farm/slurmctld.log
SlurmdLogFile=$farm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
SchedulerParameters=sched_interval=1
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SlurmdParameters=config_overrides
ReturnToService=2
MinJobAge=300
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=farm Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$farm/slurm.conf"
/usr/sbin/slurmctld -D -i -f "$SLURM_CONF" >>"$farm/slurmctld.log" 2>&1 &
pids+=($!)
/usr/sbin/slurmd -D -f "$SLURM_CONF" -N "$node" >>"$farm/slurmd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    sinfo -h -N -o '%T' 2>/dev/null | grep -qE '^(idle|mixed|allocated)' && break
    sleep 0.2
done
sinfo -h -N -o '%T' | grep -qE '^idle' || fail "the node did not come up: $(sinfo -N 2>&1)"

wait_for_jobs() {
    for _ in $(seq 600); do
        [ -z "$(squeue -h -o %i)" ] && return 0
        sleep 0.2
    done
    fail "jobs still queued after two minutes: $(squeue)"
}

# The local renders the farm's outputs must equal: the document reseeded as an item is, then rendered.
single() { # SEED OUTPUT WIDTH HEIGHT
    cp sky.json single.json
    "$nightdust" set single.json --reseed "$1"
    "$nightdust" render single.json -o "$2" --width "$3" --height "$4" -q
}

cd "$farm/work"
cp "$root/examples/graded_sky.json" sky.json
cat >items.json <<JSON
{"document": "sky.json", "output": "sky_{image}.png", "width": 192, "height": 96, "samples": 4,
 "seeds": [11, 12, 13, 14]}
JSON
cat >huge.json <<JSON
{"document": "sky.json", "output": "huge.exr", "width": 320, "height": 203, "samples": 4, "bands": 5}
JSON
# Item 2 cannot be written: a folder stands where its image goes.
mkdir sky_2.png

start=$(date +%s.%N)
"$nightdust" batch items.json --slurm --cpus-per-task 2
"$nightdust" batch huge.json --slurm --cpus-per-task 2
sh items.slurm.sh
sh huge.slurm.sh
wait_for_jobs
farm_seconds=$(since $start)

for k in 0 1 3; do
    single $((11 + k)) local.png 192 96
    cmp local.png sky_$k.png || fail "sky_$k.png differs from the local render"
done
"$nightdust" render sky.json -o local.exr --width 320 --height 203 -q
cmp local.exr huge.exr || fail "huge.exr, joined from its bands, differs from the local render"
grep -q "^item 2: sky_2.png, seed 13: failed: .*sky_2.png" items-join.log ||
    fail "the join did not name the failed item: $(cat items-join.log)"
grep -q "^item 2: " items-item-2.log || fail "the failed task did not name its item: $(cat items-item-2.log)"

# The rerun renders item 2 alone; the others are done already.
rmdir sky_2.png
sh items.slurm.sh
wait_for_jobs
single 13 local.png 192 96
cmp local.png sky_2.png || fail "sky_2.png, rendered by the rerun, differs from the local render"
for k in 0 1 3; do
    grep -q "item $k: done already" items-item-$k.log || fail "the rerun rendered item $k again"
done
[ ! -s items-join.log ] || ! grep -q failed items-join.log || fail "the rerun's join still names a failure"

# The time of the batch against its items rendered one after another here, and against an empty array
# of as many tasks (the scheduler's own start-up): printed, not judged.
local_start=$(date +%s.%N)
for k in 0 1 2 3; do "$nightdust" render --batch items.json --item $k -q; done
for k in 0 1 2 3 4; do "$nightdust" render --batch huge.json --item $k -q; done
"$nightdust" batch huge.json --join --force -q
local_seconds=$(since $local_start)
empty_start=$(date +%s.%N)
for tasks in 4 5; do
    array=$(sbatch --parsable --array=0-$((tasks - 1)) --cpus-per-task=2 --output=/dev/null --wrap=true)
    sbatch --parsable --dependency=afterany:"${array%%;*}" --cpus-per-task=2 --output=/dev/null --wrap=true \
        >/dev/null
done
wait_for_jobs
empty_seconds=$(since $empty_start)
printf 'farm-test: passed; on Slurm %.1f s (9 items and 2 joins), the same renders here %.1f s, the same arrays and joins empty %.1f s\n' \
    "$farm_seconds" "$local_seconds" "$empty_seconds"
