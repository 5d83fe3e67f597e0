/*
 * Gives a feed's parse from memory when its record holds it whole, else from disk. The disk read
 * runs between two short feed table calls, outside the table's lock, so the record is looked at
 * again afterwards. A missing feed or failed read becomes null, which feed_or_placeholder turns
 * into the shared placeholder.
 */
#include "core/store/cached_feeds.h"

#include "core/store/feed_store.h"
#include "core/store/store_error.h"
#include "core/store/stored_json.h"

namespace quillet {

std::shared_ptr<const parsed_feed> read_cached_feed(const std::filesystem::path& save_path, const feed_record& record) {
    // A copy that a crash tore or emptied is no JSON object.
    ordered_json stored = read_stored_json(feed_folder(save_path, record) / "feed.dat");
    if (!stored.is_object()) throw store_error("The cached feed is damaged.");
    return std::make_shared<const parsed_feed>(parsed_feed_from_json(std::move(stored)));
}

std::shared_ptr<const parsed_feed> cached_feed(feed_store& store, const std::string& key) {
    const auto record = store.feeds().get(key);
    if (!record) return nullptr;
    if (record->feed.whole()) return record->feed.whole();
    std::shared_ptr<const parsed_feed> parsed;
    try {
        parsed = read_cached_feed(store.root(), *record);
    } catch (const std::exception&) {
        return nullptr;
    }
    // A check that finished meanwhile holds the newer parse.
    std::shared_ptr<const parsed_feed> newer;
    store.feeds().update(key, [&](feed_record& r) {
        // Fills only an empty slot, so a summary or whole parse filed during the read is not
        // overwritten.
        if (!r.feed) r.feed = held_parse::summary_of(*parsed);
        newer = r.feed.whole();
    });
    // Null when the record holds only a summary or was erased during the read; the parse from disk
    // then serves.
    return newer ? newer : parsed;
}

const std::shared_ptr<const parsed_feed>& unavailable_feed() {
    static const std::shared_ptr<const parsed_feed> placeholder = [] {
        auto f = std::make_shared<parsed_feed>();
        f->status = 404;
        f->bozo = true;
        return f;
    }();
    return placeholder;
}

std::shared_ptr<const parsed_feed> feed_or_placeholder(feed_store& store, const std::string& key) {
    auto parsed = cached_feed(store, key);
    return parsed ? parsed : unavailable_feed();
}

}  // namespace quillet
