#include "core/store/stored_json.h"

#include "core/store/store_error.h"
#include "platform/files.h"

#include <iterator>
#include <unordered_map>
#include <vector>

namespace quillet {

namespace {
// Builds the document as the parser reads it. nlohmann's own builder looks every key
// up in its object's list of keys, which makes an object of n keys cost n² steps; here
// each open object has an index of its keys. A repeated key keeps its first place and
// takes the later value, as nlohmann's builder does.
class stored_builder : public nlohmann::json_sax<ordered_json> {
public:
    explicit stored_builder(const std::optional<newest_items_only>& trim) : trim_(trim) {}
    ordered_json take() { return std::move(root_); }
    bool too_deep() const { return too_deep_; }

    bool null() override { return place(nullptr); }
    bool boolean(bool v) override { return place(v); }
    bool number_integer(number_integer_t v) override { return place(v); }
    bool number_unsigned(number_unsigned_t v) override { return place(v); }
    bool number_float(number_float_t v, const string_t&) override { return place(v); }
    bool string(string_t& v) override { return place(std::move(v)); }
    bool binary(binary_t& v) override { return place(ordered_json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(ordered_json::object()); }
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(ordered_json::array()); }
    bool end_array() override {
        if (open_.back().trimmed) drop_oldest(open_.back().value->get_ref<ordered_json::array_t&>());
        return close();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error_ = e.what();
        return false;
    }
    const std::string& error() const { return error_; }

private:
    struct open_container {
        ordered_json* value;
        std::unordered_map<std::string, std::size_t> keys;  // objects only: key to place
        bool trimmed = false;
    };

    bool to_be_trimmed(const ordered_json& opened) const {
        return trim_ && opened.is_array() && open_.size() == 1 && open_[0].value->is_array() &&
               open_[0].value->size() == trim_->index + 1;
    }
    void drop_oldest(ordered_json::array_t& items) const {
        if (items.size() > keep_) items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(keep_));
    }

    // The value goes into the container open last; the pointer stays good while it is
    // open, because its parent only grows once it is closed.
    ordered_json* put(ordered_json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        open_container& in = open_.back();
        if (in.value->is_array()) {
            auto& items = in.value->get_ref<ordered_json::array_t&>();
            // In batches, so the cost stays linear; every earlier item is closed by now.
            if (in.trimmed && items.size() >= 2 * keep_ + 64) drop_oldest(items);
            items.push_back(std::move(v));
            return &items.back();
        }
        auto& fields = in.value->get_ref<ordered_json::object_t&>();
        if (const auto it = in.keys.find(key_); it != in.keys.end()) {
            ordered_json& kept = std::next(fields.begin(), static_cast<std::ptrdiff_t>(it->second))->second;
            kept = std::move(v);
            return &kept;
        }
        in.keys.emplace(key_, fields.size());
        fields.emplace_back(std::move(key_), std::move(v));
        return &fields.back().second;
    }
    bool place(ordered_json&& v) {
        put(std::move(v));
        return true;
    }
    bool open(ordered_json&& container) {
        if (open_.size() > static_cast<std::size_t>(kMaxStoredDepth)) {
            too_deep_ = true;
            return false;
        }
        ordered_json* opened = put(std::move(container));
        const bool trimmed = to_be_trimmed(*opened);
        if (trimmed) keep_ = trim_->keep(*open_[0].value);
        open_.push_back({opened, {}, trimmed});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    const std::optional<newest_items_only>& trim_;
    std::size_t keep_ = 0;
    ordered_json root_;
    std::vector<open_container> open_;
    std::string key_;
    std::string error_;
    bool too_deep_ = false;
};
}  // namespace

ordered_json parse_stored_json(std::string_view text, const std::optional<newest_items_only>& trim) {
    stored_builder builder(trim);
    bool read = false;
    try {
        read = ordered_json::sax_parse(text, &builder);
    } catch (const nlohmann::json::exception& e) {
        throw store_error(std::string("The file is not readable JSON: ") + e.what());
    }
    if (builder.too_deep()) throw store_error("The file nests deeper than a stored file can.");
    if (!read) throw store_error("The file is not readable JSON: " + builder.error());
    return builder.take();
}

ordered_json read_stored_json(const std::filesystem::path& file, const std::optional<newest_items_only>& trim) {
    try {
        return parse_stored_json(platform::read_file(file), trim);
    } catch (const platform::file_error& e) {
        throw store_error(e.what());
    }
}

}  // namespace quillet
