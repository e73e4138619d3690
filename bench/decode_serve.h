/* decode_serve.h: the request loop of the in-process decoding harnesses (C and C++).
 *
 * The benchmark keeps one harness process per decoder alive and sends it requests in its own
 * interleaved order, so that the time is the decode alone, with no process start-up:
 *
 *     PATH        decode the file; answer "SECONDS" (wall time of the decode) or "fail"
 *     PATH\tOUT   the same, and write the decoded pixels to OUT as an 8-bit PNM
 *
 * one request and one answer a line, the fields split by a tab, since paths may hold spaces.
 * The decoder hands back what a caller would keep; it is released after the clock has stopped,
 * as a caller would release it later.
 */
#ifndef DECODE_SERVE_H
#define DECODE_SERVE_H

#include "support/pnm.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

/* Decodes `path`, then writes the pixels to `out` unless it is null. Returns 0 on failure.
 * Calls `stop` (once) when the decode is done and before anything is released or written. */
typedef int (*DecodeFn)(const char* path, const char* out, void (*stop)(void));

static struct timespec DecodeStopped;

static inline void DecodeStopClock(void) { clock_gettime(CLOCK_MONOTONIC, &DecodeStopped); }

static inline int ServeDecodes(DecodeFn decode) {
    char line[8192];
    setvbuf(stdout, NULL, _IOLBF, 0);
    while (fgets(line, sizeof line, stdin)) {
        char* out = NULL;
        char* tab;
        struct timespec start;
        line[strcspn(line, "\n")] = '\0';
        tab = strchr(line, '\t');
        if (tab) {
            *tab = '\0';
            out = tab + 1;
        }
        clock_gettime(CLOCK_MONOTONIC, &start);
        DecodeStopped.tv_sec = -1;
        if (!decode(line, out, DecodeStopClock) || DecodeStopped.tv_sec < 0) {
            printf("fail\n");
            continue;
        }
        printf("%.9f\n", (double)(DecodeStopped.tv_sec - start.tv_sec) +
                             (double)(DecodeStopped.tv_nsec - start.tv_nsec) * 1e-9);
    }
    return 0;
}

#endif
