#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

// One tab of a headless Chromium that a test drives as a person would: it loads
// addresses, fills fields and presses buttons through script run in the page,
// and takes screenshots at a chosen window size. The browser is spoken to over
// its DevTools pipe (commands on fd 3, replies on fd 4, each message ended by a
// NUL byte).
//
// Every wait has a deadline; a failure is kept as a text (error()) and every
// later call fails at once, so a test can check a step and print why.

namespace vela::test {

class DevToolsTab {
public:
    using Json = nlohmann::json;

    // Starts `program` with a profile in `profileDir` (made if missing) and opens
    // one tab on about:blank.
    DevToolsTab(const std::string& program, const std::string& profileDir);
    ~DevToolsTab();  // closes the browser; kills what is left of it
    DevToolsTab(const DevToolsTab&) = delete;
    DevToolsTab& operator=(const DevToolsTab&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Loads `url` and waits for its load event.
    bool Navigate(const std::string& url);

    // The value of `expression` run in the page (returnByValue); null on failure
    // or when the script threw (error() then says what).
    Json Evaluate(const std::string& expression);

    // Runs `expression`, which leads to another page (a click on a submit button
    // or a link), and waits until that page has loaded.
    bool EvaluateAndWaitForPage(const std::string& expression);

    // The page's address as it stands.
    std::string Url();

    // Lays the page out `width` CSS pixels wide (a phone's when `mobile`) and
    // writes a PNG of the whole page, at most `maxHeight` pixels of it, to `path`.
    // The layout stays at that width until the next call.
    bool Screenshot(const std::string& path, int width, bool mobile, int maxHeight = 4000);

    // How wide the page's content is at the width of the last screenshot: wider
    // than the window means a person must scroll sideways.
    int ContentWidth();

private:
    int Send(const std::string& method, Json params, bool toTab);
    bool Call(const std::string& method, Json params, Json& reply, bool toTab = true);
    // Reads messages until `done` accepts one; counts load events on the way.
    bool Pump(const std::function<bool(const Json&)>& done, Json* reply,
              std::chrono::steady_clock::time_point deadline);
    bool WaitForLoad(int loadsBefore, std::chrono::steady_clock::time_point deadline);
    bool Fail(std::string text);

    pid_t pid_ = -1;
    int commands_ = -1;
    int replies_ = -1;
    int lastId_ = 0;
    int loads_ = 0;  // Page.loadEventFired seen so far
    std::string buffer_;
    std::string session_;
    std::string error_;
};

}  // namespace vela::test
