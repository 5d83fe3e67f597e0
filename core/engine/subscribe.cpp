#include "core/engine/subscribe.h"

#include "core/engine/feed_address.h"
#include "core/engine/feed_checker.h"
#include "core/engine/fetch.h"
#include "core/net/browser_headers.h"
#include "core/net/http.h"
#include "core/state/clock.h"
#include "core/store/cached_feeds.h"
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
const char* kNotAFeed = "What the server sent is not a feed.";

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

subscribe_result stopped() { return {subscribe_outcome::stopped, {}, {}, {}}; }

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

// A feed's document as it was fetched.
struct fetched_document {
    parsed_feed feed;
    std::string broken_because;  // why no whole answer came, when it did not
};

fetched_document fetch_named(const feed_fetch& what) {
    fetched_feed got = fetch_feed(what);
    if (got.too_large)
        throw add_failure{"This feed is too large to be added (over " + std::to_string(kMostFeedBytes >> 20) + " MB)."};
    fetched_document out{std::move(got.feed), {}};
    if (got.transfer_failed) out.broken_because = out.feed.bozo_exception.empty() ? kUnableToParse : out.feed.bozo_exception;
    name_untitled_entries(out.feed);
    return out;
}

bool is_redirected(const parsed_feed& f) { return f.status == 301 || f.status == 302; }

// Fetches and parses the feed as an add does: a redirected answer is fetched again at
// its final address, and a plain address that led to a secure one once over https.
fetched_document fetch_document(const std::string& version, const std::string& address,
                                const std::optional<feed_login>& login, const subscription_request& request,
                                const std::stop_token& stop) {
    feed_fetch what;
    what.url = address;
    what.credentials_for = address;
    what.version = version;
    what.stop = stop;
    what.stall_seconds = request.stall_seconds;
    try {
        if (login) {
            what.user = login->user;
            what.password = read_password(login->stored_password);
        }
        fetched_document got = fetch_named(what);
        if (is_redirected(got.feed)) {
            what.url = got.feed.href;
            got = fetch_named(what);
        }
        if (!is_complete(got.feed) && is_redirected(got.feed) && got.feed.href.rfind("https:", 0) == 0 &&
            address.rfind("http:", 0) == 0) {
            what.url = "https:" + address.substr(5);
            got = fetch_named(what);
        }
        return got;
    } catch (const add_failure&) {
        throw;
    } catch (const std::exception&) {
        throw add_failure{kUnableToParse};
    }
}

std::string refusal_of_status(int status) {
    return "Got response " + std::to_string(status) + " while requesting the feed.";
}

// What keeps an add from taking the feed, in the add's words; empty when nothing does.
std::string add_refusal(const parsed_feed& feed, const std::optional<std::string>& title) {
    if (!feed.status) return kUnableToParse;
    if (*feed.status > 300) return refusal_of_status(*feed.status);
    if (!title || !feed.entries || feed.entries->empty()) return kNoTitles;
    return {};
}

// Why an import files the feed as one it cannot read, in words that tell a server's
// refusal from a time-out, an error status and a page that is no feed; empty when it
// can read it.
std::string unreadable_because(const fetched_document& got) {
    const parsed_feed& feed = got.feed;
    if (feed.status && *feed.status > 300) return refusal_of_status(*feed.status);
    if (!got.broken_because.empty()) return got.broken_because;
    if (!feed.status) return kUnableToParse;
    if (!feed.feed || !feed.entries) return kNotAFeed;
    return {};
}

bool is_blank(const std::string& text) { return text::trim_blanks(text).empty(); }

// Fetches, parses and names the feed. A plain address an import cannot fetch is filed
// with the placeholder parse; a secure one keeps what it brought, which has no status
// or the status of an answer that broke off, and so files as 200.
fetched_subscription fetch_new_feed(const std::string& version, std::string address,
                                    const std::optional<feed_login>& login, const subscription_request& request,
                                    const std::stop_token& stop, subscribe_progress* progress) {
    if (auto feed_address = look_up_podcast_feed(address, stop)) address = std::move(*feed_address);
    fetched_subscription out;
    out.address = address;
    out.login = login;
    fetched_document got;
    bool placeholder = false;
    try {
        got = fetch_document(version, address, login, request, stop);
        out.unreadable_because = unreadable_because(got);
        placeholder = !got.broken_because.empty() && address.rfind("https:", 0) != 0;
    } catch (const add_failure& f) {
        if (!request.file_unreadable) throw;
        out.unreadable_because = f.message;
        placeholder = true;
    }
    if (stop.stop_requested()) throw add_failure{};
    parsed_feed& feed = got.feed;
    if (feed.status) report(progress, 50);

    auto title = channel_title(feed);
    if (request.listed_name && (!title || is_blank(*title))) title = request.listed_name;
    if (!request.file_unreadable) {
        if (const std::string refusal = add_refusal(feed, title); !refusal.empty()) throw add_failure{refusal};
    }
    // A feed without a title goes by its address: a blank title by its host.
    out.name = !title ? domain_label(address) : is_blank(*title) ? text::host_of(address) : *title;
    const bool has_entries = feed.entries && !feed.entries->empty();
    out.newest_entry_title = has_entries ? entry_title(feed.entries->front()).value_or("") : "unknown";
    out.feed = placeholder ? unavailable_feed() : std::make_shared<const parsed_feed>(std::move(feed));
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

feed_record new_record(const fetched_subscription& got, const feed_names& names,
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
    r.login = got.login;
    return r;
}

subscribe_result file_new_feed(feed_store& store, const fetched_subscription& got, const subscription_request& request,
                               const std::stop_token& stop, subscribe_progress* progress) {
    std::unique_lock lock(filing_lock());
    if (stop.stop_requested()) return stopped();
    if (auto known = subscribed_at(store, got.address)) return *known;
    // Asked under the lock, so that a name another add is filing just now counts as taken.
    if (request.confirm_taken_name && folder_taken(store, got.name) &&
        !request.confirm_taken_name(safe_file_name(got.name)))
        return {subscribe_outcome::stopped, {}, got.name, {}};
    const feed_names names = free_names(store, got.name, request.numbering);
    store.feeds().put(new_record(got, names, request.listed_name));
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
void point_record_at(feed_record& r, const fetched_subscription& got) {
    // The folder of a record without a folder title follows its address: pin it first.
    if (!r.folder_title && r.key != got.address) r.folder_title = folder_name(r);
    r.key = got.address;
    r.login = got.login;
    r.feed = got.feed;
    r.saved_answer = {};  // the answer whose parse is saved is not known
    r.http_status = got.feed->status.value_or(200);
    r.newest_entry_title = got.newest_entry_title;
    if (r.category == "error") r.category = feed_category(*got.feed);
    r.last_check_date = check_date_text(std::time(nullptr));
    r.last_check_result = "Success!";
}

subscribe_result change_filed_feed(feed_store& store, const std::string& key, const fetched_subscription& got,
                                   const std::stop_token& stop, subscribe_progress* progress) {
    std::lock_guard lock(filing_lock());
    if (stop.stop_requested()) return stopped();
    const auto before = store.feeds().get(key);
    if (!before) return failure(kFeedGone);
    if (got.address != key) {
        if (auto known = subscribed_at(store, got.address)) return *known;
        if (!store.feeds().rekey(key, got.address)) return failure(kFeedGone);
    }
    store.feeds().update(got.address, [&](feed_record& r) {
        point_record_at(r, got);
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

// The result of an add that the exception being handled ended; called in a catch block.
subscribe_result ended_by_exception(const std::stop_token& stop) {
    try {
        throw;
    } catch (const add_failure& f) {
        if (stop.stop_requested()) return stopped();
        return failure(f.message);
    } catch (const std::exception&) {
        if (stop.stop_requested()) return stopped();
        return failure(kUnableToParse);
    }
}
}  // namespace

fetched_subscription fetch_subscription(feed_store& store, const std::string& version,
                                        const subscription_request& request, std::stop_token stop,
                                        subscribe_progress* progress) {
    report(progress, 0);
    try {
        const auto [address, login] = checked_request(request);
        if (auto known = subscribed_at(store, address)) return {.ended = *known};
        return fetch_new_feed(version, address, login, request, stop, progress);
    } catch (...) {
        return {.ended = ended_by_exception(stop)};
    }
}

subscribe_result file_subscription(feed_store& store, const fetched_subscription& fetched,
                                   const subscription_request& request, std::stop_token stop,
                                   subscribe_progress* progress) {
    if (fetched.ended) return *fetched.ended;
    try {
        return file_new_feed(store, fetched, request, stop, progress);
    } catch (...) {
        return ended_by_exception(stop);
    }
}

subscribe_result subscribe(feed_store& store, const std::string& version, const subscription_request& request,
                           std::stop_token stop, subscribe_progress* progress) {
    return file_subscription(store, fetch_subscription(store, version, request, stop, progress), request, stop,
                             progress);
}

subscribe_result change_subscription(feed_store& store, const std::string& version, const std::string& key,
                                     const subscription_request& request, std::stop_token stop,
                                     subscribe_progress* progress) {
    report(progress, 0);
    try {
        const auto [address, login] = checked_request(request);
        if (!store.feeds().contains(key)) return failure(kFeedGone);
        if (address != key)
            if (auto known = subscribed_at(store, address)) return *known;
        subscription_request unnamed = request;
        unnamed.listed_name.reset();
        const fetched_subscription got = fetch_new_feed(version, address, login, unnamed, stop, progress);
        return change_filed_feed(store, key, got, stop, progress);
    } catch (...) {
        return ended_by_exception(stop);
    }
}

}  // namespace quillet
