// The installer download: only a complete, checked file takes the installer's name;
// every other end leaves no partial file behind.
#include "core/updater/installer_download.h"

#include "core_fixture.h"
#include "maker_server.h"
#include "core/text/scope_guard.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace quillet;
using namespace quillet::testing;
using updater::download_status;
namespace fs = std::filesystem;

namespace {

const std::string kName = updater::installer_file_name("Quillet RSS", "3.9");

// Bytes that are not all alike, so a lost or repeated piece changes the digest.
std::string package_bytes(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return out;
}

class InstallerDownload : public CoreTest {
protected:
    void SetUp() override { fs::create_directories(downloads); }

    std::unique_ptr<updater::installer_download> start() { return start_from(maker); }
    std::unique_ptr<updater::installer_download> start_from(const MakerServer& server) {
        updater::installer_request r;
        r.address = updater::installer_address(server.base(), "Quillet RSS", "3.9");
        r.destination = downloads / kName;
        r.limits = {2, 2, 20};
        r.checksum_limits = {2, 2, 5};
        auto download = std::make_unique<updater::installer_download>(std::move(r));
        state.workers.start("installer download", download->work());
        return download;
    }
    download_status wait_for_end(updater::installer_download& d) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (d.status() == download_status::running && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return d.status();
    }
    std::vector<std::string> files_in_downloads() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(downloads)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    MakerServer maker;
    fs::path downloads = home.downloads();
};

TEST_F(InstallerDownload, ACheckedPackageTakesItsNameWithOrWithoutALength) {
    const std::string bytes = package_bytes(300 * 1024);
    maker.installer(kName, bytes);
    write_file(downloads / kName, "an older download of the same name");
    auto with_length = start();
    ASSERT_EQ(wait_for_end(*with_length), download_status::complete);
    EXPECT_EQ(read_file(downloads / kName), bytes);
    EXPECT_EQ(with_length->percent(), 100);
    EXPECT_EQ(with_length->received_bytes(), static_cast<long long>(bytes.size()));
    EXPECT_EQ(files_in_downloads(), std::vector<std::string>{kName});

    // Chunked: no length is announced, so the gauge has nothing to show.
    maker.route(kName, [bytes](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [bytes](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= bytes.size()) {
                sink.done();
                return true;
            }
            return sink.write(bytes.data() + offset, std::min<std::size_t>(64 * 1024, bytes.size() - offset));
        });
    });
    fs::remove(downloads / kName);
    auto without_length = start();
    ASSERT_EQ(wait_for_end(*without_length), download_status::complete);
    EXPECT_EQ(read_file(downloads / kName), bytes);
    EXPECT_EQ(without_length->percent(), 0);

    const auto asked = maker.server.requests();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0].target, "/download.php?file=Quillet%20RSS%20v3.9%20" + std::string(updater::package_architecture()) +
                                   ".deb.sha256");
    EXPECT_EQ(asked[1].header("Accept-Encoding"), "") << "the bytes as published";
}

TEST_F(InstallerDownload, EveryFailureLeavesNoPartialFileAndKeepsAnOlderDownload) {
    const std::string bytes = package_bytes(100 * 1024);
    const struct {
        const char* what;
        std::function<void(MakerServer&)> serve;
        download_status end;
    } cases[] = {
        {"installer 404", [&](MakerServer& server) { server.route(kName + ".sha256", [&](auto&, httplib::Response& res) {
                                     res.set_content(sha256_of(bytes), "text/plain");
                                 }); },
         download_status::request_failed},
        {"checksum 404", [&](MakerServer& server) { server.route(kName, [&](auto&, httplib::Response& res) {
                                    res.set_content(bytes, "application/octet-stream");
                                }); },
         download_status::request_failed},
        {"checksum not a digest", [&](MakerServer& server) { server.installer(kName, bytes, "<html>Not here</html>"); },
         download_status::request_failed},
        {"checksum mismatch", [&](MakerServer& server) { server.installer(kName, bytes, sha256_of("something else")); },
         download_status::checksum_failed},
        {"installer error page with a 200 checksum", [&](MakerServer& server) {
             server.installer(kName, bytes);
             server.route(kName, [](auto&, httplib::Response& res) {
                 res.status = 503;
                 res.set_content("<html>Busy</html>", "text/html");
             });
         },
         download_status::request_failed},
        {"truncated body", [&](MakerServer& server) {
             server.installer(kName, bytes);
             server.route(kName, [&](auto&, httplib::Response& res) {
                 res.set_content_provider(bytes.size(), "application/octet-stream",
                                          [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              if (offset >= bytes.size() / 2) return false;  // the line drops
                                              return sink.write(bytes.data() + offset, std::min<std::size_t>(length, 8192));
                                          });
             });
         },
         download_status::read_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakerServer server;
        c.serve(server);
        write_file(downloads / kName, "older download");
        auto d = start_from(server);
        EXPECT_EQ(wait_for_end(*d), c.end);
        EXPECT_EQ(files_in_downloads(), std::vector<std::string>{kName});
        EXPECT_EQ(read_file(downloads / kName), "older download");
    }
}

// Read-only for a user; root writes anywhere, so for root the folder is a file instead.
TEST_F(InstallerDownload, AnUnwritableDownloadsFolderFailsAtOnce) {
    maker.installer(kName, "x");
    if (geteuid() == 0) {
        fs::remove(downloads);
        write_file(downloads, "a file where the folder should be");
    } else {
        fs::permissions(downloads, fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_THROW(start(), platform::file_error);
    if (geteuid() != 0) fs::permissions(downloads, fs::perms::owner_all);
    EXPECT_TRUE(maker.server.requests().empty()) << "nothing is asked for";
}

TEST_F(InstallerDownload, CancellingStopsTheWorkerAndRemovesThePartialFile) {
    const std::string bytes = package_bytes(64 * 1024);
    std::atomic<bool> released{false};
    MakerServer server;  // after what its answers use, so it stops before they go
    server.installer(kName, bytes);
    server.route(kName, [&](auto&, httplib::Response& res) {
        res.set_content_provider(bytes.size(), "application/octet-stream",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0) return sink.write(bytes.data(), 1024);
                                     // then silence until the test is done with it
                                     for (int i = 0; i < 1000 && !released; ++i)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     return false;
                                 });
    });
    const scope_guard release([&] { released = true; });
    auto d = start_from(server);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (d->received_bytes() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(d->received_bytes(), 0);
    EXPECT_TRUE(fs::exists(d->partial_file()));
    EXPECT_EQ(d->percent(), 1) << "1 KiB of 64 KiB";
    d->cancel();
    EXPECT_EQ(d->status(), download_status::cancelled);
    EXPECT_TRUE(files_in_downloads().empty());
}

TEST(Sha256, KnownDigestsAndPublishedForms) {
    EXPECT_EQ(sha256_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = digest;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        std::string body;
        std::optional<std::string> found;
    } cases[] = {
        {digest, digest},
        {digest + "  Quillet RSS v3.9 amd64.deb\n", digest},
        {"\n" + upper + "\n", digest},
        {digest.substr(1), std::nullopt},
        {digest + "0", std::nullopt},
        {"g" + digest.substr(1), std::nullopt},
        {"", std::nullopt},
        {"<html>" + digest + "</html>", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(updater::published_digest(c.body), c.found) << c.body;
}

}  // namespace
