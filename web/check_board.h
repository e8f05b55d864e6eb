#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// What the serving process's own checks found (its cycles and the schemes page's
// 立即检查), for the schemes page: when each scheme was last checked and its last
// error, and when the last cycle ended.
// Kept in memory only: the database is not written for it, and a cycle of the
// window or of another runner does not show here.

namespace vela {

struct SchemeCheck {
    std::string checkedAt;  // time text of the check's end
    std::string error;      // UTF-8; empty when it went well
};

class CheckBoard {
public:
    // Whether this process runs cycles at all (serve --every).
    void SetRunning(bool running);
    bool Running() const;

    // A check of the scheme that ended at `checkedAt`, with what went wrong (no
    // line when it went well), shown as one text.
    void Record(const std::string& schemeId, const std::string& checkedAt,
                const std::vector<std::string>& errors);
    void CycleEnded(const std::string& at);

    std::map<std::string, SchemeCheck> Checks() const;
    std::string LastCycleEnded() const;  // empty before the first one ends
    // Changes with every Record and CycleEnded.
    uint64_t Version() const;

private:
    mutable std::mutex mutex_;
    bool running_ = false;
    uint64_t version_ = 0;
    std::map<std::string, SchemeCheck> checks_;
    std::string lastCycleEnded_;
};

}  // namespace vela
