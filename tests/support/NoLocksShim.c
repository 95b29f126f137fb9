/* Preloaded (LD_PRELOAD) into a test's child process: every advisory lock call fails with ENOLCK, as on an NFS home
   without its lock daemon or a FUSE file system without locks. Everything else is passed on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/file.h>
#include <unistd.h>

int flock (int fd, int operation)
{
    (void) fd;
    (void) operation;
    errno = ENOLCK;
    return -1;
}

int lockf (int fd, int command, off_t length)
{
    (void) fd;
    (void) command;
    (void) length;
    errno = ENOLCK;
    return -1;
}

static int IsLockCommand (int command)
{
    return command == F_SETLK || command == F_SETLKW || command == F_GETLK || command == F_OFD_SETLK
           || command == F_OFD_SETLKW || command == F_OFD_GETLK;
}

static int PassOn (const char* name, int fd, int command, void* argument)
{
    int (*real) (int, int, ...) = (int (*) (int, int, ...)) dlsym (RTLD_NEXT, name);
    if (real == NULL)
    {
        errno = ENOSYS;
        return -1;
    }
    return real (fd, command, argument);
}

/* fcntl and fcntl64 take one optional argument, a pointer or an int, which fits a pointer on the platforms built. */
static int RefuseLocksOrPassOn (const char* name, int fd, int command, void* argument)
{
    if (IsLockCommand (command))
    {
        errno = ENOLCK;
        return -1;
    }
    return PassOn (name, fd, command, argument);
}

int fcntl (int fd, int command, ...)
{
    va_list arguments;
    va_start (arguments, command);
    void* argument = va_arg (arguments, void*);
    va_end (arguments);
    return RefuseLocksOrPassOn ("fcntl", fd, command, argument);
}

int fcntl64 (int fd, int command, ...)
{
    va_list arguments;
    va_start (arguments, command);
    void* argument = va_arg (arguments, void*);
    va_end (arguments);
    return RefuseLocksOrPassOn ("fcntl64", fd, command, argument);
}
