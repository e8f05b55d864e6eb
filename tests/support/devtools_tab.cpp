#include "tests/support/devtools_tab.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <vector>

#include "fetch/browser_render.h"
#include "fetch/process_group.h"

namespace vela::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStepLimit = std::chrono::seconds(30);

// Standard base64 (the screenshot's PNG); characters outside the alphabet are
// skipped, so line breaks and padding do no harm.
std::string DecodeBase64(const std::string& text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (const char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) continue;
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

}  // namespace

DevToolsTab::DevToolsTab(const std::string& program, const std::string& profileDir) {
    std::filesystem::create_directories(profileDir);
    int commands[2], replies[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
        Fail(std::string("pipe: ") + std::strerror(errno));
        return;
    }
    std::vector<std::string> args = HeadlessBrowserArguments(program, profileDir);
    args.insert(args.end(), {"--disable-quic", "--lang=zh-CN", "about:blank"});
    const pid_t pid = StartWithPipe(std::move(args), commands[0], replies[1]);
    const int startError = errno;
    close(commands[0]);
    close(replies[1]);
    commands_ = commands[1];
    replies_ = replies[0];
    if (pid < 0) {
        Fail(std::string("fork: ") + std::strerror(startError));
        return;
    }
    pid_ = pid;

    Json reply;
    if (!Call("Target.createTarget", {{"url", "about:blank"}}, reply, false)) return;
    const Json target = reply["result"].value("targetId", Json());
    if (!target.is_string()) {
        Fail("no target in " + reply.dump());
        return;
    }
    if (!Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, reply, false)) {
        return;
    }
    session_ = reply["result"].value("sessionId", std::string());
    if (session_.empty()) {
        Fail("no session in " + reply.dump());
        return;
    }
    Call("Page.enable", Json::object(), reply);
}

DevToolsTab::~DevToolsTab() {
    if (pid_ > 0) {
        if (commands_ >= 0) {
            std::string text = Json{{"id", ++lastId_}, {"method", "Browser.close"}}.dump();
            text.push_back('\0');
            [[maybe_unused]] const ssize_t n = write(commands_, text.data(), text.size());
        }
        // A moment to end its own processes, then whatever is left is killed.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            poll(nullptr, 0, 20);
        }
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (commands_ >= 0) close(commands_);
    if (replies_ >= 0) close(replies_);
}

bool DevToolsTab::Fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
}

int DevToolsTab::Send(const std::string& method, Json params, bool toTab) {
    Json message = {{"id", ++lastId_}, {"method", method}, {"params", std::move(params)}};
    if (toTab) message["sessionId"] = session_;
    std::string text = message.dump();
    text.push_back('\0');
    // The test ignores SIGPIPE nowhere else; a browser that died shows as EPIPE.
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = write(commands_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const timespec zero{};
            sigtimedwait(&pipeSet, nullptr, &zero);
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            Fail(method + ": the browser is gone (" + std::strerror(errno) + ")");
            return 0;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return lastId_;
}

bool DevToolsTab::Pump(const std::function<bool(const Json&)>& done, Json* reply,
                       Clock::time_point deadline) {
    char chunk[65536];
    while (true) {
        for (std::size_t end = buffer_.find('\0'); end != std::string::npos;
             end = buffer_.find('\0')) {
            Json message = Json::parse(buffer_.substr(0, end), nullptr, false);
            buffer_.erase(0, end + 1);
            if (!message.is_object()) return Fail("a message that is not JSON");
            if (message.value("method", std::string()) == "Page.loadEventFired") ++loads_;
            if (done(message)) {
                if (reply != nullptr) *reply = std::move(message);
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Fail("no answer in time");
        pollfd p{replies_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready <= 0) continue;
        const ssize_t n = read(replies_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail("the browser closed its pipe");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool DevToolsTab::Call(const std::string& method, Json params, Json& reply, bool toTab) {
    if (!ok()) return false;
    const int id = Send(method, std::move(params), toTab);
    const auto answer = [id](const Json& message) { return message.value("id", 0) == id; };
    if (id == 0 || !Pump(answer, &reply, Clock::now() + kStepLimit)) {
        return Fail(method + ": " + error_);
    }
    if (reply.contains("error")) return Fail(method + ": " + reply["error"].dump());
    return true;
}

bool DevToolsTab::WaitForLoad(int loadsBefore, Clock::time_point deadline) {
    if (!ok()) return false;
    if (loads_ != loadsBefore) return true;  // it came while a command was answered
    const auto loaded = [](const Json& message) {
        return message.value("method", std::string()) == "Page.loadEventFired";
    };
    return Pump(loaded, nullptr, deadline) || Fail("no page loaded in time");
}

bool DevToolsTab::Navigate(const std::string& url) {
    const int before = loads_;
    Json reply;
    if (!Call("Page.navigate", {{"url", url}}, reply)) return false;
    if (reply["result"].contains("errorText")) {
        return Fail("Page.navigate " + url + ": " + reply["result"]["errorText"].dump());
    }
    return WaitForLoad(before, Clock::now() + kStepLimit);
}

DevToolsTab::Json DevToolsTab::Evaluate(const std::string& expression) {
    Json reply;
    if (!Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, reply)) {
        return Json();
    }
    const Json& result = reply["result"];
    if (result.contains("exceptionDetails")) {
        Fail("script failed: " + expression + "\n" + result["exceptionDetails"].dump());
        return Json();
    }
    return result["result"].value("value", Json());
}

bool DevToolsTab::EvaluateAndWaitForPage(const std::string& expression) {
    const int before = loads_;
    Evaluate(expression);
    return WaitForLoad(before, Clock::now() + kStepLimit);
}

std::string DevToolsTab::Url() {
    const Json url = Evaluate("location.href");
    return url.is_string() ? url.get<std::string>() : std::string();
}

bool DevToolsTab::Screenshot(const std::string& path, int width, bool mobile, int maxHeight) {
    Json reply;
    const auto metrics = [&](int height) {
        return Call(
            "Emulation.setDeviceMetricsOverride",
            {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}},
            reply);
    };
    if (!metrics(800)) return false;
    const Json height = Evaluate("document.documentElement.scrollHeight");
    if (!height.is_number_integer()) return Fail("no page height");
    if (!metrics(std::min(std::max(height.get<int>(), 200), maxHeight))) return false;
    if (!Call("Page.captureScreenshot", {{"format", "png"}}, reply)) return false;
    const std::string png = DecodeBase64(reply["result"].value("data", std::string()));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << png;
    if (png.size() < 8 || !file) return Fail("no screenshot written to " + path);
    return true;
}

int DevToolsTab::ContentWidth() {
    const Json width = Evaluate("document.documentElement.scrollWidth");
    return width.is_number_integer() ? width.get<int>() : -1;
}

}  // namespace vela::test
