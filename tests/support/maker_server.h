// A stand-in for the maker's server on loopback: the version file, installers with
// their published checksums, and whatever else a test routes.
#pragma once

#include "core/updater/maker_site.h"
#include "core/updater/sha256.h"
#include "loopback_server.h"

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quillet::testing {

inline std::string sha256_of(std::string_view bytes) {
    updater::sha256 hash;
    hash.add(bytes);
    return hash.hex_digest();
}

// Downloads all go through one route, /download.php, and are told apart by the file parameter,
// which picks a handler from files_; an unknown name gets 404 with an HTML page. The version file
// is an ordinary route of the server.
class MakerServer {
public:
    MakerServer() {
        server.handle("/download.php", [this](const httplib::Request& req, httplib::Response& res) {
            // Held while the chosen handler runs, so downloads are answered one at a time, and a
            // handler must not call route() or installer(), which take the same lock.
            std::lock_guard lock(mu_);
            const auto found = files_.find(req.get_param_value("file"));
            if (found == files_.end()) {
                res.status = 404;
                res.set_content("<html><body>No such file.</body></html>", "text/html");
                return;
            }
            found->second(req, res);
        });
    }

    std::string base() const { return server.url(""); }

    void version_file(std::string body, int status = 200, std::string type = "text/plain") {
        // Written with plain spaces, because the library decodes %20 before the path is looked up.
        server.serve("/files/update files/Quillet RSS Version.txt", std::move(body), std::move(type), status);
    }

    // The file as download.php hands it out, and its digest beside it (unless told otherwise).
    void installer(const std::string& name, std::string bytes, std::string published = "") {
        // Builds a line of digest, two spaces and name, as sha256sum prints it. It has to come
        // before bytes is moved into the handler below. An empty published means "compute it", so
        // an empty checksum file needs route().
        if (published.empty()) published = sha256_of(bytes) + "  " + name + "\n";
        route(name, [bytes = std::move(bytes)](const httplib::Request&, httplib::Response& res) {
            res.set_content(bytes, "application/vnd.debian.binary-package");
        });
        route(name + ".sha256", [published = std::move(published)](const httplib::Request&, httplib::Response& res) {
            res.set_content(published, "text/plain");
        });
    }

    void route(const std::string& file, LoopbackServer::handler h) {
        std::lock_guard lock(mu_);
        files_[file] = std::move(h);
    }

    LoopbackServer server;

private:
    std::mutex mu_;
    std::map<std::string, LoopbackServer::handler> files_;
};

}  // namespace quillet::testing
