#include "platform/protect.h"

#include "platform/paths.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using quillet::testing::TempHome;
using namespace quillet::platform;

namespace {

fs::path key_file() { return config_dir() / "secret.key"; }

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string zlib_compress(const std::string& plain) {
    uLongf size = compressBound(plain.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()), plain.size());
    out.resize(size);
    return out;
}

}  // namespace

class Protect : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(Protect, RoundTripNeverStoresTheClearText) {
    const std::string cases[] = {
        "",
        "hunter2",
        "p\xC3\xA4ssw\xC3\xB6rd \xE2\x9C\x93",
        std::string("nul\0inside", 10),
        std::string(10000, 'x') + "end",
    };
    for (const auto& plain : cases) {
        SCOPED_TRACE(plain.substr(0, 20));
        const std::string stored = protect(plain);
        EXPECT_TRUE(stored.starts_with("qp1:"));
        EXPECT_TRUE(is_protected(stored));
        if (plain.size() >= 4) {
            EXPECT_EQ(stored.find(plain.substr(0, 4)), std::string::npos);
        }
        EXPECT_EQ(unprotect(stored), plain);
        EXPECT_NE(protect(plain), stored) << "each value gets its own nonce";
    }
}

TEST_F(Protect, KeyFileIsPrivateAndMadeOnce) {
    const mode_t old_mask = umask(0);
    const std::string stored = protect("secret");
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat(key_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    const std::string key = read_file(key_file());
    protect("again");
    EXPECT_EQ(read_file(key_file()), key);
    EXPECT_EQ(std::distance(fs::directory_iterator(config_dir()), fs::directory_iterator()), 1)
        << "no temporary key file is left behind";
}

TEST_F(Protect, ConcurrentFirstUseAgreesOnOneKey) {
    std::vector<std::string> stored(8);
    std::vector<std::thread> threads;
    for (auto& s : stored) threads.emplace_back([&s] { s = protect("shared"); });
    for (auto& t : threads) t.join();
    for (const auto& s : stored) EXPECT_EQ(unprotect(s), "shared");
}

TEST_F(Protect, RejectsOtherFormsAndChangedValues) {
    const std::string good = protect("hunter2");
    std::string flipped = good;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const struct {
        const char* why;
        std::string stored;
    } cases[] = {
        {"clear text", "hunter2"},
        {"marker only", "qp1:"},
        {"marker in upper case", "QP1:" + good.substr(4)},
        {"not base64", "qp1:!!!!" + good.substr(8)},
        {"whitespace", good + "\n"},
        {"too short for nonce and tag", "qp1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {"changed byte", flipped},
        {"truncated", good.substr(0, good.size() - 4)},
        {"other marker", "qp2:" + good.substr(4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(unprotect(c.stored), protect_error);
    }
    EXPECT_FALSE(is_protected("hunter2"));
    EXPECT_FALSE(is_protected("qp1:"));
    EXPECT_FALSE(is_protected("qp1:abc"));
}

TEST_F(Protect, WrongOrMissingKeyIsAnError) {
    const std::string stored = protect("hunter2");
    write_file(key_file(), std::string(32, '\x5a'));
    EXPECT_THROW(unprotect(stored), protect_error);

    fs::remove(key_file());
    EXPECT_THROW(unprotect(stored), protect_error);
    EXPECT_FALSE(fs::exists(key_file())) << "opening a value never makes a key";
}

TEST_F(Protect, KeyFileOfWrongShapeIsRefusedNotReplaced) {
    for (const std::string& bad : {std::string(16, 'k'), std::string(33, 'k'), std::string()}) {
        SCOPED_TRACE(bad.size());
        write_file(key_file(), bad);
        EXPECT_THROW(protect("x"), protect_error);
        EXPECT_EQ(read_file(key_file()), bad);
    }
    fs::remove(key_file());
    fs::create_symlink(home.home() / "elsewhere", key_file());
    write_file(home.home() / "elsewhere", std::string(32, 'k'));
    EXPECT_THROW(protect("x"), protect_error) << "a key file that is a link is not followed";
}

TEST_F(Protect, LegacyZlibForm) {
    EXPECT_EQ(inflate_legacy(zlib_compress("hunter2")), "hunter2");
    EXPECT_EQ(inflate_legacy(zlib_compress("")), "");
    EXPECT_EQ(inflate_legacy(zlib_compress(std::string(64 * 1024, 'a'))).size(), 64u * 1024);

    const std::string good = zlib_compress("hunter2");
    const struct {
        const char* why;
        std::string bytes;
    } bad[] = {
        {"not zlib", "hunter2"},
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 3)},
        {"trailing bytes", good + "xx"},
        {"over the size limit", zlib_compress(std::string(64 * 1024 + 1, 'a'))},
        {"huge when inflated", zlib_compress(std::string(16 * 1024 * 1024, '\0'))},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(inflate_legacy(c.bytes), protect_error);
    }
}
