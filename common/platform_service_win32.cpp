// The service control manager and the Event Log on Windows (platform_service.h): wide-character
// calls only.
#include "platform_service.h"

#include <mutex>

#include "win32_text.h"

namespace tovu::platform {

// Drives the service control manager and the Event Log, and runs this process as a service. The
// managing half opens the manager once, then opens a service by name for each request with just
// the right it needs. In the running half, run_as_service() fills `running` and blocks in the
// dispatcher, while service_main() registers on_control() and calls the body on another thread. A
// stop arrives in on_control(), which reports StopPending and calls request_stop(); the body has
// to notice that through wait_for_stop() and report Stopped itself. Both threads report through
// `running.status`, guarded by its mutex.
const bool kServiceCommands = true;

namespace {

// The Application log's sources: one key each, naming the file that holds their messages.
constexpr const wchar_t* kEventSources = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

// Call it straight after the failed call, before another system call can replace the thread's last
// error.
std::string last_error_text() { return error_text(GetLastError()); }

// Owns a manager or service handle and closes it at the end of its scope. It cannot be copied,
// since two owners would close the same handle twice; functions can still return one because the
// result is built in place.
class Handle {
public:
    explicit Handle(SC_HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) CloseServiceHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};

ServiceState state_of(DWORD state) {
    switch (state) {
    case SERVICE_STOPPED:
        return ServiceState::Stopped;
    case SERVICE_START_PENDING:
        return ServiceState::StartPending;
    case SERVICE_RUNNING:
        return ServiceState::Running;
    case SERVICE_STOP_PENDING:
        return ServiceState::StopPending;
    default:
        return ServiceState::Other;
    }
}

class WindowsServiceManager final : public ServiceManager {
public:
    explicit WindowsServiceManager(SC_HANDLE manager) : manager_(manager) {}

    // Only CreateServiceW() decides between success and failure. Whatever is configured afterwards
    // is optional, and a refusal adds a line to `not_taken` while the service stays.
    bool create(const ServiceConfig& config, std::string& error, std::vector<std::string>& not_taken) override {
        const std::wstring name = widen(config.name);
        const std::wstring display = widen(config.display_name);
        const std::wstring command = widen(config.command_line);
        const std::wstring account = widen(config.account);
        // An empty account is passed as null, which means LocalSystem. The service handle keeps
        // full access because the configuring calls below go through it.
        const Handle service(CreateServiceW(manager_.get(), name.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                            SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                            command.c_str(), nullptr, nullptr, nullptr,
                                            account.empty() ? nullptr : account.c_str(), nullptr));
        if (!service) {
            error = last_error_text();
            return false;
        }
        // Each part of the configuration the manager may lack on its own: named when not taken.
        const auto configure = [&](DWORD level, void* info, const char* what) {
            if (!ChangeServiceConfig2W(service.get(), level, info))
                not_taken.push_back(std::string(what) + " (" + last_error_text() + ")");
        };
        // Not const, because the structure takes a pointer to writable text. The string has to
        // live until the call is done.
        std::wstring description = widen(config.description);
        SERVICE_DESCRIPTIONW described{description.data()};
        configure(SERVICE_CONFIG_DESCRIPTION, &described, "its description");

        std::vector<SC_ACTION> actions;
        // The manager counts delays in milliseconds: 60 s becomes 60,000. The reset period below
        // stays in seconds.
        for (const std::chrono::seconds delay : config.restart_after)
            actions.push_back({SC_ACTION_RESTART, static_cast<DWORD>(delay.count() * 1000)});
        // Without delays no failure action is set, and the flag for failed stops is left out too,
        // as it would have nothing to act on.
        if (!actions.empty()) {
            SERVICE_FAILURE_ACTIONSW failure{};
            failure.dwResetPeriod = static_cast<DWORD>(config.reset_after.count());
            failure.cActions = static_cast<DWORD>(actions.size());
            // Points into `actions`, which must not change or go away before configure() returns.
            failure.lpsaActions = actions.data();
            configure(SERVICE_CONFIG_FAILURE_ACTIONS, &failure, "the failure actions, restarts after a failure");
            // A stop that reports a failure is one too, not only a crash.
            SERVICE_FAILURE_ACTIONS_FLAG on_failed_stop{TRUE};
            configure(SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &on_failed_stop,
                      "the failure actions' flag for a stop that reports a failure");
        }
        // Its own SID, which the virtual account needs, and no privilege beyond the one every
        // process has (to pass through folders).
        SERVICE_SID_INFO sid{SERVICE_SID_TYPE_UNRESTRICTED};
        configure(SERVICE_CONFIG_SERVICE_SID_INFO, &sid, "its own service SID");
        // The list is a series of strings ended by an empty one. The written \0 ends the name and
        // the literal's own NUL ends the list.
        wchar_t privileges[] = L"SeChangeNotifyPrivilege\0";
        SERVICE_REQUIRED_PRIVILEGES_INFOW required{privileges};
        configure(SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO, &required, "its privileges cut to SeChangeNotifyPrivilege");
        return true;
    }

    bool remove(const std::string& name, std::string& error) override {
        const Handle service = open(name, DELETE);
        // If opening fails, DeleteService() is not called and the last error is still that of the
        // opening. The text is taken before `service` closes at the end of the scope.
        if (!service || !DeleteService(service.get())) {
            error = last_error_text();
            return false;
        }
        return true;
    }

    bool stop(const std::string& name, std::string& error) override {
        const Handle service = open(name, SERVICE_STOP);
        SERVICE_STATUS status{};
        // Success means that the request was delivered, not that the service has stopped; state()
        // tells that. `status` is required by the call and not used further.
        if (!service || !ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
            error = last_error_text();
            return false;
        }
        return true;
    }

    ServiceState state(const std::string& name) override {
        // Asks for the query right alone, which needs less than changing the service does.
        const Handle service = open(name, SERVICE_QUERY_STATUS);
        if (!service) return ServiceState::Missing;
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service.get(), &status)) return ServiceState::Other;
        return state_of(status.dwCurrentState);
    }

    // Nullopt comes from a service that cannot be opened, an empty string from one whose
    // configuration cannot be read or holds no command line.
    std::optional<std::string> command_line(const std::string& name) override {
        const Handle service = open(name, SERVICE_QUERY_CONFIG);
        if (!service) return std::nullopt;
        DWORD needed = 0;
        // Meant to fail: with no buffer it only reports the bytes needed. The size covers the
        // structure and the strings its pointers lead to, hence raw bytes and not one
        // QUERY_SERVICE_CONFIGW.
        QueryServiceConfigW(service.get(), nullptr, 0, &needed);
        std::vector<unsigned char> buffer(needed);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        // `needed` is still 0 when the first call failed for another reason than the missing
        // buffer.
        if (needed == 0 || !QueryServiceConfigW(service.get(), config, needed, &needed)) return std::string();
        return config->lpBinaryPathName == nullptr ? std::string() : narrow(config->lpBinaryPathName);
    }

    std::vector<std::string> names() override {
        std::vector<std::string> found;
        DWORD needed = 0;
        DWORD count = 0;
        DWORD resume = 0;
        std::vector<unsigned char> buffer(64 * 1024);
        // Each round returns as many services as fit, and `resume` tells the next call where to go
        // on. ERROR_MORE_DATA therefore still brings usable entries; another error ends the loop
        // with the names found so far.
        for (;;) {
            const BOOL done = EnumServicesStatusExW(manager_.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32,
                                                    SERVICE_STATE_ALL, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    &needed, &count, &resume, nullptr);
            if (!done && GetLastError() != ERROR_MORE_DATA) break;
            const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
            // The names point into `buffer`, so they are copied out before the next round
            // overwrites it.
            for (DWORD i = 0; i < count; ++i) found.push_back(narrow(services[i].lpServiceName));
            if (done) break;
            // `needed` is the size of the entries still to come, so the next call can take them in
            // one go if none are added meanwhile.
            if (needed > buffer.size()) buffer.resize(needed);
        }
        return found;
    }

    // An existing key is opened and its values are overwritten, so adding the same source again is
    // harmless. The registry functions return their error code directly, which is why
    // GetLastError() is not asked here.
    bool add_event_source(const std::string& source, const std::string& message_file, std::string& error) override {
        const std::wstring key = kEventSources + widen(source);
        HKEY opened = nullptr;
        LSTATUS result =
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr);
        if (result == ERROR_SUCCESS) {
            const std::wstring file = widen(message_file);
            const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
            // The size is in bytes and includes the closing NUL: a path of 10 characters gives (10
            // + 1) * 2 = 22.
            result = RegSetValueExW(opened, L"EventMessageFile", 0, REG_EXPAND_SZ,
                                    reinterpret_cast<const BYTE*>(file.c_str()),
                                    static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
            if (result == ERROR_SUCCESS)
                result = RegSetValueExW(opened, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                        sizeof types);
            RegCloseKey(opened);
        }
        if (result == ERROR_SUCCESS) return true;
        error = error_text(static_cast<ErrorCode>(result));
        return false;
    }

    bool remove_event_source(const std::string& source, std::string& error) override {
        const std::wstring key = kEventSources + widen(source);
        const LSTATUS result = RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
        // A source that is already gone counts as removed, so removing it can be repeated.
        if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) return true;
        error = error_text(static_cast<ErrorCode>(result));
        return false;
    }

    bool has_event_source(const std::string& source) override {
        const std::wstring key = kEventSources + widen(source);
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
        RegCloseKey(opened);
        return true;
    }

private:
    // Gives an empty Handle on failure, with the last error left for the caller.
    Handle open(const std::string& name, DWORD access) {
        return Handle(OpenServiceW(manager_.get(), widen(name).c_str(), access));
    }

    Handle manager_;
};

class WindowsEventLog final : public EventLog {
public:
    explicit WindowsEventLog(HANDLE source) : source_(source) {}
    ~WindowsEventLog() override { DeregisterEventSource(source_); }
    WindowsEventLog(const WindowsEventLog&) = delete;
    WindowsEventLog& operator=(const WindowsEventLog&) = delete;

    // The enum's number serves as the event id, so a Warning is event 2 and picks message 2 of the
    // source's message file. The text goes in as that message's single insertion string. The
    // result is not looked at: a lost event does not disturb the caller.
    void write(EventType type, const std::string& text) override {
        const std::wstring wide = widen(text);
        const wchar_t* strings[] = {wide.c_str()};
        const WORD kind = type == EventType::Error     ? EVENTLOG_ERROR_TYPE
                          : type == EventType::Warning ? EVENTLOG_WARNING_TYPE
                                                       : EVENTLOG_INFORMATION_TYPE;
        ReportEventW(source_, kind, 0, static_cast<DWORD>(type), nullptr, 1, 0, strings, nullptr);
    }

private:
    HANDLE source_;
};

// The one service this process runs: its name, its body, and what it last told the manager.
struct Running {
    std::wstring name;
    // Points to the caller's function. It stays valid because run_as_service() does not return
    // while the dispatcher is running.
    const std::function<void(ServiceStatus&)>* body = nullptr;
    SERVICE_STATUS_HANDLE handle = nullptr;
    std::mutex mutex;
    SERVICE_STATUS status{};
};
Running running;

// Holds nothing of its own: every instance works on `running`, so on_control() and service_main()
// can each make one.
class ManagerStatus final : public ServiceStatus {
public:
    void report(ServiceState state, ServiceExit exit) override {
        // The body's thread and the dispatcher's thread may both report. The lock keeps the
        // comparison with the previous state, the new values and their sending together.
        const std::lock_guard<std::mutex> lock(running.mutex);
        SERVICE_STATUS& status = running.status;
        status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        const DWORD before = status.dwCurrentState;
        switch (state) {
        case ServiceState::StartPending:
            status.dwCurrentState = SERVICE_START_PENDING;
            break;
        case ServiceState::Running:
            status.dwCurrentState = SERVICE_RUNNING;
            break;
        case ServiceState::StopPending:
            status.dwCurrentState = SERVICE_STOP_PENDING;
            break;
        // Stopped ends here, and so do Missing and Other, which a running service has no way to
        // report.
        default:
            status.dwCurrentState = SERVICE_STOPPED;
            break;
        }
        const bool pending =
            status.dwCurrentState == SERVICE_START_PENDING || status.dwCurrentState == SERVICE_STOP_PENDING;
        // Stop requests are taken only while Running. In the pending states the manager is told
        // that none are accepted.
        status.dwControlsAccepted =
            status.dwCurrentState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        // Repeating a pending state shows progress: StartPending reported three times gives
        // checkpoints 0, 1 and 2. A change of state starts again at 0.
        status.dwCheckPoint = pending && before == status.dwCurrentState ? status.dwCheckPoint + 1 : 0;
        // In milliseconds: 10 s for starting and 5 s for stopping. A body that needs longer should
        // report the pending state again within that time.
        status.dwWaitHint = status.dwCurrentState == SERVICE_START_PENDING  ? 10'000
                            : status.dwCurrentState == SERVICE_STOP_PENDING ? 5'000
                                                                            : 0;
        // The service's own code is read only when the general code is
        // ERROR_SERVICE_SPECIFIC_ERROR. A failure with code 3 therefore sends that value here and
        // 3 in the next field.
        status.dwWin32ExitCode = exit.failed ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
        status.dwServiceSpecificExitCode = exit.failed ? static_cast<DWORD>(exit.code) : 0;
        SetServiceStatus(running.handle, &status);
    }
};

// Runs on the dispatcher's thread and has to return quickly, so it only passes the stop on and
// does not wait for the body.
DWORD WINAPI on_control(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
        ManagerStatus status;
        status.report(ServiceState::StopPending, {});
        request_stop();
        return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
        // Nothing to send: the manager already has the last reported status.
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI service_main(DWORD, LPWSTR*) {
    // Comes first because report() needs this handle for SetServiceStatus().
    running.handle = RegisterServiceCtrlHandlerExW(running.name.c_str(), on_control, nullptr);
    if (running.handle == nullptr) return;
    install_stop_handler();  // before the first stop can come
    ManagerStatus status;
    (*running.body)(status);
}

}  // namespace

std::unique_ptr<ServiceManager> open_service_manager(std::string& error) {
    // Asks for the rights to create and list services along with connecting, so a user without
    // them fails here and not halfway through the work.
    const SC_HANDLE manager =
        OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr) {
        error = last_error_text();
        return nullptr;
    }
    return std::make_unique<WindowsServiceManager>(manager);
}

std::unique_ptr<EventLog> open_event_log(const std::string& source) {
    // The null server name means this computer.
    const HANDLE handle = RegisterEventSourceW(nullptr, widen(source).c_str());
    if (handle == nullptr) return nullptr;
    return std::make_unique<WindowsEventLog>(handle);
}

bool run_as_service(const std::string& name, const std::function<void(ServiceStatus& status)>& body, ErrorCode& error) {
    running.name = widen(name);
    // Only the address is kept, and both fields must be set before the dispatcher starts, as
    // service_main() reads them on its own thread.
    running.body = &body;
    // The empty entry ends the table. The name is given as writable text, hence data() on the
    // stored string and not c_str().
    SERVICE_TABLE_ENTRYW table[] = {{running.name.data(), service_main}, {nullptr, nullptr}};
    // Blocks until the service has stopped. It fails at once in a process started from a console,
    // and service_main() is then not called.
    if (StartServiceCtrlDispatcherW(table)) return true;
    error = GetLastError();
    return false;
}

}  // namespace tovu::platform
