// Signatures of version files: Ed25519 over the file's exact bytes, published beside the file in the
// resource store under its store name + ".sig" (docs/formats/version-signature.md).
//
// The signature file holds the 64 signature bytes as 128 lower-case hexadecimal digits (a line feed may
// follow). Public keys are 32 bytes, written as 64 hexadecimal digits (the release setting); private keys
// are PEM files (PKCS #8) as OpenSSL writes them.
#pragma once

#include <string>
#include <string_view>

namespace HotFixSignature {

// The store name of a version file's signature.
std::string SignatureName(const std::string& storeName);

// Empty when `signatureFile` is a valid signature of `bytes` under `publicKeyHex`; otherwise what failed
// ("the public key of the release settings is not 64 hexadecimal digits", "the signature file is not 128
// hexadecimal digits", "the signature does not match the file").
std::string Verify(std::string_view bytes, std::string_view signatureFile, std::string_view publicKeyHex);

// The signature file of `bytes` signed with the private key in `privateKeyPem`. Throws
// std::runtime_error when the key is not an Ed25519 private key.
std::string Sign(std::string_view bytes, std::string_view privateKeyPem);

// A fresh key pair: the private key as PEM and the public key as 64 hexadecimal digits.
struct KeyPair {
    std::string privateKeyPem;
    std::string publicKeyHex;
};
KeyPair GenerateKeyPair();
// The public key (64 hexadecimal digits) of a private key; throws std::runtime_error.
std::string PublicKeyOf(std::string_view privateKeyPem);

}  // namespace HotFixSignature
