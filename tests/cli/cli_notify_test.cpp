// The runner's notification channels as its users meet them: `run --notify`,
// notify.conf, `notify test` and `notify flush`, against loopback servers.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "store/database.h"
#include "tests/support/board_page.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_database.h"

namespace vela {
namespace {

using test::CannedReply;
using test::ChildOutcome;
using test::LoopbackHttpServer;
using test::SimpleResponse;

std::string Body(const std::string& request) {
    const std::size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

class CliNotifyTest : public ::testing::Test {
protected:
    CliNotifyTest()
        : board([this](const std::string&) {
              std::lock_guard lock(mutex);
              return CannedReply{SimpleResponse("200 OK", page)};
          }),
          hook([this](const std::string&) {
              std::lock_guard lock(mutex);
              if (refuse) return CannedReply{SimpleResponse("503 Service Unavailable", "busy")};
              return CannedReply{SimpleResponse("200 OK", R"({"ok":true})")};
          }) {
        db.OpenDatabase(file.path(), false);
        config = file.dir() + "/config";
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("VELA_NOTIFY_TGRAM_URL", hook.Url("").c_str(), 1);
        // A board whose newest title has an apostrophe, stored as it is.
        db.ExecSql(
            "insert into rule(code,name,url,cookie,ua,arttile,buquan,regular,before,after,tindex,"
            "uindex,oindex,isdo,lastid,type) values('1','board','" +
            board.Url("/board") +
            "','','TestAgent','','http://bbs.example[2]','<li id=(\\d+)><a href=\"(.*?)\">"
            "(.*?)</a>','<ul>','</ul>','3','1','1','1','0','0')");
    }

    void WriteChannels(const std::string& text, mode_t mode) {
        std::filesystem::create_directories(config + "/vela");
        test::WriteFile(config + "/vela", "notify.conf", text);
        ::chmod((config + "/vela/notify.conf").c_str(), mode);
    }

    // The messages waiting in the outbox beside the database.
    int PendingFiles() {
        int count = 0;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(file.path() + ".outbox", error)) {
            count += entry.path().extension() == ".msg";
        }
        return count;
    }

    ChildOutcome Cli(const std::vector<std::string>& args) {
        return test::RunChild(VELA_CLI, args, file.dir());
    }

    std::mutex mutex;
    std::string page =
        "<ul><li id=2><a href=\"/t/2\">Tom's news</a></li>"
        "<li id=1><a href=\"/t/1\">First</a></li></ul>";
    bool refuse = false;
    test::TestDatabaseFile file;
    Database db;
    std::string config;
    LoopbackHttpServer board;
    LoopbackHttpServer hook;
};

TEST_F(CliNotifyTest, RunSendsTheCycleToEveryChannelAsStored) {
    WriteChannels("# my channels\n\ntgram://1:FILETOKEN/7\n", 0600);
    const ChildOutcome run = Cli({"run", "--once", "--db", file.path(), "--notify",
                                  "json://" + hook.Url("/hook").substr(7)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> requests = hook.Requests();
    ASSERT_EQ(requests.size(), 2u);
    std::string jsonBody, telegramBody;
    for (const std::string& request : requests) {
        (test::RequestTarget(request) == "/hook" ? jsonBody : telegramBody) = Body(request);
    }
    const nlohmann::json json = nlohmann::json::parse(jsonBody);
    EXPECT_EQ(json["title"], "发现 2 篇新文章");
    ASSERT_EQ(json["articles"].size(), 2u);
    EXPECT_EQ(json["articles"][0]["title"], "Tom's news");
    EXPECT_EQ(json["articles"][0]["link"], "http://bbs.example/t/2");
    EXPECT_EQ(json["articles"][0]["scheme"], "board");
    EXPECT_EQ(json["articles"][1]["title"], "First");
    EXPECT_NE(telegramBody.find("Tom&#39;s news"), std::string::npos) << telegramBody;
    EXPECT_EQ(PendingFiles(), 0);
}

// Clean titles: what the page marks up and escapes reaches the runner's lines,
// the feed and a channel as a person reads it, not as the page source has it.
TEST_F(CliNotifyTest, CleanTitlesAreReadAsTextEverywhere) {
    {
        std::lock_guard lock(mutex);
        page =
            "<ul><li id=2><a href=\"/t/2\">官方&amp;玩家</a></li>"
            "<li id=1><a href=\"/t/1\"><font color=red>置顶</font>公告</a></li></ul>";
    }
    ASSERT_TRUE(db.ExecSql("update rule set code='0'"));
    ASSERT_TRUE(
        db.ExecSql("insert into rule_field(id,include,exclude,clean_titles) "
                   "values(1,'','','1')"));
    const ChildOutcome run = Cli({"run", "--once", "--json", "--db", file.path(), "--notify",
                                  "json://" + hook.Url("/hook").substr(7)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> printed;
    for (const std::string& line : test::Lines(run.out)) {
        printed.push_back(nlohmann::json::parse(line)["title"]);
    }
    const std::vector<std::string> read = {"置顶公告", "官方&玩家"};  // stored oldest first
    EXPECT_EQ(printed, read);

    const std::vector<std::string> requests = hook.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const nlohmann::json message = nlohmann::json::parse(Body(requests[0]));
    ASSERT_EQ(message["articles"].size(), 2u);
    EXPECT_EQ(message["articles"][0]["title"], read[1]);
    EXPECT_EQ(message["articles"][1]["title"], read[0]);

    const ChildOutcome feed = Cli({"feed", "--db", file.path()});
    EXPECT_EQ(feed.exitCode, 0) << feed.err;
    EXPECT_NE(feed.out.find("<title>置顶公告</title>"), std::string::npos) << feed.out;
    EXPECT_NE(feed.out.find("<title>官方&amp;玩家</title>"), std::string::npos) << feed.out;
    EXPECT_EQ(feed.out.find("font"), std::string::npos) << feed.out;
}

TEST_F(CliNotifyTest, ARefusedMessageWaitsAndIsFlushedOnce) {
    WriteChannels("tgram://1:SECRETTOKEN/7\n", 0644);
    refuse = true;
    ChildOutcome run = Cli({"run", "--once", "--db", file.path()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // One warning about the file, one line for the failure; no token anywhere.
    EXPECT_NE(run.err.find("can be read by other users"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tgram://****/7: HTTP status 503"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("SECRETTOKEN"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("SECRETTOKEN"), std::string::npos);
    ASSERT_EQ(hook.Requests().size(), 1u);
    EXPECT_EQ(PendingFiles(), 1);

    {
        std::lock_guard lock(mutex);
        refuse = false;
    }
    ChildOutcome flush = Cli({"notify", "flush", "--db", file.path()});
    EXPECT_EQ(flush.exitCode, 0) << flush.err;
    EXPECT_EQ(flush.out, "delivered 1 message(s)\n");
    flush = Cli({"notify", "flush", "--db", file.path()});
    EXPECT_EQ(flush.out, "delivered 0 message(s)\n");
    const std::vector<std::string> requests = hook.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Body(requests[0]), Body(requests[1]));
}

TEST_F(CliNotifyTest, NotifyTestSaysWhichChannelFailedAndWhy) {
    WriteChannels("tgram://1:A/7\njson://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) +
                      "/x\nnope://what\n",
                  0600);
    const ChildOutcome test = Cli({"notify", "test"});
    EXPECT_EQ(test.exitCode, 1);
    EXPECT_EQ(test.out, "sent\ttgram://****/7\n");
    EXPECT_NE(test.err.find("json://127.0.0.1:"), std::string::npos) << test.err;
    EXPECT_NE(test.err.find("unknown channel type 'nope'"), std::string::npos) << test.err;
    ASSERT_EQ(hook.Requests().size(), 1u);
    EXPECT_NE(Body(hook.Requests()[0]).find("vela 测试通知"), std::string::npos);

    const ChildOutcome one = Cli({"notify", "test", "tgram://1:A/8"});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.out, "sent\ttgram://****/8\n");
}

// A channel no service takes is found before the cycle fetches anything: exit 2,
// the channel named masked, no page asked for, nothing stored (its articles
// would reach no channel); for `run` (--notify and notify.conf) and for
// `serve --every` (notify.conf).
TEST_F(CliNotifyTest, ABadChannelIsRefusedBeforeAnythingIsFetched) {
    struct Case {
        const char* conf;    // notify.conf, or nullptr
        const char* notify;  // --notify, or nullptr
        const char* named;   // in the error line
    };
    const Case cases[] = {
        {nullptr, "bogus://x", "bogus://x: unknown channel type 'bogus'"},
        {nullptr, "mailto://me:SECRET@127.0.0.1?to=not%20an%20address",
         "a recipient's address is not a plain address"},
        {"tgram://1:SECRET/7\nnope://what\n", nullptr, "nope://what: unknown channel type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        WriteChannels(c.conf ? c.conf : "", 0600);
        for (std::vector<std::string> args : {std::vector<std::string>{"run", "--once"},
                                              {"run", "--every=10"},
                                              {"serve", "--every=10", "--listen", "127.0.0.1:0"}}) {
            args.insert(args.end(), {"--db", file.path()});
            // `serve` has notify.conf alone.
            if (c.notify && args[0] == "serve") continue;
            if (c.notify) args.insert(args.end(), {"--notify", c.notify});
            const ChildOutcome run = Cli(args);
            EXPECT_EQ(run.exitCode, 2) << args[0];
            EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("SECRET"), std::string::npos) << run.err;
        }
    }
    EXPECT_TRUE(board.Requests().empty());
    EXPECT_EQ(test::QueryRows(db, "select count(*) from info"), (TextTable{{"0"}}));
}

// The titles of every article the json channel received, a message sent twice
// counted once.
std::set<std::string> ReceivedTitles(const std::vector<std::string>& requests) {
    std::set<std::string> titles;
    for (const std::string& request : requests) {
        const nlohmann::json body = nlohmann::json::parse(Body(request), nullptr, false);
        if (!body.is_object() || !body.contains("articles")) continue;
        for (const auto& article : body["articles"]) titles.insert(article["title"]);
    }
    return titles;
}

// Runs killed by SIGKILL at several moments of their cycle (after some schemes
// were stored, and while the channel takes the message) lose no article: after
// `notify flush` and one normal run every stored article reached the channel.
TEST(CliNotifyKillTest, EveryStoredArticleReachesTheChannelWhateverIsKilledWhen) {
    constexpr int kSchemes = 4;
    test::TestDatabaseFile file;
    ::setenv("XDG_CONFIG_HOME", (file.dir() + "/config").c_str(), 1);
    std::mutex mutex;
    std::condition_variable opened;
    int articles = 0;      // per scheme on the page, newest first
    int servedFreely = 0;  // schemes whose page is served at once; the rest wait
    bool gateOpen = true;
    test::ChildProcess* killOnDelivery = nullptr;
    LoopbackHttpServer board([&](const std::string& request) {
        const std::string target = test::RequestTarget(request);
        const int scheme = std::atoi(target.c_str() + target.rfind('/') + 1);
        std::unique_lock lock(mutex);
        if (scheme > servedFreely) {
            opened.wait_for(lock, std::chrono::seconds(20), [&] { return gateOpen; });
        }
        std::string page = "<ul>";
        for (int id = articles; id >= 1; --id) {
            const std::string n = std::to_string(id);
            page += "<li id=" + n + "><a href=\"/t/" + n + "\">S" + std::to_string(scheme) + " T" +
                    n + "</a></li>";
        }
        return CannedReply{SimpleResponse("200 OK", page + "</ul>")};
    });
    LoopbackHttpServer hook([&](const std::string&) {
        std::lock_guard lock(mutex);
        // The channel took the message; the runner dies before it hears so.
        if (killOnDelivery) std::exchange(killOnDelivery, nullptr)->Signal(SIGKILL);
        return CannedReply{SimpleResponse("200 OK", "{}")};
    });
    Database db;
    ASSERT_TRUE(db.OpenDatabase(file.path(), false));
    for (int scheme = 1; scheme <= kSchemes; ++scheme) {
        ASSERT_TRUE(db.ExecSql(
            "insert into rule(code,name,url,cookie,ua,arttile,buquan,regular,before,after,tindex,"
            "uindex,oindex,isdo,lastid,type) values('1','s" +
            std::to_string(scheme) + "','" + board.Url("/b/" + std::to_string(scheme)) +
            "','','TestAgent','','http://bbs.example[2]','<li id=(\\d+)><a href=\"(.*?)\">"
            "(.*?)</a>','<ul>','</ul>','3','1','1','1','0','0')"));
    }
    const std::vector<std::string> run = {
        "run",        "--once", "--db",     file.path(),
        "--per-host", "1",      "--notify", "json://" + hook.Url("/hook").substr(7)};
    const auto stored = [&] {
        return std::stoi(test::QueryRows(db, "select count(*) from info")[0][0]);
    };
    // Each trial adds five articles to every page. A trial with a gate stores the
    // schemes before it and is killed while the others wait for their pages.
    for (int gate : {1, 0, 3}) {
        {
            std::lock_guard lock(mutex);
            articles += 5;
            servedFreely = gate == 0 ? kSchemes : gate;
            gateOpen = gate == 0;
        }
        const int before = stored();
        test::ChildProcess child(VELA_CLI, run, file.dir());
        ASSERT_TRUE(child.started());
        if (gate == 0) {
            {
                std::lock_guard lock(mutex);
                killOnDelivery = &child;
            }
            const ChildOutcome outcome = child.Wait();
            EXPECT_EQ(outcome.signal, SIGKILL) << outcome.err;
        } else {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (stored() < before + gate * 5 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_EQ(stored(), before + gate * 5);
            child.Signal(SIGKILL);
            child.Wait();
            std::lock_guard lock(mutex);
            gateOpen = true;
            opened.notify_all();
        }
    }
    {
        std::lock_guard lock(mutex);
        killOnDelivery = nullptr;
    }
    const ChildOutcome flush =
        test::RunChild(VELA_CLI, {"notify", "flush", "--db", file.path()}, file.dir());
    EXPECT_EQ(flush.exitCode, 0) << flush.err;
    const ChildOutcome last = test::RunChild(VELA_CLI, run, file.dir());
    EXPECT_EQ(last.exitCode, 0) << last.err;

    std::set<std::string> titles;
    for (const auto& row : test::QueryRows(db, "select title from info")) titles.insert(row[0]);
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(kSchemes * 15));
    EXPECT_EQ(ReceivedTitles(hook.Requests()), titles);
}

}  // namespace
}  // namespace vela
