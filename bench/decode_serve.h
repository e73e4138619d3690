/* decode_serve.h: the request loop of the in-process decoding harnesses (C and C++).
 *
 * The benchmark keeps one harness process per decoder alive and sends it requests in its own
 * interleaved order, so that the time is the decode alone, with no process start-up:
 *
 *     PATH        decode the file; answer "WALL CPU THREADS" or "fail"
 *     PATH\tOUT   the same, and write the decoded pixels to OUT as an 8-bit PNM
 *
 * one request and one answer a line, the fields split by a tab, since paths may hold spaces.
 * WALL is the decode's wall time in seconds, CPU the process's user and system time over it
 * (all its threads, getrusage), THREADS the threads the decoder started for it (counted only
 * where the harness counts them, else 0). The decoder hands back what a caller would keep; it
 * is released after the clock has stopped, as a caller would release it later.
 *
 * DecodeOnce answers one request the same way: the first decode in a fresh process, which
 * pays for every page and every allocation as a program that loads one texture does.
 */
#ifndef DECODE_SERVE_H
#define DECODE_SERVE_H

#include "support/pnm.h"

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

/* Decodes `path`, then writes the pixels to `out` unless it is null. Returns 0 on failure.
 * Calls `stop` (once) when the decode is done and before anything is released or written. */
typedef int (*DecodeFn)(const char* path, const char* out, void (*stop)(void));

static struct timespec DecodeStopped;
static struct rusage DecodeStoppedUsage;
/* Raised by a harness that counts the threads its decoder starts. */
static unsigned DecodeThreadsStarted;

static inline void DecodeStopClock(void) {
    clock_gettime(CLOCK_MONOTONIC, &DecodeStopped);
    getrusage(RUSAGE_SELF, &DecodeStoppedUsage);
}

static inline double UsageSeconds(const struct rusage* u) {
    return (double)(u->ru_utime.tv_sec + u->ru_stime.tv_sec) +
           (double)(u->ru_utime.tv_usec + u->ru_stime.tv_usec) * 1e-6;
}

/* Decodes one request, `line` as the protocol has it, and prints the answer. */
static inline void AnswerRequest(DecodeFn decode, char* line) {
    char* out = NULL;
    char* tab = strchr(line, '\t');
    struct timespec start;
    struct rusage usage;
    if (tab) {
        *tab = '\0';
        out = tab + 1;
    }
    DecodeThreadsStarted = 0;
    DecodeStopped.tv_sec = -1;
    getrusage(RUSAGE_SELF, &usage);
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (!decode(line, out, DecodeStopClock) || DecodeStopped.tv_sec < 0) {
        printf("fail\n");
        return;
    }
    printf("%.9f %.9f %u\n",
           (double)(DecodeStopped.tv_sec - start.tv_sec) +
               (double)(DecodeStopped.tv_nsec - start.tv_nsec) * 1e-9,
           UsageSeconds(&DecodeStoppedUsage) - UsageSeconds(&usage), DecodeThreadsStarted);
}

static inline int ServeDecodes(DecodeFn decode) {
    char line[8192];
    setvbuf(stdout, NULL, _IOLBF, 0);
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = '\0';
        AnswerRequest(decode, line);
    }
    return 0;
}

static inline int DecodeOnce(DecodeFn decode, const char* path) {
    char line[8192];
    snprintf(line, sizeof line, "%s", path);
    AnswerRequest(decode, line);
    return 0;
}

#endif
