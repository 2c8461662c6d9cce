// A small file system for the profile store's tests: a tmpfs mounted in a mount namespace of this
// process's own, so that nothing outside it sees the mount and nothing is left mounted when it
// ends. Without root it enters a user namespace first, in which it may mount.
//   small_disk FOLDER BYTES
// Prints "ready" once the file system is mounted on FOLDER and keeps it until its input closes.
// Other processes of the same user reach it at /proc/PID/root/FOLDER.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

bool writeFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && ok;
}

int fail(const char *what)
{
    std::fprintf(stderr, "small_disk: %s: %s\n", what, std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: small_disk FOLDER BYTES\n");
        return 2;
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return fail("unshare(CLONE_NEWNS)");
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return fail("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return fail("mapping the user into its namespace");
    }
    // Mounts made from here on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("making the mounts private");
    const std::string options = "size=" + std::string(argv[2]) + ",mode=0700";
    if (::mount("tmpfs", argv[1], "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return fail("mounting the tmpfs");
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        char c;
        const ssize_t n = ::read(0, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR))
            return 0;
    }
}
