// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/PresetCache.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace tolva
{
PresetCache::PresetCache (std::chrono::milliseconds rescanEvery) : rescanInterval (rescanEvery)
{
    // Without a thread nothing is read and the list stays as it is, which is safe; a process that
    // cannot start one more thread has worse troubles than a short preset list.
    try
    {
        reader = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
    }
}

PresetCache::~PresetCache()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        stopping = true;
        readOrder.clear();
        toRead.clear();
        scanWanted.reset();
    }
    wake.notify_all();

    // The thread ends as soon as the file it may be reading now is read; what it read is dropped.
    if (reader.joinable())
        reader.join();

    cancelPendingUpdate();
}

std::shared_ptr<PresetCache> PresetCache::getShared()
{
    // Not a static cache: a static's destructor runs when the module is unloaded, after the
    // framework has shut down, which is no time to join a thread. The editors hold the cache,
    // so it goes with the last of them, and a host closes those before it unloads a plug-in.
    static std::mutex sharing;
    static std::weak_ptr<PresetCache> shared;

    const std::lock_guard<std::mutex> held (sharing);
    auto cache = shared.lock();
    if (cache == nullptr)
    {
        cache = std::make_shared<PresetCache>();
        shared = cache;
    }
    return cache;
}

//==============================================================================
PresetCache::Listing PresetCache::refresh (const PresetStore& store)
{
    // Looked at on this thread, so that a file that has just appeared, changed or gone is known
    // as such at once: a readdir() and a stat() per file, no file opened.
    auto scanned = store.scan();

    std::unique_lock<std::mutex> held (lock);
    ++refreshes;
    update (store.getFolder(), std::move (scanned));
    auto result = listing();
    const auto readsWaiting = ! toRead.empty();
    held.unlock();

    if (readsWaiting)
        wake.notify_all();
    return result;
}

void PresetCache::refreshInBackground (const PresetStore& store)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        scanWanted = store.getFolder();
    }
    wake.notify_all();
}

PresetCache::Listing PresetCache::current (const PresetStore& store) const
{
    const std::lock_guard<std::mutex> held (lock);
    return store.getFolder() == root ? listing() : Listing();
}

void PresetCache::saved (const PresetStore& store, const UserPreset& preset)
{
    // The values as the file holds them: its text read back, as a later read of it would give.
    auto written = preset;
    if (LoadedPreset::Values values; UserPreset::parse (preset.toFileText(), values).wasOk())
        written.values = values;

    if (! isOf (store))
        refresh (store); // the first look at this folder

    {
        const std::lock_guard<std::mutex> held (lock);
        ++editorWrites;
        if (store.getFolder() == root)
            known[pathOf (store.fileFor (preset.name, preset.folder))] = { std::nullopt, { written, {} } };
    }

    refresh (store);
}

void PresetCache::renamed (const PresetStore& store, const UserPreset& preset, const juce::String& newName)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        ++editorWrites;
        if (store.getFolder() == root)
        {
            const auto old = known.find (pathOf (store.fileFor (preset.name, preset.folder)));
            if (old != known.end() && old->second.outcome.preset.has_value())
            {
                auto outcome = old->second.outcome;
                outcome.preset->name = newName;
                known.erase (old);
                known[pathOf (store.fileFor (newName, preset.folder))] = { std::nullopt, outcome };
            }
        }
    }

    refresh (store);
}

void PresetCache::removed (const PresetStore& store, const UserPreset& preset)
{
    const std::lock_guard<std::mutex> held (lock);
    ++editorWrites;
    if (store.getFolder() != root)
        return;

    const auto path = pathOf (store.fileFor (preset.name, preset.folder));
    known.erase (path);
    toRead.erase (path);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&path] (const Entry& e) { return e.path == path; }),
                   entries.end());
}

void PresetCache::addListener (Listener* listener)
{
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void PresetCache::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

bool PresetCache::isReading() const
{
    const std::lock_guard<std::mutex> held (lock);
    return ! toRead.empty() || reading.has_value() || scanWanted.has_value();
}

void PresetCache::setReadObserver (std::function<void (const juce::File&)> observer)
{
    const std::lock_guard<std::mutex> held (lock);
    readObserver = std::move (observer);
}

//==============================================================================
bool PresetCache::isOf (const PresetStore& store) const
{
    const std::lock_guard<std::mutex> held (lock);
    return store.getFolder() == root;
}

juce::String PresetCache::pathOf (const juce::File& file) const
{
    return file.getRelativePathFrom (root);
}

void PresetCache::update (const juce::File& folder, std::vector<Entry> scanned)
{
    if (folder != root)
    {
        root = folder;
        known.clear();
        readOrder.clear();
        toRead.clear();
        ++folderChanges;
    }

    entries = std::move (scanned);

    // What has gone from the folder is forgotten, so a file that comes back is read again.
    std::set<juce::String> present;
    for (const auto& entry : entries)
        present.insert (entry.path);

    for (auto k = known.begin(); k != known.end();)
        k = present.count (k->first) != 0 ? std::next (k) : known.erase (k);
    for (auto r = toRead.begin(); r != toRead.end();)
        r = present.count (r->first) != 0 ? std::next (r) : toRead.erase (r);

    for (const auto& entry : entries)
    {
        if (entry.refusal.isNotEmpty())
            continue;

        if (const auto k = known.find (entry.path); k != known.end() && k->second.stamp == entry.stamp)
            continue;

        if (reading.has_value() && reading->path == entry.path && reading->stamp == entry.stamp)
            continue;

        if (const auto r = toRead.find (entry.path); r != toRead.end())
        {
            r->second = entry;
            continue;
        }

        toRead.emplace (entry.path, entry);
        readOrder.push_back (entry.path);
    }
}

PresetCache::Listing PresetCache::listing() const
{
    Listing result;
    for (const auto& entry : entries)
    {
        if (entry.refusal.isNotEmpty())
            PresetStore::add (result, entry, PresetStore::read (entry)); // opens nothing
        else if (const auto k = known.find (entry.path); k != known.end())
            PresetStore::add (result, entry, k->second.outcome);
        else
            ++result.unread;
    }
    return result;
}

void PresetCache::run()
{
    juce::Thread::setCurrentThreadName ("TOLVA presets");
    std::unique_lock<std::mutex> held (lock);

    for (;;)
    {
        // Left alone for a while, it looks at the folder again, so that a preset another instance
        // or program saved has been read by the time the next menu opens.
        if (! wake.wait_for (held, rescanInterval, [this] { return stopping || scanWanted.has_value() || ! toRead.empty(); }))
        {
            if (root != juce::File())
                scanWanted = root;
            continue;
        }

        if (stopping)
            return;

        if (scanWanted.has_value())
        {
            const auto folder = *scanWanted;
            const auto asked = refreshes;
            scanWanted.reset();

            held.unlock();
            auto scanned = PresetStore (folder).scan();
            held.lock();

            // A refresh made meanwhile saw the folder later than this scan did.
            if (! stopping && asked == refreshes)
                update (folder, std::move (scanned));
            continue;
        }

        const auto path = readOrder.front();
        readOrder.pop_front();
        const auto next = toRead.find (path);
        if (next == toRead.end())
            continue; // gone, or read already under another place in the order

        reading = next->second;
        toRead.erase (next);
        const auto entry = *reading;
        const auto folderAtStart = folderChanges;
        const auto writesAtStart = editorWrites;
        const auto observer = readObserver;

        held.unlock();
        if (observer != nullptr)
            observer (entry.file);
        auto outcome = PresetStore::read (entry);
        held.lock();

        reading.reset();
        if (stopping)
            return;

        // What the editor wrote while the file was read is newer than what was read.
        const auto k = known.find (entry.path);
        const auto writtenMeanwhile = writesAtStart != editorWrites && k != known.end() && ! k->second.stamp.has_value();

        if (folderAtStart == folderChanges && ! writtenMeanwhile)
        {
            known[entry.path] = { entry.stamp, std::move (outcome) };
            triggerAsyncUpdate();
        }
    }
}

void PresetCache::handleAsyncUpdate()
{
    // A listener may go while another is told.
    const auto told = listeners;
    for (auto* listener : told)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->presetFilesRead();
}
} // namespace tolva
