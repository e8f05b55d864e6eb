// A person adds a page to watch from the browser alone: headless Chromium, driven
// over its DevTools pipe, clicks through the web view served on loopback, from a
// page's address to its articles on the front page. Screenshots of each step at a
// desktop and a phone width land in the build folder, to be looked at.

#include <gtest/gtest.h>

#include <filesystem>

#include "store/database.h"
#include "store/read_rows.h"
#include "tests/support/browser_probe.h"
#include "tests/support/devtools_tab.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_database.h"
#include "web/database_identity.h"
#include "web/http_server.h"
#include "web/web_site.h"

namespace vela {
namespace {

// A UTF-8 board of twelve threads, newest first, under a navigation bar.
std::string WeeklyBoard() {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>周报板</title></head><body>"
        "<div id=\"nav\"><a href=\"/\">首页</a> <a href=\"/help\">帮助</a></div>"
        "<ul class=\"threads\">\r\n";
    for (int i = 12; i >= 1; --i) {
        const std::string n = std::to_string(100 + i);
        page += "<li id=" + n + "><a href=\"/t/" + n + "\">第 " + n +
                " 期周报：本周讨论汇总</a></li>\r\n";
    }
    return page + "</ul><p class=\"foot\">共 12 帖</p></body></html>";
}

std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// Sets the value of the field `selector`, as typing into it would.
std::string Type(const std::string& selector, const std::string& value) {
    return "(() => { const f = document.querySelector(" + Quoted(selector) +
           "); f.value = " + Quoted(value) + "; return f.value; })()";
}

// Presses the button or follows the link `selector`.
std::string Press(const std::string& selector) {
    return "document.querySelector(" + Quoted(selector) + ").click()";
}

std::string Text(test::DevToolsTab& tab, const std::string& selector = "main") {
    const auto text = tab.Evaluate("(document.querySelector(" + Quoted(selector) +
                                   ") || {innerText: ''}).innerText");
    return text.is_string() ? text.get<std::string>() : std::string();
}

std::string Cell(Database& db, const std::string& sql) {
    const TextTable rows = test::QueryRows(db, BoundSql{sql, {}});
    return rows.empty() || rows[0].empty() ? std::string("?") : rows[0][0];
}

class BrowserWalk : public ::testing::Test {
protected:
    // Screenshots of the page as it stands at a desktop and a phone width; on the
    // phone nothing may need sideways scrolling.
    void Shoot(const std::string& step) {
        const std::string dir = VELA_SCREENSHOT_DIR;
        ASSERT_TRUE(tab->Screenshot(dir + "/walk_" + step + "_phone.png", 390, true))
            << tab->error();
        EXPECT_LE(tab->ContentWidth(), 390) << step << " is wider than a phone";
        ASSERT_TRUE(tab->Screenshot(dir + "/walk_" + step + "_desktop.png", 1280, false))
            << tab->error();
    }

    test::TestDatabaseFile file;
    std::unique_ptr<test::DevToolsTab> tab;
};

TEST_F(BrowserWalk, APageIsAddedFromItsAddressCheckedAndItsArticlesShown) {
    VELA_REQUIRE_BROWSER();
    const std::string board = WeeklyBoard();
    test::LoopbackHttpServer pages([&](const std::string&) {
        return test::CannedReply{
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
            std::to_string(board.size()) + "\r\nConnection: close\r\n\r\n" + board};
    });
    const std::string address = pages.Url("/forum/weekly");

    Database db;
    ASSERT_TRUE(db.OpenDatabase(file.path(), false));
    ReadConnections reader(file.path());
    CheckBoard checks;
    // As on a home server: a token, given once at the sign-in page.
    const std::string token = "walk-through-token-5f2c";
    SiteSettings settings{token, PathIdentity(file.path()), "127.0.0.1", {}};
    settings.writer = &db;
    settings.channelFile = file.dir() + "/notify.conf";
    WebSite site(reader, checks, std::move(settings));
    HttpServer server([&site](const WebRequest& request) { return site.Answer(request); });
    std::string error;
    ASSERT_TRUE(server.Listen("127.0.0.1", 0, error)) << error;
    server.Start(2);
    const std::string web = "http://127.0.0.1:" + std::to_string(server.Port());

    tab = std::make_unique<test::DevToolsTab>(FindProgram("chromium"), file.dir() + "/profile");
    ASSERT_TRUE(tab->ok()) << tab->error();

    ASSERT_TRUE(tab->Navigate(web + "/schemes")) << tab->error();
    EXPECT_NE(Text(*tab).find("需要登录"), std::string::npos) << Text(*tab);
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("main a[href='/signin']"))) << tab->error();
    tab->Evaluate(Type("#token", token));
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("form[action='/signin'] button")))
        << tab->error();
    EXPECT_EQ(tab->Url(), web + "/");

    // No scheme yet; 添加 leads to the page that starts from an address.
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("nav a[href='/schemes']"))) << tab->error();
    EXPECT_NE(Text(*tab).find("没有方案。"), std::string::npos) << Text(*tab);
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("a.button[href='/schemes/new']")))
        << tab->error();
    EXPECT_EQ(tab->Url(), web + "/schemes/new");

    // The address alone; the proposer's candidate is listed with its first titles.
    EXPECT_EQ(tab->Evaluate(Type("#f-address", address)), address);
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("form[action='/schemes/new'] button.primary")))
        << tab->error();
    const std::string candidates = Text(*tab);
    EXPECT_NE(candidates.find("候选列表"), std::string::npos) << candidates;
    EXPECT_NE(candidates.find("12 条"), std::string::npos) << candidates;
    EXPECT_NE(candidates.find("第 112 期周报：本周讨论汇总"), std::string::npos) << candidates;
    Shoot("2_candidates");

    // Choosing the first fills the scheme form with it.
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("ol.candidates > li:first-child button")))
        << tab->error();
    EXPECT_EQ(tab->Evaluate("document.querySelector('#f-url').value"), address);
    EXPECT_EQ(tab->Evaluate("document.querySelector('label[for=f-pattern]').innerText"),
              "正则匹配");

    // A name and one excluded keyword; 规则测试 shows every match and the one dropped.
    tab->Evaluate(Type("#f-name", "周报板"));
    tab->Evaluate(Type("#f-exclude", "第 105 期"));
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("button[name=do][value=test]"))) << tab->error();
    const std::string tested = Text(*tab);
    EXPECT_NE(tested.find("匹配 12 条，其中 1 条被关键词排除"), std::string::npos) << tested;
    EXPECT_EQ(tab->Evaluate("document.querySelectorAll('li.dropped').length"), 1);
    EXPECT_EQ(tab->Evaluate("document.querySelector('#f-name').value"), "周报板");
    Shoot("3_rule_test");

    // 保存: the scheme is stored and listed, ticked as the window saves a new one.
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("button[name=do][value=save]"))) << tab->error();
    EXPECT_EQ(tab->Url(), web + "/schemes");
    ASSERT_EQ(Cell(db, "select count(*) from rule"), "1");
    const std::string id = Cell(db, "select id from rule");
    EXPECT_EQ(Cell(db, "select url from rule"), address);
    EXPECT_EQ(Cell(db, "select isdo from rule"), "1");
    EXPECT_NE(Text(*tab).find("周报板"), std::string::npos);

    // 取消勾选 and 勾选 again, then 立即检查: eleven articles stored, the dropped
    // one not.
    const std::string tick = Press("form[action='/schemes/" + id + "/tick'] button");
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(tick)) << tab->error();
    EXPECT_EQ(Cell(db, "select isdo from rule"), "0");
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(tick)) << tab->error();
    EXPECT_EQ(Cell(db, "select isdo from rule"), "1");
    EXPECT_NE(Text(*tab).find("已勾选方案 周报板"), std::string::npos) << Text(*tab);
    ASSERT_TRUE(
        tab->EvaluateAndWaitForPage(Press("form[action='/schemes/" + id + "/check'] button")))
        << tab->error();
    const std::string checked = Text(*tab);
    EXPECT_NE(checked.find("存入 11 篇新文章"), std::string::npos) << checked;
    EXPECT_EQ(tab->Evaluate("document.querySelector('td[data-label=\"上次检查\"] time').innerText"),
              "刚刚");
    EXPECT_EQ(Cell(db, "select count(*) from info where planid='" + id + "'"), "11");
    EXPECT_EQ(Cell(db, "select count(*) from info where title like '%105%'"), "0");
    Shoot("4_checked");

    // The front page lists them, newest first, each a link to its thread.
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("header a.brand"))) << tab->error();
    EXPECT_EQ(tab->Evaluate("document.querySelectorAll('tr[id^=a]').length"), 11);
    EXPECT_EQ(tab->Evaluate("document.querySelector('tr[id^=a] a').innerText"),
              "第 112 期周报：本周讨论汇总");
    EXPECT_EQ(tab->Evaluate("document.querySelector('tr[id^=a] a').href"), pages.Url("/t/112"));
    Shoot("5_articles");

    // 退出登录 on the schemes page: the browser must sign in again.
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("nav a[href='/schemes']"))) << tab->error();
    ASSERT_TRUE(tab->EvaluateAndWaitForPage(Press("form[action='/signout'] button")))
        << tab->error();
    EXPECT_EQ(tab->Url(), web + "/signin");
    EXPECT_NE(Text(*tab).find("已退出登录。"), std::string::npos) << Text(*tab);
    ASSERT_TRUE(tab->Navigate(web + "/schemes")) << tab->error();
    EXPECT_NE(Text(*tab).find("需要登录"), std::string::npos) << Text(*tab);
    EXPECT_TRUE(tab->ok()) << tab->error();
}

}  // namespace
}  // namespace vela
