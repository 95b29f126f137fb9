#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The usage log's writer: JUCE's file logger with every line time-stamped. Each line is appended in one write to the
    file opened in append mode, so lines of several threads, and the crash guard's lines written from a signal
    handler, never overwrite or split each other. Owned by whoever takes it out of JUCE's logger slot (the preferences
    object). */
class TimeStampLogger : public juce::FileLogger
{
public:
    //==============================================================================
    /** Deletes any file at `file`, creates it (with missing parent folders) and writes the header block, without a
        time stamp: an empty line, a row of asterisks, `welcomeMessage` and "Log started: " with the local time. */
    TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage);
    ~TimeStampLogger() override;

    /** Appends "HH:MM:SS.mmm " (local time) and `message`, then CR LF. Any thread. */
    void logMessage (const juce::String& message) override;

    /** Appends `message` stamped with `millisSinceEpoch`, the time at which it was logged; for lines handed over
        from other threads and written out later. Any thread. */
    void LogMessageAt (juce::int64 millisSinceEpoch, const juce::String& message);

    /** The line `logMessage` writes for `message` at `millisSinceEpoch`, without the line end. */
    static juce::String FormatLine (juce::int64 millisSinceEpoch, const juce::String& message);

    //==============================================================================
    /** The log folder keeps at most this many of the logger's own files, the new log included. */
    static constexpr int MAX_LOG_FILES = 20;

    /** Makes room for `newLog`, the log just made in `folder`: when the folder holds MAX_LOG_FILES or more other
        logs (its own entries that are regular files named as MakeLogFile names them, looked at without following a
        link), deletes all of them but the MAX_LOG_FILES - 1 newest by creation time, each with a log line. Other
        entries, links and a folder a link stands in for are left alone. A file that cannot be deleted stays. */
    static void RotateFolder (const juce::File& folder, const juce::File& newLog);

    /** True for a name MakeLogFile gives. */
    static bool IsLogFileName (const juce::String& name);

    /** "Log" + `openedAt` as "%Y-%m-%d_%H-%M-%S" + ".txt" in `folder`, or the first free name with "(2)", "(3)"...
        before the extension. */
    static juce::File MakeLogFile (const juce::File& folder, juce::Time openedAt);

private:
    void AppendLine (const juce::String& line);
    /** Says on the standard error, the first time only, that lines of this log are lost and why (`error`, an errno). */
    void ReportWriteFailure (int error);

    /** The file, opened once in append mode for the logger's life (opening and closing it for each line cost a start
        a few milliseconds); -1 when it could not be opened, and each line then opens it itself. */
    int mFd = -1;
    /** Set by the first line that could not be written: a full or read-only disk would otherwise lose the log
        without a word, and saying so at every line would flood the standard error. */
    std::atomic<bool> writeFailureReported { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeStampLogger)
};

/** Rotates a log folder on a thread of its own, so that a start does not wait for the folder's listing, the files'
    creation times and the deletions. One rotation at a time: a new one, and the destructor, wait for the last. The
    thread is JUCE's, which needs no join once it has ended: a host that quits without releasing the plug-in (so the
    preferences object never goes) leaves no ended thread behind that nobody joined. */
class LogFolderRotation : private juce::Thread
{
public:
    LogFolderRotation();
    ~LogFolderRotation() override;

    /** Runs `TimeStampLogger::RotateFolder (folder, newLog)` on the rotation's thread. */
    void Start (const juce::File& folder, const juce::File& newLog);

private:
    void run() override;

    /** Set before the thread starts and read by it only. */
    juce::File rotatedFolder, keptLog;

    JUCE_DECLARE_NON_COPYABLE (LogFolderRotation)
};

/** The time the rotation orders log files by, newest first. */
struct FileSortByDate
{
    /** The file's birth time in milliseconds since 1970; its modification time where the file system keeps no
        birth time; 0 when neither can be read. */
    static juce::int64 GetCreationTime (const juce::File& file);
};
