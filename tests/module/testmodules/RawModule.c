/* A module written in C from the interface description alone: it includes none of the project's headers, reads
   the host's fields at their byte offsets and calls the host's operations by their position in its table. Each
   finding goes to the log through the host's extended-value service (position 19, code 3). */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__ ((visibility ("default")))

/* A general function pointer type for table entries. An entry has to be cast to its true signature
   before the call, as calling through a wrong type is undefined. */
typedef void (*Slot) (void);

/* The first pointer-sized field of an object holds the address of its operation table, so reading
   the object's start gives the table. */
static Slot* TableOf (void* object) { return *(Slot**) object; }

/* These signatures must agree with the host's operations exactly, with the object passed as the
   first argument. The casts hide a mismatch from the compiler. */
typedef int (*ExtendedValueFn) (void*, int, double, double, double, int, int, int, void*, void*, void*, void*, void*);
typedef const char* (*ProductNameFn) (void*);
typedef void (*StartTimerFn) (void*, int, int);
typedef void (*StopTimerFn) (void*, int);
typedef _Bool (*IsTimerRunningFn) (void*, int);
typedef double (*KnobProportionFn) (void*, int64_t);
typedef int (*SwitchStatesFn) (void*, int64_t);
typedef int64_t (*CreateKnobFn) (void*, void*, double, double, double);
typedef void (*SetOutputFn) (void*, int, double, double);
typedef void (*GetInputFn) (void*, int, double*, double*);
typedef void (*SetSkinFn) (void*, const char*);

struct RawModule
{
    /* Has to stay the first member, because an object's table is looked for at its very start. */
    void** table;        /* the module object's own operation table */
    void* host;
};

static void Log (void* host, const char* text)
{
    ((ExtendedValueFn) TableOf (host)[19]) (host, 3, 0.0, 0.0, 0.0, 0, 0, 0, (void*) text, NULL, NULL, NULL, NULL);
}

/* The offset counts bytes from the start of the host object. Copying with memcpy avoids reading
   through a pointer of a foreign type. */
static double FieldDouble (void* host, size_t offset) { double v; memcpy (&v, (char*) host + offset, sizeof v); return v; }
static int32_t FieldInt (void* host, size_t offset) { int32_t v; memcpy (&v, (char*) host + offset, sizeof v); return v; }
static int64_t FieldInt64 (void* host, size_t offset) { int64_t v; memcpy (&v, (char*) host + offset, sizeof v); return v; }
static uint8_t FieldByte (void* host, size_t offset) { return *((uint8_t*) host + offset); }

/* Module object operations, by position. */
static void Destroy (struct RawModule* self) { (void) self; }
/* Frees the block that GetModule allocated. FreeModule frees it as well, so only one of the two
   may run for a given object. */
static void DestroyAndFree (struct RawModule* self) { free (self); }
static void Start (struct RawModule* self) { Log (self->host, "raw: start"); }
static void Stop (struct RawModule* self) { Log (self->host, "raw: stop"); }
static _Bool Notify (struct RawModule* self, void* target, int code, int x, int y, int z, double d, void* p)
{
    char line[128];
    (void) target; (void) x; (void) y; (void) z; (void) d; (void) p;
    snprintf (line, sizeof line, "raw: notify %d", code);
    Log (self->host, line);
    return 1;
}
static const char* ValueText (struct RawModule* self, void* record) { (void) self; (void) record; return NULL; }
/* The size is set to 0 along with the null result, so the caller does not read an unset length. */
static const void* State (struct RawModule* self, int* size) { (void) self; *size = 0; return NULL; }
static void Restore (struct RawModule* self, const void* bytes, int size) { (void) self; (void) bytes; (void) size; }
/* Fills positions 8, 9 and 13 of the table, so that a call to them does nothing and the entries
   after them keep their places. */
static void Nothing (struct RawModule* self) { (void) self; }
static void Undo (struct RawModule* self, const char* id, const void* data, double v) { (void) self; (void) id; (void) data; (void) v; }
static void Typed (struct RawModule* self, void* record, const char* text, double v) { (void) self; (void) record; (void) text; (void) v; }

static void Process (struct RawModule* self, int samples, void* midi, int factor)
{
    void* host = self->host;
    (void) midi; (void) factor;
    for (int i = 0; i < samples; ++i)
    {
        int64_t index = i;
        /* Puts the sample index into the host at offset 104, as 64 bits, before the input is read
           and the output written, so both calls for one sample see the same index. */
        memcpy ((char*) host + 104, &index, sizeof index);
        /* The starting values reveal whether the host filled them in. An input of 0 gives outputs
           of 2.5 and -2.5, while untouched values would give 1.5 and -3.5. */
        double left = -1.0, right = -1.0;
        ((GetInputFn) TableOf (host)[2]) (host, 0, &left, &right);
        ((SetOutputFn) TableOf (host)[3]) (host, 0, 2.5 + left, -2.5 + right);
    }
}

static void* NewCable (struct RawModule* self, int type) { (void) self; (void) type; return NULL; }
static void CableGone (struct RawModule* self, void* cable) { (void) self; (void) cable; }
static void Prepare (struct RawModule* self, int block, double rate) { (void) self; (void) block; (void) rate; }
static void Connect (struct RawModule* self, void* jack, void* cable) { (void) self; (void) jack; (void) cable; }
static void Disconnect (struct RawModule* self, void* jack) { (void) self; (void) jack; }
static void Timer (struct RawModule* self, int id) { (void) self; (void) id; }
static void BeforeStart (struct RawModule* self, int value)
{
    char line[64];
    snprintf (line, sizeof line, "raw: before start %d", value);
    Log (self->host, line);
}

/* The order is the interface: the host picks an operation by its position, for example 1 for
   DestroyAndFree, 12 for Process and 20 for BeforeStart. Inserting or moving an entry would make
   the host call the wrong function. */
static void* moduleTable[21] = {
    (void*) Destroy, (void*) DestroyAndFree, (void*) Start, (void*) Stop, (void*) Notify, (void*) ValueText,
    (void*) State, (void*) Restore, (void*) Nothing, (void*) Nothing, (void*) Undo, (void*) Typed, (void*) Process,
    (void*) Nothing, (void*) NewCable, (void*) CableGone, (void*) Prepare, (void*) Connect, (void*) Disconnect,
    (void*) Timer, (void*) BeforeStart
};

EXPORT void* GetModule (void* host)
{
    char line[512];
    struct RawModule* self = calloc (1, sizeof *self);
    if (self == NULL || host == NULL)
        return NULL;
    /* Both fields must be set before the object is returned, since the host finds the operations
       through the table and they log through the host pointer. */
    self->table = moduleTable;
    self->host = host;

    /* Each number is a byte offset into the host object, so a moved field shows up as a wrong
       value in this line. The pointer at 112 is reported only as set or none, because its address
       would differ between runs. The layout text at 220 is read in place, as characters stored
       inside the host. */
    snprintf (line, sizeof line,
              "raw: fields tempo=%.1f signature=%d/%d rate=%.1f created=%d/%d channels=%d/%d level=%d "
              "constant=%lld prepared=%lld/%d loading=%d playing=%d midiOut=%s layout=\"%s\"",
              FieldDouble (host, 32), FieldInt (host, 40), FieldInt (host, 44), FieldDouble (host, 48),
              FieldInt (host, 56), FieldInt (host, 60), FieldInt (host, 64), FieldInt (host, 68), FieldInt (host, 72),
              (long long) FieldInt64 (host, 80), (long long) FieldInt64 (host, 16), FieldByte (host, 24),
              FieldByte (host, 121), FieldByte (host, 120), FieldInt64 (host, 112) != 0 ? "set" : "none",
              (const char*) host + 220);
    Log (host, line);

    Slot* table = TableOf (host);
    ((StartTimerFn) table[16]) (host, 7, 60000);
    /* The timer state is read into variables first, because C does not fix the order in which
       function arguments are evaluated. A working timer gives "1/1": running after the start, and
       not running after the stop. */
    const int running = ((IsTimerRunningFn) table[18]) (host, 7);
    ((StopTimerFn) table[17]) (host, 7);
    const int stopped = ! ((IsTimerRunningFn) table[18]) (host, 7);
    snprintf (line, sizeof line,
              "raw: product=%s timer=%d/%d knob=%.1f switch=%d create=%lld",
              ((ProductNameFn) table[15]) (host), running, stopped, ((KnobProportionFn) table[44]) (host, 0),
              ((SwitchStatesFn) table[73]) (host, 0), (long long) ((CreateKnobFn) table[35]) (host, NULL, 0.0, 1.0, 0.5));
    Log (host, line);

    ((SetSkinFn) table[6]) (host, "panel");
    return self;
}

EXPORT void FreeModule (void* module)
{
    struct RawModule* self = module;
    /* Logging comes before the free because the host pointer is stored in the block being
       released. */
    Log (self->host, "raw: freed");
    free (self);
}

EXPORT int GetAPIVersion (void)
{
    /* A fixed number, independent of the level that GetModule reads from the host at offset 72. */
    return 3;
}
