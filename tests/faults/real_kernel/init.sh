#!/bin/busybox sh
# The test machine's first and only process (machine.sh packs it as /init):
# for each file system and each job, makes the game folder on a fresh file
# system, runs the job's tool on it under dm-log-writes, which logs every
# write and cache flush the kernel sends to the device, then has
# crash_images rebuild and read back what a power cut could have left. All
# results go to the third disk as one tar archive; the machine then powers
# off. Disks: vda the game's, vdb the log, vdc the results.
/bin/busybox --install -s /bin
export PATH=/bin:/tools
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs tmp /tmp
mkdir -p /out /mnt

say() { echo "machine: $(cut -d" " -f1 /proc/uptime) $*"; }
done_with() {
  echo "$1" >/out/machine_status
  tar -c -f /dev/vdc -C /out .
  sync
  poweroff -f
}

for module in $(cat /modules.load); do
  modprobe "$module" || { say "cannot load $module"; done_with "no module $module"; }
done
file_systems='' samples=''
# shellcheck source=/dev/null
. /settings

# A brand-new file system on the game's disk.
make_file_system() {
  case $1 in
    vfat) mkfs.vfat -F 32 -s 1 -S 512 /dev/vda ;;
    exfat) mkfs.exfat /dev/vda ;;
    ext4) mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0,nodiscard /dev/vda 16M ;;
  esac >/dev/null
}

# Runs the job's tool in the game folder with its arguments and input.
run_job() {
  job=$1 result=$2
  (
    set --
    while IFS= read -r word; do set -- "$@" "$word"; done <"$job/args"
    cd /mnt/game && /tools/"$(cat "$job/program")" "$@" <"$job/input" >"$result/out" 2>"$result/err"
  )
  echo $? >"$result/status"
}

job_number=0
for fstype in $file_systems; do
  # Made once (ext4's mkfs takes seconds here), and copied for each job.
  make_file_system "$fstype" || done_with "mkfs $fstype failed"
  dd if=/dev/vda of=/tmp/fresh.img bs=1M 2>/dev/null
  for job in /jobs/*; do
    name=${job##*/}
    job_number=$((job_number + 1))
    result=/out/$fstype/$name
    mkdir -p "$result/left"
    say "$fstype $name"
    dd if=/tmp/fresh.img of=/dev/vda bs=1M conv=fsync 2>/dev/null
    mount -t "$fstype" /dev/vda /mnt || done_with "cannot mount $fstype"
    mkdir /mnt/game
    cp -a "$job/before/." /mnt/game/
    umount /mnt
    echo 3 >/proc/sys/vm/drop_caches
    say made
    dd if=/dev/vda of=/tmp/base.img bs=1M 2>/dev/null
    say copied
    echo "0 $(blockdev --getsz /dev/vda) log-writes /dev/vda /dev/vdb" |
      dmsetup create qeld --noudevsync || done_with "cannot make the log-writes target"
    mount -t "$fstype" /dev/mapper/qeld /mnt || done_with "cannot mount the logged $fstype"
    dmsetup message qeld 0 mark qeld-run
    run_job "$job" "$result"
    dmsetup message qeld 0 mark qeld-end
    umount /mnt
    dmsetup remove qeld --noudevsync
    echo 3 >/proc/sys/vm/drop_caches
    say logged
    crash_images /dev/vdb /tmp/base.img "$fstype" game "$job_number" "$samples" \
      "$result/states" || done_with "crash_images failed on $fstype $name"
    mount -t "$fstype" /dev/vda /mnt || done_with "cannot mount $fstype after the run"
    cp -a /mnt/game/. "$result/left/"
    umount /mnt
  done
done
done_with "done"
