// Channel URLs, masking, the escaping functions and the split of a message.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "notify/channel_secrets.h"
#include "notify/channel_url.h"
#include "notify/json_request.h"
#include "notify/message_split.h"
#include "notify/notify_message.h"
#include "notify/service_table.h"
#include "notify/service_url.h"
#include "notify/text_escape.h"

namespace vela {
namespace {

TEST(ChannelUrl, TakesEachFormApart) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* user;
        const char* password;
        const char* authority;
        const char* host;
        int port;
        std::vector<std::string> path;
        const char* to;
    };
    const Case cases[] = {
        {" mailtos://me%40x.example:p%40ss:w@smtp.example:465?to=a@b.example ",
         "mailtos",
         "me@x.example",
         "p@ss:w",
         "smtp.example:465",
         "smtp.example",
         465,
         {},
         "a@b.example"},
        {"tgram://123456:ABC-def/-100200/300",
         "tgram",
         "",
         "",
         "123456:ABC-def",
         "123456:ABC-def",
         0,
         {"-100200", "300"},
         ""},
        {"json://127.0.0.1:8080/hook//in?x=1#frag",
         "json",
         "",
         "",
         "127.0.0.1:8080",
         "127.0.0.1",
         8080,
         {"hook", "in"},
         ""},
        {"NTFY://user:pw@[::1]:81/topic",
         "ntfy",
         "user",
         "pw",
         "[::1]:81",
         "::1",
         81,
         {"topic"},
         ""},
        {"wecombot://k%2Fey", "wecombot", "", "", "k/ey", "k/ey", 0, {}, ""},
        {"json://h.example/y  # the team's",
         "json",
         "",
         "",
         "h.example",
         "h.example",
         0,
         {"y"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ChannelUrl url;
        std::string error;
        ASSERT_TRUE(ParseChannelUrl(c.text, url, error)) << error;
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.user, c.user);
        EXPECT_EQ(url.password, c.password);
        EXPECT_EQ(url.authority, c.authority);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.path, c.path);
        EXPECT_EQ(url.Query("TO"), c.to);
    }
    for (const char* bad : {"", "mailto:a@b", "://x", "js on://x", "json://h:70000/",
                            "json://h/\x01", "json://[::1]:x/"}) {
        ChannelUrl url;
        std::string error;
        EXPECT_FALSE(ParseChannelUrl(bad, url, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ChannelUrl, MaskingHidesEverySecret) {
    struct Case {
        const char* text;
        const char* masked;
        std::vector<std::string> secrets;  // none appears in any shown form
    };
    const Case cases[] = {
        {"mailto://me:hunter22@smtp.example?to=a@b.example",
         "mailto://me:****@smtp.example?to=a@b.example",
         {"hunter22"}},
        {"tgram://123456:SECRETTOKEN/42", "tgram://****/42", {"123456:SECRETTOKEN"}},
        {"dingtalk://tok123?secret=SECabc", "dingtalk://****?secret=****", {"tok123", "SECabc"}},
        {"feishu://hook-token?secret=s3cr3t", "feishu://****?secret=****", {"s3cr3t"}},
        {"discord://1234/webhooktoken", "discord://1234/****", {"webhooktoken"}},
        {"wecombot://thekey", "wecombot://****", {"thekey"}},
        // An ntfy topic is all it takes to read and write it.
        {"ntfys://u:pw123@ntfy.example/alerts",
         "ntfys://u:****@ntfy.example/****",
         {"pw123", "alerts"}},
        {"ntfy://mytopic42", "ntfy://****", {"mytopic42"}},
        // A webhook's token in its path: long, or letters and digits mixed.
        {"json://h.example/hook/a1b2c3d4", "json://h.example/hook/****", {"a1b2c3d4"}},
        {"jsons://h.example/services/T0001/B0002/abcdefghijklmnopqrst",
         "jsons://h.example/services/T0001/B0002/****",
         {"abcdefghijklmnopqrst"}},
        {"json://h.example/api/v2/hook?x=1", "json://h.example/api/v2/hook?x=1", {}},
        // Query values named like a secret, the name's case ignored, as written
        // in the URL and decoded.
        {"json://h.example/hook?ApiKey=k3y9&api_key=k4y9&API-KEY=k5y9&x=1&private_key=k6y9",
         "json://h.example/hook?ApiKey=****&api_key=****&API-KEY=****&x=1&private_key=****",
         {"k3y9", "k4y9", "k5y9", "k6y9"}},
        {"json://h.example/"
         "h?auth=Au1&Authorization=Au2&token=To1&access_token=To2&X-Auth-Token=To3",
         "json://h.example/h?auth=****&Authorization=****&token=****&access_token=****&"
         "X-Auth-Token=****",
         {"Au1", "Au2", "To1", "To2", "To3"}},
        {"json://h.example/h?SECRET=Se1&password=Pa1&Key=Ke1&sig=Si1&sign=Si2&signature=Si3",
         "json://h.example/h?SECRET=****&password=****&Key=****&sig=****&sign=****&signature=****",
         {"Se1", "Pa1", "Ke1", "Si1", "Si2", "Si3"}},
        {"json://h.example/h?key=a%2fb%2Fc", "json://h.example/h?key=****", {"a/b/c", "a%2fb%2Fc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ChannelUrl url;
        std::string error;
        ASSERT_TRUE(ParseChannelUrl(c.text, url, error));
        EXPECT_EQ(MaskedChannel(url), c.masked);
        EXPECT_EQ(MaskedChannelText(c.text), c.masked);
        std::string line = std::string("failed at ") + c.text + ":";
        for (const std::string& secret : c.secrets) line += " " + secret;
        const std::string hidden = HideSecrets(line, url);
        EXPECT_NE(hidden.find(c.masked), std::string::npos) << hidden;
        for (const std::string& secret : c.secrets) {
            EXPECT_EQ(hidden.find(secret), std::string::npos) << hidden;
            EXPECT_EQ(std::string(c.masked).find(secret), std::string::npos) << secret;
        }
    }
    // Hosts: a name or an address, never a token or a decoded separator.
    for (const auto& [text, ok] :
         std::vector<std::pair<const char*, bool>>{{"json://[::1]:8080/x", true},
                                                   {"json://h.example/x", true},
                                                   {"json://a:b/x", false},
                                                   {"json://a%2Fb/x", false},
                                                   {"json://%5B::1%5D/x", false}}) {
        ChannelUrl url;
        std::string error;
        ASSERT_TRUE(ParseChannelUrl(text, url, error)) << text;
        EXPECT_EQ(kJsonService.check(url, error), ok) << text;
    }
    ChannelUrl v6;
    std::string error;
    ASSERT_TRUE(ParseChannelUrl("jsons://[::1]:8443/a%20b", v6, error));
    EXPECT_EQ(WebAddress(v6, true), "https://[::1]:8443/a%20b");
    // A text that does not parse shows only its scheme.
    EXPECT_EQ(MaskedChannelText("tgram://tok\x01en/1"), "tgram://****");
}

// Every format keeps a hostile title as text: no link, tag, mention or markup of
// its own survives escaping.
TEST(TextEscape, HostileTitlesStayText) {
    const std::string hostile = "<b>x</b> [a](http://evil) @all **b** `c` # h & \"q' \x01\n";
    EXPECT_EQ(EscapeHtml(hostile),
              "&lt;b&gt;x&lt;/b&gt; [a](http://evil) @all **b** `c` # h &amp; &quot;q&#39;   ");
    EXPECT_EQ(EscapeRobotMarkdown(hostile),
              "＜b＞x＜/b＞ ［a］（http://evil） ＠all ＊＊b＊＊ ｀c｀ ＃ h ＆ \"q'   ");
    EXPECT_EQ(EscapeTagText("<at user_id=\"all\">&"), "＜at user_id=\"all\"＞＆");
    EXPECT_EQ(EscapeDiscord("@everyone [a](b) *x*"), "\\@everyone \\[a\\]\\(b\\) \\*x\\*");
    EXPECT_EQ(PlainLine("a\r\nb\tc"), "a  b c");
    // A link can neither end its markup early nor carry any.
    EXPECT_EQ(EncodeLink("http://x/a b)<\"'>中"), "http://x/a%20b%29%3C%22%27%3E%E4%B8%AD");
    EXPECT_TRUE(IsHttpLink("HTTPS://x"));
    EXPECT_FALSE(IsHttpLink("javascript:alert(1)"));
}

// Every JSON body is dumped in one place, whatever its texts hold: quotes, a
// backslash, control characters, and malformed UTF-8 as U+FFFD (never a throw).
TEST(JsonRequest, ABodyCarriesAnyText) {
    const ServiceRequest request = JsonPost("http://h.example/", {{"t", "a\"b\\c\nd\x01\xff"}});
    EXPECT_EQ(request.http.body, "{\"t\":\"a\\\"b\\\\c\\nd\\u0001\xEF\xBF\xBD\"}");
    EXPECT_EQ(nlohmann::json::parse(request.http.body)["t"], "a\"b\\c\nd\x01\xEF\xBF\xBD");
    EXPECT_EQ(request.http.headers,
              std::vector<std::string>{"Content-Type: application/json; charset=utf-8"});
}

TEST(TextEscape, ShortensAtCharacterBoundaries) {
    // Five Chinese characters, 3 bytes each, and "…" (3 bytes).
    const std::string text = "一二三四五";
    EXPECT_EQ(EscapedPrefix(text, &PlainLine, LengthUnit::Bytes, 15), text);
    EXPECT_EQ(EscapedPrefix(text, &PlainLine, LengthUnit::Bytes, 14), "一二三…");
    EXPECT_EQ(EscapedPrefix(text, &PlainLine, LengthUnit::Utf16, 3), "一二…");
    // An escape is never cut in half.
    EXPECT_EQ(EscapedPrefix("a&b", &EscapeHtml, LengthUnit::Bytes, 6), "a…");
    EXPECT_EQ(TextLength("😀a", LengthUnit::Utf16), 3u);
}

std::string DecodeBase64(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string::npos) continue;  // line breaks, '=' padding
        bits = bits << 6 | static_cast<unsigned>(value);
        if ((count += 6) >= 8) out += static_cast<char>(bits >> (count -= 8) & 0xFF);
    }
    return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A forum link with a query: '&' stays, '<' and '>' are percent-encoded where
// markup could read them (as a browser sends them anyway); the title around it
// is escaped as each service's text.
TEST(ServiceLinks, ALinkWithAQueryGoesOutWholeInEveryService) {
    const std::string link = "http://bbs.example/forum.php?mod=viewthread&tid=1042&q=<b>";
    const std::string encoded = "http://bbs.example/forum.php?mod=viewthread&tid=1042&q=%3Cb%3E";
    NotifyMessage message = CycleMessage({{"1", "论坛 & <x>", "标题 a&b <i>", link, "", "t"}});
    using Json = nlohmann::json;
    // The text a reader sees (JSON parsed, HTML entities read), and the link in it
    // between the characters that frame it.
    struct Case {
        const char* channel;
        std::string (*text)(const ServiceRequest& request);
        std::string framed;
    };
    const Case cases[] = {
        {"json://h.example/x",
         [](const ServiceRequest& r) {
             const Json body = Json::parse(r.http.body);
             return "[" + body["articles"][0]["link"].get<std::string>() + "]\n" +
                    body["body"].get<std::string>() + "\n";
         },
         "[" + link + "]\n"},
        {"json://h.example/x",
         [](const ServiceRequest& r) {
             return Json::parse(r.http.body)["body"].get<std::string>();
         },
         "\n" + link},
        {"ntfy://topic",
         [](const ServiceRequest& r) {
             return Json::parse(r.http.body)["message"].get<std::string>() + "\n";
         },
         "\n" + link + "\n"},
        {"ntfy://topic",
         [](const ServiceRequest& r) {
             return "[" + Json::parse(r.http.body)["click"].get<std::string>() + "]";
         },
         "[" + encoded + "]"},
        {"tgram://1:A/7",
         [](const ServiceRequest& r) {
             std::string text = Json::parse(r.http.body)["text"];
             for (const auto& [entity, c] : {std::pair<const char*, const char*>{"&lt;", "<"},
                                             {"&gt;", ">"},
                                             {"&quot;", "\""},
                                             {"&#39;", "'"},
                                             {"&amp;", "&"}}) {
                 text = Replaced(text, entity, c);
             }
             return text;
         },
         "href=\"" + encoded + "\""},
        {"wecombot://k",
         [](const ServiceRequest& r) {
             return Json::parse(r.http.body)["markdown"]["content"].get<std::string>();
         },
         "(" + encoded + ")"},
        {"dingtalk://t",
         [](const ServiceRequest& r) {
             return Json::parse(r.http.body)["markdown"]["text"].get<std::string>();
         },
         "(" + encoded + ")"},
        {"feishu://t",
         [](const ServiceRequest& r) {
             return Json::parse(r.http.body)["content"]["text"].get<std::string>() + "\n";
         },
         "\n" + encoded + "\n"},
        {"discord://1/t",
         [](const ServiceRequest& r) {
             return Json::parse(r.http.body)["content"].get<std::string>();
         },
         "<" + encoded + ">"},
        {"mailto://smtp.example?to=a@b.example",
         [](const ServiceRequest& r) {
             return DecodeBase64(r.smtp.message.substr(r.smtp.message.find("\r\n\r\n")));
         },
         "\r\n" + link + "\r\n"},
    };
    const ServiceEndpoints endpoints;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        ChannelUrl url;
        std::string error;
        ASSERT_TRUE(ParseChannelUrl(c.channel, url, error));
        const Service* service = FindService(url.scheme);
        ASSERT_NE(service, nullptr);
        const std::vector<ServiceRequest> requests =
            service->compose(url, message, {endpoints, 1700000000000});
        ASSERT_EQ(requests.size(), 1u);
        const std::string text = c.text(requests[0]);
        EXPECT_NE(text.find(c.framed), std::string::npos) << text;
        EXPECT_EQ(text.find("＆tid"), std::string::npos) << text;
    }
}

NotifyArticle Article(const std::string& scheme, const std::string& title,
                      const std::string& link) {
    return {scheme == "论坛" ? "1" : "2", scheme, title, link, "", "2026-12-11 2:00 01"};
}

std::string Line(const std::string& title, const std::string& link) { return title + " " + link; }
std::string Bracketed(const std::string& scheme) { return "[" + scheme + "]"; }
std::string Bold(const std::string& title) { return "*" + title + "*"; }

TEST(MessageSplit, GroupsBySchemeNewestFirst) {
    const NotifyMessage message = CycleMessage(
        {Article("论坛", "a1", "L1"), Article("新闻", "b1", "L2"), Article("论坛", "a2", "L3")});
    EXPECT_EQ(message.title, "发现 3 篇新文章");
    const TextFormat format{&PlainLine, &Bold, &Bracketed, &Line, "\n", LengthUnit::Bytes, 0};
    const std::vector<std::string> texts = SplitMessage(message, format);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "*发现 3 篇新文章*\n[论坛]\na2 L3\na1 L1\n\n[新闻]\nb1 L2");
}

TEST(MessageSplit, SplitsBetweenLinesWithinTheLimit) {
    std::vector<NotifyArticle> recorded;
    for (int i = 0; i < 40; ++i) {
        recorded.push_back(Article(i < 20 ? "论坛" : "新闻", "标题" + std::to_string(i),
                                   "http://x.example/" + std::to_string(i)));
    }
    // A title far beyond any limit, its link at the end.
    recorded.push_back(Article("新闻", std::string(3000, 'x') + "尾", "http://x.example/long"));
    const NotifyMessage message = CycleMessage(recorded);
    for (LengthUnit unit : {LengthUnit::Bytes, LengthUnit::Utf16}) {
        const TextFormat format{&PlainLine, &Bold, &Bracketed, &Line, "\n", unit, 300};
        const std::vector<std::string> texts = SplitMessage(message, format);
        ASSERT_GT(texts.size(), 3u);
        std::string joined;
        for (const std::string& text : texts) {
            EXPECT_LE(TextLength(text, unit), 300u) << text;
            EXPECT_EQ(text.rfind("*发现 41 篇新文章*\n", 0), 0u) << text;
            // Each text is whole UTF-8, each carried-on group names its scheme.
            EXPECT_EQ(PlainLine(text).size(), text.size());
            EXPECT_NE(text.find("["), std::string::npos) << text;
            joined += text;
        }
        for (int i = 0; i < 40; ++i) {
            const std::string link = "http://x.example/" + std::to_string(i);
            const std::string line = "标题" + std::to_string(i) + " " + link;
            const std::size_t at = joined.find(line);
            ASSERT_NE(at, std::string::npos) << link;
            const std::size_t after = at + line.size();
            EXPECT_TRUE(after == joined.size() || joined[after] == '\n' || joined[after] == '*')
                << link;
        }
        // The long title is shortened; its link stays whole.
        EXPECT_NE(joined.find("x… http://x.example/long"), std::string::npos);
    }
}

}  // namespace
}  // namespace vela
