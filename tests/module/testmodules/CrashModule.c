/* A module whose "GetModule" crashes, for the crash guard. */
#define EXPORT __attribute__ ((visibility ("default")))

EXPORT void* GetModule (void* host)
{
    volatile int* nowhere = (volatile int*) 0;
    (void) host;
    *nowhere = 1;
    return 0;
}

EXPORT void FreeModule (void* module) { (void) module; }
