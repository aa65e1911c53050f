#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace murmeli::test {

// A self-signed certificate for 127.0.0.1 (valid 2000 to 2100), made for these tests alone; its key guards nothing.
inline constexpr auto loopbackCertificatePem = R"(-----BEGIN CERTIFICATE-----
MIIBXDCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABMcrdQrqU1FtnKhk
6mn5MSbqo4UryZh9Z5ThuBrhj9SNmCwAe6Cp+cigTYo4pu387Bg5Pbr++jfwgmxE
zeN1qYKjQzBBMA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zAdBgNV
HQ4EFgQUj6lTpgxpfjxEoee8navONawITtIwCgYIKoZIzj0EAwIDSAAwRQIgR3u8
WkNYBIK/oSW0bOPmK+FxpeHZ5PGFOVYT1htxOu0CIQDRD1F9prwqlN8TaHFpAJ8C
jBfBPSy218VdkYadyHEh/A==
-----END CERTIFICATE-----
)";

inline constexpr auto loopbackKeyPem = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg/NZLVAZoXqkv0ZX1
1BjawuZkQN9ChGhrzEWti0LF3fOhRANCAATHK3UK6lNRbZyoZOpp+TEm6qOFK8mY
fWeU4bga4Y/UjZgsAHugqfnIoE2KOKbt/OwYOT26/vo38IJsRM3jdamC
-----END PRIVATE KEY-----
)";

inline QSslCertificate loopbackCertificate()
{
    return QSslCertificate(QByteArray(loopbackCertificatePem), QSsl::Pem);
}

/// What a TLS server on 127.0.0.1 presents: the certificate above and its key.
inline QSslConfiguration loopbackServerConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(loopbackCertificate());
    configuration.setPrivateKey(QSslKey(QByteArray(loopbackKeyPem), QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace murmeli::test
