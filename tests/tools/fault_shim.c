/* A library for LD_PRELOAD that makes file-system calls of a program fail on demand, as a full
 * disk, a failing device or a signal would. It counts the calls of each kind that the program
 * makes and fails chosen occurrences with a chosen errno; a failed call does nothing, except
 * close, which releases the descriptor first as Linux does.
 *
 * Environment (both optional):
 *   ORVANTA_FAULTS  up to 8 faults, separated by ";", each "kind:nth:times:errno[:path]": fail
 *                   `times` calls of `kind` in a row, from the `nth` (1-based) on, with `errno`.
 *                   With a path, only calls whose path (for a descriptor: its name in
 *                   /proc/self/fd) ends with that text are counted for this fault; a path
 *                   relative to a folder descriptor (openat, linkat, ...) is that folder's
 *                   name joined with it ("<folder>/." for "."), and "" the folder itself. The
 * kinds: open read write close fsync rename link unlink lstat fstat stat fstatat statx fchmod
 * fchown flistxattr fgetxattr fsetxattr fremovexattr ftruncate readlink (each covers the variants
 * of its call, e.g. openat or renameat2; fstatat counts as lstat when it does not follow a final
 * link, as fstat for AT_EMPTY_PATH with an empty path, else as stat, so that a step keeps its kind
 * when it moves to a call relative to a folder). ORVANTA_FAULT_COUNTS  a file that receives, when
 * the program ends, one line "kind count" for every kind of call the program made, "fault<i> n" for
 * each fault (from 0): how many calls it failed, and "fired n": the sum of these.
 *   ORVANTA_FAULT_STOP  "kind:nth": the program stops itself (SIGSTOP) right before its nth
 *                   call of that kind, so that a test can kill it at that very point.
 *   ORVANTA_FAULT_NO_SYNC  when "1", fsync and fdatasync that are not failed report success
 *                   without flushing anything, so that a test of many runs does not wait for the
 *                   disk; what the program does with the answer is the same.
 */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

enum Kind {
    kOpen,
    kRead,
    kWrite,
    kClose,
    kFsync,
    kRename,
    kLink,
    kUnlink,
    kLstat,
    kFstat,
    kStat,
    kFstatat,
    kStatx,
    kFchmod,
    kFchown,
    kFlistxattr,
    kFgetxattr,
    kFsetxattr,
    kFremovexattr,
    kFtruncate,
    kReadlink,
    kKinds
};

static const char* const kKindNames[kKinds] = {
    "open",   "read",       "write",     "close",     "fsync",        "rename",    "link",
    "unlink", "lstat",      "fstat",     "stat",      "fstatat",      "statx",     "fchmod",
    "fchown", "flistxattr", "fgetxattr", "fsetxattr", "fremovexattr", "ftruncate", "readlink"};

enum { kMaxFaults = 8, kMaxPath = 256 };

struct Fault {
    int kind;
    long nth;
    long times;
    int error;
    char path[kMaxPath]; /* empty: every call of the kind counts */
    long seen;
    long fired;
};

static struct {
    int ready;
    struct Fault faults[kMaxFaults];
    int faultCount;
    const char* countsFile;
    int noSync;
    int stopKind; /* -1: no stop */
    long stopAt;
    long counts[kKinds];
    long fired;
} config;

/* The function that the program would have called without this library. */
static void* Next(const char* name) {
    void* next = dlsym(RTLD_NEXT, name);
    if (next == NULL) {
        abort();
    }
    return next;
}

/* Looked up once per function. */
#define REAL(name)                                  \
    ({                                              \
        static __typeof__(&name) real_ = NULL;      \
        if (real_ == NULL) {                        \
            real_ = (__typeof__(&name))Next(#name); \
        }                                           \
        real_;                                      \
    })

static int KindNamed(const char* name, size_t length) {
    for (int k = 0; k < kKinds; ++k) {
        if (strlen(kKindNames[k]) == length && memcmp(kKindNames[k], name, length) == 0) {
            return k;
        }
    }
    return -1;
}

/* Reads one "kind:nth:times:errno[:path]"; a malformed fault stops the program, so that a test
 * never runs without the fault it asked for. */
static void ReadFault(const char* text, size_t length) {
    char copy[kMaxPath + 64];
    if (length >= sizeof copy || config.faultCount == kMaxFaults) {
        abort();
    }
    memcpy(copy, text, length);
    copy[length] = '\0';
    struct Fault* fault = &config.faults[config.faultCount++];
    char* field = copy;
    char* colon = strchr(field, ':');
    if (colon == NULL || (fault->kind = KindNamed(field, (size_t)(colon - field))) < 0) {
        abort();
    }
    char* end = NULL;
    fault->nth = strtol(colon + 1, &end, 10);
    if (*end != ':') {
        abort();
    }
    fault->times = strtol(end + 1, &end, 10);
    if (*end != ':') {
        abort();
    }
    fault->error = (int)strtol(end + 1, &end, 10);
    if (*end == ':') {
        snprintf(fault->path, sizeof fault->path, "%s", end + 1);
    } else if (*end != '\0') {
        abort();
    }
}

static void Configure(void) {
    if (config.ready) {
        return;
    }
    config.ready = 1;
    const char* faults = getenv("ORVANTA_FAULTS");
    while (faults != NULL && *faults != '\0') {
        const char* end = strchr(faults, ';');
        const size_t length = end != NULL ? (size_t)(end - faults) : strlen(faults);
        if (length > 0) {
            ReadFault(faults, length);
        }
        faults = end != NULL ? end + 1 : NULL;
    }
    config.countsFile = getenv("ORVANTA_FAULT_COUNTS");
    config.stopKind = -1;
    const char* stop = getenv("ORVANTA_FAULT_STOP");
    if (stop != NULL && *stop != '\0') {
        const char* colon = strchr(stop, ':');
        if (colon == NULL || (config.stopKind = KindNamed(stop, (size_t)(colon - stop))) < 0) {
            abort();
        }
        config.stopAt = strtol(colon + 1, NULL, 10);
    }
    const char* noSync = getenv("ORVANTA_FAULT_NO_SYNC");
    config.noSync = noSync != NULL && strcmp(noSync, "1") == 0;
}

static int EndsWith(const char* text, const char* end) {
    if (text == NULL) {
        return 0;
    }
    const size_t n = strlen(text);
    const size_t m = strlen(end);
    return n >= m && memcmp(text + n - m, end, m) == 0;
}

static int FdEndsWith(int fd, const char* end) {
    char link[64];
    char target[8192];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = REAL(readlink)(link, target, sizeof target - 1);
    if (n < 0) {
        return 0;
    }
    target[n] = '\0';
    return EndsWith(target, end);
}

/* The path that a call relative to the folder dirfd names, in buffer: the folder's name from
 * /proc/self/fd joined with path, the folder itself for "". An absolute path, or one
 * relative to the working folder, is given as it is. */
static const char* AtPath(int dirfd, const char* path, char* buffer, size_t size) {
    if (path == NULL || dirfd == AT_FDCWD || path[0] == '/') {
        return path;
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    const ssize_t n = REAL(readlink)(link, buffer, size - 1);
    if (n < 0) {
        return path;
    }
    buffer[n] = '\0';
    if (path[0] != '\0') {
        snprintf(buffer + n, size - (size_t)n, "/%s", path);
    }
    return buffer;
}

/* A buffer for AtPath, on the stack of the intercepting function. */
#define AT_BUFFER(name) char name[8192]

/* Counts a call of kind k that names path1 and path2 or the descriptor fd (-1: none). Returns
 * the error it is to fail with, or 0 when it is to go through. */
static int FaultFor(int k, const char* path1, const char* path2, int fd) {
    const int saved = errno;
    Configure();
    if (++config.counts[k] == config.stopAt && k == config.stopKind) {
        raise(SIGSTOP);
    }
    int error = 0;
    for (int i = 0; i < config.faultCount; ++i) {
        struct Fault* fault = &config.faults[i];
        if (fault->kind != k) {
            continue;
        }
        if (fault->path[0] != '\0' && !EndsWith(path1, fault->path) &&
            !EndsWith(path2, fault->path) && !(fd >= 0 && FdEndsWith(fd, fault->path))) {
            continue;
        }
        const long occurrence = ++fault->seen;
        if (occurrence >= fault->nth && occurrence < fault->nth + fault->times) {
            ++fault->fired;
            ++config.fired;  // a call that two faults name counts for both
            if (error == 0) {
                error = fault->error;
            }
        }
    }
    errno = saved;
    return error;
}

#define FAIL_IF(k, p1, p2, fd)                      \
    do {                                            \
        const int error_ = FaultFor(k, p1, p2, fd); \
        if (error_ != 0) {                          \
            errno = error_;                         \
            return -1;                              \
        }                                           \
    } while (0)

__attribute__((destructor)) static void WriteCounts(void) {
    Configure();
    if (config.countsFile == NULL) {
        return;
    }
    const int fd = REAL(open)(config.countsFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    char line[64];
    __typeof__(&write) realWrite = REAL(write);
    for (int k = 0; k < kKinds; ++k) {
        if (config.counts[k] > 0) {
            const int n = snprintf(line, sizeof line, "%s %ld\n", kKindNames[k], config.counts[k]);
            (void)!realWrite(fd, line, (size_t)n);
        }
    }
    for (int i = 0; i < config.faultCount; ++i) {
        const int n = snprintf(line, sizeof line, "fault%d %ld\n", i, config.faults[i].fired);
        (void)!realWrite(fd, line, (size_t)n);
    }
    const int n = snprintf(line, sizeof line, "fired %ld\n", config.fired);
    (void)!realWrite(fd, line, (size_t)n);
    REAL(close)(fd);
}

/* open and its relatives: the mode argument is there only with O_CREAT or O_TMPFILE. */
static mode_t ModeArgument(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    FAIL_IF(kOpen, path, NULL, -1);
    return REAL(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    FAIL_IF(kOpen, path, NULL, -1);
    return REAL(open64)(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    AT_BUFFER(full);
    FAIL_IF(kOpen, AtPath(dirfd, path, full, sizeof full), NULL, -1);
    return REAL(openat)(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    AT_BUFFER(full);
    FAIL_IF(kOpen, AtPath(dirfd, path, full, sizeof full), NULL, -1);
    return REAL(openat64)(dirfd, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    FAIL_IF(kOpen, path, NULL, -1);
    return REAL(__open_2)(path, flags);
}

int creat(const char* path, mode_t mode) {
    FAIL_IF(kOpen, path, NULL, -1);
    return REAL(creat)(path, mode);
}

int creat64(const char* path, mode_t mode) {
    FAIL_IF(kOpen, path, NULL, -1);
    return REAL(creat64)(path, mode);
}

ssize_t read(int fd, void* buffer, size_t n) {
    FAIL_IF(kRead, NULL, NULL, fd);
    return REAL(read)(fd, buffer, n);
}

ssize_t write(int fd, const void* buffer, size_t n) {
    FAIL_IF(kWrite, NULL, NULL, fd);
    return REAL(write)(fd, buffer, n);
}

int close(int fd) {
    /* The path is looked up before the descriptor goes. */
    const int error = FaultFor(kClose, NULL, NULL, fd);
    const int result = REAL(close)(fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return result;
}

int fsync(int fd) {
    FAIL_IF(kFsync, NULL, NULL, fd);
    return config.noSync ? 0 : REAL(fsync)(fd);
}

int fdatasync(int fd) {
    FAIL_IF(kFsync, NULL, NULL, fd);
    return config.noSync ? 0 : REAL(fdatasync)(fd);
}

int rename(const char* from, const char* to) {
    FAIL_IF(kRename, from, to, -1);
    return REAL(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    AT_BUFFER(fullFrom);
    AT_BUFFER(fullTo);
    FAIL_IF(kRename, AtPath(fromDir, from, fullFrom, sizeof fullFrom),
            AtPath(toDir, to, fullTo, sizeof fullTo), -1);
    return REAL(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    AT_BUFFER(fullFrom);
    AT_BUFFER(fullTo);
    FAIL_IF(kRename, AtPath(fromDir, from, fullFrom, sizeof fullFrom),
            AtPath(toDir, to, fullTo, sizeof fullTo), -1);
    return REAL(renameat2)(fromDir, from, toDir, to, flags);
}

int link(const char* existing, const char* name) {
    FAIL_IF(kLink, existing, name, -1);
    return REAL(link)(existing, name);
}

int linkat(int fromDir, const char* existing, int toDir, const char* name, int flags) {
    AT_BUFFER(fullExisting);
    AT_BUFFER(fullName);
    FAIL_IF(kLink, AtPath(fromDir, existing, fullExisting, sizeof fullExisting),
            AtPath(toDir, name, fullName, sizeof fullName), -1);
    return REAL(linkat)(fromDir, existing, toDir, name, flags);
}

int unlink(const char* path) {
    FAIL_IF(kUnlink, path, NULL, -1);
    return REAL(unlink)(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    AT_BUFFER(full);
    FAIL_IF(kUnlink, AtPath(dirfd, path, full, sizeof full), NULL, -1);
    return REAL(unlinkat)(dirfd, path, flags);
}

int lstat(const char* path, struct stat* st) {
    FAIL_IF(kLstat, path, NULL, -1);
    return REAL(lstat)(path, st);
}

int lstat64(const char* path, struct stat64* st) {
    FAIL_IF(kLstat, path, NULL, -1);
    return REAL(lstat64)(path, st);
}

int fstat(int fd, struct stat* st) {
    FAIL_IF(kFstat, NULL, NULL, fd);
    return REAL(fstat)(fd, st);
}

int fstat64(int fd, struct stat64* st) {
    FAIL_IF(kFstat, NULL, NULL, fd);
    return REAL(fstat64)(fd, st);
}

int stat(const char* path, struct stat* st) {
    FAIL_IF(kStat, path, NULL, -1);
    return REAL(stat)(path, st);
}

int stat64(const char* path, struct stat64* st) {
    FAIL_IF(kStat, path, NULL, -1);
    return REAL(stat64)(path, st);
}

/* The kind that an fstatat call stands for. */
static int FstatatKind(const char* path, int flags) {
    if ((flags & AT_EMPTY_PATH) != 0 && path != NULL && path[0] == '\0') {
        return kFstat;
    }
    return (flags & AT_SYMLINK_NOFOLLOW) != 0 ? kLstat : kStat;
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
    AT_BUFFER(full);
    FAIL_IF(FstatatKind(path, flags), AtPath(dirfd, path, full, sizeof full), NULL,
            FstatatKind(path, flags) == kFstat ? dirfd : -1);
    return REAL(fstatat)(dirfd, path, st, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
    AT_BUFFER(full);
    FAIL_IF(FstatatKind(path, flags), AtPath(dirfd, path, full, sizeof full), NULL,
            FstatatKind(path, flags) == kFstat ? dirfd : -1);
    return REAL(fstatat64)(dirfd, path, st, flags);
}

int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* st) {
    AT_BUFFER(full);
    FAIL_IF(kStatx, AtPath(dirfd, path, full, sizeof full), NULL, -1);
    return REAL(statx)(dirfd, path, flags, mask, st);
}

int fchmod(int fd, mode_t mode) {
    FAIL_IF(kFchmod, NULL, NULL, fd);
    return REAL(fchmod)(fd, mode);
}

int fchown(int fd, uid_t uid, gid_t gid) {
    FAIL_IF(kFchown, NULL, NULL, fd);
    return REAL(fchown)(fd, uid, gid);
}

ssize_t flistxattr(int fd, char* list, size_t size) {
    FAIL_IF(kFlistxattr, NULL, NULL, fd);
    return REAL(flistxattr)(fd, list, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
    FAIL_IF(kFgetxattr, NULL, NULL, fd);
    return REAL(fgetxattr)(fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    FAIL_IF(kFsetxattr, NULL, NULL, fd);
    return REAL(fsetxattr)(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) {
    FAIL_IF(kFremovexattr, NULL, NULL, fd);
    return REAL(fremovexattr)(fd, name);
}

int ftruncate(int fd, off_t size) {
    FAIL_IF(kFtruncate, NULL, NULL, fd);
    return REAL(ftruncate)(fd, size);
}

int ftruncate64(int fd, off64_t size) {
    FAIL_IF(kFtruncate, NULL, NULL, fd);
    return REAL(ftruncate64)(fd, size);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    FAIL_IF(kReadlink, path, NULL, -1);
    return REAL(readlink)(path, buffer, size);
}
