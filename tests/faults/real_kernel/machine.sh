#!/usr/bin/env bash
# Boots this system's own Linux kernel (Debian's kernel package) in QEMU,
# under software emulation, with a small initramfs made here from this
# machine's files: busybox, the file systems' mkfs and fsck, dmsetup, the
# kernel's modules for virtio disks, dm-log-writes, loop, FAT, exFAT and
# ext4, the tools under test and crash_images. The machine runs init.sh,
# which logs and replays each job on each file system, and writes what it
# found to a disk that this script unpacks into WORK/results.
#
#   machine.sh WORK CFGEDIT MAPRESET CRASH_IMAGES JOBS SAMPLES "FSTYPES..."
#
# JOBS is a folder of jobs, each a folder with program (cfgedit or
# mapreset), args (one per line), input and before/ (the game folder).
# Exits 77, having said why, where the machine cannot be had here: no QEMU
# for this processor, no kernel package, no busybox or a missing tool.
set -euo pipefail
export LC_ALL=C

work=$1 cfgedit=$2 mapreset=$3 crash_images=$4 jobs=$5 samples=$6 file_systems=$7
here=$(cd "$(dirname "$0")" && pwd)

# To standard error, which a command substitution does not take.
cannot() {
  echo "cannot boot the test machine: $*" >&2
  exit 77
}

find_tool() {
  PATH="$PATH:/usr/sbin:/sbin" command -v "$1" || cannot "$1 is missing ($2)"
}

# The machine is a PC (its disks virtio on PCI, its console the first serial
# port), as this system's kernel must be to boot in it.
[ "$(uname -m)" = x86_64 ] || cannot "it is set up for x86-64, and this is $(uname -m)"
qemu=$(find_tool qemu-system-x86_64 "Debian: qemu-system-x86")
busybox=$(find_tool busybox "Debian: busybox-static")

# The newest kernel that has both its image and its modules here.
kernel='' release=''
for image in $(find /boot -maxdepth 1 -name 'vmlinuz-*' | sort -rV); do
  candidate=${image#/boot/vmlinuz-}
  if [ -r "$image" ] && [ -f "/lib/modules/$candidate/modules.dep" ]; then
    kernel=$image release=$candidate
    break
  fi
done
[ -n "$kernel" ] || cannot "no readable /boot/vmlinuz-* with its modules (Debian: linux-image-amd64)"

root=$work/root
rm -rf "$root" "$work/results"
mkdir -p "$root"/{bin,tools,jobs,dev,proc,sys,tmp} "$work/results"

# A program and the shared libraries it loads, at the same paths.
copy_program() {
  local program=$1 to=$2 library
  cp "$program" "$root/$to"
  for library in $(ldd "$program" 2>/dev/null | grep -o '/[^ ]*' || true); do
    if [ ! -e "$root$library" ]; then
      mkdir -p "$root$(dirname "$library")"
      cp -L "$library" "$root$library"
    fi
  done
}

copy_program "$busybox" bin/busybox
for tool in mkfs.vfat:dosfstools fsck.vfat:dosfstools mkfs.exfat:exfatprogs \
  fsck.exfat:exfatprogs mkfs.ext4:e2fsprogs e2fsck:e2fsprogs dmsetup:dmsetup; do
  copy_program "$(find_tool "${tool%%:*}" "Debian: ${tool#*:}")" "tools/${tool%%:*}"
done
copy_program "$cfgedit" tools/cfgedit
copy_program "$mapreset" tools/mapreset
copy_program "$crash_images" tools/crash_images

# The modules the machine loads, with every module they depend on,
# uncompressed (busybox's modprobe may not read .xz or .zst), and a
# modules.dep that names them so.
wanted="virtio_pci virtio_blk dm_mod dm_log_writes loop fat vfat exfat ext4 crc32c_generic
  nls_cp437 nls_iso8859_1 nls_utf8 nls_ascii"
modules=/lib/modules/$release
plain() { sed -e 's/\.ko\.\(xz\|zst\|gz\)/.ko/g' "$@"; }
plain "$modules/modules.dep" >"$work/modules.dep"
module_file() {
  local name=${1//_/[-_]}
  grep -m1 -o "^[^:]*/$name\.ko:" "$work/modules.dep" | tr -d : || true
}
declare -A needed=()
add_module() {
  local file=$1 dependency
  [ -n "$file" ] && [ -z "${needed[$file]:-}" ] || return 0
  needed[$file]=1
  for dependency in $(grep -m1 "^$file:" "$work/modules.dep" | cut -d: -f2); do
    add_module "$dependency"
  done
}
loaded=
for name in $wanted; do
  file=$(module_file "$name")
  if [ -z "$file" ]; then
    # Built into the kernel, or absent: only the former is fine.
    grep -q "/${name//_/[-_]}\.ko" "$modules/modules.builtin" ||
      cannot "the kernel $release has no module $name"
    continue
  fi
  add_module "$file"
  loaded="$loaded $name"
done
mkdir -p "$root$modules"
for file in "${!needed[@]}"; do
  mkdir -p "$root$modules/$(dirname "$file")"
  for packed in "$modules/$file" "$modules/$file.xz" "$modules/$file.zst" "$modules/$file.gz"; do
    case $packed in
      *.xz) [ -e "$packed" ] && xz -dc "$packed" >"$root$modules/$file" ;;
      *.zst) [ -e "$packed" ] && zstd -qdc "$packed" >"$root$modules/$file" ;;
      *.gz) [ -e "$packed" ] && gzip -dc "$packed" >"$root$modules/$file" ;;
      *) [ -e "$packed" ] && cp "$packed" "$root$modules/$file" ;;
    esac && break
  done
  [ -e "$root$modules/$file" ] || cannot "cannot unpack the module $file"
done
cp "$work/modules.dep" "$root$modules/modules.dep"
plain "$modules/modules.alias" >"$root$modules/modules.alias" 2>/dev/null || true
cp "$modules/modules.builtin" "$root$modules/" 2>/dev/null || true
echo "$loaded" >"$root/modules.load"

cp -a "$jobs/." "$root/jobs/"
cat >"$root/settings" <<EOF
file_systems="$file_systems"
samples=$samples
export DM_DISABLE_UDEV=1
EOF
cp "$here/init.sh" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null) >"$work/initramfs.cpio"

# The game's disk (40 MiB: FAT32 needs 65525 clusters), the log, the results.
rm -f "$work"/{game,log,results}.img
truncate -s 40M "$work/game.img"
truncate -s 512M "$work/log.img"
truncate -s 256M "$work/results.img"
disk() { echo "file=$1,format=raw,if=virtio,cache=unsafe"; }
# A machine that hangs (a mount that never returns, say) is stopped long
# before CTest would stop the test and leave QEMU running.
timeout 1200 "$qemu" -machine accel=tcg -m 1024 -smp 1 -nographic -no-reboot -nodefaults -serial stdio \
  -kernel "$kernel" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 quiet loglevel=3" \
  -drive "$(disk "$work/game.img")" -drive "$(disk "$work/log.img")" \
  -drive "$(disk "$work/results.img")" </dev/null >"$work/console.log" 2>&1 || {
  echo "QEMU failed or ran past 20 minutes; its console, cut short:"
  tail -n 40 "$work/console.log"
  exit 1
}
"$busybox" tar -x -f "$work/results.img" -C "$work/results" 2>/dev/null || true
status=$(cat "$work/results/machine_status" 2>/dev/null || echo "no results")
if [ "$status" != "done" ]; then
  echo "the test machine stopped: $status; its console, cut short:"
  tail -n 40 "$work/console.log"
  exit 1
fi
