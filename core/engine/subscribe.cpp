#include "core/engine/subscribe.h"

#include "core/engine/feed_address.h"
#include "core/engine/feed_checker.h"
#include "core/engine/fetch.h"
#include "core/net/browser_headers.h"
#include "core/net/http.h"
#include "core/state/clock.h"
#include "core/store/feed_store.h"
#include "core/store/passwords.h"
#include "core/text/address.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace quillet {

namespace {
const char* kUnableToParse = "Unable to parse feed.";
const char* kNoTitles = "Unable to either retrieve the title of the feed, or the title of the most recent episode.";
const char* kSaveFailed = "An error occurred when saving.";
const char* kAlreadySubscribed = "You are already subscribed to this feed.";
const char* kFeedGone = "This feed has been deleted and can no longer be accessed.";

constexpr long kNewFeedInterval = 7200;
constexpr long kLookupSeconds = 15;
constexpr std::size_t kMaxLookupBytes = 1u << 20;

// Ends an add early with the words the user is shown.
struct add_failure {
    std::string message;
};

// Filing one feed at a time, so that two never take the same address or folder.
std::mutex& filing_lock() {
    static std::mutex lock;
    return lock;
}

void report(subscribe_progress* progress, int percent) {
    if (progress) progress->store(percent);
}

subscribe_result failure(std::string message) {
    return {subscribe_outcome::failed, {}, {}, std::move(message)};
}

std::optional<subscribe_result> subscribed_at(const feed_store& store, const std::string& address) {
    const auto record = store.feeds().get(address);
    if (!record) return std::nullopt;
    return subscribe_result{subscribe_outcome::already_subscribed, address, record->display_name, kAlreadySubscribed};
}

// The address to subscribe to, or the refusal; a login written in it becomes the login
// unless the request brings one.
std::pair<std::string, std::optional<feed_login>> checked_request(const subscription_request& request) {
    const checked_address checked = check_feed_address(request.address);
    if (!checked.refusal.empty()) throw add_failure{checked.refusal};
    std::optional<feed_login> login = request.login;
    if (!login && checked.written_login)
        login = feed_login{checked.written_login->first, protect_password(checked.written_login->second)};
    return {checked.address, login};
}

// The feed address the chart site's look-up gives for one of its podcast pages.
std::optional<std::string> look_up_podcast_feed(const std::string& page, const std::stop_token& stop) {
    const auto id = podcast_page_id(page);
    if (!id) return std::nullopt;
    net::request lookup;
    lookup.url = podcast_lookup_base() + "/lookup?id=" + *id + "&entity=podcast";
    lookup.headers = net::browser_headers();
    lookup.total_timeout_s = kLookupSeconds;
    lookup.max_body_bytes = kMaxLookupBytes;
    lookup.should_abort = [stop] { return stop.stop_requested(); };
    const net::response answer = net::perform(lookup);
    if (!answer.ok() || answer.status < 200 || answer.status > 299) return std::nullopt;
    try {
        const auto found = nlohmann::json::parse(answer.body).at("results").at(0).at("feedUrl").get<std::string>();
        const checked_address checked = check_feed_address(found);
        if (checked.refusal.empty()) return checked.address;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

struct fetched {
    std::string address;  // where the feed is filed: the looked-up feed for a podcast page
    std::shared_ptr<const parsed_feed> feed;
    std::string name;
    std::string newest_entry_title;
};

parsed_feed fetch_named(const feed_fetch& what) {
    fetched_feed got = fetch_feed(what);
    if (got.too_large)
        throw add_failure{"This feed is too large to be added (over " + std::to_string(kMostFeedBytes >> 20) + " MB)."};
    parsed_feed feed = std::move(got.feed);
    name_untitled_entries(feed);
    return feed;
}

bool is_redirected(const parsed_feed& f) { return f.status == 301 || f.status == 302; }

// Fetches and parses the feed as an add does: a redirected answer is fetched again at
// its final address, and a plain address that led to a secure one once over https.
fetched fetch_new_feed(const std::string& version, std::string address, const std::optional<feed_login>& login,
                       const std::optional<std::string>& listed_name, const std::stop_token& stop,
                       subscribe_progress* progress) {
    if (auto feed_address = look_up_podcast_feed(address, stop)) address = std::move(*feed_address);
    feed_fetch what;
    what.url = address;
    what.credentials_for = address;
    what.version = version;
    what.stop = stop;
    parsed_feed feed;
    try {
        if (login) {
            what.user = login->user;
            what.password = read_password(login->stored_password);
        }
        feed = fetch_named(what);
        if (is_redirected(feed)) {
            what.url = feed.href;
            feed = fetch_named(what);
        }
        if (!is_complete(feed) && is_redirected(feed) && feed.href.rfind("https:", 0) == 0 &&
            address.rfind("http:", 0) == 0) {
            what.url = "https:" + address.substr(5);
            feed = fetch_named(what);
        }
    } catch (const std::exception&) {
        throw add_failure{kUnableToParse};
    }
    if (!feed.status) throw add_failure{kUnableToParse};
    report(progress, 50);
    if (*feed.status > 300)
        throw add_failure{"Got response " + std::to_string(*feed.status) + " while requesting the feed."};

    auto title = channel_title(feed);
    if (listed_name && (!title || text::trim_blanks(*title).empty())) title = listed_name;
    if (!title || !feed.entries || feed.entries->empty()) throw add_failure{kNoTitles};
    fetched out;
    out.address = address;
    // A feed with a blank title goes by its host.
    out.name = text::trim_blanks(*title).empty() ? text::host_of(address) : *title;
    out.newest_entry_title = entry_title(feed.entries->front()).value_or("");
    out.feed = std::make_shared<const parsed_feed>(std::move(feed));
    report(progress, 75);
    return out;
}

bool folder_taken(const feed_store& store, const std::string& title) {
    const std::string folder = safe_file_name(title);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(store.root() / folder, ec))) return true;
    bool taken = false;
    store.feeds().for_each([&](const feed_record& r) { taken = taken || folder_name(r) == folder; });
    return taken;
}

struct feed_names {
    std::string folder_title, display_name;
};

// The name itself when its folder is free, else the name numbered with (1), (2), ... in
// the request's form. A name whose folder no number changes (one that reads as an
// address, or an overlong one) numbers a short plain form of its folder name instead.
feed_names free_names(const feed_store& store, const std::string& name, taken_name_numbering numbering) {
    if (!folder_taken(store, name)) return {name, name};
    const bool joined = numbering == taken_name_numbering::joined;
    const std::string base = joined ? safe_file_name(name) : name;
    const std::string blank = joined ? "" : " ";
    const bool number_counts = safe_file_name(base + blank + "(1)") != safe_file_name(base);
    const std::string stem = number_counts ? base : "Feed " + utf8::cut(safe_file_name(name), 100);
    for (int i = 1;; ++i) {
        const std::string number = blank + "(" + std::to_string(i) + ")";
        if (!folder_taken(store, stem + number)) return {stem + number, (joined ? stem : name) + number};
    }
}

feed_record new_record(const fetched& got, const feed_names& names, const std::optional<feed_login>& login,
                       const std::optional<std::string>& listed_name) {
    feed_record r;
    r.key = got.address;
    r.feed = got.feed;
    r.check_interval = kNewFeedInterval;
    r.unseen = true;
    r.category = feed_category(*got.feed);
    r.next_check_due = epoch_seconds() + kNewFeedInterval;
    r.newest_entry_title = got.newest_entry_title;
    r.folder_title = names.folder_title;
    r.display_name = listed_name.value_or(names.display_name);
    r.http_status = got.feed->status.value_or(200);
    r.login = login;
    return r;
}

subscribe_result file_new_feed(feed_store& store, const fetched& got, const std::optional<feed_login>& login,
                               const subscription_request& request, const std::stop_token& stop,
                               subscribe_progress* progress) {
    if (request.wait_to_file) request.wait_to_file();
    std::unique_lock lock(filing_lock());
    if (stop.stop_requested()) return {subscribe_outcome::stopped, {}, {}, {}};
    if (auto known = subscribed_at(store, got.address)) return *known;
    // Asked under the lock, so that a name another add is filing just now counts as taken.
    if (request.confirm_taken_name && folder_taken(store, got.name) &&
        !request.confirm_taken_name(safe_file_name(got.name)))
        return {subscribe_outcome::stopped, {}, got.name, {}};
    const feed_names names = free_names(store, got.name, request.numbering);
    store.feeds().put(new_record(got, names, login, request.listed_name));
    // Filed, the record holds its address and folder name: the files are written without
    // holding up other adds.
    lock.unlock();
    try {
        save_feed(store, got.address, got.feed.get());
    } catch (const std::exception&) {
        // The folder was free, so everything in it is this add's; no other add takes the
        // name before the folder is gone.
        lock.lock();
        store.feeds().erase(got.address);
        remove_feed_folder(store.root(), store.root() / safe_file_name(names.folder_title), false);
        return failure(kSaveFailed);
    }
    report(progress, 100);
    return {subscribe_outcome::filed, got.address, request.listed_name.value_or(names.display_name), {}};
}

// Moves the record to the fetched address with the new login and parse; everything
// the user set stays.
void point_record_at(feed_record& r, const fetched& got, const std::optional<feed_login>& login) {
    // The folder of a record without a folder title follows its address: pin it first.
    if (!r.folder_title && r.key != got.address) r.folder_title = folder_name(r);
    r.key = got.address;
    r.login = login;
    r.feed = got.feed;
    r.saved_answer = {};  // the answer whose parse is saved is not known
    r.http_status = got.feed->status.value_or(200);
    r.newest_entry_title = got.newest_entry_title;
    if (r.category == "error") r.category = feed_category(*got.feed);
    r.last_check_date = check_date_text(std::time(nullptr));
    r.last_check_result = "Success!";
}

subscribe_result change_filed_feed(feed_store& store, const std::string& key, const fetched& got,
                                   const std::optional<feed_login>& login, const std::stop_token& stop,
                                   subscribe_progress* progress) {
    std::lock_guard lock(filing_lock());
    if (stop.stop_requested()) return {subscribe_outcome::stopped, {}, {}, {}};
    const auto before = store.feeds().get(key);
    if (!before) return failure(kFeedGone);
    if (got.address != key) {
        if (auto known = subscribed_at(store, got.address)) return *known;
        if (!store.feeds().rekey(key, got.address)) return failure(kFeedGone);
    }
    store.feeds().update(got.address, [&](feed_record& r) {
        point_record_at(r, got, login);
        // A check of the old address may still run; it can no longer find this record.
        if (got.address != key) r.check_running = false;
    });
    try {
        save_feed(store, got.address, got.feed.get());
    } catch (const std::exception&) {
        if (got.address != key) store.feeds().rekey(got.address, key);
        store.feeds().put(*before);
        try {
            save_feed(store, key);
        } catch (const std::exception&) {
        }
        return failure(kSaveFailed);
    }
    report(progress, 100);
    return {subscribe_outcome::filed, got.address, before->display_name, {}};
}

// Runs the steps so that every way out, an exception included, ends in a result.
template <class Work>
subscribe_result always_a_result(const std::stop_token& stop, subscribe_progress* progress, Work work) {
    report(progress, 0);
    try {
        return work();
    } catch (const add_failure& f) {
        if (stop.stop_requested()) return {subscribe_outcome::stopped, {}, {}, {}};
        return failure(f.message);
    } catch (const std::exception&) {
        if (stop.stop_requested()) return {subscribe_outcome::stopped, {}, {}, {}};
        return failure(kUnableToParse);
    }
}
}  // namespace

subscribe_result subscribe(feed_store& store, const std::string& version, const subscription_request& request, std::stop_token stop,
                           subscribe_progress* progress) {
    return always_a_result(stop, progress, [&] {
        const auto [address, login] = checked_request(request);
        if (auto known = subscribed_at(store, address)) return *known;
        const fetched got = fetch_new_feed(version, address, login, request.listed_name, stop, progress);
        return file_new_feed(store, got, login, request, stop, progress);
    });
}

subscribe_result change_subscription(feed_store& store, const std::string& version, const std::string& key, const subscription_request& request,
                                     std::stop_token stop, subscribe_progress* progress) {
    return always_a_result(stop, progress, [&] {
        const auto [address, login] = checked_request(request);
        if (!store.feeds().contains(key)) return failure(kFeedGone);
        if (address != key)
            if (auto known = subscribed_at(store, address)) return *known;
        const fetched got = fetch_new_feed(version, address, login, std::nullopt, stop, progress);
        return change_filed_feed(store, key, got, login, stop, progress);
    });
}

}  // namespace quillet
