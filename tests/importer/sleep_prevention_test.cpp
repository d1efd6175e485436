#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "importer/extraction_run.h"
#include "importer/model_server.h"
#include "json/record_fwd.h"
#include "settings/settings_file.h"
#include "support/scratch_data_dir.h"

using pagora::base::SleepInhibitor;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::save_settings;
using pagora::settings::settings_default;

namespace pagora::importer {
namespace {

using testing::ModelServer;
using testing::ScratchDataDir;

// GDBus checks incoming calls against this signature, four strings in and one file descriptor out,
// so on_call can unpack four strings without a check of its own.
constexpr const char* manager_xml =
    "<node><interface name='org.freedesktop.login1.Manager'><method name='Inhibit'>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='h' direction='out'/></method></interface></node>";

/// A dbus-daemon of the system type on a socket of its own, for one test.
class PrivateBus {
public:
    PrivateBus() {
        dir_ = std::filesystem::temp_directory_path() / ("pagora-bus-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig><type>system</type>"
               "<listen>unix:dir=" << dir_.string() << "</listen><auth>EXTERNAL</auth>"
               "<policy context='default'><allow user='*'/><allow own='*'/><allow send_destination='*'/>"
               "<allow receive_sender='*'/></policy></busconfig>";
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            std::string config = "--config-file=" + (dir_ / "bus.conf").string();
            ::execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // Reads the address the daemon prints, up to the newline. The parent has closed its own
        // write end, so if the daemon can't start, the read meets end of file and address_ stays
        // empty.
        char byte;
        while (::read(out[0], &byte, 1) == 1 && byte != '\n') address_ += byte;
        ::close(out[0]);
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& address() const { return address_; }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::string address_;
};

/// A stand-in login manager: answers Inhibit with one end of a pipe and keeps the other, so a closed
/// lock shows as a hang-up.
class StandInLoginManager {
public:
    explicit StandInLoginManager(const std::string& address) {
        thread_ = std::thread([this, address] { serve(address); });
        std::unique_lock lock(mutex_);
        // serve sets context_ and loop_ before ready_, so after this wait the destructor can read
        // both without the lock.
        changed_.wait(lock, [this] { return ready_; });
    }
    ~StandInLoginManager() {
        // ready_ is set before the loop runs, so a direct quit could come too early and be lost.
        // Queued on the context, the quit is carried out by the running loop itself.
        g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        thread_.join();
        for (int fd : kept_) ::close(fd);
    }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    /// Waits (up to ten seconds) until every lock handed out has been closed by its holder.
    bool all_released() {
        std::vector<int> kept;
        {
            std::lock_guard lock(mutex_);
            kept = kept_;
        }
        // Nothing is written to the pipes, so the event to wait for is the hang-up. A lock still
        // open runs into the timeout and gives false. The ten seconds apply to each descriptor in
        // turn.
        for (int fd : kept) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 10000) != 1 || !(entry.revents & POLLHUP)) return false;
        }
        return true;
    }

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_pointer) {
        auto* self = static_cast<StandInLoginManager*>(self_pointer);
        const gchar *what, *who, *why, *mode;
        g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
        int ends[2];
        if (::pipe(ends) != 0) return g_dbus_method_invocation_return_dbus_error(invocation, "x.Fail", "pipe");
        GUnixFDList* fds = g_unix_fd_list_new();
        // The list duplicates ends[1], so this copy can be closed at once. When the reply is sent
        // and the list released, the write end is left to the caller, and its closing shows as
        // POLLHUP on ends[0].
        gint index = g_unix_fd_list_append(fds, ends[1], nullptr);
        ::close(ends[1]);
        {
            // Recorded before the reply goes out, so a caller that has its lock is already in
            // calls_.
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(std::string(method) + " " + what + " " + who + " " + mode + " " + why);
            self->kept_.push_back(ends[0]);
        }
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), fds);
        g_object_unref(fds);
    }

    void serve(const std::string& address) {
        context_ = g_main_context_new();
        // GDBus delivers calls for an object in the context that was thread-default when it was
        // registered, so this must come first; otherwise loop_ would not dispatch on_call.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(manager_xml, nullptr);
        static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
        if (bus) {
            g_dbus_connection_register_object(bus, "/org/freedesktop/login1", node->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
            // The name is requested after the object is registered, so a client that finds the
            // name also finds the object.
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.login1", 4U), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                nullptr);
            if (reply) g_variant_unref(reply);
        }
        {
            // Set even when the connection failed, so the constructor returns in that case too;
            // the test then sees no recorded calls.
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        changed_.notify_all();
        g_main_loop_run(loop_);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    std::vector<std::string> calls_;
    std::vector<int> kept_;
};

class SleepPreventionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings settings = settings_default();
        settings.provider_type = ProviderType::ollama;
        settings.ollama_base_url = model.server.base_url();
        save_settings(settings);
    }
    // The address belongs to a bus that ends with its test, so it must not reach the next one.
    void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    // Returns the type of each event in order of arrival. The mutex guards the list should events
    // come from several threads.
    std::vector<std::string> run(const std::vector<ChapterText>& chapters) {
        std::vector<std::string> types;
        std::mutex mutex;
        run_entity_extraction(chapters, ipc::Channel([&](const json::Json& event) {
                                  std::lock_guard lock(mutex);
                                  types.push_back(event["type"]);
                              }),
                              state, {[] {}});
        return types;
    }

    ScratchDataDir data;
    ModelServer model;
    ExtractionState state;
};

TEST_F(SleepPreventionTest, ARunHoldsALoginManagerLockUntilItEnds) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    StandInLoginManager manager(bus.address());

    model.script = [](int pass, int) -> ModelServer::Answer { return {200, pass == 1 ? "{}" : "[]"}; };
    EXPECT_EQ(run({{"A", "Anna ran."}}), (std::vector<std::string>{"progress", "done"}));
    EXPECT_EQ(manager.calls(),
              (std::vector<std::string>{"Inhibit sleep:idle Pagora block Analysing a manuscript"}));
    EXPECT_TRUE(manager.all_released());

    // Cancels from inside a model call. Of the two chapters only one progress event is seen, and
    // "cancelled" takes the place of "done".
    model.script = [this](int pass, int) -> ModelServer::Answer {
        cancel_extraction(state);
        return {200, pass == 1 ? "{}" : "[]"};
    };
    EXPECT_EQ(run({{"A", "Anna ran."}, {"B", "Boris ran."}}), (std::vector<std::string>{"progress", "cancelled"}));
    // The manager's list grows across runs: one call from the first run and one from this.
    EXPECT_EQ(manager.calls().size(), 2U);
    EXPECT_TRUE(manager.all_released());
}

TEST_F(SleepPreventionTest, WithoutABusTheRunGoesOn) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (data.path() / "no-bus").string()).c_str(), 1);
    SleepInhibitor inhibitor("test");
    EXPECT_FALSE(inhibitor.held());
    EXPECT_FALSE(inhibitor.failure().empty());
    {
        // A bus without a login manager.
        PrivateBus bus;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        SleepInhibitor unanswered("test");
        EXPECT_FALSE(unanswered.held());
        EXPECT_NE(unanswered.failure().find("login1"), std::string::npos) << unanswered.failure();
    }
    // The variable still holds the address of the bus that ended with the block above, so this run
    // finds no bus and must complete all the same.
    model.script = [](int pass, int) -> ModelServer::Answer { return {200, pass == 1 ? "{}" : "[]"}; };
    EXPECT_EQ(run({{"A", "Anna ran."}}), (std::vector<std::string>{"progress", "done"}));
}

}  // namespace
}  // namespace pagora::importer
