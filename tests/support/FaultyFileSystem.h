// A file system that fails the calls a test chooses, and runs what another program does around
// them, over the real one. It takes the real one's place for as long as it lives.
//
//   test::TFaultyFileSystem faults;
//   faults.Add({.call = test::TCall::Write, .afterBytes = 4096, .error = ENOSPC});
#pragma once

#include "document/FileSystem.h"

#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvelin::test {

enum class TCall {
    Open,
    CreateNew,
    CreateUnnamed,
    Link,
    Rename,
    Remove,
    Write,
    WriteAt,
    Sync,
    Reserve,
    Truncate,
    Stat,
    StatAt,
    SetOwner,
    SetMode,
    Attributes,
    Attribute,
    SetAttribute,
    RemoveAttribute,
};

struct TFault {
    TCall call;
    // Only calls that name this (the name as the caller gives it) ...
    std::string name{};
    // ... or that act on a descriptor of this file (as it is when the fault is added).
    std::string file{};
    int nth = 1; // from the n-th such call on
    // For Write and WriteAt: the calls go through until they would pass this many bytes in
    // all; the one that would writes what fits and fails. -1: the call fails at once.
    long long afterBytes = -1;
    int error = 0;     // what the call fails with; 0: it does not fail
    bool once = false; // the fault is spent once it has acted
    // Made in place of the name given: as if someone else had this name (CreateNew, Link).
    std::string instead{};
    // What another program does just before and just after the call.
    std::function<void()> before{}, after{};
};

class TFaultyFileSystem final : public TFileSystem {
public:
    TFaultyFileSystem() : real_(RealFileSystem()) { replaced_ = UseFileSystem(this); }
    ~TFaultyFileSystem() override { UseFileSystem(replaced_); }
    TFaultyFileSystem(const TFaultyFileSystem&) = delete;
    TFaultyFileSystem& operator=(const TFaultyFileSystem&) = delete;

    void Add(TFault fault) {
        const std::lock_guard<std::mutex> lock(mutex_);
        TRule rule{std::move(fault), {}, 0, 0, false};
        if (!rule.fault.file.empty() &&
            !real_.StatAt(TFileSystem::kHere, rule.fault.file, rule.identity, true))
            rule.identity.identity = 0; // a file that is not there matches nothing
        rules_.push_back(std::move(rule));
    }
    // Drops the faults, and the count of what they did.
    void Clear() {
        const std::lock_guard<std::mutex> lock(mutex_);
        rules_.clear();
        acted_ = 0;
    }
    // How many times the faults have acted (failed a call or ran their actions).
    int Acted() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return acted_;
    }

    int Open(int folder, const std::string& name, unsigned flags) override {
        return Call(
            TCall::Open, name, -1, [&] { return real_.Open(folder, name, flags); }, -1);
    }
    int CreateNew(int folder, const std::string& name, unsigned mode, bool readable) override {
        const std::string used = Instead(TCall::CreateNew, name);
        return Call(
            TCall::CreateNew, name, -1,
            [&] { return real_.CreateNew(folder, used, mode, readable); }, -1);
    }
    int CreateUnnamed(int folder, unsigned mode) override {
        return Call(
            TCall::CreateUnnamed, {}, folder, [&] { return real_.CreateUnnamed(folder, mode); },
            -1);
    }
    bool Link(int fd, int folder, const std::string& name) override {
        const std::string used = Instead(TCall::Link, name);
        return Call(
            TCall::Link, name, fd, [&] { return real_.Link(fd, folder, used); }, false);
    }
    bool Rename(int fromFolder, const std::string& from, int toFolder,
                const std::string& to) override {
        return Call(
            TCall::Rename, to, -1, [&] { return real_.Rename(fromFolder, from, toFolder, to); },
            false);
    }
    bool Remove(int folder, const std::string& name) override {
        return Call(
            TCall::Remove, name, -1, [&] { return real_.Remove(folder, name); }, false);
    }
    bool Write(int fd, std::string_view bytes) override {
        return Written(TCall::Write, fd, bytes,
                       [&](std::string_view part) { return real_.Write(fd, part); });
    }
    bool WriteAt(int fd, std::string_view bytes, long long at) override {
        return Written(TCall::WriteAt, fd, bytes,
                       [&](std::string_view part) { return real_.WriteAt(fd, part, at); });
    }
    bool Sync(int fd, TSync what) override {
        return Call(
            TCall::Sync, {}, fd, [&] { return real_.Sync(fd, what); }, false);
    }
    bool Reserve(int fd, long long size) override {
        return Call(
            TCall::Reserve, {}, fd, [&] { return real_.Reserve(fd, size); }, false);
    }
    bool Truncate(int fd, long long size) override {
        return Call(
            TCall::Truncate, {}, fd, [&] { return real_.Truncate(fd, size); }, false);
    }
    bool Stat(int fd, TFileStatus& st) override {
        return Call(
            TCall::Stat, {}, fd, [&] { return real_.Stat(fd, st); }, false);
    }
    bool StatAt(int folder, const std::string& name, TFileStatus& st, bool followLinks) override {
        return Call(
            TCall::StatAt, name, -1, [&] { return real_.StatAt(folder, name, st, followLinks); },
            false);
    }
    bool SetOwner(int fd, unsigned owner, unsigned group) override {
        return Call(
            TCall::SetOwner, {}, fd, [&] { return real_.SetOwner(fd, owner, group); }, false);
    }
    bool SetMode(int fd, unsigned mode) override {
        return Call(
            TCall::SetMode, {}, fd, [&] { return real_.SetMode(fd, mode); }, false);
    }
    bool Attributes(const std::string& path, std::vector<TAttribute>& attributes) override {
        return Call(
            TCall::Attributes, path, -1, [&] { return real_.Attributes(path, attributes); }, false);
    }
    bool Attribute(int fd, const std::string& name, std::string& value) override {
        return Call(
            TCall::Attribute, name, fd, [&] { return real_.Attribute(fd, name, value); }, false);
    }
    bool SetAttribute(int fd, const std::string& name, std::string_view value) override {
        return Call(
            TCall::SetAttribute, name, fd, [&] { return real_.SetAttribute(fd, name, value); },
            false);
    }
    bool RemoveAttribute(int fd, const std::string& name) override {
        return Call(
            TCall::RemoveAttribute, name, fd, [&] { return real_.RemoveAttribute(fd, name); },
            false);
    }

private:
    struct TRule {
        TFault fault;
        TFileStatus identity;
        int calls;         // matching calls so far
        long long written; // bytes of the matching writes so far
        bool spent;
    };

    bool Matches(const TRule& rule, TCall call, const std::string& name, int fd) const {
        if (rule.spent || rule.fault.call != call) return false;
        if (!rule.fault.name.empty() && rule.fault.name != name) return false;
        if (!rule.fault.file.empty()) {
            TFileStatus st;
            if (fd < 0 || !real_.Stat(fd, st) || rule.identity.identity == 0 ||
                st.device != rule.identity.device || st.identity != rule.identity.identity)
                return false;
        }
        return true;
    }

    // The first rule that acts on this call, or none; every rule it matches counts it.
    TRule* Acting(TCall call, const std::string& name, int fd) {
        TRule* acting = nullptr;
        for (TRule& rule : rules_)
            if (Matches(rule, call, name, fd) && ++rule.calls >= rule.fault.nth &&
                acting == nullptr)
                acting = &rule;
        return acting;
    }

    std::string Instead(TCall call, const std::string& name) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (TRule& rule : rules_)
            if (Matches(rule, call, name, -1) && !rule.fault.instead.empty() &&
                rule.calls + 1 >= rule.fault.nth)
                return rule.fault.instead;
        return name;
    }

    // A call that fails whole or goes through, with the actions around it. The rules are
    // looked at, and the actions run, one call at a time: a call of another thread waits
    // until what another program does is done.
    template <typename TResult, typename TReal>
    TResult Call(TCall call, const std::string& name, int fd, TReal real, TResult failed) {
        std::unique_lock<std::mutex> lock(mutex_);
        TRule* rule = Acting(call, name, fd);
        if (rule == nullptr) {
            lock.unlock();
            return real();
        }
        const TFault& fault = rule->fault;
        ++acted_;
        if (fault.before) fault.before();
        if (fault.once) rule->spent = true;
        if (fault.error != 0) {
            errno = fault.error;
            return failed;
        }
        TResult result = real();
        const int error = errno;
        if (fault.after) fault.after();
        errno = error;
        return result;
    }

    // A write, which a fault may cut short: what fits goes through, then it fails.
    template <typename TReal> bool Written(TCall call, int fd, std::string_view bytes, TReal real) {
        std::unique_lock<std::mutex> lock(mutex_);
        TRule* rule = Acting(call, {}, fd);
        if (rule == nullptr) {
            lock.unlock();
            return real(bytes);
        }
        const TFault& fault = rule->fault;
        const long long size = static_cast<long long>(bytes.size());
        const bool cut =
            fault.error != 0 && (fault.afterBytes < 0 || rule->written + size > fault.afterBytes);
        if (!cut) {
            rule->written += size;
            const bool result = real(bytes);
            const int error = errno;
            if (fault.after) {
                ++acted_;
                fault.after();
            }
            errno = error;
            return result;
        }
        ++acted_;
        if (fault.before) fault.before();
        if (fault.once) rule->spent = true;
        const long long fits = fault.afterBytes < 0 ? 0 : fault.afterBytes - rule->written;
        rule->written += fits;
        if (fits > 0 && !real(bytes.substr(0, static_cast<std::size_t>(fits)))) return false;
        if (fault.after) fault.after();
        errno = fault.error;
        return false;
    }

    TFileSystem& real_;
    TFileSystem* replaced_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<TRule> rules_;
    int acted_ = 0;
};

} // namespace orvelin::test
