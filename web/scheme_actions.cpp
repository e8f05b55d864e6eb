// Signing in, and what the schemes page changes: a scheme's tick, its removal
// and a check of it now.

#include <string>
#include <thread>
#include <vector>

#include "access_rules.h"
#include "action_routes.h"
#include "article_query.h"
#include "engine/exclusive_run.h"
#include "engine/now_text.h"
#include "engine/record_plan.h"
#include "engine/scheme.h"
#include "form_pages.h"
#include "store/database.h"
#include "store/list_statements.h"
#include "store/read_rows.h"
#include "store/scheme_save.h"
#include "web_text.h"
#include "write_connection.h"
#include "writing_route.h"

namespace vela {
namespace {

// The content type declares UTF-8 because the pages are built from texts that StoredUtf8 has
// converted; the body is moved in.
WebResponse Html(std::string body) {
    WebResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(body);
    return response;
}

// The two differ only in their first field, which `error` later reads as the failure flag; both
// leave the other three fields empty.
Notice Failure(std::string text) { return Notice{true, std::move(text), {}, {}, {}}; }
Notice Done(std::string text) { return Notice{false, std::move(text), {}, {}, {}}; }

std::string Shown(const Scheme& scheme) {
    // An unnamed scheme shows as "#" and its id, e.g. "#12"; a named one shows its stored name
    // converted to UTF-8.
    return scheme.name.empty() ? "#" + scheme.id : StoredUtf8(scheme.name);
}

// The scheme named by the route's "*", read through `db`; a failure notice when
// there is none.
bool ReadScheme(const RouteCall& call, Database& db, int64_t& id, Scheme& scheme, Notice& failure) {
    TextTable rows;
    // A part that is not an id, e.g. "/schemes/abc/tick", is reported as no such scheme, before
    // the database is touched.
    if (!ParseId(std::string(call.part), id)) {
        failure = Failure("没有这个方案。");
        return false;
    }
    // A failed read is told apart from an empty one and carries the database's error code.
    if (!ReadRows(db, SchemeRowQuery(id), rows)) {
        failure = Failure("读取方案失败：数据库返回错误码 " + std::to_string(db.LastErrorCode()));
        return false;
    }
    // No row means the scheme was removed after the page that sent this action was made.
    if (rows.empty()) {
        failure = Failure("没有 id 为 " + std::to_string(id) + " 的方案（可能已被删除）。");
        return false;
    }
    scheme = SchemeFromCells(rows[0]);
    return true;
}

// What a check run now tells: the articles it stored, as they are stored.
class CollectingReport : public RunReport {
public:
    // Holds only a reference, so the function in SiteTools must outlive the report; it does for
    // the length of one route call.
    explicit CollectingReport(const std::function<bool()>& stopped) : stopped_(stopped) {}

    // The function is asked anew each time, so a stop requested during the run is seen.
    bool Stopped() override { return stopped_(); }
    // Status, region, statement and found-articles reports are dropped; only stored titles reach
    // the notice.
    void Status(const std::string&) override {}
    void Region(const std::string&) override {}
    void Statement(const std::string&, const StatementOutcome&) override {}
    void NewArticlesFound() override {}
    void Recorded(const Scheme&, const ArticleInsert& article, const std::string&) override {
        // Titles are kept in the order stored and converted to UTF-8 for the page.
        titles.push_back(StoredUtf8(article.title));
    }
    // Only the waits for another program's run of the scheme come here (the
    // articles are stored without a pause, as the runner stores them); each is
    // one short step of that wait, and the stop is asked between them.
    void Pause(int milliseconds) override {
        // Once a stop is asked, each remaining step returns at once instead of sleeping.
        if (!stopped_()) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

    std::vector<std::string> titles;

private:
    const std::function<bool()>& stopped_;
};

// The error lines of a check run now, as the window and the runner say them.
std::vector<std::string> CheckErrors(const Scheme& scheme, const SchemeRun& run) {
    std::vector<std::string> errors;
    // With no answer, the other fetch checks are skipped; the line names the URL and adds the
    // failure text in brackets when there is one.
    if (run.noAnswer) {
        errors.push_back("网址没有回应：" + StoredUtf8(scheme.url) +
                         (run.fetchFailureText.empty() ? "" : "（" + run.fetchFailureText + "）"));
    } else {
        if (!run.fetchFailureText.empty()) errors.push_back(run.fetchFailureText);
        // A missing marker is reported only when this is not the scheme's first run.
        if (run.markerMissing && !run.firstRun) errors.push_back(kMarkerMissingText);
        if (run.regionEmpty) errors.push_back(kRegionEmptyText);
    }
    // These checks follow either branch, so one run can give several lines.
    if (!run.patternError.empty())
        errors.push_back("正则表达式有误：" + StoredUtf8(run.patternError));
    if (run.stale) errors.push_back("另一程序已先存入更新的文章，本次取得的页面未存入。");
    if (run.recordFailure != 0) {
        errors.push_back("数据库拒绝了语句（SQLite 错误码 " + std::to_string(run.recordFailure) +
                         "）");
    }
    if (!run.keywordProblem.empty()) errors.push_back(run.keywordProblem);
    if (run.stopped) errors.push_back("检查被中止。");
    return errors;
}

}  // namespace

RouteAnswer SeeOther(const RouteCall& call, const std::string& path, Notice notice) {
    // The notice is kept only when there is a store and a session; otherwise it is dropped.
    // Location goes through Href, so a token from the query is carried on.
    if (call.tools.sessions && !call.session.id.empty()) {
        call.tools.sessions->SetNotice(call.session.id, std::move(notice));
    }
    WebResponse response;
    // 303 makes the browser follow with a GET, so reloading the result does not repeat the POST.
    response.status = 303;
    response.Set("Location", call.links.Href(path));
    return response;
}

RouteAnswer SignInPageRoute(const RouteCall& call) {
    return Html(SignInPage(call.links, call.session.csrf, !call.tools.token.empty(),
                           call.session.signedIn, call.session.notice));
}

RouteAnswer SignInRoute(const RouteCall& call) {
    // With no token configured there is nothing to sign in to, so this goes home with a plain
    // notice.
    if (call.tools.token.empty()) return SeeOther(call, "/", Done("本服务不需要令牌。"));
    const auto given = QueryParam(call.form, "token");
    if (!given || !TokensMatch(*given, call.tools.token)) {
        return SeeOther(call, "/signin", Failure("令牌不对。"));
    }
    // SignIn drops the old session and adds a new id, so an id held before signing in never
    // becomes a signed-in one.
    const auto session = call.tools.sessions->SignIn(call.session.id, call.now);
    // SignIn returns empty whenever Add fails, either because random bytes could not be drawn or
    // because the store has no room.
    if (!session) return Plain(503, "no random bytes for a session: try again");
    WebResponse response;
    response.status = 303;
    // A bare "/" rather than Href, so no token is added to the link.
    response.Set("Location", "/");
    response.Set("Set-Cookie", SessionCookie(session->id, call.session.secure));
    return response;
}

RouteAnswer SchemeTickRoute(const RouteCall& call) {
    const auto value = QueryParam(call.form, "ticked");
    // A missing field compares unequal to both strings, so it is rejected with 400 too.
    if (value != "1" && value != "0") return Plain(400, "ticked is 1 or 0");
    const bool ticked = *value == "1";
    return Writing(call, [&](Database& db) {
        int64_t id = 0;
        Scheme scheme;
        Notice failure;
        if (!ReadScheme(call, db, id, scheme, failure)) return SeeOther(call, "/schemes", failure);
        const StatementOutcome outcome =
            ExecuteInTransaction(db, {SchemeTickStatement(id, ticked)});
        if (!outcome.ok) {
            return SeeOther(
                call, "/schemes",
                Failure("什么也没有改变：数据库返回错误码 " + std::to_string(outcome.code)));
        }
        return SeeOther(call, "/schemes",
                        Done((ticked ? "已勾选方案 " : "已取消勾选方案 ") + Shown(scheme)));
    });
}

RouteAnswer SignOutRoute(const RouteCall& call) {
    // Sign-out also replaces the id, here with a fresh session that is not signed in. The notice
    // goes on the new id so that /signin shows it.
    const auto session = call.tools.sessions->SignOut(call.session.id, call.now);
    if (!session) return Plain(503, "no random bytes for a session: try again");
    call.tools.sessions->SetNotice(session->id, Done("已退出登录。"));
    WebResponse response;
    response.status = 303;
    response.Set("Location", "/signin");
    response.Set("Set-Cookie", SessionCookie(session->id, call.session.secure));
    return response;
}

RouteAnswer RemoveSchemePageRoute(const RouteCall& call) {
    int64_t id = 0;
    if (!ParseId(std::string(call.part), id)) return Plain(404, "not found");
    TextTable rows;
    // This page only reads, through call.reader, and finds the scheme among all the summaries.
    if (!call.reader.Query(kSchemeSummaryQuery, rows)) {
        return Plain(503, "the database cannot be read");
    }
    // Ids are compared as text against the parsed id printed back in decimal, and that same text
    // builds the action link.
    const std::string canonical = std::to_string(id);
    for (const SchemeSummary& s : SchemesFromRows(rows)) {
        if (s.id != canonical) continue;
        const std::string name = s.name.empty() ? "#" + s.id : StoredUtf8(s.name);
        ConfirmInput in;
        in.title = "删除方案";
        in.question = "确定删除方案「" + name + "」？它找到的文章仍然保留。";
        in.action = call.links.Href("/schemes/" + canonical + "/remove");
        in.confirmLabel = "删除";
        in.cancelHref = call.links.Href("/schemes");
        in.current = 2;
        return Html(ConfirmPage(call.links, call.session.csrf, in));
    }
    // An id with no row gets a 404 message page that links back to the schemes list.
    return MessagePage(404, "删除方案", "没有 id 为 " + canonical + " 的方案。", call.links,
                       call.links.Href("/schemes"));
}

RouteAnswer RemoveSchemeRoute(const RouteCall& call) {
    return Writing(call, [&](Database& db) {
        int64_t id = 0;
        Scheme scheme;
        Notice failure;
        // The row is read first so that the notice can name the scheme after it is gone.
        if (!ReadScheme(call, db, id, scheme, failure)) return SeeOther(call, "/schemes", failure);
        const StatementOutcome outcome = ExecuteInTransaction(db, {RemoveSchemeStatement(id)});
        if (!outcome.ok) {
            return SeeOther(
                call, "/schemes",
                Failure("什么也没有删除：数据库返回错误码 " + std::to_string(outcome.code)));
        }
        return SeeOther(call, "/schemes",
                        Done("已删除方案 " + Shown(scheme) + "（它找到的文章仍然保留）"));
    });
}

RouteAnswer CheckSchemeRoute(const RouteCall& call) {
    return Writing(call, [&](Database& db) {
        int64_t id = 0;
        Scheme scheme;
        Notice failure;
        if (!ReadScheme(call, db, id, scheme, failure)) return SeeOther(call, "/schemes", failure);
        // As the runner: no pause between two stored articles.
        MonitorTimings timings = call.tools.timings;
        timings.insertPauseMs = 0;
        CollectingReport report(call.tools.stopped);
        // Nothing is recorded on the board when the run lock could not be taken, because no check
        // happened.
        const SchemeRun run = MonitorSchemeExclusively(scheme, db, timings, report);
        Notice notice;
        if (!run.lockProblem.empty()) {
            notice = Failure("没有检查 " + Shown(scheme) + "：取不到运行锁（" + run.lockProblem +
                             "），不加保护地检查可能把文章存入两次。");
            return SeeOther(call, "/schemes", notice);
        }
        const std::vector<std::string> errors = CheckErrors(scheme, run);
        // The schemes page shows it as this server's last check of the scheme.
        call.board.Record(scheme.id, NowText(), errors);
        notice.error = !errors.empty();
        // For example, 3 stored articles and no errors read "立即检查 X：存入 3 篇新文章。"; when there are
        // errors the text ends in "，出错：" and the lines follow.
        notice.text = "立即检查 " + Shown(scheme) + "：存入 " +
                      std::to_string(report.titles.size()) + " 篇新文章" +
                      (errors.empty() ? "。" : "，出错：");
        notice.lines = errors;
        // Error lines come first, then the stored titles; SetNotice later caps how many lines are
        // kept.
        notice.lines.insert(notice.lines.end(), report.titles.begin(), report.titles.end());
        // The link opens the articles page filtered on this scheme.
        notice.link = call.links.Href("/", {{"scheme", scheme.id}});
        notice.linkText = "查看该方案的文章";
        return SeeOther(call, "/schemes", notice);
    });
}

}  // namespace vela
