#!/bin/sh
# A stand-in login shell for the end-to-end tests. It records how it was started, writes its
# window size at start and after every change (the latest, and all in order), records a hang-up, appends every line it reads
# to a file, and exits on the line "exit". Files go to $PLUMVANE_PROBE, named after its pid.
dir=${PLUMVANE_PROBE:?PLUMVANE_PROBE must name a directory}
id=$$
size() {
    stty size > "$dir/size.$id.tmp" && cat "$dir/size.$id.tmp" >> "$dir/sizes.$id" &&
        mv "$dir/size.$id.tmp" "$dir/size.$id"
}
trap size WINCH
trap 'echo hup > "$dir/hup.$id"; exit 0' HUP
{ printf 'cwd=%s\n' "$(pwd)"; env; } > "$dir/start.$id.tmp"
mv "$dir/start.$id.tmp" "$dir/start.$id"
size
while :; do
    if read -r line; then
        printf '%s\n' "$line" >> "$dir/typed.$id"
        [ "$line" = exit ] && exit 0
    else
        sleep 0.1  # the terminal is gone; wait for the hang-up signal
    fi
done
