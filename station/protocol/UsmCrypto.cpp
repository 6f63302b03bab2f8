/*
 * Wraps OpenSSL to derive keys from passphrases, compute truncated HMACs, and encrypt and decrypt
 * scoped PDUs. Keys pass from passwordToKey through localizeKey, and privacy keys are then
 * extended or cut to the cipher's length. Encryption and decryption both go through runCipher,
 * which gets its IV from cipherSetup, so the two directions cannot drift apart. The algorithm
 * table is built on first use and shared from then on, as is the salt counter. Protocols that do
 * not fit give empty or nullopt results, while failures of the library's digests, HMAC or random
 * generator throw.
 */
#include "protocol/UsmCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <strings.h>

namespace {

// These count the enumerators of AuthProtocol and PrivProtocol, none included. The enum value is
// the index into the tables below, so a new protocol needs its entry at the same position in each
// of them.
constexpr std::size_t authCount = 7;
constexpr std::size_t privCount = 5;

// The algorithms, fetched once for the whole run. DES lives in OpenSSL 3's legacy provider, which is
// loaded into a library context of our own so that the process's default context stays as it is.
struct Algorithms {
    // A null entry means that the algorithm is not available; the entry for none stays null.
    std::array<EVP_MD*, authCount> digests {};
    std::array<EVP_CIPHER*, privCount> ciphers {};

    Algorithms()
    {
        static constexpr const char* digestNames[authCount] = {nullptr,    "MD5",      "SHA1",    "SHA2-224",
                                                               "SHA2-256", "SHA2-384", "SHA2-512"};
        for (std::size_t i = 1; i < authCount; ++i)
            digests[i] = EVP_MD_fetch(nullptr, digestNames[i], nullptr);
        ciphers[static_cast<std::size_t>(PrivProtocol::aes128)] = EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr);
        ciphers[static_cast<std::size_t>(PrivProtocol::aes192)] = EVP_CIPHER_fetch(nullptr, "AES-192-CFB", nullptr);
        ciphers[static_cast<std::size_t>(PrivProtocol::aes256)] = EVP_CIPHER_fetch(nullptr, "AES-256-CFB", nullptr);
        // This context is kept for the life of the process, as is the DES cipher fetched from it.
        // If it or a provider cannot be had, the DES entry stays null and privProtocolAvailable
        // reports that.
        if (OSSL_LIB_CTX* legacy = OSSL_LIB_CTX_new()) {
            // Loading a provider explicitly stops OpenSSL from loading the default one by itself,
            // so both are named.
            if (OSSL_PROVIDER_load(legacy, "legacy") && OSSL_PROVIDER_load(legacy, "default"))
                ciphers[static_cast<std::size_t>(PrivProtocol::des)] = EVP_CIPHER_fetch(legacy, "DES-CBC", nullptr);
        }
    }
};

const Algorithms& algorithms()
{
    // A local static is initialised once even when several threads arrive together, and the const
    // table is only read after that.
    static const Algorithms all;
    return all;
}

const EVP_MD* digestOf(AuthProtocol protocol)
{
    const auto i = static_cast<std::size_t>(protocol);
    return i < authCount ? algorithms().digests[i] : nullptr;
}

const EVP_CIPHER* cipherOf(PrivProtocol protocol)
{
    const auto i = static_cast<std::size_t>(protocol);
    return i < privCount ? algorithms().ciphers[i] : nullptr;
}

const unsigned char* bytesOf(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The hash of the concatenated parts.
std::string hashOf(const EVP_MD* md, std::initializer_list<std::string_view> parts)
{
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
    if (!ctx || !EVP_DigestInit_ex(ctx.get(), md, nullptr))
        throw std::runtime_error("digest not available");
    // Feeding the parts one by one gives the hash of their concatenation without building another
    // copy of the key.
    for (std::string_view part : parts)
        EVP_DigestUpdate(ctx.get(), part.data(), part.size());
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx.get(), out, &n);
    std::string hash(reinterpret_cast<const char*>(out), n);
    // The hash may itself be a key, so it is not left on the stack.
    OPENSSL_cleanse(out, sizeof out);
    return hash;
}

// Shifts give network byte order whatever the host's: 258 becomes 00 00 01 02.
void putBigEndian32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The cipher, key and IV of one message, or false when they do not fit the protocol.
bool cipherSetup(PrivProtocol protocol, std::string_view key, std::int32_t boots, std::int32_t time,
                 std::string_view privParams, const EVP_CIPHER*& cipher, unsigned char* iv)
{
    cipher = cipherOf(protocol);
    // The size tests also guard the reads below: the salt is read for 8 bytes and a DES key up to
    // index 15. For none the cipher is null, so it is refused here.
    if (!cipher || privParams.size() != 8 || key.size() < privKeyLength(protocol))
        return false;
    // Boots and time play no direct part in a DES IV; for DES the boots are already inside the
    // salt.
    if (protocol == PrivProtocol::des) {
        // The pre-IV (the key's second half) XOR the salt.
        for (std::size_t i = 0; i < 8; ++i)
            iv[i] = static_cast<unsigned char>(key[8 + i] ^ privParams[i]);
    } else {
        // An AES IV is 4 bytes of boots, 4 of time and 8 of salt, 16 in all. The receiver must use
        // the boots and time carried in the message, or it gets a different IV.
        putBigEndian32(iv, static_cast<std::uint32_t>(boots));
        putBigEndian32(iv + 4, static_cast<std::uint32_t>(time));
        std::copy(privParams.begin(), privParams.end(), iv + 8);
    }
    return true;
}

std::optional<std::string> runCipher(PrivProtocol protocol, std::string_view key, std::int32_t boots,
                                     std::int32_t time, std::string_view privParams, std::string_view in,
                                     bool encrypt)
{
    const EVP_CIPHER* cipher = nullptr;
    // Sized for AES; DES fills and uses the first 8 bytes.
    unsigned char iv[16] = {};
    if (!cipherSetup(protocol, key, boots, time, privParams, cipher, iv))
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    // The cipher reads as many key bytes as it needs from the front, so DES takes the first 8 of
    // its 16 and leaves the pre-IV half alone.
    if (!ctx || !EVP_CipherInit_ex(ctx.get(), cipher, nullptr, bytesOf(key), iv, encrypt ? 1 : 0))
        return std::nullopt;
    // CFB needs no padding, and encryptScopedPdu pads DES itself. With padding off the output is
    // as long as the input, and a DES input that is not whole blocks fails at the final step.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::string out(in.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!EVP_CipherUpdate(ctx.get(), o, &n, bytesOf(in), static_cast<int>(in.size())) ||
        !EVP_CipherFinal_ex(ctx.get(), o + n, &tail))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

bool sameLetters(std::string_view a, std::string_view b)
{
    // Comparing sizes first means that a prefix such as "SHA" does not match "SHA-256", and
    // strncasecmp stays inside both views.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::string_view authProtocolName(AuthProtocol protocol)
{
    static constexpr std::string_view names[authCount] = {"none",    "MD5",     "SHA",    "SHA-224",
                                                          "SHA-256", "SHA-384", "SHA-512"};
    const auto i = static_cast<std::size_t>(protocol);
    // A value outside the enum gives an empty name instead of reading past the table.
    return i < authCount ? names[i] : std::string_view();
}

std::string_view privProtocolName(PrivProtocol protocol)
{
    static constexpr std::string_view names[privCount] = {"none", "DES", "AES", "AES-192", "AES-256"};
    const auto i = static_cast<std::size_t>(protocol);
    return i < privCount ? names[i] : std::string_view();
}

std::string_view securityLevelName(SecurityLevel level)
{
    switch (level) {
    case SecurityLevel::noAuthNoPriv:
        return "noAuthNoPriv";
    case SecurityLevel::authNoPriv:
        return "authNoPriv";
    case SecurityLevel::authPriv:
        return "authPriv";
    }
    return {};
}

std::optional<AuthProtocol> authProtocolByName(std::string_view name)
{
    // The table holds this protocol as "SHA", so the other spelling is matched separately.
    if (sameLetters(name, "SHA-1"))
        return AuthProtocol::sha1;
    // Starts at 0, so "none" is a valid name that yields AuthProtocol::none; nullopt is left for
    // unknown names.
    for (std::size_t i = 0; i < authCount; ++i)
        if (sameLetters(name, authProtocolName(static_cast<AuthProtocol>(i))))
            return static_cast<AuthProtocol>(i);
    return std::nullopt;
}

std::optional<PrivProtocol> privProtocolByName(std::string_view name)
{
    if (sameLetters(name, "AES-128"))
        return PrivProtocol::aes128;
    for (std::size_t i = 0; i < privCount; ++i)
        if (sameLetters(name, privProtocolName(static_cast<PrivProtocol>(i))))
            return static_cast<PrivProtocol>(i);
    return std::nullopt;
}

std::size_t authParametersLength(AuthProtocol protocol)
{
    static constexpr std::size_t lengths[authCount] = {0, 12, 12, 16, 24, 32, 48};
    const auto i = static_cast<std::size_t>(protocol);
    return i < authCount ? lengths[i] : 0;
}

std::size_t authKeyLength(AuthProtocol protocol)
{
    static constexpr std::size_t lengths[authCount] = {0, 16, 20, 28, 32, 48, 64};
    const auto i = static_cast<std::size_t>(protocol);
    return i < authCount ? lengths[i] : 0;
}

std::size_t privKeyLength(PrivProtocol protocol)
{
    // DES counts 16 because its 8 key bytes are followed by the 8 bytes of the pre-IV.
    static constexpr std::size_t lengths[privCount] = {0, 16, 16, 24, 32};
    const auto i = static_cast<std::size_t>(protocol);
    return i < privCount ? lengths[i] : 0;
}

bool privProtocolAvailable(PrivProtocol protocol)
{
    return protocol == PrivProtocol::none || cipherOf(protocol) != nullptr;
}

std::string passwordToKey(AuthProtocol protocol, std::string_view passphrase)
{
    const EVP_MD* md = digestOf(protocol);
    // An empty passphrase has no byte to repeat, and the loop below would index outside it.
    if (!md || passphrase.empty())
        return {};
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
    if (!ctx || !EVP_DigestInit_ex(ctx.get(), md, nullptr))
        throw std::runtime_error("digest not available");
    // The passphrase repeated over 1 MB, hashed in 64-byte pieces as RFC 3414 A.2 does.
    unsigned char piece[64];
    // Runs on from one piece to the next, so the repetition does not restart every 64 bytes. With
    // a 10-byte passphrase the first piece ends after 4 bytes of a repeat, and the second begins
    // with the fifth byte.
    std::size_t index = 0;
    // 1048576 is a multiple of 64, so the loop runs exactly 16384 times with whole pieces.
    for (std::size_t count = 0; count < 1048576; count += sizeof piece) {
        for (unsigned char& byte : piece) {
            byte = static_cast<unsigned char>(passphrase[index]);
            if (++index == passphrase.size())
                index = 0;
        }
        EVP_DigestUpdate(ctx.get(), piece, sizeof piece);
    }
    OPENSSL_cleanse(piece, sizeof piece);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx.get(), out, &n);
    std::string key(reinterpret_cast<const char*>(out), n);
    OPENSSL_cleanse(out, sizeof out);
    return key;
}

std::string localizeKey(AuthProtocol protocol, std::string_view key, std::string_view engineId)
{
    const EVP_MD* md = digestOf(protocol);
    if (!md)
        return {};
    return hashOf(md, {key, engineId, key});
}

std::string localizedAuthKey(AuthProtocol auth, std::string_view passphrase, std::string_view engineId)
{
    // Ku is not tied to an engine: with it the key for any engine ID can be computed. It is
    // therefore wiped once the localised key exists.
    std::string ku = passwordToKey(auth, passphrase);
    std::string kul = ku.empty() ? std::string() : localizeKey(auth, ku, engineId);
    wipeSecret(ku);
    return kul;
}

std::string localizedPrivKey(AuthProtocol auth, PrivProtocol priv, std::string_view passphrase,
                             std::string_view engineId)
{
    const std::size_t needed = privKeyLength(priv);
    std::string key = localizedAuthKey(auth, passphrase, engineId);
    // A needed length of 0 stands for none or an unknown protocol; an empty key means that no hash
    // or no passphrase was given.
    if (needed == 0 || key.empty()) {
        wipeSecret(key);
        return {};
    }
    // Each round hashes the whole key so far, not just the last part. SHA-1 with AES-256 goes from
    // 20 to 40 bytes and is cut to 32; MD5 with AES-192 goes from 16 to 32 and is cut to 24.
    // SHA-256 and longer hashes skip the loop.
    while (key.size() < needed) {
        std::string more = hashOf(digestOf(auth), {key});
        key += more;
        wipeSecret(more);
    }
    std::string cut = key.substr(0, needed);
    wipeSecret(key);
    return cut;
}

std::string authDigest(AuthProtocol protocol, std::string_view key, std::string_view message)
{
    const EVP_MD* md = digestOf(protocol);
    if (!md)
        return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!HMAC(md, key.data(), static_cast<int>(key.size()), bytesOf(message), message.size(), out, &n))
        throw std::runtime_error("HMAC failed");
    // Cut from the front: SHA-256 gives 32 bytes, of which the first 24 are sent. digestMatches
    // compares against this cut form.
    return std::string(reinterpret_cast<const char*>(out), std::min<std::size_t>(n, authParametersLength(protocol)));
}

std::string privParameters(PrivProtocol protocol, std::int32_t boots, std::uint64_t salt)
{
    unsigned char bytes[8];
    // With boots 5 and salt 0x100000007, DES gets 00 00 00 05 00 00 00 07, while AES gets 00 00 00
    // 01 00 00 00 07.
    if (protocol == PrivProtocol::des) {
        putBigEndian32(bytes, static_cast<std::uint32_t>(boots));
        putBigEndian32(bytes + 4, static_cast<std::uint32_t>(salt));
    } else {
        putBigEndian32(bytes, static_cast<std::uint32_t>(salt >> 32));
        putBigEndian32(bytes + 4, static_cast<std::uint32_t>(salt));
    }
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::optional<std::string> encryptScopedPdu(PrivProtocol protocol, std::string_view key, std::int32_t boots,
                                            std::int32_t time, std::string_view privParams, std::string_view plain)
{
    if (protocol != PrivProtocol::des)
        return runCipher(protocol, key, boots, time, privParams, plain, true);
    // Padded to whole blocks with bytes that each hold the padding's length, as Net-SNMP pads.
    std::string padded(plain);
    // The outer remainder turns 8 into 0, so text that is already whole blocks gets nothing added:
    // 21 bytes take three bytes of value 3, 24 bytes take none.
    const std::size_t padding = (8 - plain.size() % 8) % 8;
    padded.append(padding, static_cast<char>(padding));
    return runCipher(protocol, key, boots, time, privParams, padded, true);
}

std::optional<std::string> decryptScopedPdu(PrivProtocol protocol, std::string_view key, std::int32_t boots,
                                            std::int32_t time, std::string_view privParams, std::string_view cipher)
{
    // CBC ciphertext comes in whole 8-byte blocks. A wrong key is not detected at this level; the
    // caller has to check that the result parses.
    if (protocol == PrivProtocol::des && (cipher.empty() || cipher.size() % 8 != 0))
        return std::nullopt;
    return runCipher(protocol, key, boots, time, privParams, cipher, false);
}

std::string randomBytes(std::size_t n)
{
    std::string bytes(n, '\0');
    // Throws instead of returning the zero-filled string, so a caller never takes zeros for random
    // bytes.
    if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("no random bytes from the crypto library");
    return bytes;
}

std::uint64_t nextSalt()
{
    // Seeded on the first call. If that throws, the static stays uninitialised and the next call
    // tries again.
    static std::atomic<std::uint64_t> counter = [] {
        const std::string seed = randomBytes(8);
        std::uint64_t v = 0;
        for (char c : seed)
            v = (v << 8) | static_cast<unsigned char>(c);
        return v;
    }();
    // Callers need distinct values, not an ordering with other memory, so relaxed is enough: the
    // atomic addition hands each thread its own number.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

bool secretsEqual(std::string_view a, std::string_view b)
{
    // The time does not depend on where the bytes differ, though a difference in length shows at
    // once. Two empty texts are equal, which is why digestMatches refuses a zero digest length
    // beforehand.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipeSecret(std::string& secret)
{
    // OPENSSL_cleanse is used because a plain fill just before the memory is released may be
    // optimised away. It must come before clear(), which sets the size to 0.
    if (!secret.empty())
        OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

std::string messageDigest(std::string_view message)
{
    // Fetched once and kept for the run; if the fetch fails, the null stays and later calls throw
    // as well.
    static const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    if (!sha256)
        throw std::runtime_error("digest not available");
    return hashOf(sha256, {message});
}
