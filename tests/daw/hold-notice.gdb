# Holds every values-changed notice inside Ardour's VST3 handler, at its entry, for HOLD_US microseconds (an inferior
# call of usleep on the thread that tells; every other thread runs meanwhile), so that the notice is still under way
# while Ardour removes the instrument or closes the session. A notice on Ardour's own main thread is not held: that
# thread is the one that tears down. A crash stops the run before "DONE" and prints every thread's stack.
set pagination off
set confirm off
set print thread-events off
set breakpoint pending on
handle SIGPIPE nostop noprint pass
python
import gdb, os
HOLD = int(os.environ.get("HOLD_US", "1000000"))
# The Lua script waits on this file for a hold to begin and to end, instead of for a time.
MARKS = os.environ.get("HOLD_MARKS")
def mark(word):
    if MARKS:
        with open(MARKS, "a") as marks:
            marks.write(word + "\n")
def hold():
    thread = gdb.selected_thread()
    if thread.ptid[1] == gdb.selected_inferior().pid:
        return
    print("@@ notice held", flush=True)
    mark("held")
    gdb.execute("call (int)usleep(%d)" % HOLD, to_string=True)
    mark("released")
end
break Steinberg::VST3PI::restartComponent
commands
silent
python hold()
continue
end
run
python print("@@ run returned", flush=True)
thread apply all bt 8
