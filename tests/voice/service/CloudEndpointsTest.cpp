#include "main/voice/service/CloudEndpoints.h"

#include <gtest/gtest.h>

namespace murmeli::voice {

namespace {

QProcessEnvironment withOverride(const char* value)
{
    QProcessEnvironment environment;
    if (value) {
        environment.insert(QStringLiteral("MURMELI_CLOUD_URL"), QString::fromUtf8(value));
    }
    return environment;
}

TEST(CloudEndpointsTest, TheVariablePointsAtAnotherWorkerOnlyWhenItIsAnHttpAddress)
{
    const QString builtIn = QStringLiteral("https://api.murmeli.cloud");
    struct Row {
        const char* value;
        QString base;
        bool reportedIgnored;
    };
    const Row rows[] = {
        { nullptr, builtIn, false },
        { "", builtIn, false },
        { "http://127.0.0.1:8787", QStringLiteral("http://127.0.0.1:8787"), false },
        { " http://127.0.0.1:8787// ", QStringLiteral("http://127.0.0.1:8787"), false },
        { "https://staging.example.org/speech", QStringLiteral("https://staging.example.org/speech"), false },
        { "127.0.0.1:8787", builtIn, true },
        { "ftp://example.org", builtIn, true },
        { "http://user:secret@example.org", builtIn, true },
        { "http://example.org/?x=1", builtIn, true },
        { "http://exa mple.org", builtIn, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        const QProcessEnvironment environment = withOverride(row.value);
        EXPECT_EQ(CloudEndpoints::defaultBaseURL(environment), row.base);
        EXPECT_EQ(CloudEndpoints::ignoredOverride(environment).has_value(), row.reportedIgnored);
    }
}

} // namespace
} // namespace murmeli::voice
