# Reads "FILE MEAN" lines of frame_mean_brightness (frames in order) and checks the runs of a
# screen fade: with want=out, some run of at least RUN frames darkens frame by frame to below
# RATIO of where it started; with want=in, some frame below 2 (black) is followed by a run of at
# least RUN frames that brighten frame by frame to above HIGH. Exit status 0 when found.
{ v[NR] = $2 }
END {
    found = 0
    for (i = 1; i <= NR; i++) {
        if (want == "out") {
            n = 0
            for (k = i + 1; k <= NR && v[k] < v[k - 1]; k++) n++
            if (n >= run && v[i + n] < ratio * v[i]) found = 1
        } else if (v[i] < 2) {
            n = 0
            for (k = i + 1; k <= NR && v[k] > v[k - 1]; k++) n++
            if (n >= run && v[i + n] > high) found = 1
        }
    }
    if (!found) {
        for (i = 1; i <= NR; i++) printf "frame %d of the run: %s\n", i, v[i] > "/dev/stderr"
    }
    exit found ? 0 : 1
}
