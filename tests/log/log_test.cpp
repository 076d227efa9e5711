// The log sink: what redaction leaves of a line, the level threshold, the
// log file's rotation under several writing processes, and the command-line
// and environment settings that feed it.
#include "log/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "log/log_file.h"
#include "net/form.h"
#include "net/hosts.h"
#include "net/text.h"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

fs::path tempDir() {
  char tmpl[] = "/tmp/tarnwick-log-test.XXXXXX";
  return fs::path(::mkdtemp(tmpl));
}

std::vector<std::string> readLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(LogRedact, MasksEveryFormOfARegisteredSecret) {
  const std::string utf8 = "Ab密码 9+&x";
  const std::string gbk = net::fromUtf8(utf8);
  log::addSecret(gbk);                             // registered as the program holds it (GBK)
  std::string lowerPct = net::percentEncode(gbk);  // hex digits in lower case
  for (std::size_t i = 0; i + 2 < lowerPct.size(); ++i)
    if (lowerPct[i] == '%') lowerPct.replace(i + 1, 2, net::toLower(lowerPct.substr(i + 1, 2)));
  const std::vector<std::string> forms = {
      utf8,
      gbk,
      net::percentEncode(utf8),
      net::percentEncode(gbk),
      lowerPct,
      net::replaceText(net::percentEncode(utf8), "%20", "+"),
  };
  for (const std::string& form : forms) {
    const std::string line = log::redact("GET http://h/x.php?q=" + form + "&zh=demo sent");
    EXPECT_EQ(line.find(form), std::string::npos) << line;
    EXPECT_NE(line.find("***"), std::string::npos) << line;
    EXPECT_NE(line.find("zh=demo sent"), std::string::npos) << line;
  }
}

TEST(LogRedact, KeyedRules) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"POST /csx.php zh=demo&mm=s3cr%E5t", "POST /csx.php zh=demo&mm=***"},
      {"/yunxz1.php?pid=31&szmm=alice8", "/yunxz1.php?pid=31&szmm=***"},
      {"a?srmm=x1&pid=2", "a?srmm=***&pid=2"},
      {"mm1=a&cfmm1=a&xcfmm1=1", "mm1=***&cfmm1=***&xcfmm1=1"},
      {"cxdan=n%20w&cxwenti=n%20w", "cxdan=***&cxwenti=***"},
      {"czmm3=q mm2=r", "czmm3=*** mm2=***"},
      {"zhmm=keep&mmx=keep", "zhmm=keep&mmx=keep"},  // other fields stay
      {"ftp> PASS hunter22\r\n", "ftp> PASS ***\r\n"},
      {"ftp> USER anonymous", "ftp> USER anonymous"},
      {"ftp://bob:pw%40x@127.0.0.1:21/a.txt", "ftp://bob:***@127.0.0.1:21/a.txt"},
      {"http://127.0.0.1/a@b", "http://127.0.0.1/a@b"},
      {"Cookie: TWSESSION=abc; TWQQ=def\r\nHost: h", "Cookie: ***\r\nHost: h"},
      {"set-cookie: TWSESSION=abc; path=/", "set-cookie: ***"},
  };
  for (const Case& c : cases) EXPECT_EQ(log::redact(c.in), c.out) << c.in;
}

TEST(LogRedact, FormBuilderRegistersPasswordFields) {
  const std::string password = net::fromUtf8("新的口令xyz");
  net::FormBuilder().add("pid", "demo").add("cxwenti", password, net::Charset::Utf8);
  const std::string line = log::redact("reply echoed " + net::toUtf8(password) + " and " + password);
  EXPECT_EQ(line, "reply echoed *** and ***");
}

TEST(LogSink, ThresholdAndHandler) {
  std::vector<std::string> got;
  log::setHandler([&](log::Level l, const char* cat,
                      const std::string& m) { got.push_back(std::string(log::levelName(l)) + " " + cat + " " + m); },
                  log::Level::Info);
  log::debug(log::kNet, "detail");
  log::info(log::kNet, "GET /x mm=1");
  log::error(log::kTransfer, "failed");
  log::setHandler(nullptr, log::Level::Debug);
  log::error(log::kTransfer, "after the handler went");
  EXPECT_EQ(got, (std::vector<std::string>{"info tarnwick.net GET /x mm=***", "error tarnwick.transfer failed"}));
  EXPECT_FALSE(log::enabled(log::Level::Error));
}

TEST(LogFile, FormatsOneLinePerMessage) {
  const std::string line = log::formatLine(log::Level::Warning, log::kNet, "first\r\nsecond\r\n");
  EXPECT_NE(line.find(" warning tarnwick.net: first\n  second\n"), std::string::npos) << line;
  EXPECT_EQ(line.back(), '\n');
}

// Several processes append at once while the file rotates under them: no
// line is lost or torn, and no file grows past its size.
TEST(LogFile, ConcurrentWritersLoseNoLine) {
  const fs::path dir = tempDir();
  constexpr int kWriters = 4, kLines = 400;
  constexpr std::uintmax_t kMax = 8 * 1024;
  const std::string pad(60, 'x');
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      log::LogFile file(dir / "t.log", kMax, 1000);
      bool ok = true;
      for (int i = 0; i < kLines; ++i)
        ok &= file.append(std::to_string(w) + ":" + std::to_string(i) + ":" + pad + "\n");
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> seen;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_LE(fs::file_size(entry.path()), kMax) << entry.path();
    for (const std::string& line : readLines(entry.path())) {
      EXPECT_EQ(line.size(), line.find(':', line.find(':') + 1) + 1 + pad.size()) << "torn: " << line;
      EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
    }
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kLines));
  EXPECT_GT(files, 10);  // it did rotate
  fs::remove_all(dir);
}

TEST(LogFile, KeepsOnlyTheNewestFiles) {
  const fs::path dir = tempDir();
  log::LogFile file(dir / "p.log", 1000, 3);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(file.append("line " + std::to_string(i) + std::string(80, '.') + "\n"));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"p.log", "p.log.1", "p.log.2"}));
  EXPECT_NE(readLines(dir / "p.log").back().find("line 99"), std::string::npos);
  EXPECT_EQ((fs::status(dir / "p.log").permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  fs::remove_all(dir);
}

TEST(LogFile, FolderFollowsXdgStateHome) {
  setenv("XDG_STATE_HOME", "/tmp/xdg-state", 1);
  EXPECT_EQ(log::defaultLogFolder(), fs::path("/tmp/xdg-state/tarnwick/log"));
  setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored, as the XDG base directory rules say
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(log::defaultLogFolder(), fs::path("/home/u/.local/state/tarnwick/log"));
  unsetenv("XDG_STATE_HOME");
}

TEST(Hosts, OneServiceVariableSetsEveryHttpHost) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    std::string main, direct, storage, web, ftp;
  };
  const char* kAll[] = {"TARNWICK_SERVICE",      "TARNWICK_MAIN_HOST",       "TARNWICK_DIRECT_LINK_HOST",
                        "TARNWICK_STORAGE_HOST", "TARNWICK_WEB_UPLOAD_HOST", "TARNWICK_FTP_HOST"};
  const std::vector<Case> cases = {
      {{{"TARNWICK_SERVICE", "http://127.0.0.1:8080/"}, {"TARNWICK_FTP_HOST", "127.0.0.1:2121"}},
       "http://127.0.0.1:8080",
       "http://127.0.0.1:8080",
       "http://127.0.0.1:8080",
       "http://127.0.0.1:8080",
       "127.0.0.1:2121"},
      {{{"TARNWICK_SERVICE", "http://s:1"}, {"TARNWICK_STORAGE_HOST", "http://files:2"}},
       "http://s:1",
       "http://s:1",
       "http://files:2",
       "http://s:1",
       "www.tarnwick.com"},
      {{{"TARNWICK_SERVICE", ""}},
       "http://www.tarnwick.com",
       "http://down.tarnwick.com",
       "http://up.tarnwick.com",
       "http://sc.tarnwick.com",
       "www.tarnwick.com"},
  };
  for (const Case& c : cases) {
    for (const char* name : kAll) unsetenv(name);
    for (const auto& [k, v] : c.env) setenv(k, v, 1);
    net::reloadHosts();
    const net::Hosts& h = net::hosts();
    EXPECT_EQ(h.mainHost, c.main);
    EXPECT_EQ(h.directLinkHost, c.direct);
    EXPECT_EQ(h.storageHost, c.storage);
    EXPECT_EQ(h.webUploadHost, c.web);
    EXPECT_EQ(h.ftpHost, c.ftp);
  }
  for (const char* name : kAll) unsetenv(name);
  net::reloadHosts();
}

TEST(GuiArguments, Table) {
  struct Case {
    std::vector<const char*> args;
    bool version, help;
    log::Level level;
    bool error;
  };
  const std::vector<Case> cases = {
      {{}, false, false, log::Level::Info, false},
      {{"--version"}, true, false, log::Level::Info, false},
      {{"-platform", "offscreen", "--help"}, false, true, log::Level::Info, false},
      {{"--log-level", "debug"}, false, false, log::Level::Debug, false},
      {{"--log-level=debug"}, false, false, log::Level::Debug, false},
      {{"--log-level", "error"}, false, false, log::Level::Info, false},  // the windows never write less
      {{"--log-level", "loud"}, false, false, log::Level::Info, true},
      {{"--log-level"}, false, false, log::Level::Info, true},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tarnwick"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const app::GuiArguments a = app::parseGuiArguments(static_cast<int>(argv.size()), argv.data());
    const std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(a.version, c.version) << what;
    EXPECT_EQ(a.help, c.help) << what;
    EXPECT_EQ(a.logLevel, c.level) << what;
    EXPECT_EQ(!a.error.empty(), c.error) << what;
  }
  EXPECT_EQ(app::versionText("tarnwick").substr(0, 9), "tarnwick ");
  EXPECT_NE(app::versionText("tarnwick").find("\nclient version " TARNWICK_UPDATE_VERSION), std::string::npos);
}
