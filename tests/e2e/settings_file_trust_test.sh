#!/usr/bin/env bash
# A korva.conf that a neighbour puts into a shared menu directory: a link
# (to /etc/shadow, and to nowhere), a FIFO, a directory, a file of his own
# and one of his own that nobody may read. Each time korva starts for
# another user, says on the screen that it ignored the file and why, holds
# the line until a key so that it can be read, and then shows the menu;
# nothing of /etc/shadow ever shows. --check, as root and for the user,
# names the file and never quotes what it points at.
# Usage: bash settings_file_trust_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
if [ "$(id -u)" != 0 ] || ! command -v useradd >/dev/null; then
  echo "SKIP: settings_file_trust_test needs root and useradd"
  exit 0
fi
harness_start settings_file_trust_test "$@"

user="korvat$$u"   # the menu's user
other="korvat$$o"  # the neighbour
throwaway_user "$user"
throwaway_user "$other"
as_other() { setpriv --reuid="$other" --regid="$other" --clear-groups "$@"; }

shared_programs
private_place
as_user="env TMPDIR=$private_root XDG_RUNTIME_DIR= setpriv --reuid=$user --regid=$user --clear-groups"

# A team's directory: anybody may add a file, nobody move another's.
shared="$work/shared"
"$korva" --init "$shared" >/dev/null
rm "$shared/korva.conf"
chmod 1777 "$shared"
conf="$shared/korva.conf"
# What must never show: the text of the file a link points at.
secret_line=$(head -n 1 /etc/shadow)
secret_text=${secret_line:0:12}
# The screen with each line that wrapped joined again.
shows_joined() { capture -J | grep -qF -- "$1"; }

# name | how the neighbour makes korva.conf | what korva says it is
cases=(
  "link to /etc/shadow|ln -s /etc/shadow $conf|is a symbolic link, which korva does not follow"
  "link to nowhere|ln -s /nonexistent $conf|is a symbolic link, which korva does not follow"
  "FIFO|mkfifo $conf|is a FIFO, not a regular file; ignored"
  "directory|mkdir $conf|is a directory, not a regular file; ignored"
  "his own file|printf 'locked = no\\n' >$conf|belongs to user $(id -u "$other"), neither you nor root; ignored"
  "his own unreadable file|printf 'root:x\\n' >$conf && chmod 000 $conf|belongs to user $(id -u "$other"), neither you nor root; ignored"
)
for row in "${cases[@]}"; do
  IFS='|' read -r case_name make said <<<"$row"
  fail_context=$case_name
  rm -rf "$conf"
  as_other sh -c "$make"
  start_program "$as_user $korva $shared"
  wait_for "Press any key to continue"
  shows_joined "korva: warning: $conf $said" ||
    note_failure "no readable warning \"$conf $said\""
  send_keys x
  wait_for_menu
  send_keys F7
  wait_for_exit
  [ "$status" = 0 ] || note_failure "korva ended with $status, not 0"
  shows_joined "$secret_text" && note_failure "the screen shows /etc/shadow's text"
done

# --- --check names the link and never quotes what it points at ------------
rm -rf "$conf"
as_other ln -s /etc/shadow "$conf"
for who in root "$user"; do
  fail_context="--check for $who"
  said=$("$korva" --check --user "$who" "$shared" 2>&1 || true)
  [[ $said == *"$conf is a symbolic link, which korva does not follow"* ]] ||
    note_failure "--check does not name the link: $said"
  [[ $said == *"$secret_text"* ]] && note_failure "--check quotes /etc/shadow: $said"
done
# The neighbour's file that nobody may read is his, and ignored.
rm -rf "$conf"
as_other sh -c "printf 'root:x\\n' >$conf && chmod 000 $conf"
fail_context="--check of the neighbour's unreadable file"
said=$("$korva" --check --user "$user" "$shared" 2>&1 || true)
[[ $said == *"$conf belongs to user $(id -u "$other"), neither you nor root; ignored"* ]] ||
  note_failure "--check does not say that the file is ignored: $said"
[[ $said == *"korva would not start"* ]] && note_failure "--check: $said"
# A file of root's the user cannot read: the reason the user meets.
rm -rf "$conf"
printf 'root:*:not a setting\n' >"$conf"
chmod 600 "$conf"
fail_context="--check of a file the user cannot read"
said=$("$korva" --check --user "$user" "$shared" 2>&1 || true)
[[ $said == *"cannot be read by $user"* ]] ||
  note_failure "--check does not say that $user cannot read it: $said"
[[ $said == *"root:*:not"* ]] && note_failure "--check quotes the file: $said"
harness_end
