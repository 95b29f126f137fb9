/* A module library whose start-up (its constructor, run inside the dynamic loader) fails with a signal, as damaged
   code does: FAULT selects which. */
#include <signal.h>
#include <stdlib.h>

#define EXPORT __attribute__ ((visibility ("default")))

static volatile int zero = 0, seven = 7;

__attribute__ ((constructor)) static void StartUp (void)
{
#if FAULT == SIGFPE
    volatile int quotient = seven / zero; /* a real division by zero: neither operand is known when compiling */
    (void) quotient;
#elif FAULT == SIGILL
    __builtin_trap();
#elif FAULT == SIGABRT
    abort();
#else
    raise (FAULT);
#endif
}

EXPORT void* GetModule (void* host)
{
    (void) host;
    return 0;
}

EXPORT void FreeModule (void* module) { (void) module; }
