// The browser sessions of the web view and the rules a form's POST is judged by.

#include "web/session_store.h"

#include <gtest/gtest.h>

#include "web/access_rules.h"

namespace vela {
namespace {

TEST(SessionStore, IsBoundedAndKeepsSignedInSessionsFromAFlood) {
    SessionStore store;
    const std::time_t start = 1'000'000;
    const auto in = store.Open(start);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->id.size(), 64u);
    EXPECT_NE(in->id, in->csrf);
    const auto signedIn = store.SignIn(in->id, start);
    ASSERT_TRUE(signedIn);
    EXPECT_FALSE(store.Find(in->id, start)) << "the id seen before signing in is worth nothing";
    // Anyone may open sessions through the sign-in form: they push out one
    // another, never the signed-in one.
    for (int i = 0; i < 3 * static_cast<int>(SessionStore::kMaxSessions); ++i) {
        ASSERT_TRUE(store.Open(start + 1 + i));
    }
    EXPECT_EQ(store.Size(), SessionStore::kMaxSessions);
    const auto found = store.Find(signedIn->id, start + 100);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->signedIn);
    EXPECT_EQ(found->csrf, signedIn->csrf);

    // A notice is shown once.
    store.SetNotice(signedIn->id, Notice{false, "done", std::vector<std::string>(80, "t"), "", ""});
    const auto notice = store.TakeNotice(signedIn->id);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->lines.size(), SessionStore::kNoticeLines + 1);
    EXPECT_FALSE(store.TakeNotice(signedIn->id));

    // Unused too long, or too old however used, a session ends.
    EXPECT_FALSE(store.Find(signedIn->id, start + 100 + SessionStore::kIdleSeconds + 1));
    const auto used = store.Open(start);
    ASSERT_TRUE(used);
    std::time_t now = start;
    while (now < start + SessionStore::kMaxAgeSeconds) {
        now += SessionStore::kIdleSeconds / 2;
        if (now <= start + SessionStore::kMaxAgeSeconds) {
            EXPECT_TRUE(store.Find(used->id, now));
        }
    }
    EXPECT_FALSE(store.Find(used->id, now + 1));
}

TEST(SessionStore, CookiesAndTheOriginOfAForm) {
    EXPECT_EQ(CookieValue("a=1; vela_session=abc; b=2", kSessionCookie), "abc");
    EXPECT_EQ(CookieValue("xvela_session=abc", kSessionCookie), "");
    EXPECT_EQ(CookieValue("", kSessionCookie), "");
    EXPECT_EQ(SessionCookie("abc", false), "vela_session=abc; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_TRUE(CameOverHttps("HTTPS"));
    EXPECT_TRUE(CameOverHttps("https, http"));
    EXPECT_FALSE(CameOverHttps("http"));
    EXPECT_FALSE(CameOverHttps(""));

    const struct {
        const char* origin;
        const char* host;
        bool own;
    } origins[] = {
        {"http://127.0.0.1:8571", "127.0.0.1:8571", true},
        {"HTTP://LOCALHOST:8571", "localhost:8571", true},
        {"https://vela.example", "vela.example", true},  // a proxy that ends TLS
        {"https://vela.example", "vela.example:443", true},
        {"http://[::1]:8571", "[::1]:8571", true},
        {"http://127.0.0.1:8572", "127.0.0.1:8571", false},
        {"http://evil.example", "127.0.0.1:8571", false},
        {"http://127.0.0.1:8571.evil.example", "127.0.0.1:8571", false},
        {"null", "127.0.0.1:8571", false},
        {"http://127.0.0.1:8571/", "127.0.0.1:8571", false},
        {"http://u@127.0.0.1:8571", "127.0.0.1:8571", false},
        {"ftp://127.0.0.1:8571", "127.0.0.1:8571", false},
        {"http://127.0.0.1:8571", "", false},
    };
    for (const auto& c : origins) {
        SCOPED_TRACE(std::string(c.origin) + " / " + c.host);
        EXPECT_EQ(OriginIsHost(c.origin, c.host), c.own);
    }
    EXPECT_TRUE(RefererIsHost("http://127.0.0.1:8571/schemes?x=1", "127.0.0.1:8571"));
    EXPECT_FALSE(RefererIsHost("http://127.0.0.1:8571@evil.example/", "127.0.0.1:8571"));
    EXPECT_FALSE(RefererIsHost("http://evil.example/?http://127.0.0.1:8571/", "127.0.0.1:8571"));
}

}  // namespace
}  // namespace vela
