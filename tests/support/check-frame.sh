# Sourced by a run's script that keeps its screenshots in "$work/shots" and its frame_pixel_check
# in "$check": check_frame N ARGS... checks frame N's picture with the checker's ARGS; a miss
# sets ok=1 and the script goes on to its other checks.
check_frame() {
    check_frame_png="$work/shots/frame-$(printf %06d "$1").png"
    shift
    "$check" "$check_frame_png" "$@" || ok=1
}
