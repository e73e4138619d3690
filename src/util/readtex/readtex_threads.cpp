// Large images on several threads: how many, the stretches of rows they take in turn, and the
// second readers (shares) they read the file through. No GL calls here.
#include "readtex.h"
#include "readtex_internal.h"
#include "readtex_kernels.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace readtex_internal {

namespace {

// Each thread takes the next stretch of rows in turn, so that a thread that starts late or
// meets slower rows takes fewer of them. Threads pay only where most of the time is the kernel
// supplying and zeroing fresh pages, which several threads get faster: an image of 4096 x 2048
// pixels or more, whose buffer (above 32 MB) malloc maps afresh at every call. Below that, a
// buffer malloc recycles is filled about as fast as memory takes it, and four threads took 0.63
// to 0.97 of one thread's time at 2048 x 2048 for 1.17 to 1.55 times its processor time; at
// 4096 x 4096 they take 0.40 to 0.59 of it for 1.13 to 1.26. Four threads give most of the
// gain; every thread more is one more that can be held up, and the decode waits for the last.
// An image of one or two channels decodes one byte for every three it writes, so it is fresh
// pages almost alone: at 4096 x 4096 five threads took 0.24 to 0.35 of one thread's time for
// 1.05 to 1.31 times its processor time, four 0.32 to 0.38 for 1.10 to 1.33, about the same
// processor time for less waiting. Images of three or four channels took 1.25 to 1.29 times
// the processor time on six.
// (kReadtexThreadedPixels, kReadtexMostThreads and kReadtexMostGreyThreads in readtex.h.)
constexpr unsigned kStretchesPerThread = 8;

// What ReadtexSetThreads asked for; kNotSet until it is called, or after it was called with 0.
constexpr long kNotSet = -1;
std::atomic<long> gThreadsAsked{kNotSet};

unsigned CappedRequest(unsigned long threads) {
    return unsigned(std::min<unsigned long>(threads, kReadtexLargestThreadRequest));
}

// READTEX_THREADS as a count, taken as ReadtexSetThreads takes one (so 1000000 is as many as
// may be); 0 when it is unset or not a plain decimal count.
unsigned ThreadsFromEnvironment() {
    const char* text = std::getenv("READTEX_THREADS");
    if (!text || *text < '0' || *text > '9') return 0;
    const char* digits = text + std::strspn(text, "0");
    const std::size_t length = std::strspn(digits, "0123456789");
    if (digits[length] != '\0') return 0;
    // Any count of more than nine digits is above the cap, however many digits it has.
    return length > 9 ? kReadtexLargestThreadRequest : CappedRequest(std::strtoul(digits, nullptr, 10));
}

// What the threads of one decode share.
struct Stretches {
    const RowJob* job;
    unsigned rows, count;              // rows per stretch, and stretches
    std::atomic<unsigned> next;        // the next stretch to take
    std::atomic<unsigned> firstFailed; // the lowest stretch that failed so far, else count
};

struct Worker {
    RawImage* reader;  // a share of the image's reader, or the reader itself
    Stretches* work;
    pthread_t thread;
    bool started;
    char message[kHeldMessageBytes];  // held, never printed: the calling thread says what failed
};

void* DecodeStretches(void* argument) {
    Worker& worker = *static_cast<Worker*>(argument);
    Stretches& work = *worker.work;
    char* const holder = HoldReaderMessages(worker.message);
    for (;;) {
        // Stretches are taken in order, so once one above a failed stretch comes up, so would
        // all the others: they no longer matter.
        const unsigned s = work.next.fetch_add(1, std::memory_order_relaxed);
        if (s >= work.count || s > work.firstFailed.load(std::memory_order_relaxed)) break;
        const unsigned end = std::min<unsigned>(worker.reader->sizeY, (s + 1) * work.rows);
        bool ok = true;
        for (unsigned y = s * work.rows; ok && y < end; y++) {
            ok = work.job->decode(worker.reader, *work.job, y);
        }
        if (!ok) {
            unsigned seen = work.firstFailed.load();
            while (s < seen && !work.firstFailed.compare_exchange_weak(seen, s)) {
            }
            break;
        }
    }
    HoldReaderMessages(holder);
    return nullptr;
}

}  // namespace

unsigned DecodeThreads(const RawImage* raw) {
    unsigned most = ReadtexThreads();
    if (most == 0) most = ReadtexColoursOf(raw->channels).colours == 1 ? kReadtexMostGreyThreads : kReadtexMostThreads;
    const std::uint64_t pixels = std::uint64_t(raw->sizeX) * raw->sizeY;
    if (pixels < kReadtexThreadedPixels || most < 2) return 1;
    return std::min(most, ProcessorsAvailable());
}

unsigned DecodeRowsOnThreads(RawImage* raw, const RowJob& job, unsigned threads) {
    Worker* workers = static_cast<Worker*>(std::calloc(threads, sizeof(Worker)));
    if (!workers) return 0;
    Stretches work;
    work.job = &job;
    work.count = std::min<unsigned>(raw->sizeY, threads * kStretchesPerThread);
    work.rows = (raw->sizeY + work.count - 1) / work.count;
    work.count = (raw->sizeY + work.rows - 1) / work.rows;
    work.next = 0;
    work.firstFailed = work.count;
    for (unsigned i = 1; i < threads; i++) {
        workers[i].work = &work;
        workers[i].reader = RawImageShare(raw);
    }
    // The threads take no signal, which stays the program's business on its own threads.
    struct Start {
        Worker* workers;
        unsigned threads;
    } start = {workers, threads};
    WithSignalsBlocked(
        [](void* context) {
            const Start& start = *static_cast<const Start*>(context);
            for (unsigned i = 1; i < start.threads; i++) {
                Worker& worker = start.workers[i];
                if (worker.reader) {
                    worker.started =
                        pthread_create(&worker.thread, nullptr, DecodeStretches, &worker) == 0;
                }
            }
        },
        &start);
    workers[0].work = &work;
    workers[0].reader = raw;
    DecodeStretches(&workers[0]);
    for (unsigned i = 1; i < threads; i++) {
        if (workers[i].started) pthread_join(workers[i].thread, nullptr);
        RawImageReleaseShare(workers[i].reader);
    }
    std::free(workers);
    const unsigned failed = work.firstFailed.load();
    return failed < work.count ? failed * work.rows : raw->sizeY;
}

// The bands of pages asked for ahead of one thread, and the least buffer that asks.
constexpr std::size_t kSupplyBand = std::size_t(256) << 10;
constexpr std::size_t kSupplyFrom = std::size_t(1) << 20;

bool DecodeRows(RawImage* raw, const RowJob& job, unsigned threads) {
    threads = std::min<unsigned>(threads, raw->sizeY);
    const unsigned decoded = threads > 1 ? DecodeRowsOnThreads(raw, job, threads) : 0;
    // One thread asks for a band of fresh pages just before it writes them: in one call they
    // cost less than a fault each, and written while the zeroing left them in the cache, less
    // than the whole image asked for at once (whose first pages are out of the cache when
    // written).
    const unsigned band = unsigned(std::max<std::size_t>(1, kSupplyBand / std::max<std::size_t>(1, job.rowBytes)));
    const bool supply = job.fresh && decoded == 0 && std::size_t(raw->sizeY) * job.rowBytes >= kSupplyFrom;
    for (unsigned y = decoded; y < raw->sizeY; y++) {
        if (supply && y % band == 0) {
            const unsigned last = std::min<unsigned>(raw->sizeY, y + band) - 1;
            unsigned char* from = job.Row(raw, job.topDown ? last : y);
            SupplyPages(from, std::size_t(last - y + 1) * job.rowBytes);
        }
        if (!job.decode(raw, job, y)) return false;
    }
    return true;
}

RawImage* RawImageShare(const RawImage* raw) {
    RawImage* share = static_cast<RawImage*>(std::calloc(1, sizeof(RawImage)));
    if (!share) return nullptr;
    // Field by field, so that whatever the reader owns and a share does not take stays null in
    // the share and is freed once, by the reader. packedRow is RawImageGetRow's alone.
    share->magic = raw->magic;
    share->storage = raw->storage;
    share->dimension = raw->dimension;
    share->sizeX = raw->sizeX;
    share->sizeY = raw->sizeY;
    share->channels = raw->channels;
    share->stream = raw->stream;
    share->rowOffset = raw->rowOffset;
    share->rowSize = raw->rowSize;
    share->cache = static_cast<RawImageCache*>(std::calloc(1, sizeof(RawImageCache)));
    if (share->cache) {
        share->cache->path = raw->cache->path;
        share->cache->fd = raw->cache->fd;
        share->cache->memory = raw->cache->memory;
        share->cache->fileSize = raw->cache->fileSize;
    }
    if (!share->cache || !AllocateRowBuffers(share, true)) {
        RawImageReleaseShare(share);
        return nullptr;
    }
    return share;
}

void RawImageReleaseShare(RawImage* share) {
    if (!share) return;
    // What it shares stays with the reader it was made from.
    share->stream = nullptr;
    share->rowOffset = share->rowSize = nullptr;
    if (share->cache) share->cache->path = nullptr;
    RawImageRelease(share);
}

}  // namespace readtex_internal

void ReadtexSetThreads(unsigned threads) {
    using namespace readtex_internal;
    gThreadsAsked.store(threads == 0 ? kNotSet : long(CappedRequest(threads)),
                        std::memory_order_relaxed);
}

unsigned ReadtexThreads() {
    using namespace readtex_internal;
    const long asked = gThreadsAsked.load(std::memory_order_relaxed);
    return asked == kNotSet ? ThreadsFromEnvironment() : unsigned(asked);
}
