// The web view over real loopback connections: routes, security rules,
// conditional requests, refused requests, and `vela-cli serve` as users start it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fetch/encoding.h"
#include "fetch/percent_codec.h"
#include "store/database.h"
#include "store/read_rows.h"
#include "store/sql_clean.h"
#include "tests/support/board_page.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_database.h"
#include "web/access_rules.h"
#include "web/database_identity.h"
#include "web/feed_time.h"
#include "web/http_server.h"
#include "web/web_site.h"

namespace vela {
namespace {

const std::string kCli = VELA_CLI;

// A connection to 127.0.0.1:`port` from the loopback address `from`; -1 when
// it cannot be made.
int Connect(int port, const char* from = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `bytes` to 127.0.0.1:`port` and reads until the server closes.
std::string Exchange(int port, const std::string& bytes, const char* from = "127.0.0.1") {
    const int fd = Connect(port, from);
    std::string reply;
    if (fd >= 0) {
        [[maybe_unused]] ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
        ::close(fd);
    }
    return reply;
}

// Whether the server has closed the connection: it reads as ended.
bool ClosedByServer(int fd) {
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Waits for `condition` with a deadline; its last answer.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

Reply ParseReply(const std::string& raw) {
    Reply reply;
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.size() < 12 || end == std::string::npos) return reply;
    reply.status = std::atoi(raw.substr(9, 3).c_str());
    std::istringstream lines(raw.substr(0, end));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r')) value.pop_back();
        reply.headers[name] = value;
    }
    reply.body = raw.substr(end + 4);
    return reply;
}

Reply Request(int port, const std::string& target, const std::string& headers = "",
              const std::string& method = "GET", const std::string& host = "127.0.0.1") {
    return ParseReply(Exchange(port, method + " " + target + " HTTP/1.1\r\nHost: " + host +
                                         "\r\nConnection: close\r\n" + headers + "\r\n"));
}

// A database of two schemes and a few articles, served on a loopback port.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.OpenDatabase(file.path(), false));
        ASSERT_TRUE(db.ExecSql("insert into rule(id,name,url,isdo) values(3,'" +
                               SqlQuote(Gbk("论坛")) + "','http://bbs.example/','1')"));
        ASSERT_TRUE(db.ExecSql("insert into rule(id,name,url,isdo) values(4,'b','x','0')"));
        for (int i = 1; i <= 3; ++i) AddArticle(3, "t" + std::to_string(i));
        AddArticle(4, "other");
    }
    void AddArticle(int scheme, const std::string& title, const std::string& url = "http://a/") {
        ASSERT_TRUE(db.ExecSql(
            "insert into info(planname,planid,title,url,other,addtime,issoucang) values('n','" +
            std::to_string(scheme) + "','" + SqlQuote(title) + "','" + SqlQuote(url) +
            "','','2024-5-6 7:8 9','1')"));
    }
    // Starts the site with `token` on a free loopback port, its clock at `now`;
    // its actions write through `db` unless `writable` is false.
    void Serve(const std::string& token = "", ServerLimits limits = {},
               const std::string& address = "127.0.0.1", bool writable = true) {
        SiteSettings settings{token, PathIdentity(file.path()), address,
                              [this] { return now.load(); }};
        if (writable) settings.writer = &db;
        settings.channelFile = file.dir() + "/notify.conf";
        site = std::make_unique<WebSite>(reader, board, std::move(settings));
        server = std::make_unique<HttpServer>(
            [this](const WebRequest& request) {
                ++answering;
                return site->Answer(request);
            },
            limits, [this](const WebRequest& request) { return site->AnswerAtOnce(request); });
        std::string error;
        ASSERT_TRUE(server->Listen(address, 0, error)) << error;
        server->Start(2);
        port = server->Port();
    }

    test::TestDatabaseFile file;
    Database db;
    ReadConnections reader{file.path()};
    CheckBoard board;
    std::unique_ptr<WebSite> site;
    std::unique_ptr<HttpServer> server;
    int port = 0;
    std::atomic<std::time_t> now{std::time(nullptr)};
    std::atomic<int> answering{0};  // requests that reached the workers
};

TEST_F(ServeTest, RoutesAnswerWithTheirTypesAndSecurityHeaders) {
    Serve();
    const struct {
        std::string method, target;
        int status;
        std::string type;  // how the content type starts
    } cases[] = {
        {"GET", "/", 200, "text/html"},
        {"GET", "/?view=favourites&scheme=3&q=t&before=3", 200, "text/html"},
        {"GET", "/schemes", 200, "text/html"},
        {"GET", "/style.css", 200, "text/css"},
        {"GET", "/feed.atom", 200, "application/atom+xml"},
        {"GET", "/favourites.atom", 200, "application/atom+xml"},
        {"GET", "/schemes/3/feed.atom", 200, "application/atom+xml"},
        {"GET", "/api/articles?scheme=3&since=1&limit=1", 200, "application/json"},
        {"GET", "/schemes/99/feed.atom", 404, "text/plain"},
        {"GET", "/schemes/x/feed.atom", 404, "text/plain"},
        {"GET", "/api/articles?limit=many", 400, "text/plain"},
        {"GET", "/?q=%00%27%22%3C%E5%AE", 200, "text/html"},
        {"GET", "/?scheme=1%20or%201", 400, "text/plain"},
        {"GET", "/vela.sdb", 404, "text/plain"},
        {"GET", "/../vela.sdb", 404, "text/plain"},
        {"GET", "/style.css/../../etc/passwd", 404, "text/plain"},
        {"POST", "/", 405, "text/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const Reply reply = Request(port, c.target, "", c.method);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.Header("content-type").substr(0, c.type.size()), c.type);
        EXPECT_EQ(reply.Header("content-security-policy"), kContentSecurityPolicy);
        EXPECT_EQ(reply.Header("x-content-type-options"), "nosniff");
        EXPECT_TRUE(ParseHttpDate(reply.Header("date"))) << reply.Header("date");
    }
    // The rows of one scheme after an id, oldest first.
    const Reply api = Request(port, "/api/articles?scheme=3&since=1&limit=5");
    const auto json = nlohmann::json::parse(api.body, nullptr, false);
    ASSERT_TRUE(json.is_object()) << api.body;
    ASSERT_EQ(json["articles"].size(), 2u);
    EXPECT_EQ(json["articles"][0]["id"], 2);
    EXPECT_EQ(json["articles"][1]["title"], "t3");
    EXPECT_EQ(json["articles"][1]["scheme_id"], "3");
}

TEST_F(ServeTest, AnUnchangedFeedIsNotModified) {
    Serve();
    // A feed has a date once the second in which the site saw the database as it
    // is has passed.
    EXPECT_EQ(Request(port, "/feed.atom").Header("last-modified"), "");
    now += 10;
    const Reply first = Request(port, "/feed.atom");
    ASSERT_EQ(first.status, 200);
    const std::string etag = first.Header("etag");
    const std::string lastModified = first.Header("last-modified");
    ASSERT_NE(lastModified, "");
    for (const std::string& condition :
         {"If-None-Match: " + etag, "If-None-Match: \"other\", W/" + etag,
          "If-Modified-Since: " + lastModified}) {
        SCOPED_TRACE(condition);
        const Reply again = Request(port, "/feed.atom", condition + "\r\n");
        EXPECT_EQ(again.status, 304);
        EXPECT_EQ(again.body, "");
        EXPECT_EQ(again.Header("etag"), etag);
    }
    // HEAD: the length of the body, and none.
    const std::string head =
        Exchange(port, "HEAD /feed.atom HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(ParseReply(head).body, "");
    EXPECT_NE(head.find("Content-Length: " + std::to_string(first.body.size())), std::string::npos)
        << head;

    AddArticle(3, "t4");
    const Reply changed = Request(port, "/feed.atom", "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(changed.status, 200);
    EXPECT_NE(changed.Header("etag"), etag);
    EXPECT_NE(changed.body.find("t4"), std::string::npos);
}

TEST_F(ServeTest, AFeedChangedWithoutANewArticleIsNotTakenForUnchanged) {
    Serve();
    const struct {
        std::string target, change;
    } cases[] = {
        {"/favourites.atom", "update info set issoucang='0' where id=3"},
        {"/schemes/3/feed.atom", "update rule set name='renamed' where id=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Request(port, c.target);
        now += 10;
        const Reply first = Request(port, c.target);
        const std::string lastModified = first.Header("last-modified");
        ASSERT_NE(lastModified, "");
        // A date ahead of the server's clock was not given by it.
        const std::string future = "If-Modified-Since: " + HttpDate(now + 3600) + "\r\n";
        EXPECT_EQ(Request(port, c.target, future).status, 200);

        ASSERT_TRUE(db.ExecSql(c.change));
        now += 10;
        const Reply again = Request(port, c.target, "If-Modified-Since: " + lastModified + "\r\n");
        EXPECT_EQ(again.status, 200);
        EXPECT_NE(again.body, first.body);
    }
}

// Without a token the machine's own names are the only guard against a page of
// another site whose name was made to resolve to 127.0.0.1.
TEST_F(ServeTest, WithoutATokenOnlyThisMachinesNamesAreAnswered) {
    Serve();
    const std::string p = std::to_string(port);
    const struct {
        std::string target, host;
        int status;
    } cases[] = {
        {"/", "127.0.0.1", 200},
        {"/", "127.0.0.1:" + p, 200},
        {"/", "localhost", 200},
        {"/", "LocalHost:" + p, 200},
        {"/", "localhost.", 200},
        {"/", "vela.localhost:" + p, 200},
        {"/", "a.b.localhost", 200},
        {"/", "[::1]", 200},
        {"/", "[::1]:" + p, 200},
        {"/", "127.0.0.2:" + p, 200},
        {"/", "evil.example", 421},
        {"/api/articles", "evil.example:" + p, 421},
        {"/feed.atom", "localhost.evil.example", 421},
        {"/", "evillocalhost", 421},
        {"/", "127.0.0.1.evil.example", 421},
        {"/", "192.168.1.2:" + p, 421},
        {"/", "2130706433", 421},
        {"/", "[127.0.0.1]", 421},
        {"/", "[::1", 421},
        {"/", "::1", 421},
        {"/", "localhost:http", 421},
        {"/", "", 421},
        {"/style.css", "evil.example", 421},
        // A request in absolute form names its host in the target.
        {"http://127.0.0.1/feed.atom", "evil.example", 200},
        {"HTTP://localhost:" + p, "evil.example", 200},
        {"http://evil.example/feed.atom", "127.0.0.1", 421},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " Host: " + c.host);
        const Reply reply = Request(port, c.target, "", "GET", c.host);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 421) {
            EXPECT_EQ(reply.body.find("t1"), std::string::npos);
        }
    }
    // An absolute-form request is answered as its path.
    const Reply absolute = Request(port, "http://localhost:" + p + "/feed.atom");
    EXPECT_EQ(absolute.Header("content-type").substr(0, 20), "application/atom+xml");
    EXPECT_NE(absolute.body.find("href=\"http://localhost:" + p + "/feed.atom\""),
              std::string::npos)
        << absolute.body;
}

// A search that waits for another program's write lock holds a worker, never the
// threads that answer the connections.
TEST_F(ServeTest, TheStyleSheetAnswersWhileSearchesWaitForAWriter) {
    Serve();
    ASSERT_TRUE(db.ExecSql("begin exclusive"));
    std::vector<std::thread> searches;
    std::vector<int> statuses(3);
    for (int i = 0; i < 3; ++i) {
        searches.emplace_back(
            [&, i] { statuses[i] = Request(port, "/?q=t" + std::to_string(i)).status; });
    }
    EXPECT_TRUE(WaitFor([&] { return answering.load() >= 2; }));
    const auto start = std::chrono::steady_clock::now();
    const Reply css = Request(port, "/style.css");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(db.ExecSql("rollback"));
    for (auto& search : searches) search.join();
    EXPECT_EQ(css.status, 200);
    EXPECT_LT(took, std::chrono::milliseconds(100));
    for (const int status : statuses) EXPECT_EQ(status, 200);
}

// Requests beyond the workers and their queue are told at once to come back.
TEST_F(ServeTest, RequestsPastTheQueueAreAnsweredAtOnce) {
    ServerLimits limits;
    limits.workers = 1;
    limits.queuedRequests = 1;
    Serve("", limits);
    ASSERT_TRUE(db.ExecSql("begin exclusive"));
    std::vector<std::thread> searches;
    std::vector<std::atomic<int>> statuses(3);
    const auto search = [&](int i) {
        searches.emplace_back(
            [&, i] { statuses[i] = Request(port, "/?q=t" + std::to_string(i)).status; });
    };
    search(0);
    EXPECT_TRUE(WaitFor([&] { return answering.load() >= 1; }));
    search(1);
    search(2);
    // One waits in the queue, the other is refused while the writer still holds on.
    EXPECT_TRUE(WaitFor([&] { return statuses[1] == 503 || statuses[2] == 503; }));
    ASSERT_TRUE(db.ExecSql("rollback"));
    for (auto& thread : searches) thread.join();
    EXPECT_EQ(statuses[0], 200);
    EXPECT_EQ(statuses[1] + statuses[2], 200 + 503);
}

// Out of descriptors, the server waits before it accepts again instead of
// spinning, and takes the connection once it can.
TEST_F(ServeTest, AcceptingWithoutDescriptorsDoesNotSpin) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks open a pipe to see whether memory can be read; with
    // no descriptor left they take every object for a bad one.
    GTEST_SKIP() << "needs free descriptors under the sanitizers";
#endif
    Serve();
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor as the limit: no new one can be made.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // The processor time the server's threads take while the connection waits.
    const auto cpu = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec * 1'000'000L + usage.ru_utime.tv_usec +
               usage.ru_stime.tv_sec * 1'000'000L + usage.ru_stime.tv_usec;
    };
    const long before = cpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long used = cpu() - before;
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(connected);
    EXPECT_LT(used, 50'000) << "microseconds of processor time in 0.5 s";
    const std::string request =
        "GET /style.css HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
    ::close(client);
    EXPECT_EQ(ParseReply(reply).status, 200);
}

// Even with every thread busy, listening ends before Stop() returns.
TEST_F(ServeTest, AStoppedServerRefusesNewConnections) {
    Serve();
    ASSERT_TRUE(db.ExecSql("begin exclusive"));
    std::vector<std::thread> searches;
    for (int i = 0; i < 2; ++i) searches.emplace_back([&] { Request(port, "/?q=t"); });
    EXPECT_TRUE(WaitFor([&] { return answering.load() >= 2; }));
    server->Stop();
    const int fd = Connect(port);
    EXPECT_EQ(fd, -1);
    if (fd >= 0) ::close(fd);
    ASSERT_TRUE(db.ExecSql("rollback"));
    for (auto& search : searches) search.join();
}

// Idle connections of one client, or of many, do not keep the others out.
TEST_F(ServeTest, IdleConnectionsDoNotLockOthersOut) {
    ServerLimits limits;
    limits.connections = 8;
    limits.connectionsPerClient = 2;
    limits.idleSeconds = 60;
    limits.busyIdleSeconds = 1;
    Serve("", limits);
    std::vector<int> idle;
    const auto open = [&](const char* from, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = Connect(port, from);
            ASSERT_GE(fd, 0) << from;
            idle.push_back(fd);
        }
    };
    const auto closedCount = [&] {
        int closed = 0;
        for (const int fd : idle) closed += ClosedByServer(fd);
        return closed;
    };
    // One client: what passes its share is closed at once.
    open("127.0.0.1", 8);
    EXPECT_TRUE(WaitFor([&] { return closedCount() == 6; }, std::chrono::seconds(10)))
        << closedCount();
    EXPECT_EQ(Request(port, "/", "", "GET").status, 0);  // 127.0.0.1 is at its share
    EXPECT_EQ(ParseReply(Exchange(port,
                                  "GET / HTTP/1.1\r\nHost: localhost\r\n"
                                  "Connection: close\r\n\r\n",
                                  "127.0.0.2"))
                  .status,
              200);
    // Many clients fill every place: the idle ones are closed soon.
    open("127.0.0.2", 2);
    open("127.0.0.3", 2);
    open("127.0.0.4", 2);
    EXPECT_TRUE(WaitFor([&] {
        return ParseReply(Exchange(port,
                                   "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n",
                                   "127.0.0.5"))
                   .status == 200;
    }));
    for (const int fd : idle) ::close(fd);
}

TEST_F(ServeTest, OversizedAndMalformedRequestsAreRefused) {
    Serve();
    const struct {
        std::string bytes;
        int status;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n", 431},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello", 413},
        {"HELLO\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        EXPECT_EQ(ParseReply(Exchange(port, c.bytes)).status, c.status);
    }
    EXPECT_EQ(Request(port, "/").status, 200);
}

TEST_F(ServeTest, ATokenIsAskedOfEveryRequestButTheStyleSheet) {
    Serve("s3cret");
    const struct {
        std::string target, headers;
        int status;
    } cases[] = {
        {"/", "", 401},
        {"/feed.atom", "Authorization: Bearer wrong\r\n", 401},
        {"/feed.atom", "Authorization: Bearer s3cre\r\n", 401},
        {"/feed.atom", "Authorization: Bearer s3cret-and-more\r\n", 401},
        {"/feed.atom", "Authorization: Basic s3cret\r\n", 401},
        {"/feed.atom?token=s3cre", "", 401},
        {"/feed.atom", "Authorization: Bearer s3cret\r\n", 200},
        {"/feed.atom", "Authorization: bearer s3cret\r\n", 200},
        {"/feed.atom", "Authorization: BEARER  s3cret\r\n", 200},
        {"/feed.atom", "Authorization: Bearers3cret\r\n", 401},
        {"/feed.atom?token=s3cret", "", 200},
        {"/api/articles?token=s3cret", "", 200},
        {"/nothing?token=s3cret", "", 404},
        {"/style.css", "", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " " + c.headers);
        EXPECT_EQ(Request(port, c.target, c.headers).status, c.status);
    }
    // With a token, another name is answered: the token is the guard.
    EXPECT_EQ(Request(port, "/feed.atom?token=s3cret", "", "GET", "vela.example").status, 200);
    // A browser that came with the token in the address keeps it in every link.
    const Reply page = Request(port, "/?token=s3cret");
    EXPECT_NE(page.body.find("href=\"/schemes?token=s3cret\""), std::string::npos);
    EXPECT_NE(page.body.find("name=\"token\" value=\"s3cret\""), std::string::npos);
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A browser's session: its cookie and the CSRF token of its forms.
struct Browser {
    std::string cookie;  // "vela_session=..."
    std::string csrf;
};

// The value of the first `name="NAME" value="..."` of a page.
std::string FieldValue(const std::string& body, const std::string& name) {
    const std::string marker = "name=\"" + name + "\" value=\"";
    const std::size_t at = body.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t start = at + marker.size();
    return body.substr(start, body.find('"', start) - start);
}

// The "name=value" part of a Set-Cookie header.
std::string CookiePair(const std::string& setCookie) {
    return setCookie.substr(0, setCookie.find(';'));
}

// Opens a session as a browser does, through a page with forms.
Browser OpenBrowser(int port, const std::string& page = "/schemes") {
    const Reply reply = Request(port, page);
    return {CookiePair(reply.Header("set-cookie")), FieldValue(reply.body, "csrf")};
}

// A form's POST as a browser sends it from this server's page.
Reply Post(int port, const std::string& target, const std::string& body, const Browser& browser,
           const std::string& extra = "") {
    return Request(port, target,
                   "Origin: http://127.0.0.1\r\nCookie: " + browser.cookie +
                       "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body,
                   "POST");
}

// GET with the browser's cookie.
Reply Get(int port, const std::string& target, const Browser& browser) {
    return Request(port, target, "Cookie: " + browser.cookie + "\r\n");
}

std::string Cell(Database& db, const std::string& sql) {
    TextTable rows;
    if (!ReadRows(db, {sql, {}}, rows) || rows.empty() || rows[0].empty()) return "<none>";
    return rows[0][0];
}

// The rows that a forged request must leave as they are.
std::string Snapshot(Database& db) {
    return Cell(db, "select group_concat(id||':'||isdo, ',') from rule") + "|" +
           Cell(db, "select count(*) from info");
}

// Every change is a POST from this server's page in this session; anything
// else is refused before the route runs, and nothing changes.
TEST_F(ServeTest, ForgedRequestsAreRefusedAndChangeNothing) {
    Serve();
    const Browser browser = OpenBrowser(port);
    ASSERT_EQ(browser.cookie.rfind("vela_session=", 0), 0u) << browser.cookie;
    ASSERT_EQ(browser.csrf.size(), 64u);
    const std::string before = Snapshot(db);
    const std::string untick = "ticked=0&csrf=" + browser.csrf;
    const std::string form =
        "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
    const auto body = [&](const std::string& b) {
        return form + std::to_string(b.size()) + "\r\n\r\n" + b;
    };
    const std::string cookie = "Cookie: " + browser.cookie;
    const struct {
        const char* what;
        std::string target, headersAndBody, method, host;
        int status;
    } cases[] = {
        {"no CSRF token", "/schemes/3/tick",
         "Origin: http://127.0.0.1\r\n" + cookie + body("ticked=0"), "POST", "127.0.0.1", 403},
        {"a wrong CSRF token", "/schemes/3/tick",
         "Origin: http://127.0.0.1\r\n" + cookie + body("ticked=0&csrf=" + std::string(64, 'a')),
         "POST", "127.0.0.1", 403},
        {"another session's token", "/schemes/3/remove",
         "Origin: http://127.0.0.1\r\n" + cookie + body("csrf=" + OpenBrowser(port).csrf), "POST",
         "127.0.0.1", 403},
        {"no session cookie", "/schemes/3/tick", "Origin: http://127.0.0.1" + body(untick), "POST",
         "127.0.0.1", 403},
        {"a foreign Origin", "/schemes/3/tick",
         "Origin: http://evil.example\r\n" + cookie + body(untick), "POST", "127.0.0.1", 403},
        {"Origin null", "/schemes/3/remove",
         "Origin: null\r\n" + cookie + body("csrf=" + browser.csrf), "POST", "127.0.0.1", 403},
        {"a foreign Referer", "/schemes/3/tick",
         "Referer: http://evil.example/page\r\n" + cookie + body(untick), "POST", "127.0.0.1", 403},
        {"the token in the query, not the form", "/schemes/3/tick?csrf=" + browser.csrf,
         "Origin: http://127.0.0.1\r\n" + cookie + body("ticked=0"), "POST", "127.0.0.1", 403},
        {"a body that is no form", "/schemes/3/tick",
         "Origin: http://127.0.0.1\r\n" + cookie +
             "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(untick.size()) +
             "\r\n\r\n" + untick,
         "POST", "127.0.0.1", 403},
        {"a foreign Host", "/schemes/3/tick",
         "Origin: http://evil.example\r\n" + cookie + body(untick), "POST", "evil.example", 421},
        {"a GET to a POST route", "/schemes/3/tick?ticked=0&csrf=" + browser.csrf, cookie + "\r\n",
         "GET", "127.0.0.1", 405},
        {"a GET to the check", "/schemes/3/check", cookie + "\r\n", "GET", "127.0.0.1", 405},
        {"an oversized body", "/schemes/3/tick",
         "Origin: http://127.0.0.1\r\n" + cookie + body(untick + "&x=" + std::string(70'000, 'x')),
         "POST", "127.0.0.1", 413},
        {"a body too large for its length", "/channels/add",
         "Origin: http://127.0.0.1\r\n" + cookie + form + "70000\r\n\r\n" + untick, "POST",
         "127.0.0.1", 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = Request(port, c.target, c.headersAndBody, c.method, c.host);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(Snapshot(db), before);
    }
    EXPECT_FALSE(std::filesystem::exists(file.dir() + "/notify.conf"));
    // The confirmation page asks and changes nothing.
    const Reply asked = Get(port, "/schemes/4/remove", browser);
    EXPECT_EQ(asked.status, 200);
    EXPECT_NE(asked.body.find("确定删除方案「b」"), std::string::npos) << asked.body;
    EXPECT_EQ(Snapshot(db), before);
    // The same request from the page itself goes through; a Referer of the page
    // stands in for an Origin the browser did not send.
    const Reply done =
        Request(port, "/schemes/3/tick",
                "Referer: http://127.0.0.1/schemes\r\n" + cookie + body(untick), "POST");
    EXPECT_EQ(done.status, 303);
    EXPECT_EQ(done.Header("location"), "/schemes");
    EXPECT_EQ(Cell(db, "select isdo from rule where id=3"), "0");
}

TEST_F(ServeTest, TickRemoveAndCheckNowThroughTheSchemesPage) {
    test::LoopbackHttpServer pages([](const std::string&) {
        return test::CannedReply{test::SimpleResponse("200 OK", test::BoardPage({2, 1}))};
    });
    ASSERT_TRUE(db.ExecSql(
        "insert into rule(id,code,name,url,cookie,ua,arttile,buquan,regular,before,after,tindex,"
        "uindex,oindex,isdo,lastid,type) values(5,'1','board','" +
        pages.Url("/board") +
        "','','TestAgent','','http://bbs.example[2]','<li id=(\\d+)><a href=\"(.*?)\">"
        "(.*?)</a>','<ul>','</ul>','3','1','1','0','0','0')"));
    Serve();
    const Browser browser = OpenBrowser(port);
    const Reply listed = Get(port, "/schemes", browser);
    EXPECT_NE(listed.body.find("action=\"/schemes/5/check\""), std::string::npos) << listed.body;
    EXPECT_EQ(listed.Header("cache-control"), "no-store");

    EXPECT_EQ(Post(port, "/schemes/4/tick", "ticked=1&csrf=" + browser.csrf, browser).status, 303);
    EXPECT_EQ(Cell(db, "select isdo from rule where id=4"), "1");
    EXPECT_NE(Get(port, "/schemes", browser).body.find("已勾选方案 b"), std::string::npos);
    EXPECT_EQ(Post(port, "/schemes/4/tick", "ticked=0&csrf=" + browser.csrf, browser).status, 303);
    EXPECT_EQ(Cell(db, "select isdo from rule where id=4"), "0");
    EXPECT_EQ(Post(port, "/schemes/4/tick", "ticked=maybe&csrf=" + browser.csrf, browser).status,
              400);

    // The article list of "/" is kept between requests, and must not outlive the removal.
    EXPECT_NE(Request(port, "/").body.find("<option value=\"4\">b</option>"), std::string::npos);
    const Reply removed = Post(port, "/schemes/4/remove", "csrf=" + browser.csrf, browser);
    EXPECT_EQ(removed.status, 303);
    EXPECT_EQ(Cell(db, "select count(*) from rule where id=4"), "0");
    EXPECT_EQ(Cell(db, "select count(*) from info where planid='4'"), "1");
    EXPECT_EQ(Request(port, "/").body.find("<option value=\"4\">"), std::string::npos);
    const Reply gone = Post(port, "/schemes/4/remove", "csrf=" + browser.csrf, browser);
    EXPECT_EQ(gone.status, 303);
    EXPECT_NE(Get(port, "/schemes", browser).body.find("没有 id 为 4 的方案"), std::string::npos);

    // 立即检查 records as the runner does and says what it stored.
    EXPECT_EQ(Post(port, "/schemes/5/check", "csrf=" + browser.csrf, browser).status, 303);
    EXPECT_EQ(Cell(db, "select count(*) from info where planid='5'"), "2");
    const std::string shown = Get(port, "/schemes", browser).body;
    EXPECT_NE(shown.find("立即检查 board：存入 2 篇新文章"), std::string::npos) << shown;
    EXPECT_NE(shown.find("<li>Title 2</li>"), std::string::npos) << shown;
    EXPECT_NE(shown.find("href=\"/?scheme=5\""), std::string::npos);
    EXPECT_NE(Request(port, "/?scheme=5").body.find(">Title 1</a>"), std::string::npos);
    // A second check finds nothing new.
    Post(port, "/schemes/5/check", "csrf=" + browser.csrf, browser);
    const std::string again = Get(port, "/schemes", browser).body;
    EXPECT_NE(again.find("存入 0 篇新文章。"), std::string::npos);
    // It is this server's last check of the scheme, and went well.
    const auto row = [](const std::string& page) {
        const std::size_t actions = page.find("action=\"/schemes/5/check\"");
        const std::size_t start = page.rfind("<tr", actions);
        return actions == std::string::npos || start == std::string::npos
                   ? std::string()
                   : page.substr(start, actions - start);
    };
    EXPECT_NE(row(again).find("data-label=\"上次检查\"><time"), std::string::npos) << again;
    EXPECT_NE(row(again).find("data-label=\"上次错误\"></td>"), std::string::npos) << again;
    // A keyword that cannot be used (written past the checks, by SQL) is an
    // error, not a quiet "0 new articles".
    ASSERT_TRUE(
        db.ExecSql("insert or replace into rule_field(id,include,exclude,clean_titles,"
                   "fetch) values(5,'','/(/','','')"));
    Post(port, "/schemes/5/check", "csrf=" + browser.csrf, browser);
    const std::string failed = Get(port, "/schemes", browser).body;
    EXPECT_NE(failed.find("存入 0 篇新文章，出错："), std::string::npos) << failed;
    EXPECT_NE(row(failed).find("data-label=\"上次错误\">keyword"), std::string::npos) << failed;
    EXPECT_EQ(Cell(db, "select count(*) from info where planid='5'"), "2");
}

// A form's body from its fields, each value percent-encoded.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += name + "=" + PercentEncode(value);
    }
    return body;
}

TEST_F(ServeTest, TheSchemeFormChecksSavesAndDoesNotOverwriteAnotherProgramsChange) {
    Serve();
    const Reply blank = Request(port, "/schemes/new/form");
    ASSERT_EQ(blank.status, 200);
    for (const char* label :
         {">方案名称</label>", ">监控网址</label>", ">gbk编码</label>", ">采集前</label>",
          ">采集后</label>", ">正则匹配</label>", ">合成网址</label>", ">标题索引</label>",
          ">文章id索引</label>", ">备用索引</label>", ">判断模式</label>", ">cookie</label>",
          ">浏览器UA</label>", ">包含关键词</label>", ">排除关键词</label>", ">清理标题</label>",
          ">浏览器渲染</label>"}) {
        EXPECT_NE(blank.body.find(label), std::string::npos) << label;
    }
    EXPECT_NE(blank.body.find("<label for=\"f-url\">"), std::string::npos);
    const Browser browser{CookiePair(blank.Header("set-cookie")), FieldValue(blank.body, "csrf")};
    std::vector<std::pair<std::string, std::string>> fields = {
        {"csrf", browser.csrf},
        {"name", "新方案"},
        {"url", "ftp://bbs.example/board"},
        {"before", "<ul>"},
        {"after", "</ul>"},
        {"pattern", "<li id=(\\d+)><a href=\"(.*?)\">(.*?)</a>"},
        {"link", "http://bbs.example[2]"},
        {"title_group", "3"},
        {"mode", "newest-first"},
        {"include", "Title\r\n/^Ti/\r\n"},
        {"clean_titles", "1"},
        {"do", "save"},
    };
    const std::string before = Cell(db, "select count(*) from rule");
    // The file reader's check, shown at its field, with what was typed kept.
    const Reply refused = Post(port, "/schemes/new/form", FormBody(fields), browser);
    EXPECT_EQ(refused.status, 422);
    EXPECT_NE(refused.body.find("id=\"f-url-error\">must be an http:// or https:// address"),
              std::string::npos)
        << refused.body;
    EXPECT_NE(refused.body.find("value=\"ftp://bbs.example/board\""), std::string::npos);
    EXPECT_NE(refused.body.find("value=\"新方案\""), std::string::npos);
    EXPECT_NE(refused.body.find("&lt;li id=(\\d+)&gt;"), std::string::npos);
    EXPECT_EQ(Cell(db, "select count(*) from rule"), before);

    fields[2].second = "http://bbs.example/board";
    const Reply saved = Post(port, "/schemes/new/form", FormBody(fields), browser);
    ASSERT_EQ(saved.status, 303) << saved.body;
    const std::string id = Cell(db, "select max(id) from rule");
    EXPECT_EQ(Cell(db, "select name||'|'||url||'|'||tindex||'|'||isdo from rule where id=" + id),
              Gbk("新方案") + "|http://bbs.example/board|3|1");
    EXPECT_EQ(Cell(db, "select regular from rule where id=" + id),
              "<li id=(\\d+)><a href=\"(.*?)\">(.*?)</a>");
    EXPECT_EQ(Cell(db, "select include||'|'||clean_titles from rule_field where id=" + id),
              "Title\n/^Ti/|1");
    EXPECT_NE(Get(port, "/schemes", browser).body.find("href=\"/schemes/" + id + "/edit\""),
              std::string::npos);

    // Another program renames it while the form is open: the save is refused and
    // says so; a save from the page that said it goes through.
    const Reply form = Get(port, "/schemes/" + id + "/edit", browser);
    ASSERT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("value=\"http://bbs.example/board\""), std::string::npos);
    // A check storing its marker is no change to what the form shows.
    ASSERT_TRUE(db.ExecSql("update rule set arttile='seen', lastid='7' where id=" + id));
    std::vector<std::pair<std::string, std::string>> edit = fields;
    edit[1].second = "mine";
    edit.emplace_back("digest", FieldValue(form.body, "digest"));
    ASSERT_EQ(edit.back().second.size(), 16u);
    ASSERT_TRUE(db.ExecSql("update rule set name='theirs' where id=" + id));
    const Reply conflict = Post(port, "/schemes/" + id + "/edit", FormBody(edit), browser);
    EXPECT_EQ(conflict.status, 409);
    EXPECT_NE(conflict.body.find("已被其他程序修改"), std::string::npos) << conflict.body;
    EXPECT_NE(conflict.body.find("value=\"mine\""), std::string::npos);
    EXPECT_EQ(Cell(db, "select name from rule where id=" + id), "theirs");
    edit.back().second = FieldValue(conflict.body, "digest");
    EXPECT_EQ(Post(port, "/schemes/" + id + "/edit", FormBody(edit), browser).status, 303);
    EXPECT_EQ(Cell(db, "select name||'|'||arttile from rule where id=" + id), "mine|seen");
    // A text a page cannot hold as it is: the form says so before a save would
    // change it.
    ASSERT_TRUE(db.ExecSql("update rule set cookie='a'||cast(x'81' as text)||' b' where id=" + id));
    const Reply odd = Get(port, "/schemes/" + id + "/edit", browser);
    EXPECT_NE(odd.body.find("在这里保存会改变这些文字"), std::string::npos) << odd.body;
    ASSERT_TRUE(db.ExecSql("update rule set cookie='' where id=" + id));
    // A marker with a bare line break: the browser sends CR LF back, and the
    // form's note of the kind brings the bare one back.
    ASSERT_TRUE(db.ExecSql("update rule set before='<ul>'||char(10) where id=" + id));
    const Reply lf = Get(port, "/schemes/" + id + "/edit", browser);
    EXPECT_NE(lf.body.find("&lt;ul&gt;&#10;</textarea>"), std::string::npos) << lf.body;
    EXPECT_EQ(FieldValue(lf.body, "before_eol"), "lf");
    edit.back().second = FieldValue(lf.body, "digest");
    edit[3].second = "<ul>\r\n";
    edit.emplace_back("before_eol", "lf");
    EXPECT_EQ(Post(port, "/schemes/" + id + "/edit", FormBody(edit), browser).status, 303);
    EXPECT_EQ(Cell(db, "select before from rule where id=" + id), "<ul>\n");
}

TEST_F(ServeTest, ARuleTestAndAPageAddedFromItsAddress) {
    std::string board =
        "<html><body><div id=\"nav\"><a href=\"/\">Home</a></div><ul class=\"threads\">\r\n";
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(100 + i);
        board += "<li id=" + n + "><a href=\"/t/" + n + "\">Title " + n +
                 " of the weekly board</a></li>\r\n";
    }
    board += "</ul></body></html>";
    test::LoopbackHttpServer pages([&](const std::string&) {
        return test::CannedReply{test::SimpleResponse("200 OK", board)};
    });
    Serve();
    const Browser browser = OpenBrowser(port, "/schemes/new");
    ASSERT_EQ(browser.csrf.size(), 64u);

    const Reply tested = Post(port, "/schemes/new/form",
                              FormBody({{"csrf", browser.csrf},
                                        {"url", pages.Url("/board")},
                                        {"before", "<ul class=\"threads\">"},
                                        {"after", "</ul>"},
                                        {"pattern", "<li id=(\\d+)><a href=\"(.*?)\">(.*?)</a>"},
                                        {"link", "http://bbs.example[2]"},
                                        {"title_group", "3"},
                                        {"exclude", "Title 102"},
                                        {"do", "test"}}),
                              browser);
    ASSERT_EQ(tested.status, 200);
    EXPECT_NE(tested.body.find("匹配 12 条，其中 1 条被关键词排除"), std::string::npos)
        << tested.body;
    EXPECT_NE(tested.body.find("<li class=\"dropped\"><span class=\"title\">Title 102 of the"),
              std::string::npos)
        << tested.body;
    EXPECT_NE(tested.body.find("<a href=\"http://bbs.example/t/101\""), std::string::npos);
    EXPECT_EQ(tested.body.find("f-name-error"), std::string::npos);

    const Reply proposed =
        Post(port, "/schemes/new", FormBody({{"csrf", browser.csrf}, {"url", pages.Url("/board")}}),
             browser);
    ASSERT_EQ(proposed.status, 200);
    EXPECT_NE(proposed.body.find("个候选列表"), std::string::npos) << proposed.body;
    EXPECT_NE(proposed.body.find("<li>Title 101 of the weekly board</li>"), std::string::npos);
    EXPECT_NE(proposed.body.find("选用第 1 个"), std::string::npos);
    // Choosing a candidate fills the form with it.
    EXPECT_NE(proposed.body.find("name=\"url\" value=\"" + pages.Url("/board") + "\""),
              std::string::npos);
    // Choosing the first candidate posts its fields, and the form shows them.
    const std::size_t chosen = proposed.body.find("name=\"do\" value=\"fill\"");
    ASSERT_NE(chosen, std::string::npos);
    const std::string candidate =
        proposed.body.substr(chosen, proposed.body.find("</form>", chosen) - chosen);
    std::vector<std::pair<std::string, std::string>> fill = {{"csrf", browser.csrf}};
    for (std::size_t at = candidate.find("name=\""); at != std::string::npos;
         at = candidate.find("name=\"", at + 1)) {
        const std::size_t nameEnd = candidate.find('"', at + 6);
        const std::size_t valueStart = nameEnd + 9;  // past `" value="`
        std::string value =
            candidate.substr(valueStart, candidate.find('"', valueStart) - valueStart);
        for (const auto& [entity, c] :
             std::vector<std::pair<std::string, std::string>>{{"&#10;", "\n"},
                                                              {"&#13;", "\r"},
                                                              {"&#9;", "\t"},
                                                              {"&quot;", "\""},
                                                              {"&#39;", "'"},
                                                              {"&lt;", "<"},
                                                              {"&gt;", ">"},
                                                              {"&amp;", "&"}}) {
            for (std::size_t e = value.find(entity); e != std::string::npos;
                 e = value.find(entity, e + c.size())) {
                value.replace(e, entity.size(), c);
            }
        }
        fill.emplace_back(candidate.substr(at + 6, nameEnd - at - 6), value);
    }
    const Reply filled = Post(port, "/schemes/new/form", FormBody(fill), browser);
    ASSERT_EQ(filled.status, 200);
    EXPECT_NE(filled.body.find("id=\"f-url\" name=\"url\" value=\"" + pages.Url("/board") + "\""),
              std::string::npos)
        << filled.body;
    EXPECT_EQ(filled.body.find("field-error"), std::string::npos);
    // Saved as it was proposed, it is a scheme the file reader takes.
    for (auto& [name, value] : fill) {
        if (name == "do") value = "save";
    }
    EXPECT_EQ(Post(port, "/schemes/new/form", FormBody(fill), browser).status, 303);
    EXPECT_EQ(Cell(db, "select count(*) from rule where url='" + pages.Url("/board") + "'"), "1");
    EXPECT_EQ(Post(port, "/schemes/new",
                   FormBody({{"csrf", browser.csrf}, {"url", "file:///etc/passwd"}}), browser)
                  .body.find("个候选列表"),
              std::string::npos);
}

TEST_F(ServeTest, AnActionWithoutAWritableDatabaseSaysSo) {
    Serve("", {}, "127.0.0.1", false);
    const Browser browser = OpenBrowser(port);
    const Reply refused = Post(port, "/schemes/3/tick", "ticked=0&csrf=" + browser.csrf, browser);
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.body.find("不能写入数据库"), std::string::npos) << refused.body;
    EXPECT_EQ(Cell(db, "select isdo from rule where id=3"), "1");
}

TEST_F(ServeTest, ABrowserSignsInOnceWithTheToken) {
    Serve("s3cret");
    const Reply asked = Request(port, "/");
    EXPECT_EQ(asked.status, 401);
    EXPECT_NE(asked.body.find("href=\"/signin\""), std::string::npos) << asked.body;
    EXPECT_EQ(Request(port, "/feed.atom").body.find("<html"), std::string::npos);

    const Reply form = Request(port, "/signin", "X-Forwarded-Proto: https\r\n");
    ASSERT_EQ(form.status, 200);
    const std::string setCookie = form.Header("set-cookie");
    for (const char* part : {"; Path=/", "; HttpOnly", "; SameSite=Strict", "; Secure"}) {
        EXPECT_NE(setCookie.find(part), std::string::npos) << setCookie;
    }
    EXPECT_EQ(Request(port, "/signin").Header("set-cookie").find("Secure"), std::string::npos);
    const Browser browser{CookiePair(setCookie), FieldValue(form.body, "csrf")};

    EXPECT_EQ(Post(port, "/signin", "token=s3cret", browser).status, 403);
    const Reply wrong = Post(port, "/signin", "token=s3cre&csrf=" + browser.csrf, browser);
    EXPECT_EQ(wrong.status, 303);
    EXPECT_EQ(wrong.Header("location"), "/signin");
    EXPECT_NE(Get(port, "/signin", browser).body.find("令牌不对"), std::string::npos);
    EXPECT_EQ(Get(port, "/", browser).status, 401);

    const Reply in = Post(port, "/signin", "token=s3cret&csrf=" + browser.csrf, browser);
    EXPECT_EQ(in.status, 303);
    const Browser signedIn{CookiePair(in.Header("set-cookie")), ""};
    ASSERT_NE(signedIn.cookie, browser.cookie);
    const Reply page = Get(port, "/", signedIn);
    EXPECT_EQ(page.status, 200);
    // The token stays out of the links of a signed-in browser.
    EXPECT_EQ(page.body.find("s3cret"), std::string::npos);
    EXPECT_EQ(Get(port, "/feed.atom", signedIn).status, 200);
    // The id seen before signing in is worth nothing now.
    EXPECT_EQ(Get(port, "/", browser).status, 401);
    // Feed readers go on as before.
    EXPECT_EQ(Request(port, "/feed.atom", "Authorization: Bearer s3cret\r\n").status, 200);

    // A signed-in browser changes things with its forms; without the session, the
    // token in the address is not enough for a form's POST.
    const Browser withForms{signedIn.cookie,
                            FieldValue(Get(port, "/schemes", signedIn).body, "csrf")};
    EXPECT_EQ(Post(port, "/schemes/4/tick", "ticked=1&csrf=" + withForms.csrf, withForms).status,
              303);
    EXPECT_EQ(Cell(db, "select isdo from rule where id=4"), "1");
    EXPECT_EQ(Post(port, "/schemes/4/tick", "ticked=0&csrf=" + withForms.csrf,
                   Browser{"vela_session=" + std::string(64, '0'), ""})
                  .status,
              401);
    EXPECT_EQ(Cell(db, "select isdo from rule where id=4"), "1");

    // 退出登录 ends the session: its id is worth nothing, and the new one is not
    // signed in.
    EXPECT_NE(Get(port, "/schemes", signedIn).body.find("action=\"/signout\""), std::string::npos);
    const Reply out = Post(port, "/signout", "csrf=" + withForms.csrf, withForms);
    EXPECT_EQ(out.status, 303);
    EXPECT_EQ(out.Header("location"), "/signin");
    const Browser signedOut{CookiePair(out.Header("set-cookie")), ""};
    ASSERT_NE(signedOut.cookie, signedIn.cookie);
    EXPECT_EQ(Get(port, "/", signedIn).status, 401);
    EXPECT_EQ(Get(port, "/", signedOut).status, 401);
    const std::string again = Get(port, "/signin", signedOut).body;
    EXPECT_NE(again.find("已退出登录"), std::string::npos) << again;
    EXPECT_NE(again.find("id=\"token\""), std::string::npos);
}

// The channels of notify.conf: added, tested and removed from the page, and no
// page or message shows a password or token.
TEST_F(ServeTest, ChannelsAreListedAddedTestedAndRemovedWithSecretsMasked) {
    std::atomic<int> hooks{0};
    test::LoopbackHttpServer hook([&hooks](const std::string&) {
        ++hooks;
        return test::CannedReply{test::SimpleResponse("200 OK", "{}")};
    });
    const std::string notifyConf = file.dir() + "/notify.conf";
    {
        std::ofstream out(notifyConf);
        out << "# channels\ntgram://123456:BOTSECRET@tg/77\n";
    }
    Serve();
    const Browser browser = OpenBrowser(port, "/channels");
    const std::vector<std::string> secrets = {"BOTSECRET", "PWSECRET", "QSECRET"};
    std::vector<std::string> seen;
    const auto look = [&](const std::string& target) {
        const Reply reply = Get(port, target, browser);
        seen.push_back(reply.body);
        return reply.body;
    };
    const std::string listed = look("/channels");
    EXPECT_NE(listed.find("tgram://"), std::string::npos) << listed;

    const std::string hookUrl =
        "json://user:PWSECRET@127.0.0.1:" + std::to_string(hook.port()) + "/hook?token=QSECRET";
    EXPECT_EQ(Post(port, "/channels/add", "url=" + PercentEncode(hookUrl) + "&csrf=" + browser.csrf,
                   browser)
                  .status,
              303);
    EXPECT_NE(FileText(notifyConf).find(hookUrl), std::string::npos);
    const std::string added = look("/channels");
    EXPECT_NE(added.find("已添加 json://user:****@127.0.0.1:"), std::string::npos) << added;
    EXPECT_EQ(
        Post(port, "/channels/add", "url=nope%3A%2F%2Fx&csrf=" + browser.csrf, browser).status,
        303);
    EXPECT_NE(look("/channels").find("不能添加："), std::string::npos);

    const std::string masked = FieldValue(added, "masked");
    ASSERT_NE(masked.find("tgram://"), std::string::npos) << added;
    const std::size_t second = added.find("name=\"masked\" value=\"json://");
    ASSERT_NE(second, std::string::npos);
    const std::string hookMasked =
        added.substr(second + 21, added.find('"', second + 21) - second - 21);
    EXPECT_EQ(Post(port, "/channels/2/test",
                   "masked=" + PercentEncode(hookMasked) + "&csrf=" + browser.csrf, browser)
                  .status,
              303);
    EXPECT_EQ(hooks.load(), 1);
    EXPECT_NE(look("/channels").find("测试消息已发送到 json://"), std::string::npos);

    // A test of a channel the page did not show (the file changed since) sends nothing.
    Post(port, "/channels/2/test", "masked=json%3A%2F%2Fother&csrf=" + browser.csrf, browser);
    EXPECT_EQ(hooks.load(), 1);
    EXPECT_NE(look("/channels").find("渠道列表已被改变"), std::string::npos);

    EXPECT_NE(look("/channels/1/remove").find("确定删除渠道 tgram://"), std::string::npos);
    EXPECT_EQ(Post(port, "/channels/1/remove",
                   "masked=" + PercentEncode(masked) + "&csrf=" + browser.csrf, browser)
                  .status,
              303);
    const std::string left = FileText(notifyConf);
    EXPECT_EQ(left.find("BOTSECRET"), std::string::npos);
    EXPECT_NE(left.find("# channels"), std::string::npos);
    EXPECT_NE(look("/channels").find("已删除 tgram://"), std::string::npos);
    for (const std::string& body : seen) {
        for (const std::string& secret : secrets) {
            EXPECT_EQ(body.find(secret), std::string::npos) << secret << " in\n" << body;
        }
    }
}

TEST(ServeRules, ListeningAddressesAndTokens) {
    const struct {
        const char* text;
        bool valid, loopback;
    } addresses[] = {
        {"127.0.0.1:8571", true, true},       {"127.3.4.5:80", true, true},
        {"[::1]:8571", true, true},           {"localhost:8571", true, true},
        {"[::ffff:127.0.0.1]:1", true, true}, {"0.0.0.0:8571", true, false},
        {"[::]:8571", true, false},           {"192.168.1.2:8571", true, false},
        {"::1:8571", false, false},           {"127.0.0.1", false, false},
        {"127.0.0.1:65536", false, false},    {"example.com:80", false, false},
        {"127.0.0.1:-1", false, false},
    };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.text);
        ListenAddress parsed;
        EXPECT_EQ(ParseListenAddress(a.text, parsed), a.valid);
        if (a.valid) {
            EXPECT_EQ(parsed.loopback, a.loopback);
        }
    }
    EXPECT_TRUE(TokensMatch("abc", "abc"));
    for (const char* given : {"", "ab", "abd", "abcd", "ABC"})
        EXPECT_FALSE(TokensMatch(given, "abc"));
    EXPECT_FALSE(TokensMatch("", ""));

    // Another machine may only come in with a token.
    test::TestDatabaseFile file;
    for (const char* listen : {"0.0.0.0:0", "[::]:0"}) {
        const test::ChildOutcome refused =
            test::RunChild(kCli, {"serve", "--db", file.path(), "--listen", listen}, file.dir());
        EXPECT_EQ(refused.exitCode, 2) << listen;
        EXPECT_NE(refused.err.find("--token"), std::string::npos) << refused.err;
    }
}

// The address is named as --listen takes it: an IPv6 one in brackets.
TEST(ServeCommand, AnAddressInUseIsNamedWithItsBrackets) {
    const int taken = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t size = sizeof address;
    if (taken < 0 || ::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(taken, 1) != 0 ||
        ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (taken >= 0) ::close(taken);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    const std::string listen = "[::1]:" + std::to_string(ntohs(address.sin6_port));
    test::TestDatabaseFile file;
    const test::ChildOutcome refused =
        test::RunChild(kCli, {"serve", "--db", file.path(), "--listen", listen}, file.dir());
    ::close(taken);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("cannot listen on " + listen + ":"), std::string::npos)
        << refused.err;
}

// The port `serve` says it listens on, once it says so; 0 after 20 s.
int ServingPort(const std::string& errPath) {
    int port = 0;
    WaitFor([&] {
        const std::string err = FileText(errPath);
        const std::size_t at = err.find("serving http://127.0.0.1:");
        if (at != std::string::npos) port = std::atoi(err.c_str() + at + 25);
        return port != 0;
    });
    return port;
}

// The token from a file or the environment, kept out of the process list; one
// way at a time.
TEST(ServeCommand, TheTokenComesFromAFileOrTheEnvironment) {
    test::TestDatabaseFile file;
    const std::string tokenFile = file.dir() + "/token";
    {
        std::ofstream out(tokenFile);
        out << "f1le-token\r\nsecond line\n";
    }
    ::chmod(tokenFile.c_str(), 0644);
    const std::vector<std::string> serve = {kCli,        "serve",    "--db",
                                            file.path(), "--listen", "127.0.0.1:0"};
    const auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), serve.begin(), serve.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string token;  // empty: refused as a usage error
    } cases[] = {
        {"a file", with({"VELA_SERVE_TOKEN="}, {"--token-file", tokenFile}), "f1le-token"},
        {"the environment", with({"VELA_SERVE_TOKEN=env-token"}, {}), "env-token"},
        {"the environment and --token", with({"VELA_SERVE_TOKEN=env-token"}, {"--token", "x"}), ""},
        {"a file and --token", with({}, {"--token-file", tokenFile, "--token", "x"}), ""},
        {"a file that is missing", with({}, {"--token-file", file.dir() + "/none"}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.token.empty()) {
            const test::ChildOutcome refused = test::RunChild("/usr/bin/env", c.args, file.dir());
            EXPECT_EQ(refused.exitCode, 2) << refused.err;
            EXPECT_NE(refused.err.find("token"), std::string::npos) << refused.err;
            continue;
        }
        test::ChildProcess child("/usr/bin/env", c.args, file.dir(), "serve");
        const int port = ServingPort(file.dir() + "/serve.err");
        ASSERT_NE(port, 0);
        EXPECT_EQ(Request(port, "/feed.atom").status, 401);
        EXPECT_EQ(Request(port, "/feed.atom", "Authorization: Bearer " + c.token + "\r\n").status,
                  200);
        child.Signal(SIGTERM);
        const test::ChildOutcome ended = child.Wait(std::chrono::seconds(10));
        // Every user may read the file: said once at the start.
        EXPECT_EQ(ended.err.find("can be read by every user") != std::string::npos,
                  c.args.back() == tokenFile)
            << ended.err;
    }
}

// `serve --every`: the runner's cycle stores new articles while the page shows them.
TEST(ServeCommand, EveryStoresNewArticlesWhileServing) {
    test::TestDatabaseFile file;
    test::LoopbackHttpServer pages([](const std::string&) {
        return test::CannedReply{test::SimpleResponse("200 OK", test::BoardPage({2, 1}))};
    });
    {
        Database db;
        ASSERT_TRUE(db.OpenDatabase(file.path(), false));
        ASSERT_TRUE(db.ExecSql(
            "insert into rule(code,name,url,cookie,ua,arttile,buquan,regular,before,after,tindex,"
            "uindex,oindex,isdo,lastid,type) values('1','board','" +
            pages.Url("/board") +
            "','','TestAgent','','http://bbs.example[2]','<li id=(\\d+)><a href=\"(.*?)\">"
            "(.*?)</a>','<ul>','</ul>','3','1','1','1','0','0')"));
    }
    test::ChildProcess serve(
        kCli, {"serve", "--db", file.path(), "--listen", "127.0.0.1:0", "--every", "10"},
        file.dir(), "serve");
    ASSERT_TRUE(serve.started());
    int port = 0;
    std::string apiBody;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string err = FileText(file.dir() + "/serve.err");
        const std::size_t at = err.find("serving http://127.0.0.1:");
        if (port == 0 && at != std::string::npos) port = std::atoi(err.c_str() + at + 25);
        if (port != 0) {
            apiBody = Request(port, "/api/articles").body;
            if (apiBody.find("Title 2") != std::string::npos &&
                Request(port, "/schemes").body.find("上次检查结束") != std::string::npos) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(port, 0);
    const auto json = nlohmann::json::parse(apiBody, nullptr, false);
    ASSERT_TRUE(json.is_object()) << apiBody;
    ASSERT_EQ(json["articles"].size(), 2u);
    EXPECT_EQ(json["articles"][0]["link"], "http://bbs.example/t/2");
    const std::string page = Request(port, "/").body;
    EXPECT_NE(page.find(">Title 1</a>"), std::string::npos);
    EXPECT_NE(page.find("上次检查结束："), std::string::npos);
    const std::string schemes = Request(port, "/schemes").body;
    EXPECT_EQ(schemes.find("<td class=\"time\" data-label=\"上次检查\">—"), std::string::npos)
        << schemes;

    serve.Signal(SIGTERM);
    const test::ChildOutcome ended = serve.Wait(std::chrono::seconds(10));
    EXPECT_EQ(ended.signal, SIGTERM) << ended.err;
    EXPECT_LT(ended.ran, std::chrono::seconds(25));
}

}  // namespace
}  // namespace vela
