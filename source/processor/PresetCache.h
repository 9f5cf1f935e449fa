// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/PresetStore.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tolva
{
/** The presets folder as the editor lists it, kept between one menu and the next so that showing
    a list never waits for a file to be read. A refresh looks only at the folder's directory entries
    and stat()s them; a file is read, on the cache's own thread, when it is new or its stamp (size,
    modification time, inode) has changed, and a file that has not changed is never read again. A
    file not read yet is left out of the list until it is, and is counted in `unread`; a changed
    file stays as it was read last until it is read again. The list is PresetStore's: the same
    entries in the same order with the same problems, so the editor's menu and arrows and the tool
    always agree.

    While it lives it also looks at the folder in the background every few seconds, so that a preset
    saved by another instance or program is usually read before the next menu opens.

    One cache serves every editor of the process (getShared()); it is made, used and destroyed on
    the message thread, never on the audio thread. Its thread runs while the cache lives and is
    joined when the last user lets it go, after at most the one file it is reading then, so no
    thread of the plug-in is left running when a host unloads it. Files are read one at a time: a
    slow one holds up those after it, never the message thread. */
class PresetCache : private juce::AsyncUpdater
{
public:
    /** PresetStore's listing, of the files read so far. */
    struct Listing : PresetStore::Listing
    {
        /** Files found but not read yet: they join the presets, or the problems, once read. */
        int unread = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** On the message thread, after files were read: current() may give more than before. */
        virtual void presetFilesRead() = 0;
    };

    /** How long the shared cache leaves the folder alone, while nothing asks, before it looks at
        it again in the background. */
    static constexpr std::chrono::milliseconds defaultRescanInterval { 3000 };

    explicit PresetCache (std::chrono::milliseconds rescanInterval = defaultRescanInterval);
    ~PresetCache() override;

    /** The process's one cache, made when the first user asks; it goes with the last user. */
    static std::shared_ptr<PresetCache> getShared();

    /** Looks at the store's folder now, from its directory entries and stat() alone, queues the
        files that are new or changed for reading, and gives the list of what is known. Never
        opens a file, so it takes as long for a hostile file as for a good one. */
    Listing refresh (const PresetStore& store);

    /** As refresh(), but the folder, too, is looked at on the cache's thread; returns at once. */
    void refreshInBackground (const PresetStore& store);

    /** The list as the last refresh found the folder, with every file read since; touches no file.
        Empty when the last refresh was of another folder. */
    Listing current (const PresetStore& store) const;

    /** The editor has saved this preset into the store: it is listed at once, with the values its
        file holds, and the file is read again in the background to be sure. */
    void saved (const PresetStore& store, const UserPreset& preset);

    /** The editor has renamed this preset: it is listed at once under its new name with what its
        file held, which the background then reads again. */
    void renamed (const PresetStore& store, const UserPreset& preset, const juce::String& newName);

    /** The editor has deleted this preset: it is gone from the list at once. */
    void removed (const PresetStore& store, const UserPreset& preset);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** True while files are waiting to be read, one is being read, or a refresh is to be made. */
    bool isReading() const;

    /** Called on the cache's thread just before each file is read, for tests and benchmarks that
        count the reads or make one slow; it may block, which holds up only that thread. */
    void setReadObserver (std::function<void (const juce::File&)> observer);

private:
    using Entry = PresetStore::Entry;

    /** What a file gave when it was read, and its stamp then (none for a file the editor wrote). */
    struct Known
    {
        std::optional<Entry::Stamp> stamp;
        PresetStore::Outcome outcome;
    };

    void run();
    void handleAsyncUpdate() override;
    bool isOf (const PresetStore& store) const;

    // With `lock` held.
    void update (const juce::File& folder, std::vector<Entry> scanned);
    Listing listing() const;
    juce::String pathOf (const juce::File& file) const;

    const std::chrono::milliseconds rescanInterval;
    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;

    juce::File root;                        // the folder the entries are of
    std::vector<Entry> entries;             // as the last refresh found them
    std::map<juce::String, Known> known;    // by path below the folder
    std::deque<juce::String> readOrder;     // paths to read, in the list's order
    std::map<juce::String, Entry> toRead;   // the entry each of them had when it was found
    std::optional<Entry> reading;           // the file being read now
    juce::uint64 folderChanges = 0;         // a read of another folder is thrown away
    std::optional<juce::File> scanWanted;   // a refresh for the thread to make
    juce::uint64 refreshes = 0;             // a refresh older than the last one is thrown away
    juce::uint64 editorWrites = 0;          // a read older than the editor's own write is thrown away
    std::function<void (const juce::File&)> readObserver;

    std::vector<Listener*> listeners;       // the message thread's alone
    std::thread reader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCache)
};
} // namespace tolva
