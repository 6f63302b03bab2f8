#pragma once

// The cryptography of the User-based Security Model: passphrase to key and key localisation
// (RFC 3414 A.2, the same with the SHA-2 hashes of RFC 7860), the truncated HMAC of each
// authentication protocol, and the privacy ciphers (CFB128-AES of RFC 3826, AES-192 and AES-256 with
// the key extension Net-SNMP uses, DES-CBC of RFC 3414 where the crypto library still has it).
// Every primitive comes from OpenSSL's libcrypto.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class SecurityLevel : std::uint8_t { noAuthNoPriv, authNoPriv, authPriv };
enum class AuthProtocol : std::uint8_t { none, md5, sha1, sha224, sha256, sha384, sha512 };
enum class PrivProtocol : std::uint8_t { none, des, aes128, aes192, aes256 };

// The names Net-SNMP's tools use: "MD5", "SHA", "SHA-224" ... "SHA-512"; "DES", "AES", "AES-192",
// "AES-256"; "none" for none.
std::string_view authProtocolName(AuthProtocol protocol);
std::string_view privProtocolName(PrivProtocol protocol);
std::string_view securityLevelName(SecurityLevel level);
// The protocol of a name above (letter case ignored; "SHA-1" and "AES-128" also taken).
std::optional<AuthProtocol> authProtocolByName(std::string_view name);
std::optional<PrivProtocol> privProtocolByName(std::string_view name);

// RFC 3414 refuses passphrases shorter than this.
constexpr std::size_t minPassphraseLength = 8;

// Length of the authentication parameters a message carries: 12 for MD5 and SHA-1, 16, 24, 32 and
// 48 for SHA-224 to SHA-512; 0 for none.
std::size_t authParametersLength(AuthProtocol protocol);
// Length of the protocol's hash, so of its localised keys; 0 for none.
std::size_t authKeyLength(AuthProtocol protocol);
// Key bytes a privacy protocol uses: 16 for DES (key and pre-IV) and AES-128, 24, 32; 0 for none.
std::size_t privKeyLength(PrivProtocol protocol);
// False when the crypto library cannot give the cipher (DES without OpenSSL's legacy provider).
bool privProtocolAvailable(PrivProtocol protocol);

// Ku: the hash of the passphrase repeated over 1,048,576 bytes. Empty for none or an empty passphrase.
std::string passwordToKey(AuthProtocol protocol, std::string_view passphrase);
// Kul: the hash of Ku, the engine ID and Ku again.
std::string localizeKey(AuthProtocol protocol, std::string_view key, std::string_view engineId);
// The authentication key of a passphrase for one engine.
std::string localizedAuthKey(AuthProtocol auth, std::string_view passphrase, std::string_view engineId);
// The privacy key of a passphrase for one engine: localised with the authentication protocol's hash,
// then cut to privKeyLength, or, when the hash is shorter than AES-192 and AES-256 need, extended by
// appending the hash of the key so far until it is long enough.
std::string localizedPrivKey(AuthProtocol auth, PrivProtocol priv, std::string_view passphrase,
                             std::string_view engineId);

// The authentication parameters of `message`: its HMAC under `key`, cut to authParametersLength.
std::string authDigest(AuthProtocol protocol, std::string_view key, std::string_view message);

// The privacy parameters (salt) of a message and the encryption of its scoped PDU. `salt` is a
// number never used twice with one key: AES takes its 64 bits, DES the engine's boots and its low 32 bits.
std::string privParameters(PrivProtocol protocol, std::int32_t boots, std::uint64_t salt);
// Encrypts `plain` (DES pads it to a multiple of 8 bytes); nullopt when the cipher is not available.
std::optional<std::string> encryptScopedPdu(PrivProtocol protocol, std::string_view key, std::int32_t boots,
                                            std::int32_t time, std::string_view privParams, std::string_view plain);
// Decrypts; nullopt when the parameters or the length do not fit the protocol or the cipher fails.
std::optional<std::string> decryptScopedPdu(PrivProtocol protocol, std::string_view key, std::int32_t boots,
                                            std::int32_t time, std::string_view privParams, std::string_view cipher);

// Random bytes from the crypto library's generator.
std::string randomBytes(std::size_t n);
// A fresh salt: a process-wide counter that starts at a random value.
std::uint64_t nextSalt();
// Equal texts, compared in constant time.
bool secretsEqual(std::string_view a, std::string_view b);
// Overwrites a secret's bytes before its memory is given back.
void wipeSecret(std::string& secret);
// The digest of a whole message (SHA-256), for recognising exact repeats.
std::string messageDigest(std::string_view message);

// Key material or a passphrase: a string whose bytes are overwritten (OpenSSL's cleanse) before its
// memory is let go or taken for another value.
class SecretString : public std::string {
public:
    SecretString() = default;
    SecretString(std::string bytes) : std::string(std::move(bytes)) {}
    SecretString(std::string_view bytes) : std::string(bytes) {}
    SecretString(const char* bytes) : std::string(bytes) {}
    SecretString(const SecretString& other) : std::string(other) {}
    SecretString(SecretString&& other) noexcept : std::string(std::move(other)) {}
    ~SecretString() { wipeSecret(*this); }

    SecretString& operator=(const SecretString& other)
    {
        if (this != &other) {
            wipeSecret(*this);
            std::string::operator=(other);
        }
        return *this;
    }
    SecretString& operator=(SecretString&& other) noexcept
    {
        if (this != &other) {
            wipeSecret(*this);
            std::string::operator=(std::move(other));
        }
        return *this;
    }
    SecretString& operator=(std::string bytes)
    {
        wipeSecret(*this);
        std::string::operator=(std::move(bytes));
        return *this;
    }
    void wipe() { wipeSecret(*this); }
};
