#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <csignal>
#include <memory>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// JUCE assertions only print; in the tests each one is a failure of the running test.
class AssertionFailingLogger : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        else
            std::cerr << message << std::endl;
    }
};

bool selectedTestsNeedADisplay()
{
    auto* unitTest = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unitTest->total_test_suite_count(); ++i)
    {
        auto* suite = unitTest->GetTestSuite (i);
        if (std::string (suite->name()).rfind ("Gui", 0) != 0)
            continue;
        for (int j = 0; j < suite->total_test_count(); ++j)
            if (suite->GetTestInfo (j)->should_run())
                return true;
    }
    return false;
}

// A virtual display of this process's own for the GUI tests. Xvfb picks a free display number itself
// and reports it once it accepts connections.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;

        pid = ::fork();
        if (pid == 0)
        {
            // The display ends with the tests, also when they crash.
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            ::close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            ::execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2400x1600x24", "-nolisten", "tcp",
                      "-noreset", (char*) nullptr);
            ::_exit (127);
        }
        ::close (fds[1]);

        std::string number;
        char c = 0;
        while (pid > 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close (fds[0]);

        if (number.empty())
        {
            std::cerr << "could not start Xvfb; GUI tests will fail" << std::endl;
            return;
        }
        ::setenv ("DISPLAY", (":" + number).c_str(), 1);
    }

    ~VirtualDisplay()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

private:
    pid_t pid = -1;
};

// A connection to the display the GUI tests run on, held while they run. JUCE sets window properties
// under atoms it only looks up, never creates; on a bare server that no window manager has touched
// they do not exist yet, and setting them fails. The connection creates them and keeps them: a server
// that resets when its last client leaves would forget them between this and the framework's own.
class DisplayPreparation
{
public:
    explicit DisplayPreparation (::Display* connectionToHold) : connection (connectionToHold)
    {
        if (connection == nullptr)
            return;
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_MOTIF_WM_HINTS",
                            "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                            "_NET_WM_WINDOW_TYPE_COMBO" })
            ::XInternAtom (connection, name, False);
        ::XSync (connection, False);
    }

    ~DisplayPreparation()
    {
        if (connection != nullptr)
            ::XCloseDisplay (connection);
    }

    DisplayPreparation (const DisplayPreparation&) = delete;
    DisplayPreparation& operator= (const DisplayPreparation&) = delete;

private:
    ::Display* connection;
};

// Everything the tests share, set up once the filter has chosen the tests to run: a display when GUI
// tests are among them, then JUCE with a logger that fails on assertions.
class TestProcessEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (selectedTestsNeedADisplay())
        {
            // TAMZO_TESTS_USE_DISPLAY=:N runs the GUI tests on that display instead, to watch or debug
            // them. They map windows, move the focus and press keys there, so it is never the default.
            const char* chosen = std::getenv ("TAMZO_TESTS_USE_DISPLAY");
            if (chosen != nullptr && *chosen != 0)
            {
                auto* connection = ::XOpenDisplay (chosen);
                if (connection == nullptr)
                {
                    std::cerr << "TAMZO_TESTS_USE_DISPLAY names display \"" << chosen
                              << "\", which could not be opened" << std::endl;
                    std::exit (1);
                }
                ::setenv ("DISPLAY", chosen, 1);
                preparation = std::make_unique<DisplayPreparation> (connection);
            }
            else
            {
                display = std::make_unique<VirtualDisplay>();
                preparation = std::make_unique<DisplayPreparation> (::XOpenDisplay (nullptr));
            }
        }

        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        juce::Logger::setCurrentLogger (&logger);
    }

    void TearDown() override
    {
        juce::Logger::setCurrentLogger (nullptr);
        juce.reset();
        preparation.reset();
        display.reset();
    }

private:
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<DisplayPreparation> preparation;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    AssertionFailingLogger logger;
};
} // namespace

int main (int argc, char** argv)
{
    // The display the run was started from is someone's desktop: a test that reached it would map
    // windows there, take its focus, press keys into another program and change what the window
    // manager left on its root. Replaced before anything can connect to it by a name no server can
    // have, so only a display the tests start (or one named for them, below) is ever reached. Not
    // merely unset: the framework then tries ":0.0", the usual desktop, or the display of another
    // test process that ends under it.
    ::setenv ("DISPLAY", "no-display-for-tests", 1);
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new TestProcessEnvironment());
    return RUN_ALL_TESTS();
}
