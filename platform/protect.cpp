/*
 * Seals secrets, opens them again and inflates an older compressed form. protect() and unprotect()
 * each load the key from its file into a secret_key that wipes itself when the call ends; only
 * protect() may make that file. The file is the state shared by all calls and processes, so its
 * creation is arranged to leave one winner. sealed_blob() is the one test of the stored shape,
 * used by unprotect() and is_protected() alike.
 */
#include "platform/protect.h"

#include "core/text/base64.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace quillet::platform {
namespace {

constexpr std::string_view marker = "qp1:";
constexpr std::size_t key_size = 32;
// This is GCM's default nonce length, which is why no call sets it on the context. The sizes are
// part of the stored layout, so changing one makes existing values unreadable.
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;
constexpr std::size_t legacy_limit = 64 * 1024;

// The key lives in memory only as long as one call needs it.
struct secret_key {
    std::array<unsigned char, key_size> bytes{};
    secret_key() = default;
    // A copy would be one more place in memory holding the key, so the key is passed by reference
    // only.
    secret_key(const secret_key&) = delete;
    secret_key& operator=(const secret_key&) = delete;
    // A plain memset on a dying object may be optimised away; OPENSSL_cleanse is not.
    ~secret_key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Accepts -1, so the result of open() can be wrapped before it is checked.
struct fd_closer {
    int fd;
    ~fd_closer() {
        if (fd >= 0) close(fd);
    }
};

using cipher_ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

cipher_ctx new_ctx() {
    cipher_ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw protect_error("out of memory for the cipher");
    return ctx;
}

unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }
const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

fs::path key_path() { return config_dir() / "secret.key"; }

// Reads the key file; false when there is none. A key file of any other shape is refused,
// never replaced, since replacing it would lose every secret sealed with it.
bool read_key(const fs::path& path, secret_key& key) {
    // O_NOFOLLOW makes open() fail on a symbolic link in the last place of the path. That is not
    // ENOENT, so it throws instead of leading to a new key.
    fd_closer f{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (f.fd < 0) {
        if (errno == ENOENT) return false;
        throw protect_error("cannot open the key file " + path.string());
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the file checked is the file read.
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(key_size))
        throw protect_error("the key file " + path.string() + " is not a 32-byte file");
    std::size_t got = 0;
    // read() may deliver fewer bytes than asked for or be interrupted by a signal. A return of 0
    // means the file shrank since fstat and is an error.
    while (got < key_size) {
        ssize_t r = read(f.fd, key.bytes.data() + got, key_size - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) throw protect_error("cannot read the key file " + path.string());
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// Writes a fresh key beside the key file, then links it into place: link() fails when another
// process got there first, so a key once made is never overwritten and never seen half-written.
void create_key(const fs::path& path) {
    secret_key key;
    if (RAND_bytes(key.bytes.data(), key_size) != 1) throw protect_error("no random bytes for a key");
    // The temporary file sits in the same folder because link() cannot cross file systems.
    // mkostemp replaces the X characters in place, so tmp then holds the real name.
    std::string tmp = path.string() + ".XXXXXX";
    fd_closer f{mkostemp(tmp.data(), O_CLOEXEC)};  // mode 0600
    if (f.fd < 0) throw protect_error("cannot create a key file in " + path.parent_path().string());
    bool written = write_all(f.fd, std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key_size)) && fsync(f.fd) == 0;
    // EEXIST counts as success: another process's key is in place and this one is dropped. errno
    // must be read before unlink() can change it, and is not consulted when the write failed.
    bool linked = written && (link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(tmp.c_str());
    if (!linked) throw protect_error("cannot write the key file " + path.string());
}

void load_key(secret_key& key, bool create) {
    const fs::path path = key_path();
    if (read_key(path, key)) return;
    if (!create) throw protect_error("there is no key file " + path.string());
    create_key(path);
    // The key is read back from the file, since create_key() may have lost the race and the key in
    // force is then another process's.
    if (!read_key(path, key)) throw protect_error("the key file " + path.string() + " vanished");
}

// nonce | ciphertext | tag of a well-formed stored value.
std::optional<std::string> sealed_blob(std::string_view stored) {
    if (!stored.starts_with(marker)) return std::nullopt;
    auto blob = text::decode_base64_exact(stored.substr(marker.size()));
    // 12 + 16 = 28 bytes is the shortest blob, that of an empty text.
    if (!blob || blob->size() < nonce_size + tag_size) return std::nullopt;
    return blob;
}

}  // namespace

std::string protect(std::string_view plain) {
    // OpenSSL takes lengths as int, so the blob with its 28 extra bytes has to stay within
    // INT_MAX.
    if (plain.size() > INT_MAX - nonce_size - tag_size) throw protect_error("value too long to protect");
    secret_key key;
    load_key(key, true);
    // GCM ciphertext is as long as its text: 5 bytes of plain make a blob of 33, with the nonce at
    // 0 to 11, the ciphertext at 12 to 16 and the tag at 17 to 32.
    std::string blob(nonce_size + plain.size() + tag_size, '\0');
    unsigned char* nonce = bytes_of(blob);
    unsigned char* cipher = nonce + nonce_size;
    // GCM must not use a nonce twice under one key, so each call draws a new one.
    if (RAND_bytes(nonce, nonce_size) != 1) throw protect_error("no random bytes for a nonce");
    auto ctx = new_ctx();
    int len = 0;
    // The chain stops at the first failure. The tag can be fetched only after the final step,
    // which itself adds no bytes in GCM mode.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
              (plain.empty() ||
               EVP_EncryptUpdate(ctx.get(), cipher, &len, bytes_of(plain), static_cast<int>(plain.size())) == 1) &&
              EVP_EncryptFinal_ex(ctx.get(), cipher + plain.size(), &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_size, cipher + plain.size()) == 1;
    if (!ok) throw protect_error("encryption failed");
    return std::string(marker) + text::encode_base64(blob);
}

std::string unprotect(std::string_view stored) {
    auto blob = sealed_blob(stored);
    if (!blob) throw protect_error("not a protected value");
    secret_key key;
    // A key made now could not open a value sealed earlier, so a missing file is an error here.
    load_key(key, false);
    const unsigned char* nonce = bytes_of(*blob);
    const unsigned char* cipher = nonce + nonce_size;
    const std::size_t cipher_size = blob->size() - nonce_size - tag_size;
    std::string plain(cipher_size, '\0');
    auto ctx = new_ctx();
    int len = 0;
    // The tag has to be set before the final step, which compares it. Until that step returns 1
    // the decrypted bytes are unverified, so on failure they are wiped and not returned.
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
              (cipher_size == 0 ||
               EVP_DecryptUpdate(ctx.get(), bytes_of(plain), &len, cipher, static_cast<int>(cipher_size)) == 1) &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_size,
                                  const_cast<unsigned char*>(cipher + cipher_size)) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), bytes_of(plain) + cipher_size, &len) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        throw protect_error("the protected value does not open with this user's key");
    }
    return plain;
}

bool is_protected(std::string_view stored) { return sealed_blob(stored).has_value(); }

std::string inflate_legacy(std::string_view zlib_bytes) {
    // A value no larger than the limit never compresses to much more than it.
    if (zlib_bytes.size() > 2 * legacy_limit) throw protect_error("old password form too long");
    // Zeroed members select zlib's default allocators.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw protect_error("cannot start zlib");
    zs.next_in = const_cast<Bytef*>(bytes_of(zlib_bytes));
    zs.avail_in = static_cast<uInt>(zlib_bytes.size());
    // One byte above the limit tells the cases apart: 65536 bytes of output are accepted, while a
    // longer text reaches 65537 and is refused.
    std::string out(legacy_limit + 1, '\0');
    zs.next_out = bytes_of(out);
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&zs, Z_FINISH);
    std::size_t produced = zs.total_out;
    // Input left after the end of the stream makes the value invalid.
    bool trailing = zs.avail_in != 0;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || trailing || produced > legacy_limit)
        throw protect_error("not a valid old password form");
    out.resize(produced);
    return out;
}

}  // namespace quillet::platform
