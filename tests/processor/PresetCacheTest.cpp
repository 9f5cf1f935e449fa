// SPDX-License-Identifier: GPL-3.0-or-later
// The presets folder as the editor lists it: read in the background, a file again only when it is
// new or changed, never waiting on a file, the store's own list, and a thread that ends with it.
#include "processor/PresetCache.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using tolva::PresetCache;
using tolva::PresetStore;
using tolva::UserPreset;
using tolva::test::TemporaryFolder;

namespace
{
using namespace std::chrono_literals;

/** Long enough that a test's cache never looks at the folder by itself. */
constexpr std::chrono::milliseconds never = std::chrono::hours (24);

tolva::LoadedPreset::Values withDrive (float drive)
{
    auto values = UserPreset::defaultValues();
    for (auto& [id, value] : values)
        if (juce::String (id) == "drive")
            value = drive;
    return values;
}

void writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr)) << file.getFullPathName();
}

void writePreset (const PresetStore& store, const juce::String& reference, float drive)
{
    const auto preset = UserPreset::fromReference (reference, withDrive (drive));
    writeFile (store.fileFor (preset.name, preset.folder), preset.toFileText());
}

/** Waits until the cache has read all it found; false after ten seconds. */
bool readAll (const PresetCache& cache)
{
    for (auto waited = 0ms; waited < 10s && cache.isReading(); waited += 2ms)
        std::this_thread::sleep_for (2ms);
    return ! cache.isReading();
}

float driveOf (const UserPreset& preset)
{
    for (const auto& [id, value] : preset.values)
        if (juce::String (id) == "drive")
            return value;
    return -1.0f;
}

/** A listing as one line: the presets by reference with their drive, then the problems by path. */
juce::String describe (const PresetStore::Listing& listing)
{
    juce::StringArray parts;
    for (const auto& preset : listing.presets)
        parts.add (preset.getReference() + " " + juce::String (driveOf (preset)));
    for (const auto& problem : listing.problems)
        parts.add ("!" + problem.path);
    return parts.joinIntoString (", ");
}

/** What the cache's thread does before each read, for a test to see or to hold up: the names it
    read, and a name whose reading waits until released. What the observer uses lives as long as
    the observer, which the cache's thread may still be in when the test ends. */
class ReadLog
{
public:
    void attach (PresetCache& cache, const juce::String& heldName = {})
    {
        cache.setReadObserver ([state = state, heldName] (const juce::File& file)
        {
            std::unique_lock<std::mutex> lock (state->mutex);
            state->names.insert (file.getFileName());
            ++state->reads;
            if (heldName.isEmpty() || ! file.getFileName().contains (heldName) || state->open)
                return;

            state->holding = true;
            state->changed.notify_all();
            state->changed.wait (lock, [&state] { return state->open; });
            state->holding = false;
        });
    }

    /** The names read since the last call, sorted, and forgets them. */
    juce::String takeNames()
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        juce::StringArray sorted;
        for (const auto& name : state->names)
            sorted.add (name);
        state->names.clear();
        return sorted.joinIntoString (", ");
    }

    int reads() const
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        return state->reads;
    }

    /** Waits until a held file is being read; false after ten seconds. */
    bool waitUntilHolding()
    {
        std::unique_lock<std::mutex> lock (state->mutex);
        return state->changed.wait_for (lock, 10s, [this] { return state->holding; });
    }

    /** Lets the held read, and every later one, go on. */
    void release()
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->open = true;
        state->changed.notify_all();
    }

    ~ReadLog() { release(); }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::set<juce::String> names;
        int reads = 0;
        bool holding = false, open = false;
    };

    std::shared_ptr<State> state = std::make_shared<State>();
};

/** The threads of this process that the cache names as its own. */
int presetThreads()
{
    int count = 0;
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        count += task.getFile().getChildFile ("comm").loadFileAsString().trim() == "TOLVA presets" ? 1 : 0;
    return count;
}

/** Sets a file's modification time, to the nanosecond. */
void setModified (const juce::File& file, const struct timespec& when)
{
    const struct timespec times[2] = { { 0, UTIME_OMIT }, when };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

struct timespec modifiedOf (const juce::File& file)
{
    struct stat status {};
    ::stat (file.getFullPathName().toRawUTF8(), &status);
    return status.st_mtim;
}
} // namespace

// The first look reads every file; after that a file is read again only when it is new, changed
// (a new modification time, size or inode) or back after it was gone, and what the cache lists is
// at every step what the store, and so the tool, lists.
TEST (PresetCache, ReadsAFileOnlyWhenItIsNewOrChanged)
{
    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");
    for (const auto* reference : { "Alpha", "Beta", "Zeta", "Bass/Init" })
        writePreset (store, reference, 10.0f);
    writeFile (store.fileFor ("Broken"), "<TolvaPreset format=\"1\"");

    PresetCache cache (never);
    ReadLog log;
    log.attach (cache);

    const auto alpha = store.fileFor ("Alpha");
    const auto beta = store.fileFor ("Beta");
    const auto stashed = folder / "Alpha stashed";

    struct Step { std::function<void()> change; const char* read; int unread; const char* what; };
    const Step steps[] = {
        { [] {}, "Alpha.tolvapreset, Beta.tolvapreset, Broken.tolvapreset, Init.tolvapreset, Zeta.tolvapreset", 5,
          "the first look reads every file" },
        { [] {}, "", 0, "nothing changed, so nothing is read" },
        { [&] { setModified (alpha, { 1700000000, 5 }); }, "Alpha.tolvapreset", 0,
          "a new modification time alone; the file stays listed as it was until it is read" },
        { [&]
          {
              const auto modified = modifiedOf (beta);
              writeFile (beta, UserPreset ("Beta", withDrive (20.5f)).toFileText());
              setModified (beta, modified);
          },
          "Beta.tolvapreset", 0, "rewritten in place with another size, its modification time put back" },
        { [&] { ASSERT_TRUE (store.save (UserPreset ("Zeta", withDrive (30.0f)), true).wasOk()); }, "Zeta.tolvapreset", 0,
          "replaced by a save, which writes a new file over it" },
        { [&] { ASSERT_TRUE (alpha.moveFileTo (stashed)); }, "", 0, "a file that goes is left out, and nothing is read" },
        { [&] { ASSERT_TRUE (stashed.moveFileTo (alpha)); }, "Alpha.tolvapreset", 1, "the same file back is read again" },
        { [&] { writePreset (store, "Bass/Sub", 40.0f); }, "Sub.tolvapreset", 1, "a new file, and only that" },
        { [&] { ASSERT_EQ (::mkfifo (store.fileFor ("Pipe").getFullPathName().toRawUTF8(), 0644), 0); }, "", 0,
          "a pipe is never opened: it is no file" },
        { [&] { writeFile (store.fileFor ("Broken"), UserPreset ("Broken", withDrive (5.0f)).toFileText()); },
          "Broken.tolvapreset", 0, "a damaged file that is mended" },
    };

    for (const auto& s : steps)
    {
        log.takeNames();
        s.change();
        const auto found = cache.refresh (store);
        ASSERT_TRUE (readAll (cache)) << s.what;

        EXPECT_EQ (log.takeNames(), juce::String (s.read)) << s.what;
        EXPECT_EQ (found.unread, s.unread) << s.what << ": new files are counted until they are read";
        EXPECT_EQ (describe (cache.current (store)), describe (store.list())) << s.what << ": the store's own list";
        EXPECT_EQ (describe (cache.refresh (store)), describe (store.list())) << s.what;
    }

    const auto listing = cache.current (store);
    ASSERT_EQ (listing.problems.size(), 1u);
    EXPECT_EQ (listing.problems[0].path, "Pipe.tolvapreset");
    EXPECT_EQ (listing.problems[0].reason, "it is not a file");
}

// A refresh gives what is known at once, whatever a read takes; the file being read is counted,
// and joins the list when it is read.
TEST (PresetCache, ARefreshNeverWaitsForARead)
{
    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");
    writePreset (store, "Alpha", 1.0f);

    PresetCache cache (never);
    ReadLog log;
    log.attach (cache, "Slow");
    cache.refresh (store);
    ASSERT_TRUE (readAll (cache));

    writePreset (store, "Slow", 2.0f);
    const auto first = cache.refresh (store);
    ASSERT_TRUE (log.waitUntilHolding());
    const auto meanwhile = cache.refresh (store);

    for (const auto& listing : { first, meanwhile })
    {
        EXPECT_EQ (describe (listing), "Alpha 1");
        EXPECT_EQ (listing.unread, 1);
    }
    EXPECT_TRUE (cache.isReading());
    EXPECT_EQ (log.reads(), 2) << "the file being read is not queued a second time";

    log.release();
    ASSERT_TRUE (readAll (cache));
    EXPECT_EQ (describe (cache.current (store)), "Alpha 1, Slow 2");
    EXPECT_EQ (cache.current (store).unread, 0);
}

// A pipe where a preset should be, with no writer, would keep a blocking open() waiting for ever.
// Found as a pipe it is never opened; one put in a file's place after the folder was looked at is
// opened without waiting and refused.
TEST (PresetCache, NeverWaitsOnAPipe)
{
    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");
    writePreset (store, "Alpha", 1.0f);
    writePreset (store, "Swapped", 2.0f);
    ASSERT_EQ (::mkfifo (store.fileFor ("Pipe").getFullPathName().toRawUTF8(), 0644), 0);

    const auto swapped = store.fileFor ("Swapped");
    PresetCache cache (never);
    cache.setReadObserver ([swapped] (const juce::File& file)
    {
        if (file == swapped)
        {
            swapped.deleteFile();
            ::mkfifo (swapped.getFullPathName().toRawUTF8(), 0644);
        }
    });

    cache.refresh (store);
    const auto done = readAll (cache);
    if (! done)
        for (const auto& pipe : { swapped, store.fileFor ("Pipe") }) // a writer lets a waiting open() go
            ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
    ASSERT_TRUE (done) << "the reader waited on a pipe";

    const auto listing = cache.current (store);
    EXPECT_EQ (describe (listing), "Alpha 1, !Pipe.tolvapreset, !Swapped.tolvapreset");
    for (const auto& problem : listing.problems)
        EXPECT_EQ (problem.reason, "it is not a file") << problem.path;
}

// What the editor writes is listed at once, with the values its file holds, even while every read
// is held up; once the files are read again the list is the store's.
TEST (PresetCache, WhatTheEditorWritesIsListedBeforeItIsRead)
{
    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");
    writePreset (store, "Alpha", 1.0f);
    writePreset (store, "Beta", 2.0f);

    PresetCache cache (never);
    ReadLog log;
    log.attach (cache, ".tolvapreset");
    cache.refresh (store);
    ASSERT_TRUE (log.waitUntilHolding());

    // Nothing is read yet: the first file waits, the other behind it.
    EXPECT_EQ (describe (cache.current (store)), "");

    const UserPreset saved ("Gamma", withDrive (12.3456f));
    ASSERT_TRUE (store.save (saved, false).wasOk());
    cache.saved (store, saved);

    UserPreset fromFile;
    ASSERT_TRUE (store.find ("Gamma", fromFile).wasOk());
    EXPECT_EQ (describe (cache.current (store)), "Gamma " + juce::String (driveOf (fromFile)))
        << "at once, with what a read of the file gives";

    ASSERT_TRUE (store.rename (saved, "Delta", false).wasOk());
    cache.renamed (store, saved, "Delta");
    EXPECT_EQ (describe (cache.current (store)), "Delta " + juce::String (driveOf (fromFile)));

    ASSERT_TRUE (store.remove (UserPreset ("Delta", {})).wasOk());
    cache.removed (store, UserPreset ("Delta", {}));
    EXPECT_EQ (describe (cache.current (store)), "");

    log.release();
    ASSERT_TRUE (readAll (cache));
    EXPECT_EQ (describe (cache.refresh (store)), describe (store.list()));
    EXPECT_EQ (describe (store.list()), "Alpha 1, Beta 2");
}

// Left alone, the cache looks at the folder again by itself, so a file another program wrote is
// read before anyone asks.
TEST (PresetCache, LooksAtTheFolderAgainByItself)
{
    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");
    writePreset (store, "Alpha", 1.0f);

    PresetCache cache (20ms);
    cache.refresh (store);
    ASSERT_TRUE (readAll (cache));

    writePreset (store, "Saved Elsewhere", 2.0f);
    auto waited = 0ms;
    while (waited < 10s && cache.current (store).presets.size() < 2)
    {
        std::this_thread::sleep_for (5ms);
        waited += 5ms;
    }
    EXPECT_EQ (describe (cache.current (store)), "Alpha 1, Saved Elsewhere 2");
}

// Every user in the process shares one cache, with one thread; it goes with the last user, and so
// does its thread, also when it is in the middle of a read then: the last user waits for that read
// to end, so nothing of the cache runs on once it is gone.
TEST (PresetCache, OneIsSharedAndItsThreadEndsWithTheLastUser)
{
    ASSERT_EQ (presetThreads(), 0) << "no other cache in this process";

    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");
    for (int i = 0; i < 20; ++i)
        writePreset (store, "Preset " + juce::String (i), 1.0f);

    auto first = PresetCache::getShared();
    auto second = PresetCache::getShared();
    EXPECT_EQ (first, second);
    std::weak_ptr<PresetCache> gone = first;

    ReadLog log;
    log.attach (*first, "Preset 1");
    first->refresh (store);
    ASSERT_TRUE (log.waitUntilHolding());
    EXPECT_EQ (presetThreads(), 1);

    first.reset();
    EXPECT_FALSE (gone.expired()) << "one user is left";

    std::atomic<bool> released { false };
    std::thread releaser ([&]
    {
        std::this_thread::sleep_for (100ms);
        released = true;
        log.release();
    });
    second.reset();
    const auto endedAfterTheRead = released.load();
    releaser.join();

    EXPECT_TRUE (gone.expired());
    EXPECT_TRUE (endedAfterTheRead) << "the last user waited for the read to end, leaving no thread behind";
    EXPECT_EQ (presetThreads(), 0);
    EXPECT_NE (PresetCache::getShared(), nullptr) << "a new user gets a new one";
}
